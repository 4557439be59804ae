// The edit address dialog: its look per purpose, what each new purpose asks of the model, the boxes of every
// refusal with the dialog left open, an edit the model refuses (the dialog stays open instead of closing as if it
// had been stored), and a side stake whose label, address and percentage change together (the entry moves with
// the new label and percentage, the old one goes), also while the model takes the wallet's answer only later.
#include "harness/fakeaddresstablemodel.h"
#include "harness/guitest.h"
#include "harness/modalresponder.h"

#include "qt/editaddressdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Address texts the tests type in and compare exactly. They are set with setText(), which
// QLineEdit does not run through a validator, so only the dialog and the model's replies decide
// whether a text is taken.
const QString STAKE_A = QStringLiteral("TE5stakeAaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString STAKE_B = QStringLiteral("TA1stakeBbbbbbbbbbbbbbbbbbbbbbbbbb");
const QString STAKE_NEW = QStringLiteral("TZ9stakeNewwwwwwwwwwwwwwwwwwwwwwww");
const QString SEND_A = QStringLiteral("TB2sendAaaaaaaaaaaaaaaaaaaaaaaaaaa");

// Finds the dialog's widgets by object name and type. findChild() gives null when either differs,
// so renaming a widget or changing its class in the dialog must be matched here. The dialog keeps
// ownership: declare this after the dialog, as the tests do, so that the pointers do not outlive
// it.
struct DialogWidgets {
    explicit DialogWidgets(EditAddressDialog& dialog)
        : label(dialog.findChild<QLineEdit*>("labelEdit")), address(dialog.findChild<QLineEdit*>("addressEdit")),
          addressLabel(dialog.findChild<QLabel*>("label_2")), percentLabel(dialog.findChild<QLabel*>("Percent")),
          percent(dialog.findChild<QDoubleSpinBox*>("spinPercent")), stealth(dialog.findChild<QCheckBox*>("stealthCB")),
          buttons(dialog.findChild<QDialogButtonBox*>("buttonBox")) {
        QVERIFY(label && address && addressLabel && percentLabel && percent && stealth && buttons);
    }
    // click() runs the connected slots before it returns, so a test may read result() straight
    // afterwards.
    void PressOk() const { buttons->button(QDialogButtonBox::Ok)->click(); }
    QLineEdit* label;
    QLineEdit* address;
    QLabel* addressLabel;
    QLabel* percentLabel;
    QDoubleSpinBox* percent;
    QCheckBox* stealth;
    QDialogButtonBox* buttons;
};

// "s" shown and enabled, "h" hidden, "d" shown but disabled.
QString StateOf(const QWidget* widget) {
    // isHidden() rather than !isVisible(): children of a dialog that was not shown yet are all
    // invisible, while isHidden() already tells which of them were hidden on purpose.
    if (widget->isHidden()) return QStringLiteral("h");
    return widget->isEnabled() ? QStringLiteral("s") : QStringLiteral("d");
}

// What one table row holds, as text. Percentages are compared as written, so "20.25" and
// "20.250000" differ. QCOMPARE on lists of rows needs the operator.
struct Row {
    QString label, address, percent;
    bool operator==(const Row& other) const {
        return label == other.label && address == other.address && percent == other.percent;
    }
};

// Snapshot of the table in the model's own order, so an expected list must have that order too.
// The label is read under the edit role, address and percentage under the display role. Column 2
// is left out of the comparison.
QList<Row> Rows(const FakeAddressTableModel& model) {
    QList<Row> rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << Row{model.index(row, 0).data(Qt::EditRole).toString(), model.index(row, 1).data().toString(),
                    model.index(row, 3).data().toString()};
    return rows;
}

} // namespace

namespace QTest {
// Lets a failed QCOMPARE print the rows. QTest releases the text with delete[], hence qstrdup().
// The three-argument arg() fills all places in one pass, so a "%1" inside a label is not replaced
// in turn.
template <> char* toString(const Row& row) {
    return qstrdup(QStringLiteral("(%1, %2, %3)").arg(row.label, row.address, row.percent).toUtf8().constData());
}
} // namespace QTest

