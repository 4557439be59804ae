#include "util/logging.h"

#include "platform/files.h"
#include "platform/process.h"
#include "util/options.h"
#include "util/time.h"

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <typeinfo>
#include <vector>

std::atomic<bool> fLogToConsole{false};
std::atomic<bool> fLogToDebugger{false};
std::atomic<bool> fTimestampLogLines{false};
std::atomic<bool> fVerboseLog{false};
std::atomic<bool> fVerboseNetLog{false};

namespace {

// First formatting buffer; ordinary messages fit and need no heap allocation before the result string.
constexpr size_t FORMAT_STACK_BUFFER_SIZE = 50000;

// A log larger than this is cut down at start-up to its last LOG_TRIM_KEEP_BYTES bytes.
constexpr long LOG_TRIM_THRESHOLD_BYTES = 10000000;
constexpr long LOG_TRIM_KEEP_BYTES = 200000;

// Time prefix of a log line: locale date, then hours, minutes and seconds, in UTC.
const char LOG_TIME_FORMAT[] = "%x %H:%M:%S";

const char EXCEPTION_BANNER_FORMAT[] = "\n\n************************\n%s\n";

// Created at first use and never destroyed, so that code running during process exit can still log.
struct CLogFile {
    std::mutex mutex; // leaf lock: nothing is called out to while it is held
    FILE* file = nullptr;
    bool fStartedNewLine = true;
};

CLogFile& LogFile() {
    static CLogFile* p = new CLogFile;
    return *p;
}

struct CDebuggerBuffer {
    std::recursive_mutex mutex;
    std::string strPending; // text of a line not yet complete
};

CDebuggerBuffer& DebuggerBuffer() {
    static CDebuggerBuffer* p = new CDebuggerBuffer;
    return *p;
}

struct CStatusWarning {
    std::mutex mutex;
    std::string strStatusWarning;
};

CStatusWarning& StatusWarning() {
    static CStatusWarning* p = new CStatusWarning;
    return *p;
}

// Set while this thread works out where the log file lives; working that out may itself log (a missing home
// folder), and such a message cannot go to a file whose place is not known yet.
thread_local bool fResolvingLogPath = false;

// The log file's path, or an empty path when the data directory is unusable. Computed before the log mutex is
// taken: finding the data directory takes its own lock and may log.
boost::filesystem::path ResolveLogPath() {
    if (fResolvingLogPath) return boost::filesystem::path();
    fResolvingLogPath = true;
    boost::filesystem::path path;
    try {
        const boost::filesystem::path& dir = GetDataDirectory(true);
        if (!dir.empty()) path = dir / DebugLogFileName();
    } catch (const std::exception&) {
        // A data directory that cannot be made is reported by start-up; here the message is only dropped.
    }
    fResolvingLogPath = false;
    return path;
}

void WriteToDebugger(const char* pszFormat, va_list args) {
    std::string text = FormatStringV(pszFormat, args);
    CDebuggerBuffer& dbg = DebuggerBuffer();
    std::lock_guard<std::recursive_mutex> lock(dbg.mutex);
    dbg.strPending += text;
    size_t start = 0;
    size_t newline;
    while ((newline = dbg.strPending.find('\n', start)) != std::string::npos) {
        platform::WriteDebuggerLine(dbg.strPending.substr(start, newline - start));
        start = newline + 1;
    }
    dbg.strPending.erase(0, start);
}

std::string ReadableTypeName(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = (status == 0 && demangled) ? std::string(demangled.get()) : std::string(mangled);
    if (!name.empty() && name[0] == '*') name.erase(0, 1);
    return name;
}

void LogException(const std::exception* pex, const char* pszPlace) {
    std::string message = FormatExceptionText(pex, pszPlace);
    DebugLogPrintf(EXCEPTION_BANNER_FORMAT, message.c_str());
    PrintToFile(stderr, EXCEPTION_BANNER_FORMAT, message.c_str());
    SetStatusWarning(message);
}

} // namespace

