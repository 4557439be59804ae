#include "testutil/chainfixtures.h"
#include "testutil/indexchain.h"

#include "chain/chainparams.h"
#include "chain/stakemodifier.h"
#include "crypto/hash.h"
#include "util/logging.h"
#include "util/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

// Slot-aligned: TEST_DAY_START is a multiple of 300.
constexpr uint32_t T0 = TEST_DAY_START;
static_assert(T0 % 300 == 0);

// The selection hash from its definition: double SHA-256 of the 32 proof-hash bytes and the 8 modifier bytes
// (little-endian), a stake entry's shifted right by 32 bits.
uint256 ReferenceSelectionHash(const CBlockIndexEntry& entry, uint64_t nModifierPrev) {
    unsigned char buf[40];
    std::memcpy(buf, entry.hashProof.begin(), 32);
    for (int i = 0; i < 8; i++)
        buf[32 + i] = static_cast<unsigned char>(nModifierPrev >> (8 * i));
    uint256 hash = DoubleSha256(std::span<const unsigned char>(buf, sizeof(buf)));
    return entry.IsStakeEntry() ? hash >> 32 : hash;
}

// The next modifier by the rule stated as a choice rather than a scan: in round r the pool is every candidate not
// yet picked that is stamped at or before the round's stop time, or, when there is none, the earliest one not yet
// picked; the pick is the pool's smallest selection hash (the earliest on ties).
uint64_t ReferenceModifier(const CBlockIndexEntry* pindexPrev, uint64_t nModifierPrev) {
    const int64_t nStart = static_cast<int64_t>(pindexPrev->nTime / 300) * 300 - 7753;
    std::vector<const CBlockIndexEntry*> vCandidates;
    for (const CBlockIndexEntry* p = pindexPrev; p != nullptr && p->BlockTime() >= nStart; p = p->pprev)
        vCandidates.push_back(p);
    std::sort(vCandidates.begin(), vCandidates.end(), [](const CBlockIndexEntry* a, const CBlockIndexEntry* b) {
        return a->nTime != b->nTime ? a->nTime < b->nTime : a->BlockHash() < b->BlockHash();
    });
    std::set<const CBlockIndexEntry*> picked;
    uint64_t nModifier = 0;
    int64_t nStop = nStart;
    for (size_t r = 0; r < std::min<size_t>(64, vCandidates.size()); r++) {
        nStop += StakeModifierSectionLength(static_cast<int>(r));
        std::vector<const CBlockIndexEntry*> vPool;
        for (const CBlockIndexEntry* p : vCandidates)
            if (picked.count(p) == 0 && p->BlockTime() <= nStop) vPool.push_back(p);
        if (vPool.empty())
            for (const CBlockIndexEntry* p : vCandidates)
                if (picked.count(p) == 0) {
                    vPool.push_back(p);
                    break;
                }
        const CBlockIndexEntry* pBest = vPool.front();
        for (const CBlockIndexEntry* p : vPool)
            if (ReferenceSelectionHash(*p, nModifierPrev) < ReferenceSelectionHash(*pBest, nModifierPrev)) pBest = p;
        picked.insert(pBest);
        nModifier |= static_cast<uint64_t>(pBest->EntropyBit()) << r;
    }
    return nModifier;
}

class StakeModifierTest : public ChainTest {
protected:
    CIndexChain chain;
    CBlockIndexEntry* pgenesis = nullptr;
    static constexpr uint64_t GENESIS_MODIFIER = 0x1234567890abcdefULL;

    void SetUp() override {
        ChainTest::SetUp();
        pgenesis = chain.Add(nullptr, T0);
        pgenesis->nEntryFlags |= ENTRY_MODIFIER_GENERATED;
        pgenesis->nModifier = GENESIS_MODIFIER;
    }

    static void SetEntropyBit(CBlockIndexEntry* p, bool fBit) {
        if (fBit)
            p->nEntryFlags |= ENTRY_ENTROPY_BIT;
        else
            p->nEntryFlags &= ~ENTRY_ENTROPY_BIT;
    }

    // Stores the result in the entry as indexing does.
    static void Index(CBlockIndexEntry* p) {
        uint64_t nModifier = 0;
        bool fGenerated = false;
        ASSERT_TRUE(ComputeNextStakeModifier(p->pprev, nModifier, fGenerated));
        p->nModifier = nModifier;
        if (fGenerated) p->nEntryFlags |= ENTRY_MODIFIER_GENERATED;
    }
};

