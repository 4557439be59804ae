// The record layout of a wallet transaction is at the top of wallettx.h.
#include "wallet/wallettx.h"

#include "chain/transaction.h"
#include "script/opcodes.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/options.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

namespace {

// The bound is the number of outputs, not the length of vSpentFlags. The two can differ, so
// passing this check does not by itself make nOut a valid index into the flags.
void CheckOutputIndex(const CWalletTx& wtx, uint32_t nOut, const char* pszOperation) {
    if (nOut >= wtx.vout.size()) throw std::runtime_error(std::string(pszOperation) + " : nOut out of range");
}

bool IsDataCarrier(const CScript& script) { return !script.empty() && script[0] == OP_RETURN; }

} // namespace

int64_t ParseDecimalInt64(const std::string& str) { return strtoll(str.c_str(), nullptr, 10); }

// The plain members have no default initializers, so both constructors and UnserializeFrom depend
// on this call to give them values. A new wallet member needs a line here too.
void CWalletTx::Init(CWallet* pwalletIn) {
    pwallet = pwalletIn;
    vSupportingTx.clear();
    mapExtra.clear();
    vOrderEntries.clear();
    fReceivedAtTxTime = 0;
    nReceivedTime = 0;
    nSmartTime = 0;
    fSentByMe = false;
    strSourceAccount.clear();
    vSpentFlags.clear();
    nOrderPosition = ORDER_POSITION_UNSET;
    ClearCacheFlags();
    nDebitCache = nCreditCache = nAvailableCreditCache = nChangeCache = 0;
}

// ---- Packing ----

void CWalletTx::PackExtra() {
    mapExtra[WTX_EXTRA_FROMACCOUNT] = strSourceAccount;
    std::string strSpent;
    strSpent.reserve(vSpentFlags.size());
    // Flags 1, 0, 1 become the text "101". The text has one character per flag rather than per
    // output, and no flags give an empty text that is still stored.
    for (char f : vSpentFlags)
        strSpent += f != 0 ? '1' : '0';
    mapExtra[WTX_EXTRA_SPENT] = strSpent;
    PackOrderPosition(nOrderPosition, mapExtra);
    // Zero means not set and leaves the key out; UnpackExtra turns a missing key back into zero.
    if (nSmartTime != 0) mapExtra[WTX_EXTRA_TIMESMART] = std::to_string(nSmartTime);
}

// PackExtra writes the smart time only when it is non-zero, so a key left over from an earlier
// write could be stored again after the member was reset. Clearing the reserved keys after each
// write and read prevents that.
void CWalletTx::EraseReservedExtra() {
    for (const char* pszKey :
         {WTX_EXTRA_FROMACCOUNT, WTX_EXTRA_VERSION, WTX_EXTRA_SPENT, ORDER_POSITION_MAP_KEY, WTX_EXTRA_TIMESMART})
        mapExtra.erase(pszKey);
}

// Needs vout to be filled already, because the fallback for a missing "spent" text sizes the flags
// by it. UnserializeFrom therefore reads the chain part first and calls this last.
void CWalletTx::UnpackExtra(char nAnySpent) {
    const auto itAccount = mapExtra.find(WTX_EXTRA_FROMACCOUNT);
    strSourceAccount = itAccount != mapExtra.end() ? itAccount->second : std::string();

    const auto itSpent = mapExtra.find(WTX_EXTRA_SPENT);
    if (itSpent == mapExtra.end()) {
        // With three outputs and a byte of 1 this gives three spent flags; with a byte of 0, three
        // unspent ones.
        vSpentFlags.assign(vout.size(), nAnySpent);
    } else {
        // The text decides how many flags there are, not the outputs.
        vSpentFlags.clear();
        vSpentFlags.reserve(itSpent->second.size());
        // Any character other than '0' counts as spent, so "10x" loads as 1, 0, 1 and would be
        // written back as "101".
        for (char c : itSpent->second)
            vSpentFlags.push_back(c != '0' ? 1 : 0);
    }

    nOrderPosition = UnpackOrderPosition(mapExtra);
    const auto itSmart = mapExtra.find(WTX_EXTRA_TIMESMART);
    nSmartTime = itSmart != mapExtra.end() ? static_cast<uint32_t>(ParseDecimalInt64(itSmart->second)) : 0;
    // Must come after the lookups above: the iterators point into mapExtra, and the erased entries
    // are the ones just read.
    EraseReservedExtra();
}

// ---- Spent flags ----

bool CWalletTx::IsSpent(uint32_t nOut) const {
    CheckOutputIndex(*this, nOut, "CWalletTx::IsSpent()");
    if (nOut >= vSpentFlags.size()) return false;
    return vSpentFlags[nOut] != 0;
}

