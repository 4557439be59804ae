#ifndef TOVALINT_QT_ARDLUMEAMOUNTFIELD_H
#define TOVALINT_QT_ARDLUMEAMOUNTFIELD_H

#include <QWidget>

class QDoubleSpinBox;
class QValueComboBox;

// The amount entry of the payment entries, the options and the QR-code dialog: a decimal spin box and a unit
// selector. Its value (the user property, so that a data-widget mapper reads and writes it) is the amount in base
// units, always read back from the text through ArdlumeUnits, never from the spin box's floating-point value.
class ArdlumeAmountField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint64 value READ amountValue WRITE setAmountValue NOTIFY textChanged USER true)

public:
    explicit ArdlumeAmountField(QWidget* parent = nullptr);

    qint64 amountValue(bool* valid = nullptr) const;
    void setAmountValue(qint64 value);
    void setAmountText(const QString& text);
    QString amountText() const;
    void clearAmount();
    bool checkInput();
    void showValidity(bool valid);
    // Puts the spin box after prev in the tab order and returns it; the unit selector stays out of the chain.
    QWidget* chainTabOrder(QWidget* prev);
    void selectUnit(int unit);

Q_SIGNALS:
    void textChanged();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void unitChanged(int idx);

private:
    QDoubleSpinBox* amount;
    QValueComboBox* unit;
    int currentUnit = -1;
};

#endif
