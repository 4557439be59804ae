// Receive framing throughput: bytes a peer sends, cut into messages by CNetNode::AcceptReceivedBytes in reads of
// the socket loop's size. Many small messages measure the per-message work (a queue entry, a header decode, a
// payload buffer each); one large message measures the copy into a payload buffer sized once.
#include "net/framing.h"
#include "net/node.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The size of one read of a peer's socket.
constexpr size_t READ_SIZE = 0x10000;
constexpr size_t SMALL_MESSAGES = 1000;
constexpr size_t SMALL_PAYLOAD = 100;

std::string Frame(const char* pszCommand, const std::string& strPayload) {
    CMessageHeader hdr(pszCommand, static_cast<unsigned int>(strPayload.size()));
    hdr.nChecksum = MessageChecksum(strPayload.data(), strPayload.size());
    CDataStream s(STREAM_NETWORK, INIT_PROTO_VERSION);
    s << hdr;
    return s.UnreadBytes() + strPayload;
}

void FeedAll(benchmark::State& state, const std::string& strWire, size_t nMessages) {
    CNetNode node(platform::INVALID_SOCKET_HANDLE, CPeerAddress(), "bench", true);
    LOCK(node.cs_vRecvMsg);
    for (auto _ : state) {
        for (size_t nPos = 0; nPos < strWire.size(); nPos += READ_SIZE) {
            const size_t nLen = std::min(READ_SIZE, strWire.size() - nPos);
            if (!node.AcceptReceivedBytes(strWire.data() + nPos, static_cast<int>(nLen)))
                state.SkipWithError("refused");
        }
        if (node.vRecvMsg.size() != nMessages || !node.vRecvMsg.back().IsComplete())
            state.SkipWithError("wrong framing");
        // What the message processing does once it has handled them.
        node.vRecvMsg.clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * strWire.size()));
}

void BM_FramingSmallMessages(benchmark::State& state) {
    std::string strWire;
    for (size_t i = 0; i < SMALL_MESSAGES; i++)
        strWire += Frame("inv", std::string(SMALL_PAYLOAD, static_cast<char>(i)));
    FeedAll(state, strWire, SMALL_MESSAGES);
}
BENCHMARK(BM_FramingSmallMessages);

void BM_FramingLargeMessage(benchmark::State& state) {
    const std::string strWire = Frame("block", std::string(MAX_SIZE, 'b'));
    FeedAll(state, strWire, 1);
}
BENCHMARK(BM_FramingLargeMessage)->Unit(benchmark::kMillisecond);

} // namespace
