/*
 * Copies a text byte by byte up to a limit, replacing what is not printable ASCII and marking a
 * cut.
 */
#include "net/peertext.h"

namespace {

constexpr unsigned char PRINTABLE_MIN = 32;
constexpr unsigned char PRINTABLE_MAX = 126;
constexpr char REPLACEMENT_CHAR = '?';
constexpr const char CUT_MARK[] = "...";

} // namespace

std::string SanitizePeerText(const std::string& str, size_t nMaxChars) {
    const bool fCut = str.size() > nMaxChars;
    std::string strOut;
    strOut.reserve(fCut ? nMaxChars + sizeof(CUT_MARK) : str.size());
    for (size_t i = 0; i < str.size() && i < nMaxChars; ++i) {
        const unsigned char c = static_cast<unsigned char>(str[i]);
        strOut.push_back(c >= PRINTABLE_MIN && c <= PRINTABLE_MAX ? static_cast<char>(c) : REPLACEMENT_CHAR);
    }
    // The mark comes on top of nMaxChars: 300 bytes cut at 256 give 259.
    if (fCut) strOut += CUT_MARK;
    return strOut;
}
