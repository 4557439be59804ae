/*
 * Renders one wallet transaction as an HTML details page. renderHtml takes both locks, then
 * appends the sections in order: status, date, source, recipient, amounts, notes, ID and, with
 * verbose logging, the debug section. The helpers return their piece as a string of their own, so
 * one that throws leaves the page as it was. Range errors from the wallet's sums are caught in
 * renderHtml and DebugSection, which print a single line in place of the amounts.
 */
#include "qt/transactiondesc.h"

#include "chain/transaction.h"
#include "chain/txdb.h"
#include "qt/ardlumeunits.h"
#include "qt/guiutil.h"
#include "qt/txlistrecord.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/time.h"
#include "wallet/wallet.h"
#include "wallet/wallettx.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// A sequence number with all 32 bits set: the input does not hold the lock time open.
constexpr uint32_t FINAL_SEQUENCE = 0xFFFFFFFF;
// Room reserved for a typical page, so that appending rarely reallocates.
constexpr int PAGE_RESERVE = 4000;

// The unit is fixed here and does not follow a display setting.
QString Amount(int64_t nAmount, bool fPlusSign = false) {
    return ArdlumeUnits::formatAmountWithUnit(ArdlumeUnits::Zorv, nAmount, fPlusSign);
}

// Both texts go in as they are, so a caller must escape a value that comes from the wallet file or
// from a user.
QString FieldLine(const QString& strLabel, const QString& strValue) {
    return QLatin1String("<b>") + strLabel + QLatin1String(":</b> ") + strValue + QLatin1String("<br>");
}

// A missing key and an empty value give the same result, and callers treat both as absent. The
// lookup uses find because operator[] would insert the key and cannot be used on a const map.
std::string ValueOf(const std::map<std::string, std::string>& mapValue, const std::string& strKey) {
    const auto it = mapValue.find(strKey);
    return it == mapValue.end() ? std::string() : it->second;
}

// The escaped label and a blank when the destination has a non-empty label in the address book, else nothing.
QString LabelPrefix(const CWallet& wallet, const CDestination& dest) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_wallet) {
    const auto it = wallet.mapAddressBook.find(dest);
    if (it == wallet.mapAddressBook.end() || it->second.empty()) return QString();
    return GUIUtil::escapeHtmlStd(it->second) + QLatin1Char(' ');
}

std::string AddressText(const CDestination& dest) { return CBase58Address(dest).Encode(); }

// A lock time below the threshold is a block height, any other a time. The comparison is strict:
// lock time 100 is still open at best height 100 and final at 101. Until then the transaction is
// final only if all its inputs carry the final sequence number.
bool IsFinalAtTip(const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    if (tx.nLockTime == 0) return true;
    const int64_t nReference =
        tx.nLockTime < CTransaction::LOCKTIME_THRESHOLD ? static_cast<int64_t>(nBestHeight) : GetNetworkAdjustedTime();
    if (static_cast<int64_t>(tx.nLockTime) < nReference) return true;
    for (const CTxIn& txin : tx.vin)
        if (txin.nSequence != FINAL_SEQUENCE) return false;
    return true;
}

// The wallet's share of each input and each output, one field line each; the debug section and the mixed
// transaction both list them.
QString OwnInputsAndOutputs(const CWallet& wallet, const CWalletTx& wtx) {
    // The wallet's sums can throw for amounts out of range; both users of this function run it
    // under a try block.
    QString str;
    for (const CTxIn& txin : wtx.vin)
        if (wallet.OwnsInput(txin)) str += FieldLine(TransactionDesc::tr("Debit"), Amount(-wallet.GetInputDebit(txin)));
    for (const CTxOut& txout : wtx.vout)
        if (StoreOwnsScript(wallet, txout.scriptPubKey))
            str += FieldLine(TransactionDesc::tr("Credit"), Amount(wallet.GetCredit(txout)));
    return str;
}

