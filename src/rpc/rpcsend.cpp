/*
 * Checks JSON parameters, turns them into payments, accounting entries or staking settings, and
 * answers with a JSON value. Each handler first throws its usage text when help is asked for or
 * the parameter count is wrong. The paying handlers fill a CWalletTx with comments and, where one
 * is named, a source account, then hand it to the wallet and reply with its hash; the
 * single-destination path goes through PayOrThrow, while sendmany builds and commits the
 * transaction itself. The others send nothing: they write ledger entries or set nStakeReserve or
 * the wallet's nStakeSplitThreshold. Failures leave as exceptions, except an out-of-range split
 * threshold, which is an ordinary reply.
 */
#include "rpc/rpcsend.h"

#include "chain/chainparams.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcstealth.h"
#include "rpc/rpcvalues.h"
#include "rpc/rpcwallethelpers.h"
#include "script/base58.h"
#include "script/stealth.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "wallet/accounts.h"
#include "wallet/sendtx.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char LOCKED_TEXT[] = "Error: Please enter the wallet passphrase with walletpassphrase first.";
// The 24 is spelled out here while the checks compare with MAX_NOTE_SIZE, so the two must change
// together.
const char NOTE_TOO_LONG[] = "Note must be 24 characters or less.";
// The same words that boost::bad_lexical_cast reports, thrown here when ParseStrictInt32 refuses
// its text.
const char BAD_LEXICAL_CAST[] = "bad lexical cast: source type value could not be interpreted as target";

// PayDestination reports failure as text and success as an empty string, so any text becomes a
// wallet error. The hash is taken from wtx only after that call, since the transaction is
// completed by it.
std::string PayOrThrow(CWallet& wallet, const CDestination& dest, int64_t nAmount, const std::string& strNote,
                       CWalletTx& wtx) {
    const std::string strError = wallet.PayDestination(dest, nAmount, strNote, wtx, false);
    if (!strError.empty()) throw MakeRpcError(RpcWalletError, strError);
    return wtx.GetHash().ToHex();
}

// A signed 32-bit decimal: an optional sign and digits, nothing else.
bool ParseStrictInt32(const std::string& str, int32_t& nRet) {
    size_t i = 0;
    const bool fNegative = !str.empty() && str[0] == '-';
    if (!str.empty() && (str[0] == '-' || str[0] == '+')) i = 1;
    // Catches both the empty string and a lone sign: in each case no digit is left to read.
    if (i == str.size()) return false;
    int64_t n = 0;
    for (; i < str.size(); i++) {
        if (str[i] < '0' || str[i] > '9') return false;
        n = n * 10 + (str[i] - '0');
        // Lets 2147483648 through because it may still become -2147483648. Testing after each
        // digit also keeps n far from the 64-bit limit, however long the text is.
        if (n > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    if (fNegative) n = -n;
    // Only an unsigned or plus-signed 2147483648 gets this far and fails; with a minus it has
    // become the lowest int32_t. nRet is written on success alone.
    if (n > std::numeric_limits<int32_t>::max()) return false;
    nRet = static_cast<int32_t>(n);
    return true;
}

} // namespace

// The lock state is tested before any parameter is read, so a locked wallet is reported even when
// the address is bad. RpcSendFrom and RpcSendMany check in the opposite order.
JsonValue RpcSendToAddress(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() < 2 || params.size() > 5)
        throw std::runtime_error("sendtoaddress <tovalintaddress> <amount> [comment] [comment-to] [note]\n<amount> is "
                                 "a real and is rounded to the nearest 0.000001" +
                                 PassphraseHelpSuffix());
    CWallet& wallet = RequireMainWallet();
    if (wallet.IsEncrypted() && IsWalletLocked(wallet)) throw MakeRpcError(RpcUnlockNeeded, LOCKED_TEXT);

    const std::string& strAddress = params[0].getStr();
    // The whole parameter list is passed on, with fHelp false, before the ordinary address
    // parsing, which is thus skipped for a stealth address. The cheap length test spares short
    // texts the stealth check.
    if (strAddress.size() >= STEALTH_ADDRESS_MIN_TEXT && IsStealthAddressText(strAddress))
        return RpcSendToStealthAddress(params, false);
    const CDestination dest = AddressParam(params[0]).ToDestination();
    const int64_t nAmount = AmountFromJson(params[1]);

    CWalletTx wtx;
    SetComment(wtx, "comment", OptionalText(params, 2));
    SetComment(wtx, "to", OptionalText(params, 3));
    const std::string strNote = OptionalText(params, 4);
    if (strNote.size() > MAX_NOTE_SIZE) throw std::runtime_error(NOTE_TOO_LONG);
    return PayOrThrow(wallet, dest, nAmount, strNote, wtx);
}

