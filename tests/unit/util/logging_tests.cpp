/*
 * Checks the path of a log message from formatting to its targets: the debug log in a temporary
 * data directory, stdout for the console and stderr for the debugger. The tests set the global log
 * flags, call the logging functions and compare the bytes that arrive, with a mocked clock making
 * timestamps predictable. Further tests cover exception reports and the status warning they leave,
 * the capture of one thread's messages for writing them later, and the trimming of a large log.
 * Flags, clock and status warning are global, so the fixture puts them back after each test.
 */
#include "testutil/tempdatadir.h"

#include "platform/process.h"
#include "util/logging.h"
#include "util/time.h"

#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

// 2017-08-28 20:40:01 UTC.
constexpr int64_t T0 = 1503952801;
const char T0_PREFIX[] = "08/28/17 20:40:01 ";

// Gives each test its own data directory and a known global state: no console, no debugger, no
// timestamps, and a clock that stands at T0.
class LogTest : public ::testing::Test {
protected:
    CTempDataDir dataDir;

    void SetUp() override {
        fLogToConsole = fLogToDebugger = fTimestampLogLines = fVerboseLog = false;
        // With the clock fixed, each timestamp equals T0_PREFIX however long the test takes.
        SetMockTime(T0);
    }
    void TearDown() override {
        fLogToConsole = fLogToDebugger = fTimestampLogLines = fVerboseLog = false;
        SetMockTime(0);
        // The exception tests leave their report here, and StatusWarningIsCopiedWholeAcrossThreads
        // accepts nothing but an empty text or its own two at the start.
        SetStatusWarning("");
    }
};

TEST(FormatString, GrowsPastTheStackBuffer) {
    std::string big(120000, 'x');
    big[0] = 'a';
    big.back() = 'z';
    EXPECT_EQ(FormatString("%s", big.c_str()), big);
    EXPECT_EQ(FormatString("<%s>", big.c_str()).size(), big.size() + 2);
    // These two lengths straddle an edge: with the terminating null the first text needs 50000
    // bytes and the second 50001.
    EXPECT_EQ(FormatString("%s", std::string(49999, 'y').c_str()).size(), 49999u);
    EXPECT_EQ(FormatString("%s", std::string(50000, 'y').c_str()).size(), 50000u);
    EXPECT_EQ(FormatStringFromString("%d-%s", 7, "x"), "7-x");
}

