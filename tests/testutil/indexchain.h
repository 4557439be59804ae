// Synthetic block index chains for the difficulty, stake-modifier and kernel tests: entries registered in
// mapBlockIndex under chosen or generated hashes, optionally linked as the best chain. Everything it added to the
// chain globals is taken out again when it is destroyed.
#pragma once

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "testutil/besttip.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

// 2020-09-13 00:00:00 UTC: hour 0 of a day, an hour before its first flash hour.
inline constexpr uint32_t TEST_DAY_START = 1599955200;
inline constexpr uint32_t HOUR_SECONDS = 60 * 60;

class CIndexChain {
public:
    CIndexChain() = default;
    CIndexChain(const CIndexChain&) = delete;
    CIndexChain& operator=(const CIndexChain&) = delete;
    ~CIndexChain() {
        LOCK(cs_main);
        for (const uint256& hash : vHashes)
            mapBlockIndex.erase(hash);
        if (fSetBest) ForgetBestTip();
    }

    // An entry on top of pprev (null: a first entry). The hash defaults to a distinct generated value; the proof
    // hash defaults to the block hash.
    CBlockIndexEntry* Add(CBlockIndexEntry* pprev, uint32_t nTime, bool fStake = false, uint32_t nBits = 0x1d00ffff,
                          const uint256& hashIn = uint256()) {
        LOCK(cs_main);
        CBlockIndexEntry& entry = entries.emplace_back();
        entry.pprev = pprev;
        entry.nBlockHeight = pprev != nullptr ? pprev->nBlockHeight + 1 : 0;
        entry.nTime = nTime;
        entry.nBits = nBits;
        if (fStake) entry.nEntryFlags |= ENTRY_STAKE;
        uint256 hash = hashIn;
        if (hash == 0) {
            static uint64_t nGenerated = 0;
            hash = uint256(0xC0FFEE0000ULL + ++nGenerated);
            hash <<= 200; // far from the small test hashes and from real block hashes
        }
        const auto [it, fInserted] = mapBlockIndex.emplace(hash, &entry);
        if (!fInserted) throw std::runtime_error("CIndexChain: hash already indexed");
        entry.phashKey = &it->first;
        entry.hashProof = hash;
        vHashes.push_back(hash);
        return &entry;
    }

    // Entries on top of pstart, one per time, all of one kind; returns them oldest first.
    std::vector<CBlockIndexEntry*> Extend(CBlockIndexEntry* pstart, const std::vector<uint32_t>& vTimes,
                                          bool fStake = false, uint32_t nBits = 0x1d00ffff) {
        std::vector<CBlockIndexEntry*> added;
        for (uint32_t nTime : vTimes)
            added.push_back(pstart = Add(pstart, nTime, fStake, nBits));
        return added;
    }

    // Links the chain that ends at pindexTip as the best chain (LinkBestChain), first unlinking every entry here.
    void SetBestChain(CBlockIndexEntry* pindexTip) {
        LOCK(cs_main);
        for (CBlockIndexEntry& entry : entries)
            entry.pnextBest = nullptr;
        LinkBestChain(pindexTip);
        fSetBest = true;
    }

private:
    std::deque<CBlockIndexEntry> entries; // stable addresses
    std::vector<uint256> vHashes;
    bool fSetBest = false;
};
