// Texts that a peer chose (its sub-version, a command name of a broken header) as they may be written to the log:
// a peer could otherwise forge log lines with newlines or control characters, or flood the log with one huge
// string.
#pragma once

#include <cstddef>
#include <string>

// Most characters of a peer text that reach the log.
inline constexpr size_t MAX_LOGGED_PEER_TEXT = 256;

// Printable ASCII (32 to 126) stays; every other byte becomes '?'. Cut to nMaxChars; a cut text ends in "...".
std::string SanitizePeerText(const std::string& str, size_t nMaxChars = MAX_LOGGED_PEER_TEXT);