TEST(FormatString, SixtyFourBitConversions) {
    // The forms that replace the Windows-only %I64x, %016I64x and %I64u of some log lines.
    const uint64_t nModifier = 0x00000abcdef01234ULL;
    // The value has eleven significant digits, so the width of 16 must supply the five leading
    // zeros.
    EXPECT_EQ(FormatString("0x%016" PRIx64, nModifier), "0x00000abcdef01234");
    EXPECT_EQ(FormatString("%" PRIx64, UINT64_MAX), "ffffffffffffffff");
    EXPECT_EQ(FormatString("%" PRIu64, UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(FormatString("%" PRId64, INT64_MIN), "-9223372036854775808");
}

TEST(FormatString, UnformattableTextThrowsInsteadOfGrowingForever) {
    // The C locale cannot encode this wide character; the formatter reports failure, which no buffer mends.
    EXPECT_THROW(FormatString("%ls", L"\u0100"), std::length_error);
}

TEST_F(LogTest, TimestampOnlyAtLineStarts) {
    fTimestampLogLines = true;
    // The result counts the message alone: 3, although the 18 characters of the timestamp are
    // written as well.
    EXPECT_EQ(DebugLogPrintf("abc"), 3);
    DebugLogPrintf("def\n");
    // Whether the next message starts a line is judged by the format string, not by the text. "%s"
    // has no newline at its end, so "next" below gets no timestamp even though it stands on a new
    // line.
    DebugLogPrintf("%s", "ends in a newline but the format does not\n");
    DebugLogPrintf("next\n");
    DebugLogPrintf("\n");
    const char* pszEmpty = ""; // counts as not ending a line
    // This empty message writes the timestamp that stands before "last"; the line then counts as
    // begun, so "last" adds none of its own.
    DebugLogPrintf(pszEmpty);
    DebugLogPrintf("last\n");
    const std::string p = T0_PREFIX;
    EXPECT_EQ(dataDir.ReadLog(),
              p + "abcdef\n" + p + "ends in a newline but the format does not\nnext\n" + p + "\n" + p + "last\n");
}

TEST_F(LogTest, NoTimestampsWhenOff) {
    DebugLogPrintf("one %d\n", 1);
    DebugLogPrintf("two\n");
    EXPECT_EQ(dataDir.ReadLog(), "one 1\ntwo\n");
}

TEST_F(LogTest, ReportErrorLogsAndFails) {
    EXPECT_FALSE(ReportError("X() : bad %d", 5));
    EXPECT_EQ(dataDir.ReadLog(), "ERROR: X() : bad 5\n");
}

TEST_F(LogTest, DebuggerAloneSkipsTheFileAndShowsWholeLines) {
    fLogToDebugger = true;
    testing::internal::CaptureStderr();
    // Text without a newline is held back for the debugger, so stderr stays empty until the next
    // call completes the line. The result is 0 because neither file nor console took anything.
    EXPECT_EQ(DebugLogPrintf("partial "), 0);
    std::string first = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    DebugLogPrintf("line\nsecond\nthird");
    std::string second = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "partial line\nsecond\n");
    // "third" is still held back from the call before; the newline releases it and leaves no
    // remainder for a later test.
    testing::internal::CaptureStderr();
    DebugLogPrintf("\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "third\n");
    EXPECT_FALSE(std::filesystem::exists(dataDir.LogPath()));
}

TEST_F(LogTest, ConsoleAndDebuggerTogetherSkipTheFile) {
    fLogToConsole = true;
    fLogToDebugger = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(DebugLogPrintf("hello %s\n", "there"), 12);
    // stdout is buffered, unlike stderr, so the text is pushed out before the capture is read.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "hello there\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello there\n");
    EXPECT_FALSE(std::filesystem::exists(dataDir.LogPath()));
}

TEST_F(LogTest, UnusableDataDirectoryDropsMessages) {
    mapOptions["-datadir"] = (dataDir.Path() / "missing").string();
    // A data directory stays fixed once computed, so a changed -datadir counts only after Reset().
    CTempDataDir::Reset();
    EXPECT_EQ(DebugLogPrintf("dropped\n"), 0);
    EXPECT_FALSE(std::filesystem::exists(dataDir.Path() / "missing"));
    // Once the directory exists the next message opens the file.
    std::filesystem::create_directory(dataDir.Path() / "missing");
    CTempDataDir::Reset();
    EXPECT_EQ(DebugLogPrintf("kept\n"), 5);
}

TEST_F(LogTest, ExceptionReports) {
    const std::string exe = platform::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    std::runtime_error error("boom");
    EXPECT_EQ(FormatExceptionText(&error, "ProcessMessages()"),
              "EXCEPTION: std::runtime_error       \nboom       \n" + exe + " in ProcessMessages()       \n");
    EXPECT_EQ(FormatExceptionText(nullptr, "tovalint-net"),
              "UNKNOWN EXCEPTION       \n" + exe + " in tovalint-net       \n");
}

TEST_F(LogTest, LogExceptionAndContinueWritesLogStderrAndWarning) {
    std::string report;
    testing::internal::CaptureStderr();
    try {
        throw std::out_of_range("index 7");
    } catch (const std::exception& e) {
        // The expected report is built while e is still alive, from the same arguments that the
        // logging call gets.
        report = FormatExceptionText(&e, "Runaway exception");
        LogExceptionAndContinue(&e, "Runaway exception");
    }
    // Stderr and log both get the report inside this banner, while the status warning holds the
    // bare report.
    const std::string banner = "\n\n************************\n" + report + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), banner);
    EXPECT_EQ(dataDir.ReadLog(), banner);
    EXPECT_EQ(GetStatusWarning(), report);
    // e is declared as std::exception here, so finding std::out_of_range shows that the report
    // names the dynamic type.
    EXPECT_NE(report.find("EXCEPTION: std::out_of_range"), std::string::npos);
}