// QTest runs each function once per row of the _data function with the same name. Each run builds
// its own dialog, and its own model where one is needed, so no run depends on what another stored.
class EditAddressDialogTests : public QObject {
    Q_OBJECT

private slots:
    // The address, stealth and percent columns hold the letters of StateOf(). The purposes are
    // written as plain numbers, so renumbering them in the dialog makes these rows fail.
    void lookPerPurpose_data() {
        QTest::addColumn<int>("purpose");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("address"); // the address field
        QTest::addColumn<QString>("stealth");
        QTest::addColumn<QString>("percent");
        QTest::newRow("new receiving") << 0 << "New receiving address"
                                       << "h"
                                       << "s"
                                       << "h";
        QTest::newRow("new sending") << 1 << "New sending address"
                                     << "s"
                                     << "h"
                                     << "h";
        QTest::newRow("new side stake") << 2 << "New Address for Side-Stake"
                                        << "s"
                                        << "h"
                                        << "s";
        // The only purpose with fields that are shown but locked: the address can be read here but
        // not changed.
        QTest::newRow("edit receiving") << 3 << "Edit receiving address"
                                        << "d"
                                        << "d"
                                        << "h";
        QTest::newRow("edit sending") << 4 << "Edit sending address"
                                      << "s"
                                      << "h"
                                      << "h";
        QTest::newRow("edit side stake") << 5 << "New Address for Side-Stake"
                                         << "s"
                                         << "h"
                                         << "s";
    }

    // The dialog is neither shown nor given a model, so title and field states must be settled by
    // the constructor alone.
    void lookPerPurpose() {
        QFETCH(int, purpose);
        QFETCH(QString, title);
        QFETCH(QString, address);
        QFETCH(QString, stealth);
        QFETCH(QString, percent);
        EditAddressDialog dialog(purpose);
        DialogWidgets w(dialog);
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(StateOf(w.address), address);
        QCOMPARE(StateOf(w.stealth), stealth);
        QCOMPARE(StateOf(w.percent), percent);
        // The caption has to come and go together with its spin box.
        QCOMPARE(w.percentLabel->isHidden(), percent == "h");
        QCOMPARE(w.address->maxLength(), 128);
        QVERIFY(w.address->validator());
        // The limits below hold for every purpose, also where the field is hidden. The six
        // decimals are what turns 12.5 into the "12.500000" that the model is expected to receive.
        QCOMPARE(w.percent->decimals(), 6);
        QCOMPARE(w.percent->suffix(), QStringLiteral("%"));
        QCOMPARE(w.percent->maximum(), 100.0);
    }

    // The last column is the percentage text the model must be given: a plain "0" for entries
    // without a percentage, six decimals for a side stake. Enum values travel as int, which QTest
    // can store without registering a type.
    void newEntriesAskTheModel_data() {
        QTest::addColumn<int>("purpose");
        QTest::addColumn<bool>("stealth");
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("addressKind");
        QTest::addColumn<QString>("percentText");
        QTest::newRow("receiving") << 0 << false << 0.0 << "R" << int(AddressKindPlain) << "0";
        QTest::newRow("receiving stealth") << 0 << true << 0.0 << "R" << int(AddressKindStealth) << "0";
        QTest::newRow("sending") << 1 << false << 0.0 << "S" << int(AddressKindPlain) << "0";
        QTest::newRow("side stake") << 2 << false << 12.5 << "X" << int(AddressKindPlain) << "12.500000";
    }

