#include "node/optionshelp.h"

namespace {

// The groups of the help text. Every option that any part of the node reads has its line here: the unknown-
// option check of the programs and the help come from the same table.

constexpr COptionHelpLine GENERAL_OPTIONS[] = {
    {"-?", "This help message"},
    {"-conf=<file>", "Specify configuration file (default: zorvconf.txt)"},
    {"-pid=<file>", "Specify pid file (default: tovalintd.pid)"},
    {"-datadir=<dir>", "Specify data directory"},
    {"-wallet=<file>", "Specify wallet file (within data directory)"},
    {"-stakedb=<file>", "Specify side-stake file (within data directory) (default: stake.dat)"},
    {"-dbcache=<n>", "Set database cache size in megabytes (default: 25)"},
    {"-dblogsize=<n>", "Set database disk log size in megabytes (default: 100)"},
    {"-privdb", "Keep the database environment's shared regions in process memory (default: 1)"},
    {"-flushwallet", "Write the wallet files to disk shortly after every change (default: 1)"},
    {"-maxsigcachesize=<n>", "Keep at most <n> verified signatures in memory (default: 50000)"},
    {"-timeout=<n>", "Specify connection timeout in milliseconds (default: 5000)"},
    {"-proxy=<ip:port>", "Connect through socks proxy"},
    {"-socks=<n>", "Select the version of socks proxy to use (4-5, default: 5)"},
    {"-tor=<ip:port>", "Use proxy to reach tor hidden services (default: same as -proxy)"},
    {"-dns", "Allow DNS lookups for -addnode, -seednode and -connect"},
    {"-port=<port>", "Listen for connections on <port> (default: 9134, testnet: 19134 or devnet: 29134)"},
    {"-maxconnections=<n>", "Maintain at most <n> connections to peers (default: 125)"},
    {"-addnode=<ip>", "Add a node to connect to and attempt to keep the connection open"},
    {"-connect=<ip>", "Connect only to the specified node(s)"},
    {"-seednode=<ip>", "Connect to a node to retrieve peer addresses, and disconnect"},
    {"-externalip=<ip>", "Specify your own public address"},
    {"-onlynet=<net>", "Only connect to nodes in network <net> (IPv4, IPv6 or Tor)"},
    {"-discover", "Discover own IP address (default: 1 when listening and no -externalip)"},
    {"-listen", "Accept connections from outside (default: 1 if no -proxy or -connect)"},
    {"-addrlifespan=<n>", "Leave addresses last seen more than <n> days ago out of address replies (default: 7)"},
    {"-bind=<addr>", "Bind to given address. Use [host]:port notation for IPv6"},
    {"-dnsseed", "Query for peer addresses via DNS lookup, if low on addresses (default: 1 unless -connect)"},
    {"-forcednsseed", "Always query for peer addresses via DNS lookup (default: 0)"},
    {"-staking", "Stake your coins to support network and gain reward (default: 1)"},
    {"-minersleep=<n>", "Milliseconds the staking loop waits after a failed attempt (default: 800)"},
    {"-reservebalance=<amt>", "Keep this amount out of staking (default: 0)"},
    {"-synctime", "Sync time with other nodes. Disable if time on your system is precise e.g. syncing with NTP "
                  "(default: 1)"},
    {"-cppolicy", "Sync checkpoints policy (default: strict)"},
    {"-checkpointkey=<key>", "Sign synchronized checkpoints with this private key (default: none)"},
    {"-banscore=<n>", "Threshold for disconnecting misbehaving peers (default: 100)"},
    {"-bantime=<n>", "Number of seconds to keep misbehaving peers from reconnecting (default: 86400)"},
    {"-maxreceivebuffer=<n>", "Maximum per-connection receive buffer, <n>*1000 bytes (default: 5000)"},
    {"-maxsendbuffer=<n>", "Maximum per-connection send buffer, <n>*1000 bytes (default: 1000)"},
    {"-upnp", "Use UPnP to map the listening port (default: 1 when listening)"},
    {"-detachdb", "Detach block and address databases. Increases shutdown time (default: 0)"},
    {"-paytxfee=<amt>", "Fee per KB to add to transactions you send"},
    {"-mininput=<amt>", "When creating transactions, ignore inputs with value less than this (default: 0.01)"},
    {"-mintxfee=<amt>", "Lowest fee per KB of a transaction in blocks this node creates (default: 0.0001)"},
    {"-server", "Accept command line and JSON-RPC commands"},
    {"-disablesafemode", "Answer every RPC command even while a serious warning is in force (default: 0)"},
    {"-enableaccounts", "Enable the accounting RPC commands, which need -staking=0 (default: 0)"},
    {"-testnet", "Use the test network"},
    {"-devnet", "Use the development network, for tests only (default: 0)"},
    {"-debug", "Output extra debugging information. Implies all other -debug* options"},
    {"-debugnet", "Output extra network debugging information"},
    {"-logtimestamps", "Prepend debug output with timestamp"},
    {"-shrinkdebugfile", "Shrink debug.log file on client startup (default: 1 when no -debug)"},
    {"-printtoconsole", "Send trace/debug info to console instead of debug.log file"},
    {"-printtodebugger", "Send trace/debug info to debugger"},
    {"-rpcuser=<user>", "Username for JSON-RPC connections"},
    {"-rpcpassword=<pw>", "Password for JSON-RPC connections"},
    {"-rpcport=<port>", "Listen for JSON-RPC connections on <port> (default: 9135, testnet: 19135 or devnet: 29135)"},
    {"-rpcallowip=<ip>", "Allow JSON-RPC connections from specified IP address"},
    {"-rpcconnect=<ip>", "Send commands to node running on <ip> (default: 127.0.0.1)"},
    {"-blocknotify=<cmd>", "Execute command when the best block changes (%s in cmd is replaced by block hash)"},
    {"-walletnotify=<cmd>", "Execute command when a wallet transaction changes (%s in cmd is replaced by TxID)"},
    {"-confchange", "Require a confirmations for change (default: 0)"},
    {"-alertnotify=<cmd>", "Execute command when a relevant alert is received (%s in cmd is replaced by message)"},
    {"-upgradewallet", "Upgrade wallet to latest format"},
    {"-keypool=<n>", "Set key pool size to <n> (default: 100)"},
    {"-rescan", "Rescan the block chain for missing wallet transactions"},
    {"-salvagewallet", "Attempt to recover private keys from a corrupt wallet.dat"},
    {"-checkblocks=<n>", "How many blocks to check at startup (default: 500, 0 = all)"},
    {"-checklevel=<n>", "How thorough the block verification is (0-6, default: 1)"},
    {"-fastindex", "Reuse the stored hashes of blocks older than a day when loading the block index (default: 1)"},
    {"-loadblock=<file>", "Imports blocks from external blk000?.dat file"},
};

constexpr COptionHelpLine BLOCK_CREATION_OPTIONS[] = {
    {"-blockminsize=<n>", "Set minimum block size in bytes (default: 0)"},
    {"-blockmaxsize=<n>", "Set maximum block size in bytes (default: 250000)"},
    {"-blockprioritysize=<n>", "Set maximum size of high-priority/low-fee transactions in bytes (default: 27000)"},
};

constexpr COptionHelpLine RPC_TLS_OPTIONS[] = {
    {"-rpcssl", "Use OpenSSL (https) for JSON-RPC connections"},
    {"-rpcsslcertificatechainfile=<file.cert>", "Server certificate file (default: server.cert)"},
    {"-rpcsslprivatekeyfile=<file.pem>", "Server private key (default: server.pem)"},
    {"-rpcsslciphers=<ciphers>", "Acceptable ciphers (default: TLSv1+HIGH:!SSLv2:!aNULL:!eNULL:!AH:!3DES:@STRENGTH)"},
};

constexpr COptionHelpLine SECURE_MESSAGING_OPTIONS[] = {
    {"-nosmsg", "Disable secure messaging"},
    {"-debugsmsg", "Log extra secure messaging debug information"},
    {"-smsgscanchain", "Scan the block chain for public key addresses on startup"},
};

// Options for finding faults: the debug exits, which log and end start-up, the extra log lines of -debug, and
// the test switches.
constexpr COptionHelpLine DEBUGGING_OPTIONS[] = {
    {"-printblock=<hash>", "Log every block whose hash begins with <hash>, then stop (default: none)"},
    {"-printblockindex", "Log the block index as a tree, then stop (default: 0)"},
    {"-printblocktree", "Log the block tree, then stop, as -printblockindex does (default: 0)"},
    {"-loadblockindextest", "Load the block index without writing, log its tree, then stop (default: 0)"},
    {"-printcoinage", "With -debug, log the coin-age computations (default: 0)"},
    {"-printcoinstake", "With -debug, log the coin-stake creation (default: 0)"},
    {"-printcreation", "With -debug, log the block rewards (default: 0)"},
    {"-printkeypool", "With -debug, log the key-pool changes (default: 0)"},
    {"-printpriority", "With -debug, log transaction priorities in block creation and coin selection (default: 0)"},
    {"-printstakemodifier", "With -debug, log the stake-modifier computations (default: 0)"},
    {"-dropmessagestest=<n>", "Drop one in <n> network messages at random, for tests (default: none dropped)"},
    {"-testsafemode", "Act as if a serious warning were in force, for tests (default: 0)"},
};

} // namespace

const COptionRegistry& NodeOptionRegistry() {
    static const COptionRegistry registry = [] {
        COptionRegistry r;
        r.AddGroup("Options:", GENERAL_OPTIONS, OPTIONS_HELP_KEY_WIDTH);
        r.AddGroup("Block creation options:", BLOCK_CREATION_OPTIONS, OPTIONS_HELP_KEY_WIDTH);
        r.AddGroup("SSL options: (see the Ardlume Wiki for SSL setup instructions)", RPC_TLS_OPTIONS,
                   OPTIONS_HELP_WIDE_KEY_WIDTH);
        r.AddGroup("Secure messaging options:", SECURE_MESSAGING_OPTIONS, OPTIONS_HELP_WIDE_KEY_WIDTH);
        r.AddGroup("Debugging and testing options:", DEBUGGING_OPTIONS, OPTIONS_HELP_KEY_WIDTH);
        return r;
    }();
    return registry;
}

std::string OptionsHelpText() { return NodeOptionRegistry().HelpText(); }
