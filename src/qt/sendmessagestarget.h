#ifndef TOVALINT_QT_SENDMESSAGESTARGET_H
#define TOVALINT_QT_SENDMESSAGESTARGET_H

#include <QString>

// One recipient of a secure message, as the send-messages dialog hands it to the message model.
struct SendMessagesTarget {
    QString address; // the recipient's address
    QString label;   // the label for the address book
    QString pubkey;  // the recipient's messaging public key, plain Base58
    QString message; // the text to send
};

#endif
