#include "smsgfixture.h"

#include "smsg/smsgini.h"

#include "testutil/loggedtext.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SecMsgIniTest : public SecMsgTest {
protected:
    std::filesystem::path IniPath() const { return dataDir->Path() / SMSG_INI_FILE_NAME; }
    std::filesystem::path TempPath() const { return dataDir->Path() / SMSG_INI_TEMP_FILE_NAME; }

    std::string ReadIni() const {
        std::ifstream in(IniPath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void WriteIni(const std::string& strText) const {
        std::ofstream out(IniPath(), std::ios::binary);
        out << strText;
    }
    // The options and keys after reading strText into a cleared list.
    std::vector<SecMsgLocalKey> ReadFrom(const std::string& strText, std::string* pLog = nullptr) {
        WriteIni(strText);
        {
            LOCK(cs_smsg);
            secMsgLocalKeys.clear();
        }
        const std::string strLog = LoggedText([&] { EXPECT_EQ(SecureMsgReadIni(), 0); });
        if (pLog != nullptr) *pLog = strLog;
        LOCK(cs_smsg);
        return secMsgLocalKeys;
    }
};

const char GOLDEN_INI[] = "[Options]\n"
                          "newAddressRecv=false\n"
                          "newAddressAnon=true\n"
                          "\n"
                          "[Keys]\n"
                          "key=SomeAddressText1|1|0\n"
                          "key=SomeAddressText2|0|1\n";

} // namespace

TEST_F(SecMsgIniTest, GoldenRoundTrip) {
    {
        LOCK(cs_smsg);
        newAddressRecv = false;
        newAddressAnon = true;
        secMsgLocalKeys = {{"SomeAddressText1", true, false}, {"SomeAddressText2", false, true}};
    }
    ASSERT_EQ(SecureMsgWriteIni(), 0);
    EXPECT_EQ(ReadIni(), GOLDEN_INI);
    EXPECT_FALSE(std::filesystem::exists(TempPath()));

    {
        LOCK(cs_smsg);
        newAddressRecv = true;
        newAddressAnon = false;
        secMsgLocalKeys.clear();
    }
    ASSERT_EQ(SecureMsgReadIni(), 0);
    LOCK(cs_smsg);
    EXPECT_FALSE(newAddressRecv);
    EXPECT_TRUE(newAddressAnon);
    EXPECT_EQ(secMsgLocalKeys,
              (std::vector<SecMsgLocalKey>{{"SomeAddressText1", true, false}, {"SomeAddressText2", false, true}}));
}

TEST_F(SecMsgIniTest, DisabledOrMissing) {
    secMsgEnabled = false;
    EXPECT_EQ(SecureMsgWriteIni(), 0);
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
    EXPECT_EQ(SecureMsgReadIni(), 0);
    secMsgEnabled = true;
    const std::string strLog = LoggedText([&] { EXPECT_EQ(SecureMsgReadIni(), 1); });
    EXPECT_EQ(strLog, "Error opening file: No such file or directory\n");
}

TEST_F(SecMsgIniTest, ReaderQuirks) {
    const std::string strAddress64(64, 'a');
    struct Case {
        std::string strText;
        std::vector<SecMsgLocalKey> keys;
        bool fRecv; // newAddressRecv after reading (it starts true)
        std::string strLogPart;
    };
    const std::vector<Case> cases = {
        // Section heads are not checked; comments, "=" lines and empty lines are skipped.
        {"key=A|1|1\n[Options]\n#key=B|1|1\n=key=C|1|1\n\nkey=D|0|0\n",
         {{"A", true, true}, {"D", false, false}},
         true,
         ""},
        // Only the exact "true" is true.
        {"newAddressRecv=True\n", {}, false, ""},
        {"newAddressRecv==true\n", {}, true, ""}, // a run of "=" counts as one
        {"newAddressRecv=true=false\n", {}, true, ""},
        {"newAddressRecv=\n", {}, true, ""}, // no value: skipped
        // Carriage returns end the line; duplicates are kept; any non-zero number is on.
        {"key=A|1|1\r\nkey=A|1|1\nkey=B|-7| 12\n", {{"A", true, true}, {"A", true, true}, {"B", true, true}}, true, ""},
        {"key=" + strAddress64 + "|1|0\n", {{strAddress64, true, false}}, true, ""},
        {"key=" + strAddress64 + "b|1|0\n", {}, true, "Could not parse key line " + strAddress64 + "b|1|0, rv 1.\n"},
        {"key=A|x|0\n", {}, true, "Could not parse key line A|x|0, rv 1.\n"},
        {"key=A|1\n", {}, true, "Could not parse key line A|1, rv 2.\n"},
        {"key=|1|1\n", {}, true, "Could not parse key line |1|1, rv 0.\n"},
        {"key=A|99999999999999999999999|0\n", {{"A", true, false}}, true, ""},
        {"colour=blue\n", {}, true, "Unknown setting name: 'colour'."},
        // A line longer than 511 characters is read as two.
        {std::string(511, '#') + "key=A|1|1\n", {{"A", true, true}}, true, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.strText.substr(0, 80));
        {
            LOCK(cs_smsg);
            newAddressRecv = true;
        }
        std::string strLog;
        EXPECT_EQ(ReadFrom(test.strText, &strLog), test.keys);
        LOCK(cs_smsg);
        EXPECT_EQ(newAddressRecv, test.fRecv);
        EXPECT_NE(strLog.find(test.strLogPart), std::string::npos) << strLog;
        EXPECT_NE(strLog.find("Loaded " + std::to_string(test.keys.size()) + " addresses.\n"), std::string::npos);
    }
}

// The writer once skipped a key line it failed to write and still renamed the short file over the old one,
// losing receiving addresses. The temporary file here is a link to a device that takes no bytes: every write
// fails, and the old file must stay as it was.
TEST_F(SecMsgIniTest, FailingWriteKeepsTheOldFile) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    WriteIni(GOLDEN_INI);
    {
        LOCK(cs_smsg);
        for (int i = 0; i < 500; i++)
            secMsgLocalKeys.push_back({"Address" + std::to_string(i), true, true});
    }
    std::filesystem::create_symlink("/dev/full", TempPath());
    const std::string strLog = LoggedText([&] { EXPECT_EQ(SecureMsgWriteIni(), 1); });
    EXPECT_NE(strLog.find("error: No space left on device\n"), std::string::npos) << strLog;
    EXPECT_EQ(ReadIni(), GOLDEN_INI);
    EXPECT_FALSE(std::filesystem::is_symlink(TempPath()));
    EXPECT_FALSE(std::filesystem::exists(TempPath()));

    // With a writable temporary file the same list is saved whole.
    ASSERT_EQ(SecureMsgWriteIni(), 0);
    const std::string strText = ReadIni();
    EXPECT_NE(strText.find("key=Address0|1|1\nkey=Address1|1|1\n"), std::string::npos);
    EXPECT_NE(strText.find("key=Address499|1|1\n"), std::string::npos);
}

TEST_F(SecMsgIniTest, UnopenableTemporaryFile) {
    std::filesystem::create_directory(TempPath()); // a directory in the way
    WriteIni(GOLDEN_INI);
    const std::string strLog = LoggedText([&] { EXPECT_EQ(SecureMsgWriteIni(), 1); });
    EXPECT_EQ(strLog, "Error opening file: Is a directory\n");
    EXPECT_EQ(ReadIni(), GOLDEN_INI);
}
