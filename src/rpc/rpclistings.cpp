/*
 * Answers the wallet's report commands: balances, receipts, transaction lists and account totals.
 * The handlers check their parameters, read the wallet under cs_main and then cs_wallet, and build
 * JSON from what they find. AppendWalletTxEntries splits one transaction into sent and received
 * entries for the list commands and gettransaction, while ReceivedByReport totals receipts per
 * address or per label. Nothing is kept between calls.
 */
#include "rpc/rpclistings.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/chaintx.h"
#include "chain/locator.h"
#include "chain/transaction.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcrawtransaction.h"
#include "rpc/rpcvalues.h"
#include "rpc/rpcwallethelpers.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/sync.h"
#include "wallet/accounts.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "wallet/wallettx.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// The smallest depth of a receipt tally before any receipt lowers it; reported as 0.
constexpr int NO_DEPTH = std::numeric_limits<int>::max();

// Looks up without inserting. A destination that is not in the address book gives the empty text,
// the same as one whose label is empty, so both fall to the account with the empty name.
std::string LabelOf(const CWallet& wallet, const CDestination& dest) {
    LOCK(wallet.cs_wallet);
    const auto it = wallet.mapAddressBook.find(dest);
    return it != wallet.mapAddressBook.end() ? it->second : std::string();
}

bool IsGenerated(const CTransaction& tx) { return tx.IsCoinbaseTx() || tx.IsCoinstakeTx(); }

// A plain payment that may count as received: the generated ones never do, and a non-final one not yet.
bool CountsAsReceipt(const CWalletTx& wtx, int nMinDepth) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    // A minimum of 0 lets unconfirmed payments count, while a negative depth still fails the test.
    return !IsGenerated(wtx) && IsLockFinal(wtx) && wtx.ConfirmationDepth() >= nMinDepth;
}

const char* ReceivedCategory(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    if (!IsGenerated(wtx)) return "receive";
    // Depth is tested before maturity, so a generated transaction without confirmations is an
    // orphan whatever its maturity count says.
    if (wtx.ConfirmationDepth() <= 0) return "orphan";
    return wtx.BlocksUntilMature() == 0 ? "generate" : "immature";
}

// The sum of some receipts and the smallest depth among them, which is that of the newest.
// Receipts of 2 at depth 10 and 3 at depth 4 give amount 5 and depth 4. Starting at NO_DEPTH lets
// std::min take the first depth without a special case.
struct CReceiptTally {
    int64_t nAmount = 0;
    int nDepth = NO_DEPTH;

    void Add(int64_t nValue, int nDepthIn) {
        nAmount += nValue;
        nDepth = std::min(nDepth, nDepthIn);
    }
    int ReportedDepth() const { return nDepth == NO_DEPTH ? 0 : nDepth; }
};

} // namespace

// Appends the entries of one transaction to result, sent ones first, and leaves what is already
// there alone. ALL_ACCOUNTS takes every entry; any other name selects sent entries by the sending
// account and received ones by the label of the paid address.
void AppendWalletTxEntries(const CWalletTx& wtx, const std::string& strAccount, int nMinDepth, bool fLong,
                           JsonArray& result) {
    std::list<CTxAmountEntry> listReceived, listSent;
    int64_t nFee = 0;
    std::string strSentAccount;
    wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount);
    const bool fAllAccounts = strAccount == ALL_ACCOUNTS;
    const bool fCoinStake = wtx.IsCoinstakeTx();

    // A coin stake spends and pays back the staker's own coins: only its reward is shown, as one receipt.
    if (!fCoinStake && !listSent.empty() && (fAllAccounts || strAccount == strSentAccount)) {
        for (const auto& [dest, nValue] : listSent) {
            JsonObject entry;
            entry.push_back("account", strSentAccount);
            AddAddressField(entry, dest);
            entry.push_back("category", "send");
            entry.push_back("amount", AmountToJson(-nValue));
            // Each sent entry repeats the fee of the whole transaction, so adding up the fee
            // fields of one transaction's entries counts it more than once.
            entry.push_back("fee", AmountToJson(-nFee));
            if (fLong) AddWalletTxFields(wtx, entry);
            result.push_back(std::move(entry));
        }
    }
    // The minimum depth applies to receipts alone; the sent entries are already in the result.
    if (listReceived.empty() || wtx.ConfirmationDepth() < nMinDepth) return;
    for (const auto& [dest, nValue] : listReceived) {
        const std::string strLabel = LabelOf(*wtx.pwallet, dest);
        if (!fAllAccounts && strAccount != strLabel) continue;
        JsonObject entry;
        entry.push_back("account", strLabel);
        AddAddressField(entry, dest);
        entry.push_back("category", ReceivedCategory(wtx));
        // A stake pays out more than it spends, which makes its fee negative: a fee of -1.5 is
        // shown as a reward of 1.5.
        entry.push_back("amount", AmountToJson(fCoinStake ? -nFee : nValue));
        if (fLong) AddWalletTxFields(wtx, entry);
        result.push_back(std::move(entry));
        // The reward belongs to the whole transaction, so a second output must not report it
        // again.
        if (fCoinStake) break;
    }
}

