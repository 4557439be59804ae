// What code logs, caught on its way to the console instead of the log file.
#pragma once

#include "util/logging.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

// Runs f with the log sent to standard output and returns the text it logged.
template <typename F> std::string LoggedText(F f) {
    const bool fWasConsole = fLogToConsole;
    fLogToConsole = true;
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    fLogToConsole = fWasConsole;
    return testing::internal::GetCapturedStdout();
}
