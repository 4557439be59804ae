#ifndef TOVALINT_TESTS_GUI_HARNESS_FAKEADDRESSTABLEMODEL_H
#define TOVALINT_TESTS_GUI_HARNESS_FAKEADDRESSTABLEMODEL_H

#include "qt/addresstablemodel.h"
#include "util/coreuisignals.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// The address table without a wallet, for the tests of the pages: rows come from addRow, as if the wallet had
// announced them; createEntry, setData and removeRows record what they were asked and answer what the test set,
// changing the rows as the wallet's signals would. Everything else (data, flags, the kind texts, findAddressRow)
// is the real model's.
class FakeAddressTableModel : public AddressTableModel {
public:
    struct CreateCall {
        QString kindText;
        QString label;
        QString address;
        AddressKind addressKind;
        QString percent;
    };
    struct EditCall {
        int row;
        int column;
        QVariant value;
    };

    FakeAddressTableModel() : AddressTableModel(nullptr, nullptr) {}

    // With fQueuedUpdates the rows change only when the posted calls are delivered, as the real model's do when
    // the wallet's signal reaches it; without, at once.
    bool fQueuedUpdates = false;

    // A row as the wallet's signal brings it; a side-stake row needs a percentage.
    void addRow(AddressTableRow::Kind kind, const QString& label, const QString& address,
                const QString& percent = QString(), const QString& pmKey = QString()) {
        pmKeys[address] = pmKey;
        announce(address, label, kind == AddressTableRow::RowReceiving, CT_NEW,
                 kind == AddressTableRow::RowSideStake ? percent : QString());
    }

    // createEntry: every call is recorded; the next one answers createResult, and with EditOk the address
    // createReply (or, when that is empty, the address passed), adding the row.
    QList<CreateCall> createCalls;
    EditResult createResult = EditOk;
    QString createReply;
    QString createEntry(const QString& kindText, const QString& label, const QString& address,
                        AddressKind addressKind = AddressKindPlain, const QString& percent = QString()) override {
        createCalls.append({kindText, label, address, addressKind, percent});
        lastEditResult = createResult;
        if (createResult != EditOk) return QString();
        const QString result = createReply.isEmpty() ? address : createReply;
        AddressTableRow::Kind kind = AddressTableRow::RowSending;
        if (kindText == KindTextReceiving) kind = AddressTableRow::RowReceiving;
        if (kindText == KindTextSideStake) kind = AddressTableRow::RowSideStake;
        addRow(kind, label, result, percent);
        return result;
    }

    // setData in the edit role: recorded; editReply other than EditOk refuses with that result, otherwise the
    // row takes the value.
    QList<EditCall> editCalls;
    EditResult editReply = EditOk;
    QMap<int, EditResult> editRepliesByColumn; // a refusal of one column only, before editReply
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        const AddressTableRow* rec = index.isValid() ? rowAt(index.row()) : nullptr;
        if (rec == nullptr) return false;
        lastEditResult = EditOk;
        if (role != Qt::EditRole) return false;
        editCalls.append({index.row(), index.column(), value});
        const EditResult reply = editRepliesByColumn.value(index.column(), editReply);
        if (reply != EditOk) {
            lastEditResult = reply;
            return false;
        }
        const AddressTableRow row = *rec;
        const bool isMine = row.kind == AddressTableRow::RowReceiving;
        switch (index.column()) {
        case LabelColumn:
            announce(row.address, value.toString(), isMine, CT_UPDATED, row.percent);
            break;
        case AddressColumn:
            // The moved entry takes what the table holds for the old one, as the real model's does.
            announce(row.address, QString(), isMine, CT_DELETED);
            addRow(row.kind, row.label, value.toString(), row.percent, row.pmKey);
            break;
        case PercentColumn:
            announce(row.address, row.label, isMine, CT_UPDATED, value.toString());
            break;
        default:
            break;
        }
        return true;
    }

    // removeRows: recorded; removes one sending or side-stake row as the wallet would.
    QList<int> removeCalls;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override {
        removeCalls.append(row);
        const AddressTableRow* rec = parent.isValid() ? nullptr : rowAt(row);
        if (rec == nullptr || count != 1 || rec->kind == AddressTableRow::RowReceiving) return false;
        announce(rec->address, QString(), false, CT_DELETED);
        return true;
    }

    QString lookupLabel(const QString& address) const override {
        const int row = findAddressRow(address);
        return row < 0 ? QString() : rowAt(row)->label;
    }

    // Refusals of checkStakePercent are the test's: by default every percentage passes unchanged.
    bool acceptPercent = true;
    bool checkStakePercent(const QString&, QString&) const override { return acceptPercent; }

    // readPmKey answers the key given to addRow, or the result set here (the key then left unchanged).
    QMap<QString, int> pmKeyResults;
    int readPmKey(const QString& address, QString& pmKeyOut) const override {
        if (pmKeyResults.contains(address)) return pmKeyResults.value(address);
        pmKeyOut = pmKeys.value(address);
        return 0;
    }

private:
    void announce(const QString& address, const QString& label, bool isMine, int status,
                  const QString& percent = QString()) {
        if (!fQueuedUpdates) {
            updateEntry(address, label, isMine, status, percent);
            return;
        }
        QMetaObject::invokeMethod(
            this, [=, this] { updateEntry(address, label, isMine, status, percent); }, Qt::QueuedConnection);
    }

    QMap<QString, QString> pmKeys;
};

#endif
