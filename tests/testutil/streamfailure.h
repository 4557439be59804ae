// The failure a stream read or write throws, as text, so that a test can compare it with the expected one.
#pragma once

#include <ios>
#include <string>

// What a data stream says when a read wants more bytes than are left.
inline constexpr const char* END_OF_DATA = "CDataStream::read() : end of data";

// Runs f and returns the failure text, or "" when nothing was thrown.
template <typename F> std::string FailureText(F&& f) {
    try {
        f();
    } catch (const std::ios_base::failure& e) {
        return e.what();
    }
    return "";
}
