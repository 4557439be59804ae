// The three signals by which secure messaging tells the interface about new messages. Handlers run on the
// thread that fires them (the proof-of-work thread, the message-handling thread, an RPC thread or the GUI
// thread), which may hold cs_smsg.
#pragma once

#include "smsg/smsgdb.h"

#include <boost/signals2/signal.hpp>

// A received message was stored in the inbox by a scan that asked for reporting.
extern boost::signals2::signal<void(const SecMsgStored&)> SecMsgInboxAdded;
// The outbox copy of a sent message was stored.
extern boost::signals2::signal<void(const SecMsgStored&)> SecMsgOutboxAdded;
// The messages kept while the wallet was locked have been scanned.
extern boost::signals2::signal<void()> SecMsgLockedScanDone;
