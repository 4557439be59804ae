#include "smsg/smsgsignals.h"

boost::signals2::signal<void(const SecMsgStored&)> SecMsgInboxAdded;
boost::signals2::signal<void(const SecMsgStored&)> SecMsgOutboxAdded;
boost::signals2::signal<void()> SecMsgLockedScanDone;
