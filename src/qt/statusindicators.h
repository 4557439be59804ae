#ifndef TOVALINT_QT_STATUSINDICATORS_H
#define TOVALINT_QT_STATUSINDICATORS_H

#include <QIcon>
#include <QString>

#include <cstdint>
#include <optional>

class QAbstractItemModel;

// What the main window's status bar and notices show, worked out from plain values, so that every threshold can
// be tested without a node. Texts are translated in the window's context ("ArdlumeGUI").
namespace StatusIndicators {

// A tip at least this old means the chain is catching up, whatever the peers say.
constexpr int64_t CATCHING_UP_AGE_SECONDS = 90 * 60;

// The connections indicator's image for a count of peers.
QString ConnectionIconName(int nCount);
QString ConnectionToolTip(int nCount);

// "42 seconds ago", "3 hours ago", ... for the age of the last block; empty for an age of 0 or less.
QString BlockAgeText(int64_t nAgeSeconds);

// The synchronisation text, the progress bar and the blocks indicator for the own and the best known height.
struct SyncStatus {
    bool fLabelVisible = false;
    QString labelText;
    bool fBarVisible = false;
    QString barFormat;
    int nBarMaximum = 0;
    int nBarValue = 0;
    bool fCatchingUp = false;
    QString toolTip; // the blocks indicator's, the label's and the bar's, wrapped in <nobr>
};
SyncStatus ComputeSyncStatus(int nCount, int nTotalBlocks, const QString& strWarnings, int64_t nAgeSeconds);

// The chance, in percent, that a wallet of this stake weight stakes a block within the next hour. With a flash
// hour the estimate runs over 60 steps instead of 10.
int StakingChancePercent(uint64_t nWeight, uint64_t nNetworkWeight, bool fFlashHour);
QString StakingOnToolTip(uint64_t nWeight, uint64_t nNetworkWeight, int nChancePercent);
// Why the wallet does not stake, the first reason that applies.
QString StakingOffToolTip(bool fWalletLocked, bool fOffline, bool fSyncing, uint64_t nWeight);

// A desktop notice.
struct Notice {
    QString title;
    QString text;
    QIcon icon;
};

// The transaction list's columns that a notice reads.
constexpr int TX_DATE_COLUMN = 1;
constexpr int TX_TYPE_COLUMN = 2;
constexpr int TX_ADDRESS_COLUMN = 3;
constexpr int TX_AMOUNT_COLUMN = 5;

// The notice for a new row of the transaction list, or none: the user turned notices off, the chain is catching
// up, or only payments are notified and the row is a minted or mined one.
std::optional<Notice> TransactionNotice(const QAbstractItemModel& model, int nRow, const QString& strLevel,
                                        int nDisplayUnit, bool fCatchingUp);
// The notice for a new row of the message list: only for a received message.
std::optional<Notice> MessageNotice(const QAbstractItemModel& model, int nRow);

} // namespace StatusIndicators

#endif
