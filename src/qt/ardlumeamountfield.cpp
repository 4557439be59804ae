#include "qt/ardlumeamountfield.h"

#include "qt/ardlumeunits.h"
#include "qt/invalidlook.h"
#include "qt/qvaluecombobox.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QtMath>

namespace {

constexpr int SPIN_BOX_MAX_WIDTH = 170;

} // namespace

ArdlumeAmountField::ArdlumeAmountField(QWidget* parent) : QWidget(parent), amount(new QDoubleSpinBox(this)) {
    // The C locale keeps the spin box's own text in the form ArdlumeUnits parses: "." and no group separators.
    amount->setLocale(QLocale::c());
    amount->setDecimals(8);
    amount->installEventFilter(this);
    amount->setMaximumWidth(SPIN_BOX_MAX_WIDTH);
    amount->setSingleStep(0.001);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(amount);
    unit = new QValueComboBox(this);
    unit->setModel(new ArdlumeUnits(this));
    layout->addWidget(unit);
    layout->addStretch(1);
    layout->setContentsMargins(0, 0, 0, 0);

    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(amount);

    // The text-valued change signal (textChanged; Qt 5.14 deprecated the text overload of valueChanged).
    connect(amount, &QDoubleSpinBox::textChanged, this, &ArdlumeAmountField::textChanged);
    connect(unit, qOverload<int>(&QComboBox::currentIndexChanged), this, &ArdlumeAmountField::unitChanged);

    unitChanged(unit->currentIndex());
}

qint64 ArdlumeAmountField::amountValue(bool* valid) const {
    qint64 nValue = 0;
    const bool fValid = ArdlumeUnits::parseAmount(currentUnit, amountText(), &nValue);
    if (valid) *valid = fValid;
    return fValid ? nValue : 0;
}

void ArdlumeAmountField::setAmountValue(qint64 value) {
    setAmountText(ArdlumeUnits::formatAmount(currentUnit, value, false, 8));
}

void ArdlumeAmountField::setAmountText(const QString& text) {
    if (text.isEmpty())
        amount->clear();
    else
        amount->setValue(text.toDouble());
}

QString ArdlumeAmountField::amountText() const { return amount->text(); }

void ArdlumeAmountField::clearAmount() {
    amount->clear();
    unit->setCurrentIndex(0);
}

bool ArdlumeAmountField::checkInput() {
    bool fValid = amount->value() != 0.0;
    if (fValid) fValid = ArdlumeUnits::parseAmount(currentUnit, amountText(), nullptr);
    showValidity(fValid);
    return fValid;
}

void ArdlumeAmountField::showValidity(bool valid) {
    amount->setStyleSheet(valid ? QString() : InvalidLookStyleSheet());
}

QWidget* ArdlumeAmountField::chainTabOrder(QWidget* prev) {
    QWidget::setTabOrder(prev, amount);
    return amount;
}

void ArdlumeAmountField::selectUnit(int newUnit) { unit->selectValue(newUnit); }

bool ArdlumeAmountField::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        showValidity(true);
    } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (keyEvent->key() == Qt::Key_Comma) {
            // Many keyboards put the decimal comma where "." is expected: type the point in its place.
            QKeyEvent periodKeyEvent(event->type(), Qt::Key_Period, keyEvent->modifiers(), QStringLiteral("."),
                                     keyEvent->isAutoRepeat(), keyEvent->count());
            QApplication::sendEvent(object, &periodKeyEvent);
            return true;
        }
    }
    return QWidget::eventFilter(object, event);
}

void ArdlumeAmountField::unitChanged(int idx) {
    unit->setToolTip(unit->itemData(idx, Qt::ToolTipRole).toString());
    const int newUnit = unit->itemData(idx, ArdlumeUnits::UnitRole).toInt();

    // The amount survives the switch through its base units, not through the spin box's double.
    bool fValid = false;
    const qint64 nValue = amountValue(&fValid);

    currentUnit = newUnit;
    amount->setDecimals(ArdlumeUnits::unitDecimals(currentUnit));
    amount->setMaximum(qPow(10, ArdlumeUnits::unitIntegerDigits(currentUnit)) - qPow(10, -amount->decimals()));

    if (fValid)
        setAmountValue(nValue);
    else
        amount->clear();
    showValidity(true);
}
