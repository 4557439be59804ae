// The about dialog: the version placeholder without a model and the client's full version with one, the texts
// a person reads, and OK and Escape closing it.
#include "harness/fakeclientmodel.h"
#include "harness/guitest.h"
#include "harness/screenshot.h"

#include "qt/aboutdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

// Drives the real dialog through child widgets looked up by object name, first with no model and
// then with a fake one, and reads back what the labels show. The second test closes one dialog
// twice, by mouse and by key, and tells the two ways apart by the result code.
class AboutDialogTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void versionWithAndWithoutModel();
    void okAndEscapeClose();
};

void AboutDialogTests::versionWithAndWithoutModel() {
    AboutDialog dialog(nullptr);
    auto* version = dialog.findChild<QLabel*>(QStringLiteral("versionLabel"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Tovalint"));
    QCOMPARE(version->text(), QStringLiteral("0.3.666-beta"));
    // Binding null has to leave the placeholder as it is, neither clearing the label nor reading
    // through the pointer.
    dialog.bindModel(nullptr);
    QCOMPARE(version->text(), QStringLiteral("0.3.666-beta"));
    FakeClientModel model;
    dialog.bindModel(&model);
    // An empty text from the fake would let the next comparison pass on a blank label.
    QVERIFY(!model.fullVersionText().isEmpty());
    QCOMPARE(version->text(), model.fullVersionText());
    QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("label_4"))->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("copyrightLabel"))->text().contains(QStringLiteral("Tovalint")));
    auto* licence = dialog.findChild<QLabel*>(QStringLiteral("label_2"));
    QVERIFY(licence->wordWrap());
    // The links are shown, not followed.
    QVERIFY(!licence->openExternalLinks());
    QVERIFY(!SaveScreenshot(&dialog, QStringLiteral("about")).isEmpty());
}

void AboutDialogTests::okAndEscapeClose() {
    AboutDialog dialog(nullptr);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The same dialog is shown again, so the second close has to replace the Accepted result left
    // by OK.
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

TOVALINT_GUI_TEST_MAIN(AboutDialogTests)
#include "aboutdialog_tests.moc"
