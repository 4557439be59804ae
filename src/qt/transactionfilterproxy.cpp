#include "qt/transactionfilterproxy.h"

#include "qt/transactiontablemodel.h"
#include "qt/txlistrecord.h"

#include <limits>

const QDateTime TransactionFilterProxy::earliestTime = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
const QDateTime TransactionFilterProxy::latestTime = QDateTime::fromSecsSinceEpoch(0xFFFFFFFFLL, Qt::UTC);

TransactionFilterProxy::TransactionFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent), nFromTime(earliestTime.toSecsSinceEpoch()),
      nToTime(latestTime.toSecsSinceEpoch()) {}

void TransactionFilterProxy::refilter() {
    nAcceptedTotal = 0;
    invalidateFilter();
}

void TransactionFilterProxy::filterByDates(const QDateTime& from, const QDateTime& to) {
    nFromTime = from.toSecsSinceEpoch();
    nToTime = to.toSecsSinceEpoch();
    refilter();
}

void TransactionFilterProxy::filterByAddress(const QString& text) {
    addressPrefix = text;
    refilter();
}

void TransactionFilterProxy::filterByTypes(quint32 mask) {
    typeFilter = mask;
    refilter();
}

void TransactionFilterProxy::filterByMinAmount(qint64 amount) {
    nMinAmount = amount;
    refilter();
}

void TransactionFilterProxy::includeInactive(bool fInclude) {
    fShowInactive = fInclude;
    invalidateFilter();
}

void TransactionFilterProxy::limitRows(int nLimit) { nRowLimit = nLimit; }

int TransactionFilterProxy::rowCount(const QModelIndex& parent) const {
    const int nRows = QSortFilterProxyModel::rowCount(parent);
    return nRowLimit != -1 ? qMin(nRows, nRowLimit) : nRows;
}

bool TransactionFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const int nState = index.data(TransactionTableModel::RoleState).toInt();
    if (!fShowInactive && (nState == TxListStatus::StateNotAccepted || nState == TxListStatus::StateConflicted))
        return false;
    const int nKind = index.data(TransactionTableModel::RoleKind).toInt();
    if (nKind < 0 || nKind > 31 || (typeFilter & (1u << nKind)) == 0) return false;
    // The time in seconds, which the date column gives for editing: a local date-time made for every row would
    // consult the time zone rules each time, and filtering the list of a large wallet waited for that.
    const qint64 nTime = sourceModel()
                             ->index(sourceRow, TransactionTableModel::DateColumn, sourceParent)
                             .data(Qt::EditRole)
                             .toLongLong();
    if (nTime < nFromTime || nTime > nToTime) return false;
    const QString address = index.data(TransactionTableModel::RoleAddressText).toString();
    const QString label = index.data(TransactionTableModel::RoleLabelText).toString();
    if (!address.contains(addressPrefix, Qt::CaseInsensitive) && !label.contains(addressPrefix, Qt::CaseInsensitive))
        return false;
    const qint64 nAmount = index.data(TransactionTableModel::RoleAmountValue).toLongLong();
    // The absolute value, without overflow for the most negative amount.
    const quint64 nAbsolute = nAmount < 0 ? 0 - static_cast<quint64>(nAmount) : static_cast<quint64>(nAmount);
    if (nMinAmount > 0 && nAbsolute < static_cast<quint64>(nMinAmount)) return false;
    // A wallet file can hold amounts beyond the money range; the sum stops at the limits instead of wrapping.
    if (__builtin_add_overflow(nAcceptedTotal, nAmount, &nAcceptedTotal))
        nAcceptedTotal = nAmount < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return true;
}
