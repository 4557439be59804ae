// Hostile bytes as "smsg.ini". Reading never crashes; every receiving address it loads is non-empty, at most 64
// characters and free of the characters that delimit it; and what it loaded, written and read again, comes back
// the same (options and addresses, in order).
//
// Input: the file's bytes.
#include "fuzzdatadir.h"

#include "smsg/smsgini.h"
#include "smsg/smsgstate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

std::vector<SecMsgLocalKey> ReadBack(bool& fRecv, bool& fAnon) {
    LOCK(cs_smsg);
    secMsgLocalKeys.clear();
    newAddressRecv = true;
    newAddressAnon = true;
    Check(SecureMsgReadIni() == 0);
    fRecv = newAddressRecv;
    fAnon = newAddressAnon;
    return secMsgLocalKeys;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataDir();
    SilenceFuzzLog();
    secMsgEnabled = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return 0;
    {
        std::ofstream out(FuzzDataDir() / SMSG_INI_FILE_NAME, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    bool fRecv = false;
    bool fAnon = false;
    const std::vector<SecMsgLocalKey> keys = ReadBack(fRecv, fAnon);
    for (const SecMsgLocalKey& key : keys) {
        Check(!key.address.empty() && key.address.size() <= SMSG_INI_MAX_ADDRESS);
        Check(key.address.find_first_of(std::string("|=\n\r\0", 5)) == std::string::npos);
    }
    {
        LOCK(cs_smsg);
        Check(SecureMsgWriteIni() == 0);
    }
    bool fRecvBack = false;
    bool fAnonBack = false;
    Check(ReadBack(fRecvBack, fAnonBack) == keys);
    Check(fRecvBack == fRecv && fAnonBack == fAnon);
    return 0;
}
