#include "qt/paymenturi.h"

#include "qt/ardlumeunits.h"
#include "qt/sendcoinstarget.h"

#include <QList>
#include <QPair>
#include <QUrl>
#include <QUrlQuery>

namespace GUIUtil {

namespace {

const QString URI_SCHEME = QStringLiteral("tovalint");
const QString URI_AUTHORITY_PREFIX = QStringLiteral("tovalint://");
const QString REQUIRED_PREFIX = QStringLiteral("req-");

} // namespace

bool parsePaymentUri(const QUrl& uri, SendCoinsTarget* out) {
    if (uri.scheme() != URI_SCHEME) return false;

    SendCoinsTarget result;
    result.address = uri.path(QUrl::FullyDecoded);

    const QList<QPair<QString, QString>> items = QUrlQuery(uri).queryItems(QUrl::FullyDecoded);
    for (QPair<QString, QString> item : items) {
        bool fRequired = false;
        if (item.first.startsWith(REQUIRED_PREFIX)) {
            item.first.remove(0, REQUIRED_PREFIX.size());
            fRequired = true;
        }
        if (item.first == QLatin1String("label")) {
            result.label = item.second;
        } else if (item.first == QLatin1String("amount")) {
            if (item.second.isEmpty()) continue;
            // A payment asks for coins, never gives them back: a signed amount is refused here rather than
            // handed on to the send page as a negative or explicitly positive figure.
            if (item.second.contains(QLatin1Char('-')) || item.second.contains(QLatin1Char('+'))) return false;
            if (!ArdlumeUnits::parseAmount(ArdlumeUnits::Zorv, item.second, &result.amount)) return false;
        } else if (fRequired) {
            return false;
        }
    }

    if (out) *out = result;
    return true;
}

bool parsePaymentUriText(QString uri, SendCoinsTarget* out) {
    if (uri.startsWith(URI_AUTHORITY_PREFIX, Qt::CaseInsensitive))
        uri.replace(0, URI_AUTHORITY_PREFIX.size(), URI_SCHEME + QLatin1Char(':'));
    return parsePaymentUri(QUrl(uri, QUrl::TolerantMode), out);
}

} // namespace GUIUtil
