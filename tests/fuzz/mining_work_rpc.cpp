// Hostile data handed back to the work commands: work data, a replaced coinbase, whole blocks and template
// requests, on the fuzz chain (common/fuzzchain.h) with one listed peer and a wallet double whose key pays the
// coinbase. Each input meets fresh work caches and, after an accepted block, a fresh copy of the chain.
//
// Input:
//   input   := command:u8 rest
//   command := the byte modulo 5:
//              0  getwork with rest as the data text (any text, hex or not)
//              1  getwork with real work data whose time and nonce are rest[0..8) (zero-filled)
//              2  getworkex with real work data and hex(rest) as the coinbase
//              3  submitblock with hex(rest)
//              4  getblocktemplate with the JSON text rest as its parameter (skipped when it does not parse)
//
// Every call ends in a result or an error object {"code": integer, "message": text}, with cs_main free. Work
// submissions answer a boolean; a data text that does not decode to 128 bytes is -8; submitblock answers null,
// "rejected" or -22; a template is an object with its 14 members.
#include "fuzzchain.h"

#include "chain/chainstate.h"
#include "net/node.h"
#include "net/peerlist.h"
#include "rpc/jsonreader.h"
#include "rpc/rpccommands.h"
#include "rpc/rpcmining.h"
#include "rpc/rpcprotocol.h"
#include "testutil/minerwallet.h"
#include "testutil/scriptfixtures.h"
#include "util/strencodings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) __builtin_trap();
}

enum Command : uint8_t { WORK_TEXT, WORK_SOLUTION, WORKEX_COINBASE, SUBMIT_BLOCK, BLOCK_TEMPLATE, COMMAND_COUNT };

constexpr size_t WORD_SIZE = 4;
constexpr size_t WORK_TIME_OFFSET = 68;

std::unique_ptr<CTestMinerWallet> pMinerWallet;
std::unique_ptr<CNetNode> pPeer;

int64_t ErrorCode(const JsonValue& error) {
    const JsonObject& object = error.getObject();
    Check(object.size() == 2 && object[0].first == "code" && object[1].first == "message");
    Check(object[0].second.kind() == JsonKind::Int && object[1].second.kind() == JsonKind::Str);
    return object[0].second.getInt64();
}

// Real work data of the command with the 8 bytes of time and nonce taken from the input.
std::string PatchedWork(const std::string& strMethod, const std::string& strRest) {
    std::vector<unsigned char> vch =
        ParseHexBytes(rpcCommandTable.run(strMethod, {}).getObject().find("data")->getStr());
    Check(vch.size() == RPC_WORK_DATA_SIZE);
    // Time and nonce sit in whole words, so the word order of the data does not matter for the patch.
    for (size_t i = 0; i < 2 * WORD_SIZE; i++)
        vch[WORK_TIME_OFFSET + (i < WORD_SIZE ? i : i + WORD_SIZE)] = i < strRest.size() ? strRest[i] : 0;
    return ToHexString(vch);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzChain::SetUp();
    pMinerWallet = std::make_unique<CTestMinerWallet>(FuzzChain::Keys(), FixtureKey(1));
    SetRpcMiningWalletForTest(pMinerWallet.get());
    pPeer = std::make_unique<CNetNode>(platform::INVALID_SOCKET_HANDLE, CPeerAddress(CService("198.51.100.7", 19134)));
    LOCK(cs_vNodes);
    vNodes.push_back(pPeer.get());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Command command = static_cast<Command>(data[0] % COMMAND_COUNT);
    const std::string strRest(reinterpret_cast<const char*>(data + 1), size - 1);
    ResetRpcMiningCachesForTest();
    pMinerWallet->vReservations.clear();

    try {
        switch (command) {
        case WORK_TEXT: {
            const JsonValue result = rpcCommandTable.run("getwork", {strRest});
            Check(result.kind() == JsonKind::Bool);
            Check(ParseHexBytes(strRest).size() == RPC_WORK_DATA_SIZE);
            break;
        }
        case WORK_SOLUTION:
            Check(rpcCommandTable.run("getwork", {PatchedWork("getwork", strRest)}).kind() == JsonKind::Bool);
            break;
        case WORKEX_COINBASE: {
            const std::string strWork = PatchedWork("getworkex", strRest);
            Check(rpcCommandTable.run("getworkex", {strWork, ToHexString(strRest.begin(), strRest.end())}).kind() ==
                  JsonKind::Bool);
            break;
        }
        case SUBMIT_BLOCK: {
            const JsonValue result = rpcCommandTable.run("submitblock", {ToHexString(strRest.begin(), strRest.end())});
            Check(result.isNull() || result == JsonValue("rejected"));
            break;
        }
        case BLOCK_TEMPLATE: {
            JsonValue request;
            if (!ReadJson(strRest, request)) return 0;
            Check(rpcCommandTable.run("getblocktemplate", {request}).getObject().size() == 14);
            break;
        }
        case COMMAND_COUNT:
            break;
        }
    } catch (const JsonValue& error) {
        const int64_t nCode = ErrorCode(error);
        if (command == WORK_TEXT)
            Check(nCode == RpcInvalidParameter && ParseHexBytes(strRest).size() != RPC_WORK_DATA_SIZE);
        if (command == SUBMIT_BLOCK) Check(nCode == RpcDeserializationError);
        if (command == WORK_SOLUTION) __builtin_trap();
        if (command == WORKEX_COINBASE) Check(nCode == RpcMiscError);
    }
    Check(!cs_main.IsHeldByCurrentThread());
    FuzzChain::RestoreIfChanged();
    return 0;
}
