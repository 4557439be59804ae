// Signing and verification rates of CKey, beside OpenSSL's own ECDSA_verify on the same key and signature, so
// that one run shows what the libsecp256k1 path buys. Built with OPENSSL_API_COMPAT for the EC_KEY interface.
#include "crypto/key.h"
#include "opensslverify.h"

#include <benchmark/benchmark.h>
#include <openssl/ecdsa.h>
#include <vector>

namespace {

struct Fixture {
    CKey key;
    // Loaded from its bytes, as every script check loads its key: libsecp256k1's reading alone, never handed to
    // OpenSSL (the benchmarks that need OpenSSL's key use the next one).
    CKey pubKey;
    CKey opensslPubKey; // the same public key read by OpenSSL
    uint256 hash;
    std::vector<unsigned char> strictSig; // strict DER, low S
    std::vector<unsigned char> laxSig;    // the same with a byte after the sequence: decided by OpenSSL

    Fixture() {
        key.MakeNewKey(true);
        hash.SetWord(0, 0x01234567u);
        hash.SetWord(7, 0x89ABCDEFu);
        if (!key.SignHash(hash, strictSig)) throw key_error("bench: SignHash failed");
        if (!pubKey.SetPubKey(key.GetPubKey())) throw key_error("bench: SetPubKey failed");
        if (!opensslPubKey.SetPubKeyWithOpenSsl(key.GetPubKey())) throw key_error("bench: SetPubKey failed");
        laxSig = strictSig;
        laxSig.push_back(0x01);
    }
};

const Fixture& TheFixture() {
    static const Fixture fixture;
    return fixture;
}

// A script check's whole key work: the key read from its bytes and one strict signature verified.
// Two keys in turn, so that no check finds its key as the one the thread read last (kept for an address paid
// many times).
void BM_CKeySetPubKeyAndVerifyHash(benchmark::State& state) {
    const Fixture& f = TheFixture();
    CKey other;
    other.MakeNewKey(true);
    std::vector<unsigned char> otherSig;
    if (!other.SignHash(f.hash, otherSig)) state.SkipWithError("SignHash failed");
    const CPublicKey pubs[2] = {f.key.GetPubKey(), other.GetPubKey()};
    const std::vector<unsigned char>* sigs[2] = {&f.strictSig, &otherSig};
    size_t n = 0;
    for (auto _ : state) {
        const size_t k = n++ & 1;
        CKey key;
        if (!key.SetPubKey(pubs[k]) || !key.VerifyHash(f.hash, *sigs[k])) state.SkipWithError("verify failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CKeySetPubKeyAndVerifyHash);

void BM_CKeySignHash(benchmark::State& state) {
    const Fixture& f = TheFixture();
    std::vector<unsigned char> sig;
    for (auto _ : state) {
        if (!f.key.SignHash(f.hash, sig)) state.SkipWithError("SignHash failed");
        benchmark::DoNotOptimize(sig.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CKeySignHash);

void BM_CKeyVerifyHashStrict(benchmark::State& state) {
    const Fixture& f = TheFixture();
    for (auto _ : state) {
        if (!f.pubKey.VerifyHash(f.hash, f.strictSig)) state.SkipWithError("VerifyHash failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CKeyVerifyHashStrict);

void BM_CKeyVerifyHashLax(benchmark::State& state) {
    const Fixture& f = TheFixture();
    for (auto _ : state) {
        if (!f.opensslPubKey.VerifyHash(f.hash, f.laxSig)) state.SkipWithError("VerifyHash failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CKeyVerifyHashLax);

void BM_OpenSslEcdsaVerify(benchmark::State& state) {
    const Fixture& f = TheFixture();
    EC_KEY* eckey = f.opensslPubKey.RawKeyHandle();
    for (auto _ : state) {
        if (ECDSA_verify(0, f.hash.begin(), static_cast<int>(f.hash.size()), f.strictSig.data(),
                         static_cast<int>(f.strictSig.size()), eckey) != 1)
            state.SkipWithError("ECDSA_verify failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslEcdsaVerify);

void BM_CKeySignCompact(benchmark::State& state) {
    const Fixture& f = TheFixture();
    std::vector<unsigned char> sig;
    for (auto _ : state) {
        if (!f.key.SignCompact(f.hash, sig)) state.SkipWithError("SignCompact failed");
        benchmark::DoNotOptimize(sig.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CKeySignCompact);

void BM_CKeyRecoverCompact(benchmark::State& state) {
    const Fixture& f = TheFixture();
    std::vector<unsigned char> sig;
    if (!f.key.SignCompact(f.hash, sig)) state.SkipWithError("SignCompact failed");
    for (auto _ : state) {
        CKey recovered;
        if (!recovered.RecoverFromCompactSignature(f.hash, sig)) state.SkipWithError("recovery failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CKeyRecoverCompact);

} // namespace

int OpenSslEcdsaVerify(const CKey& key, const uint256& hash, const std::vector<unsigned char>& vchSig) {
    return ECDSA_verify(0, hash.begin(), static_cast<int>(hash.size()), vchSig.data(), static_cast<int>(vchSig.size()),
                        key.RawKeyHandle());
}
