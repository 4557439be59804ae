#include "fuzzsmsg.h"

#include "smsg/smsgbuckets.h"
#include "smsg/smsgdb.h"
#include "smsg/smsgini.h"
#include "smsg/smsglifecycle.h"
#include "smsg/smsgstate.h"
#include "util/options.h"

#include <filesystem>
#include <system_error>

void EnableSecureMsgWithoutThreads() {
    secMsgEnabled = true;
    (void)SecureMsgReadIni();
    {
        LOCK(cs_smsg);
        if (secMsgLocalKeys.empty()) SecureMsgAddWalletAddresses();
    }
    (void)SecureMsgBuildBucketSet();
}

void ForgetSecureMsg() {
    secMsgEnabled = false;
    {
        LOCK(cs_smsg);
        secMsgBuckets.clear();
        secMsgLocalKeys.clear();
    }
    LOCK(cs_smsgDB);
    SecMsgDB::CloseShared();
    const std::filesystem::path dir = GetDataDirectory().string();
    std::error_code ec;
    std::filesystem::remove_all(dir / SMSG_DB_DIRECTORY_NAME, ec);
    std::filesystem::remove_all(dir / SMSG_STORE_DIRECTORY_NAME, ec);
    std::filesystem::remove(dir / SMSG_INI_FILE_NAME, ec);
}
