/*
 * Checks how options travel from the command line and the configuration file into the global maps
 * mapOptions and mapMultiOptions, and how the typed getters, soft setters and directory functions
 * read them there. The tests mostly call Parse first, which rebuilds both maps, and then load
 * configuration text on top, where command line values win. The data directory is remembered once
 * computed, so a test that changes -datadir or the network calls CTempDataDir::Reset() before
 * asking for it.
 */
#include "testutil/tempdatadir.h"

#include "util/options.h"

#include <boost/filesystem/operations.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class OptionsTest : public ::testing::Test {
protected:
    CTempDataDir dataDir;

    // Runs ParseCommandLine as main would. The program name goes first because parsing skips that
    // place; without it the first real option would be lost. The pointers refer to the strings in
    // args, so args must not change once argv is filled.
    void Parse(std::vector<std::string> args) {
        args.insert(args.begin(), "tovalint-qt");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    }
};

TEST_F(OptionsTest, CommandLineRules) {
    struct Case {
        std::vector<std::string> args;
        OptionMap expected;
    };
    // Names are put in lower case and "/" becomes "-", while values stay as typed. Parsing stops
    // at the first argument that is no option, so "-b" after "x" is lost. Of repeated options the
    // last one counts. "--rescan" also sets "-rescan", unless that is given itself. "-nolisten"
    // sets "-listen" to "0"; with "=true" it sets "1", because "true" reads as the number 0 and
    // the negation is therefore off.
    const Case cases[] = {
        {{"/DataDir=C:\\Foo"}, {{"-datadir", "C:\\Foo"}}},
        {{"-a", "x", "-b"}, {{"-a", ""}}},
        {{"tovalint:abc?amount=1", "-a"}, {}},
        {{"-FOO=BaR"}, {{"-foo", "BaR"}}},
        {{"-a=b=c"}, {{"-a", "b=c"}}},
        {{"-a=1", "-a=2"}, {{"-a", "2"}}},
        {{"--rescan"}, {{"--rescan", ""}, {"-rescan", ""}}},
        {{"--rescan", "-rescan=0"}, {{"--rescan", ""}, {"-rescan", "0"}}},
        {{"-nolisten"}, {{"-nolisten", ""}, {"-listen", "0"}}},
        {{"-nolisten=0"}, {{"-nolisten", "0"}, {"-listen", "1"}}},
        {{"-nolisten=true"}, {{"-nolisten", "true"}, {"-listen", "1"}}},
        {{"-nolisten", "-listen=1"}, {{"-nolisten", ""}, {"-listen", "1"}}},
        {{"--nolisten"}, {{"--nolisten", ""}, {"-nolisten", ""}, {"-listen", "0"}}},
        {{"-NoListen"}, {{"-nolisten", ""}, {"-listen", "0"}}},
        {{"=x", "-a"}, {}},
        {{"-"}, {{"-", ""}}},
        {{"-no"}, {{"-no", ""}, {"-", "0"}}},
    };
    for (const Case& c : cases) {
        Parse(c.args);
        EXPECT_EQ(mapOptions, c.expected) << ::testing::PrintToString(c.args);
    }
}

// The options in their order, each as given and as stored: the same arguments the maps are built from.
TEST_F(OptionsTest, CommandLineOptionsInTheirOrder) {
    // The expected pairs leave out the derived names: "--rescan" is listed once, without the
    // "-rescan" that the map also holds.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> expected; // given, stored
    };
    const Case cases[] = {
        {{"-Foo=BaR", "/DataDir=x", "--rescan", "-a=b=c"},
         {{"-Foo", "-foo"}, {"/DataDir", "-datadir"}, {"--rescan", "--rescan"}, {"-a", "-a"}}},
        {{"-a", "x", "-b"}, {{"-a", "-a"}}},
        {{"tovalint:abc?amount=1", "-a"}, {}},
        {{"=x", "-a"}, {}},
        {{"-", "-="}, {{"-", "-"}, {"-", "-"}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "tovalintd");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        // Fills mapOptions from the same arguments, so the loop below can check that each stored
        // name is a key there.
        Parse(c.args);
        std::vector<std::pair<std::string, std::string>> got;
        for (const CCommandLineOption& option : CommandLineOptions(static_cast<int>(argv.size()), argv.data())) {
            got.emplace_back(option.strGiven, option.strName);
            EXPECT_EQ(mapOptions.count(option.strName), 1u) << option.strName;
        }
        EXPECT_EQ(got, c.expected) << ::testing::PrintToString(c.args);
    }
}

