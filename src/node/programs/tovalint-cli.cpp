// tovalint-cli: the command-line RPC client. It reads the node's configuration file and data directory options,
// makes one call to the running node and exits with the call's exit code.
#include "rpc/rpcclient.h"
#include "util/options.h"
#include "util/testnet.h"

#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    ParseCommandLine(argc, argv);
    try {
        if (GetDataDirectory(false).empty()) {
            std::fprintf(stderr, "error: the data directory %s does not exist\n",
                         GetOptionString("-datadir", "").c_str());
            return CLI_EXIT_FAILURE;
        }
    } catch (const boost::filesystem::filesystem_error& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return CLI_EXIT_FAILURE;
    }
    std::string strError;
    if (!LoadConfigFile(mapOptions, mapMultiOptions, strError)) {
        std::fprintf(stderr, "%s\n", strError.c_str());
        return 1;
    }
    // The network decides the default port.
    fDevNet = GetOptionBool("-devnet", false);
    fTestNet = fDevNet || GetOptionBool("-testnet", false);
    return CommandLineRPC(argc, argv);
}