// Works in two passes: the owned outputs of all counting transactions are tallied per address,
// then the address book is walked to report the tallies. An owned address without an address book
// entry is therefore not listed. With fByAccount the second pass merges the tallies per label, and
// the accounts are written at the end.
JsonValue ReceivedByReport(const JsonArray& params, bool fByAccount) {
    const int nMinDepth = MinConfParam(params, 0);
    const bool fIncludeEmpty = params.size() > 1 && params[1].getBool();
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);

    std::map<CBase58Address, CReceiptTally> mapTally;
    for (const auto& [hash, wtx] : wallet.mapWallet) {
        if (!CountsAsReceipt(wtx, nMinDepth)) continue;
        const int nDepth = wtx.ConfirmationDepth();
        for (const CTxOut& txout : wtx.vout) {
            CDestination dest;
            // Leaves out scripts without a readable destination and outputs that pay others, such
            // as the payee's part of a payment made by this wallet.
            if (!ExtractDestination(txout.scriptPubKey, dest) || !StoreOwnsDestination(wallet, dest)) continue;
            mapTally[CBase58Address(dest)].Add(txout.nValue, nDepth);
        }
    }

    JsonArray result;
    std::map<std::string, CReceiptTally> mapAccountTally;
    for (const auto& [dest, strLabel] : wallet.mapAddressBook) {
        // Only key ids and script ids have an address text to report.
        if (!std::holds_alternative<CKeyID>(dest) && !std::holds_alternative<CScriptID>(dest)) continue;
        const CBase58Address address(dest);
        const auto it = mapTally.find(address);
        if (it == mapTally.end() && !fIncludeEmpty) continue;
        const CReceiptTally tally = it != mapTally.end() ? it->second : CReceiptTally();
        if (fByAccount) {
            CReceiptTally& account = mapAccountTally[strLabel];
            account.nAmount += tally.nAmount;
            // Merges the raw depth and not ReportedDepth(): the 0 reported for an address without
            // receipts would win the minimum and hide the real depth of the account's other
            // addresses.
            account.nDepth = std::min(account.nDepth, tally.nDepth);
            continue;
        }
        JsonObject entry;
        entry.push_back("address", address.Encode());
        entry.push_back("account", strLabel);
        entry.push_back("amount", AmountToJson(tally.nAmount));
        entry.push_back("confirmations", tally.ReportedDepth());
        result.push_back(std::move(entry));
    }
    // Empty unless fByAccount is set, so the report per address passes over this loop.
    for (const auto& [strAccount, tally] : mapAccountTally) {
        JsonObject entry;
        entry.push_back("account", strAccount);
        entry.push_back("amount", AmountToJson(tally.nAmount));
        entry.push_back("confirmations", tally.ReportedDepth());
        result.push_back(std::move(entry));
    }
    return result;
}

