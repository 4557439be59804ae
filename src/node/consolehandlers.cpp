/*
 * Stands in for a user interface by connecting two plain functions to coreUiSignals, so core code
 * can raise those signals without a window.
 */
#include "node/consolehandlers.h"

#include "util/coreuisignals.h"
#include "util/logging.h"

#include <cstdio>

void ConsoleMessageBox(const std::string& strMessage, const std::string& strCaption, int) {
    DebugLogPrintf("%s: %s\n", strCaption.c_str(), strMessage.c_str());
    std::fprintf(stderr, "%s: %s\n", strCaption.c_str(), strMessage.c_str());
}

// Answers without waiting for input, so a payment is not held up.
bool ConsoleAskFee(int64_t, const std::string&) { return true; }

void ConnectConsoleHandlers() {
    coreUiSignals.ShowMessageBox.connect(ConsoleMessageBox);
    coreUiSignals.ConfirmFee.connect(ConsoleAskFee);
}
