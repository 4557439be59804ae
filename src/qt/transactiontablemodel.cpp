/*
 * Turns the wallet's transactions into table rows for Qt's views, and one transaction into an HTML
 * page. A cache holds the records sorted by hash; the constructor fills it, and wallet notices
 * then pass through a queue that edits it once both locks can be had. index() hands out pointers
 * to cached records and freshens their status on the way, and data() formats what such a pointer
 * shows. The locks are taken in the order cs_main, then cs_wallet. Reading a row makes do with the
 * last known status when they are busy, while the page and the first load wait for them.
 */
#include "qt/transactiontablemodel.h"

#include "qt/addresstablemodel.h"
#include "qt/ardlumeunits.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/sortedrows.h"
#include "qt/txlistrecord.h"
#include "qt/walletmodelaccess.h"

#include "chain/transaction.h"
#include "chain/txdb.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/time.h"
#include "wallet/wallet.h"
#include "wallet/wallettx.h"

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// The columns' alignment, in column order.
const int COLUMN_ALIGNMENTS[] = {
    Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter,
    Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
};

// The status decoration of a transaction not yet final, of one unheard of, and of a state outside the table.
const QColor COLOR_OPEN(64, 64, 255);
const QColor COLOR_OFFLINE(192, 192, 192);
const QColor COLOR_UNKNOWN_STATE(0, 0, 0);
// The text colour of a row that does not count for the balance, of an unlabelled or own address, and of an
// amount that leaves the wallet.
const QColor COLOR_UNCONFIRMED(128, 128, 128);
const QColor COLOR_BARE_ADDRESS(140, 140, 140);
const QColor COLOR_NEGATIVE(255, 0, 0);

// The length is passed along, so text with a zero byte inside is converted whole instead of ending
// there.
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), int(text.size())); }

// The two comparisons for a bisection by hash: this one puts the record first, as a lower bound
// needs, the next one puts the key first, as std::upper_bound does. Both must order hashes the way
// mapWallet does, because refreshWallet appends in the map's order and does not sort.
bool HashLessThan(const TxListRecord& rec, const uint256& hash) { return rec.hash < hash; }
bool HashGreaterThan(const uint256& hash, const TxListRecord& rec) { return hash < rec.hash; }

// ---- The details page ----------------------------------------------------------------------------------------

// The details page's texts, under the translation context they have always had.
class TransactionDesc {
    // The macro gives the class a static tr() whose context is the name in brackets; under another
    // name the page's existing translations would not be found.
    Q_DECLARE_TR_FUNCTIONS(TransactionDesc)
};

// A sequence number with all 32 bits set: the input does not hold the lock time open.
constexpr uint32_t FINAL_SEQUENCE = 0xFFFFFFFF;
// Room reserved for a typical page, so that appending rarely reallocates.
constexpr int PAGE_RESERVE = 4000;

// Fixed to Zorv, so the page does not follow the display unit that amountText uses for the table.
QString DetailsAmount(int64_t nAmount, bool fPlusSign = false) {
    return ArdlumeUnits::formatAmountWithUnit(ArdlumeUnits::Zorv, nAmount, fPlusSign);
}

// The value enters the page as HTML, as it is: a caller must pass outside text through
// GUIUtil::escapeHtmlStd first, as SourceLines does with the stored sender.
QString FieldLine(const QString& strLabel, const QString& strValue) {
    return QLatin1String("<b>") + strLabel + QLatin1String(":</b> ") + strValue + QLatin1String("<br>");
}

// Looks up without inserting, which operator[] would do. A missing key and a stored empty text
// give the same result, so callers need only test for empty.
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

// Tells whether the lock time has stopped holding the transaction open at the present tip. Zero
// means no lock; a value under LOCKTIME_THRESHOLD is compared with the best height, a larger one
// with the network time. The comparison is strict: lock time 100 is still open at best height 100
// and has passed at 101.
bool IsFinalAtTip(const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    if (tx.nLockTime == 0) return true;
    const int64_t nReference =
        tx.nLockTime < CTransaction::LOCKTIME_THRESHOLD ? static_cast<int64_t>(nBestHeight) : GetNetworkAdjustedTime();
    if (static_cast<int64_t>(tx.nLockTime) < nReference) return true;
    // A lock time not yet reached has no effect when every input carries the final sequence
    // number; a single input without it keeps the transaction open.
    for (const CTxIn& txin : tx.vin)
        if (txin.nSequence != FINAL_SEQUENCE) return false;
    return true;
}

// The wallet's share of each input and each output, one field line each; the debug section and the mixed
// transaction both list them.
QString OwnInputsAndOutputs(const CWallet& wallet, const CWalletTx& wtx) {
    // Debits are negated so that they read as amounts leaving the wallet. If a wallet sum throws
    // for an amount out of range, the lines gathered so far are lost with this string, so a caller
    // gets the full list or none of it.
    QString str;
    for (const CTxIn& txin : wtx.vin)
        if (wallet.OwnsInput(txin))
            str += FieldLine(TransactionDesc::tr("Debit"), DetailsAmount(-wallet.GetInputDebit(txin)));
    for (const CTxOut& txout : wtx.vout)
        if (StoreOwnsScript(wallet, txout.scriptPubKey))
            str += FieldLine(TransactionDesc::tr("Credit"), DetailsAmount(wallet.GetCredit(txout)));
    return str;
}

