// Where the node keeps its files by default, and how its directories are made.
#pragma once

#include <string>

namespace platform {

// The per-user folders the node asks for. Linux has no roaming application-data folder, so the home directory
// stands in for it; the start-on-login folder is the freedesktop autostart folder.
enum class UserFolder {
    APP_DATA, // $HOME
    STARTUP,  // $XDG_CONFIG_HOME/autostart, else $HOME/.config/autostart
};

// Path of the folder, created (one level, mode 0700) when fCreate is set and it is missing. Returns false and
// leaves path empty when the home directory is unknown or the folder cannot be made.
[[nodiscard]] bool GetUserFolder(UserFolder folder, bool fCreate, std::string& path);

// Name of the default data directory inside the application-data folder: hidden, as Linux programs keep
// their per-user state.
inline constexpr const char DEFAULT_DATA_DIRECTORY_NAME[] = ".zorv2";

// Makes one directory level with mode 0700 (the data directory holds wallets). An existing directory is fine.
// On failure returns false with errno describing why (EEXIST when a non-directory is in the way).
[[nodiscard]] bool MakePrivateDirectory(const std::string& path);

} // namespace platform
