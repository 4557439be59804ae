// Labels of the address book and side-stake entries: memory first, then the listeners, then the file.
#include "net/smsghooks.h"
#include "script/base58.h"
#include "script/standard.h"
#include "wallet/sidestakefile.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

namespace {

// The text the files key an address by; a destination that is neither a key id nor a script id gives the text of
// version 0 with an empty payload.
std::string AddressText(const CDestination& dest) { return CBase58Address(dest).Encode(); }

} // namespace

bool CWallet::SetAddressLabel(const CDestination& dest, const std::string& strLabel) {
    ChangeType status;
    bool fOwned;
    {
        LOCK(cs_wallet);
        status = mapAddressBook.count(dest) != 0 ? CT_UPDATED : CT_NEW;
        fOwned = StoreOwnsDestination(*this, dest);
        mapAddressBook[dest] = strLabel;
    }
    const std::string strAddress = AddressText(dest);
    if (fOwned) SecureMsgWalletKeyChanged(strAddress, strLabel, status);
    AddressBookChanged(this, dest, strLabel, fOwned, status);
    if (!fHasFile) return false;
    CWalletDB walletdb(strFileName, "r+", envWallet);
    return walletdb.WriteLabel(strAddress, strLabel);
}

bool CWallet::RemoveAddressLabel(const CDestination& dest) {
    {
        LOCK(cs_wallet);
        mapAddressBook.erase(dest);
    }
    const bool fOwned = StoreOwnsDestination(*this, dest);
    const std::string strAddress = AddressText(dest);
    if (fOwned) SecureMsgWalletKeyChanged(strAddress, "", CT_DELETED);
    AddressBookChanged(this, dest, "", fOwned, CT_DELETED);
    if (!fHasFile) return false;
    CWalletDB walletdb(strFileName, "r+", envWallet);
    return walletdb.EraseLabel(strAddress);
}

bool CWallet::SetSideStakeEntry(const CDestination& dest, const std::string& strLabel, const std::string& strPercent) {
    ChangeType status;
    {
        LOCK(cs_wallet);
        status = mapAddressBook.count(dest) != 0 ? CT_UPDATED : CT_NEW;
        mapAddressBook[dest] = strLabel;
        mapSideStakePercent[dest] = strPercent;
    }
    SideStakeChanged(this, dest, strLabel, strPercent, status);
    // Before start-up made the side-stake wallet there is no file to write to.
    if (pStakeWallet == nullptr) return false;
    CStakeDB stakedb(pStakeWallet->strFileName, "r+", pStakeWallet->envWallet);
    return stakedb.WriteStake(AddressText(dest), strLabel, strPercent);
}

bool CWallet::RemoveSideStakeEntry(const CDestination& dest) {
    {
        LOCK(cs_wallet);
        mapAddressBook.erase(dest);
        mapSideStakePercent.erase(dest);
    }
    SideStakeChanged(this, dest, "", "", CT_DELETED);
    if (pStakeWallet == nullptr) return false;
    CStakeDB stakedb(pStakeWallet->strFileName, "r+", pStakeWallet->envWallet);
    return stakedb.EraseStake(AddressText(dest));
}
