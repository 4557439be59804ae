// Reply bodies of the price service, from a hostile or broken server: PriceTicker::readPrices.
//
// Input: the body's bytes. Nothing may crash; a body of 100 characters or fewer (as UTF-8 text up to the first
// zero byte) is refused and changes nothing; the stored prices are always finite and never negative, and a
// price that is replaced becomes a positive one.
#include "qt/priceticker.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

void CheckPrice(double nBefore, double nAfter) {
    Check(std::isfinite(nAfter) && nAfter >= 0);
    Check(nAfter == nBefore || nAfter > 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<int>(size));
    PriceTicker ticker;
    // Twice, so that the second read starts from the prices the first may have stored.
    for (int i = 0; i < 2; i++) {
        const double nZvq = ticker.zvqPrice();
        const double nUsd = ticker.usdPrice();
        const bool fRead = ticker.readPrices(body);
        const int nZero = body.indexOf('\0');
        const int nCharacters = QString::fromUtf8(nZero < 0 ? body : body.left(nZero)).size();
        Check(fRead == (nCharacters > PriceTicker::SHORT_BODY_CHARACTERS));
        CheckPrice(nZvq, ticker.zvqPrice());
        CheckPrice(nUsd, ticker.usdPrice());
        if (!fRead) Check(ticker.zvqPrice() == nZvq && ticker.usdPrice() == nUsd);
    }
    return 0;
}
