#ifndef TOVALINT_TESTS_GUI_HARNESS_PRIVATESESSIONBUS_H
#define TOVALINT_TESTS_GUI_HARNESS_PRIVATESESSIONBUS_H

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A D-Bus session bus of the test's own: dbus-daemon (package dbus-daemon) on a socket in a temporary folder,
// with no services to start, so that a test decides alone what the bus offers. Start() also points
// DBUS_SESSION_BUS_ADDRESS at it; Qt reads that once, when the program first asks for the session bus, so a
// program that uses this does so before anything else touches D-Bus. The daemon ends with the object.
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // False (with the reason) when dbus-daemon is missing or does not start.
    bool Start(QString* error);
    QString Address() const { return address; }

private:
    QTemporaryDir dir;
    QProcess daemon;
    QString address;
};

#endif
