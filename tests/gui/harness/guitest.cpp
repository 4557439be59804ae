/*
 * Moves the test process into a temporary home, so that settings, data and caches placed through
 * the usual variables land there. The environment should be constructed before the application
 * object, since Qt reads the platform plugin's variable when that is made. A QT_QPA_PLATFORM that
 * is already set is kept, while the folder variables are replaced.
 */
#include "harness/guitest.h"

#include "qt/leakchecks.h"
#include "qt/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <cstdio>
#include <cstdlib>

namespace {

// Empty until a GuiTestEnvironment is made; the copy lets GuiTestHome answer without that object.
QString testHome;

void SetEnv(const char* pszName, const QString& value) { ::setenv(pszName, QFile::encodeName(value).constData(), 1); }

} // namespace

GuiTestEnvironment::GuiTestEnvironment() {
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot make the test's temporary home folder\n");
        std::exit(1);
    }
    testHome = home.path();
    const QDir dir(home.path());
    for (const char* pszSub : {"config", "data", "cache", "runtime", "Documents"})
        dir.mkpath(QString::fromLatin1(pszSub));
    // The XDG rules want the runtime folder open to its owner alone, and Qt checks this.
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetEnv("HOME", home.path());
    SetEnv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")));
    SetEnv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")));
    SetEnv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")));
    SetEnv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("runtime")));
    SetEnv("XDG_DOCUMENTS_DIR", dir.filePath(QStringLiteral("Documents")));
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

void GuiTestEnvironment::InitApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tovalint"));
    QCoreApplication::setApplicationName(QStringLiteral("Tovalint-Qt-tests"));
    // Affects only the QSettings objects made after this call.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QDir(home.path()).filePath(QStringLiteral("config")));
    qInitResources();
}

QString GuiTestHome() { return testHome; }

QString GuiTestDataPath(const QString& name) { return QDir(QStringLiteral(TOVALINT_GUI_TEST_DATA_DIR)).filePath(name); }

// Must be matched by EndApplicationSetUp, or the leak checks stay paused.
void BeginApplicationSetUp() { LeakChecks::Pause(); }

void EndApplicationSetUp() { LeakChecks::Resume(); }