TEST_F(LogTest, LogExceptionAndRethrowRethrowsTheSameException) {
    testing::internal::CaptureStderr();
    // A type of the test's own, so that the outer catch can tell a true rethrow from a new throw
    // of the std::exception part, which would have lost the derived type.
    struct CCustomError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    bool fCaughtCustom = false;
    try {
        try {
            throw CCustomError("custom");
        } catch (const std::exception& e) {
            LogExceptionAndRethrow(&e, "ThreadSocketHandler()");
        }
    } catch (const CCustomError& e) {
        fCaughtCustom = std::string(e.what()) == "custom";
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fCaughtCustom);
    EXPECT_NE(err.find("custom       \n"), std::string::npos);
    EXPECT_NE(GetStatusWarning().find(" in ThreadSocketHandler()       \n"), std::string::npos);

    testing::internal::CaptureStderr();
    bool fCaughtUnknown = false;
    try {
        try {
            throw 42;
        } catch (...) {
            // With nullptr passed, 42 can come back only from the exception being handled, so the
            // call has to stand inside the catch block.
            LogExceptionAndRethrow(nullptr, "ThreadMessageHandler()");
        }
    } catch (int n) {
        fCaughtUnknown = n == 42;
    }
    // The text is not needed, but the call ends the capture and gives stderr back.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fCaughtUnknown);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(GetStatusWarning().rfind("UNKNOWN EXCEPTION       \n", 0), 0u);
}

TEST_F(LogTest, StatusWarningIsCopiedWholeAcrossThreads) {
    // The texts differ in both length and letter, so a copy taken halfway through a write equals
    // neither of them.
    const std::string a(1000, 'a'), b(3000, 'b');
    std::atomic<bool> fTorn{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; i++)
            SetStatusWarning(i % 2 ? a : b);
    });
    for (int i = 0; i < 20000; i++) {
        std::string s = GetStatusWarning();
        // Empty is a valid answer as long as the writer has not stored its first text.
        if (!s.empty() && s != a && s != b) fTorn = true;
    }
    writer.join();
    EXPECT_FALSE(fTorn);
}

// The messages of the timestamp test: partial lines, a format without its final newline, an empty format.
void LogLineMixture() {
    DebugLogPrintf("abc");
    DebugLogPrintf("def %d\n", 4);
    DebugLogPrintf("%s", "ends in a newline but the format does not\n");
    ReportError("E() : %s", "failed");
    const char* pszEmpty = "";
    DebugLogPrintf(pszEmpty);
    DebugLogPrintf("last\n");
}

// Logs a mixture of messages directly as the reference, sends the same messages through a capture,
// and expects Write() to produce the same bytes, with and without timestamps.
TEST_F(LogTest, CapturedMessagesAreWrittenLaterAsTheyWouldHaveBeen) {
    for (const bool fTimestamps : {false, true}) {
        SCOPED_TRACE(fTimestamps ? "timestamps" : "plain");
        fTimestampLogLines = fTimestamps;
        // The log keeps growing over both passes, so each part is read from the size the file had
        // before it.
        const size_t nDirectFrom = dataDir.ReadLog().size();
        LogLineMixture();
        const std::string direct = dataDir.ReadLog(nDirectFrom);

        const size_t nFrom = dataDir.ReadLog().size();
        CCapturedLog capture, inner;
        {
            CLogCaptureScope scope(capture);
            DebugLogPrintf("abc");
            {
                // The innermost scope takes the messages; nothing reaches the log.
                CLogCaptureScope innerScope(inner);
                EXPECT_EQ(DebugLogPrintf("inner %s\n", "only"), 11);
            }
            // A capture belongs to the thread that opened it. This message goes straight to the
            // log between "abc" and "def", yet must not split that captured line.
            std::thread other([] { DebugLogPrintf("other thread\n"); });
            other.join();
            DebugLogPrintf("def %d\n", 4);
            DebugLogPrintf("%s", "ends in a newline but the format does not\n");
            EXPECT_FALSE(ReportError("E() : %s", "failed"));
            const char* pszEmpty = "";
            DebugLogPrintf(pszEmpty);
            DebugLogPrintf("last\n");
        }
        // Another thread's messages are its own.
        EXPECT_EQ(dataDir.ReadLog(nFrom), (fTimestamps ? std::string(T0_PREFIX) : "") + "other thread\n");
        // Measured after the other thread's line, so that what follows is the output of Write()
        // alone.
        const size_t nWriteFrom = dataDir.ReadLog().size();
        capture.Write();
        EXPECT_EQ(dataDir.ReadLog(nWriteFrom), direct);
        EXPECT_FALSE(capture.empty());
        EXPECT_FALSE(inner.empty());
        // An unwritten capture stays quiet; after its scope the thread logs as before.
        DebugLogPrintf("after\n");
        // Write() also leaves the line state that direct logging would: its last message ended a
        // line, so "after" begins with a timestamp of its own.
        EXPECT_EQ(dataDir.ReadLog(nWriteFrom), direct + (fTimestamps ? T0_PREFIX : "") + "after\n");
    }
    EXPECT_TRUE(CCapturedLog().empty());
    // A text the C runtime cannot format is dropped under a capture too, without an exception.
    CCapturedLog unformattable;
    {
        CLogCaptureScope scope(unformattable);
        EXPECT_EQ(DebugLogPrintf("%ls", L"\u0100"), -1);
    }
    EXPECT_TRUE(unformattable.empty());
}