TEST(StakeModifierSectionTest, LengthsAndSelectionInterval) {
    struct Case {
        int nSection;
        int64_t nLength;
    };
    const Case cases[] = {{0, 60}, {1, 60}, {2, 61}, {31, 98}, {62, 282}, {63, 300}};
    for (const Case& c : cases)
        EXPECT_EQ(StakeModifierSectionLength(c.nSection), c.nLength) << c.nSection;
    int64_t nSum = 0;
    for (int s = 0; s < 64; s++) {
        EXPECT_EQ(StakeModifierSectionLength(s), 18900 / (315 - 4 * s)) << s;
        if (s > 0) {
            EXPECT_GE(StakeModifierSectionLength(s), StakeModifierSectionLength(s - 1)) << s;
        }
        nSum += StakeModifierSectionLength(s);
    }
    EXPECT_EQ(nSum, 7753);
    EXPECT_EQ(StakeModifierSelectionInterval(), 7753);

    // The interval is summed once per period: it follows a changed period and comes back with it.
    const uint32_t nSavedPeriod = nStakeModifierPeriod;
    nStakeModifierPeriod = 600;
    int64_t nSumLonger = 0;
    for (int s = 0; s < 64; s++)
        nSumLonger += StakeModifierSectionLength(s);
    EXPECT_EQ(StakeModifierSelectionInterval(), nSumLonger);
    EXPECT_NE(nSumLonger, 7753);
    nStakeModifierPeriod = nSavedPeriod;
    EXPECT_EQ(StakeModifierSelectionInterval(), 7753);
}

TEST_F(StakeModifierTest, GenesisModifierIsZeroAndGenerated) {
    LOCK(cs_main);
    uint64_t nModifier = 99;
    bool fGenerated = false;
    EXPECT_TRUE(ComputeNextStakeModifier(nullptr, nModifier, fGenerated));
    EXPECT_EQ(nModifier, 0u);
    EXPECT_TRUE(fGenerated);
}

TEST_F(StakeModifierTest, OneGenerationPerSlot) {
    LOCK(cs_main);
    uint64_t nModifier = 0;
    bool fGenerated = true;
    // The predecessor lies in the slot of the last generation: the last modifier is kept.
    EXPECT_TRUE(ComputeNextStakeModifier(pgenesis, nModifier, fGenerated));
    EXPECT_EQ(nModifier, GENESIS_MODIFIER);
    EXPECT_FALSE(fGenerated);
    CBlockIndexEntry* p1 = chain.Add(pgenesis, T0 + 299);
    Index(p1);
    EXPECT_EQ(p1->nModifier, GENESIS_MODIFIER);
    EXPECT_FALSE(p1->ModifierGenerated());

    // A later slot generates; the entry after it, in the same slot, keeps the new modifier.
    CBlockIndexEntry* p2 = chain.Add(p1, T0 + 300);
    CBlockIndexEntry* p3 = chain.Add(p2, T0 + 310);
    EXPECT_TRUE(ComputeNextStakeModifier(p2, nModifier, fGenerated));
    EXPECT_TRUE(fGenerated);
    p3->nModifier = nModifier;
    p3->nEntryFlags |= ENTRY_MODIFIER_GENERATED;
    p3->nTime = T0 + 300; // the generation is dated by the generating entry's own time
    CBlockIndexEntry* p4 = chain.Add(p3, T0 + 599);
    EXPECT_TRUE(ComputeNextStakeModifier(p4, nModifier, fGenerated));
    EXPECT_FALSE(fGenerated);
    EXPECT_EQ(nModifier, p3->nModifier);

    // Several skipped slots still give one generation.
    CBlockIndexEntry* p5 = chain.Add(p4, T0 + 5000);
    EXPECT_TRUE(ComputeNextStakeModifier(p5, nModifier, fGenerated));
    EXPECT_TRUE(fGenerated);
}

