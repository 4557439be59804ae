// Options from the command line and the configuration file, and the data directory they point to.
//
// Command line: arguments "-name" or "-name=value" ("/" may stand for the leading "-"); names are lower-cased;
// the first argument that does not begin with "-" ends the options. A name given with two dashes is also
// stored with one. "-noname" also sets "-name" to "0" ("1" when its own value is false), unless "-name" was
// given itself.
//
// Configuration file ("zorvconf.txt" in the base data directory, or -conf), read by Boost.Program_options:
//   line    := blank | "#" comment | "[" section "]" | name "=" value
// White space around names and values is trimmed; names after a section line get "section." in front; names
// keep their case. The command line wins over the file, and within the file the first line for a name wins.
// Repeatable options collect every value, the command line's first.
#pragma once

#include "platform/datadir.h"

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

typedef std::map<std::string, std::string> OptionMap;
typedef std::map<std::string, std::vector<std::string>> MultiOptionMap;

// Filled before any thread starts; read without locks afterwards.
extern OptionMap mapOptions;           // one value per name; the name keeps its dash ("-datadir")
extern MultiOptionMap mapMultiOptions; // every value per name, in the order read

inline constexpr const char CONFIG_FILE_DEFAULT[] = "zorvconf.txt";
inline constexpr const char PID_FILE_DEFAULT[] = "tovalintd.pid";
inline constexpr const char TESTNET_SUBDIRECTORY[] = "testnet";
// The development network's folder (-devnet), beside the test network's.
inline constexpr const char DEVNET_SUBDIRECTORY[] = "devnet";

// Rebuilds both maps from the process arguments (argv[0] is the program).
void ParseCommandLine(int argc, const char* const argv[]);

// An option of the command line: its name as given (up to "=") and as the maps store it.
struct CCommandLineOption {
    std::string strGiven;
    std::string strName;
};
// The options of the process arguments in their order, as ParseCommandLine reads them.
std::vector<CCommandLineOption> CommandLineOptions(int argc, const char* const argv[]);

// Adds the configuration file's options to the maps (always the global ones). A missing file is not an error.
// A line the parser rejects leaves the maps alone and returns false with strError set to
// "Error reading configuration file: " and the number (from 1) and text of the first such line; the caller
// reports it and exits with status 1.
[[nodiscard]] bool LoadConfigFile(OptionMap& mapSettingsRet, MultiOptionMap& mapMultiSettingsRet,
                                  std::string& strError);
// The same for configuration text from a stream.
[[nodiscard]] bool ReadConfigStream(std::istream& stream, OptionMap& mapSettingsRet,
                                    MultiOptionMap& mapMultiSettingsRet, std::string& strError);

std::string GetOptionString(const std::string& strName, const std::string& strDefault);
// Leading white space and a sign, then decimal digits up to the first other character; no digits give 0;
// values beyond the range saturate.
int64_t GetOptionInt64(const std::string& strName, int64_t nDefault);
// Absent: the default. Empty value: true. Otherwise the leading-digits value (in int range) is non-zero, so
// "1" and "5" are true, "0" and "true" false.
bool GetOptionBool(const std::string& strName, bool fDefault);

// Store the value only when the name is absent; true when stored.
bool SoftSetOption(const std::string& strName, const std::string& strValue);
bool SoftSetOptionBool(const std::string& strName, bool fValue);

// For a name "-noX": stores "-X" = "0" when the name's value is true, else "1", unless "-X" is present.
void InterpretNegativeOption(const std::string& strName, OptionMap& mapSettingsRet);

// The base (fNetSpecific false) or network-specific data directory; fixed by its first successful computation.
// With -datadir: that directory, which must exist (otherwise the empty path is returned and nothing is
// recorded). Without: GetDefaultDataDirectory. -testnet adds TESTNET_SUBDIRECTORY to the network-specific one,
// -devnet DEVNET_SUBDIRECTORY instead.
// Directories are created one level at a time, mode 0700; failure throws boost::filesystem::filesystem_error.
const boost::filesystem::path& GetDataDirectory(bool fNetSpecific = true);
// Forgets both computed paths, so that the next call computes them from the options again. Only while no other
// thread holds a path it returned (start-up, tests).
void ClearDataDirectoryCache();

// The application-data folder (created when missing) joined with the data directory's name.
boost::filesystem::path GetDefaultDataDirectory();
// A per-user folder; the empty path (after logging) when the system does not tell.
boost::filesystem::path GetShellFolderPath(platform::UserFolder folder, bool fCreate);

// -conf (default "zorvconf.txt") against the base data directory, -pid (default "tovalintd.pid") against the
// network-specific one; absolute paths stay as they are.
boost::filesystem::path GetConfigFilePath();
boost::filesystem::path GetPidFilePath();
