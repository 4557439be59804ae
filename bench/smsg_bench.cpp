// Secure messaging's hot paths: the proof-of-work search of a message (nonces tried per second; one in 131,072
// succeeds, so a message costs about that many trials) and the sealing and opening of the longest text.
#include "crypto/key.h"
#include "script/base58.h"
#include "smsg/smsgcrypt.h"
#include "smsg/smsgdb.h"
#include "smsg/smsgkeys.h"
#include "smsg/smsgpow.h"
#include "smsg/smsgstate.h"
#include "util/random.h"
#include "wallet/wallet.h"

#include "benchdatadir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// A main wallet without a file holding one fresh key, with secure messaging enabled, for the life of a run.
class CSecMsgBenchSetup {
public:
    CSecMsgBenchSetup() : pSavedWallet(pwalletMain), fSavedEnabled(secMsgEnabled.exchange(true)) {
        key.MakeNewKey(true);
        if (!wallet.AddKey(key)) throw std::runtime_error("the wallet refused a key");
        pwalletMain = &wallet;
        strAddress = CBase58Address(CDestination(key.GetPubKey().ComputeKeyID())).Encode();
    }
    ~CSecMsgBenchSetup() {
        {
            LOCK(cs_smsgDB);
            SecMsgDB::CloseShared();
        }
        pwalletMain = pSavedWallet;
        secMsgEnabled = fSavedEnabled;
    }
    CSecMsgBenchSetup(const CSecMsgBenchSetup&) = delete;
    CSecMsgBenchSetup& operator=(const CSecMsgBenchSetup&) = delete;

    const CBenchDataDir dataDir;
    CWallet wallet;
    CKey key;
    std::string strAddress;

private:
    CWallet* pSavedWallet;
    bool fSavedEnabled;
};

// The search for a 1,000-byte text's message (a payload of 1,008 bytes); each iteration a different message.
// The figure is the trial rate, which does not depend on how many trials a message happens to need; a fixed
// count of messages (about a million trials) keeps the run short, where a minimum time would let the library's
// estimate of the iteration count, thrown by the random trial counts, overshoot by seconds.
void BM_SecMsgProofOfWork(benchmark::State& state) {
    CSecMsgBenchSetup setup;
    // Random bytes do not compress: the payload keeps the text's size.
    std::string strText(1000, '\0');
    GetRandomBytes(reinterpret_cast<unsigned char*>(strText.data()), strText.size());
    SecMsgHeader msg;
    if (SecureMsgEncrypt(msg, SMSG_ANON_ADDRESS, setup.strAddress, strText) != SMSG_CRYPT_OK)
        state.SkipWithError("sealing failed");
    uint64_t nTrials = 0;
    int64_t nTimestamp = msg.timestamp;
    for (auto _ : state) {
        msg.timestamp = ++nTimestamp; // another message each time, so the trial counts average out
        if (SecureMsgSetHash(msg, msg.vchPayload.data(), msg.vchPayload.size()) != 0) state.SkipWithError("no work");
        nTrials += static_cast<uint64_t>(msg.nonce) + 1;
    }
    state.SetItemsProcessed(static_cast<int64_t>(nTrials));
    state.counters["payload"] = static_cast<double>(msg.vchPayload.size());
}
BENCHMARK(BM_SecMsgProofOfWork)->Unit(benchmark::kMillisecond)->Iterations(8);

// Sealing and opening a 4,096-byte text, anonymous (0) or signed (1).
void BM_SecMsgSealOpen4096(benchmark::State& state) {
    CSecMsgBenchSetup setup;
    const std::string strFrom = state.range(0) != 0 ? setup.strAddress : std::string(SMSG_ANON_ADDRESS);
    std::string strText(SMSG_MAX_MSG_BYTES, '\0');
    GetRandomBytes(reinterpret_cast<unsigned char*>(strText.data()), strText.size());
    for (auto _ : state) {
        SecMsgHeader msg;
        if (SecureMsgEncrypt(msg, strFrom, setup.strAddress, strText) != SMSG_CRYPT_OK) state.SkipWithError("seal");
        SecMsgPlaintext plain;
        if (SecureMsgDecrypt(false, setup.strAddress, msg, plain) != 0) state.SkipWithError("open");
        benchmark::DoNotOptimize(plain.vchMessage.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SecMsgSealOpen4096)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The chain's key scan: N new keys inserted into one batch, each first looked up in the keys the batch holds.
void BM_SecMsgBatchKeyInsert(benchmark::State& state) {
    CSecMsgBenchSetup setup;
    const auto nKeys = static_cast<uint64_t>(state.range(0));
    const CPublicKey pubKey = setup.key.GetPubKey();
    LOCK(cs_smsgDB);
    SecMsgDB db;
    if (!db.open("cr+")) state.SkipWithError("open failed");
    for (auto _ : state) {
        db.BeginBatch();
        for (uint64_t i = 0; i < nKeys; i++)
            benchmark::DoNotOptimize(SecureMsgInsertAddress(CKeyID(uint160(i + 1)), pubKey, db));
        db.AbortBatch();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nKeys));
}
BENCHMARK(BM_SecMsgBatchKeyInsert)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace
