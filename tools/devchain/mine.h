// The chain writer's "mine" command: mines blocks on a running development-network node through its work
// commands, for the moments where a development network needs blocks that staking does not make (a coin's maturity,
// a payment's confirmation). It speaks to the node as tovalint-cli does, with the node's own RPC options, and
// refuses a node whose genesis block is not the development network's.
//
//   tovalint-devchain mine <blocks> [-datadir=<dir>] [-conf=<file>] [-rpcconnect=<ip>] [-rpcport=<port>]
//                                   [-rpcuser=<user>] [-rpcpassword=<password>] [-rpcssl] [-devnet]
// Prints "mined <height> <block hash>" for each block, exits 0 when all were accepted, 1 on a failure (with the
// node's own error text), 2 on bad arguments.
#pragma once

// argv[0] is "mine", argv[1] the number of blocks, the rest the options.
int RunMineCommand(int argc, const char* const argv[]);
