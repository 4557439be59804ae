#ifndef TOVALINT_QT_SENDCOINSDIALOG_H
#define TOVALINT_QT_SENDCOINSDIALOG_H

#include "qt/sendcoinstarget.h"

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class SendCoinsEntry;
class WalletModel;

namespace Ui {
class SendCoinsDialog;
}

// The send page: recipient entries, the balance and, with the coin-control features on, the coin-control panel
// (chosen inputs and their estimate, a custom change address, return change, the split-block tool). It lives as a
// page of the main window and never closes: accept and reject only clear it, so Enter sends and Escape clears.
class SendCoinsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SendCoinsDialog(QWidget* parent = nullptr);
    ~SendCoinsDialog() override;

    void bindModel(WalletModel* model);
    // True when the text is a payment URI to a plain address of this network; the recipient is filled in at
    // once, or, while a send is under way, as soon as it has ended.
    bool handlePaymentUri(const QString& uri);
    void fillRecipient(const SendCoinsTarget& target);
    QWidget* chainTabOrder(QWidget* prev);

    bool fillAllowed() const { return fFillAllowed; }

public slots:
    void clear();
    void reject() override;
    void accept() override;
    SendCoinsEntry* addEntry();
    void updateRemoveEnabled();
    void setBalance(qint64 balance, qint64 totalMinted, qint64 stake, qint64 unconfirmedBalance,
                    qint64 confirmingBalance, qint64 immatureBalance);

private slots:
    void on_sendButton_clicked();
    void removeEntry(SendCoinsEntry* entry);
    void updateDisplayUnit();
    void coinControlFeatureChanged(bool enabled);
    void coinControlButtonClicked();
    void coinControlChangeChecked(int state);
    void coinControlChangeEdited(const QString& text);
    void coinControlReturnChangeChecked(int state);
    void coinControlUpdateLabels();
    void coinControlClipboardQuantity();
    void coinControlClipboardAmount();
    void coinControlClipboardFee();
    void coinControlClipboardAfterFee();
    void coinControlClipboardBytes();
    void coinControlClipboardPriority();
    void coinControlClipboardLowOutput();
    void coinControlClipboardChange();
    void coinControlSplitBlockChecked(int state);
    void splitBlockLineEditChanged(const QString& text);

private:
    QList<SendCoinsEntry*> entryList() const;
    void refuseSplitBlock(const QString& message);
    // Only one of return change and a custom change address: the box just checked is unchecked again.
    void refuseBothChangeOptions(QCheckBox* justChecked);
    void showSendOutcomeBox(int result, qint64 requiredFee);
    // Ends a send in any way: filling is allowed again, and the payment URIs that came during it are filled in.
    void allowFill();

    Ui::SendCoinsDialog* ui;
    WalletModel* model = nullptr;
    bool fFillAllowed = true;
    QList<SendCoinsTarget> keptUriRecipients;
};

#endif
