/*
 * Carries the node's state and the core's messages to the interface without letting either side
 * block the other. One half polls heights and traffic on a timer and receives core signals as
 * queued calls, then passes both on as Qt signals. Its direct queries take the core's locks, and
 * the tryRead ones give up at once when a lock is busy. The other half shows core message boxes
 * and fee questions in a sink that may be bound or unbound while the program runs, moving work
 * from a core thread to the interface thread. Both halves subscribe to the same signal hub in
 * their constructors and must disconnect before they go, because the subscriptions hold raw
 * pointers to them.
 */
#include "qt/clientmodel.h"

#include "chain/blockindex.h"
#include "chain/catchingup.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/reward.h"
#include "chain/warnings.h"
#include "mining/miner.h"
#include "net/alert.h"
#include "net/chainsend.h"
#include "net/peerlist.h"
#include "net/sendqueue.h"
#include "node/optionshelp.h"
#include "rpc/jsonwriter.h"
#include "rpc/rpcblockchain.h"
#include "rpc/rpccommands.h"
#include "rpc/rpcconvert.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/sync.h"
#include "util/testnet.h"
#include "util/time.h"
#include "util/version.h"
#include "wallet/wallet.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

// Read once, when the program is loaded.
const int64_t nProcessStartTime = GetUnixTime();

// The core's handlers: they run on whichever thread fired the hub signal and only queue a call to the model.
void OnPeerCountChanged(ClientModel* model, int nCount) {
    // The slot is looked up by its name at run time, so renaming updateNumConnections or changing
    // its argument type breaks this call without a compile error.
    QMetaObject::invokeMethod(model, "updateNumConnections", Qt::QueuedConnection, Q_ARG(int, nCount));
}

// The hash travels as a QString and the status as an int, because a queued call has to copy its
// arguments and Qt knows these two types without registration.
void NotifyAlertChanged(ClientModel* model, const uint256& hash, ChangeType status) {
    const QString strHash = QString::fromStdString(hash.ToHex());
    DebugLogPrintf("NotifyAlertChanged %s status=%i\n", strHash.toStdString().c_str(), int(status));
    QMetaObject::invokeMethod(model, "updateAlert", Qt::QueuedConnection, Q_ARG(QString, strHash),
                              Q_ARG(int, int(status)));
}

// The text of an error object: its message and code, or the whole object when either is missing or of
// another kind.
std::string ErrorObjectText(const JsonValue& error) {
    // An object with message "Bad key" and code -5 becomes "Bad key (code -5)". The kinds are
    // checked before the getters, so a code sent as text takes the fallback below.
    if (error.kind() == JsonKind::Obj) {
        const JsonValue* pMessage = error.getObject().find("message");
        const JsonValue* pCode = error.getObject().find("code");
        if (pMessage != nullptr && pCode != nullptr && pMessage->kind() == JsonKind::Str &&
            pCode->kind() == JsonKind::Int)
            return pMessage->getStr() + " (code " + std::to_string(pCode->getInt64()) + ")";
    }
    return WriteJsonCompact(error);
}

QString FromUtf8(const std::string& str) { return QString::fromUtf8(str.data(), int(str.size())); }

// False while no application object exists yet; the first test also keeps the second from using a
// null instance.
bool OnInterfaceThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// The timer is a child of the model and goes with it. Starting it before connecting loses nothing,
// since a timeout is delivered only when the event loop runs.
ClientModel::ClientModel(OptionsModel* optionsModel, QObject* parent)
    : QObject(parent), options(optionsModel), pollTimer(new QTimer(this)) {
    pollTimer->setInterval(POLL_INTERVAL_MS);
    pollTimer->start();
    connect(pollTimer, &QTimer::timeout, this, &ClientModel::updateTimer);
    connectCoreSignals();
}

ClientModel::~ClientModel() { disconnectCoreSignals(); }

void ClientModel::connectCoreSignals() {
    using namespace boost::placeholders;
    // The connections are kept because the bound handlers hold a bare pointer to this model, which
    // the hub cannot know to be gone.
    coreConnections.push_back(coreUiSignals.NotifyConnectionCount.connect(boost::bind(OnPeerCountChanged, this, _1)));
    coreConnections.push_back(coreUiSignals.NotifyAlertStatus.connect(boost::bind(NotifyAlertChanged, this, _1, _2)));
}

void ClientModel::disconnectCoreSignals() {
    for (boost::signals2::connection& connection : coreConnections)
        connection.disconnect();
    coreConnections.clear();
}

// Waits for cs_vNodes and not for cs_main, so a long block connection does not hold this query up
// by itself.
int ClientModel::peerCount() const {
    LOCK(cs_vNodes);
    return int(vNodes.size());
}

int ClientModel::chainHeight() const {
    LOCK(cs_main);
    return nBestHeight;
}

QDateTime ClientModel::lastBlockTime() const {
    LOCK(cs_main);
    if (pindexChainTip) return QDateTime::fromSecsSinceEpoch(pindexChainTip->BlockTime());
    return QDateTime::fromSecsSinceEpoch(NO_TIP_BLOCK_TIME);
}