// There are three ways to a balance: the wallet's spendable balance without parameters, the
// balance of one named account, and for ALL_ACCOUNTS a sum built here from the transactions. Only
// the named account needs accounting to be enabled.
JsonValue RpcGetBalance(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 2)
        throw std::runtime_error(
            "getbalance [account] [minconf=1]\nIf [account] is not specified, returns the server's total available "
            "balance.\nIf [account] is specified, returns the balance in the account.");
    CWallet& wallet = RequireMainWallet();
    if (params.empty()) return AmountToJson(wallet.SpendableBalance());
    const int nMinDepth = MinConfParam(params, 1);
    if (params[0].getStr() != ALL_ACCOUNTS) {
        EnsureAccountingEnabled();
        const std::string strAccount = AccountNameParam(params[0]);
        return AmountToJson(AccountBalance(strAccount, nMinDepth));
    }
    // Every account together, accounting entries aside: they only move money between accounts.
    LOCK2(cs_main, wallet.cs_wallet);
    int64_t nBalance = 0;
    for (const auto& [hash, wtx] : wallet.mapWallet) {
        if (!wtx.IsTrustedConfirmed()) continue;
        std::list<CTxAmountEntry> listReceived, listSent;
        int64_t nFee = 0;
        std::string strSentAccount;
        wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount);
        // Receipts must be deep enough and mature, but payments and fees are taken off whatever
        // their depth. With a minimum of 6, a receipt of 10 at depth 8 and a trusted payment of 4
        // with a fee of 1 at depth 2 give 10 - 4 - 1 = 5.
        if (wtx.ConfirmationDepth() >= nMinDepth && wtx.BlocksUntilMature() == 0)
            for (const auto& [dest, nValue] : listReceived)
                nBalance += nValue;
        for (const auto& [dest, nValue] : listSent)
            nBalance -= nValue;
        nBalance -= nFee;
    }
    return AmountToJson(nBalance);
}

// Builds the script that pays the address and adds up the outputs that carry exactly this script,
// where the list reports go by the extracted destination.
JsonValue RpcGetReceivedByAddress(const JsonArray& params, bool fHelp) {
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error("getreceivedbyaddress <tovalintaddress> [minconf=1]\nReturns the total amount "
                                 "received by <tovalintaddress> in transactions with at least [minconf] "
                                 "confirmations.");
    CScript scriptPubKey;
    scriptPubKey.PayToDestination(AddressParam(params[0]).ToDestination());
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    // A valid address that the wallet does not own is answered with 0, not with an error.
    if (!StoreOwnsScript(wallet, scriptPubKey)) return AmountToJson(0);
    const int nMinDepth = MinConfParam(params, 1);
    int64_t nAmount = 0;
    for (const auto& [hash, wtx] : wallet.mapWallet) {
        if (!CountsAsReceipt(wtx, nMinDepth)) continue;
        for (const CTxOut& txout : wtx.vout)
            if (txout.scriptPubKey == scriptPubKey) nAmount += txout.nValue;
    }
    return AmountToJson(nAmount);
}

JsonValue RpcGetReceivedByAccount(const JsonArray& params, bool fHelp) {
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error("getreceivedbyaccount <account> [minconf=1]\nReturns the total amount received by "
                                 "addresses with <account> in transactions with at least [minconf] confirmations.");
    EnsureAccountingEnabled();
    const int nMinDepth = MinConfParam(params, 1);
    const std::string strAccount = AccountNameParam(params[0]);
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    // The address book may also label addresses of other people, so being in this set is not
    // enough and ownership is tested for each output below.
    std::set<CDestination> setDests;
    for (const auto& [dest, strLabel] : wallet.mapAddressBook)
        if (strLabel == strAccount) setDests.insert(dest);
    int64_t nAmount = 0;
    for (const auto& [hash, wtx] : wallet.mapWallet) {
        if (!CountsAsReceipt(wtx, nMinDepth)) continue;
        for (const CTxOut& txout : wtx.vout) {
            CDestination dest;
            if (ExtractDestination(txout.scriptPubKey, dest) && StoreOwnsDestination(wallet, dest) &&
                setDests.count(dest) != 0)
                nAmount += txout.nValue;
        }
    }
    return AmountToJson(nAmount);
}

