// tovalint-cli: the command-line RPC client. It reads the node's configuration file and data directory options,
// makes one call to the running node and exits with the call's exit code. Without a command, and for -? or
// --help (also -h and -help), it prints its usage instead: on standard output with status 0 when asked for, on
// standard error with the failure status when the command is missing.
#include "rpc/rpcclient.h"
#include "util/options.h"
#include "util/testnet.h"

#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <string>

namespace {

constexpr char USAGE[] =
    "Usage:\n"
    "  tovalint-cli [options] <command> [<parameters>]  Send a command to a running tovalintd\n"
    "  tovalint-cli [options] help                      List the commands\n"
    "  tovalint-cli [options] help <command>            Explain a command\n"
    "\nOptions:\n"
    "  -datadir=<dir>     The node's data directory (default: ~/.zorv2)\n"
    "  -conf=<file>       Its configuration file, whose rpcuser= and rpcpassword= the client uses (default:\n"
    "                     zorvconf.txt in the data directory)\n"
    "  -testnet           The node runs on the test network\n"
    "  -devnet            The node runs on the development network\n"
    "  -rpcconnect=<ip>   The node's address (default: 127.0.0.1)\n"
    "  -rpcport=<port>    The node's RPC port (default: 9135, testnet: 19135 or devnet: 29135)\n"
    "  -rpcuser=<user>    The user name of the node's RPC server\n"
    "  -rpcpassword=<pw>  Its password\n"
    "  -rpcssl            Speak TLS to the node\n";

bool IsSwitch(const char* psz) { return psz[0] == '-' || psz[0] == '/'; }

void PrintUsage(FILE* file) { std::fputs(USAGE, file); }

} // namespace

int main(int argc, char* argv[]) {
    ParseCommandLine(argc, argv);
    // The usage is printed before anything is read, as the node's help is.
    for (const char* pszName : {"-?", "-h", "-help"}) {
        if (mapOptions.count(pszName) != 0) {
            PrintUsage(stdout);
            return 0;
        }
    }
    int nFirst = 1;
    while (nFirst < argc && IsSwitch(argv[nFirst]))
        ++nFirst;
    if (nFirst >= argc) {
        PrintUsage(stderr);
        return CLI_EXIT_FAILURE;
    }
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
