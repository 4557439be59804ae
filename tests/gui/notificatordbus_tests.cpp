// Desktop notices through the freedesktop notification service, on a session bus of the test's own with a fake
// service: what the service receives (program, summary, escaped body, urgency, icon name, time-out), a service
// that reads no markup getting the body as it is, and a bus without the service falling back to the box rules.
#include "harness/fakenotificationservice.h"
#include "harness/guitest.h"
#include "harness/modalresponder.h"
#include "harness/privatesessionbus.h"

#include "qt/notificator.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");

} // namespace

// The bus is a member, so one private bus serves the whole run: initTestCase starts it, and each
// test then puts its own fake service on it, or none. A Notificator picks its mode while it is
// being built, so the fake has to be registered before that.
class NotificatorDBusTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void noticesReachTheService();
    void aServiceWithoutMarkupGetsThePlainBody();
    void aBusWithoutTheServiceFallsBack();

private:
    PrivateSessionBus bus;
};

void NotificatorDBusTests::initTestCase() {
    QString error;
    // A skip in initTestCase skips all the tests of the class, so a machine that cannot start a
    // bus reports no failure.
    if (!bus.Start(&error)) QSKIP(qPrintable("no private session bus: " + error));
    // Qt makes the shared session connection on first use and then keeps it, so the first call has
    // to come after Start.
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void NotificatorDBusTests::noticesReachTheService() {
    // Declared before the notificator, the fake is on the bus when the mode is chosen and leaves
    // it only after the notificator is gone.
    ServiceOnBus fake(bus.Address(), {QStringLiteral("body"), QStringLiteral("body-markup")});
    QVERIFY(fake.fRegistered);
    QWidget window;
    Notificator notificator(QStringLiteral("Tovalint"), nullptr, &window);
    QCOMPARE(notificator.currentMode(), Notificator::Freedesktop);
    // The question about capabilities travels through the event loop, so the test waits for it
    // before it sends a notice. The count of 1 also shows that it is asked once.
    QTRY_COMPARE(fake.service.nCapabilityQuestions, 1);

    ModalResponder responder(QMessageBox::Ok);
    notificator.notify(Notificator::NoticeCritical, QStringLiteral("Payment <received>"),
                       QStringLiteral("1.50 ZORV from <b>Alice</b> & co\nsecond line"));
    notificator.notify(Notificator::NoticeInfo, QStringLiteral("Info"), QStringLiteral("text"), QIcon(), 2500);
    // The notices arrive through the event loop too. Both are awaited before the list is indexed.
    QTRY_COMPARE(fake.service.notices.size(), 2);

    const ReceivedNotice& critical = fake.service.notices[0];
    QCOMPARE(critical.program, QStringLiteral("Tovalint"));
    QCOMPARE(critical.summary, QStringLiteral("Payment <received>"));
    // Only the body is escaped; the summary above arrives with its angle brackets, and the line
    // break in the body stays a line break.
    QCOMPARE(critical.body, QStringLiteral("1.50 ZORV from &lt;b&gt;Alice&lt;/b&gt; &amp; co\nsecond line"));
    QCOMPARE(critical.hints.value(QStringLiteral("urgency")).toInt(), 2);
    QCOMPARE(critical.icon, QStringLiteral("dialog-error"));
    // The first call gave no time-out, so this is the default of notify; the second notice carries
    // its own 2500.
    QCOMPARE(critical.nTimeout, 10000);

    const ReceivedNotice& info = fake.service.notices[1];
    QCOMPARE(info.hints.value(QStringLiteral("urgency")).toInt(), 1);
    QCOMPARE(info.icon, QStringLiteral("dialog-information"));
    QCOMPARE(info.nTimeout, 2500);

    // Nothing is shown in the window itself.
    QVERIFY(responder.Seen().isEmpty());
}

void NotificatorDBusTests::aServiceWithoutMarkupGetsThePlainBody() {
    ServiceOnBus fake(bus.Address(), {QStringLiteral("body")});
    QVERIFY(fake.fRegistered);
    QWidget window;
    Notificator notificator(QStringLiteral("Tovalint"), nullptr, &window);
    // Whether the body is escaped depends on the capabilities, and this list has no body-markup.
    // Waiting here makes sure that notify already works with the plain form.
    QTRY_VERIFY(!notificator.bodyIsMarkup());
    notificator.notify(Notificator::NoticeWarning, QStringLiteral("Warning"), QStringLiteral("a < b & c"));
    QTRY_COMPARE(fake.service.notices.size(), 1);
    QCOMPARE(fake.service.notices[0].body, QStringLiteral("a < b & c"));
    QCOMPARE(fake.service.notices[0].icon, QStringLiteral("dialog-warning"));
}

void NotificatorDBusTests::aBusWithoutTheServiceFallsBack() {
    // This holds only if the fakes of the earlier tests left the bus with their scope; a leftover
    // one would give the Freedesktop mode below.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(SERVICE));
    QWidget window;
    Notificator notificator(QStringLiteral("Tovalint"), nullptr, &window);
    QCOMPARE(notificator.currentMode(), Notificator::None);
    ModalResponder responder(QMessageBox::Ok);
    notificator.notify(Notificator::NoticeCritical, QStringLiteral("Title"), QStringLiteral("Text"));
    QCOMPARE(responder.Seen().size(), 1);
    QCOMPARE(responder.Seen().first().text, QStringLiteral("Text"));
}

TOVALINT_GUI_TEST_MAIN(NotificatorDBusTests)
#include "notificatordbus_tests.moc"
