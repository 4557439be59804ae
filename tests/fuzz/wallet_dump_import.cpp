// Hostile wallet dump files for importwallet, on the fuzz chain (common/fuzzchain.h), into a fresh wallet without
// a file for each input.
//
// Input: the whole file, any bytes.
//
// importwallet must answer null (a wallet without a file never refuses a key), never crash or hang, and what it
// took in must follow the file's rules:
//   - every key the wallet holds is the key of field 0 of a line that is not a comment;
//   - the time of every dump time text ParseDumpTime reads is a time FormatDumpTime writes back to the same time;
//   - dumpwallet of the imported wallet, imported into another fresh wallet, gives the same keys, the same labels
//     (label escaping is exact for any bytes) and the same times wherever the calendar can show them (0, the
//     wallet's "no time", is dated by the chain instead);
//   - UnescapeDumpString undoes EscapeDumpString for the input taken as a label.
#include "fuzzchain.h"
#include "fuzzdatadir.h"

#include "chain/chainstate.h"
#include "rpc/jsonvalue.h"
#include "rpc/rpccommands.h"
#include "rpc/rpckeys.h"
#include "script/base58.h"
#include "util/sync.h"
#include "wallet/wallet.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

void Check(bool f) {
    if (!f) __builtin_trap();
}

// A time that FormatDumpTime writes in a form ParseDumpTime reads back.
bool Showable(int64_t nTime) { return ParseDumpTime(FormatDumpTime(nTime)) == nTime; }

struct CImported {
    std::set<CKeyID> setKeys;
    std::map<CDestination, std::string> mapLabels;
    std::map<CKeyID, int64_t> mapTimes;
};

CImported Import(const std::string& strFile) {
    auto pwallet = std::make_unique<CWallet>();
    pwalletMain = pwallet.get();
    Check(rpcCommandTable.run("importwallet", {strFile}).isNull());
    CImported imported;
    pwallet->ListKeyIds(imported.setKeys);
    {
        LOCK(pwallet->cs_wallet);
        imported.mapLabels = pwallet->mapAddressBook;
        for (const CKeyID& keyID : imported.setKeys)
            imported.mapTimes[keyID] = pwallet->mapKeyMeta[keyID].nCreatedTime;
    }
    if (!imported.setKeys.empty()) {
        // Dumped from this wallet, read into the next one.
        Check(rpcCommandTable.run("dumpwallet", {strFile + ".again"}).isNull());
    }
    pwalletMain = nullptr;
    return imported;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataDir();
    SilenceFuzzLog();
    FuzzChain::SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string strInput(reinterpret_cast<const char*>(data), size);
    Check(UnescapeDumpString(EscapeDumpString(strInput)) == strInput);

    const std::string strFile = (FuzzDataDir() / "dump.txt").string();
    {
        std::ofstream out(strFile, std::ios::binary | std::ios::trunc);
        out << strInput;
    }

    // The keys that the lines name, by the line rules alone.
    std::set<CKeyID> setNamed;
    std::istringstream lines(strInput);
    for (std::string strLine; std::getline(lines, strLine);) {
        CDumpKeyLine line;
        if (!ParseDumpKeyLine(strLine, line)) continue;
        const std::vector<std::string> vFields = SplitDumpLine(strLine);
        const int64_t nTime = ParseDumpTime(vFields[1]);
        Check(nTime == line.nTime);
        Check(nTime == DUMP_TIME_UNKNOWN || nTime == DUMP_TIME_MINUS_INFINITY || Showable(nTime));
        CBase58Secret secret;
        CLockedBytes vchSecret;
        bool fCompressed = false;
        CKey key;
        if (secret.ParseString(line.strSecret) && secret.GetSecret(vchSecret, fCompressed) &&
            key.SetSecret(vchSecret, fCompressed))
            setNamed.insert(key.GetPubKey().ComputeKeyID());
    }

    const CImported first = Import(strFile);
    for (const CKeyID& keyID : first.setKeys)
        Check(setNamed.count(keyID) != 0);
    if (first.setKeys.empty()) return 0;

    const CImported second = Import(strFile + ".again");
    Check(second.setKeys == first.setKeys);
    Check(second.mapLabels == first.mapLabels);
    for (const auto& [keyID, nTime] : first.mapTimes)
        if (nTime != 0 && Showable(nTime)) Check(second.mapTimes.at(keyID) == nTime);
    return 0;
}
