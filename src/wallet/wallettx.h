// A wallet transaction: a chain transaction (with its block, branch and position) plus what only the wallet
// knows of it, stored as the value of the wallet file's "tx" record.
//
// Record value ("tx" uint256(hash) -> wallet_tx; util/serialize.h encodings, little-endian):
//   wallet_tx     := chain_tx                                   chain/chaintx.h: transaction, block hash,
//                                                                branch, int32 index
//                    compact_size(n) chain_tx*n                 vSupportingTx
//                    compact_size(n) (string string)*n          mapExtra with the packed members, keys ascending
//                    compact_size(n) (string string)*n          vOrderEntries
//                    uint32 fReceivedAtTxTime
//                    uint32 nReceivedTime
//                    uint8  fSentByMe
//                    uint8  any_spent                           1 when some output is marked spent, else 0
// Packed members, in mapExtra on disk only:
//   "fromaccount" strSourceAccount                              always
//   "spent"       one '0' or '1' per entry of vSpentFlags       always (empty without entries)
//   "n"           nOrderPosition as signed decimal              only when not -1
//   "timesmart"   nSmartTime as unsigned decimal                only when not 0
// A reader takes the first of repeated map keys, erases the packed keys and "version" from the map, and (without
// "spent") marks every output with the any_spent byte.
//
// Locks: the object has none of its own; stored instances are read and changed under their wallet's cs_wallet,
// the cached getters included. Depth and maturity need cs_main, taken before cs_wallet.
#pragma once

#include "chain/chainstate.h"
#include "chain/chaintx.h"
#include "script/destination.h"
#include "util/serialize.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CTxDB;
class CWallet;

// The money limit of every amount rule of the wallet: 500,000,000 coins.
inline constexpr int64_t WALLET_MONEY_LIMIT = 50000000000000000LL;

// Ancestors at least this deep need not travel with a transaction.
inline constexpr int WALLET_TX_COPY_DEPTH = 3;

// The packed keys of the value map.
inline constexpr const char WTX_EXTRA_FROMACCOUNT[] = "fromaccount";
inline constexpr const char WTX_EXTRA_SPENT[] = "spent";
inline constexpr const char WTX_EXTRA_TIMESMART[] = "timesmart";
// Erased on every write and read with the packed ones; nothing of this system stores it.
inline constexpr const char WTX_EXTRA_VERSION[] = "version";

// A payee and an amount: one received or sent line of a transaction.
using CTxAmountEntry = std::pair<CDestination, int64_t>;

// Parses decimal text as the C library's strtoll does: leading white space and a sign allowed, stops at the first
// non-digit, saturates at the 64-bit limits, 0 for text without digits.
int64_t ParseDecimalInt64(const std::string& str);

class CWalletTx : public CChainTx {
public:
    CWallet* pwallet;
    std::vector<CChainTx> vSupportingTx;
    std::map<std::string, std::string> mapExtra;
    std::vector<std::pair<std::string, std::string>> vOrderEntries;
    uint32_t fReceivedAtTxTime;
    uint32_t nReceivedTime;
    uint32_t nSmartTime;
    bool fSentByMe;
    std::string strSourceAccount;
    // Non-zero: output known spent. May be shorter than vout (a missing entry is unspent) or longer (after a
    // load whose "spent" text was longer).
    std::vector<char> vSpentFlags;
    int64_t nOrderPosition;

    // Caches that the const getters fill in.
    mutable bool fDebitCacheValid;
    mutable bool fCreditCacheValid;
    mutable bool fAvailableCreditCacheValid;
    mutable bool fChangeCacheValid;
    mutable int64_t nDebitCache;
    mutable int64_t nCreditCache;
    mutable int64_t nAvailableCreditCache;
    mutable int64_t nChangeCache;

    CWalletTx() { Init(nullptr); }
    // The transaction taken in from the chain or the pool: its chain part unconfirmed, bound to the wallet.
    CWalletTx(CWallet* pwalletIn, const CTransaction& tx) : CChainTx(tx) { Init(pwalletIn); }

    // Resets every wallet member (the chain part stays).
    void Init(CWallet* pwalletIn);

    uint32_t DisplayTime() const { return nSmartTime != 0 ? nSmartTime : nReceivedTime; }

    void ClearCacheFlags() const {
        fDebitCacheValid = fCreditCacheValid = fAvailableCreditCacheValid = fChangeCacheValid = false;
    }

    // ---- The record value ----

