// The node's log "debug.log", error reports, printf-style formatting and the exception report.
//
// Log file: plain text, appended to and never rewritten while the node runs. With -logtimestamps a line that
// starts after a message whose format ended in a newline begins with the UTC time as "%x %H:%M:%S" and one
// space; a message whose format has no final newline continues the current line without a time.
//
// Exception report (each line ends in seven spaces before its newline):
//   "EXCEPTION: " type "       \n" what() "       \n" executable " in " place "       \n"
// or, for an exception of unknown type:
//   "UNKNOWN EXCEPTION       \n" executable " in " place "       \n"
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#define TOVALINT_PRINTF_FORMAT(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))

// Logging switches, set once by start-up from -printtoconsole, -printtodebugger, -logtimestamps, -debug and
// -debugnet.
extern std::atomic<bool> fLogToConsole;      // standard output instead of the file
extern std::atomic<bool> fLogToDebugger;     // the debugger channel (standard error here) instead of the file
extern std::atomic<bool> fTimestampLogLines; // time at the start of each line of the file
extern std::atomic<bool> fVerboseLog;        // callers log their verbose messages only when set
extern std::atomic<bool> fVerboseNetLog;     // -debugnet (and -debug): the network's verbose messages

// Writes a message to the log; returns the characters written to the console or the file (0 when neither got
// it). A log file that cannot be opened drops the message; the next call tries again. Under a CLogCaptureScope
// the message goes to the capture instead, and the count is its length.
int DebugLogPrintf(const char* pszFormat, ...) TOVALINT_PRINTF_FORMAT(1, 2);

// Messages kept aside instead of written, to be written later where the work that logged them stands in the order
// of the whole: work run side by side on several threads (the script checks of a block) logs as if it had run
// one piece after another.
class CCapturedLog {
public:
    bool empty() const { return vMessages.empty(); }
    // Writes the messages to the log in their order, each as DebugLogPrintf would have written it then; the
    // capture keeps them.
    void Write() const;
    // The first message logged as an error ("ERROR: " and its text, as ReportError writes it), without that
    // prefix and its line end; empty when there was none. The failed check that logged first says why.
    std::string FirstError() const;

private:
    friend int DebugLogPrintf(const char* pszFormat, ...);
    struct Message {
        std::string text;
        bool fEndsLine; // its format ended in a newline: the next message starts a line
    };
    std::vector<Message> vMessages;
};

// While it lives, every message the thread that made it logs goes into the capture instead of the log; the
// innermost of nested scopes takes them. A scope whose capture is never written keeps its messages quiet.
class CLogCaptureScope {
public:
    explicit CLogCaptureScope(CCapturedLog& capture);
    ~CLogCaptureScope();
    CLogCaptureScope(const CLogCaptureScope&) = delete;
    CLogCaptureScope& operator=(const CLogCaptureScope&) = delete;

private:
    CCapturedLog* pOuter;
};

// Logs "ERROR: " and the message, and returns false, so that a check can fail and log in one step.
bool ReportError(const char* pszFormat, ...) TOVALINT_PRINTF_FORMAT(1, 2);

// printf into a string of any length. The 64-bit conversions are PRId64, PRIu64 and PRIx64 from <cinttypes>.
// Throws std::bad_alloc when the text does not fit in memory and std::length_error when the C runtime cannot
// format it at all (an invalid multibyte text, or a result beyond INT_MAX characters).
std::string FormatString(const char* pszFormat, ...) TOVALINT_PRINTF_FORMAT(1, 2);
std::string FormatStringV(const char* pszFormat, va_list args) TOVALINT_PRINTF_FORMAT(1, 0);
template <typename... Args> std::string FormatStringFromString(const std::string& strFormat, Args... args) {
    return FormatString(strFormat.c_str(), args...);
}

// printf straight to a C stream; returns the character count.
int PrintToFile(FILE* file, const char* pszFormat, ...) TOVALINT_PRINTF_FORMAT(2, 3);

// The exception report for pex (nullptr: an exception of unknown type) caught in the place pszPlace, such as
// "ProcessMessages()".
std::string FormatExceptionText(const std::exception* pex, const char* pszPlace);

// Called from a catch clause: logs the report under a banner, writes it to standard error, keeps it as the
// status warning, and rethrows the exception being handled (first) or returns (second).
[[noreturn]] void LogExceptionAndRethrow(const std::exception* pex, const char* pszPlace);
void LogExceptionAndContinue(const std::exception* pex, const char* pszPlace);

// Name of the log file inside the network-specific data directory.
const char* DebugLogFileName();

// Keeps a log above 10,000,000 bytes from growing further: only its last 200,000 bytes are kept. The tail is
// written to a new file that then replaces the log in one rename, so a crash leaves either log whole. Failures
// leave the log as it was.
void TrimDebugLog();

// Closes the log file; the next message opens it again (at the data directory of that moment).
void CloseDebugLog();

// The status warning (last exception report, clock or disk warning) shown by status displays. Readers get a
// copy: writers on other threads replace it as a whole.
std::string GetStatusWarning();
void SetStatusWarning(const std::string& strWarning);