TEST_F(StakeModifierTest, OneCandidateGivesItsEntropyBit) {
    LOCK(cs_main);
    // The genesis entry lies before the selection interval of the new slot: only the predecessor is a candidate.
    for (const bool fBit : {false, true}) {
        CIndexChain local;
        CBlockIndexEntry* p = local.Add(pgenesis, T0 + 20000);
        SetEntropyBit(p, fBit);
        uint64_t nModifier = 77;
        bool fGenerated = false;
        EXPECT_TRUE(ComputeNextStakeModifier(p, nModifier, fGenerated));
        EXPECT_TRUE(fGenerated);
        EXPECT_EQ(nModifier, fBit ? 1u : 0u);
    }
}

TEST_F(StakeModifierTest, ModifiersMatchTheSelectionRuleWithFewAndManyCandidates) {
    LOCK(cs_main);
    CSeededRandomSource source(9);
    CRandomSource* pSaved = SetRandomSource(&source);
    for (const int nBlocks : {10, 63, 64, 80, 200}) {
        CIndexChain local;
        CBlockIndexEntry* p = pgenesis;
        std::vector<CBlockIndexEntry*> vAdded;
        for (int i = 0; i < nBlocks; i++) {
            // Spacings of 0 to 119 s, so that some times repeat; all within one selection interval.
            const uint32_t nTime = p->nTime + static_cast<uint32_t>(GetRandomBelow64(120)) + (i == 0 ? 20000 : 0);
            p = local.Add(p, nTime, GetRandomBelow64(3) != 0);
            p->hashProof = GetRandomHash256();
            SetEntropyBit(p, GetRandomBelow64(2) != 0);
            vAdded.push_back(p);
        }
        uint64_t nModifier = 0;
        bool fGenerated = false;
        ASSERT_TRUE(ComputeNextStakeModifier(p, nModifier, fGenerated)) << nBlocks;
        EXPECT_TRUE(fGenerated);
        const uint64_t nExpected = ReferenceModifier(p, GENESIS_MODIFIER);
        EXPECT_EQ(nModifier, nExpected) << nBlocks;

        // Fewer candidates than rounds: the bits of the rounds that do not take place stay 0.
        int nCandidates = 0;
        const int64_t nStart = static_cast<int64_t>(p->nTime / 300) * 300 - 7753;
        for (const CBlockIndexEntry* q = p; q != nullptr && q->BlockTime() >= nStart; q = q->pprev)
            nCandidates++;
        if (nCandidates < 64) {
            EXPECT_EQ(nModifier >> nCandidates, 0u) << nBlocks;
        }
        // A block picked twice would show as more set bits than entries with a set entropy bit.
        int nSetBits = 0;
        for (const CBlockIndexEntry* q : vAdded)
            nSetBits += q->EntropyBit();
        EXPECT_LE(std::popcount(nModifier), nSetBits);
    }
    SetRandomSource(pSaved);
}

// The generation of ComputeNextStakeModifier done with the public one-round selection: candidates looked up by
// hash in every round, the selected ones kept by hash. Null when a round finds nothing to pick.
std::optional<uint64_t> RoundByRoundModifier(const CBlockIndexEntry* pindexPrev) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    uint64_t nModifierPrev = 0;
    int64_t nModifierTime = 0;
    if (!GetLastStakeModifier(pindexPrev, nModifierPrev, nModifierTime)) return std::nullopt;
    if (nModifierTime / 300 >= pindexPrev->nTime / 300) return nModifierPrev;
    const int64_t nStart = static_cast<int64_t>(pindexPrev->nTime / 300) * 300 - 7753;
    std::vector<StakeModifierCandidate> vCandidates;
    for (const CBlockIndexEntry* p = pindexPrev; p != nullptr && p->BlockTime() >= nStart; p = p->pprev)
        vCandidates.emplace_back(p->BlockTime(), p->BlockHash());
    std::sort(vCandidates.begin(), vCandidates.end());
    std::map<uint256, const CBlockIndexEntry*> mapSelected;
    uint64_t nModifier = 0;
    int64_t nStop = nStart;
    for (size_t r = 0; r < std::min<size_t>(64, vCandidates.size()); r++) {
        nStop += StakeModifierSectionLength(static_cast<int>(r));
        const CBlockIndexEntry* pSelected = nullptr;
        if (!SelectBlockFromCandidates(vCandidates, mapSelected, nStop, nModifierPrev, pSelected)) return std::nullopt;
        nModifier |= static_cast<uint64_t>(pSelected->EntropyBit()) << r;
        mapSelected.emplace(pSelected->BlockHash(), pSelected);
    }
    return nModifier;
}