namespace {

// The capture that takes this thread's messages instead of the log, if any.
thread_local CCapturedLog* pThreadCapture = nullptr;

// Whether a message of this format ends its line: the format, not the formatted text, decides, so a message
// ending in "%s" with a text ending in a newline does not start a new line.
bool FormatEndsLine(const char* pszFormat) {
    const size_t len = std::strlen(pszFormat);
    return len > 0 && pszFormat[len - 1] == '\n';
}

int WriteLogMessage(bool fEndsLine, const char* pszFormat, va_list args) {
    int ret = 0;
    va_list argsCopy;
    if (fLogToConsole) {
        va_copy(argsCopy, args);
        ret = vprintf(pszFormat, argsCopy);
        va_end(argsCopy);
    } else if (!fLogToDebugger) {
        CLogFile& log = LogFile();
        bool fOpen;
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            fOpen = log.file != nullptr;
        }
        boost::filesystem::path path;
        if (!fOpen) path = ResolveLogPath();
        std::lock_guard<std::mutex> lock(log.mutex);
        if (log.file == nullptr && !path.empty()) {
            log.file = fopen(path.c_str(), "a");
            if (log.file != nullptr) setbuf(log.file, nullptr); // every call reaches the system at once
        }
        if (log.file != nullptr) {
            if (fTimestampLogLines && log.fStartedNewLine)
                PrintToFile(log.file, "%s ", FormatUtcDateTime(LOG_TIME_FORMAT, GetUnixTime()).c_str());
            log.fStartedNewLine = fEndsLine;
            va_copy(argsCopy, args);
            ret = vfprintf(log.file, pszFormat, argsCopy);
            va_end(argsCopy);
        }
    }
    if (fLogToDebugger) {
        va_copy(argsCopy, args);
        WriteToDebugger(pszFormat, argsCopy);
        va_end(argsCopy);
    }
    return ret;
}

int WriteLogText(bool fEndsLine, const char* pszFormat, ...) TOVALINT_PRINTF_FORMAT(2, 3);
int WriteLogText(bool fEndsLine, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    const int ret = WriteLogMessage(fEndsLine, pszFormat, args);
    va_end(args);
    return ret;
}

} // namespace

int DebugLogPrintf(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    int ret = 0;
    if (pThreadCapture != nullptr) {
        // A text the C runtime cannot format is dropped, as the file would drop it; the caller never sees it.
        try {
            std::string text = FormatStringV(pszFormat, args);
            ret = static_cast<int>(text.size());
            pThreadCapture->vMessages.push_back({std::move(text), FormatEndsLine(pszFormat)});
        } catch (const std::length_error&) {
            ret = -1;
        }
    } else {
        ret = WriteLogMessage(FormatEndsLine(pszFormat), pszFormat, args);
    }
    va_end(args);
    return ret;
}

void CCapturedLog::Write() const {
    for (const Message& message : vMessages)
        WriteLogText(message.fEndsLine, "%s", message.text.c_str());
}