TEST_F(OptionsTest, CommandLineRebuildsAndCollectsRepeats) {
    Parse({"-addnode=a", "-old"});
    Parse({"-addnode=b", "-addnode=c", "--x=1"});
    // The second parse starts from empty maps, so nothing of the first remains.
    EXPECT_EQ(mapOptions.count("-old"), 0u);
    // Repeats are kept in their order. "--x" stands here under its given name alone; the extra
    // "-x" goes to mapOptions.
    EXPECT_EQ(mapMultiOptions, (MultiOptionMap{{"-addnode", {"b", "c"}}, {"--x", {"1"}}}));
}

// Reads text as a configuration file on top of whatever the global maps hold, so a test calls
// Parse first to set the starting point.
bool ReadConfig(const std::string& text, std::string& strError) {
    std::istringstream stream(text);
    return ReadConfigStream(stream, mapOptions, mapMultiOptions, strError);
}

TEST_F(OptionsTest, ConfigFileRules) {
    struct Case {
        std::vector<std::string> args;
        std::string text;
        OptionMap expected;
        MultiOptionMap expectedMulti;
    };
    // In mapOptions the command line wins, and among repeated lines of the file the first one
    // does: "a=1", "a=2" gives "1", the reverse of the command line. mapMultiOptions keeps all
    // values, those of the command line first. A section becomes part of the name, as in
    // "-main.key", and names keep their case here. "nosmsg=1" sets "-smsg" to "0" unless the
    // command line has already set it.
    const Case cases[] = {
        {{}, "nosmsg=1\n", {{"-nosmsg", "1"}, {"-smsg", "0"}}, {{"-nosmsg", {"1"}}}},
        {{"-smsg=1"}, "nosmsg=1\n", {{"-nosmsg", "1"}, {"-smsg", "1"}}, {{"-smsg", {"1"}}, {"-nosmsg", {"1"}}}},
        {{"-addnode=c"}, "addnode=a\naddnode=b\n", {{"-addnode", "c"}}, {{"-addnode", {"c", "a", "b"}}}},
        {{}, "a=1\na=2\n", {{"-a", "1"}}, {{"-a", {"1", "2"}}}},
        {{"-rpcport=1"}, "rpcport=2", {{"-rpcport", "1"}}, {{"-rpcport", {"1", "2"}}}},
        {{},
         "  spaced  =  some value  \n# comment=1\n\n[main]\nkey=v # trailing\n",
         {{"-spaced", "some value"}, {"-main.key", "v"}},
         {{"-spaced", {"some value"}}, {"-main.key", {"v"}}}},
        {{}, "CaseName=X\nempty=\n", {{"-CaseName", "X"}, {"-empty", ""}}, {{"-CaseName", {"X"}}, {"-empty", {""}}}},
        {{}, "", {}, {}},
        {{}, "=value\n", {{"-", "value"}}, {{"-", {"value"}}}}, // the parser takes an empty name
    };
    for (const Case& c : cases) {
        Parse(c.args);
        std::string strError;
        EXPECT_TRUE(ReadConfig(c.text, strError)) << c.text << strError;
        EXPECT_EQ(mapOptions, c.expected) << c.text;
        EXPECT_EQ(mapMultiOptions, c.expectedMulti) << c.text;
    }
}

TEST_F(OptionsTest, ConfigSyntaxErrorIsReportedAndChangesNothing) {
    const char* bad[] = {"a=1\nnot an option line\n", "a=1\n[unclosed\n", "]\n"};
    for (const char* text : bad) {
        // One known entry shows both kinds of damage: the valid "a=1" being taken over before the
        // error is found, and the maps being cleared.
        Parse({"-x=1"});
        std::string strError;
        EXPECT_FALSE(ReadConfig(text, strError)) << text;
        EXPECT_EQ(strError.rfind("Error reading configuration file: ", 0), 0u) << strError;
        // Something must follow the prefix; ConfigSyntaxErrorNamesTheLine checks the exact words.
        EXPECT_GT(strError.size(), std::string("Error reading configuration file: ").size());
        EXPECT_EQ(mapOptions, (OptionMap{{"-x", "1"}})) << text;
        EXPECT_EQ(mapMultiOptions, (MultiOptionMap{{"-x", {"1"}}})) << text;
    }
}

