#include "util/shutdown.h"

#include "util/coreuisignals.h"

std::atomic<bool> fNodeShutdown{false};
std::atomic<bool> fShutdownRequested{false};

void RequestShutdown() { coreUiSignals.RequestQuit(); }

bool ReportInitError(const std::string& strMessage) {
    coreUiSignals.ShowMessageBox(strMessage, TranslateText("Tovalint"), MSGBOX_STARTUP_ERROR);
    return false;
}
