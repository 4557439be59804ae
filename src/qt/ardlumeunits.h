#ifndef TOVALINT_QT_ARDLUMEUNITS_H
#define TOVALINT_QT_ARDLUMEUNITS_H

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>

// The display units of amounts and the only code that turns base units (signed 64-bit, 100,000,000 to the coin)
// into text and text into base units. Both directions are exact integer work: "." is always the decimal point,
// there are no group separators and no floating point, so what the user reads is what the wallet sends.
// As a list model it feeds the unit selectors: one row per unit, its id under UnitRole.
class ArdlumeUnits : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ArdlumeUnits(QObject* parent = nullptr);

    // The ids are stored in the settings: never renumber them.
    enum Unit { Zorv = 0, MilliZorv = 1, MicroZorv = 2 };

    static constexpr int UnitRole = Qt::UserRole;

    static QList<Unit> unitList();
    static bool isKnownUnit(int unit);
    static QString unitName(int unit);
    static QString unitDescription(int unit);
    static qint64 unitFactor(int unit);
    static int unitIntegerDigits(int unit);
    static int unitDecimals(int unit);

    // The fraction keeps at least two digits, loses trailing zeros beyond them and is cut (never rounded) to
    // maxDecimals; an unknown unit gives an empty text.
    static QString formatAmount(int unit, qint64 amount, bool plusSign = false, int maxDecimals = 8);
    static QString formatAmountWithUnit(int unit, qint64 amount, bool plusSign = false, int maxDecimals = 8);
    // False for an unknown unit, an empty text, more than one ".", more decimals than the unit has, more than 18
    // digits in all, or a text that is no number. out (when given) receives the value, 0 when it is no number.
    static bool parseAmount(int unit, const QString& text, qint64* out);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Unit> unitlist;
};

#endif