// Every modifier of a chain with repeated times, blocks of both kinds and gaps that skip slots, each stored as
// indexing stores it, is the one the round-by-round selection gives; so is the failure or pick when two entries
// of the chain answer to the same hash, which makes them one candidate entry that can be picked once.
TEST_F(StakeModifierTest, GenerationsPickAsTheRoundByRoundSelectionDoes) {
    LOCK(cs_main);
    CSeededRandomSource source(23);
    CRandomSource* pSaved = SetRandomSource(&source);
    CIndexChain local;
    CBlockIndexEntry* p = pgenesis;
    int nGenerations = 0;
    for (int i = 0; i < 400; i++) {
        const uint32_t nSpacing = i == 0 ? 20000 : GetRandomBelow64(8) == 0 ? 1000 : GetRandomBelow64(4) * 40;
        p = local.Add(p, p->nTime + nSpacing, GetRandomBelow64(3) == 0);
        p->hashProof = GetRandomHash256();
        SetEntropyBit(p, GetRandomBelow64(2) != 0);
        const std::optional<uint64_t> nExpected = RoundByRoundModifier(p->pprev);
        uint64_t nModifier = 0;
        bool fGenerated = false;
        ASSERT_TRUE(ComputeNextStakeModifier(p->pprev, nModifier, fGenerated)) << i;
        ASSERT_TRUE(nExpected.has_value()) << i;
        EXPECT_EQ(nModifier, *nExpected) << i;
        p->nModifier = nModifier;
        if (fGenerated) {
            p->nEntryFlags |= ENTRY_MODIFIER_GENERATED;
            nGenerations++;
        }
    }
    EXPECT_GT(nGenerations, 80);

    // Short chains in which a later entry answers to the hash of an earlier one.
    for (int nChain = 0; nChain < 40; nChain++) {
        CIndexChain twin;
        std::vector<CBlockIndexEntry*> v;
        CBlockIndexEntry* q = pgenesis;
        const int nBlocks = 3 + static_cast<int>(GetRandomBelow64(8));
        for (int i = 0; i < nBlocks; i++) {
            q = twin.Add(q, q->nTime + (i == 0 ? 20000 : static_cast<uint32_t>(GetRandomBelow64(3)) * 60));
            q->hashProof = GetRandomHash256();
            SetEntropyBit(q, GetRandomBelow64(2) != 0);
            v.push_back(q);
        }
        CBlockIndexEntry* pLater = v[1 + GetRandomBelow64(v.size() - 1)];
        const uint256* phashSaved = pLater->phashKey;
        pLater->phashKey = v[GetRandomBelow64(v.size() - 1)]->phashKey;
        if (pLater->phashKey == phashSaved) pLater->phashKey = v.front()->phashKey;
        const std::optional<uint64_t> nExpected = RoundByRoundModifier(q);
        uint64_t nModifier = 0;
        bool fGenerated = false;
        const bool fComputed = ComputeNextStakeModifier(q, nModifier, fGenerated);
        pLater->phashKey = phashSaved;
        EXPECT_EQ(fComputed, nExpected.has_value()) << nChain;
        if (fComputed && nExpected.has_value()) {
            EXPECT_EQ(nModifier, *nExpected) << nChain;
        }
    }
    SetRandomSource(pSaved);
}

TEST_F(StakeModifierTest, EqualTimesAreOrderedByHashNotByChainOrder) {
    LOCK(cs_main);
    // Two chains that hold the same blocks, the two last ones with equal times in either order. Hashes are set so
    // that chain order and hash order differ in one of them.
    const uint256 hashLow = uint256(0x1111) << 180, hashHigh = uint256(0x2222) << 180;
    std::vector<uint64_t> vModifiers;
    for (const bool fLowFirst : {true, false}) {
        CIndexChain local;
        CBlockIndexEntry* pa = local.Add(pgenesis, T0 + 20000, true);
        pa->hashProof = uint256(0xAAAA);
        CBlockIndexEntry* pb = local.Add(pa, T0 + 20010, false, 0x1d00ffff, fLowFirst ? hashLow : hashHigh);
        CBlockIndexEntry* pc = local.Add(pb, T0 + 20010, false, 0x1d00ffff, fLowFirst ? hashHigh : hashLow);
        pb->hashProof = pb->BlockHash();
        pc->hashProof = pc->BlockHash();
        SetEntropyBit(mapBlockIndex[hashLow], true); // the low-hash block carries the only set bit
        uint64_t nModifier = 0;
        bool fGenerated = false;
        ASSERT_TRUE(ComputeNextStakeModifier(pc, nModifier, fGenerated));
        vModifiers.push_back(nModifier);
        EXPECT_EQ(nModifier, ReferenceModifier(pc, GENESIS_MODIFIER));
    }
    EXPECT_EQ(vModifiers[0], vModifiers[1]);
}

