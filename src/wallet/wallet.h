// The wallet: a key store with passphrase encryption, extended by the key pool, key metadata, stealth addresses,
// master keys, the address book, the side-stake list, the file versions and the change signals the interface
// listens to. Two exist for the life of the node: the main wallet on -wallet ("wallet.dat") and the side-stake
// wallet on -stakedb ("stake.dat"), of which the node uses the address book, the side-stake list and the file.
//
// The wallet is what the chain notifies (CWalletInterface) and what the staking loop draws keys and coin stakes
// from (CMinerWallet), so that nothing below this layer includes it.
//
// Lock order: cs_main, then cs_wallet, then cs_KeyStore (innermost); all recursive. The database environment's
// cs_env comes after cs_wallet. Signal handlers run on the firing thread, which may hold cs_wallet.
#pragma once

#include "chain/chainstate.h"
#include "chain/minerwallet.h"
#include "crypto/keycrypter.h"
#include "crypto/stealth.h"
#include "script/destination.h"
#include "script/keystore.h"
#include "script/stealth.h"
#include "util/coreuisignals.h"
#include "util/sync.h"
#include "util/threadsafety.h"
#include "util/uint256.h"
#include "wallet/coinselection.h"
#include "wallet/keypool.h"
#include "wallet/walletdb.h"
#include "wallet/wallettx.h"

#include <atomic>
#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

class CAccountLedgerEntry;
class CBlock;
class CChainLocator;
class CChainTx;
class CBlockIndexEntry;
class CTransaction;

// Wallet file versions.
inline constexpr int WALLET_VERSION_OLD_RECORDED = 300;  // what a file whose "version" reads 10300 counts as
inline constexpr int WALLET_VERSION_BASE = 10500;        // both version members after construction
inline constexpr int WALLET_VERSION_CRYPT = 40000;       // encryption; "minversion" is written only above it
inline constexpr int WALLET_VERSION_CRYPT_EARLY = 50000; // an early encrypted-file version, rewritten on load
inline constexpr int WALLET_VERSION_COMPRESSED = 60000;  // compressed public keys, the latest feature
inline constexpr int WALLET_VERSION_LATEST = WALLET_VERSION_COMPRESSED;
// The program's own version: the "version" written on load and the highest "minversion" it opens.
inline constexpr int WALLET_VERSION_PROGRAM = CLIENT_VERSION_NUMBER;

inline constexpr const char DEFAULT_WALLET_FILE[] = "wallet.dat";
inline constexpr const char DEFAULT_STAKE_FILE[] = "stake.dat";
// The stake split threshold, in whole coins, of a file without a "stakeSplitThreshold" record.
inline constexpr uint64_t DEFAULT_STAKE_SPLIT_THRESHOLD = 1000;

// The wallet's history by order position: each item a transaction of mapWallet or an accounting entry (exactly
// one pointer set). Equal positions keep insertion order: the transactions in id order, then the entries.
using TxOrderItem = std::pair<CWalletTx*, CAccountLedgerEntry*>;
using TxOrderItems = std::multimap<int64_t, TxOrderItem>;

// An incoming output below this (-mininput, base units) does not make a transaction worth keeping.
extern std::atomic<int64_t> nIgnoreInputsBelow;

// Set by each unlock (RPC and interface) to its staking-only choice and left as it is by locking; while set,
// commands that sign or reveal keys refuse and the wallet builds no transaction.
extern std::atomic<bool> fUnlockedForStakingOnly;

class CWallet : public CCryptoKeyStore, public CMinerWallet {
public:
    // The handle open, with its transaction, while the wallet is being encrypted; null at all other times. An
    // encrypted key added meanwhile is written through it.
    CWalletDB* pEncryptionDb GUARDED_BY(cs_wallet) = nullptr;
    int nWalletFileVersion GUARDED_BY(cs_wallet) = WALLET_VERSION_BASE;
    // The highest version the file may be raised to; never below nWalletFileVersion.
    int nWalletFileMaxVersion GUARDED_BY(cs_wallet) = WALLET_VERSION_BASE;

    // cs_wallet (inherited from CWalletInterface) guards what follows. The file name and its flag are set once,
    // at construction, and read without it.
    const bool fHasFile;
    const std::string strFileName;
    // The environment the file lives in: the process's own, except in tests.
    CDBEnv& envWallet;

