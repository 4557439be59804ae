// The address manager's two hot paths: taking in addresses as "addr" messages bring them, and picking addresses
// for outbound connections.
#include "benchdatadir.h"

#include "net/addrman.h"
#include "net/wirerecords.h"
#include "util/time.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int ADDRESS_COUNT = 100000;
constexpr int PICK_COUNT = 100000;
// Addresses per "addr" message, and the announcing peers they come from in turn.
constexpr int ADDRESSES_PER_MESSAGE = 1000;
constexpr int SOURCE_COUNT = 50;
// The penalty the message handler gives relayed addresses.
constexpr int64_t RELAY_PENALTY_SECONDS = 7200;

// Routable IPv4 addresses 11.0.0.1 upwards, spread over many /16 groups.
CService BenchAddress(uint32_t n) {
    in_addr ip;
    ip.s_addr = htonl((11u << 24) + n * 2654435761u % (80u << 24) + 1);
    return CService(ip, 9135);
}

std::vector<std::vector<CPeerAddress>> Messages(int64_t nNow) {
    std::vector<std::vector<CPeerAddress>> vMessages;
    for (int i = 0; i < ADDRESS_COUNT; i++) {
        if (i % ADDRESSES_PER_MESSAGE == 0) vMessages.emplace_back();
        CPeerAddress addr(BenchAddress(static_cast<uint32_t>(i)));
        addr.nTime = static_cast<uint32_t>(nNow - i % 86400);
        vMessages.back().push_back(addr);
    }
    return vMessages;
}

CNetAddr Source(size_t nMessage) {
    return BenchAddress(static_cast<uint32_t>(ADDRESS_COUNT + nMessage % SOURCE_COUNT));
}

void AddAll(CAddrman& addrman, const std::vector<std::vector<CPeerAddress>>& vMessages) {
    for (size_t n = 0; n < vMessages.size(); n++)
        addrman.AddList(vMessages[n], Source(n), RELAY_PENALTY_SECONDS);
}

// 100,000 addresses into an empty manager, most of them into full new buckets.
void BM_AddrmanAdd100k(benchmark::State& state) {
    CBenchDataDir dataDir;
    const auto vMessages = Messages(GetNetworkAdjustedTime());
    for (auto _ : state) {
        state.PauseTiming();
        auto addrman = std::make_unique<CAddrman>();
        state.ResumeTiming();
        AddAll(*addrman, vMessages);
        benchmark::DoNotOptimize(addrman->Size());
        state.PauseTiming();
        addrman.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_AddrmanAdd100k)->Unit(benchmark::kMillisecond);

// 100,000 picks at the bias of a node with four outbound connections, from a full new table and a tried table of
// some thousand entries.
void BM_AddrmanPick100k(benchmark::State& state) {
    CBenchDataDir dataDir;
    const int64_t nNow = GetNetworkAdjustedTime();
    CAddrman addrman;
    AddAll(addrman, Messages(nNow));
    for (uint32_t i = 0; i < ADDRESS_COUNT; i += 20)
        addrman.RecordSuccess(BenchAddress(i), nNow - 3600);
    constexpr int BIAS = 10 + 10 * 4;
    for (auto _ : state) {
        for (int n = 0; n < PICK_COUNT; n++)
            benchmark::DoNotOptimize(addrman.PickAddress(BIAS));
    }
    state.SetItemsProcessed(state.iterations() * PICK_COUNT);
}
BENCHMARK(BM_AddrmanPick100k)->Unit(benchmark::kMillisecond);

} // namespace