TEST_F(StakeModifierTest, SelectionScanRules) {
    LOCK(cs_main);
    CBlockIndexEntry* pwork = chain.Add(pgenesis, T0 + 100, false);
    CBlockIndexEntry* pstake = chain.Add(pwork, T0 + 200, true);
    const std::vector<StakeModifierCandidate> vCandidates = {{pwork->BlockTime(), pwork->BlockHash()},
                                                             {pstake->BlockTime(), pstake->BlockHash()}};
    const std::map<uint256, const CBlockIndexEntry*> mapNone;
    const CBlockIndexEntry* pSelected = nullptr;

    // Proof hashes (searched deterministically) for which the work entry's selection hash lies below the stake
    // entry's own hash but above its 32-bit-shifted form.
    for (uint64_t n = 1;; n++) {
        pwork->hashProof = uint256(n * 7919);
        pstake->hashProof = uint256(n * 104729 + 1);
        const uint256 hw = ReferenceSelectionHash(*pwork, 5), hs = ReferenceSelectionHash(*pstake, 5);
        if (hw < (hs << 32)) break;
    }

    // So the stake entry wins, since only the shifted form of its hash competes.
    ASSERT_TRUE(SelectBlockFromCandidates(vCandidates, mapNone, T0 + 300, 5, pSelected));
    EXPECT_EQ(pSelected, pstake);
    // The stop time ends the scan once something was found: only the work entry is looked at.
    ASSERT_TRUE(SelectBlockFromCandidates(vCandidates, mapNone, T0 + 150, 5, pSelected));
    EXPECT_EQ(pSelected, pwork);
    // Before anything was found the first candidate is taken even beyond the stop time; a selected one is skipped.
    ASSERT_TRUE(SelectBlockFromCandidates(vCandidates, mapNone, T0, 5, pSelected));
    EXPECT_EQ(pSelected, pwork);
    const std::map<uint256, const CBlockIndexEntry*> mapWork = {{pwork->BlockHash(), pwork}};
    ASSERT_TRUE(SelectBlockFromCandidates(vCandidates, mapWork, T0 + 150, 5, pSelected));
    EXPECT_EQ(pSelected, pstake);
    // All selected: nothing to pick.
    const std::map<uint256, const CBlockIndexEntry*> mapBoth = {{pwork->BlockHash(), pwork},
                                                                {pstake->BlockHash(), pstake}};
    EXPECT_FALSE(SelectBlockFromCandidates(vCandidates, mapBoth, T0 + 300, 5, pSelected));

    // Between two work entries the smaller selection hash wins, whichever comes first; the previous modifier is
    // part of the hashed bytes.
    pstake->nEntryFlags &= ~ENTRY_STAKE;
    for (const uint64_t nModifierPrev : {5ULL, 6ULL, 0x8000000000000000ULL}) {
        const bool fWorkFirstWins =
            ReferenceSelectionHash(*pwork, nModifierPrev) < ReferenceSelectionHash(*pstake, nModifierPrev);
        ASSERT_TRUE(SelectBlockFromCandidates(vCandidates, mapNone, T0 + 300, nModifierPrev, pSelected));
        EXPECT_EQ(pSelected, fWorkFirstWins ? pwork : pstake) << nModifierPrev;
    }

    // A candidate missing from the index fails with its hash.
    const uint256 hashMissing = uint256(0xDEAD);
    const size_t nStart = dataDir.ReadLog().size();
    EXPECT_FALSE(SelectBlockFromCandidates({{T0, hashMissing}}, mapNone, T0 + 300, 5, pSelected));
    EXPECT_NE(dataDir.ReadLog(nStart).find(
                  "ERROR: SelectBlockFromCandidates: failed to find block index for candidate block " +
                  hashMissing.ToString()),
              std::string::npos);
}

