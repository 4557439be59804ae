#ifndef TOVALINT_TESTS_GUI_HARNESS_TXLINES_H
#define TOVALINT_TESTS_GUI_HARNESS_TXLINES_H

#include "harness/fakeaddresstablemodel.h"
#include "harness/faketransactiontablemodel.h"

#include "qt/txlistrecord.h"
#include "util/uint256.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

// A line of the list as the tests describe it; Lines() puts them into the shared fake table as records with these
// statuses, and their labels into the fake address book.
struct TxLine {
    TxListRecord::Kind kind = TxListRecord::KindReceivedWithAddress;
    QDateTime when;
    QString address;
    QString label;
    qint64 amount = 0;
    TxListStatus::State state = TxListStatus::StateConfirmed;
    bool countsForBalance = true;
    uint256 hash;
    QString note;
};

inline uint256 NextHash() {
    static uint64_t n = 1;
    return uint256(n++);
}

inline void Lines(FakeTransactionTableModel& table, FakeAddressTableModel& book, const QList<TxLine>& rows) {
    for (const TxLine& r : rows) {
        TxListRecord rec(r.hash != 0 ? r.hash : NextHash(), r.when.toSecsSinceEpoch(), r.kind, r.address.toStdString(),
                         r.note.toStdString(), qMin<qint64>(r.amount, 0), qMax<qint64>(r.amount, 0));
        rec.status.state = r.state;
        rec.status.countsForBalance = r.countsForBalance;
        rec.status.depth = r.countsForBalance ? 10 : 0;
        // Newer lines sort higher, as the real sort key orders them.
        rec.status.sortKey =
            QStringLiteral("%1").arg(r.when.toSecsSinceEpoch(), 12, 10, QLatin1Char('0')).toStdString();
        table.addRecord(rec);
        if (!r.label.isEmpty() && book.findAddressRow(r.address) < 0)
            book.addRow(AddressTableRow::RowSending, r.label, r.address);
    }
}
#endif
