/*
 * Turns plain numbers, flags and model rows into the texts, icon names and notices that the main
 * window shows. No function keeps state: each result depends on its arguments and on the
 * translation in force. ComputeSyncStatus builds on BlockAgeText for its last line, and the two
 * notice functions read their rows through Cell by fixed column numbers. StakingChancePercent
 * yields the percentage that StakingOnToolTip takes as an argument, so the caller joins the two.
 */
#include "qt/statusindicators.h"

#include "qt/ardlumeunits.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QTextDocument>

namespace StatusIndicators {

namespace {

// An n of -1 is Qt's mark for a text without a count; with 0 or more, the number replaces %n and a
// translation can choose its plural form.
QString Tr(const char* pszText, int n = -1) { return QCoreApplication::translate("ArdlumeGUI", pszText, nullptr, n); }

// The chance is worked in hundredths of a percent.
constexpr uint64_t CHANCE_SCALE = 10000;
constexpr int CHANCE_STEPS = 10;
constexpr int CHANCE_STEPS_FLASH_HOUR = 60;

// The message list's columns that a notice reads, and the kind of a received message.
constexpr int MSG_RECEIVED_COLUMN = 2;
constexpr int MSG_TO_COLUMN = 4;
constexpr int MSG_FROM_COLUMN = 5;
constexpr int MSG_TEXT_COLUMN = 6;
constexpr int MSG_KIND_COLUMN = 7;
constexpr int MSG_KIND_RECEIVED = 1;

// An invalid variant converts to an empty string, so a cell without data leaves a blank in the
// notice.
QString Cell(const QAbstractItemModel& model, int nRow, int nColumn, int nRole = Qt::DisplayRole) {
    return model.data(model.index(nRow, nColumn), nRole).toString();
}

} // namespace

// Each middle picture covers three counts: 3 peers still give connect_1, 4 give connect_2, and
// from 10 on it stays at connect_4.
QString ConnectionIconName(int nCount) {
    if (nCount == 0) return QStringLiteral(":/icons/connect_0");
    if (nCount >= 1 && nCount <= 3) return QStringLiteral(":/icons/connect_1");
    if (nCount >= 4 && nCount <= 6) return QStringLiteral(":/icons/connect_2");
    if (nCount >= 7 && nCount <= 9) return QStringLiteral(":/icons/connect_3");
    return QStringLiteral(":/icons/connect_4");
}

QString ConnectionToolTip(int nCount) { return Tr("%n active connection(s) to Tovalint network", nCount); }

// The division drops the remainder, so an age is rounded down to its largest whole unit: 119
// seconds read as 1 minute, 7,199 seconds as 1 hour.
QString BlockAgeText(int64_t nAgeSeconds) {
    constexpr int64_t MINUTE = 60, HOUR = 60 * MINUTE, DAY = 24 * HOUR;
    if (nAgeSeconds <= 0) return QString();
    if (nAgeSeconds < MINUTE) return Tr("%n second(s) ago", int(nAgeSeconds));
    if (nAgeSeconds < HOUR) return Tr("%n minute(s) ago", int(nAgeSeconds / MINUTE));
    if (nAgeSeconds < DAY) return Tr("%n hour(s) ago", int(nAgeSeconds / HOUR));
    return Tr("%n day(s) ago", int(nAgeSeconds / DAY));
}

// The label and bar are filled only while blocks are missing, or for the label when there is a
// warning; otherwise they keep their hidden defaults. The tool tip is always built, from the
// inside out: block counts first, then the state in front, the age behind and the <nobr> wrapper
// last.
SyncStatus ComputeSyncStatus(int nCount, int nTotalBlocks, const QString& strWarnings, int64_t nAgeSeconds) {
    SyncStatus status;
    QString toolTip;
    if (nCount < nTotalBlocks) {
        // Reached only when nCount is below nTotalBlocks, so for heights of 0 and up the divisor
        // is above zero. With 50 of 200 blocks this gives 50 / 2 = 25.00%, and the bar's text says
        // 150 remain.
        const float fPercent = float(nCount) / (float(nTotalBlocks) * 0.01f);
        if (strWarnings.isEmpty()) {
            status.labelText = Tr("Synchronizing with network...");
            status.fLabelVisible = true;
            status.barFormat = Tr("~%n block(s) remaining", nTotalBlocks - nCount);
            status.nBarMaximum = nTotalBlocks;
            status.nBarValue = nCount;
            status.fBarVisible = true;
        }
        toolTip = Tr("Downloaded %1 of %2 blocks of transaction history (%3% done).")
                      .arg(nCount)
                      .arg(nTotalBlocks)
                      .arg(double(fPercent), 0, 'f', 2);
    } else {
        toolTip = Tr("Downloaded %1 blocks of transaction history.").arg(nCount);
    }
    // A warning takes over the label whether or not blocks are missing, while the tool tip still
    // reports the progress.
    if (!strWarnings.isEmpty()) {
        status.labelText = strWarnings;
        status.fLabelVisible = true;
        status.fBarVisible = false;
    }

    const QString strAge = BlockAgeText(nAgeSeconds);
    // Either sign is enough: a wallet that has all known blocks still counts as catching up once
    // its tip is 5,400 seconds old, though no bar is shown then.
    status.fCatchingUp = nAgeSeconds >= CATCHING_UP_AGE_SECONDS || nCount < nTotalBlocks;
    if (status.fCatchingUp)
        toolTip = Tr("Catching up...") + QStringLiteral("<br>") + toolTip;
    else
        toolTip = Tr("Up to date") + QStringLiteral(".<br>") + toolTip;
    if (!strAge.isEmpty()) toolTip += QStringLiteral("<br>") + Tr("Last received block was generated %1.").arg(strAge);
    status.toolTip = QStringLiteral("<nobr>") + toolTip + QStringLiteral("</nobr>");
    return status;
}

// Each round adds the chance of success among the cases that have failed so far. With weight 1 of
// 100, p starts at 100 and goes to 199, 297, 394 and so on, reaching 1,045 after 10 rounds, which
// is returned as 10. A network weight of zero is answered first because it is the divisor below.
int StakingChancePercent(uint64_t nWeight, uint64_t nNetworkWeight, bool fFlashHour) {
    if (nNetworkWeight == 0) return 100;
    // 128-bit products: a weight times the scale does not fit 64 bits for the largest weights.
    using Wide = unsigned __int128;
    Wide p = Wide(nWeight) * CHANCE_SCALE / nNetworkWeight;
    // p must not exceed the scale: the type is unsigned, and CHANCE_SCALE - p in the loop would
    // wrap round to a huge number.
    if (p > CHANCE_SCALE) p = CHANCE_SCALE;
    const int nSteps = fFlashHour ? CHANCE_STEPS_FLASH_HOUR : CHANCE_STEPS;
    for (int i = 0; i < nSteps; ++i) {
        p = p + (CHANCE_SCALE - p) * nWeight / nNetworkWeight;
        if (p > CHANCE_SCALE) p = CHANCE_SCALE;
    }
    return int(p / 100);
}

QString StakingOnToolTip(uint64_t nWeight, uint64_t nNetworkWeight, int nChancePercent) {
    return Tr("Staking.<br>Your weight is: %1<br>Network weight is: %2<br>Chance to stake within an hour: %3%")
        .arg(QString::number(nWeight), QString::number(nNetworkWeight), QString::number(nChancePercent));
}

QString StakingOffToolTip(bool fWalletLocked, bool fOffline, bool fSyncing, uint64_t nWeight) {
    if (fWalletLocked) return Tr("Not staking because wallet is locked");
    if (fOffline) return Tr("Not staking because wallet is offline");
    if (fSyncing) return Tr("Not staking because wallet is syncing");
    // With weight present and none of the causes above, there is no reason to name.
    if (nWeight != 0) return Tr("Not staking");
    return Tr("Not staking because you don't have mature coins");
}

// strLevel and the row's type are compared with translated texts, so both must have been
// translated to the same words as here.
std::optional<Notice> TransactionNotice(const QAbstractItemModel& model, int nRow, const QString& strLevel,
                                        int nDisplayUnit, bool fCatchingUp) {
    const qint64 nAmount = model.data(model.index(nRow, TX_AMOUNT_COLUMN), Qt::EditRole).toLongLong();
    if (strLevel == Tr("Disable Notifications") || fCatchingUp) return std::nullopt;
    const QString strDate = Cell(model, nRow, TX_DATE_COLUMN);
    const QString strType = Cell(model, nRow, TX_TYPE_COLUMN);
    const QString strAddress = Cell(model, nRow, TX_ADDRESS_COLUMN);
    const QIcon icon = qvariant_cast<QIcon>(model.data(model.index(nRow, TX_ADDRESS_COLUMN), Qt::DecorationRole));
    if (strLevel == Tr("Notify on Send/Receipt of Coins Only") && (strType == Tr("Minted") || strType == Tr("Mined")))
        return std::nullopt;
    Notice notice;
    // The sign of the raw amount chooses the title; zero counts as incoming.
    notice.title = nAmount < 0 ? Tr("Sent transaction") : Tr("Incoming transaction");
    // One arg call with all four strings fills the places in a single pass, so a "%1" inside an
    // address or label is not taken for a place to fill.
    notice.text =
        Tr("Date: %1\nAmount: %2\nType: %3\nAddress: %4\n")
            .arg(strDate, ArdlumeUnits::formatAmountWithUnit(nDisplayUnit, nAmount, true, 8), strType, strAddress);
    notice.icon = icon;
    return notice;
}

std::optional<Notice> MessageNotice(const QAbstractItemModel& model, int nRow) {
    if (model.data(model.index(nRow, MSG_KIND_COLUMN), Qt::DisplayRole).toInt() != MSG_KIND_RECEIVED)
        return std::nullopt;
    // The message cell is read as HTML and shown as the plain text it renders to.
    QTextDocument document;
    document.setHtml(Cell(model, nRow, MSG_TEXT_COLUMN));
    Notice notice;
    notice.title = Tr("Incoming Message");
    notice.text = Tr("Date: %1\nFrom Address: %2\nTo Address: %3\nMessage: %4\n")
                      .arg(Cell(model, nRow, MSG_RECEIVED_COLUMN), Cell(model, nRow, MSG_FROM_COLUMN),
                           Cell(model, nRow, MSG_TO_COLUMN), document.toPlainText());
    return notice;
}

} // namespace StatusIndicators