// The sender, or the own address a payment reached; nothing when neither is known.
QString SourceLines(const CWallet& wallet, const CWalletTx& wtx, bool fPositiveNet)
    EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_wallet) {
    // The sources are tried from the surest to the weakest: generated coins, then a stored "from"
    // text, then the own address that was paid.
    if (wtx.IsCoinbaseTx() || wtx.IsCoinstakeTx())
        return FieldLine(TransactionDesc::tr("Source"), TransactionDesc::tr("Generated"));
    const std::string strFrom = ValueOf(wtx.mapExtra, "from");
    if (!strFrom.empty()) return FieldLine(TransactionDesc::tr("From"), GUIUtil::escapeHtmlStd(strFrom));
    // Without a net gain there is no incoming payment to explain; recipients come from the stored
    // "to" text or from AmountLines instead.
    if (!fPositiveNet) return QString();
    for (const CTxOut& txout : wtx.vout) {
        if (!StoreOwnsScript(wallet, txout.scriptPubKey)) continue;
        // The first own output decides, whatever follows it.
        CDestination dest;
        if (!ExtractDestination(txout.scriptPubKey, dest) || !StoreOwnsDestination(wallet, dest)) return QString();
        // An own address that is missing from the book ends the search with no lines at all,
        // whereas one that is in the book with an empty label is still shown, marked as own.
        const auto it = wallet.mapAddressBook.find(dest);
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
    // The net amount picks the layout below: a credit of 50 and a debit of 20 give one credit line
    // of 30, while zero or a loss is broken down into payments and fee.
    const int64_t nNet = nCredit - nDebit;
    QString str;
    // A credit of 0 on a coinbase transaction is taken to mean that its outputs do not count yet.
    // The amount is then added up from the outputs directly and shown with the blocks left to
    // maturity, or replaced by "not accepted" when the depth is under 1.
    if (wtx.IsCoinbaseTx() && nCredit == 0) {
        str += QLatin1String("<b>") + TransactionDesc::tr("Credit") + QLatin1String(":</b> ");
        if (wtx.MerkleDepth() < 1) {
            str += QLatin1Char('(') + TransactionDesc::tr("not accepted") + QLatin1Char(')');
        } else {
            int64_t nUnmatured = 0;
            for (const CTxOut& txout : wtx.vout)
                nUnmatured += wallet.GetCredit(txout);
            str += DetailsAmount(nUnmatured) + QLatin1String(" (") +
                   TransactionDesc::tr("matures in %n more block(s)", "", wtx.BlocksUntilMature()) + QLatin1Char(')');
        }
        str += QLatin1String("<br>");
    } else if (nNet > 0) {
        str += FieldLine(TransactionDesc::tr("Credit"), DetailsAmount(nNet));
    } else {
        // Both flags start true and are cleared by the first foreign input or output. If all
        // inputs are the wallet's, each payment and the fee can be named. With mixed inputs it
        // cannot be told whose input paid for which output, so only the wallet's own shares are
        // listed.
        bool fAllFromMe = true;
        for (const CTxIn& txin : wtx.vin)
            fAllFromMe = fAllFromMe && wallet.OwnsInput(txin);
        bool fAllToMe = true;
        for (const CTxOut& txout : wtx.vout)
            fAllToMe = fAllToMe && StoreOwnsScript(wallet, txout.scriptPubKey);

        if (fAllFromMe) {
            // detailsHtml has already written a stored "to" text by the time this runs, so the
            // outputs then get no To line of their own.
            const bool fToNoted = !ValueOf(wtx.mapExtra, "to").empty();
            for (const CTxOut& txout : wtx.vout) {
                if (StoreOwnsScript(wallet, txout.scriptPubKey)) continue;
                CDestination dest;
                if (!fToNoted && ExtractDestination(txout.scriptPubKey, dest))
                    str += QLatin1String("<b>") + TransactionDesc::tr("To") + QLatin1String(":</b> ") +
                           LabelPrefix(wallet, dest) + GUIUtil::escapeHtmlStd(AddressText(dest)) +
                           QLatin1String("<br>");
                // Written for each foreign output, also when its script yields no destination to
                // name.
                str += FieldLine(TransactionDesc::tr("Debit"), DetailsAmount(-txout.nValue));
            }
            if (fAllToMe) {
                // Nothing went to others, so the change is taken out to leave the sum the user
                // moved. With inputs of 100 and own outputs of 30 and 69, the 69 being change, the
                // credit is 99 and nValue is 30; the lines of -30 and 30 cancel out and only the
                // fee remains.
                const int64_t nValue = nCredit - wtx.GetChangeCached();
                str += FieldLine(TransactionDesc::tr("Debit"), DetailsAmount(-nValue));
                str += FieldLine(TransactionDesc::tr("Credit"), DetailsAmount(nValue));
            }
            // What went in and did not come out. With a debit of 100, a foreign output of 60 and
            // an own one of 39, the fee is 100 - 99 = 1, and the lines -60 and -1 add up to the
            // net amount 39 - 100 = -61.
            const int64_t nFee = nDebit - GetValueOut(wtx);
            if (nFee > 0) str += FieldLine(TransactionDesc::tr("Transaction fee"), DetailsAmount(-nFee));
        } else {
            str += OwnInputsAndOutputs(wallet, wtx);
        }
    }
    // The net amount closes each of the layouts above, and is the one figure that asks for a plus
    // sign.
    return str + FieldLine(TransactionDesc::tr("Net amount"), DetailsAmount(nNet, true));
}

QString OutOfRangeLine() {
    return QLatin1String("<b>") + TransactionDesc::tr("Amount out of range") + QLatin1String("</b><br>");
}

// A stored text under a heading, on lines of its own.
QString NoteBlock(const QString& strHeading, const std::string& strValue) {
    // Escapes the stored text itself, unlike FieldLine, so callers pass it raw; escaping it
    // beforehand would show the entities to the user.
    return QLatin1String("<br><b>") + strHeading + QLatin1String(":</b><br>") + GUIUtil::escapeHtmlStd(strValue, true) +
           QLatin1String("<br>");
}

QString DebugSection(const CWallet& wallet, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_wallet) {
    QString str = QLatin1String("<hr><br>") + TransactionDesc::tr("Debug information") + QLatin1String("<br><br>");
    // Caught here because detailsHtml calls this section outside its own try blocks: an error let
    // through would cost the whole page instead of these lines.
    try {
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
        // The previous transactions come from the transaction database and not from the wallet, so
        // foreign inputs can be listed too. An input is skipped when its transaction is not found
        // or its index lies past the outputs; the test must stay ahead of the indexing below.
        if (!txdb.ReadTxById(txin.prevout.hash, prev) || txin.prevout.n >= prev.vout.size()) continue;
        const CTxOut& out = prev.vout[txin.prevout.n];
        str += QLatin1String("<li>");
        CDestination dest;
        if (ExtractDestination(out.scriptPubKey, dest))
            str += LabelPrefix(wallet, dest) + QString::fromStdString(AddressText(dest));
        str += QLatin1Char(' ') + TransactionDesc::tr("Amount") + QLatin1Char('=') + DetailsAmount(out.nValue);
        str += QLatin1String(" IsMine=") +
               (StoreOwnsScript(wallet, out.scriptPubKey) ? TransactionDesc::tr("true") : TransactionDesc::tr("false"));
        str += QLatin1String("</li>");
    }
    return str + QLatin1String("</ul>");
}

} // namespace