// The error names the first rejected line by its number and text. A line holding one of the parser's own
// placeholder names ("%invalid_line%") is reported like any other, and at once.
TEST_F(OptionsTest, ConfigSyntaxErrorNamesTheLine) {
    struct Case {
        std::string text;
        std::string detail; // after the prefix
    };
    const std::string notOption = " is not \"name=value\", \"[section]\" or a comment: ";
    const Case cases[] = {
        {"%invalid_line%\n", "line 1" + notOption + "%invalid_line%"},
        {"a=1\n\n# note\n  %invalid_line%  # why\n", "line 4" + notOption + "  %invalid_line%  # why"},
        {"x%invalid_line%y%invalid_line%", "line 1" + notOption + "x%invalid_line%y%invalid_line%"},
        {"a=1\n%option% %canonical_option%\n", "line 2" + notOption + "%option% %canonical_option%"},
        {"k=bad\n[s]\nv=1\r\nbad\r\nbad\n", "line 4" + notOption + "bad"},
        {"a=1\n[unclosed\n", "line 2" + notOption + "[unclosed"},
        {"]\n", "line 1" + notOption + "]"},
        {"a=1\n\tno value # but a comment\n", "line 2" + notOption + "\tno value # but a comment"},
    };
    for (const Case& c : cases) {
        Parse({"-x=1"});
        std::string strError;
        EXPECT_FALSE(ReadConfig(c.text, strError)) << c.text;
        EXPECT_EQ(strError, "Error reading configuration file: " + c.detail);
        EXPECT_EQ(mapOptions, (OptionMap{{"-x", "1"}})) << c.text;
        EXPECT_EQ(mapMultiOptions, (MultiOptionMap{{"-x", {"1"}}})) << c.text;
    }
}

