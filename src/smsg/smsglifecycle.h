// Starting and stopping secure messaging, switching it on and off at run time, and the receiving addresses that
// follow the main wallet's address book.
//
// Lock order: cs_main, then the main wallet's cs_wallet, then cs_smsg, then cs_vNodes; cs_smsgDB alone guards the
// database. Start and stop run on the node's start-up and shutdown threads; enable and disable on an RPC thread
// with cs_main and cs_wallet held.
#pragma once

#include "smsg/smsgstate.h"
#include "util/coreuisignals.h"

#include <cstdint>
#include <string>

// How long a stop or a disable waits for both threads to end before it gives up closing the database (the
// threads end within one proof-of-work trial, or one pause, of being woken).
inline constexpr int64_t SMSG_THREAD_END_WAIT_MS = 30000;

// With fDontStart (-nosmsg) logs that it is not started and returns false. Otherwise sets secMsgEnabled, reads
// "smsg.ini", adds the wallet's addresses when it named none, scans the chain for public keys with fScanChain
// (-smsgscanchain), builds the buckets and starts both threads: true when running.
bool StartSecureMessaging(bool fDontStart, bool fScanChain);
// Shutdown: saves "smsg.ini", clears secMsgEnabled, waits for both threads to end and closes the database. The
// previous value of secMsgEnabled.
bool StopSecureMessaging();
// Run time: true when it was off and is now running (receiving addresses from "smsg.ini" again, buckets rebuilt,
// threads started, every connected peer sent "smsgPing" and "smsgPong").
bool SecureMsgEnable();
// Run time: true when it was on and is now off (peers that speak secure messaging told "smsgDisabled", "smsg.ini"
// saved, receiving addresses emptied, the threads ended and the database closed).
bool SecureMsgDisable();

// Appends every own address of the main wallet's address book (in the book's order) that is a key or script
// address of the running network and not yet a receiving address, with both switches on; always 0. Reads the
// address book without taking cs_wallet: its callers run before the wallet is shared or hold cs_wallet.
int SecureMsgAddWalletAddresses() EXCLUSIVE_LOCKS_REQUIRED(cs_smsg);

// The wallet's notice of an address-book change of an own address, after the wallet's installed hook
// (net/smsghooks.h): a new address is appended with the options for new addresses, a deleted one removes its
// first entry, an update changes nothing. Nothing while secure messaging is disabled; always 0.
int SecureMsgApplyWalletKeyChange(const std::string& strAddress, const std::string& strLabel, ChangeType mode)
    LOCKS_EXCLUDED(cs_smsg);
