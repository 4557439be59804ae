// Verification of one input, as block connection and relay do it: a pay-to-public-key-hash spend and a
// pay-to-script-hash 2-of-3 multisig spend, each with the verified-signature cache off (every signature is
// checked on the curve) and warm (every signature is found in the cache).
#include "crypto/hash.h"
#include "crypto/key.h"
#include "script/interpreter.h"
#include "script/sighash.h"
#include "util/options.h"

#include <benchmark/benchmark.h>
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

void Verify(benchmark::State& state, const Spend& s, bool fWarm) {
    // -maxsigcachesize 0 stores nothing; the warm spends use keys of their own, so no cold run meets their entries.
    mapOptions["-maxsigcachesize"] = fWarm ? "50000" : "0";
    if (!VerifySignature(s.txCredit, s.txSpend, 0, 0)) state.SkipWithError("spend does not verify");
    for (auto _ : state)
        benchmark::DoNotOptimize(VerifySignature(s.txCredit, s.txSpend, 0, 0));
    mapOptions.erase("-maxsigcachesize");
}

void BM_VerifyKeyHashSpend(benchmark::State& state) {
    static const Spend s = KeyHashSpend(0);
    Verify(state, s, false);
}
void BM_VerifyKeyHashSpendCacheWarm(benchmark::State& state) {
    static const Spend s = KeyHashSpend(1);
    Verify(state, s, true);
}
void BM_VerifyMultisig2of3Spend(benchmark::State& state) {
    static const Spend s = MultisigSpend(10);
    Verify(state, s, false);
}
void BM_VerifyMultisig2of3SpendCacheWarm(benchmark::State& state) {
    static const Spend s = MultisigSpend(20);
    Verify(state, s, true);
}

BENCHMARK(BM_VerifyKeyHashSpend);
BENCHMARK(BM_VerifyKeyHashSpendCacheWarm);
BENCHMARK(BM_VerifyMultisig2of3Spend);
BENCHMARK(BM_VerifyMultisig2of3SpendCacheWarm);

} // namespace