TEST_F(OptionsTest, LoadConfigFileFindsTheFile) {
    std::string strError;
    // No file: not an error.
    Parse({"-datadir=" + dataDir.Path().string()});
    EXPECT_TRUE(LoadConfigFile(mapOptions, mapMultiOptions, strError));
    // The one entry is -datadir itself, so the absent file has added nothing.
    EXPECT_EQ(mapOptions.size(), 1u);

    // The temporary stream closes at the end of the statement, so the text is in the file before
    // LoadConfigFile reads it.
    std::ofstream(dataDir.Path() / "zorvconf.txt") << "rpcuser=alice\n";
    std::filesystem::create_directory(dataDir.Path() / "other");
    std::ofstream(dataDir.Path() / "other" / "my.conf") << "rpcuser=bob\n";
    struct Case {
        std::string conf; // "" for the default
        std::string user;
    };
    // A relative -conf is looked up inside the data directory, an absolute one is taken as it is;
    // both lead to the same file here.
    const Case cases[] = {
        {"", "alice"},
        {"other/my.conf", "bob"},
        {(dataDir.Path() / "other" / "my.conf").string(), "bob"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-datadir=" + dataDir.Path().string()};
        if (!c.conf.empty()) args.push_back("-conf=" + c.conf);
        Parse(args);
        CTempDataDir::Reset();
        EXPECT_TRUE(LoadConfigFile(mapOptions, mapMultiOptions, strError)) << strError;
        EXPECT_EQ(GetOptionString("-rpcuser", ""), c.user) << c.conf;
    }

    std::ofstream(dataDir.Path() / "zorvconf.txt") << "rpcuser\n";
    Parse({"-datadir=" + dataDir.Path().string()});
    EXPECT_FALSE(LoadConfigFile(mapOptions, mapMultiOptions, strError));
    EXPECT_EQ(strError.rfind("Error reading configuration file: ", 0), 0u);

    std::ofstream(dataDir.Path() / "zorvconf.txt") << "rpcuser=alice\n%invalid_line%\n";
    Parse({"-datadir=" + dataDir.Path().string()});
    EXPECT_FALSE(LoadConfigFile(mapOptions, mapMultiOptions, strError));
    EXPECT_EQ(strError, "Error reading configuration file: line 2 is not \"name=value\", \"[section]\" or a "
                        "comment: %invalid_line%");
    EXPECT_EQ(GetOptionString("-rpcuser", ""), "");
}

TEST_F(OptionsTest, TypedGetters) {
    struct Case {
        std::string value;
        bool fBool;
        int64_t n;
    };
    // A value is read as a decimal number up to the first character that does not fit, and clamped
    // to the 64-bit range: "12abc" gives 12, "0x10" gives 0. As a bool it is true when that number
    // is not 0, so "true" is false. The empty string is the exception: true as a bool, but 0 as a
    // number.
    const Case cases[] = {
        {"", true, 0},
        {"0", false, 0},
        {"1", true, 1},
        {"5", true, 5},
        {"true", false, 0},
        {"12abc", true, 12},
        {"abc", false, 0},
        {"  -42", true, -42},
        {"+7", true, 7},
        {"-0", false, 0},
        {"0x10", false, 0},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", true, INT64_MAX},
        {"99999999999999999999999", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"-9223372036854775809", true, INT64_MIN},
        {"4294967296", true, 4294967296LL},
    };
    for (const Case& c : cases) {
        mapOptions["-v"] = c.value;
        // The default is the opposite of the expected answer, and 99 occurs in no case, so a
        // getter that fell back to its default would be noticed.
        EXPECT_EQ(GetOptionBool("-v", !c.fBool), c.fBool) << c.value;
        EXPECT_EQ(GetOptionInt64("-v", 99), c.n) << c.value;
        EXPECT_EQ(GetOptionString("-v", "def"), c.value);
    }
    // The default applies to an absent option, not to one that is present with an empty value.
    mapOptions.erase("-v");
    EXPECT_TRUE(GetOptionBool("-v", true));
    EXPECT_FALSE(GetOptionBool("-v", false));
    EXPECT_EQ(GetOptionInt64("-v", 99), 99);
    EXPECT_EQ(GetOptionString("-v", "def"), "def");
}

TEST_F(OptionsTest, SoftSettersNeverOverride) {
    Parse({"-listen=0"});
    // An option that is present counts as set even when its value is "0".
    EXPECT_FALSE(SoftSetOption("-listen", "1"));
    EXPECT_FALSE(SoftSetOptionBool("-listen", true));
    EXPECT_EQ(mapOptions["-listen"], "0");
    EXPECT_TRUE(SoftSetOptionBool("-upnp", true));
    // The result tells whether the value was stored, not what it is: storing false returns true
    // and leaves "0".
    EXPECT_TRUE(SoftSetOptionBool("-discover", false));
    EXPECT_TRUE(SoftSetOption("-proxy", "127.0.0.1:9050"));
    EXPECT_EQ(mapOptions["-upnp"], "1");
    EXPECT_EQ(mapOptions["-discover"], "0");
    EXPECT_EQ(GetOptionString("-proxy", ""), "127.0.0.1:9050");
}

// Gives the permission bits of a path, or 0 if stat fails. A missing path therefore also passes a
// test for absent bits, which is why the is_directory check comes before the one on "/testnet".
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST_F(OptionsTest, DataDirectoryFromOption) {
    const std::string dir = dataDir.Path().string();
    Parse({"-datadir=" + dir, "-testnet"});
    CTempDataDir::Reset();
    EXPECT_EQ(GetDataDirectory(false).string(), dir);
    EXPECT_EQ(GetDataDirectory(true).string(), dir + "/testnet");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/testnet"));
    EXPECT_EQ(ModeOf(dir + "/testnet") & 0077, 0u);
    // The pid file belongs to the network's folder, while the configuration file stays in the base
    // directory.
    EXPECT_EQ(GetPidFilePath().string(), dir + "/testnet/tovalintd.pid");
    EXPECT_EQ(GetConfigFilePath().string(), dir + "/zorvconf.txt");

    // Fixed once computed, whatever the options say later.
    mapOptions["-datadir"] = "/nonexistent";
    // No Reset() comes before this call; the remembered directory is what is being tested.
    EXPECT_EQ(GetDataDirectory(false).string(), dir);
}

TEST_F(OptionsTest, EachNetworkHasItsOwnDataFolder) {
    const std::string dir = dataDir.Path().string();
    // -devnet goes before -testnet when both are on, but "-devnet=0" counts as off and lets
    // -testnet decide.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""},
        {{"-testnet"}, "/testnet"},
        {{"-devnet"}, "/devnet"},
        {{"-devnet", "-testnet"}, "/devnet"},
        {{"-devnet=0", "-testnet"}, "/testnet"},
    };
    for (const auto& [vArgs, strFolder] : cases) {
        std::vector<std::string> vAll = {"-datadir=" + dir};
        vAll.insert(vAll.end(), vArgs.begin(), vArgs.end());
        Parse(vAll);
        CTempDataDir::Reset();
        EXPECT_EQ(GetDataDirectory(true).string(), dir + strFolder) << vAll.back();
        // Asking with false gives the base directory whatever network is chosen.
        EXPECT_EQ(GetDataDirectory(false).string(), dir);
    }
}

