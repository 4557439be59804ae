#ifndef TOVALINT_QT_PRICETICKER_H
#define TOVALINT_QT_PRICETICKER_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// The price of one coin in the reference currency ZVQ and in US dollars, asked of the price service's ticker
// resource over HTTPS:
//   request  GET https://<host>/v1/ticker/tovalint/   (no query, no extra headers, no body)
//   reply    2xx, a UTF-8 body of more than 100 characters: a JSON array holding one object whose members
//            "price_zvq" and "price_usd" are decimal numbers written as JSON strings; other members are ignored
// The host is a deployment setting; without one no request is ever sent. All tickers share one network access
// manager. At most one request is on its way at a time, in the whole process, and none leaves within 60 seconds
// of the last, so the stored prices serve in between. A redirect is followed only to https on the same host and
// port, at most three times in a row; any other reply is dropped, as is every transfer error, certificates the
// system does not trust included.
class PriceTicker : public QObject {
    Q_OBJECT

public:
    static constexpr int MIN_REQUEST_INTERVAL_SECONDS = 60;
    static constexpr int MAX_REDIRECTS = 3;
    // A body of at most this many characters is a short error object, not prices.
    static constexpr int SHORT_BODY_CHARACTERS = 100;
    // A reply that takes longer is dropped, so that a silent server cannot hold the one request slot.
    static constexpr int TRANSFER_TIMEOUT_MS = 30000;

    explicit PriceTicker(QObject* parent = nullptr);
    // A request still on its way is abandoned, so that it does not hold the process's request slot.
    ~PriceTicker() override;

    // A host name or address with an optional ":port"; anything else (a scheme, a path, user names) makes no URL.
    void setHost(const QString& host);
    bool hasHost() const { return url.isValid(); }
    QUrl tickerUrl() const { return url; }
    static QUrl tickerUrlFor(const QString& host);

    double zvqPrice() const { return nPriceZvq; }
    double usdPrice() const { return nPriceUsd; }

    // Sends a request when none is on its way and the last left at least 60 seconds ago; true when it sent one.
    bool sendRequest();
    // Handles one finished reply of a request this ticker sent, once.
    void handlePriceReply(QNetworkReply* reply);

    // Reads the two prices from a reply body into the stored ones; a price that is missing, not a string, no
    // number, zero or negative leaves its stored price as it was. False, with nothing read, for a body of 100
    // characters or fewer; true otherwise, also when "price_usd" is missing.
    bool readPrices(const QByteArray& body);

    // Whether a request of this process is still on its way (with its redirects).
    static bool requestPending();

    // The process-wide manager, made on first use on the interface thread and never destroyed.
    static QNetworkAccessManager* networkManager();

signals:
    // After each reply that carried a body to read, and when a request is not sent: the stored prices.
    void pricesChanged(double nPriceZvq, double nPriceUsd);

private:
    void get(const QUrl& target);

    QUrl url;
    QPointer<QNetworkReply> current;
    double nPriceZvq = 0;
    double nPriceUsd = 0;
    int nRedirects = 0;
};

#endif
