#ifndef TOVALINT_QT_SENDCOINSTARGET_H
#define TOVALINT_QT_SENDCOINSTARGET_H

#include <QString>
#include <QtGlobal>

// One recipient of a payment, as the send page, a payment URI and the wallet model pass it along.
struct SendCoinsTarget {
    QString address;     // the pay-to text: a Base58Check address or a stealth address
    QString label;       // the label for the address book
    QString note;        // the short note sent with the payment
    int addressKind = 1; // AddressKind: 1 plain address, 2 stealth address
    qint64 amount = 0;   // base units
};

#endif
