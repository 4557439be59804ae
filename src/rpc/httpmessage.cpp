#include "rpc/httpmessage.h"

#include "util/version.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <vector>

namespace {

enum class LineResult {
    Line,    // a line, also a last one that the end of the stream cut short
    End,     // the stream ended (or failed) before any byte of a line
    TooLong, // MAX_HTTP_LINE_LENGTH bytes came without a line feed
};

LineResult ReadHttpLine(std::istream& stream, std::string& strLine) {
    strLine.clear();
    char ch;
    while (stream.get(ch)) {
        if (ch == '\n') return LineResult::Line;
        if (strLine.size() == MAX_HTTP_LINE_LENGTH) return LineResult::TooLong;
        strLine.push_back(ch);
    }
    return strLine.empty() ? LineResult::End : LineResult::Line;
}

std::vector<std::string> SplitAtSpaces(const std::string& str) {
    std::vector<std::string> vWords;
    size_t nStart = 0;
    while (true) {
        const size_t nSpace = str.find(' ', nStart);
        vWords.push_back(str.substr(nStart, nSpace - nStart));
        if (nSpace == std::string::npos) return vWords;
        nStart = nSpace + 1;
    }
}

bool IsHttpSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f'; }

std::string Trimmed(const std::string& str) {
    size_t nBegin = 0;
    size_t nEnd = str.size();
    while (nBegin < nEnd && IsHttpSpace(str[nBegin]))
        ++nBegin;
    while (nEnd > nBegin && IsHttpSpace(str[nEnd - 1]))
        --nEnd;
    return str.substr(nBegin, nEnd - nBegin);
}

std::string LowerAscii(std::string str) {
    for (char& ch : str)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return str;
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The leading decimal number (after white space and a sign), saturated at the 64-bit limits; 0 without digits.
int64_t LeadingNumber(const std::string& str, size_t nPos = 0) {
    while (nPos < str.size() && IsHttpSpace(str[nPos]))
        ++nPos;
    bool fNegative = false;
    if (nPos < str.size() && (str[nPos] == '-' || str[nPos] == '+')) fNegative = str[nPos++] == '-';
    uint64_t n = 0;
    const uint64_t nLimit =
        fNegative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
    for (; nPos < str.size() && IsDigit(str[nPos]); ++nPos) {
        const unsigned nDigit = unsigned(str[nPos] - '0');
        n = n > (nLimit - nDigit) / 10 ? nLimit : n * 10 + nDigit;
    }
    if (!fNegative) return int64_t(n);
    return n == nLimit ? std::numeric_limits<int64_t>::min() : -int64_t(n);
}

int MinorVersionOf(const std::string& strProtocol) {
    const size_t nPos = strProtocol.find("HTTP/1.");
    if (nPos == std::string::npos) return 0;
    // Only the digits right after it: no sign, no white space.
    int n = 0;
    for (size_t i = nPos + 7; i < strProtocol.size() && IsDigit(strProtocol[i]); ++i)
        n = n > 100000 ? n : n * 10 + (strProtocol[i] - '0');
    return n;
}

} // namespace

const char* HttpReadErrorText(HttpReadError error) {
    switch (error) {
    case HttpReadError::None:
        return "";
    case HttpReadError::LineTooLong:
        return "Request line or header line too long";
    case HttpReadError::TooManyHeaders:
        return "Too many header lines";
    }
    return "";
}

bool ParseHttpRequestLine(std::istream& stream, int& nProtoMinor, std::string& strMethod, std::string& strPath,
                          HttpReadError& error) {
    error = HttpReadError::None;
    std::string strLine;
    const LineResult result = ReadHttpLine(stream, strLine);
    if (result == LineResult::TooLong) error = HttpReadError::LineTooLong;
    if (result != LineResult::Line) return false;

    const std::vector<std::string> vWords = SplitAtSpaces(strLine);
    if (vWords.size() < 2) return false;
    strMethod = vWords[0];
    if (strMethod != "GET" && strMethod != "POST") return false;
    strPath = vWords[1];
    if (strPath.empty() || strPath[0] != '/') return false;
    nProtoMinor = MinorVersionOf(vWords.size() > 2 ? vWords[2] : std::string());
    return true;
}

int64_t ParseHttpHeaderLines(std::istream& stream, HttpHeaderMap& mapHeaders, HttpReadError& error) {
    error = HttpReadError::None;
    int64_t nContentLength = 0;
    std::string strLine;
    for (size_t nLines = 0;; ++nLines) {
        const LineResult result = ReadHttpLine(stream, strLine);
        if (result == LineResult::TooLong) {
            error = HttpReadError::LineTooLong;
            break;
        }
        if (result == LineResult::End || strLine.empty() || strLine == "\r") break;
        if (nLines == MAX_HTTP_HEADER_LINES) {
            error = HttpReadError::TooManyHeaders;
            break;
        }
        const size_t nColon = strLine.find(':');
        if (nColon == std::string::npos) continue;
        const std::string strName = LowerAscii(Trimmed(strLine.substr(0, nColon)));
        const std::string strValue = Trimmed(strLine.substr(nColon + 1));
        mapHeaders[strName] = strValue;
        if (strName == "content-length") nContentLength = LeadingNumber(strValue);
    }
    return nContentLength;
}

HttpReadError ReadHttpHeaders(std::istream& stream, HttpHeaderMap& mapHeaders, int nProtoMinor,
                              int64_t& nContentLengthRet) {
    mapHeaders.clear();
    HttpReadError error;
    nContentLengthRet = ParseHttpHeaderLines(stream, mapHeaders, error);
    std::string& strConnection = mapHeaders["connection"];
    if (strConnection != "close" && strConnection != "keep-alive")
        strConnection = nProtoMinor >= 1 ? "keep-alive" : "close";
    return error;
}

bool IsHttpBodyLengthAccepted(int64_t nContentLength) {
    return nContentLength >= 0 && nContentLength <= MAX_HTTP_BODY_SIZE;
}

void ReadHttpBody(std::istream& stream, int64_t nContentLength, std::string& strBody) {
    // Read in pieces, so that a client announcing 32 MiB and sending nothing costs no 32 MiB.
    constexpr size_t CHUNK_SIZE = 65536;
    strBody.clear();
    const size_t nLength = size_t(std::clamp<int64_t>(nContentLength, 0, MAX_HTTP_BODY_SIZE));
    while (strBody.size() < nLength && stream) {
        const size_t nOld = strBody.size();
        const size_t nWant = std::min(CHUNK_SIZE, nLength - nOld);
        strBody.resize(nOld + nWant);
        stream.read(&strBody[nOld], std::streamsize(nWant));
        strBody.resize(nOld + size_t(stream.gcount()));
    }
    strBody.resize(nLength, '\0');
}

int ReceiveHttpMessage(std::istream& stream, HttpHeaderMap& mapHeaders, std::string& strBody, int nProtoMinor) {
    strBody.clear();
    int64_t nContentLength = 0;
    if (ReadHttpHeaders(stream, mapHeaders, nProtoMinor, nContentLength) != HttpReadError::None) return 500;
    if (!IsHttpBodyLengthAccepted(nContentLength)) return 500;
    if (nContentLength > 0) ReadHttpBody(stream, nContentLength, strBody);
    return 200;
}

int ParseHttpStatusLine(std::istream& stream, int& nProtoMinor) {
    std::string strLine;
    // A status line that breaks the length limit is no status line.
    if (ReadHttpLine(stream, strLine) == LineResult::TooLong) return 500;
    const std::vector<std::string> vWords = SplitAtSpaces(strLine);
    if (vWords.size() < 2) return 500;
    nProtoMinor = MinorVersionOf(strLine);
    int nStatus = 0;
    for (size_t i = 0; i < vWords[1].size() && IsDigit(vWords[1][i]) && nStatus < 100000; ++i)
        nStatus = nStatus * 10 + (vWords[1][i] - '0');
    return nStatus;
}

std::string BuildHttpPost(const std::string& strBody, const std::map<std::string, std::string>& mapHeaders) {
    std::string strRequest = "POST / HTTP/1.1\r\n"
                             "User-Agent: tovalint-json-rpc/" +
                             FullVersionString() +
                             "\r\n"
                             "Host: 127.0.0.1\r\n"
                             "Content-Type: application/json\r\n"
                             "Content-Length: " +
                             std::to_string(strBody.size()) +
                             "\r\n"
                             "Connection: close\r\n"
                             "Accept: application/json\r\n";
    for (const auto& [strName, strValue] : mapHeaders)
        strRequest += strName + ": " + strValue + "\r\n";
    return strRequest + "\r\n" + strBody;
}