JsonValue RpcListReceivedByAddress(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 2)
        throw std::runtime_error(
            "listreceivedbyaddress [minconf=1] [includeempty=false]\n[minconf] is the minimum number of confirmations "
            "before payments are included.\n[includeempty] whether to include addresses that haven't received any "
            "payments.\nReturns an array of objects containing:\n  \"address\" : receiving address\n  \"account\" : "
            "the account of the receiving address\n  \"amount\" : total amount received by the address\n  "
            "\"confirmations\" : number of confirmations of the most recent transaction included");
    return ReceivedByReport(params, false);
}

JsonValue RpcListReceivedByAccount(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 2)
        throw std::runtime_error(
            "listreceivedbyaccount [minconf=1] [includeempty=false]\n[minconf] is the minimum number of confirmations "
            "before payments are included.\n[includeempty] whether to include accounts that haven't received any "
            "payments.\nReturns an array of objects containing:\n  \"account\" : the account of the receiving "
            "addresses\n  \"amount\" : total amount received by addresses with this account\n  \"confirmations\" : "
            "number of confirmations of the most recent transaction included");
    EnsureAccountingEnabled();
    return ReceivedByReport(params, true);
}

// Collects entries from the newest item backwards, cuts out the window given by [from] and
// [count], and turns it round so that the reply runs from old to new.
JsonValue RpcListTransactions(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 3)
        throw std::runtime_error("listtransactions [account] [count=10] [from=0]\nReturns up to [count] most recent "
                                 "transactions skipping the first [from] transactions for account [account].");
    const std::string strAccount = params.empty() ? std::string(ALL_ACCOUNTS) : params[0].getStr();
    const int64_t nCount = params.size() > 1 ? params[1].getInt64() : 10;
    const int64_t nFrom = params.size() > 2 ? params[2].getInt64() : 0;
    if (nCount < 0) throw MakeRpcError(RpcInvalidParameter, "Negative count");
    if (nFrom < 0) throw MakeRpcError(RpcInvalidParameter, "Negative from");
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);

    // Newest first, and no further back than the window needs.
    const uint64_t nWanted = static_cast<uint64_t>(nCount) + static_cast<uint64_t>(nFrom);
    JsonArray entries;
    std::list<CAccountLedgerEntry> ledger;
    const TxOrderItems items = wallet.TxItemsByOrder(ledger, strAccount);
    // One item may add several entries or none, so the loop counts entries, not items, and may end
    // with more than nWanted.
    for (auto it = items.rbegin(); it != items.rend() && entries.size() < nWanted; ++it) {
        const auto& [pwtx, pentry] = it->second;
        if (pwtx != nullptr) AppendWalletTxEntries(*pwtx, strAccount, 0, true, entries);
        if (pentry != nullptr) AccountingEntryJson(*pentry, strAccount, entries);
    }
    // Both ends are clamped; when [from] lies beyond the entries they are equal and the reply is
    // empty. With count 2 and from 1, nWanted is 3, entries 1 and 2 (from 0) are taken, and the
    // reversal puts the older entry 2 first.
    const size_t nBegin = std::min<uint64_t>(static_cast<uint64_t>(nFrom), entries.size());
    const size_t nEnd = std::min<uint64_t>(nWanted, entries.size());
    JsonArray result(std::make_move_iterator(entries.begin() + nBegin),
                     std::make_move_iterator(entries.begin() + nEnd));
    std::reverse(result.begin(), result.end());
    return result;
}

