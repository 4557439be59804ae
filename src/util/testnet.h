// The network the node runs on, and the default ports that depend on it.
#pragma once

#include <atomic>

// Set by start-up from -testnet before any thread starts, read-only afterwards. It chooses the version bytes of
// address and private-key texts and the chain parameters of the test network.
extern std::atomic<bool> fTestNet;

// Set with fTestNet by -devnet: the development network, which exists for tests alone. It has the test network's
// rules and address texts but its own magic bytes, ports, genesis block and data folder, so none of its blocks can
// reach a node of the other networks, and a work limit that half of all hashes meet, so tests build long chains
// in moments.
extern std::atomic<bool> fDevNet;

// Default peer-to-peer and RPC ports of the three networks.
inline constexpr unsigned short PEER_PORT_MAIN = 9134;
inline constexpr unsigned short PEER_PORT_TEST = 19134;
inline constexpr unsigned short PEER_PORT_DEV = 29134;
inline constexpr unsigned short RPC_PORT_MAIN = 9135;
inline constexpr unsigned short RPC_PORT_TEST = 19135;
inline constexpr unsigned short RPC_PORT_DEV = 29135;

// The default ports of the network in force.
unsigned short DefaultPeerPort();
unsigned short DefaultRpcPort();
