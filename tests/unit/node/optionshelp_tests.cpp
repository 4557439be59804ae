/*
 * Checks the option help that OptionsHelpText() builds, from three sides. One test splits the text
 * into lines and walks them group by group with a single running index, using the two parallel
 * tables of headings and column widths. Another compares the text with a literal copy, so a
 * changed word fails there even when the layout still holds. The last connects a translation slot
 * to the global coreUiSignals and checks which parts of each line pass through it. The text must
 * end in a newline and keep one empty line between groups, because the walk relies on that shape.
 */
#include "node/optionshelp.h"

#include "util/coreuisignals.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// std::getline drops the newline, so an empty line in the text becomes an empty string, while the
// newline that ends the text adds no element after the last line. "a\n\nb\n" gives "a", "" and
// "b". The group walk finds its separators by those empty strings.
std::vector<std::string> SplitLines(const std::string& strText) {
    std::vector<std::string> vLines;
    std::istringstream stream(strText);
    for (std::string strLine; std::getline(stream, strLine);)
        vLines.push_back(strLine);
    return vLines;
}

// The order matters: the walk expects the groups in this sequence, and the index of a heading also
// picks its entry in KEY_WIDTHS. A new group needs an entry in both tables.
const char* const HEADINGS[] = {
    "Options:", "Block creation options:", "SSL options: (see the Ardlume Wiki for SSL setup instructions)",
    "Secure messaging options:", "Debugging and testing options:"};

const size_t KEY_WIDTHS[] = {OPTIONS_HELP_KEY_WIDTH, OPTIONS_HELP_KEY_WIDTH, OPTIONS_HELP_WIDE_KEY_WIDTH,
                             OPTIONS_HELP_WIDE_KEY_WIDTH, OPTIONS_HELP_KEY_WIDTH};