    // Writes the value above. mapExtra carries the packed members only during the call; afterwards the packed
    // keys and "version" are gone from it.
    template <typename Stream> void SerializeTo(Stream& s) {
        PackExtra();
        CChainTx::SerializationOp(static_cast<const CChainTx&>(*this), s, CSerActionSerialize{});
        ::Serialize(s, vSupportingTx);
        WriteCompactSizeTo(s, mapExtra.size());
        for (const auto& [strKey, strValue] : mapExtra) {
            WriteSerializedString(s, strKey);
            WriteSerializedString(s, strValue);
        }
        ::Serialize(s, vOrderEntries);
        WriteLE(s, fReceivedAtTxTime);
        WriteLE(s, nReceivedTime);
        ::Serialize(s, fSentByMe);
        WriteLE(s, static_cast<uint8_t>(AnySpent() ? 1 : 0));
        EraseReservedExtra();
    }

    // Reads the value into a wallet transaction without wallet (the loader binds it). Throws the stream's
    // std::ios_base::failure for a value that ends early.
    template <typename Stream> void UnserializeFrom(Stream& s) {
        Init(nullptr);
        CChainTx::SerializationOp(static_cast<CChainTx&>(*this), s, CSerActionUnserialize{});
        ::Unserialize(s, vSupportingTx);
        const uint64_t nExtra = ReadCompactSize(s);
        for (uint64_t i = 0; i < nExtra; i++) {
            std::string strKey, strValue;
            ReadSerializedString(s, strKey);
            ReadSerializedString(s, strValue);
            mapExtra.emplace(std::move(strKey), std::move(strValue)); // the first of repeated keys stays
        }
        ::Unserialize(s, vOrderEntries);
        fReceivedAtTxTime = ReadLE<uint32_t>(s);
        nReceivedTime = ReadLE<uint32_t>(s);
        ::Unserialize(s, fSentByMe);
        const uint8_t nAnySpent = ReadLE<uint8_t>(s);
        UnpackExtra(static_cast<char>(nAnySpent));
    }

    // The serializer's entry points: a copy is written, so that the stored object keeps its map.
    template <typename Stream> void Serialize(Stream& s) const {
        CWalletTx copy(*this);
        copy.SerializeTo(s);
    }
    template <typename Stream> void Unserialize(Stream& s) { UnserializeFrom(s); }

    // ---- Spent flags ----

    // Throw std::runtime_error "CWalletTx::<name>() : nOut out of range" for nOut not below vout's size.
    bool IsSpent(uint32_t nOut) const;
    void MarkSpent(uint32_t nOut);
    void MarkUnspent(uint32_t nOut);
    bool AnySpent() const;

    // ---- Cached amounts (the caller holds cs_main and pwallet's cs_wallet) ----

    int64_t GetDebitCached() const;
    int64_t GetCreditCached(bool fUseCache = true) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    int64_t GetAvailableCredit(bool fUseCache = true) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    int64_t GetChangeCached() const;

    // A coinbase or coinstake that must still wait before its outputs may be spent.
    bool IsImmatureGenerated() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // Whether the transaction may be spent and counted as spendable: confirmed, or an own unconfirmed one in the
    // pool whose unconfirmed ancestors are all attached, own and in the pool.
    bool IsTrustedConfirmed() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // Received and sent lines, the fee (debit less outputs when the wallet paid into it) and the paying account.
    void GetAmounts(std::list<CTxAmountEntry>& listReceived, std::list<CTxAmountEntry>& listSent, int64_t& nFee,
                    std::string& strSentAccount) const;
    // One account's share; takes pwallet's cs_wallet.
    void AccountAmounts(const std::string& strAccount, int64_t& nReceived, int64_t& nSent, int64_t& nFee) const;
    // How often peers asked for the transaction (or its block); -1 when nobody counts it. Takes cs_wallet.
    int32_t PeerRequestCount() const;

    // ---- Bookkeeping, attaching ancestors and relaying (wallet/txbookkeeping.cpp, wallet/chainscan.cpp) ----

    // Writes this transaction's "tx" record to pwallet's file (overwriting); the write's result.
    bool StoreInWalletFile();
    // Attaches the unconfirmed ancestors (and those less than WALLET_TX_COPY_DEPTH deep) that relaying needs,
    // most distant first; nothing for a transaction that deep itself. Takes pwallet's cs_wallet.
    void AddSupportingTransactions(CTxDB& txdb) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Relays the attached ancestors and the transaction that the index does not hold (generated ones never).
    void BroadcastWalletTx(CTxDB& txdb);
    void BroadcastWalletTx();

private:
    void PackExtra();
    void EraseReservedExtra();
    void UnpackExtra(char nAnySpent);
};
