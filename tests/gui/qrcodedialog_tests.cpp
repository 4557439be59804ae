// The QR code dialog: the payment URI of its fields (percent-encoding, the amount in whole coins, the limit and
// one past it), the code it draws (libqrencode's modules with a four-module border, shown at 300 and saved at
// 256 pixels, decoded back by zbarimg), and what it refuses: an invalid amount, a URI too long, a failed encoding
// and a failed save.
#include "harness/fakeoptionsmodel.h"
#include "harness/filedialogstub.h"
#include "harness/guitest.h"
#include "harness/modalresponder.h"
#include "harness/screenshot.h"

#include "qt/ardlumeamountfield.h"
#include "qt/ardlumeunits.h"
#include "qt/invalidlook.h"
#include "qt/qrcodedialog.h"
#include "qt/qvaluecombobox.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <qrencode.h>

namespace {

// Edits the fields of a QRCodeDialog as a user would and reads back the URI text, the drawn code
// and the state of the Save As button. Each test makes its own dialog and reaches the widgets
// through QrWidgets; an edit redraws the code at once, so most checks follow it directly. The
// saving tests put a FileDialogStub in place of the file dialog and let a ModalResponder record
// the message boxes, both set up before the click. FailingEncoderDialog overrides the encoding
// step to reach the one error that input can't provoke.
const QString ADDRESS = QStringLiteral("TQmvDsTe9aLuBGxVbWSFjvPUBCAhdqr6Ha");

// The dialog's widgets, by the object names of its form.
struct QrWidgets {
    // The pointers belong to the dialog, which must outlive this struct. findChild gives null for
    // a name or type that the form doesn't have, so the check reports a renamed widget here before
    // a test uses the pointer.
    explicit QrWidgets(QRCodeDialog& dialog)
        : code(dialog.findChild<QLabel*>("lblQRCode")), uri(dialog.findChild<QPlainTextEdit*>("outUri")),
          request(dialog.findChild<QCheckBox*>("chkReqPayment")), amountLabel(dialog.findChild<QLabel*>("lblAmount")),
          amount(dialog.findChild<ArdlumeAmountField*>("lnReqAmount")), label(dialog.findChild<QLineEdit*>("lnLabel")),
          message(dialog.findChild<QLineEdit*>("lnMessage")), saveAs(dialog.findChild<QPushButton*>("btnSaveAs")) {
        QVERIFY(code && uri && request && amountLabel && amount && label && message && saveAs);
    }
    // Looked up by type, since this box sits inside the amount field and not directly on the form.
    QDoubleSpinBox* AmountBox() const { return amount->findChild<QDoubleSpinBox*>(); }
    QValueComboBox* UnitBox() const { return amount->findChild<QValueComboBox*>(); }
    QLabel* code;
    QPlainTextEdit* uri;
    QCheckBox* request;
    QLabel* amountLabel;
    ArdlumeAmountField* amount;
    QLineEdit* label;
    QLineEdit* message;
    QPushButton* saveAs;
};

// A dialog whose encoder fails once told to, as libqrencode does when it runs out of memory.
class FailingEncoderDialog : public QRCodeDialog {
public:
    using QRCodeDialog::QRCodeDialog;
    // Can be set only once the dialog exists. A code drawn by the base constructor uses the base
    // encoder, because an override isn't in effect until the base is built.
    bool fFail = false;

protected:
    bool encodeSymbol(const QByteArray& data, int& width, QByteArray& modules) const override {
        // Leaves width and modules untouched, so the dialog has to go by the return value alone.
        if (fFail) return false;
        return QRCodeDialog::encodeSymbol(data, width, modules);
    }
};

// Compared word for word with what the dialog shows, so a change of its wording has to be made
// here too.
const QString TOO_LONG = QStringLiteral("Resulting URI too long, try to reduce the text for label / message.");
const QString BAD_AMOUNT = QStringLiteral("The entered amount is invalid, please check.");

} // namespace

