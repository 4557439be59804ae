// The network the node runs on.
#pragma once

#include <atomic>

// Set by start-up from -testnet before any thread starts, read-only afterwards. It chooses the version bytes of
// address and private-key texts and the chain parameters of the test network.
extern std::atomic<bool> fTestNet;
