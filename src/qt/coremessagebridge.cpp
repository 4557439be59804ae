#include "qt/coremessagebridge.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/sync.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>

namespace {

bool OnInterfaceThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

CoreMessageBridge::CoreMessageBridge(CoreMessageSink* sinkIn, QObject* parent) : QObject(parent), sink(sinkIn) {
    vGuarded.push_back(&cs_main);
    coreConnections.push_back(coreUiSignals.ShowMessageBox.connect(
        [this](const std::string& strMessage, const std::string& strCaption, int nStyle) {
            handleMessage(QString::fromStdString(strMessage), QString::fromStdString(strCaption), nStyle);
        }));
    coreConnections.push_back(coreUiSignals.ConfirmFee.connect(
        [this](int64_t nFeeRequired, const std::string&) { return handleFeeQuestion(nFeeRequired); }));
}

CoreMessageBridge::~CoreMessageBridge() {
    for (boost::signals2::connection& connection : coreConnections)
        connection.disconnect();
}

void CoreMessageBridge::setSink(CoreMessageSink* sinkIn) { sink = sinkIn; }

void CoreMessageBridge::guardLock(const CRecursiveMutex* cs) { vGuarded.push_back(cs); }

bool CoreMessageBridge::holdsGuardedLock() const {
    for (const CRecursiveMutex* cs : vGuarded) {
        if (cs->IsHeldByCurrentThread()) return true;
    }
    return false;
}

void CoreMessageBridge::deliverMessage(const QString& message, const QString& caption, bool fModal) {
    CoreMessageSink* target = sink;
    if (target != nullptr) {
        target->showCoreMessage(caption, message, fModal);
        return;
    }
    const std::string strLine = caption.toStdString() + ": " + message.toStdString() + "\n";
    DebugLogPrintf("%s", strLine.c_str());
    std::fputs(strLine.c_str(), stderr);
}

void CoreMessageBridge::handleMessage(const QString& message, const QString& caption, int nStyle) {
    const bool fModal = (nStyle & MODAL_STYLE) != 0;
    if (sink == nullptr || OnInterfaceThread()) {
        deliverMessage(message, caption, fModal);
        return;
    }
    // Never wait for the interface from a core thread: the box is shown when the interface thread gets to it, in
    // the window of that moment (the log when the window went meanwhile).
    QMetaObject::invokeMethod(
        this, [this, caption, message, fModal] { deliverMessage(message, caption, fModal); }, Qt::QueuedConnection);
}

bool CoreMessageBridge::handleFeeQuestion(qint64 nFeeRequired) {
    if (sink == nullptr) return false;
    if (nFeeRequired < MIN_ASKED_FEE || nFeeRequired <= nUserTxFee) return true;
    if (OnInterfaceThread()) {
        CoreMessageSink* target = sink;
        return target != nullptr && target->askFee(nFeeRequired);
    }
    if (holdsGuardedLock()) {
        // The interface thread may be waiting for that very lock: asking would never end.
        DebugLogPrintf("CoreMessageBridge: fee question refused, asked while holding the chain or wallet lock\n");
        return false;
    }
    bool fAccepted = false;
    QMetaObject::invokeMethod(
        this,
        [this, nFeeRequired, &fAccepted] {
            CoreMessageSink* target = sink;
            fAccepted = target != nullptr && target->askFee(nFeeRequired);
        },
        Qt::BlockingQueuedConnection);
    return fAccepted;
}
