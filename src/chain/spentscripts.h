// The output scripts that the inputs of connected blocks spent, as block connection fetched them, for a caller
// that wants to look at them after the connection without reading the spent transactions again (the
// secure-messaging key scan of a block received from a peer).
//
// A collector is installed on one thread around the call that may connect blocks; each block that thread
// connects while it is installed adds its scripts under the block's hash: one list per transaction in block
// order, one script per input (none for the coinbase). A block whose connection failed adds nothing.
#pragma once

#include "script/script.h"
#include "util/uint256.h"

#include <map>
#include <vector>

using BlockSpentScripts = std::vector<std::vector<CScript>>;

class CSpentScriptCollector {
public:
    std::map<uint256, BlockSpentScripts> mapBlocks;
};

// Installs the collector for the calling thread (null: none) and returns the one installed before.
CSpentScriptCollector* SetSpentScriptCollector(CSpentScriptCollector* pCollector);
// The calling thread's collector; null when none is installed.
CSpentScriptCollector* SpentScriptCollector();