    // Indexes of the pool entries; the entries themselves are "pool" records of the file.
    std::set<int64_t> setKeyPool GUARDED_BY(cs_wallet);
    std::map<CKeyID, CKeyMetaRecord> mapKeyMeta GUARDED_BY(cs_wallet);
    std::set<CStealthAddress> setStealthAddresses GUARDED_BY(cs_wallet);
    std::map<CKeyID, CStealthKeyInfo> mapSxKeyMeta GUARDED_BY(cs_wallet);
    uint32_t nStealthTxFound GUARDED_BY(cs_wallet) = 0;
    uint32_t nStealthTxNewOwned GUARDED_BY(cs_wallet) = 0;
    std::map<uint32_t, CMasterKey> mapMasterKeyById GUARDED_BY(cs_wallet);
    uint32_t nMaxMasterKeyId GUARDED_BY(cs_wallet) = 0;
    bool fSplitOutputs GUARDED_BY(cs_wallet) = false;
    uint64_t nStakeSplitThreshold GUARDED_BY(cs_wallet) = DEFAULT_STAKE_SPLIT_THRESHOLD;
    std::map<uint256, CWalletTx> mapWallet GUARDED_BY(cs_wallet);
    int64_t nOrderPositionNext GUARDED_BY(cs_wallet) = 0;
    // How often peers asked for the wallet's own transactions: mapPeerRequests of CWalletInterface.
    std::map<CDestination, std::string> mapAddressBook GUARDED_BY(cs_wallet);
    // Side-stake percentages as text; filled in the side-stake wallet only.
    std::map<CDestination, std::string> mapSideStakePercent GUARDED_BY(cs_wallet);
    CPublicKey vchDefaultPubKey GUARDED_BY(cs_wallet);
    // Creation time of the oldest key: 0 not set, 1 not reliable (some key has no metadata).
    int64_t nEarliestKeyTime GUARDED_BY(cs_wallet) = 0;

    boost::signals2::signal<void(CWallet* pwallet, const CDestination& dest, const std::string& strLabel, bool fIsMine,
                                 ChangeType status)>
        AddressBookChanged;
    boost::signals2::signal<void(CWallet* pwallet, const CDestination& dest, const std::string& strLabel,
                                 std::string strPercent, ChangeType status)>
        SideStakeChanged;
    boost::signals2::signal<void(CWallet* pwallet, const uint256& hashTx, ChangeType status)> TransactionChanged;

    // A wallet on a file of the environment; nothing is read until it is loaded.
    explicit CWallet(const std::string& strFileNameIn, CDBEnv& envIn = dbEnvironment);
    // A scratch wallet without a file, the target of record decoding during salvage.
    CWallet();
    // Flushes, locks and closes nothing; the key store wipes the master key.
    ~CWallet() override;
    CWallet(const CWallet&) = delete;
    CWallet& operator=(const CWallet&) = delete;

    // ---- Versions (wallet.cpp) ----

    int WalletVersion() const;
    // Always true. Raises the file version to nVersion (an explicit request beyond the maximum takes the latest
    // feature instead) and the maximum with it; above 40000 a file-backed wallet writes "minversion", through
    // pdb (inside its transaction) when given.
    bool RaiseMinVersion(int nVersion, CWalletDB* pdb = nullptr, bool fExplicit = false);
    // False, changing nothing, below the current version.
    bool RaiseMaxVersion(int nVersion);

    // ---- Counters and single records (wallet.cpp) ----

    // Hands out the next order position and writes "orderposnext" (through pdb when given); a failed write is
    // not reported.
    int64_t NextOrderPosition(CWalletDB* pdb = nullptr) EXCLUSIVE_LOCKS_REQUIRED(cs_wallet);
    // A file-backed wallet writes "defaultkey" first and keeps its old key when that fails.
    bool StoreDefaultKey(const CPublicKey& pubKey) EXCLUSIVE_LOCKS_REQUIRED(cs_wallet);
    // Writes "bestblock"; a failed write is not reported.
    void StoreBestBlockLocator(const CChainLocator& locator) override;

    // ---- Keys and key pool (keypool.cpp) ----

