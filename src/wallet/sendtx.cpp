/*
 * Turns a payment request into a signed transaction, enters it in the wallet, offers it to the
 * mempool and broadcasts it. PayDestination and SendMoney lead into SendBuiltMoney, which owns the
 * change key's reservation, runs a build callback and then commits. Building changes no spent
 * marks; CommitTransaction sets them before the mempool has decided, and UndoRefusedCommit takes
 * them back if it refuses. Building and committing each lock cs_main before cs_wallet, and neither
 * lock is carried over from one step to the other. The send functions report failure as text, and
 * an empty string means the payment was accepted.
 */
#include "wallet/sendtx.h"

#include "chain/chainparams.h"
#include "chain/mempoolaccept.h"
#include "chain/transaction.h"
#include "chain/txdb.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// A change below a cent is worth less than the fee it would take to spend it later.
constexpr int64_t DUST_CHANGE_LIMIT = CENT;

const char SEND_LOCKED[] = "Error: Wallet locked, unable to create transaction  ";
const char SEND_STAKING_ONLY[] = "Error: Wallet unlocked for staking only, unable to create transaction.";
// The %s receives the formatted fee after the text has been translated, so a translation has to
// keep exactly that placeholder.
const char SEND_FEE_NEEDED[] = "Error: This transaction requires a transaction fee of at least %s because of its "
                               "amount, complexity, or use of recently received funds  ";
const char SEND_CREATION_FAILED[] = "Error: Transaction creation failed  ";
const char SEND_REJECTED[] =
    "Error: The transaction was rejected.  This might happen if some of the coins in your wallet were already spent, "
    "such as if you used a copy of wallet.dat and coins were spent in the copy but not marked as spent here.";
// Returned as it stands, without translation, when the user declines the fee.
const char SEND_ABORTED[] = "ABORTED";

} // namespace

// Both the marker and the note go in as byte vectors, which the script stores as data pushes
// rather than opcodes. The output that carries this script is given value 0, and BuildTransaction
// relies on that zero when it places the change.
CScript NoteOutputScript(const std::string& strNote) {
    CScript script;
    script << OP_RETURN << std::vector<unsigned char>(std::begin(NOTE_MARKER), std::end(NOTE_MARKER)) << OP_RETURN
           << std::vector<unsigned char>(strNote.begin(), strNote.end());
    return script;
}