void CWalletTx::MarkSpent(uint32_t nOut) {
    CheckOutputIndex(*this, nOut, "CWalletTx::MarkSpent()");
    // Brings the flags to exactly one per output: missing entries are added as unspent and surplus
    // ones are cut off. With three outputs and the single flag 1, marking output 2 gives 1, 0, 1.
    vSpentFlags.resize(vout.size());
    if (vSpentFlags[nOut] == 0) {
        vSpentFlags[nOut] = 1;
        // Of the four cached amounts only the available credit looks at the spent flags, so the
        // others stay valid. A call that changes no flag keeps this one as well.
        fAvailableCreditCacheValid = false;
    }
}

void CWalletTx::MarkUnspent(uint32_t nOut) {
    CheckOutputIndex(*this, nOut, "CWalletTx::MarkUnspent()");
    vSpentFlags.resize(vout.size());
    if (vSpentFlags[nOut] != 0) {
        vSpentFlags[nOut] = 0;
        fAvailableCreditCacheValid = false;
    }
}

// Scans the flags themselves, including entries beyond the last output after a load with a longer
// text. SerializeTo stores the answer as the any_spent byte.
bool CWalletTx::AnySpent() const {
    for (char f : vSpentFlags)
        if (f != 0) return true;
    return false;
}

// ---- Cached amounts ----

int64_t CWalletTx::GetDebitCached() const {
    if (vin.empty() || pwallet == nullptr) return 0;
    if (fDebitCacheValid) return nDebitCache;
    // GetDebit throws when the sum passes the money limit. The valid flag is set only after it
    // returns, so a failed call leaves the cache unfilled and the next call calculates again.
    const int64_t nDebit = pwallet->GetDebit(*this);
    nDebitCache = nDebit;
    fDebitCacheValid = true;
    return nDebit;
}

bool CWalletTx::IsImmatureGenerated() const { return (IsCoinbaseTx() || IsCoinstakeTx()) && BlocksUntilMature() > 0; }

int64_t CWalletTx::GetCreditCached(bool fUseCache) const {
    // Tested before the cache, and the zero is not cached: maturity changes as the chain grows,
    // and the real credit must appear once the wait is over.
    if (pwallet == nullptr || IsImmatureGenerated()) return 0;
    if (fUseCache && fCreditCacheValid) return nCreditCache;
    // Reached with fUseCache false too, so a forced calculation also refreshes the cache for later
    // callers.
    const int64_t nCredit = pwallet->GetCredit(static_cast<const CTransaction&>(*this));
    nCreditCache = nCredit;
    fCreditCacheValid = true;
    return nCredit;
}

int64_t CWalletTx::GetAvailableCredit(bool fUseCache) const {
    if (pwallet == nullptr || IsImmatureGenerated()) return 0;
    if (fUseCache && fAvailableCreditCacheValid) return nAvailableCreditCache;
    int64_t nCredit = 0;
    for (uint32_t i = 0; i < vout.size(); i++) {
        if (IsSpent(i)) continue;
        const CTxOut& txout = vout[i];
        if (txout.nValue > WALLET_MONEY_LIMIT) throw std::runtime_error("CWallet::GetCredit() : value out of range");
        if (StoreOwnsScript(*pwallet, txout.scriptPubKey)) nCredit += txout.nValue;
        // Checked after each addition, so both operands were at most 50,000,000,000,000,000. Their
        // sum is at most twice that, far below the 64-bit maximum.
        if (nCredit > WALLET_MONEY_LIMIT)
            throw std::runtime_error("CWalletTx::GetAvailableCredit() : value out of range");
    }
    nAvailableCreditCache = nCredit;
    fAvailableCreditCacheValid = true;
    return nCredit;
}

int64_t CWalletTx::GetChangeCached() const {
    if (pwallet == nullptr) return 0;
    if (fChangeCacheValid) return nChangeCache;
    const int64_t nChange = pwallet->GetChange(*this);
    nChangeCache = nChange;
    fChangeCacheValid = true;
    return nChange;
}

// ---- Trust ----

