#include "qt/clientmodel.h"

#include "chain/blockindex.h"
#include "chain/catchingup.h"
#include "chain/chainstate.h"
#include "chain/warnings.h"
#include "net/alert.h"
#include "net/chainsend.h"
#include "net/peerlist.h"
#include "net/sendqueue.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/testnet.h"
#include "util/time.h"
#include "util/version.h"

#include <QTimer>

#include <boost/bind/bind.hpp>

#include <algorithm>

namespace {

// Read once, when the program is loaded.
const int64_t nProcessStartTime = GetUnixTime();

// The core's handlers: they run on whichever thread fired the hub signal and only queue a call to the model.
void OnPeerCountChanged(ClientModel* model, int nCount) {
    QMetaObject::invokeMethod(model, "updateNumConnections", Qt::QueuedConnection, Q_ARG(int, nCount));
}

void NotifyAlertChanged(ClientModel* model, const uint256& hash, ChangeType status) {
    const QString strHash = QString::fromStdString(hash.ToHex());
    DebugLogPrintf("NotifyAlertChanged %s status=%i\n", strHash.toStdString().c_str(), int(status));
    QMetaObject::invokeMethod(model, "updateAlert", Qt::QueuedConnection, Q_ARG(QString, strHash),
                              Q_ARG(int, int(status)));
}

} // namespace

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
    coreConnections.push_back(coreUiSignals.NotifyConnectionCount.connect(boost::bind(OnPeerCountChanged, this, _1)));
    coreConnections.push_back(coreUiSignals.NotifyAlertStatus.connect(boost::bind(NotifyAlertChanged, this, _1, _2)));
}

void ClientModel::disconnectCoreSignals() {
    for (boost::signals2::connection& connection : coreConnections)
        connection.disconnect();
    coreConnections.clear();
}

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

void ClientModel::updateTimer() {
    // A core thread holding cs_main (connecting blocks, a wallet scan) must never stall the interface: skip this
    // poll and try again on the next one.
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return;
    AssertLockHeld(cs_main);
    const int nHeight = nBestHeight;
    const int nPeersHeight = PeersChainHeight();
    if (nHeight != nCachedHeight || nPeersHeight != nCachedPeersHeight) {
        nCachedHeight = nHeight;
        nCachedPeersHeight = nPeersHeight;
        emit numBlocksChanged(nHeight, std::max(nPeersHeight, nHeight));
    }
    emit bytesChanged(bytesReceived(), bytesSent());
}

void ClientModel::updateNumConnections(int numConnections) { emit numConnectionsChanged(numConnections); }

void ClientModel::updateAlert(QString hash, int status) {
    if (status == CT_NEW) {
        uint256 hashAlert;
        hashAlert.AssignHex(hash.toStdString());
        const CAlert alert = CAlert::FindByHash(hashAlert);
        if (!alert.IsEmpty()) emit error(tr("Network Alert"), QString::fromStdString(alert.strStatusBar), false);
    }
    // The status bar reads the warnings again on this.
    emit numBlocksChanged(chainHeight(), peersChainHeight());
}