    // A fresh key, compressed once the maximum version allows it, with its metadata, in the store and the file.
    // Throws std::runtime_error when the store refuses it.
    CPublicKey GenerateNewKey();
    bool AddKey(const CKey& key) override;
    bool AddEncryptedKey(const CPublicKey& pubKey, const std::vector<unsigned char>& vchCryptedSecret) override;
    bool AddCScript(const CScript& redeemScript) override;
    // Loaders: into the store (and metadata) without writing the file.
    bool LoadCScript(const CScript& redeemScript);
    bool LoadCryptedKey(const CPublicKey& pubKey, const std::vector<unsigned char>& vchCryptedSecret);
    bool LoadKeyMeta(const CPublicKey& pubKey, const CKeyMetaRecord& meta);

    // Replaces every pool entry by -keypool fresh ones; false (with an empty pool) while encrypted and locked.
    bool NewKeyPool();
    // Fills the pool to nSize + 1 entries (nSize 0: -keypool); false while encrypted and locked. Throws
    // std::runtime_error when a record cannot be written.
    bool TopUpKeyPool(unsigned int nSize = 0);
    // Takes the smallest index out of the pool (topping it up first unless locked) and reads its entry; nIndex
    // -1 when the pool is empty. Throws std::runtime_error for a record that cannot be read or holds a key the
    // store does not have.
    void ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPoolEntry& entry);
    void ReturnPoolKey(int64_t nIndex);
    // Erases the index's record: the key is kept for good.
    void RemovePoolKey(int64_t nIndex);
    // The time of the oldest pool entry; now when there is none. Refills the pool of an unlocked wallet.
    int64_t OldestPoolKeyTime();
    // A pool key for good; with an empty pool the default key (when allowed and valid), else a new key outside
    // the pool, else (encrypted and locked) false.
    bool TakePoolKey(CPublicKey& pubKey, bool fAllowReuse);
    // The key ids of every entry in the pool. Throws std::runtime_error for a damaged or unknown entry.
    void GetAllReserveKeyHashes(std::set<CKeyID>& setKeyIds);
    // The birth time of every key of the store: its metadata time, else that of the lowest best-chain block
    // (no higher than 144 below the tip) with a wallet transaction paying it, less 7200 s.
    void KeyCreationTimes(std::map<CKeyID, int64_t>& mapKeyBirth) EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_wallet);
    // The step of KeyCreationTimes that looks at transactions: each key id that an output of a best-chain
    // transaction pays, and whose candidate block is higher than that transaction's, takes its block.
    void LowerKeyBirthBlocks(const std::vector<const CChainTx*>& vWalletTxs,
                             std::map<CKeyID, CBlockIndexEntry*>& mapKeyFirstBlock) const
        EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_wallet);

    // ---- Encryption and locking (walletcrypt.cpp) ----

    // Encrypts a plain wallet under a new master key, in one transaction of the file, then replaces the pool
    // and rewrites the file; ends locked. False, with the wallet unchanged, when it is encrypted already or a
    // step before the first key fails; a failure while keys are converted or at the commit ends the process.
    bool EncryptWithPassphrase(const CLockedString& strWalletPassphrase);
    // False when plain, already unlocked, without a master key, or for a wrong passphrase.
    bool UnlockWithPassphrase(const CLockedString& strWalletPassphrase);
    // Re-encrypts the first master key the old passphrase opens under the new one, with freshly timed rounds;
    // the lock state is kept. False for a wrong old passphrase (the wallet is then locked) and when the file
    // cannot take the new record (memory and file keep the old one).
    bool ReencryptMasterKeys(const CLockedString& strOldWalletPassphrase, const CLockedString& strNewWalletPassphrase);
    // Refreshes the stealth spend secrets from the file and forgets the master key; false for a plain wallet
    // that holds keys.
    bool LockWallet();
    // Decrypts the spend secrets of the wallet's own stealth addresses after an unlock; true.
    bool DecryptStealthSecrets(const CLockedBytes& vMasterKeyIn);

    // ---- Loading (walletload.cpp) ----

    // Fills a file-backed wallet from its file and, after a clean load, starts the file's flush thread.
    // fFirstRun becomes true when the file had no usable default key (a new file); a wallet without a file
    // returns WALLET_LOAD_OK at once and leaves fFirstRun alone.
    WalletLoadResult LoadFromFile(bool& fFirstRun);
    // The side-stake wallet's load (wallet/sidestakefile.cpp): never a first run; after a clean load the side-stake
    // file's flush thread starts.
    WalletLoadResult LoadStakeFile(bool& fFirstRun);

    // ---- Address book and side-stake entries (addressbook.cpp) ----
    //
    // Each changes the maps under cs_wallet, then (with cs_wallet released unless the caller holds it) tells
    // secure messaging of an owned address and fires the signal, and then writes the file; nothing is rolled back
    // when the write fails. Side-stake entries always go to the file of pStakeWallet (false without one).

    // True when the "name" record was written; false for a wallet without file.
    bool SetAddressLabel(const CDestination& dest, const std::string& strLabel);
    // True when the "name" record was erased (a missing one counts); false for a wallet without file.
    bool RemoveAddressLabel(const CDestination& dest);
    bool SetSideStakeEntry(const CDestination& dest, const std::string& strLabel, const std::string& strPercent);
    // Removes the label too.
    bool RemoveSideStakeEntry(const CDestination& dest);

    // ---- Amount rules (wallettx.cpp); each takes cs_wallet where it reads mapWallet or the address book ----

    // The input spends an output of a wallet transaction that the wallet can spend.
    bool OwnsInput(const CTxIn& txin) const;
    int64_t GetInputDebit(const CTxIn& txin) const;
    // Throw std::runtime_error "CWallet::GetCredit() : value out of range" (or GetChange) beyond the money limit.
    int64_t GetCredit(const CTxOut& txout) const;
    int64_t GetCredit(const CTransaction& tx) const;
    // An owned output to an address without a label.
    bool IsChangeOutput(const CTxOut& txout) const;
    int64_t GetChange(const CTransaction& tx) const;

    // ---- Transaction bookkeeping (txbookkeeping.cpp); each takes cs_main, then cs_wallet ----

    // Takes the transaction in when an output pays the wallet at least nIgnoreInputsBelow or it spends the
    // wallet's coins (a known one only with fUpdate); otherwise only the spent flags of what it spends change.
    // True when AddToWallet ran and succeeded.
    bool AddTxIfRelevant(const CTransaction& tx, const CBlock* pblock, bool fUpdate) override;
    // Inserts the transaction (receive time, order position, smart time) or merges what is new of it (block,
    // branch, sent flag, spent flags), writes it when it changed, keeps spent flags in step, fires
    // TransactionChanged and starts -walletnotify. False only when the record cannot be written.
    bool AddToWallet(const CWalletTx& wtxIn);
    // Marks the wallet's outputs that tx spends as spent; with fInBlock marks tx's own outputs unspent.
    void WalletUpdateSpent(const CTransaction& tx, bool fInBlock);
    // From mapWallet and the file; false (changing nothing) for a wallet without file, else true.
    bool RemoveWalletTx(const uint256& hash);
    bool CopyWalletTx(const uint256& hash, CWalletTx& wtxOut) const;
    void AnnounceTxUpdate(const uint256& hashTx) override;
    // Every transaction and the accounting entries of strAccount ("*": all) by order position; the entries
    // live in the caller's list.
    TxOrderItems TxItemsByOrder(std::list<CAccountLedgerEntry>& entries, const std::string& strAccount)
        EXCLUSIVE_LOCKS_REQUIRED(cs_wallet);
    // Adds the one-time keys of the stealth payments to the wallet's addresses in tx (without secret while
    // locked) and fills mapNarrations with the notes found, under their "n_<index>" keys. Takes cs_wallet
    // (stealthwallet.cpp).
    void FindStealthTransactions(const CTransaction& tx, std::map<std::string, std::string>& mapNarrations);

    // ---- Balances and address reports (balances.cpp); each takes cs_main, then cs_wallet ----

    int64_t SpendableBalance() const;
    int64_t PendingBalance() const;
    int64_t GetConfirmingBalance() const;
    int64_t GetMintedTotal() const;
    int64_t GetImmatureStake() const;
    int64_t GetImmatureMint() const;
    int64_t GetMaturingBalance() const;
    void ClearCachedAmounts();
    std::map<CDestination, int64_t> BalancePerAddress() const;
    std::set<std::set<CDestination>> AddressClusters() const EXCLUSIVE_LOCKS_REQUIRED(cs_wallet);

    // ---- Coin selection (coinselection.cpp); the candidates point into mapWallet, valid under cs_wallet ----

    // The outputs that may be spent now, in mapWallet order; with a coin-control choice that selects outpoints,
    // only those. Takes cs_main, then cs_wallet.
    void SpendableOutputs(std::vector<CSpendableOutput>& vCoins, bool fOnlyConfirmed,
                          const CCoinControlSelection* coinControl = nullptr) const;
    // The coins for nTargetValue at nSpendTime: the coin-control pick whole (true when it covers the target), else
    // the first policy that succeeds. The caller holds cs_main and cs_wallet and passes an empty set and 0.
    bool SelectCoinsWithControl(int64_t nTargetValue, uint32_t nSpendTime, CSelectedCoins& setCoinsRet,
                                int64_t& nValueRet, const CCoinControlSelection* coinControl = nullptr) const;
    // One policy over its own copy of the candidates, which it shuffles.
    bool SelectCoins(int64_t nTargetValue, uint32_t nSpendTime, int nConfMine, int nConfTheirs,
                     std::vector<CSpendableOutput> vCoins, CSelectedCoins& setCoinsRet, int64_t& nValueRet) const;

    // ---- Coin stake and side-stake payouts (coinstake.cpp) ----

    // The coins that may stake at nSpendTime, in mapWallet order: old enough, mature, confirmed, unspent and
    // ours. Takes cs_main, then cs_wallet.
    void StakeableCoins(std::vector<CSpendableOutput>& vCoins, uint32_t nSpendTime) const;
    // The stakeable coins, in their order, until their total reaches nTargetValue; always true (the set may stay
    // empty). The set's pointers are valid while cs_wallet is held.
    bool PickStakeCoins(int64_t nTargetValue, uint32_t nSpendTime, CSelectedCoins& setCoinsRet,
                        int64_t& nValueRet) const;
    // The coin-days weight of the coins that could stake now: those below the age cap (minimum), those at it
    // (maximum) and all (total). False, leaving the three alone, when nothing above -reservebalance can stake.
    bool ComputeStakeWeight(uint64_t& nMinWeight, uint64_t& nMaxWeight, uint64_t& nWeight) const;
    // The side-stake entries of pStakeWallet that AddSideStakeOutputs pays.
    unsigned int CountSideStakes() const;
    // Appends one output per paid side-stake entry (its share of nReward) and returns the sum paid.
    int64_t AddSideStakeOutputs(CTransaction& txNew, int64_t nReward) const;

    // ---- Building, committing and sending transactions (sendtx.cpp) ----

    // Builds and signs a payment to the recipients (script, value) into wtxNew, with a change output to the
    // reserve key (or the coin-control choice) at nChangePosRet; nFeeRet the fee of the last pass. False, with
    // the transaction half built, when the list is empty or negative, no coins cover it, a key is missing or the
    // transaction would reach the size limit. Takes cs_main, then cs_wallet.
    bool BuildTransaction(const std::vector<std::pair<CScript, int64_t>>& vecSend, CWalletTx& wtxNew,
                          CReserveKey& reservekey, int64_t& nFeeRet, int& nChangePosRet, int nSplitBlock,
                          const CCoinControlSelection* coinControl = nullptr);
    // A payment to one script, followed by the plain-text note output when strNote is not empty.
    bool BuildTransactionTo(const CScript& scriptPubKey, int64_t nValue, const std::string& strNote, CWalletTx& wtxNew,
                            CReserveKey& reservekey, int64_t& nFeeRet,
                            const CCoinControlSelection* coinControl = nullptr);
    // Records the transaction, marks what it spends, enters it into the memory pool, keeps the key and relays it.
    // False when the pool refuses it, with the pool's reason in *pstrReason: the wallet is then as it was before
    // (the transaction gone again, its inputs unspent, the key still reserved).
    bool CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey, std::string* pstrReason = nullptr);
    // The way back from a commit the pool refused: the marked coins unspent again, and the transaction out of
    // the wallet and its file unless it was there before the commit.
    void UndoRefusedCommit(const uint256& hash, bool fKnown, const std::vector<COutPoint>& vMarked);
    // The empty text on success, else the error text (translated), "ABORTED" when the fee question is refused.
    std::string SendMoney(const CScript& scriptPubKey, int64_t nValue, const std::string& strNote, CWalletTx& wtxNew,
                          bool fAskFee);
    std::string PayDestination(const CDestination& dest, int64_t nValue, const std::string& strNote, CWalletTx& wtxNew,
                               bool fAskFee);
    // SendMoney's refusals, fee texts, fee question and commit around any build of the payment (which takes the
    // reserve key and sets the fee); pszCaller names the sender in the log line.
    std::string SendBuiltMoney(const std::function<bool(CReserveKey&, int64_t&)>& build, int64_t nValue,
                               CWalletTx& wtxNew, bool fAskFee, const char* pszCaller);

    // ---- Stealth addresses and payments (stealthwallet.cpp) ----

    // Two fresh secrets and their public keys, with the label, into sxAddr; the wallet is not changed.
    bool NewStealthAddress(std::string& strError, const std::string& strLabel, CStealthAddress& sxAddr);
    // Writes the address's "sxAddr" record (an owned spend secret encrypted in an encrypted wallet) and only
    // then puts it into the set, replacing an entry with the same scan key; false, the set unchanged, when the
    // wallet is locked (owned address), the encryption fails or the record cannot be written. Takes cs_wallet.
    bool AddStealthAddress(const CStealthAddress& sxAddr);
    // Relabels the address of the text (adds it, not owned, with fAddIfNotExist); an owned address gets the new
    // label in the set only and false, its record keeping the old label.
    bool UpdateStealthAddress(const std::string& strAddress, const std::string& strLabel, bool fAddIfNotExist);
    // A payment of nValue to a fresh one-time key of the address, with the note encrypted into the ephemeral
    // output; true when committed, else strError says why.
    bool PayStealthAddress(const CStealthAddress& sxAddr, int64_t nValue, const std::string& strNote, CWalletTx& wtxNew,
                           std::string& strError, bool fAskFee);
    bool CreateStealthTransaction(const CScript& scriptPubKey, int64_t nValue, const EcPoint& pkEphemeral,
                                  const std::vector<unsigned char>& vchEncryptedNote, const std::string& strNote,
                                  CWalletTx& wtxNew, CReserveKey& reservekey, int64_t& nFeeRet,
                                  const CCoinControlSelection* coinControl = nullptr);
    // SendMoney with CreateStealthTransaction as the build: the empty text on success.
    std::string SendStealthMoney(const CScript& scriptPubKey, int64_t nValue, const EcPoint& pkEphemeral,
                                 const std::vector<unsigned char>& vchEncryptedNote, const std::string& strNote,
                                 CWalletTx& wtxNew, bool fAskFee);
    // The last step of DecryptStealthSecrets: the secrets of the one-time keys found while locked, derived from
    // the (now plain) secrets of their addresses, each stored encrypted and its "sxKeyMeta" record erased.
    // Failures are logged and skipped.
    void CompleteLockedStealthKeys();

    // ---- Chain scanning, repair and rebroadcast (chainscan.cpp) ----

    // Offers every transaction of the best chain from pindexStart on (blocks older than the keys skipped);
    // the number taken in.
    int RescanBlocks(CBlockIndexEntry* pindexStart, bool fUpdate);
    void ReacceptWalletTransactions();
    void FixSpentCoins(int& nMismatches, int64_t& nBalanceInQuestion, int& nOrphans, bool fCheckOnly);
    void RevertTxSpends(const CTransaction& tx) override;
    void ResendWalletTransactions(bool fForce) override;
    void LogWalletForBlock(const CBlock& block) override;

    // ---- The rest of the chain's wallet interface and the staking loop's operations (wallet.cpp) ----

    int64_t GetDebit(const CTransaction& tx) const override;
    bool IsLocked() const override { return CCryptoKeyStore::IsLocked(); }
    std::unique_ptr<CKeyReservation> ReserveKey() override;
    // Defined with the coin stake (coinstake.cpp).
    bool CreateCoinStake(uint32_t nBits, int64_t nSearchInterval, int64_t nFees, CTransaction& txNew,
                         CKey& key) override;
};

// Encrypted and without its master key: a plain wallet is never locked (every caller asks about encryption
// first). Takes cs_KeyStore.
bool IsWalletLocked(const CWallet& wallet);

// Start-up's reading of -upgradewallet for the loaded main wallet (on by default on a first run): without a
// number it upgrades the file to the latest feature and allows the program's own version; with one it allows up
// to that version, adding "Cannot downgrade wallet" to strErrors when that is below the file's.
void ApplyUpgradeWalletOption(CWallet& wallet, bool fFirstRun, std::string& strErrors);

// The two wallets of the process, made and deleted by node start-up and shutdown.
extern CWallet* pwalletMain;
extern CWallet* pStakeWallet;
