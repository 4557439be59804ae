#include "qt/ardlumeaddressvalidator.h"

namespace {

constexpr char16_t ZERO_WIDTH_SPACE = 0x200B;
constexpr char16_t ZERO_WIDTH_NO_BREAK_SPACE = 0xFEFF;

bool IsInvisible(QChar ch) {
    return ch.isSpace() || ch.unicode() == ZERO_WIDTH_SPACE || ch.unicode() == ZERO_WIDTH_NO_BREAK_SPACE;
}

// Base58: the digits 1-9 and the Latin letters without 0, I, O and l, which read alike.
bool IsBase58(QChar ch) {
    const char16_t c = ch.unicode();
    if (c >= '1' && c <= '9') return true;
    if (c >= 'A' && c <= 'Z') return c != 'I' && c != 'O';
    if (c >= 'a' && c <= 'z') return c != 'l';
    return false;
}

} // namespace

ArdlumeAddressValidator::ArdlumeAddressValidator(QObject* parent) : QValidator(parent) {}

QValidator::State ArdlumeAddressValidator::validate(QString& input, int&) const {
    for (int nIdx = 0; nIdx < input.size();) {
        if (IsInvisible(input[nIdx]))
            input.remove(nIdx, 1);
        else
            nIdx++;
    }
    if (input.isEmpty()) return Intermediate;
    for (QChar ch : input)
        if (!IsBase58(ch)) return Invalid;
    return Acceptable;
}
