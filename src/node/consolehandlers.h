// The core-to-interface handlers of the headless node: messages go to the log and standard error, and every
// fee question is answered yes. The desktop program connects its own handlers instead.
#pragma once

#include <cstdint>
#include <string>

// Writes "caption: message" to the log and to standard error.
void ConsoleMessageBox(const std::string& strMessage, const std::string& strCaption, int nStyle);
// Accepts every fee: a headless node has nobody to ask.
bool ConsoleAskFee(int64_t nFeeRequired, const std::string& strCaption);
// Connects both to the hub (once, before start-up).
void ConnectConsoleHandlers();
