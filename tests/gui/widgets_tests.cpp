// The input widgets: the address validator's clean-up and alphabet, the validated line and text edits and their
// invalid look, the value combo box and the monitored data mapper.
#include "harness/guitest.h"

#include "qt/ardlumeaddressvalidator.h"
#include "qt/monitoreddatamapper.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/qvalidatedtextedit.h"
#include "qt/qvaluecombobox.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>

namespace {

const QString INVALID_LOOK = QStringLiteral("background:#FF8080");

// Counts the style-sheet changes of a widget, to tell "set once" from "set twice".
class StyleChangeCounter : public QObject {
public:
    explicit StyleChangeCounter(QWidget* widget) { widget->installEventFilter(this); }
    int nChanges = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::StyleChange) nChanges++;
        return false;
    }
};

} // namespace

class WidgetsTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addressValidator_data();
    void addressValidator();
    void addressValidatorOnALineEdit();
    void validatedLineEdit();
    void validatedTextEdit();
    void valueComboBox();
    void monitoredDataMapper();
};

void WidgetsTests::addressValidator_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<int>("state");
    const int nAcceptable = QValidator::Acceptable, nIntermediate = QValidator::Intermediate,
              nInvalid = QValidator::Invalid;
    const QString address = QStringLiteral("ZkRmh8yTQ4D1Z7dpEeW9bsx3fJ2Nc5oTGp");
    QTest::newRow("an address") << address << address << nAcceptable;
    QTest::newRow("pasted with blank, line feed and zero-width space")
        << QStringLiteral(" ZkRmh8yTQ4D1Z7dp\u200BEeW9bsx3fJ2Nc5oTGp\n") << address << nAcceptable;
    QTest::newRow("tabs, returns, no-break and other spaces")
        << QStringLiteral("\tZkRmh8\r\u00A0yTQ4D1\u0085Z7dpEeW9\u2003bsx3fJ2\u3000Nc5oTGp\v\f") << address
        << nAcceptable;
    QTest::newRow("byte-order marks anywhere")
        << QStringLiteral("\uFEFFZkRmh8yTQ4D1Z7dpEeW9bsx3f\uFEFFJ2Nc5oTGp") << address << nAcceptable;
    QTest::newRow("adjacent removals") << QStringLiteral("  \u200B\u200B  1") << "1" << nAcceptable;
    QTest::newRow("empty") << ""
                           << "" << nIntermediate;
    QTest::newRow("only white space") << QStringLiteral(" \n\u200B\t") << "" << nIntermediate;
    QTest::newRow("digit zero") << "1230"
                                << "1230" << nInvalid;
    QTest::newRow("capital O") << "12O3"
                               << "12O3" << nInvalid;
    QTest::newRow("capital I") << "I123"
                               << "I123" << nInvalid;
    QTest::newRow("small l") << "12l3"
                             << "12l3" << nInvalid;
    QTest::newRow("non-ASCII letter") << QStringLiteral("12\u00e93") << QStringLiteral("12\u00e93") << nInvalid;
    QTest::newRow("Cyrillic look-alike") << QStringLiteral("\u0410bc") << QStringLiteral("\u0410bc") << nInvalid;
    QTest::newRow("punctuation") << "abc-def"
                                 << "abc-def" << nInvalid;
    QTest::newRow("other zero-width characters stay")
        << QStringLiteral("ab\u200Dc") << QStringLiteral("ab\u200Dc") << nInvalid;
    QTest::newRow("the whole alphabet") << "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
                                        << "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz" << nAcceptable;
}

void WidgetsTests::addressValidator() {
    QFETCH(QString, input);
    QFETCH(QString, cleaned);
    QFETCH(int, state);
    ArdlumeAddressValidator validator;
    int nPos = 3;
    QCOMPARE(static_cast<int>(validator.validate(input, nPos)), state);
    QCOMPARE(input, cleaned);
    QCOMPARE(nPos, 3);
}

// The way users meet the validator: a paste into an address field keeps only the address.
void WidgetsTests::addressValidatorOnALineEdit() {
    QLineEdit edit;
    edit.setValidator(new ArdlumeAddressValidator(&edit));
    edit.show();
    edit.setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral(" 1A\u200Bb\n"));
    edit.paste();
    QCOMPARE(edit.text(), QStringLiteral("1Ab"));
    QTest::keyClicks(&edit, QStringLiteral("0"));
    QCOMPARE(edit.text(), QStringLiteral("1Ab"));
}