// Finds the fee by repetition: each pass builds and signs a whole transaction for the current
// nFeeRet, then compares that fee with what the signed size demands. A false return can leave
// nFeeRet at the fee last tried, which SendBuiltMoney uses to choose its error text. wtxNew may
// then hold a partly built transaction.
bool CWallet::BuildTransaction(const std::vector<std::pair<CScript, int64_t>>& vecSend, CWalletTx& wtxNew,
                               CReserveKey& reservekey, int64_t& nFeeRet, int& nChangePosRet, int nSplitBlock,
                               const CCoinControlSelection* coinControl) {
    int64_t nValue = 0;
    for (const auto& [script, nAmount] : vecSend) {
        // Subtracting from the limit avoids overflow in the sum. With a limit of 100 and 70
        // already added, an amount of 40 is refused because 40 > 30.
        if (nValue < 0 || nAmount < 0 || nAmount > WALLET_MONEY_LIMIT - nValue) return false;
        nValue += nAmount;
    }
    if (vecSend.empty()) return false;

    wtxNew.pwallet = this;
    wtxNew.ClearCacheFlags();

    LOCK2(cs_main, cs_wallet);
    const int nSplit = nSplitBlock > 0 ? nSplitBlock : 1;
    // Only the starting fee. A pass that falls short replaces it with the larger fee it computed,
    // so the fee rises strictly from one pass to the next.
    nFeeRet = fSplitOutputs ? SPLIT_OUTPUTS_START_FEE : nUserTxFee;
    for (;;) {
        // Inputs and outputs are rebuilt from nothing, since a higher fee can change both the
        // chosen coins and the change; without the clearing, a second pass would append to the
        // first.
        wtxNew.vin.clear();
        wtxNew.vout.clear();
        wtxNew.fSentByMe = true;
        const int64_t nTotalValue = nValue + nFeeRet;

        for (const auto& [script, nAmount] : vecSend) {
            if (!fSplitOutputs) {
                wtxNew.vout.emplace_back(nAmount, script);
                continue;
            }
            for (int i = 0; i + 1 < nSplit; i++)
                wtxNew.vout.emplace_back(nAmount / nSplit, script);
            // The last part takes the remainder so that the parts add up to the amount: 10 split
            // in 3 gives 3, 3 and 4.
            wtxNew.vout.emplace_back(nAmount / nSplit + nAmount % nSplit, script);
        }

        CSelectedCoins setCoins;
        int64_t nValueIn = 0;
        if (!SelectCoinsWithControl(nTotalValue, wtxNew.nTime, setCoins, nValueIn, coinControl)) return false;

        // The last chosen coin that names a destination gets the change back when the user asked for that.
        CDestination destReturnChange;
        for (const auto& [pcoin, n] : setCoins) {
            CDestination dest;
            if (ExtractDestination(pcoin->vout[n].scriptPubKey, dest)) destReturnChange = dest;
        }

        int64_t nChange = nValueIn - nValue - nFeeRet;
        // A small change tops up a fee that is below the minimum, and what is left over stays
        // change. With a minimum of 100, a fee of 40 and a change of 80, 60 moves: the fee becomes
        // 100 and the change 20. With a change of 50 all of it moves, the fee becomes 90 and no
        // change output is made. Payments, fee and change still add up to nValueIn.
        if (nFeeRet < MIN_TX_FEE_UNITS && nChange > 0 && nChange < DUST_CHANGE_LIMIT) {
            const int64_t nMoveToFee = std::min(MIN_TX_FEE_UNITS - nFeeRet, nChange);
            nChange -= nMoveToFee;
            nFeeRet += nMoveToFee;
        }

        if (nChange <= 0) {
            // An earlier pass may have reserved a key for change that this pass no longer has, so
            // the key goes back to the pool.
            reservekey.PutBack();
        } else {
            CDestination destChange;
            // A coin whose script names no destination (a multisig output) leaves no address to return to: its
            // change would go to an empty script, so it takes the next choice instead.
            if (coinControl != nullptr && coinControl->fReturnChange &&
                !std::holds_alternative<CNoDestination>(destReturnChange)) {
                destChange = destReturnChange;
            } else if (coinControl != nullptr && !std::holds_alternative<CNoDestination>(coinControl->destChange)) {
                destChange = coinControl->destChange;
            } else {
                CPublicKey pubKeyChange;
                // While the reservation holds an index it yields the same key, so repeated passes
                // do not use up the pool.
                if (!reservekey.GetReservedKey(pubKeyChange)) return false;
                destChange = pubKeyChange.ComputeKeyID();
            }
            CScript scriptChange;
            scriptChange.PayToDestination(destChange);

            // A note output belongs to the payment before it: the change never separates the two.
            const int nOutputs = static_cast<int>(wtxNew.vout.size());
            // nPos is the index the change will have; nPos == nOutputs appends it. With a payment
            // at 0 and its note at 1, a draw of 1 hits the zero-value note and steps back to 0, so
            // the change lands before the payment. Draws of 0 and 2 stand as they are.
            int nPos = GetRandomIntBelow(nOutputs + 1);
            if (nPos > 0 && nPos < nOutputs && wtxNew.vout[static_cast<size_t>(nPos)].nValue == 0)
                while (nPos > 0 && wtxNew.vout[static_cast<size_t>(nPos)].nValue == 0)
                    --nPos;
            wtxNew.vout.insert(wtxNew.vout.begin() + nPos, CTxOut(nChange, scriptChange));
            nChangePosRet = nPos;
        }

        for (const auto& [pcoin, n] : setCoins)
            wtxNew.vin.emplace_back(pcoin->GetHash(), n);

        // nIn counts along the same walk over setCoins that filled vin, so each coin signs its own
        // input. Signing waits until all inputs and outputs are in place, because SIGHASH_ALL
        // commits to all of them and a later change would invalidate the signatures.
        unsigned int nIn = 0;
        for (const auto& [pcoin, n] : setCoins)
            if (!SignInputFromTx(*this, *pcoin, wtxNew, nIn++, SIGHASH_ALL)) return false;

        // Measured after signing, so that the signatures count towards the fee. The cast leaves
        // the wallet's own fields out of the size.
        const size_t nBytes =
            GetSerializeSize(static_cast<const CTransaction&>(wtxNew), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
        if (nBytes >= MAX_BUILT_TX_SIZE) return false;

        // Every started kilobyte counts, and an exact multiple counts one more: 999 bytes give 1,
        // 1000 give 2. The user's fee is charged per such kilobyte, and the larger of it and the
        // minimum fee applies.
        const int64_t nKilobytes = 1 + static_cast<int64_t>(nBytes / 1000);
        const int64_t nFeeNeeded =
            std::max(MinimumFee(1, FEE_MODE_SEND, static_cast<unsigned int>(nBytes)), nUserTxFee * nKilobytes);
        if (nFeeRet >= nFeeNeeded) {
            CTxDB txdb("r");
            wtxNew.AddSupportingTransactions(txdb);
            wtxNew.fReceivedAtTxTime = 1;
            return true;
        }
        nFeeRet = nFeeNeeded;
    }
}

// The note follows its payment directly as a zero-value output, the order that the placing of the
// change depends on. The change position is not passed on to the caller.
bool CWallet::BuildTransactionTo(const CScript& scriptPubKey, int64_t nValue, const std::string& strNote,
                                 CWalletTx& wtxNew, CReserveKey& reservekey, int64_t& nFeeRet,
                                 const CCoinControlSelection* coinControl) {
    std::vector<std::pair<CScript, int64_t>> vecSend{{scriptPubKey, nValue}};
    if (!strNote.empty()) vecSend.emplace_back(NoteOutputScript(strNote), 0);
    int nChangePos = -1;
    return BuildTransaction(vecSend, wtxNew, reservekey, nFeeRet, nChangePos, 1, coinControl);
}

// Returns false only when the mempool refuses the transaction; the wallet's changes are then
// undone and pstrReason, if given, receives the reason.
bool CWallet::CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey, std::string* pstrReason) {
    std::map<std::string, std::string> mapNarrations;
    FindStealthTransactions(wtxNew, mapNarrations);
    for (const auto& [strKey, strValue] : mapNarrations)
        wtxNew.mapExtra[strKey] = strValue;

    LOCK2(cs_main, cs_wallet);
    DebugLogPrintf("CommitTransaction:\n%s", wtxNew.Describe().c_str());
    const uint256 hash = wtxNew.GetHash();
    // Must be read before AddToWallet, after which the hash would be found in any case. It keeps a
    // refusal from deleting a transaction the wallet already had.
    const bool fKnown = mapWallet.count(hash) != 0;
    // The coins this commit marks (the wallet's update of spent coins in AddToWallet among them), so that a
    // refusal gives back exactly those.
    std::vector<COutPoint> vMarked;
    // Coins that were already spent are left out, so an undo does not free a coin that another
    // transaction uses.
    for (const CTxIn& txin : wtxNew.vin) {
        const auto it = mapWallet.find(txin.prevout.hash);
        if (it != mapWallet.end() && txin.prevout.n < it->second.vout.size() && !it->second.IsSpent(txin.prevout.n))
            vMarked.push_back(txin.prevout);
    }
    {
        // One handle for the whole commit, so that the writes below do not each open and close the file.
        std::optional<CWalletDB> walletdb;
        if (fHasFile) walletdb.emplace(strFileName, "r", envWallet);

        AddToWallet(wtxNew);

        for (const CTxIn& txin : wtxNew.vin) {
            const auto it = mapWallet.find(txin.prevout.hash);
            // Inputs that spend outputs of transactions outside the wallet have nothing to mark
            // here.
            if (it == mapWallet.end() || txin.prevout.n >= it->second.vout.size()) continue;
            CWalletTx& coin = it->second;
            coin.pwallet = this;
            coin.MarkSpent(txin.prevout.n);
            coin.StoreInWalletFile();
            TransactionChanged(this, coin.GetHash(), CT_UPDATED);
        }
    }

    std::string strReason;
    if (!AddToMempoolOwnDb(wtxNew, strReason)) {
        DebugLogPrintf("CommitTransaction() : Error: Transaction not valid\n");
        // A payment the pool refused never leaves: kept, it would hold its coins as spent and lower the balance
        // by coins that are still the wallet's.
        UndoRefusedCommit(hash, fKnown, vMarked);
        if (pstrReason != nullptr) *pstrReason = strReason;
        return false;
    }
    // Kept only now: a refused payment leaves its change key reserved, and the caller's reserve returns it.
    reservekey.Consume();
    mapPeerRequests[hash] = 0;
    wtxNew.BroadcastWalletTx();
    return true;
}

