// Verification of one input, as block connection and relay do it: a pay-to-public-key-hash spend and a
// pay-to-script-hash 2-of-3 multisig spend, each with the verified-signature cache off (every signature is
// checked on the curve) and warm (every signature is found in the cache). BM_VerifyKeyHashInputVsVerifyHash sets
// the whole input beside one fast VerifyHash and one OpenSSL ECDSA_verify of the same signature, timed in turn in
// every iteration, so that the ratios hold within one run on a drifting machine:
//   taskset -c 3 ./build/bench/tovalint_bench --benchmark_filter=VerifyKeyHashInputVsVerifyHash
//       --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "crypto/hash.h"
#include "crypto/key.h"
#include "opensslverify.h"
#include "script/interpreter.h"
#include "script/sighash.h"
#include "util/options.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

CKey BenchKey(int n) {
    const std::string seed = "bench key " + std::to_string(n);
    CLockedBytes secret(32);
    Sha256(seed.data(), seed.size(), secret.data());
    CKey key;
    if (!key.SetSecret(secret, true)) throw key_error("bench: bad secret");
    return key;
}

Bytes Sign(const CKey& key, const CScript& scriptCode, const CTransaction& tx) {
    Bytes vchSig;
    if (!key.SignHash(SignatureHash(scriptCode, tx, 0, SIGHASH_ALL), vchSig)) throw key_error("bench: sign failed");
    vchSig.push_back(SIGHASH_ALL);
    return vchSig;
}

// A crediting transaction with one output and a transaction spending it, signed.
struct Spend {
    CTransaction txCredit;
    CTransaction txSpend;
    // For a key-hash spend: the key, the hash its signature signs, and the signature without its hash-type byte.
    CPublicKey pubKey;
    uint256 sigHash;
    Bytes vchSig;

    explicit Spend(const CScript& scriptPubKey) {
        txCredit.nTime = 1400000000;
        txCredit.vin.resize(1);
        txCredit.vout.push_back(CTxOut(50 * 100000000LL, scriptPubKey));
        txSpend.nTime = 1400000100;
        txSpend.vin.push_back(CTxIn(txCredit.GetHash(), 0));
        txSpend.vout.push_back(CTxOut(49 * 100000000LL, scriptPubKey));
    }
};

Spend KeyHashSpend(int nKey) {
    const CKey key = BenchKey(nKey);
    const CKeyID id = key.GetPubKey().ComputeKeyID();
    const CScript scriptPubKey = CScript() << OP_DUP << OP_HASH160 << Bytes(id.begin(), id.end()) << OP_EQUALVERIFY
                                           << OP_CHECKSIG;
    Spend s(scriptPubKey);
    s.txSpend.vin[0].scriptSig = CScript() << Sign(key, scriptPubKey, s.txSpend) << key.GetPubKey();
    s.pubKey = key.GetPubKey();
    s.sigHash = SignatureHash(scriptPubKey, s.txSpend, 0, SIGHASH_ALL);
    s.vchSig = Sign(key, scriptPubKey, s.txSpend);
    s.vchSig.pop_back();
    return s;
}

Spend MultisigSpend(int nFirstKey) {
    const CKey keys[3] = {BenchKey(nFirstKey), BenchKey(nFirstKey + 1), BenchKey(nFirstKey + 2)};
    const CScript redeem = CScript() << OP_2 << keys[0].GetPubKey() << keys[1].GetPubKey() << keys[2].GetPubKey()
                                     << OP_3 << OP_CHECKMULTISIG;
    const uint160 id = KeyHash160(redeem);
    Spend s(CScript() << OP_HASH160 << Bytes(id.begin(), id.end()) << OP_EQUAL);
    s.txSpend.vin[0].scriptSig = CScript() << OP_0 << Sign(keys[0], redeem, s.txSpend)
                                           << Sign(keys[1], redeem, s.txSpend) << static_cast<const Bytes&>(redeem);
    return s;
}

// Two spends in turn, so that no input finds its key as the one the thread read last (the last key read is kept
// for an address paid many times): every iteration reads its key from its bytes.
void Verify(benchmark::State& state, const Spend (&spends)[2], bool fWarm) {
    // -maxsigcachesize 0 stores nothing; the warm spends use keys of their own, so no cold run meets their entries.
    mapOptions["-maxsigcachesize"] = fWarm ? "50000" : "0";
    for (const Spend& s : spends)
        if (!VerifySignature(s.txCredit, s.txSpend, 0, 0)) state.SkipWithError("spend does not verify");
    size_t n = 0;
    for (auto _ : state) {
        const Spend& s = spends[n++ & 1];
        benchmark::DoNotOptimize(VerifySignature(s.txCredit, s.txSpend, 0, 0));
    }
    mapOptions.erase("-maxsigcachesize");
}

