// tovalintd: the node without a graphical interface, for servers, scripts and tests. It reads the command line
// and the configuration file, answers the core's questions on the console, runs the node start-up, and runs
// until a stop request: SIGINT or SIGTERM, the RPC "stop", or a request of the core itself (low disk space, an
// RPC server that cannot serve). Exit status 0 after an orderly stop and after a complete -loadblock import; 1
// when start-up fails, when the core asked for the stop because it failed, and when an import failed. -? and
// --help (also -h and -help) print the usage and the option help text and end with status 0 before anything
// else; an option the node does not know ends the program with status 1 before anything is read or made.
#include "node/consolehandlers.h"
#include "node/init.h"
#include "node/nodeshutdown.h"
#include "node/optionshelp.h"
#include "node/stopsignals.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/shutdown.h"
#include "util/version.h"

#include <boost/filesystem/path.hpp>
#include <boost/thread/thread.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::mutex csQuit;
std::condition_variable condQuit;
bool fQuitRequested = false;

// The hub's quit request, from any thread but never from a signal handler.
void OnRequestQuit() {
    {
        std::lock_guard<std::mutex> lock(csQuit);
        fQuitRequested = true;
    }
    condQuit.notify_all();
}

void WaitForQuit() {
    std::unique_lock<std::mutex> lock(csQuit);
    condQuit.wait(lock, [] { return fQuitRequested; });
}

// Turns the first byte of the pipe into a stop request: the loaders and the import stop early, and the main
// thread leaves its wait.
void ListenForStopSignals() {
    char c = 0;
    ssize_t n;
    do {
        n = read(StopSignalReadFd(), &c, 1);
    } while (n < 0 && errno == EINTR);
    fShutdownRequested = true;
    RequestShutdown();
}

void PrintUsage() {
    const std::string strUsage = "Tovalint version " + FullVersionString() +
                                 "\n\nUsage:\n  tovalintd [command-line options]\n\n" + OptionsHelpText();
    std::fputs(strUsage.c_str(), stdout);
    std::fflush(stdout);
}

// -? and --help, also as -h, -help and --h.
bool HelpRequested() {
    for (const char* pszName : {"-?", "-h", "-help"})
        if (mapOptions.count(pszName) != 0) return true;
    return false;
}

constexpr char DAEMON_HINT[] =
    " (tovalintd runs in the foreground: start it in the background from the shell or a service manager)";

void StopSignalListener(std::thread& listener) {
    RaiseStopSignalByte(); // wakes the listener when no signal came
    listener.join();
}

} // namespace

int main(int argc, char* argv[]) {
    ParseCommandLine(argc, argv);
    // Help first: it reads no file and makes no directory, whatever else the command line says.
    if (HelpRequested()) {
        PrintUsage();
        return 0;
    }
    // A mistyped option must not start a node (on the main network, listening on every address).
    for (const CCommandLineOption& option : CommandLineOptions(argc, argv)) {
        if (NodeOptionRegistry().IsKnown(option.strName)) continue;
        std::fprintf(stderr, "Error: unknown option %s%s\n", option.strGiven.c_str(),
                     option.strName == "-daemon" ? DAEMON_HINT : "");
        return 1;
    }
    try {
        if (GetDataDirectory(false).empty()) {
            std::fprintf(stderr, "Error: Specified data directory \"%s\" does not exist.\n",
                         GetOptionString("-datadir", "").c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: cannot make the data directory: %s\n", e.what());
        return 1;
    }
    std::string strError;
    if (!ReadConfigFileNotingUnknown(strError)) {
        std::fprintf(stderr, "%s\n", strError.c_str());
        return 1;
    }

    ConnectConsoleHandlers();
    coreUiSignals.RequestQuit.connect(OnRequestQuit);
    if (!InstallStopSignals()) {
        std::fprintf(stderr, "Error: cannot install the stop signals\n");
        return 1;
    }
    std::thread listener(ListenForStopSignals);
    fWritePidFile = true;

    boost::thread_group threadGroup;
    bool fRunning = false;
    try {
        fRunning = InitializeNode(threadGroup);
    } catch (const std::exception& e) {
        LogExceptionAndContinue(&e, "AppInit()");
    } catch (...) {
        LogExceptionAndContinue(nullptr, "AppInit()");
    }
    if (!fRunning) {
        FinishFailedStart();
        threadGroup.interrupt_all();
        threadGroup.join_all();
        StopSignalListener(listener);
        return 1;
    }

    WaitForQuit();
    fShutdownRequested = true;
    ShutdownNode();
    threadGroup.interrupt_all();
    threadGroup.join_all();
    StopSignalListener(listener);
    return fShutdownForFailure ? 1 : 0;
}
