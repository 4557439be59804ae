// The amount field: its value in base units, the unit switch through base units, the comma key, the invalid look,
// the value property under a data-widget mapper, and a screenshot of a small form that holds it.
#include "harness/guitest.h"
#include "harness/screenshot.h"

#include "qt/ardlumeamountfield.h"
#include "qt/ardlumeunits.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/qvaluecombobox.h"

#include "ui_amountform.h"

#include <QDataWidgetMapper>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>

namespace {

// Compared as a whole string with the spin box's style sheet, so a change of spacing or letter
// case in the field's sheet fails the tests even if the colour stays. The screenshot test checks
// the same colour as a drawn pixel.
const QString INVALID_LOOK = QStringLiteral("background:#FF8080");

// The field hands out no access to its inner widgets, so the tests look them up by type. The
// search takes the first match and gives null if there is none, which the callers do not check.
QDoubleSpinBox* SpinBoxOf(ArdlumeAmountField& field) { return field.findChild<QDoubleSpinBox*>(); }

QValueComboBox* UnitBoxOf(ArdlumeAmountField& field) { return field.findChild<QValueComboBox*>(); }

} // namespace

// QtTest runs the private slots in the order of their declaration and feeds a slot from the one of
// the same name ending in _data, once per row.
class AmountFieldTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsEmptyInZorv();
    void valueRoundTrip_data();
    void valueRoundTrip();
    void unitSwitch_data();
    void unitSwitch();
    void unitLimits();
    void commaKeyTypesAPoint();
    void checkInputAndFocus();
    void valueIsTheUserProperty();
    void clearAmountAndTabOrder();
    void screenshotOfAForm();
};

void AmountFieldTests::startsEmptyInZorv() {
    ArdlumeAmountField field;
    // Starts as true, so that the check below proves the call itself cleared it. The returned 0
    // alone could not tell an empty field from a typed zero.
    bool fValid = true;
    QCOMPARE(field.amountValue(&fValid), qint64(0));
    QVERIFY(!fValid);
    QCOMPARE(field.amountText(), QString());
    QCOMPARE(UnitBoxOf(field)->currentValue(), QVariant(int(ArdlumeUnits::Zorv)));
    QCOMPARE(UnitBoxOf(field)->toolTip(), QStringLiteral("Zorv"));
    QCOMPARE(SpinBoxOf(field)->decimals(), 8);
    QCOMPARE(SpinBoxOf(field)->locale(), QLocale::c());
}

void AmountFieldTests::valueRoundTrip_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<qint64>("amount");
    QTest::newRow("1.5 ZORV") << 0 << qint64(150000000);
    QTest::newRow("one base unit in ZORV") << 0 << qint64(1);
    // 12345678.12345678 ZORV, with eight digits on both sides of the point. Neighbouring doubles
    // of that size lie about 0.000000002 apart, finer than one base unit, so rounding brings back
    // the exact integer.
    QTest::newRow("all digits in ZORV") << 0 << qint64(1234567812345678);
    // With five decimals this is 1234567.00000 mZORV; the next row, with two decimals, is 0.99
    // uZORV.
    QTest::newRow("mZORV") << 1 << qint64(123456700000);
    QTest::newRow("uZORV") << 2 << qint64(99);
}

void AmountFieldTests::valueRoundTrip() {
    QFETCH(int, unit);
    QFETCH(qint64, amount);
    ArdlumeAmountField field;
    field.selectUnit(unit);
    field.setAmountValue(amount);
    bool fValid = false;
    QCOMPARE(field.amountValue(&fValid), amount);
    QVERIFY(fValid);
}

