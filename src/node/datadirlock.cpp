#include "node/datadirlock.h"

#include "platform/filelock.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/shutdown.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace {

std::mutex csDataDirectoryLocks;
// Never released: the lock must outlive every thread that still writes to the directory at process end.
std::map<std::string, std::unique_ptr<platform::FileLock>>* pmapDataDirectoryLocks = nullptr;

} // namespace

bool LockDataDirectory(const boost::filesystem::path& pathDataDir) {
    const std::string strLockFile = (pathDataDir / DATA_DIRECTORY_LOCK_FILE).string();
    // Opening for appending creates the file without touching an existing one.
    FILE* file = std::fopen(strLockFile.c_str(), "a");
    if (file == nullptr) throw std::system_error(errno, std::generic_category(), "cannot create " + strLockFile);
    std::fclose(file);

    std::lock_guard<std::mutex> lock(csDataDirectoryLocks);
    if (pmapDataDirectoryLocks == nullptr)
        pmapDataDirectoryLocks = new std::map<std::string, std::unique_ptr<platform::FileLock>>();
    std::unique_ptr<platform::FileLock>& pLock = (*pmapDataDirectoryLocks)[strLockFile];
    if (pLock == nullptr) pLock = std::make_unique<platform::FileLock>(strLockFile);
    if (pLock->TryLock()) return true;
    return ReportInitError(FormatStringFromString(TranslateText(DATA_DIRECTORY_LOCKED), pathDataDir.string().c_str()));
}
