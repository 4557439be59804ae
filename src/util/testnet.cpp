#include "util/testnet.h"

std::atomic<bool> fTestNet{false};
