#include "qt/notificator.h"

#include "qt/guiutil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {

const QString NOTIFY_SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString NOTIFY_PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString NOTIFY_INTERFACE = QStringLiteral("org.freedesktop.Notifications");

// The service's urgency levels ("urgency" hint).
constexpr uchar URGENCY_NORMAL = 1;
constexpr uchar URGENCY_CRITICAL = 2;

// Offered when the service runs, or when the bus can start it on the first call.
bool FreedesktopServiceOffered(const QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    if (bus.interface()->isServiceRegistered(NOTIFY_SERVICE)) return true;
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toStringList().contains(NOTIFY_SERVICE);
}

QSystemTrayIcon::MessageIcon TrayIconOf(Notificator::Class cls) {
    switch (cls) {
    case Notificator::NoticeInfo:
        return QSystemTrayIcon::Information;
    case Notificator::NoticeWarning:
        return QSystemTrayIcon::Warning;
    case Notificator::NoticeCritical:
        return QSystemTrayIcon::Critical;
    }
    return QSystemTrayIcon::NoIcon;
}

QString FreedesktopIconName(Notificator::Class cls) {
    switch (cls) {
    case Notificator::NoticeInfo:
        return QStringLiteral("dialog-information");
    case Notificator::NoticeWarning:
        return QStringLiteral("dialog-warning");
    case Notificator::NoticeCritical:
        return QStringLiteral("dialog-error");
    }
    return QString();
}

} // namespace

Notificator::Notificator(const QString& name, QSystemTrayIcon* icon, QWidget* parentWidget)
    : QObject(parentWidget), parent(parentWidget), programName(name), trayIcon(icon) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (FreedesktopServiceOffered(bus)) {
        mode = Freedesktop;
        // Asked once, without waiting: a slow service must not hold up the window.
        auto* watcher = new QDBusPendingCallWatcher(
            bus.asyncCall(QDBusMessage::createMethodCall(NOTIFY_SERVICE, NOTIFY_PATH, NOTIFY_INTERFACE,
                                                         QStringLiteral("GetCapabilities"))),
            this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<QStringList> reply = *call;
            if (reply.isValid()) fBodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
            call->deleteLater();
        });
    } else if (trayIcon && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        mode = TrayBalloon;
    }
}

void Notificator::notify(Class cls, const QString& title, const QString& text, const QIcon& icon, int millisTimeout) {
    switch (mode) {
    case Freedesktop:
        notifyFreedesktop(cls, title, text, icon, millisTimeout);
        break;
    case TrayBalloon:
        trayIcon->showMessage(title, text, TrayIconOf(cls), millisTimeout);
        break;
    case None:
        if (cls == NoticeCritical) {
            // Plain text: a notice can carry texts from outside (a message, an address) that must not be read
            // as markup.
            QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
            box.setTextFormat(Qt::PlainText);
            box.setDefaultButton(QMessageBox::Ok);
            box.exec();
        }
        break;
    }
}

void Notificator::notifyFreedesktop(Class cls, const QString& title, const QString& text, const QIcon& icon,
                                    int millisTimeout) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(NOTIFY_SERVICE, NOTIFY_PATH, NOTIFY_INTERFACE, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(cls == NoticeCritical ? URGENCY_CRITICAL : URGENCY_NORMAL));
    // The service draws the summary as plain text and, when it reads markup, the body as markup (where line
    // breaks stay line breaks).
    const QString body = fBodyMarkup ? GUIUtil::escapeHtml(text) : text;
    const QString iconName = icon.isNull() || icon.name().isEmpty() ? FreedesktopIconName(cls) : icon.name();
    call << programName << quint32(0) << iconName << title << body << QStringList() << hints << qint32(millisTimeout);
    // Sent without waiting for the id it answers with: nothing replaces or closes a notice later.
    QDBusConnection::sessionBus().send(call);
}