// Lists what the wallet saw after a given block and names a block, lastblock, that a later call
// can start from.
JsonValue RpcListSinceBlock(const JsonArray& params, bool fHelp) {
    if (fHelp)
        throw std::runtime_error("listsinceblock [blockhash] [target-confirmations]\nGet all transactions in blocks "
                                 "since block [blockhash], or all transactions if omitted");
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    // -1 means no limit: everything is listed when no block is given or the locator finds none.
    int nDepthLimit = -1;
    int64_t nTarget = 1;
    if (!params.empty()) {
        uint256 hashBlock;
        hashBlock.AssignHex(params[0].getStr());
        const CChainLocator locator(hashBlock);
        const CBlockIndexEntry* pindex = locator.FindFirstKnown();
        if (params.size() > 1) {
            nTarget = params[1].getInt64();
            if (nTarget < 1) throw MakeRpcError(RpcInvalidParameter, "Invalid parameter");
        }
        // The confirmations of the given block: with the best height at 100 and the block at 95
        // this is 6. A transaction in block 95 has depth 6 and is left out; one in block 96 has
        // depth 5 and is listed, as are unconfirmed ones.
        nDepthLimit = pindex != nullptr ? nBestHeight - pindex->nBlockHeight + 1 : -1;
    }

    JsonArray transactions;
    for (const auto& [hash, wtxStored] : wallet.mapWallet) {
        const CWalletTx wtx = wtxStored;
        if (nDepthLimit == -1 || wtx.ConfirmationDepth() < nDepthLimit)
            AppendWalletTxEntries(wtx, ALL_ACCOUNTS, 0, true, transactions);
    }

    uint256 hashLast;
    if (nTarget == 1) {
        hashLast = hashBestChain;
    } else {
        // The height that has nTarget confirmations: best height 100 and target 6 give 101 - 6 =
        // 95. Later blocks are still below the target, so a call starting from lastblock lists
        // their transactions again. Widening to 64 bits first keeps a large target from
        // overflowing.
        const int64_t nHeight = static_cast<int64_t>(nBestHeight) + 1 - nTarget;
        const CBlockIndexEntry* pindex = pindexChainTip;
        while (pindex != nullptr && pindex->nBlockHeight > nHeight)
            pindex = pindex->pprev;
        // A target beyond the length of the chain walks past the genesis block, and hashLast keeps
        // its default value.
        if (pindex != nullptr) hashLast = pindex->BlockHash();
    }
    JsonObject result;
    result.push_back("transactions", std::move(transactions));
    result.push_back("lastblock", hashLast.ToHex());
    return result;
}

// Tries the wallet first, where credit, debit and details are known. Otherwise LookupTransaction
// supplies the transaction and its block, and the reply has no amount, fee or details.
JsonValue RpcGetTransaction(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1)
        throw std::runtime_error("gettransaction <txid>\nGet detailed information about <txid>");
    uint256 hash;
    hash.AssignHex(params[0].getStr());
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    JsonObject result;
    const auto it = wallet.mapWallet.find(hash);
    if (it != wallet.mapWallet.end()) {
        const CWalletTx& wtx = it->second;
        TransactionJson(wtx, uint256(), result);
        const int64_t nCredit = wtx.GetCreditCached();
        const int64_t nDebit = wtx.GetDebitCached();
        // Negative, like every paid amount in these reports.
        const int64_t nFee = nDebit > 0 ? GetValueOut(wtx) - nDebit : 0;
        result.push_back("amount", AmountToJson(nCredit - nDebit - nFee));
        if (!wtx.vin.empty() && nDebit > 0) result.push_back("fee", AmountToJson(nFee));
        AddWalletTxFields(wtx, result);
        JsonArray details;
        AppendWalletTxEntries(wtx, ALL_ACCOUNTS, 0, false, details);
        result.push_back("details", std::move(details));
        return result;
    }
    CTransaction tx;
    uint256 hashBlock;
    if (!LookupTransaction(hash, tx, hashBlock))
        throw MakeRpcError(RpcInvalidAddressOrKey, "No information available about transaction");
    TransactionJson(tx, uint256(), result);
    // A default hash means that no block was found for the transaction.
    if (hashBlock == uint256()) {
        result.push_back("confirmations", 0);
        return result;
    }
    result.push_back("blockhash", hashBlock.ToHex());
    const auto itIndex = mapBlockIndex.find(hashBlock);
    // A block missing from the index leaves the field out, while a block off the best chain gives
    // 0.
    if (itIndex != mapBlockIndex.end()) {
        const CBlockIndexEntry* pindex = itIndex->second;
        result.push_back("confirmations", pindex->IsOnBestChain() ? nBestHeight - pindex->nBlockHeight + 1 : 0);
    }
    return result;
}