// The cache: the records sorted by transaction hash, the records of one transaction next to each other in the
// order they were made, so that a change finds them by bisection.
class TransactionTableCache {
public:
    // Both pointers are borrowed. The model owns this cache and deletes it in its destructor.
    TransactionTableCache(CWallet* walletIn, TransactionTableModel* parentIn) : wallet(walletIn), parent(parentIn) {}

    // QList keeps each record where it is while others come and go: the model's indexes point at them.
    QList<TxListRecord> rows;

    // Rebuilds the rows without announcing it to Qt, which suits the model's constructor, where no
    // view is attached yet; a later call would need a model reset around it. Walking mapWallet in
    // hash order is what leaves the rows sorted for the bisection.
    void refreshWallet() {
        DebugLogPrintf("refreshWallet\n");
        rows.clear();
        if (wallet == nullptr) return;
        LOCK2(cs_main, wallet->cs_wallet);
        for (const auto& [hash, wtx] : wallet->mapWallet) {
            if (!TxListRecord::isListed(wtx)) continue;
            for (const TxListRecord& rec : TxListRecord::fromWalletTx(*wallet, wtx))
                rows.append(rec);
        }
    }

    // The wallet's changes in the order they came, applied as soon as cs_main and the wallet's lock are both free:
    // a sync holds cs_main while it connects the blocks that bring the wallet its transactions, and the interface
    // must not wait for each of them.
    QList<QPair<uint256, int>> pending;
    // True while a retry timer is running, so that a burst of changes during a sync shares one
    // timer instead of starting one each.
    bool fRetryScheduled = false;
    static constexpr int RETRY_MS = 20;

    // Works from the oldest change on and stops at the first one that cannot get the locks. That
    // entry stays at the front, so a later change to the same transaction cannot overtake it; it
    // is removed only after updateWallet has dealt with it.
    void applyPending() {
        while (!pending.isEmpty()) {
            if (!updateWallet(pending.first().first, pending.first().second)) {
                if (!fRetryScheduled) {
                    fRetryScheduled = true;
                    // The timer is tied to the model, so Qt drops the call if the model goes first
                    // and the captured cache with it. The flag is cleared before the new attempt
                    // because that attempt may have to start the next timer.
                    QTimer::singleShot(RETRY_MS, parent, [this] {
                        fRetryScheduled = false;
                        applyPending();
                    });
                }
                return;
            }
            pending.removeFirst();
        }
    }

    // False, changing nothing, while either lock is taken.
    bool updateWallet(const uint256& hash, int status) {
        // True lets applyPending drop the entry; false would have it retried every 20 ms with no
        // wallet ever to apply it to.
        if (wallet == nullptr) return true;
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain) return false;
        TRY_LOCK(wallet->cs_wallet, lockWallet);
        if (!lockWallet) return false;
        AssertLockHeld(cs_main);
        AssertLockHeld(wallet->cs_wallet);
        if (fVerboseLog) DebugLogPrintf("updateWallet %s %i\n", hash.ToHex().c_str(), status);
        const auto itWallet = wallet->mapWallet.find(hash);
        const bool inWallet = itWallet != wallet->mapWallet.end();
        // The rows of this hash run from lowerIndex up to, but not including, upperIndex. When
        // there are none the two are equal, and CT_NEW uses that position as the place to insert,
        // which keeps the rows sorted.
        const auto [lowerIndex, upperIndex] = RowsWithKey(rows, hash, HashLessThan, HashGreaterThan);
        const bool inModel = lowerIndex != upperIndex;
        const bool showTransaction = inWallet && TxListRecord::isListed(itWallet->second);

