#include "util/options.h"

#include "util/logging.h"
#include "util/strencodings.h"
#include "util/sync.h"

#include <algorithm>
#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <boost/program_options/errors.hpp>
#include <boost/program_options/options_description.hpp>
#include <boost/program_options/parsers.hpp>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <sstream>
#include <utility>

OptionMap mapOptions;
MultiOptionMap mapMultiOptions;

namespace {

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWith(const std::string& str, const char* prefix) { return str.rfind(prefix, 0) == 0; }

// Decimal prefix of a text, as strtoll reads it in the C locale, without the locale.
int64_t ParseLeadingInt64(const std::string& str) {
    size_t i = 0;
    while (i < str.size() && IsSpaceChar(str[i]))
        i++;
    bool fNegative = false;
    if (i < str.size() && (str[i] == '+' || str[i] == '-')) fNegative = str[i++] == '-';
    // Accumulated as a negative number, whose range is one larger.
    int64_t n = 0;
    const int64_t nMin = std::numeric_limits<int64_t>::min();
    bool fOverflow = false;
    for (; i < str.size() && str[i] >= '0' && str[i] <= '9'; i++) {
        int digit = str[i] - '0';
        if (n < (nMin + digit) / 10) {
            fOverflow = true;
            continue;
        }
        n = n * 10 - digit;
    }
    if (fOverflow) return fNegative ? nMin : std::numeric_limits<int64_t>::max();
    if (fNegative) return n;
    return n == nMin ? std::numeric_limits<int64_t>::max() : -n;
}

constexpr const char CONFIG_ERROR_PREFIX[] = "Error reading configuration file: ";
// What the configuration parser drops from a line before it judges it: a "#" comment and this white space.
constexpr const char CONFIG_LINE_SPACE[] = " \t\r\n";

std::string StripConfigLine(std::string strLine) {
    strLine.erase(std::min(strLine.find('#'), strLine.size()));
    const size_t nBegin = strLine.find_first_not_of(CONFIG_LINE_SPACE);
    if (nBegin == std::string::npos) return std::string();
    return strLine.substr(nBegin, strLine.find_last_not_of(CONFIG_LINE_SPACE) - nBegin + 1);
}

// The parser names the rejected line only in its stripped form, and stops at the first one: the first line of
// the text whose stripped form is that one is the rejected line.
std::string DescribeRejectedConfigLine(const std::string& strText, const std::string& strStripped) {
    std::istringstream lines(strText);
    std::string strLine;
    for (size_t nLine = 1; std::getline(lines, strLine); nLine++) {
        if (StripConfigLine(strLine) != strStripped) continue;
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        return "line " + std::to_string(nLine) + " is not \"name=value\", \"[section]\" or a comment: " + strLine;
    }
    return "a line is not \"name=value\", \"[section]\" or a comment: " + strStripped;
}

bool InterpretBool(const std::string& strValue) {
    if (strValue.empty()) return true;
    // In the range of an int: saturated, so a huge number stays non-zero.
    return ParseLeadingInt64(strValue) != 0;
}

struct CDataDirectoryCache {
    CRecursiveMutex cs; // leaf lock
    boost::filesystem::path paths[2];
    std::atomic<bool> fComputed[2] = {false, false};
};

CDataDirectoryCache& DataDirectoryCache() {
    // Never destroyed: the log looks up its place during process exit too.
    static CDataDirectoryCache* p = new CDataDirectoryCache;
    return *p;
}

void CreateDataDirectory(const boost::filesystem::path& path) {
    if (!platform::MakePrivateDirectory(path.string()))
        throw boost::filesystem::filesystem_error("Cannot create data directory", path,
                                                  boost::system::error_code(errno, boost::system::system_category()));
}

} // namespace

void InterpretNegativeOption(const std::string& strName, OptionMap& mapSettingsRet) {
    if (!StartsWith(strName, "-no")) return;
    std::string strPositive = "-" + strName.substr(3);
    if (mapSettingsRet.count(strPositive) != 0) return;
    OptionMap::const_iterator it = mapSettingsRet.find(strName);
    bool fNegated = it != mapSettingsRet.end() && InterpretBool(it->second);
    mapSettingsRet[strPositive] = fNegated ? "0" : "1";
}

