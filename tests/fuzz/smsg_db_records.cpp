// Hostile records in "smsgDB", as a damaged or forged database holds them, through the store's readers: the
// walks over the inbox, outbox and queue prefixes, the record and key reads, and the message inside a record.
// Nothing may crash or throw to the caller; a walk yields only 18-byte keys of its prefix, in key order; a record
// that reads writes back to a prefix of its stored bytes; the message inside it parses only when its stated
// payload length is exactly what follows the header.
//
// Input grammar (the records are written straight into LevelDB, then read through the store):
//   input  := record*
//   record := keylen:1 key:keylen valuelen:uint16 value:valuelen     (a record cut short ends the input)
#include "fuzzdatadir.h"

#include "smsg/smsgdb.h"
#include "smsg/smsgpow.h"
#include "util/streams.h"

#include <leveldb/db.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

std::string Serialized(const SecMsgStored& stored) {
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ss << stored;
    return ss.UnreadBytes();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataDir();
    SilenceFuzzLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 50000) return 0;
    std::map<std::string, std::string> records;
    size_t pos = 0;
    while (pos < size) {
        const size_t nKey = data[pos++];
        if (size - pos < nKey + 2) break;
        std::string strKey(reinterpret_cast<const char*>(data + pos), nKey);
        pos += nKey;
        const size_t nValue = data[pos] | data[pos + 1] << 8;
        pos += 2;
        if (size - pos < nValue) break;
        records[strKey] = std::string(reinterpret_cast<const char*>(data + pos), nValue);
        pos += nValue;
    }

    const std::filesystem::path directory = FuzzDataDir() / SMSG_DB_DIRECTORY_NAME;
    std::filesystem::remove_all(directory);
    {
        leveldb::DB* pdb = nullptr;
        leveldb::Options options;
        options.create_if_missing = true;
        Check(leveldb::DB::Open(options, directory.string(), &pdb).ok());
        for (const auto& [strKey, strValue] : records)
            Check(pdb->Put(leveldb::WriteOptions(), strKey, strValue).ok());
        delete pdb;
    }

    LOCK(cs_smsgDB);
    {
        SecMsgDB db;
        Check(db.open("r"));
        for (const char* pszPrefix : {SMSG_DB_PREFIX_INBOX, SMSG_DB_PREFIX_OUTBOX, SMSG_DB_PREFIX_QUEUE}) {
            std::unique_ptr<leveldb::Iterator> it = db.NewIterator();
            std::string strKey;
            std::string strLast;
            SecMsgStored stored;
            size_t nRecords = 0;
            while (db.NextSmesg(it.get(), pszPrefix, strKey, stored)) {
                Check(strKey.size() == SMSG_DB_MSG_KEY_LEN && strKey.compare(0, 2, pszPrefix) == 0);
                Check(strLast.empty() || strLast < strKey);
                strLast = strKey;
                nRecords++;
                const std::string& strValue = records.at(strKey);
                const std::string strBack = Serialized(stored);
                Check(strValue.compare(0, strBack.size(), strBack) == 0);
                SecMsgHeader msg;
                const bool fParsed = msg.FromBytes(stored.vchMessage);
                if (stored.vchMessage.size() >= SMSG_HDR_LEN) {
                    SecMsgHeader header;
                    header.ReadHeader(stored.vchMessage.data());
                    Check(fParsed == (stored.vchMessage.size() - SMSG_HDR_LEN == header.nPayload));
                } else {
                    Check(!fParsed);
                }
                if (fParsed) {
                    const int rv = SecureMsgValidate(msg, msg.vchPayload.data(), msg.vchPayload.size());
                    Check(rv >= 0 && rv <= 5);
                }
                SecMsgStored again;
                Check(db.ReadSmesg(strKey, again) && Serialized(again) == strBack);
            }
            std::unique_ptr<leveldb::Iterator> itKeys = db.NewIterator();
            size_t nKeys = 0;
            while (db.NextSmesgKey(itKeys.get(), pszPrefix, strKey))
                nKeys++;
            Check(nRecords <= nKeys);
        }
        for (const auto& [strKey, strValue] : records) {
            SecMsgStored stored;
            if (db.ReadSmesg(strKey, stored))
                Check(strValue.compare(0, Serialized(stored).size(), Serialized(stored)) == 0);
            Check(db.HasSmesg(strKey));
            if (strKey.size() == SMSG_DB_PK_KEY_LEN && strKey.compare(0, 2, SMSG_DB_PREFIX_PUBKEY) == 0) {
                CKeyID keyId;
                std::memcpy(keyId.begin(), strKey.data() + 2, 20);
                CPublicKey pubKey;
                if (db.ReadPK(keyId, pubKey)) {
                    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
                    ss << pubKey;
                    Check(strValue.compare(0, ss.size(), ss.UnreadBytes()) == 0);
                }
                Check(db.HasPK(keyId));
            }
        }
    }
    SecMsgDB::CloseShared();
    return 0;
}
