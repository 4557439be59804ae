// The record layouts are at the top of accounts.h.
#include "wallet/accounts.h"

#include "util/streams.h"
#include "wallet/walletdb.h"

#include <stdexcept>

std::atomic<uint64_t> nLedgerEntryNumber{0};

namespace {

// The separator between the note and the extra values inside a packed comment.
constexpr char COMMENT_EXTRA_SEPARATOR = '\0';

void CutAtSeparator(std::string& str) {
    const size_t nPos = str.find(COMMENT_EXTRA_SEPARATOR);
    if (nPos != std::string::npos) str.erase(nPos);
}

} // namespace

void CAccountLedgerEntry::PackComment() {
    // A reader takes whatever follows the first zero byte of the comment for packed extras, so a note written
    // with one in it would make the record unreadable. The note ends there in memory after the write anyway; it
    // ends there on disk too.
    CutAtSeparator(strNote);
    PackOrderPosition(nOrderPosition, mapExtra);
    if (mapExtra.empty() && vchExtraBytes.empty()) return;
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    SerializeStringMap(ss, mapExtra);
    strNote += COMMENT_EXTRA_SEPARATOR;
    strNote += ss.UnreadBytes();
    strNote.append(vchExtraBytes.begin(), vchExtraBytes.end());
}

void CAccountLedgerEntry::UnpackAfterWrite() {
    CutAtSeparator(strNote);
    mapExtra.erase(ORDER_POSITION_MAP_KEY);
}

void CAccountLedgerEntry::UnpackComment() {
    mapExtra.clear();
    vchExtraBytes.clear();
    const size_t nPos = strNote.find(COMMENT_EXTRA_SEPARATOR);
    if (nPos != std::string::npos) {
        CDataStream ss(strNote.begin() + static_cast<std::ptrdiff_t>(nPos) + 1, strNote.end(), STREAM_DISK,
                       CLIENT_VERSION_NUMBER);
        UnserializeStringMap(ss, mapExtra);
        vchExtraBytes.assign(ss.begin(), ss.end());
    }
    nOrderPosition = UnpackOrderPosition(mapExtra);
    CutAtSeparator(strNote);
    mapExtra.erase(ORDER_POSITION_MAP_KEY);
}

bool CWalletDB::WriteAccountRecord(const std::string& strAccount, const CAccountRecord& account) {
    return Write(std::make_pair(std::string(WALLET_RECORD_ACC), strAccount), account);
}

bool CWalletDB::ReadAccountRecord(const std::string& strAccount, CAccountRecord& account) {
    account.vchPubKey = CPublicKey();
    return ReadRecord(std::make_pair(std::string(WALLET_RECORD_ACC), strAccount), account);
}

bool CWalletDB::WriteLedgerEntryNumbered(uint64_t nEntryNumber, const CAccountLedgerEntry& entry) {
    return Write(std::make_pair(std::string(WALLET_RECORD_ACENTRY), std::make_pair(entry.strAccountName, nEntryNumber)),
                 entry);
}

bool CWalletDB::WriteLedgerEntry(const CAccountLedgerEntry& entry) {
    return WriteLedgerEntryNumbered(++nLedgerEntryNumber, entry);
}

void CWalletDB::ListAccountCreditDebit(const std::string& strAccount, std::list<CAccountLedgerEntry>& entries) {
    const bool fAllAccounts = strAccount == ALL_ACCOUNTS;

    Dbc* pcursor = OpenCursor();
    if (pcursor == nullptr) throw std::runtime_error("CWalletDB::ListAccountCreditDebit() : cannot create DB cursor");
    // A cursor must be closed before its handle, whatever the decoding below throws.
    struct CCursorCloser {
        Dbc*& p;
        ~CCursorCloser() {
            if (p != nullptr) p->close();
        }
    } closer{pcursor};

    unsigned int fFlags = DB_SET_RANGE;
    for (;;) {
        CDataStream ssKey(STREAM_DISK, CLIENT_VERSION_NUMBER);
        if (fFlags == DB_SET_RANGE) SerializeLedgerEntryKey(ssKey, fAllAccounts ? std::string() : strAccount, 0);
        CDataStream ssValue(STREAM_DISK, CLIENT_VERSION_NUMBER);
        const int ret = CursorNext(pcursor, ssKey, ssValue, fFlags);
        fFlags = DB_NEXT;
        if (ret == DB_NOTFOUND) break;
        if (ret != 0) throw std::runtime_error("CWalletDB::ListAccountCreditDebit() : error scanning DB");

        std::string strType;
        ssKey >> strType;
        if (strType != WALLET_RECORD_ACENTRY) break;
        std::string strEntryAccount;
        ssKey >> strEntryAccount;
        if (!fAllAccounts && strEntryAccount != strAccount) break;

        CAccountLedgerEntry entry;
        ssValue >> entry;
        ssKey >> entry.nEntryNumber;
        entry.strAccountName = strEntryAccount;
        entries.push_back(std::move(entry));
    }
}

int64_t CWalletDB::AccountLedgerBalance(const std::string& strAccount) {
    std::list<CAccountLedgerEntry> entries;
    ListAccountCreditDebit(strAccount, entries);
    // Summed modulo 2^64: amounts come from the file, and a damaged one must not make the sum undefined.
    uint64_t nBalance = 0;
    for (const CAccountLedgerEntry& entry : entries)
        nBalance += static_cast<uint64_t>(entry.nAmount);
    return static_cast<int64_t>(nBalance);
}
