// Shutdown flags and requests that every layer uses; the start-up and shutdown sequences themselves live above.
#pragma once

#include <atomic>
#include <string>

// Set once by the node shutdown; loops and handlers poll it and stop.
extern std::atomic<bool> fNodeShutdown;
// Polled by the block-index loader and the block import, which stop early when it is set.
extern std::atomic<bool> fShutdownRequested;

// Asks the front end to leave its event loop and run the node shutdown (CCoreUiSignals::RequestQuit).
void RequestShutdown();

// Shows a start-up error (modal, caption "Tovalint" translated) and returns false.
bool ReportInitError(const std::string& strMessage);
