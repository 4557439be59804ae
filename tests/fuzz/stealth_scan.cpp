// Transactions from peers as the wallet's stealth scan reads them: ephemeral-key outputs, encrypted and plain
// notes and one-time keys, against a wallet holding one stealth address with its secrets. The scan must never
// crash, must add only keys whose public key is the one paid, and finds nothing new the second time.
//
// Input grammar:
//   input := mode(1) secret(32) rest
//   mode even: rest is a serialized transaction (unreadable input ends the run)
//   mode odd:  a payment built from secret as the payer's ephemeral secret to the wallet's address, whose
//              ephemeral output carries rest (at most 80 bytes) as its note cipher text, followed by an output
//              whose script is rest itself
#include "crypto/stealth.h"
#include "fuzzdatadir.h"
#include "script/standard.h"
#include "util/streams.h"
#include "wallet/stealthwallet.h"
#include "wallet/wallet.h"

#include <cstddef>
#include <cstdint>
#include <ios>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr size_t MAX_NOTE_INPUT_SIZE = 80;

void Check(bool f) {
    if (!f) __builtin_trap();
}

CStealthAddress FixedAddress() {
    CStealthAddress sxAddr;
    EcSecret scan;
    EcSecret spend;
    scan.fill(0x11);
    spend.fill(0x22);
    Check(SecretToPublicKey(scan, sxAddr.vchScanPubKey) == 0);
    Check(SecretToPublicKey(spend, sxAddr.vchSpendPubKey) == 0);
    sxAddr.vchScanSecret.assign(scan.begin(), scan.end());
    sxAddr.vchSpendSecret.assign(spend.begin(), spend.end());
    return sxAddr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataDir();
    SilenceFuzzLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + EC_SECRET_SIZE) return 0;
    const CStealthAddress sxAddr = FixedAddress();
    EcSecret ephemSecret;
    std::copy(data + 1, data + 1 + EC_SECRET_SIZE, ephemSecret.begin());
    const std::vector<unsigned char> vchRest(data + 1 + EC_SECRET_SIZE, data + size);

    CTransaction tx;
    if (data[0] % 2 == 0) {
        CDataStream ss(vchRest, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
        try {
            ss >> tx;
        } catch (const std::ios_base::failure&) {
            return 0;
        }
    } else {
        EcSecret shared;
        EcPoint pkOneTime;
        EcPoint pkEphemeral;
        if (StealthSecret(ephemSecret, sxAddr.vchScanPubKey, sxAddr.vchSpendPubKey, shared, pkOneTime) != 0 ||
            SecretToPublicKey(ephemSecret, pkEphemeral) != 0)
            return 0;
        CScript scriptPay;
        scriptPay.PayToDestination(CDestination(CPublicKey(pkOneTime).ComputeKeyID()));
        tx.vout.emplace_back(1, scriptPay);
        const std::vector<unsigned char> vchNote(
            vchRest.begin(),
            vchRest.begin() + static_cast<std::ptrdiff_t>(std::min(vchRest.size(), MAX_NOTE_INPUT_SIZE)));
        tx.vout.emplace_back(0, StealthEphemeralScript(pkEphemeral, vchNote));
        tx.vout.emplace_back(0, CScript(vchRest.begin(), vchRest.end()));
    }

    CWallet wallet;
    {
        LOCK(wallet.cs_wallet);
        wallet.setStealthAddresses.insert(sxAddr);
    }
    std::map<std::string, std::string> mapNotes;
    wallet.FindStealthTransactions(tx, mapNotes);
    // Every key added is the key of an output's key id.
    std::set<CKeyID> setKeys;
    wallet.ListKeyIds(setKeys);
    for (const CKeyID& keyId : setKeys) {
        CKey key;
        Check(wallet.FetchKey(keyId, key) && key.GetPubKey().ComputeKeyID() == keyId);
        bool fPaid = false;
        for (const CTxOut& txout : tx.vout) {
            CDestination dest;
            if (ExtractDestination(txout.scriptPubKey, dest) && dest == CDestination(keyId)) fPaid = true;
        }
        Check(fPaid);
    }
    if (data[0] % 2 == 1) Check(setKeys.size() == 1);
    for (const auto& [strKey, strValue] : mapNotes)
        Check(strKey.compare(0, 2, NOTE_KEY_PREFIX) == 0);

    std::map<std::string, std::string> mapAgain;
    wallet.FindStealthTransactions(tx, mapAgain);
    std::set<CKeyID> setAfter;
    wallet.ListKeyIds(setAfter);
    Check(setAfter == setKeys);
    return 0;
}
