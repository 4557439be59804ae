/*
 * Mines a short chain into a template directory once, then gives fuzz inputs a working copy of it
 * to change. SetUp fills a single static fixture with keys, scripts, paths and block hashes,
 * builds the template and hands over to Restore, which copies and loads it. Restore ends by
 * recording a fingerprint of the loaded state, and RestoreIfChanged compares a new one with it, so
 * the cost of a copy falls only on inputs that left a difference. Spend, Restore and the fixture
 * accessors depend on SetUp having run.
 */
#include "fuzzchain.h"

#include "fuzzdatadir.h"

#include "chain/accept.h"
#include "chain/blockfile.h"
#include "chain/chainstate.h"
#include "chain/checkpoints.h"
#include "chain/difficulty.h"
#include "chain/loadindex.h"
#include "chain/mempool.h"
#include "chain/orphanblocks.h"
#include "chain/orphantx.h"
#include "chain/txdb.h"
#include "crypto/hash.h"
#include "net/bans.h"
#include "net/inventory.h"
#include "script/sign.h"
#include "script/standard.h"
#include "testutil/chainreset.h"
#include "testutil/scriptfixtures.h"
#include "util/bignum.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/time.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <tuple>

namespace FuzzChain {

namespace {

void Require(bool f, const char* pszWhat) {
    if (!f) {
        std::fprintf(stderr, "fuzz chain: %s\n", pszWhat);
        std::abort();
    }
}

struct CFixture {
    CBasicKeyStore keys;
    CScript scriptKeyHash, scriptPubKey, redeemMultisig, scriptScriptHash;
    std::filesystem::path pathTemplate, pathWork;
    std::vector<uint256> vHashes;
};

CFixture& Fixture() {
    static CFixture fixture;
    return fixture;
}

bool fSetUp = false;

// What an input may change of the chain; equal before and after means nothing needs undoing.
using Fingerprint =
    std::tuple<size_t, uint256, uint256, uint256, uint256, uint256, size_t, size_t, uintmax_t, bool, bool>;

Fingerprint fingerprintLoaded;

// A missing or unreadable file counts as size 0 instead of throwing, so a fingerprint can be taken
// whatever files exist.
uintmax_t BlockFileSize(uint32_t nFile) {
    std::error_code ec;
    const uintmax_t n = std::filesystem::file_size(BlockFilePath(nFile).string(), ec);
    return ec ? 0 : n;
}

// Mostly sizes and tip or checkpoint hashes, cheap enough to take after each input. Orphan blocks
// are not part of it, which is why RestoreIfChanged clears them separately. A pending shutdown
// request counts as a change.
Fingerprint TakeFingerprint() {
    LOCK(cs_main);
    LOCK(Checkpoints::cs_hashSyncCheckpoint);
    return {mapBlockIndex.size(),
            hashBestChain,
            Checkpoints::hashSyncCheckpoint,
            Checkpoints::hashSyncCheckpointPending,
            Checkpoints::hashSyncCheckpointInvalid,
            nHighestInvalidTrust,
            txMemPool.size(),
            setIndexedStakes.size(),
            BlockFileSize(1),
            std::filesystem::exists(BlockFilePath(2).string()),
            fShutdownRequested.load()};
}

void CloseIndex() {
    if (pSharedTxDb == nullptr) return;
    CTxDB db("r");
    db.Close();
}

// The cached directory has to be dropped after the option changes, or path lookups could go on
// using the former one. Block writing starts again at file 1.
void UseDataDir(const std::filesystem::path& path) {
    mapOptions["-datadir"] = path.string();
    ClearDataDirectoryCache();
    nCurrentBlockFile = 1;
}

// The eased limit is set after the network is selected, so that the selection cannot overwrite it.
// Shifting the all-ones value right by one clears the top bit, giving 2^255 - 1.
void SelectParameters() {
    SetMockTime(FUZZ_CHAIN_CLOCK);
    SelectChainParameters(true);
    bnWorkTargetLimit = CBigNum().AssignUint256(~uint256(0) >> 1);
}

// Everything of the chain in memory, as after a process exit, and the index database closed.
void ForgetAll() {
    CloseIndex();
    ForgetChainMemory();
}

void BuildTemplate() {
    CFixture& f = Fixture();
    std::filesystem::create_directories(f.pathTemplate);
    UseDataDir(f.pathTemplate);
    SetMockTime(FUZZ_CHAIN_CLOCK);
    SelectChainParameters(true);
    // The genesis block is stored under the network's own parameters; SelectParameters eases the
    // work limit only afterwards, for the blocks mined below.
    Require(LoadBlockIndex(true), "the genesis block was not stored");
    SelectParameters();
    LOCK(cs_main);
    for (int32_t nHeight = 1; nHeight <= FUZZ_CHAIN_HEIGHT; nHeight++) {
        std::vector<CTransaction> none;
        // Height 1 gets 1599985600 + 900 = 1599986500, and height 12 gets 1599996400, which is
        // 3600 seconds before the pinned clock.
        const uint32_t nTime = FUZZ_CHAIN_START_TIME + nHeight * FUZZ_CHAIN_SPACING;
        std::vector<CTxOut> vOut;
        // The order must match the FundingOutput positions, which callers use as output indexes.
        if (nHeight == 1)
            vOut = {CTxOut(FUNDING_VALUE, f.scriptKeyHash), CTxOut(FUNDING_VALUE, f.scriptPubKey),
                    CTxOut(FUNDING_LARGE_VALUE, f.scriptKeyHash), CTxOut(FUNDING_VALUE, f.scriptScriptHash)};
        const CBlock block = MakeWorkBlockAt(pindexChainTip->BlockHash(), nHeight,
                                             NextTargetBits(pindexChainTip, false, nTime), {}, nTime, 0, vOut);
        // The height check asks for more than acceptance: the block must have become the tip,
        // because the next round builds on pindexChainTip.
        Require(ProcessBlock(nullptr, block) && nBestHeight == nHeight, "a block of the chain was refused");
    }
}

} // namespace

void ForgetChainMemory() {
    LOCK(cs_main);
    ForgetChainState();
    mapOrphanTxs.clear();
    mapOrphanTxsBySpentTx.clear();
    LOCK(Checkpoints::cs_hashSyncCheckpoint);
    Checkpoints::hashSyncCheckpointInvalid = 0;
    Checkpoints::syncCheckpointMessage.Reset();
    Checkpoints::syncCheckpointPendingMessage.Reset();
    fShutdownRequested = false;
}

void ForgetPoolAndPeers() {
    LOCK(cs_main);
    txMemPool.clear();
    // Hashes are gathered first because DropOrphanTx removes entries from the map, which must not
    // happen while a loop is walking it.
    std::vector<uint256> vOrphans;
    for (const auto& [hash, tx] : mapOrphanTxs)
        vOrphans.push_back(hash);
    for (const uint256& hash : vOrphans)
        DropOrphanTx(hash);
    ResetRequestSchedule(); // the last request time too: an input replays alike whatever ran before it
    {
        LOCK(cs_mapRelay);
        mapRelay.clear();
        vRelayExpiration.clear();
    }
    LOCK(cs_setBanned);
    setBanned.clear();
}

void SetUp() {
    if (fSetUp) return;
    fSetUp = true;
    SilenceFuzzLog();
    CFixture& f = Fixture();
    const CKey key1 = FixtureKey(1), key2 = FixtureKey(2);
    Require(f.keys.AddKey(key1) && f.keys.AddKey(key2), "the fixture keys were refused");
    f.scriptKeyHash.PayToDestination(CDestination(key1.GetPubKey().ComputeKeyID()));
    f.scriptPubKey = CScript() << key1.GetPubKey().Raw() << OP_CHECKSIG;
    f.redeemMultisig = CScript() << OP_1 << key1.GetPubKey().Raw() << key2.GetPubKey().Raw() << OP_2
                                 << OP_CHECKMULTISIG;
    // The key store needs the redeem script itself, since the output script holds only its hash
    // and SignInput could not otherwise build the spend.
    Require(f.keys.AddCScript(f.redeemMultisig), "the fixture redeem script was refused");
    f.scriptScriptHash.PayToDestination(
        CDestination(CScriptID(KeyHash160(f.redeemMultisig.begin(), f.redeemMultisig.end()))));
    f.pathTemplate = FuzzDataDir() / "template";
    f.pathWork = FuzzDataDir() / "work";
    BuildTemplate();
    {
        // Hashes are copied out while the index is still loaded; ForgetAll below discards it.
        LOCK(cs_main);
        for (int32_t n = 0; n <= FUZZ_CHAIN_HEIGHT; n++)
            f.vHashes.push_back(BlockIndexAtHeight(n)->BlockHash());
    }
    ForgetAll();
    Restore();
}

void Restore() {
    CFixture& f = Fixture();
    // The index database must be closed before its directory is deleted and replaced.
    ForgetAll();
    std::error_code ec;
    std::filesystem::remove_all(f.pathWork, ec);
    // Without an overwrite option, a file left behind by the removal makes this throw, so old and
    // fresh files never mix.
    std::filesystem::copy(f.pathTemplate, f.pathWork, std::filesystem::copy_options::recursive);
    UseDataDir(f.pathWork);
    // Sets the clock and limit again, in case an input moved them.
    SelectParameters();
    {
        LOCK(cs_main);
        CTxDB txdb("cr+");
        Require(LoadBlockIndexFromDb(txdb) && nBestHeight == FUZZ_CHAIN_HEIGHT, "the chain did not load");
        // The catching-up state starts from this tip, as in a node that just started.
        IsCatchingUp();
    }
    // Taken last, so that whatever loading itself changes belongs to the baseline.
    fingerprintLoaded = TakeFingerprint();
}

void RestoreIfChanged() {
    {
        LOCK(cs_main);
        ClearOrphanBlocks();
    }
    if (ChangedSinceLoad()) Restore();
}

// Pool transactions count as a change, so a target that calls ForgetPoolAndPeers first avoids a
// reload when nothing else differs.
bool ChangedSinceLoad() { return TakeFingerprint() != fingerprintLoaded; }

const CBasicKeyStore& Keys() { return Fixture().keys; }
const CScript& ScriptPayKeyHash() { return Fixture().scriptKeyHash; }
const CScript& ScriptPayPubKey() { return Fixture().scriptPubKey; }
const CScript& RedeemScriptMultisig() { return Fixture().redeemMultisig; }
const CScript& ScriptPayScriptHash() { return Fixture().scriptScriptHash; }
const std::vector<uint256>& ChainHashes() { return Fixture().vHashes; }

CBlock ChainBlock(int32_t nHeight) {
    LOCK(cs_main);
    CBlock block;
    Require(block.ReadFromDisk(BlockIndexAtHeight(nHeight)), "a block of the chain cannot be read");
    return block;
}

CBlock MakeWorkBlock(const CBlockIndexEntry* pprev, const std::vector<CTransaction>& vtx, uint32_t nTime, int nBranch) {
    return MakeWorkBlockAt(pprev->BlockHash(), pprev->nBlockHeight + 1, NextTargetBits(pprev, false, nTime), vtx, nTime,
                           nBranch);
}

CBlock MakeWorkBlockAt(const uint256& hashPrev, int32_t nHeight, uint32_t nBits, const std::vector<CTransaction>& vtx,
                       uint32_t nTime, int nBranch, const std::vector<CTxOut>& vCoinbaseOut) {
    CBlock block;
    block.hashPrevBlock = hashPrev;
    block.nTime = nTime;
    block.nBits = nBits;
    CTransaction coinbase;
    coinbase.nTime = nTime;
    // nBranch sets siblings apart: two blocks with the same parent, time and transactions but
    // branches 0 and 1 get different coinbases, hence different merkle roots and hashes.
    coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX,
                              CScript().PushNumber(nHeight).PushNumber(nBranch) << std::vector<unsigned char>(4, 0));
    coinbase.vout = vCoinbaseOut;
    if (coinbase.vout.empty()) coinbase.vout.emplace_back(0, CScript());
    block.vtx.push_back(coinbase);
    block.vtx.insert(block.vtx.end(), vtx.begin(), vtx.end());
    // Computed once all transactions are in and before the nonce search, because the header hash
    // covers it.
    block.hashMerkleRoot = block.MakeMerkleTree();
    CBigNum bnTarget;
    bnTarget.AssignCompact(block.nBits);
    // The search has no bound, so nBits must name an easy target.
    while (block.GetHash() > bnTarget.ToUint256())
        block.nNonce++;
    return block;
}

CTransaction Spend(const std::vector<std::pair<COutPoint, CScript>>& vFrom, const std::vector<int64_t>& vValues,
                   uint32_t nTime, int nHashType) {
    CTransaction tx;
    tx.nTime = nTime;
    for (const auto& [outpoint, script] : vFrom)
        tx.vin.emplace_back(outpoint.hash, outpoint.n);
    for (int64_t nValue : vValues)
        tx.vout.emplace_back(nValue, Fixture().scriptKeyHash);
    // Signing waits until all inputs and outputs are in place, since with the default hash type 1
    // a signature covers them all. Input i was made from vFrom[i], so the indexes match.
    for (unsigned int i = 0; i < tx.vin.size(); i++)
        Require(SignInput(Fixture().keys, vFrom[i].second, tx, i, nHashType), "a spend cannot be signed");
    return tx;
}

} // namespace FuzzChain
