#include "mine.h"

#include "chain/chainparams.h"
#include "crypto/scrypt.h"
#include "rpc/jsonvalue.h"
#include "rpc/rpcclient.h"
#include "rpc/rpcprotocol.h"
#include "util/options.h"
#include "util/strencodings.h"
#include "util/testnet.h"
#include "util/uint256.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Blocks one run may mine; each costs about two scrypt hashes and two calls.
constexpr long MAX_MINED_BLOCKS = 10000;
// getwork's data: the 80-byte header, then SHA-256 padding to 128 bytes, sent with every four-byte word reversed.
constexpr size_t WORK_DATA_SIZE = 128;
constexpr size_t WORK_WORD_SIZE = 4;
constexpr size_t WORK_NONCE_OFFSET = 76;
// A node refuses work while it counts itself as catching up, which ends some 15 s after it first saw an old tip:
// the command waits that out, and a little more, before it gives up.
constexpr auto CATCHING_UP_WAIT = std::chrono::seconds(60);
constexpr auto CATCHING_UP_POLL = std::chrono::milliseconds(250);
// A staking node may put a block of its own between our getwork and the solution, which makes the work stale.
constexpr int STALE_WORK_RETRIES = 5;

// The options of the node's RPC client that reach a node; -devnet is accepted because the client needs it too.
const std::set<std::string> setMineOptions = {"-datadir", "-conf",        "-rpcconnect", "-rpcport",
                                              "-rpcuser", "-rpcpassword", "-rpcssl",     "-devnet"};

class CNodeError : public std::runtime_error {
public:
    CNodeError(int nCodeIn, const std::string& strMessage) : std::runtime_error(strMessage), nCode(nCodeIn) {}
    int nCode;
};

// One call; the node's error object becomes a CNodeError with its code and message.
JsonValue Call(const std::string& strMethod, const JsonArray& params = JsonArray()) {
    const JsonObject reply = SendRpcCall(strMethod, params);
    const JsonValue* pError = reply.find("error");
    if (pError != nullptr && !pError->isNull()) {
        const JsonValue* pCode = pError->getObject().find("code");
        const JsonValue* pMessage = pError->getObject().find("message");
        throw CNodeError(pCode != nullptr ? static_cast<int>(pCode->getInt64()) : 0,
                         pMessage != nullptr ? pMessage->getStr() : "the node answered with an error");
    }
    const JsonValue* pResult = reply.find("result");
    return pResult != nullptr ? *pResult : JsonValue();
}

void ReverseWords(std::vector<unsigned char>& vch) {
    for (size_t i = 0; i + WORK_WORD_SIZE <= vch.size(); i += WORK_WORD_SIZE)
        std::reverse(vch.begin() + static_cast<std::ptrdiff_t>(i),
                     vch.begin() + static_cast<std::ptrdiff_t>(i + WORK_WORD_SIZE));
}

// The work data with a nonce whose scrypt header hash meets the target, ready to hand back.
std::string SolveWork(const JsonObject& work) {
    const JsonValue* pData = work.find("data");
    const JsonValue* pTarget = work.find("target");
    if (pData == nullptr || pTarget == nullptr) throw std::runtime_error("getwork gave no data or no target");
    std::vector<unsigned char> vchData = ParseHexBytes(pData->getStr());
    const std::vector<unsigned char> vchTarget = ParseHexBytes(pTarget->getStr());
    if (vchData.size() != WORK_DATA_SIZE || vchTarget.size() != uint256::size())
        throw std::runtime_error("getwork's data or target has the wrong size");
    ReverseWords(vchData);
    uint256 target;
    std::memcpy(target.begin(), vchTarget.data(), uint256::size());
    std::array<unsigned char, SCRYPT_BLOCK_HEADER_SIZE> header;
    std::copy_n(vchData.begin(), header.size(), header.begin());
    for (uint64_t nNonce = 0; nNonce <= UINT32_MAX; nNonce++) {
        for (size_t i = 0; i < WORK_WORD_SIZE; i++)
            header[WORK_NONCE_OFFSET + i] = static_cast<unsigned char>(nNonce >> (8 * i));
        if (ScryptBlockHash(header) <= target) {
            std::copy(header.begin(), header.end(), vchData.begin());
            ReverseWords(vchData);
            return ToHexString(vchData);
        }
    }
    throw std::runtime_error("no nonce meets the target of this work");
}