int ClientModel::peersChainHeight() const {
    LOCK(cs_main);
    return PeersChainHeight();
}

bool ClientModel::isCatchingUp() const { return IsCatchingUp(); }

bool ClientModel::onTestNetwork() const { return fTestNet; }

quint64 ClientModel::bytesReceived() const { return TotalBytesReceived(); }

quint64 ClientModel::bytesSent() const { return TotalBytesSent(); }

QString ClientModel::statusBarWarnings() const { return QString::fromStdString(GetWarnings("statusbar")); }

QString ClientModel::fullVersionText() const { return QString::fromStdString(FullVersionString()); }

QString ClientModel::buildDateText() const { return QString::fromStdString(strClientDate); }

QString ClientModel::clientNameText() const { return QString::fromStdString(strClientName); }

QString ClientModel::startupTime() const { return QDateTime::fromSecsSinceEpoch(nProcessStartTime).toString(); }

// Takes cs_main first and the wallet's lock second, both without waiting. The output is written
// only when true is returned, so a caller can keep showing its former value after a false.
bool ClientModel::tryReadStakeWeight(uint64_t* nWeightOut) const {
    CWallet* wallet = pwalletMain;
    if (!wallet) return false;
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return false;
    TRY_LOCK(wallet->cs_wallet, lockWallet);
    if (!lockWallet) return false;
    uint64_t nMinWeight = 0, nMaxWeight = 0, nWeight = 0;
    // The wallet reports three figures; only the last one is handed on.
    wallet->ComputeStakeWeight(nMinWeight, nMaxWeight, nWeight);
    *nWeightOut = nWeight;
    return true;
}

bool ClientModel::tryReadNetworkWeight(uint64_t* nWeightOut) const {
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return false;
    AssertLockHeld(cs_main);
    // An estimate of 1234.9 is stored as 1234. Zero, a negative value and NaN give 0, since NaN
    // fails the comparison with 0 too, and anything from MAX_WEIGHT up is held at that value.
    const double dWeight = EstimateNetStakeWeight();
    // A double beyond the integer's range would not convert.
    constexpr double MAX_WEIGHT = 18446744073709549568.0; // the largest double below 2^64
    *nWeightOut = dWeight > 0 ? (dWeight >= MAX_WEIGHT ? uint64_t(MAX_WEIGHT) : uint64_t(dWeight)) : 0;
    return true;
}

bool ClientModel::tryReadCatchingUp(bool* fCatchingUpOut) const {
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return false;
    *fCatchingUpOut = IsCatchingUp();
    return true;
}

int64_t ClientModel::lastStakeSearchSpan() const { return nLastStakeSearchSpan.load(); }

bool ClientModel::isFlashHourNow() const { return IsFlashHour(uint32_t(GetUnixTime())); }

// The order of the tests matters: the wallet pointer may be null, and a wallet without encryption
// never counts as locked.
bool ClientModel::mainWalletLocked() const {
    CWallet* wallet = pwalletMain;
    return wallet && wallet->IsEncrypted() && wallet->IsLocked();
}

bool ClientModel::anyPeerConnected() const {
    LOCK(cs_vNodes);
    return !vNodes.empty();
}

bool ClientModel::stakingEnabled() { return GetOptionBool("-staking", true); }

int64_t ClientModel::nowSeconds() { return GetUnixTime(); }

QString ClientModel::nodeOptionsHelpText() { return QString::fromStdString(OptionsHelpText()); }

int ClientModel::optionsHelpKeyWidth() { return static_cast<int>(OPTIONS_HELP_KEY_WIDTH); }

// The first word is the method and the rest are its parameters. No words give an empty reply
// without an error, and exceptions of the two kinds caught below become reply text instead of
// reaching the caller.
ClientModel::ConsoleReply ClientModel::executeConsoleCommand(const std::vector<std::string>& vWords) {
    ConsoleReply reply;
    if (vWords.empty()) return reply;
    try {
        // The conversion of the parameters sits inside the try as well, so a parameter of the
        // wrong form is reported in the same way as a command that fails.
        const std::string strMethod = vWords[0];
        const JsonArray params =
            ConvertCliParams(strMethod, std::vector<std::string>(vWords.begin() + 1, vWords.end()));
        const JsonValue result = rpcCommandTable.run(strMethod, params);
        std::string strReply;
        if (result.kind() == JsonKind::Str)
            strReply = result.getStr();
        else if (!result.isNull())
            strReply = WriteJsonReadable(result);
        reply.text = FromUtf8(strReply);
    } catch (const JsonValue& error) {
        // Errors thrown as a bare JsonValue need this handler of their own; the one for
        // std::exception would not catch them.
        reply.fError = true;
        reply.text = FromUtf8(ErrorObjectText(error));
    } catch (const std::exception& e) {
        reply.fError = true;
        reply.text = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    }
    return reply;
}