bool CWalletTx::IsTrustedConfirmed() const {
    if (!IsLockFinal(*this)) return false;
    const int nDepth = ConfirmationDepth();
    if (nDepth >= 1) return true;
    // Only depth 0 gets past this line. What follows decides whether an unconfirmed transaction
    // can be relied on, starting with whether the wallet paid into it at all.
    if (nDepth < 0) return false;
    if (fConfirmedChangeOnly || vin.empty() || GetDebitCached() < 1) return false;
    if (pwallet == nullptr) return false;

    // Parents are looked up among the attached ancestors only: an unconfirmed parent the wallet did not attach
    // cannot be relayed with this transaction, so it is not trusted. Each ancestor is examined once: a second
    // look gives the same answer, and ancestors joined in diamonds would otherwise be walked exponentially often.
    std::map<uint256, const CChainTx*> mapSupporting;
    bool fMapBuilt = false;
    std::vector<const CChainTx*> vWork{this};
    std::set<const CChainTx*> setQueued{this};
    // Walks by index because vWork grows inside the loop, which would invalidate iterators. The
    // reference ptx stays good, since it refers to the transaction and not to the vector's slot.
    for (size_t i = 0; i < vWork.size(); i++) {
        const CChainTx& ptx = *vWork[i];
        if (!IsLockFinal(ptx)) return false;
        const int nParentDepth = ptx.ConfirmationDepth();
        // A confirmed ancestor ends its branch: its own parents are not examined and need not be
        // attached.
        if (nParentDepth >= 1) continue;
        if (nParentDepth < 0 || pwallet->GetDebit(ptx) < 1) return false;
        for (const CTxIn& txin : ptx.vin) {
            if (!fMapBuilt) {
                for (const CChainTx& tx : vSupportingTx)
                    mapSupporting.emplace(tx.GetHash(), &tx);
                fMapBuilt = true;
            }
            const auto it = mapSupporting.find(txin.prevout.hash);
            if (it == mapSupporting.end()) return false;
            if (setQueued.insert(it->second).second) vWork.push_back(it->second);
        }
    }
    return true;
}

// ---- Entries ----

void CWalletTx::GetAmounts(std::list<CTxAmountEntry>& listReceived, std::list<CTxAmountEntry>& listSent, int64_t& nFee,
                           std::string& strSentAccount) const {
    listReceived.clear();
    listSent.clear();
    nFee = 0;
    strSentAccount = strSourceAccount;
    if (pwallet == nullptr) return;

    const int64_t nDebit = GetDebitCached();
    // A debit of 100 with outputs of 60 and 39 gives a fee of 1. Only the wallet's own inputs
    // count as debit, so the result is negative when inputs of others cover part of the outputs.
    if (nDebit > 0) nFee = nDebit - GetValueOut(*this);

    for (const CTxOut& txout : vout) {
        if (txout.scriptPubKey.empty() || IsDataCarrier(txout.scriptPubKey)) continue;
        bool fMine;
        if (nDebit > 0) {
            // Skipped only when the wallet paid. IsChangeOutput is also true for an incoming
            // payment to an own address without an address book entry, and that must still be
            // listed as received.
            if (pwallet->IsChangeOutput(txout)) continue;
            fMine = StoreOwnsScript(*pwallet, txout.scriptPubKey);
        } else {
            fMine = StoreOwnsScript(*pwallet, txout.scriptPubKey);
            if (!fMine) continue;
        }
        CDestination dest;
        if (!ExtractDestination(txout.scriptPubKey, dest)) {
            DebugLogPrintf("CWalletTx::GetAmounts: Unknown transaction type found, txid %s\n",
                           GetHash().ToString().c_str());
            // The line is kept with an empty destination, so the amount still shows up in the
            // lists and in the account totals.
            dest = CNoDestination();
        }
        if (nDebit > 0) listSent.emplace_back(dest, txout.nValue);
        // A payment from the wallet to an own address in the address book lands in both lists,
        // once as sent and once as received.
        if (fMine) listReceived.emplace_back(dest, txout.nValue);
    }
}

void CWalletTx::AccountAmounts(const std::string& strAccount, int64_t& nReceived, int64_t& nSent, int64_t& nFee) const {
    nReceived = nSent = nFee = 0;
    if (pwallet == nullptr) return;
    int64_t nAllFee;
    std::string strSentAccount;
    std::list<CTxAmountEntry> listReceived, listSent;
    GetAmounts(listReceived, listSent, nAllFee, strSentAccount);

    // Sent amounts and the fee belong wholly to the paying account, while received amounts are
    // assigned output by output through the address book below.
    if (strAccount == strSentAccount) {
        for (const CTxAmountEntry& s : listSent)
            nSent += s.second;
        nFee = nAllFee;
    }
    LOCK(pwallet->cs_wallet);
    for (const CTxAmountEntry& r : listReceived) {
        const auto it = pwallet->mapAddressBook.find(r.first);
        // An own address without an address book entry counts for the account with the empty name.
        if (it != pwallet->mapAddressBook.end() ? it->second == strAccount : strAccount.empty()) nReceived += r.second;
    }
}