// Runs while CommitTransaction already holds cs_wallet, so it depends on that lock being
// recursive. Coins are released first, because the early return for a transaction known before
// must skip only the deletion.
void CWallet::UndoRefusedCommit(const uint256& hash, bool fKnown, const std::vector<COutPoint>& vMarked) {
    LOCK(cs_wallet);
    for (const COutPoint& outpoint : vMarked) {
        const auto it = mapWallet.find(outpoint.hash);
        if (it == mapWallet.end()) continue;
        it->second.MarkUnspent(outpoint.n);
        it->second.StoreInWalletFile();
        TransactionChanged(this, outpoint.hash, CT_UPDATED);
    }
    if (fKnown || mapWallet.erase(hash) == 0) return;
    if (fHasFile) {
        CWalletDB walletdb(strFileName, "r+", envWallet);
        // Not checked: a record left behind comes back at the next load, where the checks decide about it.
        walletdb.EraseTxRecord(hash);
    }
    TransactionChanged(this, hash, CT_DELETED);
}

std::string RefusedCommitText(const std::string& strText, const std::string& strReason) {
    return strReason.empty() ? strText : strText + " (" + strReason + ")";
}

std::string CWallet::SendMoney(const CScript& scriptPubKey, int64_t nValue, const std::string& strNote,
                               CWalletTx& wtxNew, bool fAskFee) {
    return SendBuiltMoney(
        [&](CReserveKey& reservekey, int64_t& nFeeRet) {
            return BuildTransactionTo(scriptPubKey, nValue, strNote, wtxNew, reservekey, nFeeRet);
        },
        nValue, wtxNew, fAskFee, "SendMoney");
}

