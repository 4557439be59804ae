// Hostile bytes through the RPC server's request reader, as a connection thread reads them: request line,
// headers, the credentials check, then the body, request after request while the connection stays open. Every
// read must stop within its limits, and what it returns must keep the shape the server relies on.
//
// Input: the bytes a client sends (the server's credentials are "user:pass").
#include "rpc/httpmessage.h"
#include "rpc/rpcauth.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

// Bodies the reader pads to their announced length are read only up to this, to keep each run fast; the limit
// itself has its unit test.
constexpr int64_t MAX_FUZZED_BODY = 1 << 20;

bool IsTrimmed(const std::string& str) {
    const auto space = [](char ch) {
        return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
    };
    return str.empty() || (!space(str.front()) && !space(str.back()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    strRpcAuthPair = "user:pass";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    while (true) {
        const std::streamoff nStart = stream.tellg();
        int nMinor = -1;
        std::string strMethod, strPath;
        HttpReadError error;
        const bool fValid = ParseHttpRequestLine(stream, nMinor, strMethod, strPath, error);
        if (error == HttpReadError::LineTooLong) {
            Check(!fValid);
            Check(stream.tellg() - nStart == std::streamoff(MAX_HTTP_LINE_LENGTH + 1));
        }
        if (!fValid) return 0;
        Check(strMethod == "GET" || strMethod == "POST");
        Check(!strPath.empty() && strPath[0] == '/');
        Check(nMinor >= 0);

        HttpHeaderMap mapHeaders;
        int64_t nContentLength = 0;
        const std::streamoff nHeadersStart = stream.tellg();
        error = ReadHttpHeaders(stream, mapHeaders, nMinor, nContentLength);
        // At most the allowed lines, each at most its length and its line feed, plus the end line.
        if (stream.good())
            Check(stream.tellg() - nHeadersStart <=
                  std::streamoff((MAX_HTTP_HEADER_LINES + 1) * (MAX_HTTP_LINE_LENGTH + 1)));
        Check(mapHeaders.size() <= MAX_HTTP_HEADER_LINES + 1);
        const std::string& strConnection = mapHeaders["connection"];
        Check(strConnection == "close" || strConnection == "keep-alive");
        for (const auto& [strName, strValue] : mapHeaders) {
            Check(IsTrimmed(strName) && IsTrimmed(strValue));
            Check(strName.size() <= MAX_HTTP_LINE_LENGTH && strValue.size() <= MAX_HTTP_LINE_LENGTH);
            for (char ch : strName)
                Check(ch < 'A' || ch > 'Z');
        }
        if (error != HttpReadError::None) return 0;
        if (mapHeaders.count("authorization") == 0 || !CheckBasicAuth(mapHeaders)) return 0;

        if (!IsHttpBodyLengthAccepted(nContentLength)) {
            Check(nContentLength < 0 || nContentLength > MAX_HTTP_BODY_SIZE);
            return 0;
        }
        if (nContentLength > MAX_FUZZED_BODY) return 0;
        std::string strBody;
        ReadHttpBody(stream, nContentLength, strBody);
        Check(strBody.size() == size_t(nContentLength));
        if (!stream || strConnection == "close") return 0;
    }
}
