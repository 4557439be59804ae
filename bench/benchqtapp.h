// The one application object of the benchmarks that need Qt: a QApplication on the offscreen platform, made on
// first use and kept for the process, so that benchmarks of widgets and of models can run in one program.
#pragma once

#include <QApplication>

#include <cstdlib>

inline void EnsureBenchApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char szName[] = "tovalint_bench";
    static char* argv[] = {szName, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* const app = new QApplication(argc, argv);
    (void)app;
}