// The sender, or the own address a payment reached; nothing when neither is known.
QString SourceLines(const CWallet& wallet, const CWalletTx& wtx, bool fPositiveNet)
    EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_wallet) {
    // The cases exclude each other and are tried in order: generated coins, a sender noted in the
    // transaction, then, for a positive net amount only, the own address that was paid.
    if (wtx.IsCoinbaseTx() || wtx.IsCoinstakeTx())
        return FieldLine(TransactionDesc::tr("Source"), TransactionDesc::tr("Generated"));
    const std::string strFrom = ValueOf(wtx.mapExtra, "from");
    if (!strFrom.empty()) return FieldLine(TransactionDesc::tr("From"), GUIUtil::escapeHtmlStd(strFrom));
    if (!fPositiveNet) return QString();
    for (const CTxOut& txout : wtx.vout) {
        if (!StoreOwnsScript(wallet, txout.scriptPubKey)) continue;
        // The first own output decides, whatever follows it.
        CDestination dest;
        if (!ExtractDestination(txout.scriptPubKey, dest) || !StoreOwnsDestination(wallet, dest)) return QString();
        const auto it = wallet.mapAddressBook.find(dest);
        // An own address that is not in the address book yields no lines at all; one that is there
        // with an empty label is shown without the label part.
        if (it == wallet.mapAddressBook.end()) return QString();
        QString str = FieldLine(TransactionDesc::tr("From"), TransactionDesc::tr("unknown"));
        str += QLatin1String("<b>") + TransactionDesc::tr("To") + QLatin1String(":</b> ") +
               GUIUtil::escapeHtmlStd(AddressText(dest));
        if (!it->second.empty())
            str += QLatin1String(" (") + TransactionDesc::tr("own address") + QLatin1String(", ") +
                   TransactionDesc::tr("label") + QLatin1String(": ") + GUIUtil::escapeHtmlStd(it->second) +
                   QLatin1Char(')');
        else
            str += QLatin1String(" (") + TransactionDesc::tr("own address") + QLatin1Char(')');
        return str + QLatin1String("<br>");
    }
    return QString();
}

// The credit and debit lines, the fee and the net amount. Throws the wallet's range error for an amount outside
// the money range.
QString AmountLines(const CWallet& wallet, const CWalletTx& wtx, int64_t nCredit, int64_t nDebit)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_wallet) {
    const int64_t nNet = nCredit - nDebit;
    QString str;
    // A coinbase whose credit is still zero gets its value summed from the outputs directly, so
    // that the page can show what is to mature. The net amount at the end still uses the zero
    // credit.
    if (wtx.IsCoinbaseTx() && nCredit == 0) {
        str += QLatin1String("<b>") + TransactionDesc::tr("Credit") + QLatin1String(":</b> ");
        if (wtx.MerkleDepth() < 1) {
            str += QLatin1Char('(') + TransactionDesc::tr("not accepted") + QLatin1Char(')');
        } else {
            int64_t nUnmatured = 0;
            for (const CTxOut& txout : wtx.vout)
                nUnmatured += wallet.GetCredit(txout);
            str += Amount(nUnmatured) + QLatin1String(" (") +
                   TransactionDesc::tr("matures in %n more block(s)", "", wtx.BlocksUntilMature()) + QLatin1Char(')');
        }
        str += QLatin1String("<br>");
    } else if (nNet > 0) {
        str += FieldLine(TransactionDesc::tr("Credit"), Amount(nNet));
    } else {
        // Who owns the inputs and outputs decides the form: all inputs own means a payment with
        // recipients and a fee; otherwise only the wallet's own shares can be listed.
        bool fAllFromMe = true;
        for (const CTxIn& txin : wtx.vin)
            fAllFromMe = fAllFromMe && wallet.OwnsInput(txin);
        bool fAllToMe = true;
        for (const CTxOut& txout : wtx.vout)
            fAllToMe = fAllToMe && StoreOwnsScript(wallet, txout.scriptPubKey);

        if (fAllFromMe) {
            // With a noted recipient, renderHtml has already written a "To" line, so the addresses
            // are not repeated here.
            const bool fToNoted = !ValueOf(wtx.mapExtra, "to").empty();
            for (const CTxOut& txout : wtx.vout) {
                // Own outputs of a payment, such as change, are not money spent and get no debit
                // line.
                if (StoreOwnsScript(wallet, txout.scriptPubKey)) continue;
                CDestination dest;
                if (!fToNoted && ExtractDestination(txout.scriptPubKey, dest))
                    str += QLatin1String("<b>") + TransactionDesc::tr("To") + QLatin1String(":</b> ") +
                           LabelPrefix(wallet, dest) + GUIUtil::escapeHtmlStd(AddressText(dest)) +
                           QLatin1String("<br>");
                str += FieldLine(TransactionDesc::tr("Debit"), Amount(-txout.nValue));
            }
            if (fAllToMe) {
                // When every output is own, the amount moved, without the change, is shown once as
                // debit and once as credit, and the two cancel out.
                const int64_t nValue = nCredit - wtx.GetChangeCached();
                str += FieldLine(TransactionDesc::tr("Debit"), Amount(-nValue));
                str += FieldLine(TransactionDesc::tr("Credit"), Amount(nValue));
            }
            // What the inputs brought in beyond all outputs is the fee. With 100 in, 70 paid and
            // 29 back as change, the fee is 1; the lines read -70 and -1, and the net amount is 29
            // - 100 = -71.
            const int64_t nFee = nDebit - GetValueOut(wtx);
            if (nFee > 0) str += FieldLine(TransactionDesc::tr("Transaction fee"), Amount(-nFee));
        } else {
            str += OwnInputsAndOutputs(wallet, wtx);
        }
    }
    return str + FieldLine(TransactionDesc::tr("Net amount"), Amount(nNet, true));
}

