// The RPC server's JSON on a reply of about 1 MiB: a long transaction list as a wallet listing returns it, written
// compact (as the server sends it) and readable (as the console shows it), and read back. nlohmann-json's own
// document parser reads the same text beside ours, for the cost of keeping member order and repeated names.
#include "rpc/jsonreader.h"
#include "rpc/jsonwriter.h"
#include "rpc/rpcprotocol.h"
#include "util/strencodings.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace {

// Entries of about 370 bytes each: 2,830 of them make a compact reply of about 1 MiB.
constexpr int TRANSACTION_COUNT = 2830;

std::string FakeHex(uint64_t nSeed) {
    unsigned char vBytes[32];
    for (unsigned char& b : vBytes) {
        nSeed = nSeed * 6364136223846793005ULL + 1442695040888963407ULL;
        b = static_cast<unsigned char>(nSeed >> 56);
    }
    return ToHexString(vBytes);
}

JsonValue TransactionList() {
    JsonArray vList;
    for (int i = 0; i < TRANSACTION_COUNT; i++) {
        JsonObject entry;
        entry.push_back("account", i % 3 == 0 ? "" : "savings");
        entry.push_back("address", "T" + FakeHex(i).substr(0, 33));
        entry.push_back("category", i % 5 == 0 ? "send" : "receive");
        entry.push_back("amount", (i % 5 == 0 ? -1 : 1) * (i * 1.23456789 + 0.00000001));
        if (i % 5 == 0) entry.push_back("fee", -0.0001);
        entry.push_back("confirmations", 100000 - i);
        entry.push_back("blockhash", FakeHex(i + 1000000));
        entry.push_back("blockindex", i % 7);
        entry.push_back("blocktime", 1794643509 - i * 60);
        entry.push_back("txid", FakeHex(i + 2000000));
        entry.push_back("time", 1794643509 - i * 60);
        entry.push_back("timereceived", 1794643509 - i * 60 + 3);
        vList.push_back(std::move(entry));
    }
    return vList;
}

const JsonValue& Reply() {
    static const JsonValue reply = MakeRpcReplyObject(TransactionList(), JsonValue(), JsonValue(1));
    return reply;
}

const std::string& ReplyText() {
    static const std::string strText = WriteJsonCompact(Reply());
    return strText;
}

void BM_JsonWriteTransactionList(benchmark::State& state) {
    const JsonValue& reply = Reply();
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteJsonCompact(reply));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ReplyText().size()));
    state.counters["reply_bytes"] = static_cast<double>(ReplyText().size());
}
BENCHMARK(BM_JsonWriteTransactionList)->Unit(benchmark::kMillisecond);

void BM_JsonWriteTransactionListReadable(benchmark::State& state) {
    const JsonValue& reply = Reply();
    size_t nBytes = 0;
    for (auto _ : state) {
        std::string strText = WriteJsonReadable(reply);
        nBytes = strText.size();
        benchmark::DoNotOptimize(strText);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(nBytes));
}
BENCHMARK(BM_JsonWriteTransactionListReadable)->Unit(benchmark::kMillisecond);

void BM_JsonReadTransactionList(benchmark::State& state) {
    const std::string& strText = ReplyText();
    for (auto _ : state) {
        JsonValue value;
        if (!ReadJson(strText, value)) state.SkipWithError("the reply did not read back");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strText.size()));
}
BENCHMARK(BM_JsonReadTransactionList)->Unit(benchmark::kMillisecond);

void BM_JsonReadTransactionListLibraryDocument(benchmark::State& state) {
    const std::string& strText = ReplyText();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(strText));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strText.size()));
}
BENCHMARK(BM_JsonReadTransactionListLibraryDocument)->Unit(benchmark::kMillisecond);

} // namespace
