#include "rpc/rpcmining.h"

#include "chain/accept.h"
#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/catchingup.h"
#include "chain/chainstate.h"
#include "chain/connect.h"
#include "chain/minerwallet.h"
#include "chain/transaction.h"
#include "chain/txdb.h"
#include "crypto/sha256compress.h"
#include "mining/miner.h"
#include "net/peerlist.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcvalues.h"
#include "rpc/rpcwallethelpers.h"
#include "util/bignum.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/strencodings.h"
#include "util/sync.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

#define BIP22_PAGE_LINE "See https://github.com/bitcoin/bips/blob/master/bip-0022.mediawiki for full specification."

// How long a cached block serves while only the memory pool changed, in seconds.
constexpr int64_t WORK_REFRESH_SECONDS = 60;
constexpr int64_t TEMPLATE_REFRESH_SECONDS = 5;

// Offsets of the fields a miner changes in the work data (after the word reversal).
constexpr size_t WORK_MERKLE_OFFSET = 36;
constexpr size_t WORK_TIME_OFFSET = 68;
constexpr size_t WORK_NONCE_OFFSET = 76;
constexpr size_t WORD_SIZE = 4;

// Limits a template announces: the block's signature operations and serialized size.
constexpr int64_t TEMPLATE_SIGOP_LIMIT = 20000;
constexpr int64_t TEMPLATE_SIZE_LIMIT = 1000000;
constexpr const char TEMPLATE_NONCE_RANGE[] = "00000000ffffffff";

CMinerWallet* pMiningWalletForTest = nullptr;

CMinerWallet& MiningWallet() {
    if (pMiningWalletForTest != nullptr) return *pMiningWalletForTest;
    return RequireMainWallet();
}

// The blocks one work command handed out since the last tip change, by the merkle root each piece of work
// carried, with the coinbase input script of that piece (a later piece of the same block has another).
struct CWorkCache {
    std::map<uint256, std::pair<CBlock*, CScript>> mapWork;
    std::vector<std::unique_ptr<CBlock>> vBlocks;
    // The tip the current block builds on; its hash too, so that an entry freed and reallocated at the same
    // address is not taken for the remembered one.
    const CBlockIndexEntry* pindexPrev = nullptr;
    uint256 hashPrev;
    uint32_t nUpdateCounter = 0;
    int64_t nBuildTime = 0;
    CBlock* pblock = nullptr;
    uint32_t nExtraNonce = 0;
    CMinerWallet* pReserveWallet = nullptr;
    std::unique_ptr<CKeyReservation> reservekey;
};

struct CTemplateCache {
    const CBlockIndexEntry* pindexPrev = nullptr;
    uint256 hashPrev;
    uint32_t nUpdateCounter = 0;
    int64_t nBuildTime = 0;
    std::unique_ptr<CBlock> pblock;
};

CWorkCache workCache GUARDED_BY(cs_main);
CWorkCache workExCache GUARDED_BY(cs_main);
CTemplateCache templateCache GUARDED_BY(cs_main);

bool IsRemembered(const CBlockIndexEntry* pindexPrev, const uint256& hashPrev) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    return pindexPrev != nullptr && pindexPrev == pindexChainTip && hashPrev == pindexChainTip->BlockHash();
}

// The gate of every work command: peers to relay a found block to, and a chain that is not still downloading.
void RequireReadyNode() {
    {
        LOCK(cs_vNodes);
        if (vNodes.empty()) throw MakeRpcError(RpcNotConnected, "Tovalint is not connected!");
    }
    if (IsCatchingUp()) throw MakeRpcError(RpcInInitialDownload, "Tovalint is downloading blocks...");
}

CKeyReservation& ReserveKeyOf(CWorkCache& cache, CMinerWallet& wallet) {
    if (cache.reservekey == nullptr || cache.pReserveWallet != &wallet) {
        cache.reservekey = wallet.ReserveKey();
        cache.pReserveWallet = &wallet;
        if (cache.reservekey == nullptr)
            throw MakeRpcError(RpcKeyPoolRanOut, "Error: Keypool ran out, please call keypoolrefill first");
    }
    return *cache.reservekey;
}

void RefreshWorkCache(CWorkCache& cache) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    const bool fSameTip = IsRemembered(cache.pindexPrev, cache.hashPrev);
    if (fSameTip &&
        (nTxUpdateCounter == cache.nUpdateCounter || GetUnixTime() - cache.nBuildTime <= WORK_REFRESH_SECONDS))
        return;
    if (!fSameTip) {
        // Work for the old tip can no longer be submitted.
        cache.mapWork.clear();
        cache.vBlocks.clear();
        cache.pblock = nullptr;
    }
    cache.pindexPrev = nullptr;
    cache.nUpdateCounter = nTxUpdateCounter;
    cache.nBuildTime = GetUnixTime();
    const CBlockIndexEntry* pindexTip = pindexChainTip;
    std::unique_ptr<CBlock> pblock = CreateNewBlock(MiningWallet(), false);
    if (pblock == nullptr) throw MakeRpcError(RpcOutOfMemory, "Out of memory");
    cache.pblock = pblock.get();
    cache.vBlocks.push_back(std::move(pblock));
    cache.pindexPrev = pindexTip;
    cache.hashPrev = pindexTip->BlockHash();
}

std::string TargetRawHex(uint32_t nBits) {
    const uint256 target = CBigNum().AssignCompact(nBits).ToUint256();
    return ToHexString(target.begin(), target.end());
}

// Advances the current block to a fresh piece of work and remembers it under its merkle root.
void NewPieceOfWork(CWorkCache& cache) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    CBlock& block = *cache.pblock;
    block.nNonce = 0;
    BumpExtraNonce(block, cache.pindexPrev, cache.nExtraNonce);
    cache.mapWork[block.hashMerkleRoot] = std::make_pair(&block, block.vtx.at(0).vin.at(0).scriptSig);
}

std::string EncodeTransaction(const CTransaction& tx) {
    CDataStream ss(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ss << tx;
    return ToHexString(ss.begin(), ss.end());
}

uint32_t ReadLE32(const std::vector<unsigned char>& vch, size_t nOffset) {
    return static_cast<uint32_t>(vch[nOffset]) | static_cast<uint32_t>(vch[nOffset + 1]) << 8 |
           static_cast<uint32_t>(vch[nOffset + 2]) << 16 | static_cast<uint32_t>(vch[nOffset + 3]) << 24;
}

// The cached block a submitted piece of work belongs to, or null for stale or foreign work.
std::pair<CBlock*, CScript>* FindWork(CWorkCache& cache, const CSubmittedWork& work) {
    const auto it = cache.mapWork.find(work.hashMerkleRoot);
    return it == cache.mapWork.end() ? nullptr : &it->second;
}

bool SubmitWork(CWorkCache& cache, CBlock& block, const CSubmittedWork& work) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    block.nTime = work.nTime;
    block.nNonce = work.nNonce;
    block.hashMerkleRoot = block.MakeMerkleTree();
    CMinerWallet& wallet = MiningWallet();
    return CheckWork(block, wallet, ReserveKeyOf(cache, wallet));
}

// The siblings of the coinbase's node, leaf level first, up to the level below the root.
JsonArray CoinbaseMerkleBranch(const CBlock& block) {
    JsonArray branch;
    size_t nLevelStart = 0;
    for (size_t nSize = block.vtx.size(); nSize > 1; nSize = (nSize + 1) / 2) {
        const uint256& hash = block.vMerkleTree.at(nLevelStart + std::min<size_t>(1, nSize - 1));
        branch.emplace_back(ToHexString(hash.begin(), hash.end()));
        nLevelStart += nSize;
    }
    return branch;
}

} // namespace

CSubmittedWork ParseSubmittedWork(const std::string& strHex) {
    std::vector<unsigned char> vchData = ParseHexBytes(strHex);
    if (vchData.size() != RPC_WORK_DATA_SIZE) throw MakeRpcError(RpcInvalidParameter, "Invalid parameter");
    for (size_t i = 0; i < vchData.size(); i += WORD_SIZE)
        std::reverse(vchData.begin() + static_cast<std::ptrdiff_t>(i),
                     vchData.begin() + static_cast<std::ptrdiff_t>(i + WORD_SIZE));
    CSubmittedWork work;
    std::copy_n(vchData.begin() + WORK_MERKLE_OFFSET, 32, work.hashMerkleRoot.begin());
    work.nTime = ReadLE32(vchData, WORK_TIME_OFFSET);
    work.nNonce = ReadLE32(vchData, WORK_NONCE_OFFSET);
    return work;
}

void SetRpcMiningWalletForTest(CMinerWallet* pwallet) {
    LOCK(cs_main);
    pMiningWalletForTest = pwallet;
    ResetRpcMiningCachesForTest();
}

void ResetRpcMiningCachesForTest() {
    LOCK(cs_main);
    workCache = CWorkCache();
    workExCache = CWorkCache();
    templateCache = CTemplateCache();
}