        // An update can make a transaction listed (its coinbase entered the main chain) or unlisted (it left).
        if (status == CT_UPDATED) {
            // Only CT_UPDATED is rewritten. A transaction both listed and present stays an update,
            // and so does one that is neither; for the latter the loop in the default case has an
            // empty range.
            if (showTransaction && !inModel) status = CT_NEW;
            if (!showTransaction && inModel) status = CT_DELETED;
        }
        DebugLogPrintf("   inWallet=%i inModel=%i Index=%i-%i showTransaction=%i derivedStatus=%i\n", int(inWallet),
                       int(inModel), lowerIndex, upperIndex, int(showTransaction), status);

        switch (status) {
        case CT_NEW: {
            // The rows may be here already, for instance when an earlier CT_UPDATED brought them
            // in; inserting them again would show the transaction twice.
            if (inModel) {
                if (fVerboseLog)
                    DebugLogPrintf("Warning: updateWallet: Got CT_NEW, but transaction is already in model\n");
                break;
            }
            if (!inWallet) {
                if (fVerboseLog)
                    DebugLogPrintf("Warning: updateWallet: Got CT_NEW, but transaction is not in wallet\n");
                break;
            }
            if (!showTransaction) break;
            const std::vector<TxListRecord> records = TxListRecord::fromWalletTx(*wallet, itWallet->second);
            if (records.empty()) break;
            // Qt must hear of the insertion before the rows change, and its last row is inclusive:
            // two records at position 5 are announced as 5 to 6. An empty list has to leave above,
            // since it would announce an end before the start.
            parent->beginInsertRows(QModelIndex(), lowerIndex, lowerIndex + int(records.size()) - 1);
            int insertAt = lowerIndex;
            for (const TxListRecord& rec : records)
                rows.insert(insertAt++, rec);
            parent->endInsertRows();
            break;
        }
        case CT_DELETED:
            if (!inModel) {
                if (fVerboseLog)
                    DebugLogPrintf("Warning: updateWallet: Got CT_DELETED, but transaction is not in model\n");
                break;
            }
            // Takes out all rows of the transaction together, as they lie next to each other; the
            // bounds were found under the locks still held here.
            RemoveCachedRows(*parent, rows, lowerIndex, upperIndex);
            break;
        default:
            // CT_UPDATED: the status is read again when the row is next read; what reached the wallet of a stake it
            // did not fund is read now, while the locks are held, never while the row is painted.
            for (int i = lowerIndex; i < upperIndex && inWallet; i++)
                if (rows[i].kind == TxListRecord::KindMinted)
                    rows[i].foreignCredit = TxListRecord::foreignCreditOf(*wallet, itWallet->second);
            break;
        }
        // Also reached when a case found nothing to do: the change is used up either way and must
        // not be tried again.
        return true;
    }

    // The record at a row, its status brought up to the best height when both locks are free at once.
    TxListRecord* rowAt(int row) {
        // A row outside the list gives null, which index() turns into an invalid index.
        if (row < 0 || row >= rows.size()) return nullptr;
        TxListRecord* rec = &rows[row];
        if (wallet == nullptr) return rec;
        // This runs whenever a view asks for an index, so it tries the locks and does not wait. If
        // one is busy, the record goes out with its last known status and a later request catches
        // up.
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain) return rec;
        TRY_LOCK(wallet->cs_wallet, lockWallet);
        if (!lockWallet) return rec;
        AssertLockHeld(cs_main);
        AssertLockHeld(wallet->cs_wallet);
        // The transaction can have left the wallet while its removal still waits in pending; the
        // record then keeps its old status until the row goes.
        if (rec->statusIsStale()) {
            const auto it = wallet->mapWallet.find(rec->hash);
            if (it != wallet->mapWallet.end()) rec->refreshStatus(it->second);
        }
        return rec;
    }

    // Looks the transaction up anew by hash and gives an empty page if it has left the wallet. The
    // locks stay held while the page is made, so the map entry cannot vanish meanwhile; the called
    // detailsHtml takes the same two again on this thread, which relies on their being recursive.
    QString detailsHtml(const TxListRecord& rec) const {
        if (wallet == nullptr) return QString();
        LOCK2(cs_main, wallet->cs_wallet);
        const auto it = wallet->mapWallet.find(rec.hash);
        if (it == wallet->mapWallet.end()) return QString();
        return TransactionTableModel::detailsHtml(wallet, it->second);
    }

private:
    CWallet* wallet;
    TransactionTableModel* parent;
};

TransactionTableModel::TransactionTableModel(CWallet* walletIn, WalletModelAccess* walletModelIn, QObject* parent)
    : QAbstractTableModel(parent), wallet(walletIn), walletModel(walletModelIn),
      priv(new TransactionTableCache(walletIn, this)) {
    // The headings stand in column order, in step with COLUMN_ALIGNMENTS and the column constants,
    // so a new column has to be added to all of them. The size of this list is also the bound that
    // index() and headerData() check against.
    columns << QString() << tr("Date") << tr("Type") << tr("Address") << tr("Note") << tr("Amount");
    priv->refreshWallet();
    // The model also works without a wallet model or options model: amounts then stay in Zorv and
    // no unit change is followed.
    if (walletModel != nullptr && walletModel->optionsModel() != nullptr)
        connect(walletModel->optionsModel(), &OptionsModel::displayUnitChanged, this,
                &TransactionTableModel::updateDisplayUnit);
}

TransactionTableModel::~TransactionTableModel() { delete priv; }