TEST_F(StakeModifierTest, ACandidateMissingFromTheIndexFailsTheGenerationWithItsHash) {
    LOCK(cs_main);
    CIndexChain local;
    CBlockIndexEntry* p = pgenesis;
    for (int i = 0; i < 5; i++)
        p = local.Add(p, p->nTime + (i == 0 ? 20000 : 60));
    // The oldest candidate answers to a hash that the index does not hold.
    const uint256 hashMissing = uint256(0xBEEF);
    CBlockIndexEntry* pOldest = p->pprev->pprev->pprev->pprev;
    const uint256* phashSaved = pOldest->phashKey;
    pOldest->phashKey = &hashMissing;
    const size_t nStart = dataDir.ReadLog().size();
    uint64_t nModifier = 0;
    bool fGenerated = false;
    EXPECT_FALSE(ComputeNextStakeModifier(p, nModifier, fGenerated));
    pOldest->phashKey = phashSaved;
    const std::string strLog = dataDir.ReadLog(nStart);
    const size_t nFirst =
        strLog.find("ERROR: SelectBlockFromCandidates: failed to find block index for candidate block " +
                    hashMissing.ToString() + "\n");
    const size_t nSecond = strLog.find("ERROR: ComputeNextStakeModifier: unable to select block at round 0\n");
    ASSERT_NE(nFirst, std::string::npos) << strLog;
    ASSERT_NE(nSecond, std::string::npos) << strLog;
    EXPECT_LT(nFirst, nSecond);
}

TEST_F(StakeModifierTest, NoGenerationBeforeTheFirstEntryFails) {
    LOCK(cs_main);
    CIndexChain local;
    CBlockIndexEntry* pfirst = local.Add(nullptr, T0);
    CBlockIndexEntry* p = local.Add(pfirst, T0 + 1000);
    const size_t nStart = dataDir.ReadLog().size();
    uint64_t nModifier = 5;
    bool fGenerated = true;
    EXPECT_FALSE(ComputeNextStakeModifier(p, nModifier, fGenerated));
    EXPECT_FALSE(fGenerated);
    EXPECT_EQ(nModifier, 0u);
    const std::string strLog = dataDir.ReadLog(nStart);
    const size_t nFirst = strLog.find("ERROR: GetLastStakeModifier: no generation at genesis block\n");
    const size_t nSecond = strLog.find("ERROR: ComputeNextStakeModifier: unable to get last modifier\n");
    ASSERT_NE(nFirst, std::string::npos) << strLog;
    ASSERT_NE(nSecond, std::string::npos) << strLog;
    EXPECT_LT(nFirst, nSecond);
}

TEST_F(StakeModifierTest, VerboseLinesCarryTheModifierInHex) {
    LOCK(cs_main);
    CBlockIndexEntry* p = chain.Add(pgenesis, T0 + 20000, true);
    SetEntropyBit(p, true);
    fVerboseLog = true;
    mapOptions["-printstakemodifier"] = "1";
    const size_t nStart = dataDir.ReadLog().size();
    uint64_t nModifier = 0;
    bool fGenerated = false;
    EXPECT_TRUE(ComputeNextStakeModifier(p, nModifier, fGenerated));
    fVerboseLog = false;
    const std::string strLog = dataDir.ReadLog(nStart);
    EXPECT_NE(strLog.find("ComputeNextStakeModifier: prev modifier=0x1234567890abcdef time=2020-09-13 00:00:00 UTC\n"),
              std::string::npos)
        << strLog;
    EXPECT_NE(strLog.find("ComputeNextStakeModifier: selected round 0 stop=2020-09-13 03:21:47 UTC height=1 bit=1\n"),
              std::string::npos)
        << strLog;
    EXPECT_NE(strLog.find("ComputeNextStakeModifier: selection height [1, 1] map S\n"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("ComputeNextStakeModifier: new modifier=0x0000000000000001 time=2020-09-13 05:33:20 UTC\n"),
              std::string::npos)
        << strLog;
}

} // namespace