void AmountFieldTests::unitSwitch_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("newUnit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint64>("amount");
    // 150000000 base units divided by 100000 give 1500, padded to the five decimals of the new
    // unit.
    QTest::newRow("1.5 ZORV to mZORV") << "1.5" << 1 << "1500.00000" << qint64(150000000);
    QTest::newRow("1.5 ZORV to uZORV") << "1.5" << 2 << "1500000.00" << qint64(150000000);
    // 12345678 base units divided by 100 give 123456.78, so the smallest digit typed in ZORV
    // survives the switch.
    QTest::newRow("eight decimals to uZORV") << "0.12345678" << 2 << "123456.78" << qint64(12345678);
    // The switch must not turn an empty text into a zero, though the value reads as 0 in both
    // cases.
    QTest::newRow("empty stays empty") << "" << 1 << "" << qint64(0);
}

void AmountFieldTests::unitSwitch() {
    QFETCH(QString, typed);
    QFETCH(int, newUnit);
    QFETCH(QString, shown);
    QFETCH(qint64, amount);
    ArdlumeAmountField field;
    field.show();
    SpinBoxOf(field)->setFocus();
    QTest::keyClicks(SpinBoxOf(field), typed);
    // Makes the field look invalid first; otherwise the empty style sheet expected below would
    // prove nothing about the switch.
    field.showValidity(false);
    field.selectUnit(newUnit);
    QCOMPARE(field.amountText(), shown);
    QCOMPARE(field.amountValue(), amount);
    QCOMPARE(SpinBoxOf(field)->decimals(), ArdlumeUnits::unitDecimals(newUnit));
    QCOMPARE(UnitBoxOf(field)->toolTip(), ArdlumeUnits::unitDescription(newUnit));
    // A switch shows the field valid again.
    QCOMPARE(SpinBoxOf(field)->styleSheet(), QString());
    // And back: the same base units.
    field.selectUnit(ArdlumeUnits::Zorv);
    QCOMPARE(field.amountValue(), amount);
}

void AmountFieldTests::unitLimits() {
    ArdlumeAmountField field;
    // The three limits are the same amount, 9999999999999999 base units: sixteen nines, with the
    // point moved to leave eight, five and two decimals.
    QCOMPARE(SpinBoxOf(field)->maximum(), 99999999.99999999);
    field.selectUnit(ArdlumeUnits::MilliZorv);
    QCOMPARE(SpinBoxOf(field)->maximum(), 99999999999.99999);
    field.selectUnit(ArdlumeUnits::MicroZorv);
    QCOMPARE(SpinBoxOf(field)->maximum(), 99999999999999.99);
}

void AmountFieldTests::commaKeyTypesAPoint() {
    ArdlumeAmountField field;
    field.show();
    QDoubleSpinBox* spin = SpinBoxOf(field);
    spin->setFocus();
    QTest::keyClicks(spin, QStringLiteral("2"));
    // The spin box uses the C locale, where a comma is no decimal point. If the key were dropped
    // instead of translated, the text would become 225.
    QTest::keyClick(spin, Qt::Key_Comma, Qt::NoModifier);
    QTest::keyClicks(spin, QStringLiteral("25"));
    QCOMPARE(field.amountText(), QStringLiteral("2.25"));
    QCOMPARE(field.amountValue(), qint64(225000000));
}

void AmountFieldTests::checkInputAndFocus() {
    ArdlumeAmountField field;
    field.show();
    QDoubleSpinBox* spin = SpinBoxOf(field);

    // Empty and zero are both invalid, shown with the red background.
    QVERIFY(!field.checkInput());
    QCOMPARE(spin->styleSheet(), INVALID_LOOK);
    // The field now holds a number instead of nothing, so the next check fails because of the zero
    // and not because of an empty text.
    field.setAmountValue(0);
    QVERIFY(!field.checkInput());

    // Focusing the field again removes the red background.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(spin, &focusIn);
    QCOMPARE(spin->styleSheet(), QString());

    // One base unit is the smallest amount above zero and already passes.
    field.setAmountValue(1);
    QVERIFY(field.checkInput());
    QCOMPARE(spin->styleSheet(), QString());
}