// The whole text word for word: every heading, option, key column and description, in order.
constexpr char EXPECTED_TEXT[] = R"help(Options:
  -?                     This help message
  -conf=<file>           Specify configuration file (default: zorvconf.txt)
  -pid=<file>            Specify pid file (default: tovalintd.pid)
  -datadir=<dir>         Specify data directory
  -wallet=<file>         Specify wallet file (within data directory)
  -stakedb=<file>        Specify side-stake file (within data directory) (default: stake.dat)
  -dbcache=<n>           Set database cache size in megabytes (default: 25)
  -dblogsize=<n>         Set database disk log size in megabytes (default: 100)
  -privdb                Keep the database environment's shared regions in process memory (default: 1)
  -flushwallet           Write the wallet files to disk shortly after every change (default: 1)
  -maxsigcachesize=<n>   Keep at most <n> verified signatures in memory (default: 50000)
  -timeout=<n>           Specify connection timeout in milliseconds (default: 5000)
  -proxy=<ip:port>       Connect through socks proxy
  -socks=<n>             Select the version of socks proxy to use (4-5, default: 5)
  -tor=<ip:port>         Use proxy to reach tor hidden services (default: same as -proxy)
  -dns                   Allow DNS lookups for -addnode, -seednode and -connect
  -port=<port>           Listen for connections on <port> (default: 9134, testnet: 19134 or devnet: 29134)
  -maxconnections=<n>    Maintain at most <n> connections to peers (default: 125)
  -addnode=<ip>          Add a node to connect to and attempt to keep the connection open
  -connect=<ip>          Connect only to the specified node(s)
  -seednode=<ip>         Connect to a node to retrieve peer addresses, and disconnect
  -externalip=<ip>       Specify your own public address
  -onlynet=<net>         Only connect to nodes in network <net> (IPv4, IPv6 or Tor)
  -discover              Discover own IP address (default: 1 when listening and no -externalip)
  -listen                Accept connections from outside (default: 1 if no -proxy or -connect)
  -addrlifespan=<n>      Leave addresses last seen more than <n> days ago out of address replies (default: 7)
  -bind=<addr>           Bind to given address. Use [host]:port notation for IPv6
  -dnsseed               Query for peer addresses via DNS lookup, if low on addresses (default: 1 unless -connect)
  -forcednsseed          Always query for peer addresses via DNS lookup (default: 0)
  -staking               Stake your coins to support network and gain reward (default: 1)
  -minersleep=<n>        Milliseconds the staking loop waits after a failed attempt (default: 800)
  -reservebalance=<amt>  Keep this amount out of staking (default: 0)
  -synctime              Sync time with other nodes. Disable if time on your system is precise e.g. syncing with NTP (default: 1)
  -cppolicy              Sync checkpoints policy (default: strict)
  -checkpointkey=<key>   Sign synchronized checkpoints with this private key (default: none)
  -banscore=<n>          Threshold for disconnecting misbehaving peers (default: 100)
  -bantime=<n>           Number of seconds to keep misbehaving peers from reconnecting (default: 86400)
  -maxreceivebuffer=<n>  Maximum per-connection receive buffer, <n>*1000 bytes (default: 5000)
  -maxsendbuffer=<n>     Maximum per-connection send buffer, <n>*1000 bytes (default: 1000)
  -upnp                  Use UPnP to map the listening port (default: 1 when listening)
  -detachdb              Detach block and address databases. Increases shutdown time (default: 0)
  -paytxfee=<amt>        Fee per KB to add to transactions you send
  -mininput=<amt>        When creating transactions, ignore inputs with value less than this (default: 0.01)
  -mintxfee=<amt>        Lowest fee per KB of a transaction in blocks this node creates (default: 0.0001)
  -server                Accept command line and JSON-RPC commands
  -disablesafemode       Answer every RPC command even while a serious warning is in force (default: 0)
  -enableaccounts        Enable the accounting RPC commands, which need -staking=0 (default: 0)
  -testnet               Use the test network
  -devnet                Use the development network, for tests only (default: 0)
  -debug                 Output extra debugging information. Implies all other -debug* options
  -debugnet              Output extra network debugging information
  -logtimestamps         Prepend debug output with timestamp
  -shrinkdebugfile       Shrink debug.log file on client startup (default: 1 when no -debug)
  -printtoconsole        Send trace/debug info to console instead of debug.log file
  -printtodebugger       Send trace/debug info to debugger
  -rpcuser=<user>        Username for JSON-RPC connections
  -rpcpassword=<pw>      Password for JSON-RPC connections
  -rpcport=<port>        Listen for JSON-RPC connections on <port> (default: 9135, testnet: 19135 or devnet: 29135)
  -rpcallowip=<ip>       Allow JSON-RPC connections from specified IP address
  -rpcconnect=<ip>       Send commands to node running on <ip> (default: 127.0.0.1)
  -blocknotify=<cmd>     Execute command when the best block changes (%s in cmd is replaced by block hash)
  -walletnotify=<cmd>    Execute command when a wallet transaction changes (%s in cmd is replaced by TxID)
  -confchange            Require a confirmations for change (default: 0)
  -alertnotify=<cmd>     Execute command when a relevant alert is received (%s in cmd is replaced by message)
  -upgradewallet         Upgrade wallet to latest format
  -keypool=<n>           Set key pool size to <n> (default: 100)
  -rescan                Rescan the block chain for missing wallet transactions
  -salvagewallet         Attempt to recover private keys from a corrupt wallet.dat
  -checkblocks=<n>       How many blocks to check at startup (default: 500, 0 = all)
  -checklevel=<n>        How thorough the block verification is (0-6, default: 1)
  -fastindex             Reuse the stored hashes of blocks older than a day when loading the block index (default: 1)
  -loadblock=<file>      Imports blocks from external blk000?.dat file

Block creation options:
  -blockminsize=<n>      Set minimum block size in bytes (default: 0)
  -blockmaxsize=<n>      Set maximum block size in bytes (default: 250000)
  -blockprioritysize=<n> Set maximum size of high-priority/low-fee transactions in bytes (default: 27000)

SSL options: (see the Ardlume Wiki for SSL setup instructions)
  -rpcssl                                  Use OpenSSL (https) for JSON-RPC connections
  -rpcsslcertificatechainfile=<file.cert>  Server certificate file (default: server.cert)
  -rpcsslprivatekeyfile=<file.pem>         Server private key (default: server.pem)
  -rpcsslciphers=<ciphers>                 Acceptable ciphers (default: TLSv1+HIGH:!SSLv2:!aNULL:!eNULL:!AH:!3DES:@STRENGTH)

