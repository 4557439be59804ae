// Address manager tests run with a pinned clock and a seeded random source, installed before the manager is
// built so that its bucket key is known too; single draws can be scripted to steer one decision exactly.
#pragma once

#include "net/addrman.h"
#include "testutil/tempdatadir.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// The seeded source, except that 8-byte draws (one GetRandomIntBelow each) come from vWords while it has any:
// GetRandomIntBelow(n) then returns the word itself for a word below n.
class CScriptedDraws : public CRandomSource {
public:
    explicit CScriptedDraws(uint64_t nSeed) : seeded(nSeed) {}
    void GetBytes(unsigned char* buf, size_t len) override {
        if (len == sizeof(uint64_t) && !vWords.empty()) {
            const uint64_t n = vWords.front();
            vWords.pop_front();
            std::memcpy(buf, &n, sizeof(n));
            return;
        }
        seeded.GetBytes(buf, len);
    }
    void AddEntropy(const void*, size_t, double) override {}

    std::deque<uint64_t> vWords;

private:
    CSeededRandomSource seeded;
};

// Read access to the manager's tables, under its lock.
class CAddrmanInspector {
public:
    explicit CAddrmanInspector(const CAddrman& addrmanIn) : addrman(addrmanIn) {}

    std::vector<unsigned char> Key() const {
        LOCK(addrman.cs);
        return addrman.vchBucketKey;
    }
    int TriedCount() const {
        LOCK(addrman.cs);
        return addrman.nTriedCount;
    }
    int NewCount() const {
        LOCK(addrman.cs);
        return addrman.nNewCount;
    }
    std::optional<CAddrmanEntry> Entry(const CNetAddr& addr) const {
        LOCK(addrman.cs);
        const auto it = addrman.mapAddrToId.find(addr);
        if (it == addrman.mapAddrToId.end()) return std::nullopt;
        return addrman.mapInfo.at(it->second);
    }
    // The new buckets that hold the address, ascending.
    std::vector<int> NewBucketsOf(const CNetAddr& addr) const {
        LOCK(addrman.cs);
        std::vector<int> vBuckets;
        const auto it = addrman.mapAddrToId.find(addr);
        if (it == addrman.mapAddrToId.end()) return vBuckets;
        for (int b = 0; b < ADDRMAN_NEW_BUCKET_COUNT; b++)
            if (addrman.vvNew[b].count(it->second) != 0) vBuckets.push_back(b);
        return vBuckets;
    }
    // The tried bucket that holds the address, -1 for none.
    int TriedBucketOf(const CNetAddr& addr) const {
        LOCK(addrman.cs);
        const auto it = addrman.mapAddrToId.find(addr);
        if (it == addrman.mapAddrToId.end()) return -1;
        for (int b = 0; b < ADDRMAN_TRIED_BUCKET_COUNT; b++)
            for (int nId : addrman.vvTried[b])
                if (nId == it->second) return b;
        return -1;
    }
    // The services in the slots of a tried bucket, in slot order.
    std::vector<CService> TriedSlots(int b) const {
        LOCK(addrman.cs);
        std::vector<CService> v;
        for (int nId : addrman.vvTried[b])
            v.push_back(addrman.mapInfo.at(nId));
        return v;
    }
    size_t NewBucketSize(int b) const {
        LOCK(addrman.cs);
        return addrman.vvNew[b].size();
    }
    // Everything a file keeps, independent of ids and of the order inside tried buckets: the key, the counts
    // and, by address, each entry's stored fields and bucket memberships.
    std::string Canonical() const {
        LOCK(addrman.cs);
        std::ostringstream out;
        out << "key " << ToHexString(addrman.vchBucketKey) << " tried " << addrman.nTriedCount << " new "
            << addrman.nNewCount << "\n";
        for (const auto& [addr, nId] : addrman.mapAddrToId) {
            const CAddrmanEntry& e = addrman.mapInfo.at(nId);
            out << e.FormatIpPort() << " t" << e.nTime << " s" << e.nServices << " src " << e.addrSource.Format()
                << " ok" << e.nLastSuccess << " a" << e.nAttempts << " r" << e.nRefCount << (e.fInTried ? " T" : " N")
                << " buckets";
            for (int b : NewBucketsOf(addr))
                out << " " << b;
            out << " tried " << TriedBucketOf(addr) << "\n";
        }
        return out.str();
    }

private:
    const CAddrman& addrman;
};

// IPv4 a.b.c.d as a service; a.b is its group.
inline CService Ipv4(int a, int b, int c, int d, int nPort = 9135) {
    in_addr ip;
    ip.s_addr = htonl(static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 |
                      static_cast<uint32_t>(d));
    return CService(ip, nPort);
}

// The i-th of many globally routable addresses, each in a /16 group of its own (i below 20,480).
inline CService SpreadAddress(int i, int nPort = 9135) { return Ipv4(20 + (i >> 8) % 80, i & 0xff, 7, 9, nPort); }

inline CPeerAddress Record(const CService& service, uint32_t nTime, uint64_t nServices = NODE_NETWORK) {
    CPeerAddress addr(service, nServices);
    addr.nTime = nTime;
    return addr;
}

class AddrmanTest : public ::testing::Test {
protected:
    static constexpr int64_t NOW = 1700000000;
    static constexpr uint64_t SEED = 20;

    void SetUp() override {
        SetMockTime(NOW);
        pSavedSource = SetRandomSource(&draws);
        addrman = std::make_unique<CAddrman>();
    }
    void TearDown() override {
        addrman.reset();
        SetRandomSource(pSavedSource);
        SetMockTime(0);
    }

    CAddrmanInspector Inspect() const { return CAddrmanInspector(*addrman); }
    void ExpectConsistent(const CAddrman& am) const {
        std::string strError;
        EXPECT_TRUE(am.CheckConsistency(strError)) << strError;
    }
    // The bucket key a manager built now gets: the next 32 bytes of a fresh seeded source.
    static std::vector<unsigned char> SeededKey() {
        CSeededRandomSource source(SEED);
        std::vector<unsigned char> vch(ADDRMAN_KEY_SIZE);
        source.GetBytes(vch.data(), vch.size());
        return vch;
    }

    CScriptedDraws draws{SEED};
    CRandomSource* pSavedSource = nullptr;
    std::unique_ptr<CAddrman> addrman;
    const CNetAddr source = Ipv4(60, 1, 2, 3);
};