int32_t CWalletTx::PeerRequestCount() const {
    if (pwallet == nullptr) return -1;
    // Through the interface that declares the counts, whose lock guards them.
    const CWalletInterface* pcounts = pwallet;
    LOCK(pcounts->cs_wallet);
    const auto& mapRequests = pcounts->mapPeerRequests;
    // Generated transactions are looked up by their block's hash instead of their own, so without
    // a block there is nothing to look up.
    if (IsCoinbaseTx() || IsCoinstakeTx()) {
        if (!hashBlock) return -1;
        const auto it = mapRequests.find(hashBlock);
        return it != mapRequests.end() ? it->second : -1;
    }
    const auto it = mapRequests.find(GetHash());
    if (it == mapRequests.end()) return -1;
    int32_t nRequests = it->second;
    // A transaction in somebody's block has reached the network.
    if (nRequests == 0 && !!hashBlock) {
        const auto itBlock = mapRequests.find(hashBlock);
        nRequests = itBlock != mapRequests.end() ? itBlock->second : 1;
    }
    return nRequests;
}

// ---- The wallet's amount rules ----

bool CWallet::OwnsInput(const CTxIn& txin) const {
    LOCK(cs_wallet);
    const auto it = mapWallet.find(txin.prevout.hash);
    if (it == mapWallet.end()) return false;
    const CWalletTx& prev = it->second;
    // The index comes from the spending transaction, so it is compared with the parent's outputs
    // before it is used.
    return txin.prevout.n < prev.vout.size() && StoreOwnsScript(*this, prev.vout[txin.prevout.n].scriptPubKey);
}

// Zero covers an unknown parent, an index past its outputs and an output of someone else; the
// caller cannot tell these apart.
int64_t CWallet::GetInputDebit(const CTxIn& txin) const {
    LOCK(cs_wallet);
    const auto it = mapWallet.find(txin.prevout.hash);
    if (it == mapWallet.end()) return 0;
    const CWalletTx& prev = it->second;
    if (txin.prevout.n >= prev.vout.size()) return 0;
    const CTxOut& txout = prev.vout[txin.prevout.n];
    return StoreOwnsScript(*this, txout.scriptPubKey) ? txout.nValue : 0;
}

int64_t CWallet::GetDebit(const CTransaction& tx) const {
    int64_t nDebit = 0;
    for (const CTxIn& txin : tx.vin) {
        const int64_t nValue = GetInputDebit(txin);
        nDebit += nValue;
        if (nDebit > WALLET_MONEY_LIMIT) throw std::runtime_error("CWallet::GetDebit() : value out of range");
    }
    return nDebit;
}

int64_t CWallet::GetCredit(const CTxOut& txout) const {
    // Comes before the ownership test, so an oversized output throws even when it pays someone
    // else.
    if (txout.nValue > WALLET_MONEY_LIMIT) throw std::runtime_error("CWallet::GetCredit() : value out of range");
    return StoreOwnsScript(*this, txout.scriptPubKey) ? txout.nValue : 0;
}

int64_t CWallet::GetCredit(const CTransaction& tx) const {
    int64_t nCredit = 0;
    for (const CTxOut& txout : tx.vout) {
        nCredit += GetCredit(txout);
        // The call above bounds single outputs, this the sum: two own outputs of
        // 30,000,000,000,000,000 each pass alone but throw together.
        if (nCredit > WALLET_MONEY_LIMIT) throw std::runtime_error("CWallet::GetCredit() : value out of range");
    }
    return nCredit;
}

// Change is recognised only by being an own destination missing from the address book. Adding an
// entry for such an address makes its outputs ordinary payments here and in GetAmounts.
bool CWallet::IsChangeOutput(const CTxOut& txout) const {
    CDestination dest;
    if (!ExtractDestination(txout.scriptPubKey, dest) || !StoreOwnsDestination(*this, dest)) return false;
    LOCK(cs_wallet);
    return mapAddressBook.count(dest) == 0;
}

int64_t CWallet::GetChange(const CTransaction& tx) const {
    int64_t nChange = 0;
    for (const CTxOut& txout : tx.vout) {
        if (txout.nValue > WALLET_MONEY_LIMIT) throw std::runtime_error("CWallet::GetChange() : value out of range");
        if (IsChangeOutput(txout)) nChange += txout.nValue;
        if (nChange > WALLET_MONEY_LIMIT) throw std::runtime_error("CWallet::GetChange() : value out of range");
    }
    return nChange;
}
