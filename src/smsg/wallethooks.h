// Secure messaging's answers to the wallet's calls (net/smsghooks.h). An unlock runs the scan of the messages kept
// while the wallet was locked; a key change edits the receiving addresses (smsg/smsglifecycle.h).
#pragma once

#include "net/smsghooks.h"

class CSecureMsgWalletHooks : public CSecureMsgHooks {
public:
    int WalletKeyChanged(const std::string& strAddress, const std::string& strLabel, ChangeType mode) override;
    void WalletUnlocked() override;
};

// Installs the one instance, and the peer handler of the network (smsg/smsgprotocol.h); start-up calls it once,
// at its secure-messaging step, before the network starts (until secure messaging starts, both answer nothing).
void RegisterSecureMsgHooks();