void WidgetsTests::validatedLineEdit() {
    QValidatedLineEdit edit;
    edit.show();
    QCOMPARE(edit.styleSheet(), QString());
    StyleChangeCounter counter(&edit);

    edit.setValid(false);
    QCOMPARE(edit.styleSheet(), INVALID_LOOK);
    const int nAfterFirst = counter.nChanges;
    QVERIFY(nAfterFirst > 0);
    edit.setValid(false);
    QCOMPARE(counter.nChanges, nAfterFirst);

    // Typing a character takes the red look away.
    edit.setFocus();
    edit.setValid(false);
    QTest::keyClick(&edit, Qt::Key_A);
    QCOMPARE(edit.styleSheet(), QString());

    // So does a text set by the program, and gaining the focus.
    edit.setValid(false);
    edit.setText(QStringLiteral("x"));
    QCOMPARE(edit.styleSheet(), QString());
    QLineEdit other;
    other.show();
    other.setFocus();
    edit.setValid(false);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &focusIn);
    QCOMPARE(edit.styleSheet(), QString());

    edit.setValid(false);
    edit.clearInput();
    QCOMPARE(edit.styleSheet(), QString());
    QCOMPARE(edit.text(), QString());
}

void WidgetsTests::validatedTextEdit() {
    QValidatedTextEdit edit;
    edit.show();
    const QString reason = QStringLiteral("The message cannot be empty.");
    edit.setErrorText(reason);

    // An empty field that fails shows the reason inside itself, in the red look.
    edit.setValid(false);
    QCOMPARE(edit.styleSheet(), INVALID_LOOK);
    QCOMPARE(edit.toPlainText(), reason);

    // Focusing it takes the reason and the look away again.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &focusIn);
    QCOMPARE(edit.styleSheet(), QString());
    QCOMPARE(edit.toPlainText(), QString());

    // The user's own text is never replaced, and never removed on becoming valid.
    edit.setPlainText(QStringLiteral("hello"));
    edit.setValid(false);
    QCOMPARE(edit.toPlainText(), QStringLiteral("hello"));
    QCOMPARE(edit.styleSheet(), INVALID_LOOK);
    edit.setValid(true);
    QCOMPARE(edit.toPlainText(), QStringLiteral("hello"));

    // Nothing is connected by default: editing keeps the look until the owner connects markValid.
    edit.setValid(false);
    edit.setPlainText(QStringLiteral("hello!"));
    QCOMPARE(edit.styleSheet(), INVALID_LOOK);

    edit.clearInput();
    QCOMPARE(edit.styleSheet(), QString());
    QCOMPARE(edit.toPlainText(), QString());
}

void WidgetsTests::valueComboBox() {
    QValueComboBox box;
    box.addItem(QStringLiteral("ZORV"), 0);
    box.addItem(QStringLiteral("mZORV"), 1);
    box.addItem(QStringLiteral("text"), QStringLiteral("Abc"));
    QCOMPARE(box.currentValue(), QVariant(0));
    QCOMPARE(box.metaObject()->userProperty().name(), "value");

    QSignalSpy changes(&box, &QValueComboBox::valueChanged);
    box.setCurrentIndex(1);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(box.currentValue(), QVariant(1));
    QCOMPARE(box.property("value"), QVariant(1));

    box.selectValue(QStringLiteral("Abc"));
    QCOMPARE(box.currentIndex(), 2);
    QCOMPARE(changes.count(), 2);

    // Matching is exact and case-sensitive; a value no entry holds selects none.
    box.selectValue(QStringLiteral("abc"));
    QCOMPARE(box.currentIndex(), -1);
    QVERIFY(!box.currentValue().isValid());
    box.setProperty("value", 0);
    QCOMPARE(box.currentIndex(), 0);

    // Another role holds the value.
    box.setItemData(0, QStringLiteral("first"), Qt::ToolTipRole);
    box.setValueRole(Qt::ToolTipRole);
    QCOMPARE(box.currentValue(), QVariant(QStringLiteral("first")));
}

void WidgetsTests::monitoredDataMapper() {
    QStandardItemModel model(1, 3);
    model.setData(model.index(0, 0), QStringLiteral("a label"));
    model.setData(model.index(0, 1), true);
    model.setData(model.index(0, 2), QStringLiteral("shown"));

    MonitoredDataMapper mapper;
    mapper.setModel(&model);
    mapper.setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    QLineEdit edit;
    QCheckBox check;
    QLabel label; // its text property has no change signal: mapped, not watched
    mapper.mapWidget(&edit, 0);
    mapper.mapWidgetProperty(&check, 1, "checked");
    mapper.mapWidgetProperty(&label, 2, "text");
    mapper.toFirst();
    QCOMPARE(edit.text(), QStringLiteral("a label"));
    QVERIFY(check.isChecked());
    QCOMPARE(label.text(), QStringLiteral("shown"));

    QSignalSpy modified(&mapper, &MonitoredDataMapper::viewModified);
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("!"));
    QVERIFY(modified.count() >= 1);
    const int nAfterEdit = modified.count();
    check.setChecked(false);
    QCOMPARE(modified.count(), nAfterEdit + 1);
    label.setText(QStringLiteral("changed"));
    QCOMPARE(modified.count(), nAfterEdit + 1);

    // The mapper's own work goes on: a submit writes the edits to the model.
    QVERIFY(mapper.submit());
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("a label!"));
    QCOMPARE(model.data(model.index(0, 1)).toBool(), false);
}

TOVALINT_GUI_TEST_MAIN(WidgetsTests)
#include "widgets_tests.moc"