// The optional texts are ordered note, comment, comment-to, whereas sendtoaddress takes comment,
// comment-to, note; the indexes must not be copied between the two.
JsonValue RpcSendFrom(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() < 3 || params.size() > 7)
        throw std::runtime_error("sendfrom <fromaccount> <totovalintaddress> <amount> [minconf=1] [note] [comment] "
                                 "[comment-to]\n<amount> is a real and is rounded to the nearest 0.000001" +
                                 PassphraseHelpSuffix());
    const std::string strAccount = AccountNameParam(params[0]);
    const CDestination dest = AddressParam(params[1]).ToDestination();
    const int64_t nAmount = AmountFromJson(params[2]);
    const int nMinDepth = MinConfParam(params, 3);

    CWalletTx wtx;
    wtx.strSourceAccount = strAccount;
    const std::string strNote = OptionalText(params, 4);
    if (strNote.size() > MAX_NOTE_SIZE) throw std::runtime_error(NOTE_TOO_LONG);
    SetComment(wtx, "comment", OptionalText(params, 5));
    SetComment(wtx, "to", OptionalText(params, 6));

    CWallet& wallet = RequireUnlockedWallet();
    // Compares the account's balance at nMinDepth with the amount alone; the fee is not part of
    // this test.
    if (AccountBalance(strAccount, nMinDepth) < nAmount)
        throw MakeRpcError(RpcInsufficientFunds, "Account has insufficient funds");
    return PayOrThrow(wallet, dest, nAmount, strNote, wtx);
}

JsonValue RpcSendMany(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() < 2 || params.size() > 4)
        throw std::runtime_error("sendmany <fromaccount> {address:amount,...} [minconf=1] [comment]\namounts are "
                                 "double-precision floating point numbers" +
                                 PassphraseHelpSuffix());
    const std::string strAccount = AccountNameParam(params[0]);
    const JsonObject& sendTo = params[1].getObject();
    const int nMinDepth = MinConfParam(params, 2);

    CWalletTx wtx;
    wtx.strSourceAccount = strAccount;
    SetComment(wtx, "comment", OptionalText(params, 3));

    std::set<CDestination> setDestinations;
    std::vector<std::pair<CScript, int64_t>> vecSend;
    int64_t nTotal = 0;
    for (const auto& [strName, value] : sendTo) {
        const CBase58Address address(strName);
        if (!address.IsValidForNetwork())
            throw MakeRpcError(RpcInvalidAddressOrKey, "Invalid Tovalint address: " + strName);
        const CDestination dest = address.ToDestination();
        // Duplicates are found by decoded destination, not by text, so a repeated object key is
        // caught here as well.
        if (!setDestinations.insert(dest).second)
            throw MakeRpcError(RpcInvalidParameter, "Invalid parameter, duplicated address: " + strName);
        CScript scriptPubKey;
        scriptPubKey.PayToDestination(dest);
        // The test below compares with the room left under the limit instead of forming the sum
        // first. With a limit of 100 and a total of 70, an amount of 30 passes and 31 is refused.
        const int64_t nAmount = AmountFromJson(value);
        // Many amounts each within the money limit could still overflow the total.
        if (nAmount > WALLET_MONEY_LIMIT - nTotal) throw MakeRpcError(RpcTypeError, "Invalid amount");
        vecSend.emplace_back(scriptPubKey, nAmount);
        nTotal += nAmount;
    }

    // Reached only after the whole list has been checked, so one bad entry stops the command
    // before any balance is looked up or transaction built.
    CWallet& wallet = RequireUnlockedWallet();
    if (AccountBalance(strAccount, nMinDepth) < nTotal)
        throw MakeRpcError(RpcInsufficientFunds, "Account has insufficient funds");

    CReserveKey keyChange(&wallet);
    int64_t nFeeRequired = 0;
    int nChangePos = -1;
    if (!wallet.BuildTransaction(vecSend, wtx, keyChange, nFeeRequired, nChangePos, 1)) {
        // Chooses the error after a failed build, using the fee the build left in nFeeRequired. A
        // total of 100 with a fee of 1 against a spendable 100 gives 101 > 100, hence insufficient
        // funds; otherwise the general failure is reported.
        if (nTotal + nFeeRequired > wallet.SpendableBalance())
            throw MakeRpcError(RpcInsufficientFunds, "Insufficient funds");
        throw MakeRpcError(RpcWalletError, "Transaction creation failed");
    }
    std::string strReason;
    if (!wallet.CommitTransaction(wtx, keyChange, &strReason))
        throw MakeRpcError(RpcWalletError, RefusedCommitText("Transaction commit failed", strReason));
    return wtx.GetHash().ToHex();
}