// Adds up three sources per account name: a zero for each label of an owned address, the wallet
// transactions, and the accounting entries from the wallet database.
JsonValue RpcListAccounts(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1)
        throw std::runtime_error("listaccounts [minconf=1]\nReturns Object that has account names as keys, account "
                                 "balances as values.");
    EnsureAccountingEnabled();
    const int nMinDepth = MinConfParam(params, 0);
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    std::map<std::string, int64_t> mapBalances;
    // Lets accounts without transactions appear with 0. It has to run before any amount is added,
    // because it assigns and would overwrite a balance.
    for (const auto& [dest, strLabel] : wallet.mapAddressBook)
        if (StoreOwnsDestination(wallet, dest)) mapBalances[strLabel] = 0;
    for (const auto& [hash, wtx] : wallet.mapWallet) {
        const int nDepth = wtx.ConfirmationDepth();
        // A negative depth keeps the whole transaction out, its payments and fee included.
        if (nDepth < 0) continue;
        std::list<CTxAmountEntry> listReceived, listSent;
        int64_t nFee = 0;
        std::string strSentAccount;
        wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount);
        // Payments and fees count from depth 0, receipts only from nMinDepth and once mature, so a
        // balance can be negative until a receipt is deep enough.
        mapBalances[strSentAccount] -= nFee;
        for (const auto& [dest, nValue] : listSent)
            mapBalances[strSentAccount] -= nValue;
        if (nDepth >= nMinDepth && wtx.BlocksUntilMature() == 0)
            for (const auto& [dest, nValue] : listReceived)
                mapBalances[LabelOf(wallet, dest)] += nValue;
    }
    std::list<CAccountLedgerEntry> ledger;
    CWalletDB walletdb(wallet.strFileName, "r", wallet.envWallet);
    walletdb.ListAccountCreditDebit(ALL_ACCOUNTS, ledger);
    // Added whatever nMinDepth is; an account known only from these entries is created here.
    for (const CAccountLedgerEntry& entry : ledger)
        mapBalances[entry.strAccountName] += entry.nAmount;
    JsonObject result;
    for (const auto& [strAccount, nBalance] : mapBalances)
        result.push_back(strAccount, AmountToJson(nBalance));
    return result;
}

// Replies with nested arrays: groups, then one line per address holding the address, its balance
// and, if the address book has an entry, the label. A line therefore has two or three elements,
// and readers must not rely on a third.
JsonValue RpcListAddressGroupings(const JsonArray& params, bool fHelp) {
    if (fHelp)
        throw std::runtime_error("listaddressgroupings\nLists groups of addresses which have had their common "
                                 "ownership\nmade public by common use as inputs or as the resulting change\nin past "
                                 "transactions");
    (void)params; // surplus parameters are ignored
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    const std::map<CDestination, int64_t> mapBalances = wallet.BalancePerAddress();
    JsonArray result;
    for (const std::set<CDestination>& group : wallet.AddressClusters()) {
        JsonArray groupJson;
        for (const CDestination& dest : group) {
            JsonArray line;
            line.push_back(CBase58Address(dest).Encode());
            const auto itBalance = mapBalances.find(dest);
            // An address in a group need not have a balance; it is then shown with 0.
            line.push_back(AmountToJson(itBalance != mapBalances.end() ? itBalance->second : 0));
            const auto itLabel = wallet.mapAddressBook.find(dest);
            if (itLabel != wallet.mapAddressBook.end()) line.push_back(itLabel->second);
            groupJson.push_back(std::move(line));
        }
        result.push_back(std::move(groupJson));
    }
    return result;
}
