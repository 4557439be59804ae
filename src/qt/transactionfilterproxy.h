#ifndef TOVALINT_QT_TRANSACTIONFILTERPROXY_H
#define TOVALINT_QT_TRANSACTIONFILTERPROXY_H

#include <QDateTime>
#include <QSortFilterProxyModel>
#include <QString>

// The sort and filter proxy between the transaction table model and a view: a date range (both ends inclusive),
// a text that the address or the label must contain, a mask of record kinds (bit 1 << kind), a smallest absolute
// amount, whether conflicted and not-accepted records show, and a limit on the rows it reports. It sums the
// signed amounts of the rows it accepts since the last filter change, so that right after a change the sum is
// the total of the rows shown.
class TransactionFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    // 1970-01-01 00:00:00 UTC and 2106-02-07 06:28:15 UTC (time 4294967295): the open date range.
    static const QDateTime earliestTime;
    static const QDateTime latestTime;
    static constexpr quint32 ALL_KINDS = 0xFFFFFFFF;

    explicit TransactionFilterProxy(QObject* parent = nullptr);

    void filterByDates(const QDateTime& from, const QDateTime& to);
    void filterByAddress(const QString& text);
    void filterByTypes(quint32 mask);
    void filterByMinAmount(qint64 amount);
    void includeInactive(bool fInclude);
    // -1: no limit. Takes effect at the next rowCount.
    void limitRows(int nLimit);

    // The sum of the amounts of the rows accepted since the last filter change, in base units.
    qint64 acceptedTotal() const { return nAcceptedTotal; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void refilter();

    // The date range in seconds since 1970.
    qint64 nFromTime;
    qint64 nToTime;
    QString addressPrefix;
    quint32 typeFilter = ALL_KINDS;
    qint64 nMinAmount = 0;
    int nRowLimit = -1;
    // Summed while filtering, which Qt does in const functions.
    mutable qint64 nAcceptedTotal = 0;
    bool fShowInactive = true;
};

#endif