// getwork's answer, waiting while the node refuses work because it is still catching up.
JsonObject GetWork() {
    const auto deadline = std::chrono::steady_clock::now() + CATCHING_UP_WAIT;
    bool fSaid = false;
    for (;;) {
        try {
            return Call("getwork").getObject();
        } catch (const CNodeError& e) {
            if (e.nCode != RpcInInitialDownload || std::chrono::steady_clock::now() > deadline) throw;
            if (!fSaid) std::fprintf(stderr, "waiting: the node says \"%s\"\n", e.what());
            fSaid = true;
        }
        std::this_thread::sleep_for(CATCHING_UP_POLL);
    }
}

// One block mined and accepted; returns the new tip's height.
int64_t MineOneBlock() {
    for (int nTry = 0; nTry <= STALE_WORK_RETRIES; nTry++) {
        const std::string strTipBefore = Call("getbestblockhash").getStr();
        const std::string strSolved = SolveWork(GetWork());
        JsonArray params;
        params.emplace_back(strSolved);
        if (Call("getwork", params).getBool()) return Call("getblockcount").getInt64();
        if (Call("getbestblockhash").getStr() == strTipBefore)
            throw std::runtime_error("the node refused the solved work; see its debug.log");
    }
    throw std::runtime_error("the node's tip kept changing under the work");
}

int Usage(const char* pszWhy) {
    std::fprintf(stderr,
                 "%s\nusage: tovalint-devchain mine <blocks> [-datadir=<dir>] [-conf=<file>] "
                 "[-rpcconnect=<ip>] [-rpcport=<port>] [-rpcuser=<user>] [-rpcpassword=<password>] "
                 "[-rpcssl] [-devnet]\n",
                 pszWhy);
    return 2;
}

} // namespace

int RunMineCommand(int argc, const char* const argv[]) {
    if (argc < 2) return Usage("mine: how many blocks?");
    char* pEnd = nullptr;
    const long nBlocks = std::strtol(argv[1], &pEnd, 10);
    if (*pEnd != '\0' || nBlocks < 1 || nBlocks > MAX_MINED_BLOCKS)
        return Usage(
            ("mine: the block count must be 1 to " + std::to_string(MAX_MINED_BLOCKS) + ", not " + argv[1]).c_str());
    // The options as the client reads them (after a program name); anything else is refused, so that a
    // mistyped name never sends the blocks to another node than the one meant.
    std::vector<const char*> vArgs = {"tovalint-devchain"};
    for (int i = 2; i < argc; i++) {
        const std::string strArg = argv[i];
        const std::string strName = strArg.substr(0, strArg.find('='));
        if (strName == "-testnet")
            return Usage("mine: tovalint-devchain mines only on the development network, not on the test network");
        if (setMineOptions.count(strName) == 0) return Usage(("mine: unknown option " + strArg).c_str());
        vArgs.push_back(argv[i]);
    }
    ParseCommandLine(static_cast<int>(vArgs.size()), vArgs.data());
    SelectChainParameters(true, true);
    mapOptions["-devnet"] = "1";
    try {
        if (GetDataDirectory(false).empty()) {
            std::fprintf(stderr, "error: the data directory %s does not exist\n",
                         GetOptionString("-datadir", "").c_str());
            return 1;
        }
        std::string strError;
        if (!LoadConfigFile(mapOptions, mapMultiOptions, strError)) {
            std::fprintf(stderr, "error: %s\n", strError.c_str());
            return 1;
        }
        const std::string strGenesis = Call("getblockhash", JsonArray{JsonValue(int64_t{0})}).getStr();
        if (strGenesis != hashGenesisBlockDevNet.ToHex()) {
            std::fprintf(stderr,
                         "error: the node at %s:%s is not on the development network (its genesis block is %s); "
                         "tovalint-devchain mines only there\n",
                         GetOptionString("-rpcconnect", "127.0.0.1").c_str(),
                         GetOptionString("-rpcport", std::to_string(DefaultRpcPort())).c_str(), strGenesis.c_str());
            return 1;
        }
        for (long n = 0; n < nBlocks; n++) {
            const int64_t nHeight = MineOneBlock();
            std::printf("mined %lld %s\n", static_cast<long long>(nHeight),
                        Call("getblockhash", JsonArray{JsonValue(nHeight)}).getStr().c_str());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