QString OutOfRangeLine() {
    return QLatin1String("<b>") + TransactionDesc::tr("Amount out of range") + QLatin1String("</b><br>");
}

// A stored text under a heading, on lines of its own.
QString NoteBlock(const QString& strHeading, const std::string& strValue) {
    return QLatin1String("<br><b>") + strHeading + QLatin1String(":</b><br>") + GUIUtil::escapeHtmlStd(strValue, true) +
           QLatin1String("<br>");
}

QString DebugSection(const CWallet& wallet, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_wallet) {
    QString str = QLatin1String("<hr><br>") + TransactionDesc::tr("Debug information") + QLatin1String("<br><br>");
    try {
        // If this throws, nothing of the list has been appended yet, so the page shows either the
        // full list or the out-of-range line.
        str += OwnInputsAndOutputs(wallet, wtx);
    } catch (const std::runtime_error&) {
        str += OutOfRangeLine();
    }
    str += QLatin1String("<br><b>") + TransactionDesc::tr("Transaction") + QLatin1String(":</b><br>") +
           GUIUtil::escapeHtmlStd(wtx.Describe(), true);

    str += QLatin1String("<br><b>") + TransactionDesc::tr("Inputs") + QLatin1String(":</b><ul>");
    CTxDB txdb("r");
    for (const CTxIn& txin : wtx.vin) {
        CTransaction prev;
        // An input whose previous transaction cannot be read is left out, as is one whose index
        // lies beyond that transaction's outputs; the index is checked before it is used below.
        if (!txdb.ReadTxById(txin.prevout.hash, prev) || txin.prevout.n >= prev.vout.size()) continue;
        const CTxOut& out = prev.vout[txin.prevout.n];
        str += QLatin1String("<li>");
        CDestination dest;
        if (ExtractDestination(out.scriptPubKey, dest))
            str += LabelPrefix(wallet, dest) + QString::fromStdString(AddressText(dest));
        str += QLatin1Char(' ') + TransactionDesc::tr("Amount") + QLatin1Char('=') + Amount(out.nValue);
        str += QLatin1String(" IsMine=") +
               (StoreOwnsScript(wallet, out.scriptPubKey) ? TransactionDesc::tr("true") : TransactionDesc::tr("false"));
        str += QLatin1String("</li>");
    }
    return str + QLatin1String("</ul>");
}

} // namespace

// The first matching state wins: not yet final, conflicted, offline, unconfirmed, confirmed. Depth
// 9 reads "9/unconfirmed" and depth 10 "10 confirmations". The caller must hold cs_main, which the
// finality check requires.
QString TransactionDesc::describeStatus(const CWalletTx& wtx) {
    if (!IsFinalAtTip(wtx)) {
        // Counts the blocks until the strict comparison in IsFinalAtTip holds: lock time 500 at
        // best height 498 gives 3, and at height 501 the transaction is final.
        if (wtx.nLockTime < CTransaction::LOCKTIME_THRESHOLD)
            return tr("Open for %n block(s)", "",
                      static_cast<int>(static_cast<int64_t>(wtx.nLockTime) - nBestHeight + 1));
        return tr("Open until %1").arg(GUIUtil::formatTimestamp(wtx.nLockTime));
    }
    const int nDepth = wtx.ConfirmationDepth();
    if (nDepth < 0) return tr("conflicted");
    // Both conditions are needed, so a transaction received only a moment ago is not called
    // offline just because no peer has asked for it yet.
    if (GetNetworkAdjustedTime() - wtx.nReceivedTime > TxListRecord::OFFLINE_SECONDS && wtx.PeerRequestCount() == 0)
        return tr("%1/offline").arg(nDepth);
    if (nDepth < 10) return tr("%1/unconfirmed").arg(nDepth);
    return tr("%1 confirmations").arg(nDepth);
}