// Records a transfer as two ledger entries that cancel out: moving 5 writes -5 for the source and
// 5 for the target, each naming the other account. No coins move and no account balance is
// consulted.
JsonValue RpcMove(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() < 3 || params.size() > 5)
        throw std::runtime_error("move <fromaccount> <toaccount> <amount> [minconf=1] [comment]\nMove from one "
                                 "account in your wallet to another.");
    EnsureAccountingEnabled();
    const std::string strFrom = AccountNameParam(params[0]);
    const std::string strTo = AccountNameParam(params[1]);
    const int64_t nAmount = AmountFromJson(params[2]);
    // The value is read and dropped: minconf has no influence on the move.
    if (params.size() > 3) (void)params[3].getInt64();
    const std::string strComment = params.size() > 4 ? params[4].getStr() : "";

    CWallet& wallet = RequireMainWallet();
    // Held until the handler returns, so both order positions are drawn and committed under one
    // hold of the wallet lock.
    LOCK(wallet.cs_wallet);
    CWalletDB walletdb(wallet.strFileName, "r+", wallet.envWallet);
    if (!walletdb.TxnBegin()) throw MakeRpcError(RpcDatabaseError, "database error");
    const int64_t nNow = GetNetworkAdjustedTime();

    // Both entries or neither: the commit decides, so the single writes are not looked at.
    CAccountLedgerEntry debit;
    // Takes the handle with the open transaction, as the credit does below. The debit draws its
    // position first.
    debit.nOrderPosition = wallet.NextOrderPosition(&walletdb);
    debit.strAccountName = strFrom;
    debit.nAmount = -nAmount;
    debit.nTime = nNow;
    debit.strOtherAccountName = strTo;
    debit.strNote = strComment;
    (void)walletdb.WriteLedgerEntry(debit);

    CAccountLedgerEntry credit;
    credit.nOrderPosition = wallet.NextOrderPosition(&walletdb);
    credit.strAccountName = strTo;
    credit.nAmount = nAmount;
    credit.nTime = nNow;
    credit.strOtherAccountName = strFrom;
    credit.strNote = strComment;
    (void)walletdb.WriteLedgerEntry(credit);

    if (!walletdb.TxnCommit()) throw MakeRpcError(RpcDatabaseError, "database error");
    return true;
}

JsonValue RpcReserveBalance(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 2)
        throw std::runtime_error("reservebalance [<reserve> [amount]]\n<reserve> is true or false to turn balance "
                                 "reserve on or off.\n<amount> is a real and rounded to cent.\nSet reserve amount not "
                                 "participating in network protection.\nIf no parameters provided current setting "
                                 "is printed.\n");
    if (!params.empty()) {
        if (params[0].getBool()) {
            if (params.size() == 1) throw std::runtime_error("must provide amount to reserve balance.\n");
            const int64_t nAmount = AmountFromJson(params[1]);
            // Integer division drops everything below a whole CENT: if CENT were 10000, 1239999
            // would become 1230000. An amount smaller than one CENT becomes 0, which the reply
            // shows as reserve false.
            nStakeReserve = nAmount / CENT * CENT;
        } else {
            if (params.size() > 1) throw std::runtime_error("cannot specify amount to turn off reserve.\n");
            nStakeReserve = 0;
        }
    }
    // Read once so that both reply fields describe the same value. Without parameters this report
    // is all the command does.
    const int64_t nReserve = nStakeReserve;
    JsonObject result;
    result.push_back("reserve", nReserve > 0);
    result.push_back("amount", AmountToJson(nReserve));
    return result;
}

JsonValue RpcSetStakeSplitThreshold(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1)
        throw std::runtime_error("setstakesplitthreshold <1 - 999,999>\nThis will set the output size of your stakes "
                                 "to never be below this number\n");
    // The parameter is taken as text, so the number has to arrive as a JSON string.
    int32_t nParsed = 0;
    if (!ParseStrictInt32(params[0].getStr(), nParsed)) throw std::runtime_error(BAD_LEXICAL_CAST);
    CWallet& wallet = RequireMainWallet();
    if (wallet.IsEncrypted() && IsWalletLocked(wallet))
        throw MakeRpcError(RpcUnlockNeeded, "Error: Unlock wallet to use this feature");
    // Widened with its sign and compared unsigned: every negative value is out of range.
    const uint64_t nThreshold = static_cast<uint64_t>(static_cast<int64_t>(nParsed));
    // The refusal is a normal string result, not an RPC error, and leaves the threshold unchanged.
    // For instance, -1 widens to 18446744073709551615 and is refused, as is 1000000.
    if (nThreshold > MAX_STAKE_SPLIT_THRESHOLD) return "out of range - setting split threshold failed";

    CWalletDB walletdb(wallet.strFileName, "r+", wallet.envWallet);
    LOCK(wallet.cs_wallet);
    // Takes effect in memory at once, whether or not the wallet has a file to store it in.
    wallet.nStakeSplitThreshold = nThreshold;
    JsonObject result;
    // The trailing space belongs to the key, here and in the keys below, and the saved flag is a
    // string rather than a boolean; clients matching the reply depend on both.
    result.push_back("split stake threshold set to ", nThreshold);
    if (wallet.fHasFile) {
        // The reply says the record was written for; a failed write shows at the next load.
        (void)walletdb.StoreStakeSplitThreshold(nThreshold);
        result.push_back("saved to wallet.dat ", "true");
    } else {
        result.push_back("saved to wallet.dat ", "false");
    }
    return result;
}
