#ifndef TOVALINT_QT_CLIENTMODEL_H
#define TOVALINT_QT_CLIENTMODEL_H

#include <QDateTime>
#include <QObject>
#include <QString>

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <vector>

class OptionsModel;
class QTimer;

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