namespace {

// One argument as the command line reads it: false when it is not an option, which ends the options.
bool SplitCommandLineArgument(const std::string& strArgIn, CCommandLineOption& option, std::string& strValue) {
    option.strGiven = strArgIn.substr(0, strArgIn.find('='));
    strValue = option.strGiven.size() < strArgIn.size() ? strArgIn.substr(option.strGiven.size() + 1) : "";
    option.strName = option.strGiven;
    for (char& c : option.strName)
        c = ToLowerAscii(c);
    if (!option.strName.empty() && option.strName[0] == '/') option.strName[0] = '-';
    // The rest (payment URIs, for one) belongs to the caller.
    return !option.strName.empty() && option.strName[0] == '-';
}

} // namespace

std::vector<CCommandLineOption> CommandLineOptions(int argc, const char* const argv[]) {
    std::vector<CCommandLineOption> vOptions;
    CCommandLineOption option;
    std::string strValue;
    for (int i = 1; i < argc && SplitCommandLineArgument(argv[i], option, strValue); i++)
        vOptions.push_back(option);
    return vOptions;
}

void ParseCommandLine(int argc, const char* const argv[]) {
    mapOptions.clear();
    mapMultiOptions.clear();
    CCommandLineOption option;
    std::string strValue;
    for (int i = 1; i < argc && SplitCommandLineArgument(argv[i], option, strValue); i++) {
        mapOptions[option.strName] = strValue;
        mapMultiOptions[option.strName].push_back(strValue);
    }
    // Names added here sort after the name that adds them ("--x" before "-x"), so the walk visits them too.
    for (OptionMap::iterator it = mapOptions.begin(); it != mapOptions.end(); ++it) {
        std::string strName = it->first;
        if (StartsWith(strName, "--")) {
            std::string strSingle = strName.substr(1);
            if (mapOptions.count(strSingle) == 0) mapOptions[strSingle] = it->second;
            strName = strSingle;
        }
        InterpretNegativeOption(strName, mapOptions);
    }
}