class QRCodeDialogTests : public QObject {
    Q_OBJECT

private slots:
    void uriOfTheFields_data() {
        QTest::addColumn<QString>("amount"); // empty: request not checked
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected"); // after the address

        QTest::newRow("address alone") << QString() << 0 << QString() << QString() << QString();
        // Unit 1 is a thousandth of a coin: 1500 / 1000 = 1.5, written with at least two decimals
        // as "1.50".
        QTest::newRow("whole coins from mZORV") << "1500" << 1 << QString() << QString() << "?amount=1.50";
        QTest::newRow("eight decimals") << "0.00000001" << 0 << QString() << QString() << "?amount=0.00000001";
        QTest::newRow("label and message") << QString() << 0 << "Shop A"
                                           << "Thanks"
                                           << "?label=Shop%20A&message=Thanks";
        QTest::newRow("amount then label") << "2" << 0 << "Shop A" << QString() << "?amount=2.00&label=Shop%20A";
        QTest::newRow("message alone") << QString() << 0 << QString() << "Thanks"
                                       << "?message=Thanks";
        // The encoding works on UTF-8 bytes: é becomes C3 A9 and the euro sign E2 82 AC.
        QTest::newRow("UTF-8 bytes") << QString() << 0 << QString::fromUtf8("caf\u00e9 \u20ac") << QString()
                                     << "?label=caf%C3%A9%20%E2%82%AC";
        // Left as they are, "&", "=" or "#" would end the value or the query for a reader of the
        // URI. "%" becomes %25, so that it isn't taken for the start of an escape.
        QTest::newRow("separators encoded") << QString() << 0 << "a&b=c?d#e"
                                            << "50%+/"
                                            << "?label=a%26b%3Dc%3Fd%23e&message=50%25%2B%2F";
        // The unreserved characters of the URI standard; encoding them would only use up the
        // limited length.
        QTest::newRow("unreserved kept") << QString() << 0 << "Az09-._~" << QString() << "?label=Az09-._~";
    }

    void uriOfTheFields() {
        QFETCH(QString, amount);
        QFETCH(int, unit);
        QFETCH(QString, label);
        QFETCH(QString, message);
        QFETCH(QString, expected);

        QRCodeDialog dialog(ADDRESS, label, true);
        QrWidgets w(dialog);
        if (!amount.isEmpty()) {
            // The amount field stays disabled until the box is checked, so this comes first. The
            // unit is chosen before the text so that the number is entered in that unit.
            w.request->click();
            QVERIFY(w.amount->isEnabled());
            w.amount->selectUnit(unit);
            w.amount->setAmountText(amount);
        }
        w.message->setText(message);

        // The text shown and the URI built from the fields are compared separately, because the
        // code and the text must not drift apart.
        QCOMPARE(w.uri->toPlainText(), "tovalint:" + ADDRESS + expected);
        QCOMPARE(dialog.buildUri(), "tovalint:" + ADDRESS + expected);
        QVERIFY(w.saveAs->isEnabled());
        QVERIFY(!dialog.codeImage().isNull());
        // The shown size is fixed, whatever number of modules the URI needs.
        QCOMPARE(w.code->pixmap(Qt::ReturnByValue).size(), QSize(300, 300));
    }