// Adds ready-made records without asking the wallet. They must all belong to one transaction,
// because only the first one's hash picks the place. Rows with the same hash stay in front of the
// new ones: with hashes 2, 5, 5, 9 a new 5 goes in at position 3.
void TransactionTableModel::insertRecords(const std::vector<TxListRecord>& records) {
    if (records.empty()) return;
    QList<TxListRecord>& rows = priv->rows;
    const int at =
        int(std::upper_bound(rows.begin(), rows.end(), records.front().hash, HashGreaterThan) - rows.begin());
    beginInsertRows(QModelIndex(), at, at + int(records.size()) - 1);
    for (size_t i = 0; i < records.size(); ++i)
        rows.insert(at + int(i), records[i]);
    endInsertRows();
}

// Takes the hash as hexadecimal text. The change goes through the queue even when the locks are
// free, so that it cannot pass earlier ones still waiting; applyPending then carries out as many
// as it can at once.
void TransactionTableModel::updateTransaction(QString hash, int status) {
    uint256 updated;
    updated.AssignHex(hash.toStdString());
    priv->pending.append({updated, status});
    priv->applyPending();
}

// Computes nothing itself. The views answer the signal by asking for the rows again, and that
// request passes through index() and rowAt, where stale statuses are renewed. The address column
// is included because its text colour depends on the status. An empty table leaves early, as it
// has no valid index to announce.
void TransactionTableModel::updateConfirmations() {
    const int last = priv->rows.size() - 1;
    if (last < 0) return;
    emit dataChanged(index(0, StatusColumn), index(last, StatusColumn));
    emit dataChanged(index(0, AddressColumn), index(last, AddressColumn));
}

// Amounts are formatted anew at each read, so announcing the column is enough to show them in the
// new unit.
void TransactionTableModel::updateDisplayUnit() {
    const int last = priv->rows.size() - 1;
    if (last < 0) return;
    emit dataChanged(index(0, AmountColumn), index(last, AmountColumn));
}

// A table has no children: a valid parent has no rows, so that views and Qt's model checks never descend.
int TransactionTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : priv->rows.size();
}

int TransactionTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns.size();
}

// Each index carries a pointer to its record, which spares data() a second look-up. Asking for an
// index is also what renews the record's status, so code that keeps an old index sees the status
// as of the last request for that row.
QModelIndex TransactionTableModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || column < 0 || column >= columns.size()) return QModelIndex();
    TxListRecord* rec = priv->rowAt(row);
    return rec == nullptr ? QModelIndex() : createIndex(row, column, rec);
}

// The field openFor is a point in time for StateOpenUntilDate and a number of blocks for
// StateOpenForBlocks, so the state must be known before it is read. A value outside the
// enumeration falls out of the switch and gives an empty text.
QString TransactionTableModel::statusText(const TxListRecord& rec) const {
    const TxListStatus& status = rec.status;
    switch (status.state) {
    case TxListStatus::StateConfirmed:
        return tr("Confirmed (%1 confirmations)").arg(status.depth);
    case TxListStatus::StateOpenUntilDate:
        return tr("Open until %1").arg(GUIUtil::formatTimestamp(quint32(status.openFor)));
    case TxListStatus::StateOpenForBlocks:
        return tr("Open for %n more block(s)", "", int(status.openFor));
    case TxListStatus::StateOffline:
        return tr("Offline");
    case TxListStatus::StateUnconfirmed:
        return tr("Unconfirmed");
    case TxListStatus::StateConfirming:
        return tr("Confirming (%1 of %2 recommended confirmations)").arg(status.depth).arg(RECOMMENDED_CONFIRMATIONS);
    case TxListStatus::StateConflicted:
        return tr("Conflicted");
    case TxListStatus::StateImmature:
        // The second figure is the total depth needed, not the rest: depth 5 with 15 blocks to go
        // reads as 5 confirmations, available after 20.
        return tr("Immature (%1 confirmations, will be available after %2)")
            .arg(status.depth)
            .arg(status.depth + status.maturesIn);
    case TxListStatus::StateMaturesWarning:
        return tr("This block was not received by any other nodes and will probably not be accepted!");
    case TxListStatus::StateNotAccepted:
        return tr("Generated but not accepted");
    }
    return QString();
}

QVariant TransactionTableModel::statusDecoration(const TxListRecord& rec) const {
    const TxListStatus& status = rec.status;
    switch (status.state) {
    case TxListStatus::StateConfirmed:
        return QIcon(QStringLiteral(":/icons/transaction_confirmed"));
    case TxListStatus::StateOpenUntilDate:
    case TxListStatus::StateOpenForBlocks:
        return COLOR_OPEN;
    case TxListStatus::StateOffline:
        return COLOR_OFFLINE;
    case TxListStatus::StateConfirming:
        // Depths 1 to 4 have an icon each; any other depth in this state shares the fifth.
        if (status.depth >= 1 && status.depth <= 4)
            return QIcon(QStringLiteral(":/icons/transaction_%1").arg(status.depth));
        return QIcon(QStringLiteral(":/icons/transaction_5"));
    case TxListStatus::StateConflicted:
        return QIcon(QStringLiteral(":/icons/transaction_conflicted"));
    case TxListStatus::StateImmature: {
        // Four steps from no confirmation to maturity; a division by zero cannot come from the chain (a line
        // is immature only while blocks remain), but the status is plain data.
        const int64_t nTotal = status.depth + status.maturesIn;
        // With a total of 20, depth 5 gives 20 / 20 + 1 = 2 and depth 19 gives 76 / 20 + 1 = 4.
        // The multiplication must come first, since 5 / 20 in whole numbers would be 0 and every
        // immature row would show the first icon.
        const int64_t nPart = nTotal > 0 ? status.depth * 4 / nTotal + 1 : 1;
        return QIcon(QStringLiteral(":/icons/transaction_%1").arg(nPart));
    }
    case TxListStatus::StateUnconfirmed:
    case TxListStatus::StateMaturesWarning:
    case TxListStatus::StateNotAccepted:
        return QIcon(QStringLiteral(":/icons/transaction_0"));
    }
    return COLOR_UNKNOWN_STATE;
}

