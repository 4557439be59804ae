// The record layouts are at the top of walletdb.h.
#include "wallet/walletdb.h"

#include "chain/locator.h"
#include "crypto/key.h"
#include "crypto/keycrypter.h"
#include "script/destination.h"
#include "script/script.h"
#include "script/stealth.h"
#include "wallet/keypool.h"

#include <cinttypes>
#include <cstdlib>
#include <utility>

// Maps each wallet record to a CDB read, write or erase under a typed key: the type string paired
// with an identifier, or the type string alone where the file holds a single such record. Counted
// operations raise nWalletFileUpdates before they touch the database, so a failed write counts
// too. No method opens a transaction itself; one that writes several records is atomic only inside
// a transaction the caller began on the same handle.
std::atomic<unsigned int> nWalletFileUpdates{0};

bool IsKeyRecordType(const std::string& strType) {
    // "mkey" holds no private key itself, but without it no "ckey" can be decrypted. "keymeta" is
    // left out, as losing it costs only a creation time.
    return strType == WALLET_RECORD_KEY || strType == WALLET_RECORD_WKEY || strType == WALLET_RECORD_MKEY ||
           strType == WALLET_RECORD_CKEY;
}

void PackOrderPosition(int64_t nOrderPosition, std::map<std::string, std::string>& mapValue) {
    // An unset position leaves the map untouched, so an "n" already in it stays.
    if (nOrderPosition == ORDER_POSITION_UNSET) return;
    // The longest int64, -9223372036854775808, takes 20 characters and the terminator, so 32 bytes
    // cannot truncate.
    char buf[32];
    snprintf(buf, sizeof(buf), "%" PRId64, nOrderPosition);
    mapValue[ORDER_POSITION_MAP_KEY] = buf;
}

int64_t UnpackOrderPosition(const std::map<std::string, std::string>& mapValue) {
    const auto it = mapValue.find(ORDER_POSITION_MAP_KEY);
    if (it == mapValue.end()) return ORDER_POSITION_UNSET;
    // Trailing text is ignored ("12x" gives 12), and a number out of range gives the nearest int64
    // limit.
    return strtoll(it->second.c_str(), nullptr, 10);
}

namespace {

// A real std::string makes the pair serialize the type with its length; in make_pair a bare
// literal would decay to a pointer.
std::string Type(const char* pszType) { return std::string(pszType); }

void CountUpdate() { ++nWalletFileUpdates; }

} // namespace

bool CWalletDB::WriteLabel(const std::string& strAddress, const std::string& strLabel) {
    CountUpdate();
    return Write(std::make_pair(Type(WALLET_RECORD_NAME), strAddress), strLabel);
}

bool CWalletDB::EraseLabel(const std::string& strAddress) {
    CountUpdate();
    return Erase(std::make_pair(Type(WALLET_RECORD_NAME), strAddress));
}

bool CWalletDB::EraseTxRecord(const uint256& hash) {
    CountUpdate();
    return Erase(std::make_pair(Type(WALLET_RECORD_TX), hash));
}

bool CWalletDB::StorePlainKeyRecord(const CPublicKey& pubKey, const CLockedBytes& vchPrivKey,
                                    const CKeyMetaRecord& meta) {
    CountUpdate();
    // Without a transaction, this metadata stays replaced even when the key write below fails
    // because the key exists.
    if (!Write(std::make_pair(Type(WALLET_RECORD_KEYMETA), pubKey), meta)) return false;
    return Write(std::make_pair(Type(WALLET_RECORD_KEY), pubKey), vchPrivKey, false);
}

bool CWalletDB::StoreEncryptedKeyRecord(const CPublicKey& pubKey, const std::vector<unsigned char>& vchCryptedSecret,
                                        const CKeyMetaRecord& meta) {
    CountUpdate();
    if (!Write(std::make_pair(Type(WALLET_RECORD_KEYMETA), pubKey), meta)) return false;
    // Written before the plain forms are erased, so a failure here still leaves the key readable
    // in its old form.
    if (!Write(std::make_pair(Type(WALLET_RECORD_CKEY), pubKey), vchCryptedSecret)) return false;
    // The plain forms must not outlive the encrypted one; a failure here leaves a record the next encryption
    // or load deals with, so it does not fail the call.
    Erase(std::make_pair(Type(WALLET_RECORD_KEY), pubKey));
    Erase(std::make_pair(Type(WALLET_RECORD_WKEY), pubKey));
    return true;
}