JsonValue RpcGetWork(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getwork [data]\nIf [data] is not specified, returns formatted hash data to work on:\n  \"midstate\" : "
            "precomputed hash state after hashing the first half of the data (DEPRECATED)\n  \"data\" : block "
            "data\n  \"hash1\" : formatted hash buffer for second hash (DEPRECATED)\n  \"target\" : little endian "
            "hash target\nIf [data] is specified, tries to solve the block and returns true if it was successful.");
    LOCK(cs_main);
    RequireReadyNode();
    if (!params.empty()) {
        const CSubmittedWork work = ParseSubmittedWork(params[0].getStr());
        std::pair<CBlock*, CScript>* pwork = FindWork(workCache, work);
        if (pwork == nullptr) return false;
        CBlock& block = *pwork->first;
        block.vtx.at(0).vin.at(0).scriptSig = pwork->second;
        return SubmitWork(workCache, block, work);
    }
    RefreshWorkCache(workCache);
    CBlock& block = *workCache.pblock;
    block.RefreshTime(workCache.pindexPrev);
    NewPieceOfWork(workCache);
    unsigned char midstate[SHA256_MIDSTATE_SIZE];
    unsigned char data[WORK_DATA_SIZE];
    unsigned char hash1[WORK_HASH1_SIZE];
    Sha256CompressBlock(block.HeaderBytes(), midstate, data, hash1);
    JsonObject result;
    result.push_back("midstate", ToHexString(midstate));
    result.push_back("data", ToHexString(data));
    result.push_back("hash1", ToHexString(hash1));
    result.push_back("target", TargetRawHex(block.nBits));
    return result;
}

JsonValue RpcGetWorkEx(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 2)
        throw std::runtime_error(
            "getworkex [data, coinbase]\nIf [data, coinbase] is not specified, returns extended work data.\n");
    LOCK(cs_main);
    RequireReadyNode();
    if (!params.empty()) {
        const CSubmittedWork work = ParseSubmittedWork(params[0].getStr());
        std::pair<CBlock*, CScript>* pwork = FindWork(workExCache, work);
        if (pwork == nullptr) return false;
        CBlock& block = *pwork->first;
        const std::vector<unsigned char> vchCoinbase =
            params.size() > 1 ? ParseHexBytes(params[1].getStr()) : std::vector<unsigned char>();
        if (vchCoinbase.empty()) {
            block.vtx.at(0).vin.at(0).scriptSig = pwork->second;
        } else {
            CDataStream ss(vchCoinbase, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
            CTransaction txCoinbase;
            try {
                ss >> txCoinbase;
            } catch (const std::exception& e) {
                throw std::runtime_error(e.what());
            }
            // Block checks refuse a block whose first transaction is no coinbase, so the answer is false either
            // way; refusing it here also keeps it out of the cached block, whose next piece of work rewrites the
            // coinbase's first input.
            if (!txCoinbase.IsCoinbaseTx()) return false;
            block.vtx.at(0) = std::move(txCoinbase);
        }
        return SubmitWork(workExCache, block, work);
    }
    RefreshWorkCache(workExCache);
    CBlock& block = *workExCache.pblock;
    block.nTime = static_cast<uint32_t>(
        std::max<int64_t>(workExCache.pindexPrev->MedianTimePast() + 1, GetNetworkAdjustedTime()));
    NewPieceOfWork(workExCache);
    unsigned char midstate[SHA256_MIDSTATE_SIZE];
    unsigned char data[WORK_DATA_SIZE];
    unsigned char hash1[WORK_HASH1_SIZE];
    Sha256CompressBlock(block.HeaderBytes(), midstate, data, hash1);
    block.MakeMerkleTree();
    JsonObject result;
    result.push_back("data", ToHexString(data));
    result.push_back("target", TargetRawHex(block.nBits));
    result.push_back("coinbase", EncodeTransaction(block.vtx.at(0)));
    result.push_back("merkle", CoinbaseMerkleBranch(block));
    return result;
}

