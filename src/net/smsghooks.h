// The calls that secure messaging answers for the layers below it. The wallet tells secure messaging about key
// changes and unlocks through these functions; secure messaging installs its handler at start-up. With no
// handler installed the calls do nothing, as they do while secure messaging is disabled.
#pragma once

#include "chain/spentscripts.h"
#include "util/coreuisignals.h"
#include "util/streams.h"

#include <string>

class CBlock;
class CNetNode;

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

// The peer side of secure messaging. The chain's message processing hands it every command it does not handle
// itself, gives it each peer's send turn and every received block; secure messaging installs its handler when it
// starts. With no handler installed the calls do nothing. All three run on the message-handling thread with
// cs_main held.
class CSecureMsgPeerHooks {
public:
    virtual ~CSecureMsgPeerHooks() = default;
    // A received command that the chain protocol did not take, with its payload; the result is only logged.
    virtual int ReceiveData(CNetNode* pfrom, const std::string& strCommand, CDataStream& vRecv) = 0;
    // The peer's send turn, once its "version" message has been received.
    virtual void SendData(CNetNode* pto) = 0;
    // A "block" message was handled, accepted or not; with the scripts its inputs spent when handling it
    // connected the block (chain/spentscripts.h), else null.
    virtual void ScanBlock(const CBlock& block, const BlockSpentScripts* pvSpentScripts) = 0;
};

// Installs the peer handler (null: none) and returns the previous one.
CSecureMsgPeerHooks* SetSecureMsgPeerHooks(CSecureMsgPeerHooks* pHooks);

// Forward to the installed peer handler; 0, respectively nothing, without one.
int SecureMsgHookReceiveData(CNetNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
void SecureMsgHookSendData(CNetNode* pto);
void SecureMsgHookScanBlock(const CBlock& block, const BlockSpentScripts* pvSpentScripts);