// Writes a log of nSize bytes whose every byte tells its position, so that the kept part can be checked.
void WriteLogOfSize(const std::filesystem::path& path, size_t nSize) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string chunk;
    for (size_t i = 0; i < nSize; i++)
        chunk.push_back(static_cast<char>('a' + i % 23));
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}

// Builds the last nKeep bytes of what WriteLogOfSize writes. For 10000001 and 200000 it starts at
// byte 9800001, a multiple of 23, hence with 'a'; a cut one byte off would start with another
// letter. nKeep must not exceed nSize, or the unsigned difference wraps and the result is empty.
std::string ExpectedTail(size_t nSize, size_t nKeep) {
    std::string tail;
    for (size_t i = nSize - nKeep; i < nSize; i++)
        tail.push_back(static_cast<char>('a' + i % 23));
    return tail;
}

TEST_F(LogTest, TrimKeepsTheLastBytesOfALargeLog) {
    struct Case {
        size_t nSize;
        bool fCut;
    };
    // Exactly 10000000 bytes are left alone; a single byte more cuts the log down to its last
    // 200000.
    const Case cases[] = {{1000, false}, {10000000, false}, {10000001, true}, {12345678, true}};
    for (const Case& c : cases) {
        WriteLogOfSize(dataDir.LogPath(), c.nSize);
        TrimDebugLog();
        std::string text = dataDir.ReadLog();
        if (c.fCut) {
            EXPECT_EQ(text.size(), 200000u) << c.nSize;
            // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of 200000
            // characters.
            EXPECT_TRUE(text == ExpectedTail(c.nSize, 200000)) << c.nSize;
        } else {
            EXPECT_EQ(text.size(), c.nSize);
        }
        EXPECT_FALSE(std::filesystem::exists(dataDir.LogPath().string() + ".trim"));
    }
}

TEST_F(LogTest, LoggingGoesOnIntoTheTrimmedLog) {
    // Logging first means the log is already in use when it is replaced and trimmed; the later
    // message must still land in the trimmed file.
    DebugLogPrintf("opens the file\n");
    WriteLogOfSize(dataDir.LogPath(), 10000001);
    TrimDebugLog();
    DebugLogPrintf("after trim\n");
    std::string text = dataDir.ReadLog();
    // A shorter text has to end the test here, because substr(200000) would throw on it.
    ASSERT_EQ(text.size(), 200000u + 11);
    EXPECT_EQ(text.substr(200000), "after trim\n");
}

TEST_F(LogTest, TrimWithoutALogDoesNothing) {
    TrimDebugLog();
    EXPECT_FALSE(std::filesystem::exists(dataDir.LogPath()));
}

} // namespace