JsonValue RpcGetBlockTemplate(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getblocktemplate [params]\nReturns data needed to construct a block to work on:\n"
            "  \"version\" : block version\n"
            "  \"previousblockhash\" : hash of current highest block\n"
            "  \"transactions\" : contents of non-coinbase transactions that should be included in the next block\n"
            "  \"coinbaseaux\" : data that should be included in coinbase\n"
            "  \"coinbasevalue\" : maximum allowable input to coinbase transaction, including the generation award "
            "and transaction fees\n"
            "  \"target\" : hash target\n"
            "  \"mintime\" : minimum timestamp appropriate for next block\n"
            "  \"curtime\" : current timestamp\n"
            "  \"mutable\" : list of ways the block template may be changed\n"
            "  \"noncerange\" : range of valid nonces\n"
            "  \"sigoplimit\" : limit of sigops in blocks\n"
            "  \"sizelimit\" : limit of block size\n"
            "  \"bits\" : compressed target of next block\n"
            "  \"height\" : height of the next block\n" BIP22_PAGE_LINE);
    std::string strMode = "template";
    if (!params.empty()) {
        const JsonObject& request = params[0].getObject();
        if (const JsonValue* pmode = request.find("mode"); pmode != nullptr) {
            if (pmode->kind() == JsonKind::Str)
                strMode = pmode->getStr();
            else if (!pmode->isNull())
                throw MakeRpcError(RpcInvalidParameter, "Invalid mode");
        }
    }
    if (strMode != "template") throw MakeRpcError(RpcInvalidParameter, "Invalid mode");
    LOCK(cs_main);
    RequireReadyNode();

    CTemplateCache& cache = templateCache;
    if (!IsRemembered(cache.pindexPrev, cache.hashPrev) ||
        (nTxUpdateCounter != cache.nUpdateCounter && GetUnixTime() - cache.nBuildTime > TEMPLATE_REFRESH_SECONDS)) {
        cache.pblock.reset();
        cache.pindexPrev = nullptr;
        cache.nUpdateCounter = nTxUpdateCounter;
        cache.nBuildTime = GetUnixTime();
        const CBlockIndexEntry* pindexTip = pindexChainTip;
        cache.pblock = CreateNewBlock(MiningWallet(), false);
        if (cache.pblock == nullptr) throw MakeRpcError(RpcOutOfMemory, "Out of memory");
        cache.pindexPrev = pindexTip;
        cache.hashPrev = pindexTip->BlockHash();
    }
    CBlock& block = *cache.pblock;
    block.RefreshTime(cache.pindexPrev);
    block.nNonce = 0;

    std::map<uint256, int64_t> mapTxPosition;
    JsonArray transactions;
    CTxDB txdb("r");
    for (size_t i = 0; i < block.vtx.size(); i++) {
        const CTransaction& tx = block.vtx[i];
        const uint256 hashTx = tx.GetHash();
        mapTxPosition[hashTx] = static_cast<int64_t>(i);
        if (tx.IsCoinbaseTx() || tx.IsCoinstakeTx()) continue;
        JsonObject entry;
        entry.push_back("data", EncodeTransaction(tx));
        entry.push_back("hash", hashTx.ToHex());
        FetchedInputs inputs;
        bool fInvalid = false;
        if (FetchInputs(tx, txdb, PendingTxIndex(), false, false, inputs, fInvalid)) {
            entry.push_back("fee", InputValueTotal(tx, inputs) - GetValueOut(tx));
            JsonArray depends;
            for (const auto& input : inputs) {
                const auto it = mapTxPosition.find(input.first);
                if (it != mapTxPosition.end()) depends.emplace_back(it->second);
            }
            entry.push_back("depends", std::move(depends));
            entry.push_back("sigops", static_cast<int64_t>(tx.CountSigOps() + CountScriptHashSigOps(tx, inputs)));
        }
        transactions.emplace_back(std::move(entry));
    }

    JsonObject coinbaseAux;
    coinbaseAux.push_back("flags", "");
    JsonArray mutableFields = {JsonValue("time"), JsonValue("transactions"), JsonValue("prevblock")};
    JsonObject result;
    result.push_back("version", block.nVersion);
    result.push_back("previousblockhash", block.hashPrevBlock.ToHex());
    result.push_back("transactions", std::move(transactions));
    result.push_back("coinbaseaux", std::move(coinbaseAux));
    result.push_back("coinbasevalue", block.vtx.at(0).vout.at(0).nValue);
    result.push_back("target", CBigNum().AssignCompact(block.nBits).ToUint256().ToHex());
    result.push_back("mintime", cache.pindexPrev->MedianTimePast() + 1);
    result.push_back("mutable", std::move(mutableFields));
    result.push_back("noncerange", TEMPLATE_NONCE_RANGE);
    result.push_back("sigoplimit", TEMPLATE_SIGOP_LIMIT);
    result.push_back("sizelimit", TEMPLATE_SIZE_LIMIT);
    result.push_back("curtime", block.nTime);
    result.push_back("bits", CompactBitsHex(block.nBits));
    result.push_back("height", cache.pindexPrev->nBlockHeight + 1);
    return result;
}

JsonValue RpcSubmitBlock(const JsonArray& params, bool fHelp) {
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error("submitblock <hex data> [optional-params-obj]\n[optional-params-obj] parameter is "
                                 "currently ignored.\nAttempts to submit new block to network.\n" BIP22_PAGE_LINE);
    CDataStream ss(ParseHexBytes(params[0].getStr()), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    CBlock block;
    try {
        ss >> block;
    } catch (const std::exception&) {
        throw MakeRpcError(RpcDeserializationError, "Block decode failed");
    }
    LOCK(cs_main);
    if (!ProcessBlock(nullptr, block)) return "rejected";
    return JsonValue();
}
