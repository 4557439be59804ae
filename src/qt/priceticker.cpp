#include "qt/priceticker.h"

#include "util/time.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

namespace {

const char TICKER_PATH[] = "/v1/ticker/tovalint/";
constexpr int HTTPS_PORT = 443;

// Seconds since 1970 of the last request, unsigned 32-bit as the interval rule compares them; 0 before the first.
uint32_t nLastTickerRequestTime = 0;
// The request of the whole process that is on its way, with its redirects; null when none is.
QPointer<QNetworkReply> pendingReply;

// A price written as a JSON string; 0 for anything else.
double PriceOf(const QJsonObject& object, const char* pszName) {
    const QString text = object.value(QLatin1String(pszName)).toString().trimmed();
    bool fOk = false;
    const double nPrice = text.toDouble(&fOk); // QString::toDouble always reads "." as the decimal point
    // "inf" and "nan" read as numbers too; neither is a price.
    return fOk && std::isfinite(nPrice) ? nPrice : 0;
}

} // namespace

PriceTicker::PriceTicker(QObject* parent) : QObject(parent) {}

PriceTicker::~PriceTicker() {
    if (current.isNull()) return;
    current->disconnect(this);
    if (pendingReply == current) pendingReply.clear();
    current->abort();
    current->deleteLater();
}

QUrl PriceTicker::tickerUrlFor(const QString& host) {
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty()) return QUrl();
    for (const QChar c : trimmed)
        if (c == QLatin1Char('/') || c == QLatin1Char('@') || c == QLatin1Char('?') || c == QLatin1Char('#') ||
            c == QLatin1Char('\\') || c.isSpace())
            return QUrl();
    QUrl result(QLatin1String("https://") + trimmed + QLatin1String(TICKER_PATH), QUrl::StrictMode);
    if (!result.isValid() || result.host().isEmpty()) return QUrl();
    return result;
}

void PriceTicker::setHost(const QString& host) { url = tickerUrlFor(host); }

QNetworkAccessManager* PriceTicker::networkManager() {
    static QNetworkAccessManager* manager = new QNetworkAccessManager();
    return manager;
}

bool PriceTicker::requestPending() { return !pendingReply.isNull(); }

bool PriceTicker::sendRequest() {
    if (!hasHost()) return false;
    const uint32_t nNow = static_cast<uint32_t>(GetUnixTime());
    if (!pendingReply.isNull() || nNow - nLastTickerRequestTime < MIN_REQUEST_INTERVAL_SECONDS) {
        emit pricesChanged(nPriceZvq, nPriceUsd);
        return false;
    }
    nLastTickerRequestTime = nNow;
    nRedirects = 0;
    get(url);
    return true;
}

void PriceTicker::get(const QUrl& target) {
    QNetworkRequest request(target);
    // Redirects are this class's to check: Qt would follow them to any host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(TRANSFER_TIMEOUT_MS);
    QNetworkReply* reply = networkManager()->get(request);
    pendingReply = reply;
    current = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { handlePriceReply(reply); });
}

void PriceTicker::handlePriceReply(QNetworkReply* reply) {
    reply->deleteLater();
    if (pendingReply == reply) pendingReply.clear();
    if (reply->error() != QNetworkReply::NoError) return;

    const int nStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (nStatus >= 200 && nStatus <= 299) {
        if (readPrices(reply->readAll())) emit pricesChanged(nPriceZvq, nPriceUsd);
    } else if (nStatus >= 300 && nStatus <= 399) {
        const QUrl target =
            reply->url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        if (++nRedirects > MAX_REDIRECTS) return;
        if (target.scheme() != QLatin1String("https") || target.host().compare(url.host(), Qt::CaseInsensitive) != 0 ||
            target.port(HTTPS_PORT) != url.port(HTTPS_PORT) || !target.userInfo().isEmpty())
            return;
        get(target);
    }
}

bool PriceTicker::readPrices(const QByteArray& body) {
    const int nZero = body.indexOf('\0');
    QString text = QString::fromUtf8(nZero < 0 ? body : body.left(nZero));
    if (text.size() <= SHORT_BODY_CHARACTERS) return false;
    // The array's brackets go; white space around them first, so that a final line break does not cut the object.
    text = text.trimmed();
    text = text.mid(1, text.size() - 2);
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    if (object.contains(QLatin1String("price_usd"))) {
        const double nZvq = PriceOf(object, "price_zvq");
        if (nZvq > 0) nPriceZvq = nZvq;
        const double nUsd = PriceOf(object, "price_usd");
        if (nUsd > 0) nPriceUsd = nUsd;
    }
    return true;
}
