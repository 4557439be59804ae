#ifndef TOVALINT_QT_NOTIFICATOR_H
#define TOVALINT_QT_NOTIFICATOR_H

#include <QIcon>
#include <QObject>
#include <QString>

class QSystemTrayIcon;
class QWidget;

// Desktop notices (an incoming payment, a message, a warning). On a desktop whose session bus offers the
// freedesktop notification service they go there; else to the tray icon's balloon when the tray supports one;
// else only critical notices are shown, as a modal box on the parent window, and the others are dropped.
class Notificator : public QObject {
    Q_OBJECT

public:
    enum Class { NoticeInfo = 0, NoticeWarning = 1, NoticeCritical = 2 };
    Q_ENUM(Class)

    enum Mode { None, Freedesktop, TrayBalloon };

    // The tray icon is not owned and may be null.
    Notificator(const QString& programName, QSystemTrayIcon* trayIcon, QWidget* parent);

    Mode currentMode() const { return mode; }
    // Whether notice bodies are escaped for a service that reads markup (the service's answer comes later).
    bool bodyIsMarkup() const { return fBodyMarkup; }

public Q_SLOTS:
    // Texts are shown as plain text everywhere; the icon is used by the freedesktop service only.
    void notify(Notificator::Class cls, const QString& title, const QString& text, const QIcon& icon = QIcon(),
                int millisTimeout = 10000);

private:
    void notifyFreedesktop(Class cls, const QString& title, const QString& text, const QIcon& icon, int millisTimeout);

    QWidget* parent;
    QString programName;
    Mode mode = None;
    QSystemTrayIcon* trayIcon;
    // Whether the service reads markup in a notice's body; until it has said, the body is escaped as if it did.
    bool fBodyMarkup = true;
};

#endif
