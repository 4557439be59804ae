// Finds the chain's identity constants: the 104-byte genesis message for which the main network's genesis header
// (GENESIS_TIME, GENESIS_NONCE, the main work limit) meets its proof-of-work target, and the first test-network
// nonce from GENESIS_NONCE_TESTNET_SEARCH_START upwards for which the same block on the test network's work limit
// does, and the first development-network nonce from 0 upwards that meets its limit. It prints the constants for
// chain/chainparams.cpp.
//
// Candidate messages are one English sentence with a seven-digit sentence number; the search takes numbers in
// order and reports the lowest that works, so every run gives the same answer. About one candidate in 2^20
// passes the main target, one nonce in 2^16 the test target.
//
// Usage: tovalint-genesis [threads]   (1 to 4, default 4)
#include "chain/chainparams.h"
#include "chain/genesis.h"
#include "util/bignum.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned int MAX_THREADS = 4;
// Candidates handed to a thread at a time.
constexpr uint64_t CHUNK = 256;
constexpr uint64_t SENTENCE_NUMBERS = 10000000; // seven digits

std::string CandidateMessage(uint64_t n) {
    char buf[GENESIS_MESSAGE_SIZE + 16];
    std::snprintf(buf, sizeof(buf),
                  "On 5 February 2017 Tovalint opened its own chain with a coinbase that pays nothing, in sentence "
                  "%07" PRIu64 ".",
                  n);
    return buf;
}

bool MeetsTarget(const CBlock& block) {
    CBigNum bnTarget;
    bnTarget.AssignCompact(block.nBits);
    return block.GetHash() <= bnTarget.ToUint256();
}

// The lowest n in [nBegin, nEnd) for which fTry(n) holds, searched by nThreads threads.
std::optional<uint64_t> FindLowest(uint64_t nBegin, uint64_t nEnd, unsigned int nThreads,
                                   const std::function<bool(uint64_t)>& fTry) {
    std::atomic<uint64_t> nNext{nBegin};
    std::atomic<uint64_t> nFound{UINT64_MAX};
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < nThreads; t++) {
        threads.emplace_back([&] {
            for (;;) {
                const uint64_t nStart = nNext.fetch_add(CHUNK);
                // Chunks are taken in order, so once one starts above a find nothing lower is left to try.
                if (nStart >= nEnd || nStart > nFound.load()) return;
                for (uint64_t n = nStart; n < nStart + CHUNK && n < nEnd; n++) {
                    if (!fTry(n)) continue;
                    uint64_t nPrev = nFound.load();
                    while (n < nPrev && !nFound.compare_exchange_weak(nPrev, n)) {
                    }
                    break;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    if (nFound.load() == UINT64_MAX) return std::nullopt;
    return nFound.load();
}

// The genesis block of the test network (or of the development network) with the first nonce from nFirstNonce
// upwards that meets the network's work limit.
std::optional<CBlock> FindNetworkGenesis(const std::string& strMessage, bool fDevNetwork, uint64_t nFirstNonce,
                                         unsigned int nThreads) {
    SelectChainParameters(true, fDevNetwork);
    const uint32_t nBits = bnWorkTargetLimit.ToCompact();
    SelectChainParameters(false);
    const std::optional<uint64_t> nNonce = FindLowest(nFirstNonce, UINT32_MAX + uint64_t(1), nThreads, [&](uint64_t n) {
        return MeetsTarget(BuildGenesisBlock(strMessage, nBits, static_cast<uint32_t>(n)));
    });
    if (!nNonce) return std::nullopt;
    return BuildGenesisBlock(strMessage, nBits, static_cast<uint32_t>(*nNonce));
}

} // namespace

int main(int argc, char* argv[]) {
    unsigned int nThreads = MAX_THREADS;
    if (argc > 1) nThreads = static_cast<unsigned int>(std::strtoul(argv[1], nullptr, 10));
    if (nThreads < 1 || nThreads > MAX_THREADS) {
        std::fprintf(stderr, "usage: %s [threads 1..%u]\n", argv[0], MAX_THREADS);
        return 2;
    }

    SelectChainParameters(false);
    const uint32_t nBitsMain = bnWorkTargetLimit.ToCompact();
    const std::optional<uint64_t> nSentence = FindLowest(0, SENTENCE_NUMBERS, nThreads, [&](uint64_t n) {
        return MeetsTarget(BuildGenesisBlock(CandidateMessage(n), nBitsMain, GENESIS_NONCE));
    });
    if (!nSentence) {
        std::fprintf(stderr, "no sentence number meets the main-network target\n");
        return 1;
    }
    const std::string strMessage = CandidateMessage(*nSentence);
    if (strMessage.size() != GENESIS_MESSAGE_SIZE) {
        std::fprintf(stderr, "message is %zu bytes, not %zu\n", strMessage.size(), GENESIS_MESSAGE_SIZE);
        return 1;
    }
    const CBlock mainGenesis = BuildGenesisBlock(strMessage, nBitsMain, GENESIS_NONCE);

    const std::optional<CBlock> testGenesis =
        FindNetworkGenesis(strMessage, false, GENESIS_NONCE_TESTNET_SEARCH_START, nThreads);
    if (!testGenesis) {
        std::fprintf(stderr, "no test-network nonce meets the target\n");
        return 1;
    }
    const std::optional<CBlock> devGenesis = FindNetworkGenesis(strMessage, true, 0, nThreads);
    if (!devGenesis) {
        std::fprintf(stderr, "no development-network nonce meets the target\n");
        return 1;
    }

    std::printf("GENESIS_MESSAGE         \"%s\"\n", strMessage.c_str());
    std::printf("hashGenesisMerkleRoot   %s\n", mainGenesis.hashMerkleRoot.ToString().c_str());
    std::printf("hashGenesisBlock        %s  (nBits %08x, nonce %u)\n", mainGenesis.GetHash().ToString().c_str(),
                mainGenesis.nBits, mainGenesis.nNonce);
    std::printf("GENESIS_NONCE_TESTNET   %u\n", testGenesis->nNonce);
    std::printf("hashGenesisBlockTestNet %s  (nBits %08x)\n", testGenesis->GetHash().ToString().c_str(),
                testGenesis->nBits);
    std::printf("GENESIS_NONCE_DEVNET    %u\n", devGenesis->nNonce);
    std::printf("hashGenesisBlockDevNet  %s  (nBits %08x)\n", devGenesis->GetHash().ToString().c_str(),
                devGenesis->nBits);
    return 0;
}
