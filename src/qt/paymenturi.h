#ifndef TOVALINT_QT_PAYMENTURI_H
#define TOVALINT_QT_PAYMENTURI_H

#include <QString>

class QUrl;
struct SendCoinsTarget;

// Payment URIs, "tovalint:<address>[?<key>=<value>[&...]]", the one format that links, drops and the hand-off
// from a second start all go through. Keys and values are percent-decoded; "label" and "amount" (in whole coins,
// "." as decimal point, at most 8 decimals, no sign) are read, a key the reader must understand carries the
// prefix "req-" and fails the URI unless it is "req-label" or "req-amount", other keys are ignored, and the last
// of a repeated key wins. The address is not checked here; the send page checks it for the running network.
namespace GUIUtil {

// On success out (when given) holds the address, the label and the amount, with an empty note; on failure out is
// left as it was.
bool parsePaymentUri(const QUrl& uri, SendCoinsTarget* out);
// The same for a text; "tovalint://" (as links are often written) is first read as "tovalint:".
bool parsePaymentUriText(QString uri, SendCoinsTarget* out);

} // namespace GUIUtil

#endif
