#ifndef TOVALINT_TESTS_GUI_HARNESS_GUITEST_H
#define TOVALINT_TESTS_GUI_HARNESS_GUITEST_H

#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <QtTest/QtTest>

// The surroundings of one Qt Test program: a temporary folder that stands in for the home folder, the settings
// (XDG_CONFIG_HOME, so also the autostart folder), the data and cache folders and the runtime folder, made before
// the application exists and removed when the program ends. The session bus is hidden, so that no notice reaches
// the desktop of whoever runs the tests; the offscreen platform is the default.
class GuiTestEnvironment {
public:
    GuiTestEnvironment();
    GuiTestEnvironment(const GuiTestEnvironment&) = delete;
    GuiTestEnvironment& operator=(const GuiTestEnvironment&) = delete;

    // After the QApplication exists: names the settings store as the program does and registers the resources.
    void InitApplication();

    QString HomePath() const { return home.path(); }

private:
    QTemporaryDir home;
};

// Brackets the making of the QApplication: under LeakSanitizer, what the platform integration allocates then
// (screens, cursor) is never freed by Qt and is not ours to report; everything later still is.
void BeginApplicationSetUp();
void EndApplicationSetUp();

// The temporary home of the running test program.
QString GuiTestHome();
// A file of tests/gui/data/ (golden files).
QString GuiTestDataPath(const QString& name);

// Like QTEST_MAIN, on a QApplication inside a GuiTestEnvironment.
#define TOVALINT_GUI_TEST_MAIN(TestObject)                                                                        \
    int main(int argc, char** argv) {                                                                              \
        GuiTestEnvironment environment;                                                                            \
        BeginApplicationSetUp();                                                                                   \
        QApplication app(argc, argv);                                                                              \
        EndApplicationSetUp();                                                                                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                   \
        environment.InitApplication();                                                                             \
        TestObject tc;                                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                      \
    }

#endif