// Payments to an address and to a script read alike here; the difference shows in addressText.
// KindOther has no text of its own and gives an empty string.
QString TransactionTableModel::typeText(const TxListRecord& rec) const {
    switch (rec.kind) {
    case TxListRecord::KindMined:
        return tr("Mined");
    case TxListRecord::KindMinted:
        return tr("Minted");
    case TxListRecord::KindSentToAddress:
    case TxListRecord::KindSentToScript:
        return tr("Sent to");
    case TxListRecord::KindReceivedWithAddress:
        return tr("Received with");
    case TxListRecord::KindReceivedFromScript:
        return tr("Received from");
    case TxListRecord::KindSentToSelf:
        return tr("Payment to yourself");
    case TxListRecord::KindOther:
        break;
    }
    return QString();
}

// Payments to oneself and records of no particular kind share the two-way icon, as neither has one
// clear direction.
QVariant TransactionTableModel::typeIcon(const TxListRecord& rec) const {
    switch (rec.kind) {
    case TxListRecord::KindMined:
    case TxListRecord::KindMinted:
        return QIcon(QStringLiteral(":/icons/tx_mined"));
    case TxListRecord::KindSentToAddress:
    case TxListRecord::KindSentToScript:
        return QIcon(QStringLiteral(":/icons/tx_output"));
    case TxListRecord::KindReceivedWithAddress:
    case TxListRecord::KindReceivedFromScript:
        return QIcon(QStringLiteral(":/icons/tx_input"));
    case TxListRecord::KindSentToSelf:
    case TxListRecord::KindOther:
        break;
    }
    return QIcon(QStringLiteral(":/icons/tx_inout"));
}

// From the address table's cache, which follows the address book: a label read while a view paints must not
// wait for the wallet's lock, which a rescan may hold for minutes.
QString TransactionTableModel::lookupLabel(const QString& address) const {
    // Without an address table every address counts as unlabelled, so it is shown in brackets and,
    // for most kinds that have one, in grey.
    if (walletModel == nullptr || walletModel->addressTableModel() == nullptr) return QString();
    return walletModel->addressTableModel()->cachedLabel(address);
}

// A cell names the label alone and a tooltip adds the address: with label "Rent" and address "A1"
// the tooltip reads "Rent (A1)". Without a label both read "(A1)", so the text is not left blank.
QString TransactionTableModel::labelledAddress(const TxListRecord& rec, bool tooltip) const {
    const QString address = FromUtf8(rec.address);
    const QString label = lookupLabel(address);
    QString description;
    if (!label.isEmpty()) description += label + QLatin1Char(' ');
    if (label.isEmpty() || tooltip) description += QLatin1Char('(') + address + QLatin1Char(')');
    return description;
}

QString TransactionTableModel::addressText(const TxListRecord& rec, bool tooltip) const {
    switch (rec.kind) {
    case TxListRecord::KindOther:
        return tr("(n/a)");
    case TxListRecord::KindSentToScript:
    case TxListRecord::KindReceivedFromScript:
        return FromUtf8(rec.address); // a note, not an address
    default:
        return labelledAddress(rec, tooltip);
    }
}

// Greys an address that has no label, and the address of a payment to oneself in any case. An
// empty QVariant leaves the colour to the view.
QVariant TransactionTableModel::addressForeground(const TxListRecord& rec) const {
    switch (rec.kind) {
    case TxListRecord::KindMined:
    case TxListRecord::KindSentToAddress:
    case TxListRecord::KindReceivedWithAddress:
        if (lookupLabel(FromUtf8(rec.address)).isEmpty()) return COLOR_BARE_ADDRESS;
        break;
    case TxListRecord::KindSentToSelf:
        return COLOR_BARE_ADDRESS;
    default:
        break;
    }
    return QVariant();
}

// Two lines, the status and then the type. The address follows only for payments sent or received,
// asked for in its long form so that the label does not hide it.
QString TransactionTableModel::tooltipText(const TxListRecord& rec) const {
    QString tooltip = statusText(rec) + QLatin1Char('\n') + typeText(rec);
    switch (rec.kind) {
    case TxListRecord::KindSentToAddress:
    case TxListRecord::KindSentToScript:
    case TxListRecord::KindReceivedWithAddress:
    case TxListRecord::KindReceivedFromScript:
        tooltip += QLatin1Char(' ') + addressText(rec, true);
        break;
    default:
        break;
    }
    return tooltip;
}

qint64 TransactionTableModel::amountValue(const TxListRecord& rec) const {
    // A stake the wallet did not fund (a side stake paid to it) shows what reached the wallet.
    if (rec.kind == TxListRecord::KindMinted && rec.foreignCredit > 0) return rec.foreignCredit;
    // Debits are kept as negative numbers, so adding gives the net amount: -100 and 39 make -61.
    return rec.debit + rec.credit;
}

