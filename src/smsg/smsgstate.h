// The process-wide state of secure messaging that its store, its options file and its cryptography share: the
// running and verbose flags, the receiving addresses with the two options for new ones, and the two locks.
//
// Lock order: cs_main, then the main wallet's cs_wallet, then cs_smsg, then cs_vNodes, cs_smsgDB or the key
// store's cs_KeyStore. cs_smsgDB is never held while cs_smsg is taken.
#pragma once

#include "util/sync.h"
#include "util/threadsafety.h"

#include <atomic>
#include <string>
#include <vector>

// Secure messaging is running: its threads, hooks and file writers act only while it is set.
extern std::atomic<bool> secMsgEnabled;
// -debugsmsg (or -debug): the verbose lines of secure messaging are logged.
extern std::atomic<bool> secMsgVerbose;

// Guards the receiving addresses and the two options below.
extern CRecursiveMutex cs_smsg;
// Guards the shared message database, its opening and closing, and every database handle.
extern CRecursiveMutex cs_smsgDB;

// One receiving address: messages to it are looked for (receive), anonymous ones too (receiveAnon).
struct SecMsgLocalKey {
    std::string address;
    bool receive = false;
    bool receiveAnon = false;

    friend bool operator==(const SecMsgLocalKey&, const SecMsgLocalKey&) = default;
};

// In insertion order: the order of "smsg.ini", then additions at the end; the scan tries them in this order.
extern std::vector<SecMsgLocalKey> secMsgLocalKeys GUARDED_BY(cs_smsg);
// The switches given to addresses that newly enter the wallet's address book; both true at start.
extern bool newAddressRecv GUARDED_BY(cs_smsg);
extern bool newAddressAnon GUARDED_BY(cs_smsg);