bool ReadConfigStream(std::istream& stream, OptionMap& mapSettingsRet, MultiOptionMap& mapMultiSettingsRet,
                      std::string& strError) {
    namespace po = boost::program_options;
    // Kept whole, so that a rejected line can be found again by its number.
    const std::string strText((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::istringstream textStream(strText);
    std::vector<std::pair<std::string, std::string>> vPairs;
    try {
        po::options_description none;
        // Every name is allowed: the node's options are not declared to the parser.
        po::parsed_options parsed = po::parse_config_file(textStream, none, true);
        for (const po::option& opt : parsed.options)
            vPairs.emplace_back("-" + opt.string_key, opt.value.empty() ? std::string() : opt.value[0]);
    } catch (const po::invalid_config_file_syntax& e) {
        // Never what(): it puts the line into a message template and substitutes placeholders until none is
        // left, so a line holding "%invalid_line%" never finishes. tokens() is the stripped line as it is.
        strError = CONFIG_ERROR_PREFIX + DescribeRejectedConfigLine(strText, e.tokens());
        return false;
    } catch (const po::error_with_option_name&) {
        // The same substitution stands behind every such what(); the parser throws none of them today.
        strError = std::string(CONFIG_ERROR_PREFIX) + "the file could not be parsed";
        return false;
    } catch (const std::exception& e) {
        strError = CONFIG_ERROR_PREFIX + std::string(e.what());
        return false;
    }
    for (const auto& [strName, strValue] : vPairs) {
        if (mapSettingsRet.count(strName) == 0) {
            mapSettingsRet[strName] = strValue;
            InterpretNegativeOption(strName, mapSettingsRet);
        }
        mapMultiSettingsRet[strName].push_back(strValue);
    }
    return true;
}

bool LoadConfigFile(OptionMap& mapSettingsRet, MultiOptionMap& mapMultiSettingsRet, std::string& strError) {
    std::ifstream stream(GetConfigFilePath().string());
    if (!stream.good()) return true;
    return ReadConfigStream(stream, mapSettingsRet, mapMultiSettingsRet, strError);
}

std::string GetOptionString(const std::string& strName, const std::string& strDefault) {
    OptionMap::const_iterator it = mapOptions.find(strName);
    return it != mapOptions.end() ? it->second : strDefault;
}

int64_t GetOptionInt64(const std::string& strName, int64_t nDefault) {
    OptionMap::const_iterator it = mapOptions.find(strName);
    return it != mapOptions.end() ? ParseLeadingInt64(it->second) : nDefault;
}

bool GetOptionBool(const std::string& strName, bool fDefault) {
    OptionMap::const_iterator it = mapOptions.find(strName);
    return it != mapOptions.end() ? InterpretBool(it->second) : fDefault;
}

bool SoftSetOption(const std::string& strName, const std::string& strValue) {
    if (mapOptions.count(strName) != 0) return false;
    mapOptions[strName] = strValue;
    return true;
}

bool SoftSetOptionBool(const std::string& strName, bool fValue) { return SoftSetOption(strName, fValue ? "1" : "0"); }

boost::filesystem::path GetShellFolderPath(platform::UserFolder folder, bool fCreate) {
    std::string path;
    if (platform::GetUserFolder(folder, fCreate, path)) return boost::filesystem::path(path);
    DebugLogPrintf("SHGetSpecialFolderPathA() failed, could not obtain requested path.\n");
    return boost::filesystem::path();
}

boost::filesystem::path GetDefaultDataDirectory() {
    return GetShellFolderPath(platform::UserFolder::APP_DATA, true) / platform::DEFAULT_DATA_DIRECTORY_NAME;
}

const boost::filesystem::path& GetDataDirectory(bool fNetSpecific) {
    static const boost::filesystem::path pathNone;
    CDataDirectoryCache& cache = DataDirectoryCache();
    const int f = fNetSpecific ? 1 : 0;
    if (cache.fComputed[f].load(std::memory_order_acquire)) return cache.paths[f];

    LOCK(cache.cs);
    if (cache.fComputed[f].load(std::memory_order_acquire)) return cache.paths[f];
    boost::filesystem::path path;
    OptionMap::const_iterator it = mapOptions.find("-datadir");
    if (it != mapOptions.end()) {
        boost::system::error_code ec;
        path = boost::filesystem::path(it->second);
        if (!path.is_absolute()) {
            boost::filesystem::path cwd = boost::filesystem::current_path(ec);
            if (ec) return pathNone;
            path = cwd / path;
        }
        // The user names an existing directory; the caller tells the user when it is not one.
        if (!boost::filesystem::is_directory(path, ec)) return pathNone;
    } else {
        path = GetDefaultDataDirectory();
        CreateDataDirectory(path);
    }
    if (fNetSpecific && GetOptionBool("-devnet", false)) {
        path /= DEVNET_SUBDIRECTORY;
        CreateDataDirectory(path);
    } else if (fNetSpecific && GetOptionBool("-testnet", false)) {
        path /= TESTNET_SUBDIRECTORY;
        CreateDataDirectory(path);
    }
    cache.paths[f] = path;
    cache.fComputed[f].store(true, std::memory_order_release);
    return cache.paths[f];
}

void ClearDataDirectoryCache() {
    CDataDirectoryCache& cache = DataDirectoryCache();
    LOCK(cache.cs);
    for (int f = 0; f < 2; f++) {
        cache.fComputed[f].store(false, std::memory_order_release);
        cache.paths[f].clear();
    }
}

boost::filesystem::path GetConfigFilePath() {
    boost::filesystem::path path(GetOptionString("-conf", CONFIG_FILE_DEFAULT));
    if (!path.is_absolute()) path = GetDataDirectory(false) / path;
    return path;
}

boost::filesystem::path GetPidFilePath() {
    boost::filesystem::path path(GetOptionString("-pid", PID_FILE_DEFAULT));
    if (!path.is_absolute()) path = GetDataDirectory(true) / path;
    return path;
}
