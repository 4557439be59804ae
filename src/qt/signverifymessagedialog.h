#ifndef TOVALINT_QT_SIGNVERIFYMESSAGEDIALOG_H
#define TOVALINT_QT_SIGNVERIFYMESSAGEDIALOG_H

#include <QDialog>

class WalletModel;
class Ui_SignVerifyMessageDialog;

// Signs a text with the key of one of the wallet's addresses, to prove that the address is one's own, and checks
// such a signature for any address of the network. The signature is the one the commands signmessage and
// verifymessage make and check, so each side accepts what the other made. Every outcome is told in the tab's
// status line, never in a box.
class SignVerifyMessageDialog : public QDialog {
    Q_OBJECT

public:
    explicit SignVerifyMessageDialog(QWidget* parent);
    ~SignVerifyMessageDialog() override;

    // The main wallet's model; bound before the dialog is first shown.
    void bindModel(WalletModel* model);
    void presetSignAddress(const QString& address);
    void presetVerifyAddress(const QString& address);
    void openSignTab(bool fShow);
    void openVerifyTab(bool fShow);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void on_addressBookButton_SM_clicked();
    void on_pasteButton_SM_clicked();
    void on_signMessageButton_SM_clicked();
    void on_copySignatureButton_SM_clicked();
    void on_clearButton_SM_clicked();
    void on_addressBookButton_VM_clicked();
    void on_verifyMessageButton_VM_clicked();
    void on_clearButton_VM_clicked();

private:
    Ui_SignVerifyMessageDialog* form;
    WalletModel* model = nullptr;
};

#endif
