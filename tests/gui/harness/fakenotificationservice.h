#ifndef TOVALINT_TESTS_GUI_HARNESS_FAKENOTIFICATIONSERVICE_H
#define TOVALINT_TESTS_GUI_HARNESS_FAKENOTIFICATIONSERVICE_H

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One notice as the desktop's notification service received it.
struct ReceivedNotice {
    QString program, icon, summary, body;
    QVariantMap hints;
    int nTimeout;
};

// The freedesktop notification service as a desktop runs it, reduced to what the program uses.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit FakeNotificationService(QStringList capabilityList) : capabilities(std::move(capabilityList)) {}

    QList<ReceivedNotice> notices;
    int nCapabilityQuestions = 0;

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString& program, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int nTimeout);

private:
    QStringList capabilities;
};

// The fake service on a bus connection of its own (a PrivateSessionBus's address), as another process would be.
// Register it before the Notificator under test is made: the notificator looks for the service once.
class ServiceOnBus {
public:
    ServiceOnBus(const QString& address, const QStringList& capabilities);
    ~ServiceOnBus();
    ServiceOnBus(const ServiceOnBus&) = delete;
    ServiceOnBus& operator=(const ServiceOnBus&) = delete;

    QDBusConnection connection;
    FakeNotificationService service;
    bool fRegistered = false;
};

#endif