// The wallet must not be null. Both locks are held until the page is complete, because the helpers
// read the chain state and the address book under them.
QString TransactionDesc::renderHtml(CWallet* wallet, CWalletTx& wtx) {
    LOCK2(cs_main, wallet->cs_wallet);
    QString str;
    str.reserve(PAGE_RESERVE);
    str += QLatin1String("<html><font face='verdana, arial, helvetica, sans-serif'>");

    str += QLatin1String("<b>") + tr("Status") + QLatin1String(":</b> ") + describeStatus(wtx);
    // A negative count adds nothing to the status; only zero and positive counts have a text.
    const int32_t nRequests = wtx.PeerRequestCount();
    if (nRequests == 0)
        str += tr(", has not been successfully broadcast yet");
    else if (nRequests > 0)
        str += tr(", broadcast through %n node(s)", "", nRequests);
    str += QLatin1String("<br>");

    const uint32_t nTime = wtx.DisplayTime();
    str += FieldLine(tr("Date"), nTime != 0 ? GUIUtil::formatTimestamp(nTime) : QString());

    // A wallet file can hold amounts the chain would never accept; their sums throw, and the page then says so
    // in place of the amounts rather than ending the program.
    bool fAmountsInRange = true;
    int64_t nCredit = 0;
    int64_t nDebit = 0;
    try {
        nCredit = wtx.GetCreditCached();
        nDebit = wtx.GetDebitCached();
    } catch (const std::runtime_error&) {
        fAmountsInRange = false;
    }

    // If the totals could not be computed, the net amount counts as not positive, and no receiving
    // address is looked up.
    str += SourceLines(*wallet, wtx, fAmountsInRange && nCredit - nDebit > 0);

    const std::string strTo = ValueOf(wtx.mapExtra, "to");
    if (!strTo.empty()) {
        str += QLatin1String("<b>") + tr("To") + QLatin1String(":</b> ");
        // The address is decoded only to find its label; the page shows the stored text itself,
        // escaped.
        const CDestination dest = CBase58Address(strTo).ToDestination();
        str += LabelPrefix(*wallet, dest) + GUIUtil::escapeHtmlStd(strTo) + QLatin1String("<br>");
    }

    if (fAmountsInRange) {
        // A second try is needed although the totals were fine: this part also sums single
        // outputs, the change and the total output value, and any of these can throw.
        try {
            str += AmountLines(*wallet, wtx, nCredit, nDebit);
        } catch (const std::runtime_error&) {
            fAmountsInRange = false;
        }
    }
    if (!fAmountsInRange) str += OutOfRangeLine();

    const std::string strMessage = ValueOf(wtx.mapExtra, "message");
    if (!strMessage.empty()) str += NoteBlock(tr("Message"), strMessage);
    const std::string strComment = ValueOf(wtx.mapExtra, "comment");
    if (!strComment.empty()) str += NoteBlock(tr("Comment"), strComment);

    // The notes of the outputs; keys for indexes the transaction does not have are stored but never shown.
    for (size_t k = 0; k < wtx.vout.size(); k++) {
        char szKey[256];
        // Output 0 has its note under "n_0", output 1 under "n_1". The key also serves as the
        // heading, passed through tr.
        std::snprintf(szKey, sizeof(szKey), "n_%d", static_cast<int>(k));
        const std::string strNote = ValueOf(wtx.mapExtra, szKey);
        if (strNote.empty()) continue;
        str += QLatin1String("<br><b>") + tr(szKey) + QLatin1String(":</b> ") + GUIUtil::escapeHtmlStd(strNote, true) +
               QLatin1String("<br>");
    }

    str += FieldLine(tr("Transaction ID"), QString::fromStdString(wtx.GetHash().ToHex()));

    // The 20 blocks are written into the translated text and not taken from the maturity rule, so
    // a change to that rule must be made here too.
    if (wtx.IsCoinbaseTx() || wtx.IsCoinstakeTx())
        str += QLatin1String("<br>") +
               tr("Generated coins must mature 20 blocks before they can be spent. When you generated this block, it "
                  "was broadcast to the network to be added to the block chain. If it fails to get into the chain, "
                  "its state will change to \"not accepted\" and it won't be spendable. This may occasionally happen "
                  "if another node generates a block within a few seconds of yours.") +
               QLatin1String("<br>");

    if (fVerboseLog) str += DebugSection(*wallet, wtx);

    str += QLatin1String("</font></html>");
    return str;
}
