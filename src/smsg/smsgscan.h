// Trying messages against the node's own receiving addresses: a message that one of them opens is copied, still
// encrypted, into the inbox of the message database.
//
// Lock order: cs_main, then the main wallet's cs_wallet, then cs_smsg, then cs_smsgDB or the key store's
// cs_KeyStore.
#pragma once

#include "smsg/smsgmessage.h"
#include "smsg/smsgstate.h"

#include <cstdint>

// The results of SecureMsgScanMessage.
inline constexpr int SMSG_SCAN_DONE = 0;   // tried (whether an address matched or not)
inline constexpr int SMSG_SCAN_FAILED = 1; // the message could not be kept or copied
inline constexpr int SMSG_SCAN_LOCKED = 3; // the main wallet is locked; kept in the bucket's "_01_wl.dat" file

// Tries one message against secMsgLocalKeys in list order and stores a match in the inbox (once per key of the
// inbox); with fReport a newly stored record fires SecMsgInboxAdded.
int SecureMsgScanMessage(const SecMsgHeader& header, const unsigned char* pPayload, uint32_t nPayload, bool fReport);

// Tries every message of every live bucket file again, without reporting: false when secure messaging is
// disabled, the main wallet is locked or there is no store folder. Expired files are deleted.
bool SecureMsgScanBuckets();

// The scan after the wallet was unlocked: the "_01_wl.dat" files are read, their messages tried and the files
// deleted; then SecMsgLockedScanDone fires. 0 done or nothing to do, 1 failed (the files left are read again
// after the next unlock). Called with the wallet's cs_wallet held.
int SecureMsgScanLockedMessages();
