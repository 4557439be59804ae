#ifndef TOVALINT_QT_ASKPASSPHRASEDIALOG_H
#define TOVALINT_QT_ASKPASSPHRASEDIALOG_H

#include <QDialog>

class WalletModel;
class Ui_AskPassphraseDialog;

// Asks for the wallet's passphrases and encrypts, unlocks (also for staking only), re-keys or decrypts the wallet
// through its model. Only the fields a purpose needs are shown, OK waits until they are filled, and a Caps Lock
// that seems to be on is pointed out. The passphrases go into locked memory, and the fields are overwritten and
// emptied as soon as they were read and again when the dialog goes.
class AskPassphraseDialog : public QDialog {
    Q_OBJECT

public:
    enum Purpose {
        EncryptWallet = 0,
        UnlockForStaking = 1,
        UnlockWallet = 2,
        ChangePassphrase = 3,
        DecryptWallet = 4,
    };

    AskPassphraseDialog(Purpose purpose, QWidget* parent);
    ~AskPassphraseDialog() override;

    void bindModel(WalletModel* model);
    void accept() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void textChanged();
    void secureClearPassFields();

private:
    // Each outcome box; the boxes have the dialog as parent.
    void showCritical(const QString& title, const QString& text);
    void showCapsLockState();

    Ui_AskPassphraseDialog* form;
    Purpose purpose;
    WalletModel* model = nullptr;
    bool fCapsLockOn = false;
};

#endif