// The build callback must fill wtxNew and set the fee through its second argument. On each early
// return the reservation's destructor puts an unused change key back, unless the node is shutting
// down.
std::string CWallet::SendBuiltMoney(const std::function<bool(CReserveKey&, int64_t&)>& build, int64_t nValue,
                                    CWalletTx& wtxNew, bool fAskFee, const char* pszCaller) {
    CReserveKey reservekey(this);
    int64_t nFeeRequired = 0;
    std::string strError;
    if (IsEncrypted() && IsWalletLocked(*this)) {
        strError = TranslateText(SEND_LOCKED);
    } else if (fUnlockedForStakingOnly) {
        strError = TranslateText(SEND_STAKING_ONLY);
    } else if (!build(reservekey, nFeeRequired)) {
        // nFeeRequired holds whatever fee the failed build reached. With a balance of 100, a value
        // of 98 and a fee of 5, the sum 103 exceeds the balance and the text names the fee; with a
        // value of 50 the general failure text is used.
        if (nValue + nFeeRequired > SpendableBalance())
            strError = FormatStringFromString(TranslateText(SEND_FEE_NEEDED), FormatMoneyAmount(nFeeRequired).c_str());
        else
            strError = TranslateText(SEND_CREATION_FAILED);
    }
    if (!strError.empty()) {
        DebugLogPrintf("%s() : %s", pszCaller, strError.c_str());
        return strError;
    }

    // Asked between build and commit, when no coin is marked as spent yet, so declining leaves no
    // marks to undo.
    if (fAskFee && !coreUiSignals.ConfirmFee(nFeeRequired, TranslateText("Sending..."))) return SEND_ABORTED;
    std::string strReason;
    if (!CommitTransaction(wtxNew, reservekey, &strReason))
        return RefusedCommitText(TranslateText(SEND_REJECTED), strReason);
    return "";
}

std::string CWallet::PayDestination(const CDestination& dest, int64_t nValue, const std::string& strNote,
                                    CWalletTx& wtxNew, bool fAskFee) {
    if (nValue <= 0) return TranslateText("Invalid amount");
    // An early check with the base fee only; the build may still find that the transaction's size
    // calls for more.
    if (SpendableBalance() < nValue + nUserTxFee) return TranslateText("Insufficient funds");
    if (strNote.size() > MAX_NOTE_SIZE) return TranslateText("Note must be 24 characters or less.");
    CScript scriptPubKey;
    scriptPubKey.PayToDestination(dest);
    return SendMoney(scriptPubKey, nValue, strNote, wtxNew, fAskFee);
}
