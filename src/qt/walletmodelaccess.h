#ifndef TOVALINT_QT_WALLETMODELACCESS_H
#define TOVALINT_QT_WALLETMODELACCESS_H

#include <QString>
#include <QtGlobal>

#include <functional>

class AddressTableModel;
class OptionsModel;

// The kind of an address text.
enum AddressKind {
    AddressKindPlain = 1,   // a Base58 address
    AddressKindStealth = 2, // a stealth address
};

// What the address and transaction tables ask of the wallet model that makes and owns them. The wallet model
// implements it, and the tables hold this instead of the wallet model, so that the model and its tables do not
// include each other.
class WalletModelAccess {
public:
    virtual ~WalletModelAccess() = default;

    virtual OptionsModel* optionsModel() const = 0;
    virtual AddressTableModel* addressTableModel() const = 0;
    virtual bool isValidAddress(const QString& address) const = 0;
    // Runs the operation with the wallet unlocked for it (the user is asked when it is locked) and locks the wallet
    // again afterwards when it unlocked it; false, without running it, when the wallet stays locked.
    virtual bool runUnlocked(const std::function<void()>& operation) = 0;
};

#endif
