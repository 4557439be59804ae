// Payment URIs from hostile input (links, drops, the hand-off from a second start): GUIUtil::parsePaymentUriText,
// and ArdlumeUnits::parseAmount of the same text in every unit.
//
// Input: the bytes as a UTF-8 text (invalid sequences become replacement characters, as Qt reads them). Nothing
// may crash; a failed parse leaves its target alone; what a parse accepts is a payment (no negative amount, no
// note) that the same fields, written as a URI again, give back; every amount that parses is written back by
// formatAmount to a text that parses to the same base units.
#include "qt/ardlumeunits.h"
#include "qt/paymenturi.h"
#include "qt/sendcoinstarget.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

// Every parsed amount has at most 18 digits.
constexpr qint64 AMOUNT_BOUND = 1000000000000000000;

QString Encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

void CheckUri(const QString& text) {
    SendCoinsTarget target;
    target.address = QStringLiteral("before");
    target.note = QStringLiteral("note");
    target.amount = -7;
    const bool fParsed = GUIUtil::parsePaymentUriText(text, &target);
    Check(GUIUtil::parsePaymentUriText(text, nullptr) == fParsed);
    if (!fParsed) {
        Check(target.address == QStringLiteral("before") && target.note == QStringLiteral("note") &&
              target.amount == -7);
        return;
    }
    Check(target.amount >= 0 && target.amount < AMOUNT_BOUND);
    Check(target.note.isEmpty());

    const QString again = QStringLiteral("tovalint:") + Encoded(target.address) + QStringLiteral("?amount=") +
                          ArdlumeUnits::formatAmount(ArdlumeUnits::Zorv, target.amount, false, 8) +
                          QStringLiteral("&label=") + Encoded(target.label);
    SendCoinsTarget second;
    Check(GUIUtil::parsePaymentUriText(again, &second));
    Check(second.address == target.address && second.label == target.label && second.amount == target.amount);
}

void CheckAmount(const QString& text) {
    for (int nUnit = -1; nUnit <= 3; nUnit++) {
        qint64 nValue = -7;
        const bool fParsed = ArdlumeUnits::parseAmount(nUnit, text, &nValue);
        Check(ArdlumeUnits::isKnownUnit(nUnit) || !fParsed);
        if (!fParsed) continue;
        Check(nValue > -AMOUNT_BOUND && nValue < AMOUNT_BOUND);
        const QString written = ArdlumeUnits::formatAmount(nUnit, nValue, false, 8);
        qint64 nBack = 0;
        Check(ArdlumeUnits::parseAmount(nUnit, written, &nBack));
        Check(nBack == nValue);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CheckUri(text);
    CheckAmount(text);
    return 0;
}
