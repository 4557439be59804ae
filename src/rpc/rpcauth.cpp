/*
 * Checks the "authorization" header of a request against strRpcAuthPair and provides the wait
 * after a failed attempt. CheckBasicAuth cuts off the scheme word and white space, decodes the
 * rest and leaves the verdict to TimingSafeEqual. The wait goes through an atomic function
 * pointer, so it can be replaced while other threads use it.
 */
#include "rpc/rpcauth.h"

#include "util/strencodings.h"

#include <atomic>
#include <thread>

std::string strRpcAuthPair;

namespace {

constexpr char BASIC_SCHEME[] = "Basic ";
constexpr size_t BASIC_SCHEME_LENGTH = sizeof(BASIC_SCHEME) - 1;

void SteadyClockWait(std::chrono::nanoseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    // Sleeps again should a sleep end before the steady clock has reached the target.
    while (std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_until(until);
}

std::atomic<RpcAuthFailureWaitFn> pfnAuthFailureWait{nullptr};

bool IsAuthSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f'; }

} // namespace

bool IsRpcPasswordRefused(const std::string& strUser, const std::string& strPassword) {
    return strPassword.empty() || strPassword == strUser;
}

bool TimingSafeEqual(const std::string& strGiven, const std::string& strExpected) {
    // Without this case the index below would be a remainder by zero.
    if (strExpected.empty()) return strGiven.empty();
    // volatile keeps the compiler from ending the loop at the first difference.
    volatile unsigned char nDiff = 0;
    // Kept apart from the byte differences because the index wraps: "ab" against "abab" matches in
    // the loop, but 2 ^ 4 = 6 still makes the result false.
    size_t nLengthDiff = strGiven.size() ^ strExpected.size();
    for (size_t i = 0; i < strGiven.size(); ++i)
        nDiff = nDiff | static_cast<unsigned char>(strExpected[i % strExpected.size()] ^ strGiven[i]);
    return (nLengthDiff | nDiff) == 0;
}

bool CheckBasicAuth(const HttpHeaderMap& mapHeaders) {
    auto it = mapHeaders.find("authorization");
    if (it == mapHeaders.end()) return false;
    const std::string& strValue = it->second;
    // A value shorter than the scheme word fails here too, which keeps the offsets below within
    // the string.
    if (strValue.compare(0, BASIC_SCHEME_LENGTH, BASIC_SCHEME) != 0) return false;
    size_t nBegin = BASIC_SCHEME_LENGTH;
    size_t nEnd = strValue.size();
    while (nBegin < nEnd && IsAuthSpace(strValue[nBegin]))
        ++nBegin;
    while (nEnd > nBegin && IsAuthSpace(strValue[nEnd - 1]))
        --nEnd;
    const std::string strDecoded = DecodeBase64String(strValue.substr(nBegin, nEnd - nBegin));
    return TimingSafeEqual(strDecoded, strRpcAuthPair);
}

RpcAuthFailureWaitFn SetRpcAuthFailureWait(RpcAuthFailureWaitFn fn) { return pfnAuthFailureWait.exchange(fn); }

void WaitAfterFailedRpcAuth() {
    // Loaded once, so the null test and the call see the same pointer.
    const RpcAuthFailureWaitFn fn = pfnAuthFailureWait.load();
    (fn ? fn : &SteadyClockWait)(std::chrono::duration_cast<std::chrono::nanoseconds>(RPC_AUTH_FAILURE_WAIT));
}
