// Node start-up: turns the parsed options into a running node, step by step in a fixed order (the steps are
// listed in node/init.cpp). The front end reads the command line and the configuration file and connects its
// handlers to the hub first; after a true result it later runs ShutdownNode (node/nodeshutdown.h).
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace boost {
class thread_group;
}

// Set by the headless program before start-up: the pid file (-pid, default "tovalintd.pid") is written as soon as
// the data directory is locked, so that it always names the process that holds the lock. The desktop program
// leaves it unset and writes none.
extern bool fWritePidFile;

// Non-fatal start-up errors, one translated message and "\n" each; reported together after "Done loading".
extern std::ostringstream strStartupErrors;

// Names ("-name") that the configuration file gives and no part of the program reads, set by the front end
// before start-up. The log names each as a warning after its banner, and start-up goes on: a file may hold lines
// for other versions.
extern std::vector<std::string> vUnknownConfigOptions;

// Reads the configuration file into the option maps (the command line keeps its values) and notes in
// vUnknownConfigOptions the names it gives that no part of the program reads. False, with the reason, when the
// file cannot be read.
[[nodiscard]] bool ReadConfigFileNotingUnknown(std::string& strError);

inline constexpr const char SANITY_CHECK_HELP_URL[] = "https://www.openssl.org/docs/";
inline constexpr const char SANITY_CHECK_FAILED[] = "Initialization sanity check failed. Tovalint is shutting down.";
inline constexpr const char WALLET_OUTSIDE_DATA_DIRECTORY[] = "Wallet %s resides outside data directory %s.";
inline constexpr const char DATABASE_ENVIRONMENT_FAILED[] =
    "Error initializing database environment %s! To recover, BACKUP THAT DIRECTORY, then remove everything from "
    "it except for wallet.dat.";
inline constexpr const char BLOCK_INDEX_LOAD_FAILED[] = "Error loading blkindex.dat";
inline constexpr const char BOOTSTRAP_FILE_NAME[] = "bootstrap.dat";
inline constexpr const char BOOTSTRAP_FILE_DONE_NAME[] = "bootstrap.dat.old";
inline constexpr const char LOADBLOCK_OPEN_FAILED[] = "Cannot open the -loadblock file %s: %s";
inline constexpr const char LOADBLOCK_NO_RECORDS[] = "The -loadblock file %s holds no block records";
inline constexpr const char LOADBLOCK_NONE_ACCEPTED[] =
    "No block imported from the -loadblock file %s: none of its %d block records was accepted";
inline constexpr const char LOADBLOCK_STOPPED[] = "The import of the -loadblock file %s stopped early, after %d blocks";

// Runs the start-up. Adds exactly one thread to the group, the shutdown watcher; every other thread starts
// detached. True: the node runs and the caller must later call ShutdownNode, then interrupt and join the group.
// False: start-up stopped after reporting (the debug exits report nothing); the caller runs FinishFailedStart and
// exits with status 1. With -loadblock the process ends here, after the import and an orderly ShutdownNode: with
// status 0 when every file was imported (or a stop request cut the import short), else with status 1 after
// saying which file was missing, held no blocks or was cut short by a failure. Exceptions of the steps are not
// caught.
[[nodiscard]] bool InitializeNode(boost::thread_group& threadGroup);

// After a false result (or an exception) of InitializeNode: closes what start-up opened that holds data, the
// wallets and the database environment, and removes the pid file this process wrote; the data-directory lock
// stays until the process ends.
void FinishFailedStart();

// Whether the crypto library can make a secp256k1 key. When it cannot, shows the reason (untranslated) through
// ReportInitError first.
[[nodiscard]] bool StartupSanityCheck();

// Whether a -wallet or -stakedb value is a bare file name in the data directory.
[[nodiscard]] bool IsBareFileName(const std::string& strName);
