#include "smsg/smsgini.h"

#include "platform/files.h"
#include "util/logging.h"
#include "util/options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* BoolText(bool f) { return f ? "true" : "false"; }

// Like scanf's "%d": white space, a sign, digits. Sets fNonZero and moves p past it; false without a digit.
// Only whether the number is zero matters, so a number of any length is read without overflow.
bool ReadDecimal(const char*& p, bool& fNonZero) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    if (*p == '+' || *p == '-') p++;
    if (*p < '0' || *p > '9') return false;
    fNonZero = false;
    for (; *p >= '0' && *p <= '9'; p++)
        if (*p != '0') fNonZero = true;
    return true;
}

// The value of a key line: how many of its three parts were read (3: all), the parts in keyOut.
int ParseKeyValue(const char* pszValue, SecMsgLocalKey& keyOut) {
    const char* p = pszValue;
    std::string strAddress;
    while (*p != '\0' && *p != '|' && strAddress.size() < SMSG_INI_MAX_ADDRESS)
        strAddress.push_back(*p++);
    if (strAddress.empty()) return 0;
    if (*p != '|') return 1;
    p++;
    bool fReceive = false;
    if (!ReadDecimal(p, fReceive)) return 1;
    if (*p != '|') return 2;
    p++;
    bool fReceiveAnon = false;
    if (!ReadDecimal(p, fReceiveAnon)) return 2;
    keyOut.address = strAddress;
    keyOut.receive = fReceive;
    keyOut.receiveAnon = fReceiveAnon;
    return 3;
}

// Closes and removes the unfinished temporary file; the old file stays.
int AbandonTempFile(FILE* file, const std::string& strTempPath) {
    if (file != nullptr) fclose(file);
    std::remove(strTempPath.c_str());
    return 1;
}

} // namespace

int SecureMsgWriteIni() {
    if (!secMsgEnabled) return 0;
    if (secMsgVerbose) DebugLogPrintf("SecureMsgWriteIni()\n");

    const std::string strPath = (GetDataDirectory() / SMSG_INI_FILE_NAME).string();
    const std::string strTempPath = (GetDataDirectory() / SMSG_INI_TEMP_FILE_NAME).string();
    FILE* file = fopen(strTempPath.c_str(), "w");
    if (file == nullptr) {
        DebugLogPrintf("Error opening file: %s\n", strerror(errno));
        return 1;
    }

    static const char HEAD_OPTIONS[] = "[Options]\n";
    static const char HEAD_KEYS[] = "\n[Keys]\n";
    if (fwrite(HEAD_OPTIONS, 1, sizeof(HEAD_OPTIONS) - 1, file) != sizeof(HEAD_OPTIONS) - 1) {
        DebugLogPrintf("fwrite error: %s\n", strerror(errno));
        return AbandonTempFile(file, strTempPath);
    }
    {
        LOCK(cs_smsg);
        if (fprintf(file, "newAddressRecv=%s\n", BoolText(newAddressRecv)) < 0 ||
            fprintf(file, "newAddressAnon=%s\n", BoolText(newAddressAnon)) < 0) {
            DebugLogPrintf("fprintf error: %s\n", strerror(errno));
            return AbandonTempFile(file, strTempPath);
        }
        if (fwrite(HEAD_KEYS, 1, sizeof(HEAD_KEYS) - 1, file) != sizeof(HEAD_KEYS) - 1) {
            DebugLogPrintf("fwrite error: %s\n", strerror(errno));
            return AbandonTempFile(file, strTempPath);
        }
        // A key line that fails to write fails the whole file: a file without it would lose a receiving address.
        for (const SecMsgLocalKey& key : secMsgLocalKeys) {
            if (fprintf(file, "key=%s|%d|%d\n", key.address.c_str(), key.receive ? 1 : 0, key.receiveAnon ? 1 : 0) <
                0) {
                DebugLogPrintf("fprintf error: %s\n", strerror(errno));
                return AbandonTempFile(file, strTempPath);
            }
        }
    }

    // Buffered bytes can still fail to reach the disk; the file replaces the old one only once they have.
    if (!platform::CommitFile(file)) {
        DebugLogPrintf("fwrite error: %s\n", strerror(errno));
        return AbandonTempFile(file, strTempPath);
    }
    if (fclose(file) != 0) {
        DebugLogPrintf("fwrite error: %s\n", strerror(errno));
        return AbandonTempFile(nullptr, strTempPath);
    }
    if (!platform::ReplaceFile(strTempPath, strPath)) {
        DebugLogPrintf("Error renaming file %s, %s.\n", strTempPath.c_str(), strerror(errno));
        return AbandonTempFile(nullptr, strTempPath);
    }
    return 0;
}

int SecureMsgReadIni() {
    if (!secMsgEnabled) return 0;
    if (secMsgVerbose) DebugLogPrintf("SecureMsgReadIni()\n");

    const std::string strPath = (GetDataDirectory() / SMSG_INI_FILE_NAME).string();
    FILE* file = fopen(strPath.c_str(), "r");
    if (file == nullptr) {
        DebugLogPrintf("Error opening file: %s\n", strerror(errno));
        return 1;
    }

    LOCK(cs_smsg);
    char cLine[SMSG_INI_MAX_LINE + 1];
    while (fgets(cLine, sizeof(cLine), file) != nullptr) {
        cLine[strcspn(cLine, "\n")] = '\0';
        cLine[strcspn(cLine, "\r")] = '\0';
        if (cLine[0] == '\0' || cLine[0] == '[' || cLine[0] == '#' || cLine[0] == '=') continue;

        // The name up to the first "=", the value after the run of "=" that follows, up to the next "=".
        const size_t nNameLen = strcspn(cLine, "=");
        if (cLine[nNameLen] == '\0') continue;
        const std::string strName(cLine, nNameLen);
        const char* pszValue = cLine + nNameLen;
        while (*pszValue == '=')
            pszValue++;
        const std::string strValue(pszValue, strcspn(pszValue, "="));
        if (strValue.empty()) continue;

        if (strName == "newAddressRecv") {
            newAddressRecv = strValue == "true";
        } else if (strName == "newAddressAnon") {
            newAddressAnon = strValue == "true";
        } else if (strName == "key") {
            SecMsgLocalKey key;
            const int rv = ParseKeyValue(strValue.c_str(), key);
            if (rv == 3)
                secMsgLocalKeys.push_back(key);
            else
                DebugLogPrintf("Could not parse key line %s, rv %d.\n", strValue.c_str(), rv);
        } else {
            DebugLogPrintf("Unknown setting name: '%s'.", strName.c_str());
        }
    }
    DebugLogPrintf("Loaded %u addresses.\n", static_cast<unsigned int>(secMsgLocalKeys.size()));
    fclose(file);
    return 0;
}