void ClientModel::updateTimer() {
    // A core thread holding cs_main (connecting blocks, a wallet scan) must never stall the interface: skip this
    // poll and try again on the next one.
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return;
    AssertLockHeld(cs_main);
    // Both heights are read under one hold of cs_main, so they belong to the same moment.
    const int nHeight = nBestHeight;
    const int nPeersHeight = PeersChainHeight();
    // The caches start at 0, so a node still at height 0 with no peer height sends no signal. They
    // hold the values as read, before the peers' height is raised for the signal.
    if (nHeight != nCachedHeight || nPeersHeight != nCachedPeersHeight) {
        nCachedHeight = nHeight;
        nCachedPeersHeight = nPeersHeight;
        // The second figure never falls below the first: at height 120 with peers at 100 the
        // signal carries 120 and 120.
        emit numBlocksChanged(nHeight, std::max(nPeersHeight, nHeight));
    }
    // Sent on each poll that got the lock, whether or not the totals have moved.
    emit bytesChanged(bytesReceived(), bytesSent());
}

void ClientModel::updateNumConnections(int numConnections) { emit numConnectionsChanged(numConnections); }

void ClientModel::updateAlert(QString hash, int status) {
    // Only a new alert opens a message. The call was queued, so the alert may be gone by now; the
    // lookup then gives an empty one and no message is sent.
    if (status == CT_NEW) {
        uint256 hashAlert;
        hashAlert.AssignHex(hash.toStdString());
        const CAlert alert = CAlert::FindByHash(hashAlert);
        if (!alert.IsEmpty()) emit error(tr("Network Alert"), QString::fromStdString(alert.strStatusBar), false);
    }
    // The status bar reads the warnings again on this.
    emit numBlocksChanged(chainHeight(), peersChainHeight());
}

// Subscribes both hub signals to lambdas that hold this object, and puts cs_main on the guarded
// list before the first fee question can arrive.
CoreMessageBridge::CoreMessageBridge(CoreMessageSink* sinkIn, QObject* parent) : QObject(parent), sink(sinkIn) {
    vGuarded.push_back(&cs_main);
    coreConnections.push_back(coreUiSignals.ShowMessageBox.connect(
        [this](const std::string& strMessage, const std::string& strCaption, int nStyle) {
            handleMessage(QString::fromStdString(strMessage), QString::fromStdString(strCaption), nStyle);
        }));
    // The answer returned here goes back through the signal to the code that raised the question.
    // The second argument is not used.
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
    // The atomic pointer is read once, so the null test and the call see the same sink even if
    // setSink runs in between.
    CoreMessageSink* target = sink;
    if (target != nullptr) {
        target->showCoreMessage(caption, message, fModal);
        return;
    }
    // Without a sink the modal flag has no meaning and is dropped; the line reads "caption:
    // message".
    const std::string strLine = caption.toStdString() + ": " + message.toStdString() + "\n";
    DebugLogPrintf("%s", strLine.c_str());
    std::fputs(strLine.c_str(), stderr);
}

void CoreMessageBridge::handleMessage(const QString& message, const QString& caption, int nStyle) {
    const bool fModal = (nStyle & MODAL_STYLE) != 0;
    // Without a sink the text is written at once on the calling thread, which also works before an
    // event loop runs. With one, only the interface thread may go straight on.
    if (sink == nullptr || OnInterfaceThread()) {
        deliverMessage(message, caption, fModal);
        return;
    }
    // Never wait for the interface from a core thread: the box is shown when the interface thread gets to it, in
    // the window of that moment (the log when the window went meanwhile).
    QMetaObject::invokeMethod(
        this, [this, caption, message, fModal] { deliverMessage(message, caption, fModal); }, Qt::QueuedConnection);
}

// The tests run from cheapest to blocking, and their order decides the answer. With nUserTxFee at
// 20000, fees of 9999 and 20000 are accepted unasked while 20001 is put to the user; without a
// sink the answer is no before the amount is looked at.
bool CoreMessageBridge::handleFeeQuestion(qint64 nFeeRequired) {
    if (sink == nullptr) return false;
    if (nFeeRequired < MIN_ASKED_FEE || nFeeRequired <= nUserTxFee) return true;
    // This must come before the blocking call below: a blocking queued call to the thread one is
    // already on would wait for itself forever.
    if (OnInterfaceThread()) {
        CoreMessageSink* target = sink;
        return target != nullptr && target->askFee(nFeeRequired);
    }
    if (holdsGuardedLock()) {
        // The interface thread may be waiting for that very lock: asking would never end.
        DebugLogPrintf("CoreMessageBridge: fee question refused, asked while holding the chain or wallet lock\n");
        return false;
    }
    // The lambda may write to this local by reference only because the blocking call keeps this
    // frame alive until the lambda has run.
    bool fAccepted = false;
    QMetaObject::invokeMethod(
        this,
        [this, nFeeRequired, &fAccepted] {
            // The sink is read again on the interface thread, since the window may have been
            // unbound while the question waited; that counts as a refusal.
            CoreMessageSink* target = sink;
            fAccepted = target != nullptr && target->askFee(nFeeRequired);
        },
        Qt::BlockingQueuedConnection);
    return fAccepted;
}
