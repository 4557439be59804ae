// The long description of one wallet transaction as an HTML page: status, date, source or counterpart, the
// credit and debit lines, the fee, the net amount, the attached texts, the id, a note on generated coins and,
// with -debug, the raw transaction and its inputs. Model-side: the transaction table model makes the page on
// demand; the details dialog only shows it.
//
// Locks: renderHtml takes cs_main and then the wallet's cs_wallet for the whole page, so every figure on it comes
// from one state of chain and wallet; describeStatus expects its caller to hold both.
#pragma once

#include "chain/chainstate.h"

#include <QObject>
#include <QString>

class CWallet;
class CWalletTx;

class TransactionDesc : public QObject {
    Q_OBJECT

public:
    static QString describeStatus(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // A transaction whose amounts lie outside the money range (which the chain never accepts, but a damaged or
    // hand-edited wallet file can hold) gets the line "Amount out of range" in place of its amounts.
    static QString renderHtml(CWallet* wallet, CWalletTx& wtx);
};
