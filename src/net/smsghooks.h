// The calls that secure messaging answers for the layers below it. The wallet tells secure messaging about key
// changes and unlocks through these functions; secure messaging installs its handler at start-up. With no
// handler installed the calls do nothing, as they do while secure messaging is disabled.
#pragma once

#include "util/coreuisignals.h"

#include <string>

class CSecureMsgHooks {
public:
    virtual ~CSecureMsgHooks() = default;
    // A wallet address was added, changed or removed (strLabel is its label); returns 0.
    virtual int WalletKeyChanged(const std::string& strAddress, const std::string& strLabel, ChangeType mode) = 0;
    // The wallet was unlocked: messages kept while it was locked can be read now.
    virtual void WalletUnlocked() = 0;
};

// Installs the handler (null: none) and returns the previous one. Before the threads start and after they stop.
CSecureMsgHooks* SetSecureMsgHooks(CSecureMsgHooks* pHooks);

// Forward to the installed handler; 0, respectively nothing, without one.
int SecureMsgWalletKeyChanged(const std::string& strAddress, const std::string& strLabel, ChangeType mode);
void SecureMsgWalletUnlocked();
