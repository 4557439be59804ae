/*
 * Keeps what arrives over D-Bus in the service object, while ServiceOnBus owns the connection
 * through which it arrives. The connection name is fixed, so only one ServiceOnBus should live at
 * a time in a process.
 */
#include "harness/fakenotificationservice.h"

namespace {
const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString CONNECTION_NAME = QStringLiteral("fake-service");
} // namespace

QStringList FakeNotificationService::GetCapabilities() {
    nCapabilityQuestions++;
    return capabilities;
}

uint FakeNotificationService::Notify(const QString& program, uint, const QString& icon, const QString& summary,
                                     const QString& body, const QStringList&, const QVariantMap& hints, int nTimeout) {
    notices.append(ReceivedNotice{program, icon, summary, body, hints, nTimeout});
    // Counted after the append, so the first notice gets id 1 and none gets 0.
    return static_cast<uint>(notices.size());
}

ServiceOnBus::ServiceOnBus(const QString& address, const QStringList& capabilities)
    : connection(QDBusConnection::connectToBus(address, CONNECTION_NAME)), service(capabilities) {
    // When the name is refused, the object is not exported either and fRegistered is false.
    fRegistered = connection.registerService(SERVICE) &&
                  connection.registerObject(PATH, &service, QDBusConnection::ExportAllSlots);
}

ServiceOnBus::~ServiceOnBus() {
    connection.unregisterObject(PATH);
    connection.unregisterService(SERVICE);
    QDBusConnection::disconnectFromBus(CONNECTION_NAME);
}