std::string CCapturedLog::FirstError() const {
    static constexpr std::string_view ERROR_PREFIX = "ERROR: ";
    for (const Message& message : vMessages) {
        std::string_view text = message.text;
        if (!text.starts_with(ERROR_PREFIX)) continue;
        text.remove_prefix(ERROR_PREFIX.size());
        while (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        return std::string(text);
    }
    return "";
}

CLogCaptureScope::CLogCaptureScope(CCapturedLog& capture) : pOuter(pThreadCapture) { pThreadCapture = &capture; }

CLogCaptureScope::~CLogCaptureScope() { pThreadCapture = pOuter; }

bool ReportError(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    std::string message = FormatStringV(pszFormat, args);
    va_end(args);
    DebugLogPrintf("ERROR: %s\n", message.c_str());
    return false;
}

std::string FormatStringV(const char* pszFormat, va_list args) {
    char stackBuffer[FORMAT_STACK_BUFFER_SIZE];
    va_list argsCopy;
    va_copy(argsCopy, args);
    int n = vsnprintf(stackBuffer, sizeof(stackBuffer), pszFormat, argsCopy);
    va_end(argsCopy);
    // A negative count is a formatting failure that no larger buffer mends; growing would only exhaust memory.
    if (n < 0) throw std::length_error("FormatStringV(): the C runtime could not format the text");
    if (static_cast<size_t>(n) < sizeof(stackBuffer)) return std::string(stackBuffer, static_cast<size_t>(n));

    size_t size = sizeof(stackBuffer);
    while (size <= static_cast<size_t>(n))
        size *= 2;
    std::vector<char> heapBuffer(size);
    va_copy(argsCopy, args);
    int m = vsnprintf(heapBuffer.data(), heapBuffer.size(), pszFormat, argsCopy);
    va_end(argsCopy);
    if (m < 0 || m != n) throw std::length_error("FormatStringV(): the C runtime could not format the text");
    return std::string(heapBuffer.data(), static_cast<size_t>(m));
}

std::string FormatString(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    std::string text = FormatStringV(pszFormat, args);
    va_end(args);
    return text;
}

int PrintToFile(FILE* file, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    int n = vfprintf(file, pszFormat, args);
    va_end(args);
    return n;
}

std::string FormatExceptionText(const std::exception* pex, const char* pszPlace) {
    std::string strExecutable = platform::ExecutablePath();
    if (pex != nullptr)
        return FormatString("EXCEPTION: %s       \n%s       \n%s in %s       \n", ReadableTypeName(*pex).c_str(),
                            pex->what(), strExecutable.c_str(), pszPlace);
    return FormatString("UNKNOWN EXCEPTION       \n%s in %s       \n", strExecutable.c_str(), pszPlace);
}

void LogExceptionAndRethrow(const std::exception* pex, const char* pszPlace) {
    LogException(pex, pszPlace);
    throw;
}

void LogExceptionAndContinue(const std::exception* pex, const char* pszPlace) { LogException(pex, pszPlace); }

const char* DebugLogFileName() { return "debug.log"; }

void CloseDebugLog() {
    CLogFile& log = LogFile();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.file != nullptr) fclose(log.file);
    log.file = nullptr;
    log.fStartedNewLine = true;
}

void TrimDebugLog() {
    boost::filesystem::path path = ResolveLogPath();
    if (path.empty()) return;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return;
    std::vector<char> tail;
    bool fTrim = false;
    if (fseek(file, 0, SEEK_END) == 0) {
        long size = ftell(file);
        if (size > LOG_TRIM_THRESHOLD_BYTES && fseek(file, -LOG_TRIM_KEEP_BYTES, SEEK_END) == 0) {
            tail.resize(LOG_TRIM_KEEP_BYTES);
            tail.resize(fread(tail.data(), 1, tail.size(), file));
            fTrim = !ferror(file);
        }
    }
    fclose(file);
    if (!fTrim) return;

    // The kept tail goes to a file of its own first; only a complete copy replaces the log.
    std::string strTemp = path.string() + ".trim";
    FILE* out = fopen(strTemp.c_str(), "wb");
    if (out == nullptr) return;
    bool fWritten = fwrite(tail.data(), 1, tail.size(), out) == tail.size();
    fWritten = platform::CommitFile(out) && fWritten;
    fWritten = fclose(out) == 0 && fWritten;
    if (!fWritten) {
        std::remove(strTemp.c_str());
        return;
    }
    // An open log handle would go on writing to the replaced file; the next message opens the new one.
    CLogFile& log = LogFile();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (platform::ReplaceFile(strTemp, path.string())) {
        if (log.file != nullptr) fclose(log.file);
        log.file = nullptr;
        log.fStartedNewLine = true;
    } else {
        std::remove(strTemp.c_str());
    }
}

std::string GetStatusWarning() {
    CStatusWarning& w = StatusWarning();
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.strStatusWarning;
}

void SetStatusWarning(const std::string& strWarning) {
    CStatusWarning& w = StatusWarning();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.strStatusWarning = strWarning;
}
