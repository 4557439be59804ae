/*
 * Turns a folder kind into a path: the home directory comes from the environment or else the
 * password database, and the kind decides what is appended to it. The caller's path is emptied
 * first and filled only after the last step has succeeded, so a failure at any point leaves it
 * empty.
 */
#include "platform/datadir.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

static std::string HomeDirectory() {
    const char* env = std::getenv("HOME");
    if (env != nullptr && env[0] != '\0') return env;
    // No $HOME (started from a service manager, for one): ask the password database.
    long bufSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit; the fixed size then stands in.
    std::vector<char> buf(bufSize > 0 ? static_cast<size_t>(bufSize) : 16384);
    struct passwd pw;
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr)
        return result->pw_dir;
    return std::string();
}

bool MakePrivateDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0) return true;
    // stat below may overwrite errno, so mkdir's reason is kept and put back before returning
    // false.
    int err = errno;
    struct stat st;
    if (err == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    errno = err;
    return false;
}

bool GetUserFolder(UserFolder folder, bool fCreate, std::string& path) {
    path.clear();
    std::string home = HomeDirectory();
    std::string result;
    switch (folder) {
    case UserFolder::APP_DATA:
        result = home;
        break;
    case UserFolder::STARTUP: {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // A relative value such as "conf" is passed over like an unset one, and the home directory
        // decides.
        if (config != nullptr && config[0] == '/') {
            result = std::string(config) + "/autostart";
        } else if (!home.empty()) {
            // mkdir makes only the last level of a path, so .config has to exist before autostart
            // can be made in it.
            if (fCreate && !MakePrivateDirectory(home + "/.config")) return false;
            result = home + "/.config/autostart";
        }
        break;
    }
    }
    if (result.empty()) return false;
    if (fCreate && !MakePrivateDirectory(result)) return false;
    path = result;
    return true;
}

} // namespace platform
