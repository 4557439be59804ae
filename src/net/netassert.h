// An assertion that stays on in release builds, for the few conditions that only a programming fault can break
// and after which going on would index past a table or misread a socket address.
#pragma once

namespace net_detail {
[[noreturn]] void NetAssertFailed(const char* pszText, const char* pszFile, int nLine);
} // namespace net_detail

// The text is spelled out rather than taken from the expression, so that formatting the code cannot change it.
#define NET_ASSERT(cond, text)                                                                                         \
    do {                                                                                                               \
        if (!(cond)) ::net_detail::NetAssertFailed(text, __FILE__, __LINE__);                                          \
    } while (0)
