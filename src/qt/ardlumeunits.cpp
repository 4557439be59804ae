#include "qt/ardlumeunits.h"

#include <QStringList>

namespace {

// Base units per unit, and the digits the amount field allows before and after the point: sixteen in every unit,
// so that the largest amount the field takes (10^16 - 1 base units) is far inside a signed 64-bit count.
struct UnitInfo {
    const char* pszName;
    const char* pszDescription;
    qint64 nFactor;
    int nIntegerDigits;
    int nDecimals;
};

constexpr UnitInfo UNIT_TABLE[] = {
    {"ZORV", "Zorv", 100000000, 8, 8},
    {"mZORV", "Zorvy (1 / 1,000)", 100000, 11, 5},
    {"\xce\xbcZORV", "Zorvit (1 / 1,000,000)", 100, 14, 2},
};

// The digits a parsed amount may have in all (integer part plus the padded fraction), so that the text always
// fits a signed 64-bit integer.
constexpr int MAX_AMOUNT_DIGITS = 18;

const UnitInfo* Info(int unit) { return ArdlumeUnits::isKnownUnit(unit) ? &UNIT_TABLE[unit] : nullptr; }

bool AllDigits(const QString& text) {
    for (QChar ch : text)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    return true;
}

} // namespace

ArdlumeUnits::ArdlumeUnits(QObject* parent) : QAbstractListModel(parent), unitlist(unitList()) {}

QList<ArdlumeUnits::Unit> ArdlumeUnits::unitList() { return {Zorv, MilliZorv, MicroZorv}; }

bool ArdlumeUnits::isKnownUnit(int unit) { return unit == Zorv || unit == MilliZorv || unit == MicroZorv; }

QString ArdlumeUnits::unitName(int unit) {
    const UnitInfo* info = Info(unit);
    return info ? QString::fromUtf8(info->pszName) : QStringLiteral("???");
}

QString ArdlumeUnits::unitDescription(int unit) {
    const UnitInfo* info = Info(unit);
    return info ? QString::fromUtf8(info->pszDescription) : QStringLiteral("???");
}

qint64 ArdlumeUnits::unitFactor(int unit) {
    const UnitInfo* info = Info(unit);
    return info ? info->nFactor : 100000000;
}

int ArdlumeUnits::unitIntegerDigits(int unit) {
    const UnitInfo* info = Info(unit);
    return info ? info->nIntegerDigits : 0;
}

int ArdlumeUnits::unitDecimals(int unit) {
    const UnitInfo* info = Info(unit);
    return info ? info->nDecimals : 0;
}

QString ArdlumeUnits::formatAmount(int unit, qint64 amount, bool plusSign, int maxDecimals) {
    const UnitInfo* info = Info(unit);
    if (!info) return QString();
    // The magnitude in unsigned arithmetic: -amount overflows for the most negative amount.
    const quint64 nMagnitude = amount < 0 ? 0 - static_cast<quint64>(amount) : static_cast<quint64>(amount);
    const quint64 nFactor = static_cast<quint64>(info->nFactor);
    QString integerPart = QString::number(nMagnitude / nFactor);
    QString fraction = QString::number(nMagnitude % nFactor).rightJustified(info->nDecimals, QLatin1Char('0'));
    while (!fraction.isEmpty()) {
        const int nLast = fraction.size() - 1;
        if ((nLast >= 2 && fraction[nLast] == QLatin1Char('0')) || nLast >= maxDecimals)
            fraction.chop(1);
        else
            break;
    }
    if (amount < 0)
        integerPart.prepend(QLatin1Char('-'));
    else if (amount > 0 && plusSign)
        integerPart.prepend(QLatin1Char('+'));
    return integerPart + QLatin1Char('.') + fraction;
}

QString ArdlumeUnits::formatAmountWithUnit(int unit, qint64 amount, bool plusSign, int maxDecimals) {
    return formatAmount(unit, amount, plusSign, maxDecimals) + QLatin1Char(' ') + unitName(unit);
}

bool ArdlumeUnits::parseAmount(int unit, const QString& text, qint64* out) {
    const UnitInfo* info = Info(unit);
    if (!info || text.isEmpty()) return false;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > 2) return false;
    const QString whole = parts[0];
    const QString fraction = parts.size() > 1 ? parts[1] : QString();
    if (fraction.size() > info->nDecimals) return false;
    // A sign or blank belongs before the integer part: ".-5" is no amount, though the joined digits "-5000000"
    // would convert.
    if (!AllDigits(fraction)) return false;
    const QString digits = whole + fraction.leftJustified(info->nDecimals, QLatin1Char('0'));
    if (digits.size() > MAX_AMOUNT_DIGITS) return false;
    bool fOk = false;
    const qint64 nValue = digits.toLongLong(&fOk);
    if (out) *out = fOk ? nValue : 0;
    return fOk;
}

int ArdlumeUnits::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return unitlist.size();
}

QVariant ArdlumeUnits::data(const QModelIndex& index, int role) const {
    const int nRow = index.row();
    if (!index.isValid() || nRow < 0 || nRow >= unitlist.size()) return QVariant();
    const Unit unit = unitlist[nRow];
    switch (role) {
    case Qt::EditRole:
    case Qt::DisplayRole:
        return unitName(unit);
    case Qt::ToolTipRole:
        return unitDescription(unit);
    case UnitRole:
        return static_cast<int>(unit);
    }
    return QVariant();
}