void BM_VerifyKeyHashSpend(benchmark::State& state) {
    static const Spend s[2] = {KeyHashSpend(0), KeyHashSpend(4)};
    Verify(state, s, false);
}
void BM_VerifyKeyHashSpendCacheWarm(benchmark::State& state) {
    static const Spend s[2] = {KeyHashSpend(1), KeyHashSpend(5)};
    Verify(state, s, true);
}
void BM_VerifyMultisig2of3Spend(benchmark::State& state) {
    static const Spend s[2] = {MultisigSpend(10), MultisigSpend(30)};
    Verify(state, s, false);
}
void BM_VerifyMultisig2of3SpendCacheWarm(benchmark::State& state) {
    static const Spend s[2] = {MultisigSpend(20), MultisigSpend(40)};
    Verify(state, s, true);
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The reported time is the input's; the columns give each of the three costs in microseconds and the ratios.
// ECDSA_verify, ten times slower, runs in every eighth iteration only, so that it does not stretch the run.
void BM_VerifyKeyHashInputVsVerifyHash(benchmark::State& state) {
    constexpr int64_t OPENSSL_EVERY = 8;
    // Two spends in turn, so that the input reads its key from its bytes every time (see Verify).
    static const Spend spends[2] = {KeyHashSpend(2), KeyHashSpend(3)};
    mapOptions["-maxsigcachesize"] = "0";
    CKey fastKeys[2]; // read by libsecp256k1, as the input's check reads it
    CKey opensslKeys[2];
    for (int k = 0; k < 2; k++) {
        const Spend& s = spends[k];
        if (!fastKeys[k].SetPubKey(s.pubKey) || !opensslKeys[k].SetPubKeyWithOpenSsl(s.pubKey) ||
            !VerifySignature(s.txCredit, s.txSpend, 0, 0) || !fastKeys[k].VerifyHash(s.sigHash, s.vchSig) ||
            OpenSslEcdsaVerify(opensslKeys[k], s.sigHash, s.vchSig) != 1)
            state.SkipWithError("spend does not verify");
    }
    double inputSeconds = 0, verifySeconds = 0, opensslSeconds = 0;
    int64_t nIteration = 0, nOpenSsl = 0;
    for (auto _ : state) {
        const size_t k = static_cast<size_t>(nIteration & 1);
        const Spend& s = spends[k];
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(VerifySignature(s.txCredit, s.txSpend, 0, 0));
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(fastKeys[k].VerifyHash(s.sigHash, s.vchSig));
        const auto t2 = std::chrono::steady_clock::now();
        if (nIteration++ % OPENSSL_EVERY == 0) {
            benchmark::DoNotOptimize(OpenSslEcdsaVerify(opensslKeys[k], s.sigHash, s.vchSig));
            opensslSeconds += Seconds(std::chrono::steady_clock::now() - t2);
            nOpenSsl++;
        }
        inputSeconds += Seconds(t1 - t0);
        verifySeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    mapOptions.erase("-maxsigcachesize");
    const double n = static_cast<double>(state.iterations());
    state.counters["input us"] = inputSeconds / n * 1e6;
    state.counters["VerifyHash us"] = verifySeconds / n * 1e6;
    const double opensslPerCall = nOpenSsl > 0 ? opensslSeconds / static_cast<double>(nOpenSsl) : 0;
    state.counters["ECDSA_verify us"] = opensslPerCall * 1e6;
    state.counters["input/VerifyHash"] = verifySeconds > 0 ? inputSeconds / verifySeconds : 0;
    state.counters["ECDSA_verify/VerifyHash"] = verifySeconds > 0 ? opensslPerCall / (verifySeconds / n) : 0;
}

BENCHMARK(BM_VerifyKeyHashSpend);
BENCHMARK(BM_VerifyKeyHashInputVsVerifyHash)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyKeyHashSpendCacheWarm);
BENCHMARK(BM_VerifyMultisig2of3Spend);
BENCHMARK(BM_VerifyMultisig2of3SpendCacheWarm);

} // namespace
