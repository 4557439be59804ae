/*
 * Runs dbus-daemon as a child process on a configuration written into a temporary folder. Start()
 * finds the program, writes the file, launches the daemon, waits for the address it prints and
 * exports that address. A step that fails stores its reason through error, which must point to a
 * string, and returns before the environment variable is changed.
 */
#include "harness/privatesessionbus.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>

namespace {

// A session bus that anyone on it may use and own names on, without service files.
const char BUS_CONFIG[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

constexpr int START_TIMEOUT_MS = 10000;

} // namespace

PrivateSessionBus::~PrivateSessionBus() {
    if (daemon.state() != QProcess::NotRunning) {
        daemon.terminate();
        if (!daemon.waitForFinished(START_TIMEOUT_MS)) daemon.kill();
        // Waits for the process to be gone before the members are destroyed, the folder with the
        // socket last of them.
        daemon.waitForFinished(START_TIMEOUT_MS);
    }
}

bool PrivateSessionBus::Start(QString* error) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        *error = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    if (!dir.isValid()) {
        *error = QStringLiteral("no temporary folder for the bus");
        return false;
    }
    const QString configPath = QDir(dir.path()).filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(QString::fromLatin1(BUS_CONFIG).arg(dir.path()).toUtf8()) < 0) {
        *error = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    // Closing flushes the file, so the daemon reads the whole configuration.
    config.close();
    // Without a fork the daemon stays the direct child of this QProcess, so state() and
    // terminate() act on the daemon itself.
    daemon.start(program, {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(START_TIMEOUT_MS)) {
        *error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    // It prints its address as its first line once it listens.
    while (!daemon.canReadLine()) {
        // The limit counts anew for each wait. A daemon that exits early also ends the wait with
        // false, and its error output becomes part of the reason.
        if (!daemon.waitForReadyRead(START_TIMEOUT_MS)) {
            *error = QStringLiteral("dbus-daemon printed no address: ") +
                     QString::fromLocal8Bit(daemon.readAllStandardError());
            return false;
        }
    }
    address = QString::fromLatin1(daemon.readLine()).trimmed();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.toLatin1().constData(), 1);
    return true;
}