    // The prefix has 9 + 34 + 7 = 50 characters, so 205 "x" reach the limit of 255 exactly and one
    // more makes 256. The limit counts encoded characters, not typed ones.
    void limitAndOnePast() {
        QRCodeDialog dialog(ADDRESS, QString(), false);
        QrWidgets w(dialog);
        const QString prefix = "tovalint:" + ADDRESS + "?label=";
        const QString fill(QRCodeDialog::MAX_URI_LENGTH - prefix.length(), QLatin1Char('x'));
        w.label->setText(fill);
        QCOMPARE(w.uri->toPlainText(), prefix + fill);
        QCOMPARE(w.uri->toPlainText().length(), 255);
        QVERIFY(w.saveAs->isEnabled());
        QVERIFY(!dialog.codeImage().isNull());

        w.label->setText(fill + "x");
        // The message takes the place of the code. URI text, image and Save As must go with it, or
        // an outdated code could still be copied or saved.
        QCOMPARE(w.code->text(), TOO_LONG);
        QVERIFY(w.code->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(w.uri->toPlainText().isEmpty());
        QVERIFY(!w.saveAs->isEnabled());
        QVERIFY(dialog.codeImage().isNull());

        // One encoded character is three: a blank pushes a URI of 253 characters past the limit.
        w.label->setText(fill.left(fill.length() - 2) + " ");
        QCOMPARE(w.code->text(), TOO_LONG);
        w.label->setText(fill.left(fill.length() - 2));
        QVERIFY(w.saveAs->isEnabled());
        // The way back matters too: once the URI fits again, the error text must be gone.
        QVERIFY(w.code->text().isEmpty());
    }

    void invalidAmountAndUnchecking() {
        QRCodeDialog dialog(ADDRESS, QStringLiteral("Shop"), true);
        QrWidgets w(dialog);
        QCOMPARE(w.label->text(), QStringLiteral("Shop"));
        QVERIFY(!w.amount->isEnabled());

        // Checking the box redraws by itself, so the empty amount is reported before anything is
        // typed.
        w.request->click(); // empty amount
        QCOMPARE(w.code->text(), BAD_AMOUNT);
        QVERIFY(w.uri->toPlainText().isEmpty());
        QVERIFY(!w.saveAs->isEnabled());
        QCOMPARE(w.AmountBox()->styleSheet(), InvalidLookStyleSheet());

        // Zero is refused like an empty field: a request needs an amount above it.
        w.amount->setAmountText(QStringLiteral("0"));
        QCOMPARE(w.code->text(), BAD_AMOUNT);

        // The "0" is still in the field, but it counts only while the box is checked.
        w.request->click(); // unchecked: no amount, the field looks valid again
        QVERIFY(!w.amount->isEnabled());
        QCOMPARE(w.AmountBox()->styleSheet(), QString());
        QCOMPARE(w.uri->toPlainText(), "tovalint:" + ADDRESS + "?label=Shop");
        QVERIFY(w.saveAs->isEnabled());
    }

    void withoutRequestNoAmountRow() {
        QRCodeDialog dialog(ADDRESS, QString(), false);
        QrWidgets w(dialog);
        // isVisible is false for children of a dialog that isn't shown, so the check on the label
        // needs this. isHidden tells whether a widget was hidden itself.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), ADDRESS);
        QVERIFY(w.request->isHidden());
        QVERIFY(w.amountLabel->isHidden());
        QVERIFY(w.amount->isHidden());
        QVERIFY(w.label->isVisible());
        // Even a valid amount must not reach the URI while the request box is unchecked.
        w.amount->setAmountText(QStringLiteral("5"));
        QCOMPARE(w.uri->toPlainText(), "tovalint:" + ADDRESS);
        // Either way of keeping the user from typing into the URI will do.
        QVERIFY(w.uri->isReadOnly() || !(w.uri->textInteractionFlags() & Qt::TextEditable));
    }

    void unitFollowsOptions() {
        FakeOptionsModel options;
        // Set before bindModel, so the first check shows that binding takes over the current unit;
        // the change after it tests the signal.
        options.nUnit = ArdlumeUnits::MilliZorv;
        QRCodeDialog dialog(ADDRESS, QString(), true);
        QrWidgets w(dialog);
        dialog.bindModel(&options);
        QCOMPARE(w.UnitBox()->currentValue().toInt(), int(ArdlumeUnits::MilliZorv));
        options.SetDisplayUnit(ArdlumeUnits::MicroZorv);
        QCOMPARE(w.UnitBox()->currentValue().toInt(), int(ArdlumeUnits::MicroZorv));
        w.request->click();
        w.amount->setAmountText(QStringLiteral("250"));
        // 250 millionths of a coin are 0.00025: decimals beyond the second appear only as far as
        // they are needed.
        QCOMPARE(w.uri->toPlainText(), "tovalint:" + ADDRESS + "?amount=0.00025");
    }

    // The image is libqrencode's symbol, module for module, inside a white border of four modules.
    void imageIsTheSymbolWithItsBorder() {
        QRCodeDialog dialog(ADDRESS, QString::fromUtf8("K\u00e4se"), false);
        const QByteArray uri = dialog.buildUri().toUtf8();
        // Version 0 lets the library pick the smallest symbol that fits, and the final 1 keeps
        // upper and lower case apart. The arguments must match the dialog's own encoding, or the
        // modules would differ though both codes are valid.
        QRcode* symbol = QRcode_encodeString(uri.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
        QVERIFY(symbol);
        const int width = symbol->width;
        const QImage image = dialog.codeImage();
        // One pixel per module plus four at each side: a symbol 21 modules wide gives an image of
        // 29 by 29.
        QCOMPARE(image.size(), QSize(width + 8, width + 8));
        int nMismatches = 0;
        for (int y = 0; y < width + 8; ++y) {
            for (int x = 0; x < width + 8; ++x) {
                const bool fInside = x >= 4 && y >= 4 && x < width + 4 && y < width + 4;
                // The modules lie row by row, one byte each, and the lowest bit tells dark from
                // light. Pixel (4, 4) is module 0, and pixel (4, 5) is module number width.
                const bool fDark = fInside && (symbol->data[(y - 4) * width + (x - 4)] & 1);
                // The mask removes the alpha byte, so that only the color is compared.
                if ((image.pixel(x, y) & 0xffffff) != (fDark ? 0x000000u : 0xffffffu)) ++nMismatches;
            }
        }
        // Mismatches are counted and compared after this, because a QCOMPARE failing inside the
        // loop would return and leak the symbol.
        QRcode_free(symbol);
        QCOMPARE(nMismatches, 0);
    }

    void savedPngDecodesBack_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        // The first four letters of the row name go into the file name, so new rows need a
        // different start.
        QTest::newRow("short") << "Shop" << QString();
        // Encoded, this makes a URI of 229 characters: long enough for many small modules, yet
        // within the limit of 255.
        QTest::newRow("long, high version")
            << QString(120, QLatin1Char('w')) << QString::fromUtf8("Danke sch\u00f6n & bis bald");
    }

    void savedPngDecodesBack() {
        QFETCH(QString, label);
        QFETCH(QString, message);
        QRCodeDialog dialog(ADDRESS, label, true);
        QrWidgets w(dialog);
        w.request->click();
        w.amount->setAmountText(QStringLiteral("12.5"));
        w.message->setText(message);
        const QString uri = w.uri->toPlainText();
        QVERIFY(!uri.isEmpty());

        const QString base = GuiTestHome() + "/code-" + QString::fromLatin1(QTest::currentDataTag()).left(4);
        // Must exist before the click, or a real file dialog would open and wait for a user.
        FileDialogStub stub(base); // no suffix: ".png" is added
        ModalResponder responder;
        w.saveAs->click();
        // A successful save says nothing: a message box would have been recorded.
        QVERIFY(responder.Seen().isEmpty());
        QCOMPARE(stub.Calls().size(), 1);
        QCOMPARE(stub.LastCall().caption, QStringLiteral("Save QR Code"));
        QCOMPARE(stub.LastCall().filter, QStringLiteral("PNG Images (*.png)"));
        const QString path = base + ".png";
        QImage saved;
        QVERIFY(saved.load(path, "PNG"));
        QCOMPARE(saved.size(), QSize(256, 256));

        const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        // Placed after the checks of the saved file, so they still run where the decoder isn't
        // installed.
        if (zbarimg.isEmpty()) QSKIP("zbarimg (zbar-tools) is not installed");
        QProcess decoder;
        // "--raw" leaves out the type of code that zbarimg otherwise prints before the text, and
        // "-q" drops its summary.
        decoder.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
        QVERIFY(decoder.waitForFinished(30000));
        QCOMPARE(decoder.exitCode(), 0);
        // trimmed() removes the line end that the decoder adds.
        QCOMPARE(QString::fromUtf8(decoder.readAllStandardOutput()).trimmed(), uri);
    }

    void cancelledSaveWritesNothing() {
        QRCodeDialog dialog(ADDRESS, QString(), false);
        QrWidgets w(dialog);
        // An empty path is what a cancelled file dialog returns.
        FileDialogStub stub{QString()};
        ModalResponder responder;
        w.saveAs->click();
        QCOMPARE(stub.Calls().size(), 1);
        // Leaves time for a message box that would open after the click.
        QTest::qWait(50);
        QVERIFY(responder.Seen().isEmpty());
    }

    void failedSaveIsReported() {
        QRCodeDialog dialog(ADDRESS, QString(), false);
        QrWidgets w(dialog);
        // The parent folder doesn't exist, so the write can't succeed. The name already ends in
        // ".png", so the message shows the path unchanged.
        const QString path = GuiTestHome() + "/no-such-folder/code.png";
        FileDialogStub stub(path);
        ModalResponder responder;
        w.saveAs->click();
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(responder.Seen()[0].icon, QMessageBox::Critical);
        QCOMPARE(responder.Seen()[0].title, QStringLiteral("Save QR Code"));
        QCOMPARE(responder.Seen()[0].text, "Could not write to file " + path + ".");
        QCOMPARE(responder.Seen()[0].buttons, QStringList{QStringLiteral("OK")});
    }

    // A failed encoding leaves no code behind that Save As could still write.
    void failedEncodingDropsTheCode() {
        FailingEncoderDialog dialog(ADDRESS, QString(), false);
        QrWidgets w(dialog);
        // Proves that there is a good code to drop before the encoder is made to fail.
        QVERIFY(w.saveAs->isEnabled());
        dialog.fFail = true;
        w.label->setText(QStringLiteral("Shop"));
        QCOMPARE(w.code->text(), QStringLiteral("Error encoding URI into QR Code."));
        QVERIFY(w.code->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(dialog.codeImage().isNull());
        QVERIFY(w.uri->toPlainText().isEmpty());
        QVERIFY(!w.saveAs->isEnabled());
        dialog.fFail = false;
        // The text has to differ from the last one, as QLineEdit signals no change for equal text
        // and nothing would be encoded again.
        w.label->setText(QStringLiteral("Shop!"));
        QVERIFY(w.saveAs->isEnabled());
        QVERIFY(!dialog.codeImage().isNull());
    }

    void screenshot() {
        FakeOptionsModel options;
        QRCodeDialog dialog(ADDRESS, QStringLiteral("Coffee shop"), true);
        dialog.bindModel(&options);
        QrWidgets w(dialog);
        w.request->click();
        w.amount->setAmountText(QStringLiteral("12.5"));
        w.message->setText(QStringLiteral("Order 42"));
        // The window has to be exposed before it is captured, so that it is laid out and painted.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!SaveScreenshot(&dialog, QStringLiteral("qrcodedialog")).isEmpty());
    }
};

// As the class with Q_OBJECT sits in this .cpp file, the moc output is included right below.
TOVALINT_GUI_TEST_MAIN(QRCodeDialogTests)
#include "qrcodedialog_tests.moc"