QString TransactionTableModel::amountText(const TxListRecord& rec, bool withBrackets) const {
    const int unit = walletModel != nullptr && walletModel->optionsModel() != nullptr
                         ? walletModel->optionsModel()->displayUnit()
                         : int(ArdlumeUnits::Zorv);
    QString text = ArdlumeUnits::formatAmount(unit, amountValue(rec), false, 8);
    // Square brackets mark an amount that does not count for the balance. RoleAmountText asks for
    // the text without them.
    if (withBrackets && !rec.status.countsForBalance) text = QLatin1Char('[') + text + QLatin1Char(']');
    return text;
}

// Reads the record straight through the index's pointer and takes no lock for the plain roles. The
// index must therefore not outlive its row: once the row is removed, the pointer leads to a record
// that no longer exists.
QVariant TransactionTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return QVariant();
    const TxListRecord* rec = static_cast<const TxListRecord*>(index.internalPointer());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case DateColumn:
            // A time of 0 stands for no known time and is left blank, where formatting it would
            // show a date in 1970.
            return rec->time != 0 ? GUIUtil::formatTimestamp(quint32(rec->time)) : QString();
        case TypeColumn:
            return typeText(*rec);
        case AddressColumn:
            return addressText(*rec, false);
        case NoteColumn:
            return FromUtf8(rec->note);
        case AmountColumn:
            return amountText(*rec, true);
        default:
            return QVariant();
        }
    case Qt::DecorationRole:
        if (column == StatusColumn) return statusDecoration(*rec);
        if (column == AddressColumn) return typeIcon(*rec);
        return QVariant();
    case Qt::EditRole:
        // Gives values to compare in place of display texts: a sort key for the status and plain
        // seconds for the date, which TransactionFilterProxy checks against its date range.
        // Changing the date to a formatted text would break that filter.
        switch (column) {
        case StatusColumn:
            return QString::fromStdString(rec->status.sortKey);
        case DateColumn:
            return qint64(rec->time);
        case TypeColumn:
            return typeText(*rec);
        case AddressColumn:
            return addressText(*rec, true);
        case AmountColumn:
            return qint64(rec->debit + rec->credit);
        default:
            return QVariant();
        }
    case Qt::ToolTipRole:
        // Labels and addresses come from outside: shown as they are, never as markup.
        return GUIUtil::plainTextToolTip(tooltipText(*rec));
    case Qt::TextAlignmentRole:
        // The column needs no check here, because index() makes no index beyond the headings and
        // the table has an entry for each of them.
        return COLUMN_ALIGNMENTS[column];
    case Qt::ForegroundRole:
        // An immature row keeps its normal colours even if it does not count for the balance yet.
        // Any other row that does not count turns grey in all columns, which takes precedence over
        // the red of a negative amount.
        if (rec->status.countsForBalance || rec->status.state == TxListStatus::StateImmature) {
            if (column == AmountColumn && rec->debit + rec->credit < 0) return COLOR_NEGATIVE;
            if (column == AddressColumn) return addressForeground(*rec);
            return QVariant();
        }
        return COLOR_UNCONFIRMED;
    case RoleKind:
        return int(rec->kind);
    case RoleWhen:
        return QDateTime::fromSecsSinceEpoch(rec->time);
    case RoleDetailsHtml:
        // Builds the whole page and waits for cs_main and the wallet's lock, so this role should
        // be requested when a page is opened and not for each row.
        return priv->detailsHtml(*rec);
    case RoleAddressText:
        return FromUtf8(rec->address);
    case RoleLabelText:
        return lookupLabel(FromUtf8(rec->address));
    case RoleAmountValue:
        // The same signed figure that amountText formats; the filter proxy tests it against the
        // smallest amount and adds it to its total.
        return amountValue(*rec);
    case RoleTxHash:
        return QString::fromStdString(rec->txIdText());
    case RoleCountsForBalance:
        return rec->status.countsForBalance;
    case RoleAmountText:
        return amountText(*rec, false);
    case RoleState:
        return int(rec->status.state);
    default:
        return QVariant();
    }
}

QVariant TransactionTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range test has to come before the look-ups, which index the headings and the alignments
    // by section. Row headers get nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns.size()) return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return columns[section];
    case Qt::TextAlignmentRole:
        return COLUMN_ALIGNMENTS[section];
    case Qt::ToolTipRole:
        switch (section) {
        case StatusColumn:
            return tr("Transaction status. Hover over this field to show number of confirmations.");
        case DateColumn:
            return tr("Date and time that the transaction was received.");
        case TypeColumn:
            return tr("Type of transaction.");
        case AddressColumn:
            return tr("Destination address of transaction.");
        case AmountColumn:
            return tr("Amount removed from or added to balance.");
        default:
            return QVariant();
        }
    default:
        return QVariant();
    }
}

// ---- The details page ----------------------------------------------------------------------------------------