void AmountFieldTests::valueIsTheUserProperty() {
    ArdlumeAmountField field;
    // A mapping added without a property name goes through the widget's user property, so the
    // mapper part below works only while this is "value".
    QCOMPARE(field.metaObject()->userProperty().name(), "value");
    QSignalSpy changed(&field, &ArdlumeAmountField::textChanged);
    field.setProperty("value", qint64(250000000));
    // A lower bound, because setting one value may change the text in more than one step.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(field.property("value").value<qint64>(), qint64(250000000));

    // A data-widget mapper reads and writes base units through it.
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), qint64(12345678));
    QDataWidgetMapper mapper;
    mapper.setModel(&model);
    // With manual submit the 99 set below stays in the field until submit() is called, so the
    // model check tests that write alone.
    mapper.setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    mapper.addMapping(&field, 0);
    mapper.toFirst();
    QCOMPARE(field.amountText(), QStringLiteral("0.12345678"));
    field.setAmountValue(99);
    QVERIFY(mapper.submit());
    QCOMPARE(model.data(model.index(0, 0)).value<qint64>(), qint64(99));
}

void AmountFieldTests::clearAmountAndTabOrder() {
    ArdlumeAmountField field;
    field.selectUnit(ArdlumeUnits::MicroZorv);
    field.setAmountValue(500);
    field.clearAmount();
    QCOMPARE(field.amountText(), QString());
    // Clearing also puts the unit back, from uZORV to ZORV.
    QCOMPARE(UnitBoxOf(field)->currentValue(), QVariant(int(ArdlumeUnits::Zorv)));

    QWidget form;
    auto* before = new QLineEdit(&form);
    auto* chained = new ArdlumeAmountField(&form);
    // The inner spin box takes the place after the given widget and is also what the call returns.
    // The casts give both sides of the comparison one type, as QCOMPARE needs.
    QCOMPARE(chained->chainTabOrder(before), static_cast<QWidget*>(chained->findChild<QDoubleSpinBox*>()));
    QCOMPARE(before->nextInFocusChain(), static_cast<QWidget*>(chained->findChild<QDoubleSpinBox*>()));
}

// The form a person sees: an address refused (red), an amount typed with the comma key, the unit box open on
// mZORV. The picture is saved for a person to look at; the test checks that it holds the red of the invalid
// look where the refused address is.
void AmountFieldTests::screenshotOfAForm() {
    QWidget form;
    Ui::AmountForm ui;
    ui.setupUi(&form);
    ui.displayUnit->setModel(new ArdlumeUnits(&form));
    ui.displayUnit->selectValue(int(ArdlumeUnits::MilliZorv));
    form.show();
    ui.payTo->setText(QStringLiteral("ZkRmh8yTQ4D1Z7dpEeW9bsx3fJ2Nc5oTG0"));
    // A line edit scrolls to its cursor, so this shows the start of an address too long for the
    // box.
    ui.payTo->setCursorPosition(0);
    ui.payTo->setValid(false);
    QDoubleSpinBox* spin = SpinBoxOf(*ui.payAmount);
    spin->setFocus();
    QTest::keyClicks(spin, QStringLiteral("12"));
    QTest::keyClick(spin, Qt::Key_Comma);
    QTest::keyClicks(spin, QStringLiteral("5"));
    // 12.5 ZORV times 100000000. The display unit chosen above belongs to another box and does not
    // change how the amount is read.
    QCOMPARE(ui.payAmount->amountValue(), qint64(1250000000));

    const QString path = SaveScreenshot(&form, QStringLiteral("amount_form"));
    QVERIFY(!path.isEmpty());
    const QImage image(path);
    QVERIFY(!image.isNull());
    // Half the width less 4 pixels to the left of the centre: a point about 4 pixels inside the
    // left edge, at mid height.
    const QPoint inEdit = ui.payTo->geometry().center() - QPoint(ui.payTo->width() / 2 - 4, 0);
    QCOMPARE(image.pixelColor(inEdit * image.devicePixelRatio()), QColor(0xFF, 0x80, 0x80));
}

// The class with Q_OBJECT is declared in a source file, so its meta object code comes in through
// the .moc include below.
TOVALINT_GUI_TEST_MAIN(AmountFieldTests)
#include "amountfield_tests.moc"
