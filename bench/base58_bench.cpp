// Base58 texts: an address parsed and written as the wallet and the RPC reports do, and plain decoding of texts
// up to the longest one accepted (MAX_BASE58_DIGITS), whose cost bounds what a hostile text can take:
//   ./build/bench/tovalint_bench --benchmark_filter=Base58
#include "script/base58.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

CBase58Address SampleAddress() {
    uint160 id;
    for (size_t i = 0; i < id.size(); i++)
        id.begin()[i] = static_cast<unsigned char>(i * 37 + 11);
    return CBase58Address(CDestination(CKeyID(id)));
}

void BM_Base58AddressEncode(benchmark::State& state) {
    const CBase58Address address = SampleAddress();
    for (auto _ : state)
        benchmark::DoNotOptimize(address.Encode());
}
BENCHMARK(BM_Base58AddressEncode);

void BM_Base58AddressParse(benchmark::State& state) {
    const std::string str = SampleAddress().Encode();
    for (auto _ : state) {
        CBase58Address address(str);
        benchmark::DoNotOptimize(address.IsValidForNetwork());
    }
}
BENCHMARK(BM_Base58AddressParse);

void BM_Base58Decode(benchmark::State& state) {
    const std::string str(static_cast<size_t>(state.range(0)), 'z');
    std::vector<unsigned char> vch;
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeBase58(str, vch));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Base58Decode)->Arg(100)->Arg(1000)->Arg(MAX_BASE58_DIGITS)->Complexity(benchmark::oNSquared);

} // namespace