QString TransactionTableModel::detailsStatus(const CWalletTx& wtx) {
    AssertLockHeld(cs_main);
    if (!IsFinalAtTip(wtx)) {
        // Counts the blocks until IsFinalAtTip would say yes. Lock time 100 at best height 95
        // gives 100 - 95 + 1 = 6, because the height must pass 100 and reach 101.
        if (wtx.nLockTime < CTransaction::LOCKTIME_THRESHOLD)
            return TransactionDesc::tr("Open for %n block(s)", "",
                                       static_cast<int>(static_cast<int64_t>(wtx.nLockTime) - nBestHeight + 1));
        return TransactionDesc::tr("Open until %1").arg(GUIUtil::formatTimestamp(wtx.nLockTime));
    }
    const int nDepth = wtx.ConfirmationDepth();
    if (nDepth < 0) return TransactionDesc::tr("conflicted");
    // Tested ahead of the confirmation steps, so a transaction at depth 3 can read "3/offline". It
    // takes both conditions: old enough by network time, and not requested by a single peer.
    if (GetNetworkAdjustedTime() - wtx.nReceivedTime > TxListRecord::OFFLINE_SECONDS && wtx.PeerRequestCount() == 0)
        return TransactionDesc::tr("%1/offline").arg(nDepth);
    // The page draws its own line at 10, separate from the table's RECOMMENDED_CONFIRMATIONS:
    // depth 9 reads "9/unconfirmed" and depth 10 reads "10 confirmations".
    if (nDepth < 10) return TransactionDesc::tr("%1/unconfirmed").arg(nDepth);
    return TransactionDesc::tr("%1 confirmations").arg(nDepth);
}

QString TransactionTableModel::detailsHtml(CWallet* wallet, CWalletTx& wtx) {
    LOCK2(cs_main, wallet->cs_wallet);
    QString str;
    str.reserve(PAGE_RESERVE);
    str += QLatin1String("<html><font face='verdana, arial, helvetica, sans-serif'>");

    str += QLatin1String("<b>") + TransactionDesc::tr("Status") + QLatin1String(":</b> ") + detailsStatus(wtx);
    // Zero and positive counts each add a remark; a negative count adds none.
    const int32_t nRequests = wtx.PeerRequestCount();
    if (nRequests == 0)
        str += TransactionDesc::tr(", has not been successfully broadcast yet");
    else if (nRequests > 0)
        str += TransactionDesc::tr(", broadcast through %n node(s)", "", nRequests);
    str += QLatin1String("<br>");

    const uint32_t nTime = wtx.DisplayTime();
    str += FieldLine(TransactionDesc::tr("Date"), nTime != 0 ? GUIUtil::formatTimestamp(nTime) : QString());

    // A wallet file can hold amounts the chain would never accept; their sums throw, and the page then says so
    // in place of the amounts rather than ending the program.
    bool fAmountsInRange = true;
    int64_t nCredit = 0;
    int64_t nDebit = 0;
    try {
        // Read before the source line is written, because SourceLines needs to know whether the
        // net amount is positive. If either sum throws, the flag keeps both figures from being
        // used further down.
        nCredit = wtx.GetCreditCached();
        nDebit = wtx.GetDebitCached();
    } catch (const std::runtime_error&) {
        fAmountsInRange = false;
    }

    str += SourceLines(*wallet, wtx, fAmountsInRange && nCredit - nDebit > 0);

    const std::string strTo = ValueOf(wtx.mapExtra, "to");
    if (!strTo.empty()) {
        str += QLatin1String("<b>") + TransactionDesc::tr("To") + QLatin1String(":</b> ");
        // The destination serves only to find a label. What the page shows is the stored text
        // itself, escaped.
        const CDestination dest = CBase58Address(strTo).ToDestination();
        str += LabelPrefix(*wallet, dest) + GUIUtil::escapeHtmlStd(strTo) + QLatin1String("<br>");
    }

    if (fAmountsInRange) {
        try {
            // The page grows only after AmountLines has returned, so an error halfway through
            // leaves no partial amounts behind. The flag then brings in the one line that replaces
            // them.
            str += AmountLines(*wallet, wtx, nCredit, nDebit);
        } catch (const std::runtime_error&) {
            fAmountsInRange = false;
        }
    }
    if (!fAmountsInRange) str += OutOfRangeLine();

    const std::string strMessage = ValueOf(wtx.mapExtra, "message");
    if (!strMessage.empty()) str += NoteBlock(TransactionDesc::tr("Message"), strMessage);
    const std::string strComment = ValueOf(wtx.mapExtra, "comment");
    if (!strComment.empty()) str += NoteBlock(TransactionDesc::tr("Comment"), strComment);

    // The notes of the outputs; keys for indexes the transaction does not have are stored but never shown.
    for (size_t k = 0; k < wtx.vout.size(); k++) {
        char szKey[256];
        // Output 0 is looked up under "n_0", output 1 under "n_1" and so on. The key also serves
        // as the heading, passed through tr() so that a translation can give it a readable name.
        std::snprintf(szKey, sizeof(szKey), "n_%d", static_cast<int>(k));
        const std::string strNote = ValueOf(wtx.mapExtra, szKey);
        if (strNote.empty()) continue;
        str += QLatin1String("<br><b>") + TransactionDesc::tr(szKey) + QLatin1String(":</b> ") +
               GUIUtil::escapeHtmlStd(strNote, true) + QLatin1String("<br>");
    }

    str += FieldLine(TransactionDesc::tr("Transaction ID"), QString::fromStdString(wtx.GetHash().ToHex()));

    if (wtx.IsCoinbaseTx() || wtx.IsCoinstakeTx())
        str += QLatin1String("<br>") +
               TransactionDesc::tr(
                   "Generated coins must mature 20 blocks before they can be spent. When you generated this block, it "
                   "was broadcast to the network to be added to the block chain. If it fails to get into the chain, "
                   "its state will change to \"not accepted\" and it won't be spendable. This may occasionally happen "
                   "if another node generates a block within a few seconds of yours.") +
               QLatin1String("<br>");

    // Placed before the closing tags and while the locks are still held, as DebugSection reads the
    // address book for its labels.
    if (fVerboseLog) str += DebugSection(*wallet, wtx);

    str += QLatin1String("</font></html>");
    return str;
}
