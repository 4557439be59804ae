/*
 * Holds the network flags and picks default ports, testing fDevNet first because fTestNet is set
 * along with it.
 */
#include "util/testnet.h"

std::atomic<bool> fTestNet{false};
std::atomic<bool> fDevNet{false};

unsigned short DefaultPeerPort() { return fDevNet ? PEER_PORT_DEV : fTestNet ? PEER_PORT_TEST : PEER_PORT_MAIN; }

unsigned short DefaultRpcPort() { return fDevNet ? RPC_PORT_DEV : fTestNet ? RPC_PORT_TEST : RPC_PORT_MAIN; }