    // Fills all fields whatever the purpose, hidden ones included. For a receiving address the
    // typed text is still handed to the model, but the address that counts is the one the model
    // answers with.
    void newEntriesAskTheModel() {
        QFETCH(int, purpose);
        QFETCH(bool, stealth);
        QFETCH(double, percent);
        QFETCH(QString, kind);
        QFETCH(int, addressKind);
        QFETCH(QString, percentText);
        FakeAddressTableModel model;
        // Differs from the typed SEND_A, so the check of enteredAddress() proves that the model's
        // answer was taken and not the text of the field.
        model.createReply = QStringLiteral("TN0made");
        EditAddressDialog dialog(purpose);
        DialogWidgets w(dialog);
        dialog.bindModel(&model);
        w.label->setText(QStringLiteral("Rent"));
        w.address->setText(SEND_A);
        w.stealth->setChecked(stealth);
        w.percent->setValue(percent);
        // show() instead of exec(), which would block here until the dialog is closed.
        dialog.show();
        w.PressOk();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.enteredAddress(), QStringLiteral("TN0made"));
        QCOMPARE(model.createCalls.size(), 1);
        QCOMPARE(model.createCalls[0].kindText, kind);
        QCOMPARE(model.createCalls[0].label, QStringLiteral("Rent"));
        QCOMPARE(model.createCalls[0].address, SEND_A);
        QCOMPARE(int(model.createCalls[0].addressKind), addressKind);
        QCOMPARE(model.createCalls[0].percent, percentText);
    }

    // An icon of -1 means that no box may appear. The percentage refusal needs the side stake
    // purpose, and the key and unlock failures are tried on a new receiving address.
    void refusalsShowTheirBoxAndKeepTheDialog_data() {
        QTest::addColumn<int>("purpose");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("text");
        const QString entered = SEND_A;
        QTest::newRow("invalid") << 1 << int(AddressTableModel::EditBadAddress) << int(QMessageBox::Warning)
                                 << "The entered address \"" + entered + "\" is not a valid Tovalint address.";
        QTest::newRow("duplicate") << 1 << int(AddressTableModel::EditDuplicateAddress) << int(QMessageBox::Warning)
                                   << "The entered address \"" + entered + "\" is already in the address book.";
        QTest::newRow("unlock") << 0 << int(AddressTableModel::EditUnlockFailed) << int(QMessageBox::Critical)
                                << "Could not unlock wallet.";
        QTest::newRow("key") << 0 << int(AddressTableModel::EditKeyGenFailed) << int(QMessageBox::Critical)
                             << "New key generation failed.";
        QTest::newRow("percent") << 2 << int(AddressTableModel::EditBadPercent) << int(QMessageBox::Warning)
                                 << "Percentage exceeds available limit.";
        // Nothing to report to the user, yet the dialog does not close either.
        QTest::newRow("no change") << 1 << int(AddressTableModel::EditNoChange) << -1 << QString();
    }

    void refusalsShowTheirBoxAndKeepTheDialog() {
        QFETCH(int, purpose);
        QFETCH(int, result);
        QFETCH(int, icon);
        QFETCH(QString, text);
        FakeAddressTableModel model;
        model.createResult = AddressTableModel::EditResult(result);
        EditAddressDialog dialog(purpose);
        DialogWidgets w(dialog);
        dialog.bindModel(&model);
        w.address->setText(SEND_A);
        dialog.show();
        // Must exist before OK is pressed, so that a box raised by the click is already being
        // watched.
        ModalResponder responder;
        w.PressOk();
        // Runs the event loop for a moment, so that boxes are dealt with before the checks and, in
        // the "no change" row, an unwanted one has time to appear.
        QTest::qWait(30);
        QVERIFY(dialog.isVisible());
        // 0 is both QDialog::Rejected and the value before any answer, so it takes the visibility
        // check above to show that the dialog was not cancelled.
        QCOMPARE(dialog.result(), 0);
        // The typed address is not reported as entered until the model has accepted it.
        QVERIFY(dialog.enteredAddress().isEmpty());
        if (icon < 0) {
            QVERIFY(responder.Seen().isEmpty());
            return;
        }
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(int(responder.Seen()[0].icon), icon);
        QCOMPARE(responder.Seen()[0].title, dialog.windowTitle());
        QCOMPARE(responder.Seen()[0].text, text);
        QCOMPARE(responder.Seen()[0].buttons, QStringList{QStringLiteral("OK")});
    }

    void cancelStoresNothing() {
        FakeAddressTableModel model;
        EditAddressDialog dialog(EditAddressDialog::NewSending);
        DialogWidgets w(dialog);
        dialog.bindModel(&model);
        dialog.presetAddress(SEND_A);
        QCOMPARE(w.address->text(), SEND_A);
        dialog.show();
        w.buttons->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(model.createCalls.isEmpty());
        // A preset address is reported even after Cancel, so a filled enteredAddress() does not
        // mean that something was stored; result() tells that.
        QCOMPARE(dialog.enteredAddress(), SEND_A);
    }

    void editLoadsTheRowAndStoresEachField() {
        FakeAddressTableModel model;
        model.addRow(AddressTableRow::RowSending, QStringLiteral("old"), SEND_A);
        EditAddressDialog dialog(EditAddressDialog::EditSending);
        DialogWidgets w(dialog);
        dialog.bindModel(&model);
        // Takes a row number of the bound model, so bindModel() has to come first.
        dialog.loadEntry(0);
        QCOMPARE(w.label->text(), QStringLiteral("old"));
        QCOMPARE(w.address->text(), SEND_A);
        w.label->setText(QStringLiteral("new"));
        dialog.show();
        w.PressOk();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.enteredAddress(), SEND_A);
        QCOMPARE(Rows(model), (QList<Row>{{QStringLiteral("new"), SEND_A, QString()}}));
        // An edit of a sending entry writes no percentage.
        for (const FakeAddressTableModel::EditCall& call : model.editCalls)
            QVERIFY(call.column != AddressTableModel::PercentColumn);
    }

    // The model refuses the new address: the box says why and the dialog stays open instead of closing as if the
    // edit had been stored.
    void refusedEditKeepsTheDialogOpen() {
        FakeAddressTableModel model;
        model.addRow(AddressTableRow::RowSending, QStringLiteral("old"), SEND_A);
        // Answers edits of existing rows, where createResult answers new entries.
        model.editReply = AddressTableModel::EditDuplicateAddress;
        EditAddressDialog dialog(EditAddressDialog::EditSending);
        DialogWidgets w(dialog);
        dialog.bindModel(&model);
        dialog.loadEntry(0);
        w.address->setText(STAKE_B);
        dialog.show();
        ModalResponder responder;
        w.PressOk();
        QTest::qWait(30);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(responder.Seen()[0].title, QStringLiteral("Edit sending address"));
        QCOMPARE(responder.Seen()[0].text, "The entered address \"" + STAKE_B + "\" is already in the address book.");
        QCOMPARE(Rows(model), (QList<Row>{{QStringLiteral("old"), SEND_A, QString()}}));
    }

    void sideStakeMovesWithNewLabelAndPercent_data() {
        QTest::addColumn<bool>("queued");
        QTest::newRow("model follows at once") << false;
        QTest::newRow("model follows the wallet's signal") << true;
    }

    // Starts with "pool" at 10 and "other" at 5, then changes all three fields of "pool". Exactly
    // two rows may remain: "other" with its "5" untouched, and the new address with the new label
    // and 20.25 written as "20.250000". A leftover STAKE_A row, or a new row with the old label or
    // percentage, fails the comparison.
    void sideStakeMovesWithNewLabelAndPercent() {
        QFETCH(bool, queued);
        FakeAddressTableModel model;
        model.addRow(AddressTableRow::RowSideStake, QStringLiteral("pool"), STAKE_A, QStringLiteral("10"));
        model.addRow(AddressTableRow::RowSideStake, QStringLiteral("other"), STAKE_B, QStringLiteral("5"));
        // Set once both rows are in place, so it matters for the dialog's edits and not for the
        // setup.
        model.fQueuedUpdates = queued;
        EditAddressDialog dialog(EditAddressDialog::EditSideStake);
        DialogWidgets w(dialog);
        dialog.bindModel(&model);
        // Looked up by address, so the test does not rely on where the model places the row.
        dialog.loadEntry(model.findAddressRow(STAKE_A));
        QCOMPARE(w.percent->value(), 10.0);
        w.label->setText(QStringLiteral("new pool"));
        w.address->setText(STAKE_NEW);
        w.percent->setValue(20.25);
        dialog.show();
        w.PressOk();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.enteredAddress(), STAKE_NEW);
        // Delivers the queued calls, and with them the model's delayed updates, before the rows
        // are read. The checks above come first on purpose: the dialog must finish without waiting
        // for the table to follow.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(Rows(model), (QList<Row>{{QStringLiteral("other"), STAKE_B, QStringLiteral("5")},
                                          {QStringLiteral("new pool"), STAKE_NEW, QStringLiteral("20.250000")}}));
    }

    void sideStakePercentRefusedBeforeAnythingMoves() {
        FakeAddressTableModel model;
        model.addRow(AddressTableRow::RowSideStake, QStringLiteral("pool"), STAKE_A, QStringLiteral("10"));
        EditAddressDialog dialog(EditAddressDialog::EditSideStake);
        DialogWidgets w(dialog);
        dialog.bindModel(&model);
        dialog.loadEntry(0);
        // Refuses the percentage column alone and only after the row was loaded. If the dialog
        // wrote the address first, the table would already show STAKE_NEW when the refusal came,
        // and the final comparison would fail.
        model.editRepliesByColumn[AddressTableModel::PercentColumn] = AddressTableModel::EditBadPercent;
        w.address->setText(STAKE_NEW);
        // Within the spin box's maximum of 100, so the value is not clamped and the refusal comes
        // from the model.
        w.percent->setValue(99);
        dialog.show();
        ModalResponder responder;
        w.PressOk();
        QTest::qWait(30);
        QVERIFY(dialog.isVisible());
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(responder.Seen()[0].text, QStringLiteral("Percentage exceeds available limit."));
        QCOMPARE(Rows(model), (QList<Row>{{QStringLiteral("pool"), STAKE_A, QStringLiteral("10")}}));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it, at the end.
TOVALINT_GUI_TEST_MAIN(EditAddressDialogTests)
#include "editaddressdialog_tests.moc"
