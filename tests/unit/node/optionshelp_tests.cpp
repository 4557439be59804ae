#include "node/optionshelp.h"

#include "util/coreuisignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/signals2/connection.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitLines(const std::string& strText) {
    std::vector<std::string> vLines;
    std::istringstream stream(strText);
    for (std::string strLine; std::getline(stream, strLine);)
        vLines.push_back(strLine);
    return vLines;
}

const char* const HEADINGS[] = {
    "Options:", "Block creation options:", "SSL options: (see the Ardlume Wiki for SSL setup instructions)",
    "Secure messaging options:"};

// The option names of each group, in order.
const std::vector<std::vector<std::string>> GROUPS = {
    {"-?",
     "-conf",
     "-pid",
     "-datadir",
     "-wallet",
     "-dbcache",
     "-dblogsize",
     "-timeout",
     "-proxy",
     "-socks",
     "-tor",
     "-dns",
     "-port",
     "-maxconnections",
     "-addnode",
     "-connect",
     "-seednode",
     "-externalip",
     "-onlynet",
     "-discover",
     "-listen",
     "-bind",
     "-dnsseed",
     "-forcednsseed",
     "-staking",
     "-synctime",
     "-cppolicy",
     "-banscore",
     "-bantime",
     "-maxreceivebuffer",
     "-maxsendbuffer",
     "-upnp",
     "-detachdb",
     "-paytxfee",
     "-mininput",
     "-server",
     "-testnet",
     "-debug",
     "-debugnet",
     "-logtimestamps",
     "-shrinkdebugfile",
     "-printtoconsole",
     "-printtodebugger",
     "-rpcuser",
     "-rpcpassword",
     "-rpcport",
     "-rpcallowip",
     "-rpcconnect",
     "-blocknotify",
     "-walletnotify",
     "-confchange",
     "-alertnotify",
     "-upgradewallet",
     "-keypool",
     "-rescan",
     "-salvagewallet",
     "-checkblocks",
     "-checklevel",
     "-loadblock"},
    {"-blockminsize", "-blockmaxsize", "-blockprioritysize"},
    {"-rpcssl", "-rpcsslcertificatechainfile", "-rpcsslprivatekeyfile", "-rpcsslciphers"},
    {"-nosmsg", "-debugsmsg", "-smsgscanchain"},
};
const size_t KEY_WIDTHS[] = {OPTIONS_HELP_KEY_WIDTH, OPTIONS_HELP_KEY_WIDTH, OPTIONS_HELP_WIDE_KEY_WIDTH,
                             OPTIONS_HELP_WIDE_KEY_WIDTH};

// The lines whose text is fixed word for word: the key column as printed and the description.
const struct {
    const char* pszKey;
    const char* pszDescription;
} FIXED_LINES[] = {
    {"-conf=<file>", "Specify configuration file (default: zorvconf.txt)"},
    {"-pid=<file>", "Specify pid file (default: tovalintd.pid)"},
    {"-dbcache=<n>", "Set database cache size in megabytes (default: 25)"},
    {"-dblogsize=<n>", "Set database disk log size in megabytes (default: 100)"},
    {"-timeout=<n>", "Specify connection timeout in milliseconds (default: 5000)"},
    {"-socks=<n>", "Select the version of socks proxy to use (4-5, default: 5)"},
    {"-tor=<ip:port>", "Use proxy to reach tor hidden services (default: same as -proxy)"},
    {"-port=<port>", "Listen for connections on <port> (default: 9134 or testnet: 19134)"},
    {"-maxconnections=<n>", "Maintain at most <n> connections to peers (default: 125)"},
    {"-discover", "Discover own IP address (default: 1 when listening and no -externalip)"},
    {"-listen", "Accept connections from outside (default: 1 if no -proxy or -connect)"},
    {"-dnsseed", "Query for peer addresses via DNS lookup, if low on addresses (default: 1 unless -connect)"},
    {"-forcednsseed", "Always query for peer addresses via DNS lookup (default: 0)"},
    {"-staking", "Stake your coins to support network and gain reward (default: 1)"},
    {"-synctime", "Sync time with other nodes. Disable if time on your system is precise e.g. syncing with NTP "
                  "(default: 1)"},
    {"-cppolicy", "Sync checkpoints policy (default: strict)"},
    {"-banscore=<n>", "Threshold for disconnecting misbehaving peers (default: 100)"},
    {"-bantime=<n>", "Number of seconds to keep misbehaving peers from reconnecting (default: 86400)"},
    {"-maxreceivebuffer=<n>", "Maximum per-connection receive buffer, <n>*1000 bytes (default: 5000)"},
    {"-maxsendbuffer=<n>", "Maximum per-connection send buffer, <n>*1000 bytes (default: 1000)"},
    {"-upnp", "Use UPnP to map the listening port (default: 1 when listening)"},
    {"-detachdb", "Detach block and address databases. Increases shutdown time (default: 0)"},
    {"-mininput=<amt>", "When creating transactions, ignore inputs with value less than this (default: 0.01)"},
    {"-shrinkdebugfile", "Shrink debug.log file on client startup (default: 1 when no -debug)"},
    {"-rpcport=<port>", "Listen for JSON-RPC connections on <port> (default: 9135 or testnet: 19135)"},
    {"-rpcconnect=<ip>", "Send commands to node running on <ip> (default: 127.0.0.1)"},
    {"-confchange", "Require a confirmations for change (default: 0)"},
    {"-keypool=<n>", "Set key pool size to <n> (default: 100)"},
    {"-checkblocks=<n>", "How many blocks to check at startup (default: 500, 0 = all)"},
    {"-checklevel=<n>", "How thorough the block verification is (0-6, default: 1)"},
    {"-blockminsize=<n>", "Set minimum block size in bytes (default: 0)"},
    {"-blockmaxsize=<n>", "Set maximum block size in bytes (default: 250000)"},
    {"-blockprioritysize=<n>", "Set maximum size of high-priority/low-fee transactions in bytes (default: 27000)"},
    {"-rpcsslcertificatechainfile=<file.cert>", "Server certificate file (default: server.cert)"},
    {"-rpcsslprivatekeyfile=<file.pem>", "Server private key (default: server.pem)"},
    {"-rpcsslciphers=<ciphers>", "Acceptable ciphers (default: TLSv1+HIGH:!SSLv2:!aNULL:!eNULL:!AH:!3DES:@STRENGTH)"},
};