bool CWalletDB::StoreMasterKeyRecord(uint32_t nId, const CMasterKey& masterKey) {
    CountUpdate();
    // Storing under an existing id replaces that record, which is how ReencryptMasterKeys retires
    // the old passphrase while the encrypted keys stay as they are.
    return Write(std::make_pair(Type(WALLET_RECORD_MKEY), nId), masterKey);
}

bool CWalletDB::StoreScriptRecord(const CScriptID& scriptId, const CScript& redeemScript) {
    CountUpdate();
    // The cast selects the base class's serialization, so the key ends in the bare 20-byte id.
    return Write(std::make_pair(Type(WALLET_RECORD_CSCRIPT), static_cast<const uint160&>(scriptId)), redeemScript,
                 false);
}

bool CWalletDB::StoreDefaultKeyRecord(const CPublicKey& pubKey) {
    CountUpdate();
    return Write(Type(WALLET_RECORD_DEFAULTKEY), pubKey);
}

bool CWalletDB::StorePoolRecord(int64_t nIndex, const CKeyPoolEntry& entry) {
    CountUpdate();
    // The index is little-endian, so byte order is not numeric order: 256 (00 01 ...) comes before
    // 1 (01 00 ...).
    return Write(std::make_pair(Type(WALLET_RECORD_POOL), nIndex), entry);
}

bool CWalletDB::LoadPoolRecord(int64_t nIndex, CKeyPoolEntry& entry) {
    return ReadRecord(std::make_pair(Type(WALLET_RECORD_POOL), nIndex), entry);
}

bool CWalletDB::DropPoolRecord(int64_t nIndex) {
    CountUpdate();
    return Erase(std::make_pair(Type(WALLET_RECORD_POOL), nIndex));
}

// Neither version write is counted, so alone they do not show up as a change to the flush thread.
bool CWalletDB::StoreVersion(int32_t nVersion) { return Write(Type(WALLET_RECORD_VERSION), nVersion); }

bool CWalletDB::StoreMinVersion(int32_t nVersion) { return Write(Type(WALLET_RECORD_MINVERSION), nVersion); }

bool CWalletDB::StoreOrderPositionNext(int64_t nOrderPositionNext) {
    CountUpdate();
    return Write(Type(WALLET_RECORD_ORDERPOSNEXT), nOrderPositionNext);
}

bool CWalletDB::StoreBestBlock(const CChainLocator& locator) {
    CountUpdate();
    return Write(Type(WALLET_RECORD_BESTBLOCK), locator);
}

bool CWalletDB::LoadBestBlock(CChainLocator& locator) { return ReadRecord(Type(WALLET_RECORD_BESTBLOCK), locator); }

bool CWalletDB::WriteStealthAddress(const CStealthAddress& sxAddr) {
    CountUpdate();
    // The spend secret goes to the file exactly as sxAddr holds it. In an encrypted wallet the
    // caller must put the encrypted form in first, as EncryptWithPassphrase does, because
    // LockWallet later restores the secret from this record.
    return Write(std::make_pair(Type(WALLET_RECORD_SXADDR), sxAddr.vchScanPubKey), sxAddr);
}

bool CWalletDB::LoadStealthAddress(CStealthAddress& sxAddr) {
    // sxAddr is input and output: the caller sets vchScanPubKey, and the pair copies it before the
    // read overwrites the object.
    return ReadRecord(std::make_pair(Type(WALLET_RECORD_SXADDR), sxAddr.vchScanPubKey), sxAddr);
}

bool CWalletDB::WriteStealthKeyMeta(const CKeyID& keyId, const CStealthKeyInfo& info) {
    CountUpdate();
    return Write(std::make_pair(Type(WALLET_RECORD_SXKEYMETA), static_cast<const uint160&>(keyId)), info);
}

bool CWalletDB::EraseStealthKeyMeta(const CKeyID& keyId) {
    CountUpdate();
    // The key must be built with the same cast as in WriteStealthKeyMeta, or the erase would miss
    // the record and still succeed.
    return Erase(std::make_pair(Type(WALLET_RECORD_SXKEYMETA), static_cast<const uint160&>(keyId)));
}

bool CWalletDB::StoreStakeSplitThreshold(uint64_t nThreshold) {
    CountUpdate();
    return Write(Type(WALLET_RECORD_STAKESPLIT), nThreshold);
}
