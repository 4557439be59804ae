#ifndef TOVALINT_QT_CLIENTMODEL_H
#define TOVALINT_QT_CLIENTMODEL_H

#include <QDateTime>
#include <QObject>
#include <QString>

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CRecursiveMutex;
class OptionsModel;
class QTimer;

// Where the core's messages and fee questions are shown: the main window, or a fake in a test. Both are called
// on the interface thread.
class CoreMessageSink {
public:
    virtual ~CoreMessageSink() = default;
    virtual void showCoreMessage(const QString& title, const QString& message, bool modal) = 0;
    // True when the user accepts the fee.
    virtual bool askFee(qint64 nFeeRequired) = 0;
};

// The client model's answer to the core's message-box and fee signals, on behalf of the interface. It lives from
// before the node starts (start-up's own boxes go through it) to the end of the program, so the program makes it
// apart from the model proper, which exists only while the node runs. A core thread must never wait for the
// interface while it holds cs_main or a wallet's cs_wallet, because the interface thread may at that moment be
// waiting for the same lock: a message from a core thread is therefore always queued (a modal one is still shown
// modal, but the core thread goes on), and a fee question from a core thread that holds one of the guarded locks
// is refused instead of asked. Questions asked on the interface thread itself are answered directly.
class CoreMessageBridge : public QObject {
    Q_OBJECT

public:
    // Fees below this are accepted without asking.
    static constexpr qint64 MIN_ASKED_FEE = 10000;
    // The style bit that asks for a modal box.
    static constexpr int MODAL_STYLE = 0x40000;

    // sink may be null (no window): messages go to the log and standard error, and every asked fee is refused.
    explicit CoreMessageBridge(CoreMessageSink* sink, QObject* parent = nullptr);
    ~CoreMessageBridge() override;

    // Another sink (null: none) from now on, also for the messages queued before that are still to be shown: the
    // program binds its window once the window exists and unbinds it before the window goes.
    void setSink(CoreMessageSink* sink);

    // A wallet's cs_wallet, which a core thread may hold when it raises a fee question; cs_main always counts.
    void guardLock(const CRecursiveMutex* cs);

    void handleMessage(const QString& message, const QString& caption, int nStyle);
    bool handleFeeQuestion(qint64 nFeeRequired);

private:
    bool holdsGuardedLock() const;
    // Shows a message on the interface thread, in the sink of that moment or the log.
    void deliverMessage(const QString& message, const QString& caption, bool fModal);

    std::atomic<CoreMessageSink*> sink;
    std::vector<const CRecursiveMutex*> vGuarded;
    std::vector<boost::signals2::connection> coreConnections;
};

// The interface's view of the node as a whole: connections, this node's and its peers' chain height, traffic,
// network alerts and the texts of the about box. The hub's connection and alert signals arrive on the core's
// threads and only post a queued call here; a 500 ms poll reads the height and the traffic, and only tries
// cs_main, so the interface never waits for a core thread that holds it. The queries are virtual so that a
// page's test can answer them with a fake.
class ClientModel : public QObject {
    Q_OBJECT

public:
    // The time shown as the last block's before the chain has a tip: 2014-09-01 00:00:00 UTC.
    static constexpr qint64 NO_TIP_BLOCK_TIME = 1409529600;
    static constexpr int POLL_INTERVAL_MS = 500;

    explicit ClientModel(OptionsModel* optionsModel, QObject* parent = nullptr);
    ~ClientModel() override;

    OptionsModel* optionsModel() const { return options; }
    virtual int peerCount() const;
    // These two wait for cs_main.
    virtual int chainHeight() const;
    virtual QDateTime lastBlockTime() const;
    virtual int peersChainHeight() const;
    virtual bool isCatchingUp() const;
    virtual bool onTestNetwork() const;
    virtual quint64 bytesReceived() const;
    virtual quint64 bytesSent() const;
    virtual QString statusBarWarnings() const;
    QString fullVersionText() const;
    QString buildDateText() const;
    QString clientNameText() const;
    QString startupTime() const;

    // What the main window's staking indicator reads. It refreshes on a timer on the interface thread, so every
    // read that needs cs_main or the main wallet's lock only tries them and says when one was busy.
    // The main wallet's stake weight: false (and nothing read) without a main wallet or when cs_main or its
    // cs_wallet is busy.
    virtual bool tryReadStakeWeight(uint64_t* nWeightOut) const;
    // The network's stake weight, truncated to an integer; false when cs_main is busy.
    virtual bool tryReadNetworkWeight(uint64_t* nWeightOut) const;
    // Whether the node is still downloading the chain; false when cs_main is busy.
    virtual bool tryReadCatchingUp(bool* fCatchingUpOut) const;
    // Seconds covered by the staking loop's last search; 0 while it is not searching.
    virtual int64_t lastStakeSearchSpan() const;
    virtual bool isFlashHourNow() const;
    // The main wallet exists, is encrypted and is locked.
    virtual bool mainWalletLocked() const;
    virtual bool anyPeerConnected() const;
    // -staking (on by default); read before any model exists, when the window builds its status bar.
    static bool stakingEnabled();
    // The node's clock in seconds, which tests pin.
    static int64_t nowSeconds();

    // The node's command-line options as its usage text lists them, and the width of that text's key column.
    static QString nodeOptionsHelpText();
    static int optionsHelpKeyWidth();

    // One console command through the node's command table, on the caller's thread (it waits for the locks the
    // command takes): the parameters converted as the command-line client converts them, a text reply as it is,
    // any other reply as indented JSON, nothing for a null one; an error as its message and code.
    struct ConsoleReply {
        bool fError = false;
        QString text;
    };
    static ConsoleReply executeConsoleCommand(const std::vector<std::string>& vWords);

signals:
    void numConnectionsChanged(int count);
    void numBlocksChanged(int count, int countOfPeers);
    void bytesChanged(qulonglong totalBytesIn, qulonglong totalBytesOut);
    void error(QString title, QString message, bool modal);

public slots:
    void updateTimer();
    void updateNumConnections(int numConnections);
    void updateAlert(QString hash, int status);

private:
    void connectCoreSignals();
    void disconnectCoreSignals();

    OptionsModel* options;
    int nCachedHeight = 0;
    int nCachedPeersHeight = 0;
    QTimer* pollTimer;
    std::vector<boost::signals2::connection> coreConnections;
};

#endif