// The option name of a line: from the key column's dash up to "=" or the padding.
std::string OptionName(const std::string& strLine) {
    const size_t nEnd = strLine.find_first_of("= ", 2);
    return strLine.substr(2, nEnd - 2);
}

TEST(OptionsHelpTextTest, FourGroupsOfOptionLinesInTheirColumns) {
    const std::string strText = OptionsHelpText();
    ASSERT_FALSE(strText.empty());
    EXPECT_EQ(strText.back(), '\n');
    EXPECT_EQ(strText.find("\n\n\n"), std::string::npos);
    const std::vector<std::string> vLines = SplitLines(strText);

    size_t nLine = 0;
    size_t nOptionLines = 0;
    std::set<std::string> setDescriptions;
    for (size_t nGroup = 0; nGroup < GROUPS.size(); nGroup++) {
        if (nGroup > 0) {
            ASSERT_LT(nLine, vLines.size());
            EXPECT_EQ(vLines[nLine++], "") << "no empty line before group " << nGroup;
        }
        ASSERT_LT(nLine, vLines.size());
        EXPECT_EQ(vLines[nLine++], HEADINGS[nGroup]);
        for (const std::string& strName : GROUPS[nGroup]) {
            ASSERT_LT(nLine, vLines.size()) << strName;
            const std::string& strLine = vLines[nLine++];
            nOptionLines++;
            SCOPED_TRACE(strLine);
            EXPECT_EQ(strLine.substr(0, 2), "  ");
            EXPECT_EQ(OptionName(strLine), strName);
            // The key column is padded to its width, and the description starts right after it.
            const size_t nWidth = KEY_WIDTHS[nGroup];
            ASSERT_GT(strLine.size(), nWidth);
            EXPECT_EQ(strLine[nWidth - 1], ' ');
            EXPECT_NE(strLine[nWidth], ' ');
            EXPECT_LT(strLine.find(' ', 2), nWidth);
            EXPECT_TRUE(setDescriptions.insert(strLine.substr(nWidth)).second) << "description twice";
        }
    }
    EXPECT_EQ(nOptionLines, 69u);
    EXPECT_EQ(nLine, vLines.size()) << "lines after the last group";
    // -tor is followed directly by -dns; -blockprioritysize leaves one space of its column.
    EXPECT_NE(strText.find("(default: same as -proxy)\n  -dns "), std::string::npos);
    EXPECT_NE(strText.find("\n  -blockprioritysize=<n> Set maximum"), std::string::npos);
}

TEST(OptionsHelpTextTest, LinesThatStateADefaultReadWordForWord) {
    const std::vector<std::string> vLines = SplitLines(OptionsHelpText());
    size_t nDefaults = 0;
    for (const std::string& strLine : vLines)
        if (strLine.find("(default: ") != std::string::npos || strLine.find(", default: ") != std::string::npos)
            nDefaults++;
    EXPECT_EQ(nDefaults, std::size(FIXED_LINES));
    for (const auto& line : FIXED_LINES) {
        const std::string strKey = std::string("  ") + line.pszKey;
        const size_t nWidth =
            strKey.size() < OPTIONS_HELP_KEY_WIDTH ? OPTIONS_HELP_KEY_WIDTH : OPTIONS_HELP_WIDE_KEY_WIDTH;
        const std::string strExpected = strKey + std::string(nWidth - strKey.size(), ' ') + line.pszDescription;
        EXPECT_NE(std::find(vLines.begin(), vLines.end(), strExpected), vLines.end()) << strExpected;
    }
}

TEST(OptionsHelpTextTest, HeadingsAndDescriptionsAreTranslatedButNotTheKeys) {
    const std::string strSource = OptionsHelpText();
    boost::signals2::scoped_connection connection =
        coreUiSignals.TranslateCoreText.connect([](const char* psz) { return std::string("<") + psz + ">"; });
    const std::string strTranslated = OptionsHelpText();
    connection.disconnect();

    const std::vector<std::string> vSource = SplitLines(strSource);
    const std::vector<std::string> vTranslated = SplitLines(strTranslated);
    ASSERT_EQ(vSource.size(), vTranslated.size());
    for (size_t i = 0; i < vSource.size(); i++) {
        const std::string& strLine = vSource[i];
        if (strLine.empty()) {
            EXPECT_EQ(vTranslated[i], "");
        } else if (strLine[0] != ' ') {
            EXPECT_EQ(vTranslated[i], "<" + strLine + ">");
        } else {
            const size_t nWidth = strLine.find_first_not_of(' ', strLine.find(' ', 2));
            EXPECT_EQ(vTranslated[i], strLine.substr(0, nWidth) + "<" + strLine.substr(nWidth) + ">");
        }
    }
    EXPECT_EQ(OptionsHelpText(), strSource);
}

} // namespace