Secure messaging options:
  -nosmsg                                  Disable secure messaging
  -debugsmsg                               Log extra secure messaging debug information
  -smsgscanchain                           Scan the block chain for public key addresses on startup

Debugging and testing options:
  -printblock=<hash>     Log every block whose hash begins with <hash>, then stop (default: none)
  -printblockindex       Log the block index as a tree, then stop (default: 0)
  -printblocktree        Log the block tree, then stop, as -printblockindex does (default: 0)
  -loadblockindextest    Load the block index without writing, log its tree, then stop (default: 0)
  -printcoinage          With -debug, log the coin-age computations (default: 0)
  -printcoinstake        With -debug, log the coin-stake creation (default: 0)
  -printcreation         With -debug, log the block rewards (default: 0)
  -printkeypool          With -debug, log the key-pool changes (default: 0)
  -printpriority         With -debug, log transaction priorities in block creation and coin selection (default: 0)
  -printstakemodifier    With -debug, log the stake-modifier computations (default: 0)
  -dropmessagestest=<n>  Drop one in <n> network messages at random, for tests (default: none dropped)
  -testsafemode          Act as if a serious warning were in force, for tests (default: 0)
)help";

// The option name of a line: from the key column's dash up to "=" or the padding.
std::string OptionName(const std::string& strLine) {
    const size_t nEnd = strLine.find_first_of("= ", 2);
    return strLine.substr(2, nEnd - 2);
}

// Checks the layout without knowing the wording: for each group a heading, then at least one
// option line, up to an empty line or the end. Names and descriptions must be unique over the
// whole text, not just in their group, since both sets outlive the loop.
TEST(OptionsHelpTextTest, GroupsOfOptionLinesInTheirColumns) {
    const std::string strText = OptionsHelpText();
    // Fatal on purpose, because back() below needs a non-empty string.
    ASSERT_FALSE(strText.empty());
    EXPECT_EQ(strText.back(), '\n');
    // Three newlines in a row would be two empty lines, and the walk would take the second one for
    // a heading.
    EXPECT_EQ(strText.find("\n\n\n"), std::string::npos);
    const std::vector<std::string> vLines = SplitLines(strText);

    // One index runs through all the groups. Each step that consumes a line moves it on, and the
    // bounds checks before each read stop the test if the text ends too early.
    size_t nLine = 0;
    size_t nOptionLines = 0;
    std::set<std::string> setNames;
    std::set<std::string> setDescriptions;
    for (size_t nGroup = 0; nGroup < std::size(HEADINGS); nGroup++) {
        // The first heading opens the text, so only later groups have a separator to consume.
        if (nGroup > 0) {
            ASSERT_LT(nLine, vLines.size());
            EXPECT_EQ(vLines[nLine++], "") << "no empty line before group " << nGroup;
        }
        ASSERT_LT(nLine, vLines.size());
        EXPECT_EQ(vLines[nLine++], HEADINGS[nGroup]);
        const size_t nGroupStart = nLine;
        // Stops on the separator without consuming it; the next round of the outer loop does that.
        // After the last group it stops at the end of the lines.
        for (; nLine < vLines.size() && !vLines[nLine].empty(); nLine++) {
            const std::string& strLine = vLines[nLine];
            nOptionLines++;
            SCOPED_TRACE(strLine);
            EXPECT_EQ(strLine.substr(0, 3), "  -");
            // insert() reports false in .second when the name is already there, so an option
            // listed in two groups fails at its second line.
            EXPECT_TRUE(setNames.insert(OptionName(strLine)).second) << "option twice";
            // The key column is padded to its width, and the description starts right after it.
            const size_t nWidth = KEY_WIDTHS[nGroup];
            // Strictly greater, so that strLine[nWidth] exists and the description has at least
            // one character. It is fatal because the reads below depend on it.
            ASSERT_GT(strLine.size(), nWidth);
            // The last place of the key column must be a space and the next one must not be. For "
            // -blockprioritysize=<n> Set" the key ends at 23, the only space is at 24 and the
            // description starts at 25. A key one character longer would fill place 24 and fail
            // here.
            EXPECT_EQ(strLine[nWidth - 1], ' ');
            EXPECT_NE(strLine[nWidth], ' ');
            EXPECT_LT(strLine.find(' ', 2), nWidth);
            EXPECT_TRUE(setDescriptions.insert(strLine.substr(nWidth)).second) << "description twice";
        }
        // If the heading is followed at once by an empty line or the end, the inner loop never
        // runs and nLine still equals nGroupStart.
        EXPECT_GT(nLine, nGroupStart) << "group " << nGroup << " has no option lines";
    }
    // 72 general options, 3 for block creation, 4 for SSL, 3 for secure messaging and 12 for
    // debugging make 94. Adding or removing an option means changing this number along with
    // EXPECTED_TEXT.
    EXPECT_EQ(nOptionLines, 94u);
    // The names the unknown-option check knows are those of the help's lines.
    EXPECT_EQ(NodeOptionRegistry().Names(), setNames);
    // An extra group at the end would leave nLine on the empty line before it, short of the size.
    EXPECT_EQ(nLine, vLines.size()) << "lines after the last group";
    // -tor is followed directly by -dns; -blockprioritysize leaves one space of its column.
    EXPECT_NE(strText.find("(default: same as -proxy)\n  -dns "), std::string::npos);
    // The key with its indent takes 24 of the 25 places, so this line has the tightest fit in its
    // group.
    EXPECT_NE(strText.find("\n  -blockprioritysize=<n> Set maximum"), std::string::npos);
}

