#include "fuzzsmsg.h"

#include "smsg/smsgbuckets.h"
#include "smsg/smsgdb.h"
#include "smsg/smsgini.h"
#include "smsg/smsglifecycle.h"
#include "smsg/smsgstate.h"
#include "smsg/smsgthreads.h"
#include "util/options.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Longer than a proof-of-work trial on a loaded machine.
constexpr int64_t SMSG_THREADS_END_WAIT_MS = 30000;

} // namespace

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
    // smsgenable starts the threads: they end once woken with the flag clear, before the files they use go.
    WakeSecureMsgThreads();
    if (!WaitForSecMsgThreadsEnded(SMSG_THREADS_END_WAIT_MS)) {
        std::fprintf(stderr, "fuzz smsg: the threads did not end\n");
        std::abort();
    }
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
