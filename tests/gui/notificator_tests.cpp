// Desktop notices without a notification service and without a tray (the offscreen platform has none): a
// critical notice becomes a modal box with its title and text, shown as plain text with one OK button; the others
// are dropped.
#include "harness/guitest.h"
#include "harness/modalresponder.h"

#include "qt/notificator.h"

#include <QPushButton>
#include <QSystemTrayIcon>

class NotificatorTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void criticalNoticeBecomesABox();
    void otherNoticesAreDropped();
    void aTrayIconWithoutATrayIsNoTray();
    void slotsForTheMetaObject();
};

void NotificatorTests::criticalNoticeBecomesABox() {
    QWidget window;
    Notificator notificator(QStringLiteral("Tovalint"), nullptr, &window);
    QCOMPARE(notificator.currentMode(), Notificator::None);

    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    ModalResponder responder([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        format = box->textFormat();
        defaultButton = box->standardButton(box->defaultButton());
        QCOMPARE(box->parentWidget(), &window);
        box->button(QMessageBox::Ok)->click();
    });
    // The text comes from outside (a message, an address): it must show as it is.
    notificator.notify(Notificator::NoticeCritical, QStringLiteral("Low disk space"),
                       QStringLiteral("<b>Only</b> 10 MB are left & the node stops."));
    QCOMPARE(responder.Seen().size(), 1);
    const SeenModal& seen = responder.Seen().first();
    QCOMPARE(seen.title, QStringLiteral("Low disk space"));
    QCOMPARE(seen.text, QStringLiteral("<b>Only</b> 10 MB are left & the node stops."));
    QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(defaultButton, QMessageBox::Ok);
}

void NotificatorTests::otherNoticesAreDropped() {
    QWidget window;
    Notificator notificator(QStringLiteral("Tovalint"), nullptr, &window);
    ModalResponder responder(QMessageBox::Ok);
    notificator.notify(Notificator::NoticeInfo, QStringLiteral("Incoming transaction"), QStringLiteral("1.00 ZORV"));
    notificator.notify(Notificator::NoticeWarning, QStringLiteral("Warning"), QStringLiteral("text"), QIcon(), 500);
    notificator.notify(static_cast<Notificator::Class>(7), QStringLiteral("Unknown class"), QStringLiteral("text"));
    QCoreApplication::processEvents();
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(responder.Seen().isEmpty());
}

void NotificatorTests::aTrayIconWithoutATrayIsNoTray() {
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QWidget window;
    QSystemTrayIcon trayIcon(QIcon(QStringLiteral(":/icons/tovalint-32")));
    Notificator notificator(QStringLiteral("Tovalint"), &trayIcon, &window);
    QCOMPARE(notificator.currentMode(), Notificator::None);
    ModalResponder responder(QMessageBox::Ok);
    notificator.notify(Notificator::NoticeCritical, QStringLiteral("Title"), QStringLiteral("Text"));
    QCOMPARE(responder.Seen().size(), 1);
}

// Callers connect to the slot by its signature, with and without the time-out and the icon.
void NotificatorTests::slotsForTheMetaObject() {
    const QMetaObject* meta = &Notificator::staticMetaObject;
    QVERIFY(meta->indexOfSlot("notify(Notificator::Class,QString,QString,QIcon,int)") >= 0);
    QVERIFY(meta->indexOfSlot("notify(Notificator::Class,QString,QString,QIcon)") >= 0);
    QVERIFY(meta->indexOfSlot("notify(Notificator::Class,QString,QString)") >= 0);
    QCOMPARE(QMetaEnum::fromType<Notificator::Class>().valueToKey(Notificator::NoticeCritical), "NoticeCritical");
}

TOVALINT_GUI_TEST_MAIN(NotificatorTests)
#include "notificator_tests.moc"