TEST_F(OptionsTest, MissingDataDirectoryIsNotRemembered) {
    const std::string dir = (dataDir.Path() / "later").string();
    Parse({"-datadir=" + dir});
    CTempDataDir::Reset();
    // A directory named by -datadir is not created when it is missing; the answer is an empty path
    // for both forms.
    EXPECT_TRUE(GetDataDirectory(false).empty());
    EXPECT_TRUE(GetDataDirectory(true).empty());
    EXPECT_FALSE(std::filesystem::exists(dir));
    std::filesystem::create_directory(dir);
    // Again without Reset(): the empty answer must not have been remembered, or the directory just
    // created would go unnoticed.
    EXPECT_EQ(GetDataDirectory(true).string(), dir);
}

TEST_F(OptionsTest, RelativeDataDirectoryIsMadeAbsolute) {
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the checks.
    std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::create_directory(dataDir.Path() / "rel");
    std::filesystem::current_path(dataDir.Path());
    Parse({"-datadir=rel"});
    CTempDataDir::Reset();
    boost::filesystem::path path = GetDataDirectory(false);
    // This has to follow GetDataDirectory, which resolves "rel" against the working directory of
    // that moment.
    std::filesystem::current_path(saved);
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.string(), (dataDir.Path() / "rel").string());
}

TEST_F(OptionsTest, DefaultDataDirectoryInHome) {
    const char* home = std::getenv("HOME");
    // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
    std::string savedHome = home ? home : "";
    const std::string fakeHome = (dataDir.Path() / "home").string();
    std::filesystem::create_directory(fakeHome);
    setenv("HOME", fakeHome.c_str(), 1);
    Parse({"-testnet"});
    CTempDataDir::Reset();
    EXPECT_EQ(GetDefaultDataDirectory().string(), fakeHome + "/.zorv2");
    // Unlike a directory named by -datadir, the default one is created on demand, here together
    // with the network folder inside it.
    EXPECT_EQ(GetDataDirectory(true).string(), fakeHome + "/.zorv2/testnet");
    EXPECT_EQ(GetDataDirectory(false).string(), fakeHome + "/.zorv2");
    // Both new directories must be open to their owner alone.
    EXPECT_EQ(ModeOf(fakeHome + "/.zorv2"), 0700u);
    EXPECT_EQ(ModeOf(fakeHome + "/.zorv2/testnet"), 0700u);
    // HOME is shared by the whole process, so later tests need the earlier value back.
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(OptionsTest, DataDirectoryThatCannotBeMadeThrows) {
    const std::string dir = dataDir.Path().string();
    // A plain file with the name of the network folder makes creating that folder fail.
    std::ofstream(dataDir.Path() / "testnet") << "a file in the way";
    Parse({"-datadir=" + dir, "-testnet"});
    CTempDataDir::Reset();
    // The base directory exists and still resolves; the failure concerns the network folder alone.
    EXPECT_EQ(GetDataDirectory(false).string(), dir);
    try {
        GetDataDirectory(true);
        // Reached only if the call above returns, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE() << "no exception";
    } catch (const boost::filesystem::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot create data directory"), std::string::npos) << e.what();
        // The exception carries the path that could not be made, not the base directory.
        EXPECT_EQ(e.path1().string(), dir + "/testnet");
    }
}

} // namespace
