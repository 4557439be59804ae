/*
 * Answers the client model's queries from public fields, so that a test decides what a page reads.
 * Writing a field emits nothing: a page that follows the signals sees the change only when it next
 * asks or when the test emits the matching signal, which should come after the write. Some answers
 * share one field, such as the two catching-up reads and the two about peers, so they can't
 * contradict each other.
 */
#ifndef TOVALINT_TESTS_GUI_HARNESS_FAKECLIENTMODEL_H
#define TOVALINT_TESTS_GUI_HARNESS_FAKECLIENTMODEL_H

#include "qt/clientmodel.h"

#include <QDateTime>
#include <QString>
#include <QTimer>

#include <optional>

// A client model whose answers the test sets. Its poll is stopped, so that only the test makes it emit (through
// the signals, which a test may emit itself).
class FakeClientModel : public ClientModel {
public:
    explicit FakeClientModel(OptionsModel* optionsModel = nullptr) : ClientModel(optionsModel) {
        // The base constructor has run by now, so the timers it made are found; findChildren
        // searches the whole tree of children, but a timer made later would not be stopped.
        for (QTimer* timer : findChildren<QTimer*>())
            timer->stop();
    }

    int nPeers = 0;
    int nHeight = 0;
    int nPeersHeight = 0;
    QDateTime lastBlock = QDateTime::fromSecsSinceEpoch(NO_TIP_BLOCK_TIME);
    bool fCatchingUp = false;
    bool fTestNet = false;
    QString strWarnings;
    quint64 nBytesIn = 0;
    quint64 nBytesOut = 0;
    // The staking indicator's reads: no weight read (as without a main wallet), nothing searched.
    std::optional<uint64_t> stakeWeight;
    uint64_t nNetworkWeight = 0;
    int64_t nStakeSearchSpan = 0;
    bool fFlashHour = false;
    bool fMainWalletLocked = false;

    int peerCount() const override { return nPeers; }
    int chainHeight() const override { return nHeight; }
    QDateTime lastBlockTime() const override { return lastBlock; }
    int peersChainHeight() const override { return nPeersHeight; }
    bool isCatchingUp() const override { return fCatchingUp; }
    bool onTestNetwork() const override { return fTestNet; }
    quint64 bytesReceived() const override { return nBytesIn; }
    quint64 bytesSent() const override { return nBytesOut; }
    QString statusBarWarnings() const override { return strWarnings; }
    bool tryReadStakeWeight(uint64_t* nWeightOut) const override {
        // A weight set to 0 still counts as read; only an unset one gives false, and then
        // *nWeightOut keeps what the caller had in it.
        if (!stakeWeight) return false;
        *nWeightOut = *stakeWeight;
        return true;
    }
    bool tryReadNetworkWeight(uint64_t* nWeightOut) const override {
        *nWeightOut = nNetworkWeight;
        return true;
    }
    bool tryReadCatchingUp(bool* fCatchingUpOut) const override {
        *fCatchingUpOut = fCatchingUp;
        return true;
    }
    int64_t lastStakeSearchSpan() const override { return nStakeSearchSpan; }
    bool isFlashHourNow() const override { return fFlashHour; }
    bool mainWalletLocked() const override { return fMainWalletLocked; }
    bool anyPeerConnected() const override { return nPeers > 0; }
};

#endif
