// Command-line and configuration-file parsing: the input is the configuration text, then NUL-separated
// command-line arguments.
#include "util/options.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t nul = input.find('\0', start);
        pieces.push_back(input.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
        if (nul == std::string::npos) break;
        start = nul + 1;
    }

    std::vector<const char*> argv = {"tovalintd"};
    for (size_t i = 1; i < pieces.size(); i++)
        argv.push_back(pieces[i].c_str());
    ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    // The option list that the unknown-option check walks names exactly what the maps hold from the command line.
    for (const CCommandLineOption& option : CommandLineOptions(static_cast<int>(argv.size()), argv.data()))
        if (mapOptions.count(option.strName) == 0 || option.strName.size() != option.strGiven.size()) __builtin_trap();

    std::istringstream stream(pieces[0]);
    std::string strError;
    OptionMap before = mapOptions;
    if (!ReadConfigStream(stream, mapOptions, mapMultiOptions, strError)) {
        // A rejected file changes nothing and says why.
        if (mapOptions != before || strError.rfind("Error reading configuration file: ", 0) != 0) __builtin_trap();
    }

    for (const auto& [strName, strValue] : mapOptions) {
        if (GetOptionString(strName, "") != strValue) __builtin_trap();
        (void)GetOptionInt64(strName, 0);
        (void)GetOptionBool(strName, false);
    }
    for (const auto& [strName, vValues] : mapMultiOptions)
        if (vValues.empty()) __builtin_trap();
    return 0;
}