// EXPECTED_TEXT begins right after the opening parenthesis of the raw string and closes on a line
// of its own, so it has no leading newline and ends with exactly one. A changed default, width or
// description has to be changed there too.
TEST(OptionsHelpTextTest, TheWholeTextReadsWordForWord) { EXPECT_EQ(OptionsHelpText(), EXPECTED_TEXT); }

// Marks whatever goes through the translation signal with angle brackets, then compares line by
// line with the unmarked text. Option names must stay as typed on the command line, so only
// headings and descriptions may carry the marks.
TEST(OptionsHelpTextTest, HeadingsAndDescriptionsAreTranslatedButNotTheKeys) {
    const std::string strSource = OptionsHelpText();
    // The scoped connection also removes the slot if the test leaves early; coreUiSignals is
    // global, and a slot left behind would change the text that other tests see.
    boost::signals2::scoped_connection connection =
        coreUiSignals.TranslateCoreText.connect([](const char* psz) { return std::string("<") + psz + ">"; });
    const std::string strTranslated = OptionsHelpText();
    // Disconnected here and not at the end of the scope, because the last check of this test needs
    // the text without the slot.
    connection.disconnect();

    const std::vector<std::string> vSource = SplitLines(strSource);
    const std::vector<std::string> vTranslated = SplitLines(strTranslated);
    // The loop uses one index for both vectors, so a difference in length has to end the test
    // here.
    ASSERT_EQ(vSource.size(), vTranslated.size());
    for (size_t i = 0; i < vSource.size(); i++) {
        const std::string& strLine = vSource[i];
        // Separators are expected to stay empty. Had they been sent through the slot, they would
        // read "<>".
        if (strLine.empty()) {
            EXPECT_EQ(vTranslated[i], "");
        } else if (strLine[0] != ' ') {
            // A line that does not start with a space is a heading, and the whole of it is
            // translated, including the bracketed note of the SSL heading.
            EXPECT_EQ(vTranslated[i], "<" + strLine + ">");
        } else {
            // Finds the start of the description from the line itself and not from KEY_WIDTHS: the
            // first space from 2 on ends the key, and the next character that is not a space
            // starts the description. For "  -blockprioritysize=<n> Set" that is 24, then 25. This
            // works as long as no key contains a space.
            const size_t nWidth = strLine.find_first_not_of(' ', strLine.find(' ', 2));
            EXPECT_EQ(vTranslated[i], strLine.substr(0, nWidth) + "<" + strLine.substr(nWidth) + ">");
        }
    }
    // A translation kept from the call in the middle would show up here; the text has to follow
    // the slots connected at the time of each call.
    EXPECT_EQ(OptionsHelpText(), strSource);
}

} // namespace
