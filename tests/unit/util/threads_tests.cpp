/*
 * Checks starting detached threads and running shell commands, with the log lines that failures
 * leave. A started body proves that it ran by sending its thread name back through a promise.
 */
#include "testutil/tempdatadir.h"

#include "platform/threads.h"
#include "util/threads.h"

#include <future>

namespace {

struct CThreadProbe {
    std::promise<std::string> name;
};

void NamedBody(void* p) {
    NameCurrentThread("tovalint-msghand");
    static_cast<CThreadProbe*>(p)->name.set_value(platform::GetCurrentThreadName());
}

TEST(Threads, DetachedThreadRunsAndIsNamed) {
    CThreadProbe probe;
    // A detached thread cannot be joined, so get() below does the waiting.
    std::future<std::string> name = probe.name.get_future();
    ASSERT_TRUE(StartDetachedThread(NamedBody, &probe));
    EXPECT_EQ(name.get(), "tovalint-msghan"); // the kernel keeps 15 characters
}

bool RefusingLauncher(void (*)(void*), void*, std::string& strError) {
    strError = "Resource temporarily unavailable";
    return false;
}

TEST(Threads, RefusedThreadIsLoggedAndReported) {
    CTempDataDir dataDir;
    ThreadLauncher previous = SetThreadLauncher(RefusingLauncher);
    // The null argument is never dereferenced, because the refusing launcher does not run the
    // body.
    bool fStarted = StartDetachedThread(NamedBody, nullptr);
    // Put back before the checks, so later tests start real threads again.
    SetThreadLauncher(previous);
    EXPECT_FALSE(fStarted);
    EXPECT_EQ(dataDir.ReadLog(), "Error creating thread: Resource temporarily unavailable\n");
}

TEST(Threads, RunCommandLogsFailures) {
    CTempDataDir dataDir;
    struct Case {
        std::string command;
        std::string log;
    };
    const Case cases[] = {
        {"true", ""},
        {"exit 3", "runCommand error: system(exit 3) returned 3\n"},
        {"touch '" + (dataDir.Path() / "ran").string() + "'", ""},
    };
    for (const Case& c : cases) {
        // Noting the log size first limits each comparison to what this command added.
        size_t nBefore = dataDir.ReadLog().size();
        runCommand(c.command);
        EXPECT_EQ(dataDir.ReadLog(nBefore), c.log) << c.command;
    }
    EXPECT_TRUE(std::filesystem::exists(dataDir.Path() / "ran"));
}

} // namespace
