// One line of the transaction list: a wallet transaction split into what the list shows (an output received, an
// output paid away, a stake, a payment to self, or a mixed transaction), with its status against the chain.
// Model-side: reads the wallet and the chain, holds no widget.
//
// Locks: fromWalletTx and refreshStatus run with cs_main and then the wallet's cs_wallet held by the caller.
#pragma once

#include "chain/chainstate.h"
#include "util/uint256.h"

#include <cstdint>
#include <string>
#include <vector>

class CWallet;
class CWalletTx;

class TxListStatus {
public:
    // The values are an interface: the list's filter and the table model read them as numbers.
    enum State : int {
        StateConfirmed = 0,      // enough confirmations, or a mined or minted line that has matured
        StateOpenUntilDate = 1,  // not final; open until the time in openFor
        StateOpenForBlocks = 2,  // not final; open for openFor more blocks
        StateOffline = 3,        // received a while ago and no peer has asked for it
        StateUnconfirmed = 4,    // no confirmation
        StateConfirming = 5,     // fewer confirmations than recommended
        StateConflicted = 6,     // conflicts with the chain or the memory pool
        StateImmature = 7,       // mined or minted, in the main chain, not yet mature
        StateMaturesWarning = 8, // immature, and no peer has asked for its block
        StateNotAccepted = 9,    // mined or minted, its block not in the main chain
    };

    bool countsForBalance = false;
    // Height, coinbase last within a block, receive time, position within the transaction: zero-padded so that
    // the text order is that order.
    std::string sortKey;
    int maturesIn = 0;
    State state = StateOffline;
    // Confirmations; -1 when the transaction conflicts with the chain.
    int64_t depth = 0;
    // A transaction not yet final: further blocks, or the Unix time until which it is open.
    int64_t openFor = 0;
    // The best height at the last computation; -1 means never computed.
    int computedAtHeight = -1;
};

class TxListRecord {
public:
    // The values are an interface: the list's filter selects kinds by 1 << kind.
    enum Kind {
        KindOther = 0,
        KindMined = 1,
        KindMinted = 2,
        KindSentToAddress = 3,
        KindSentToScript = 4,
        KindReceivedWithAddress = 5,
        KindReceivedFromScript = 6,
        KindSentToSelf = 7,
    };

    // Confirmations from which a line shows as confirmed.
    static constexpr int RECOMMENDED_CONFIRMATIONS = 5;
    // A transaction older than this that no peer has asked for is shown as offline.
    static constexpr int64_t OFFLINE_SECONDS = 120;

    uint256 hash;
    int64_t time = 0;
    Kind kind = KindOther;
    std::string address;
    std::string note;
    // What left the wallet on this line (zero or negative) and what reached it (zero or positive).
    int64_t debit = 0;
    int64_t credit = 0;
    int partIndex = 0;
    // On a minted line of a stake the wallet did not fund (a side stake paid to it): what reached the wallet, which
    // the line shows as its amount; 0 otherwise. Read when the line is made or its transaction changes, under the
    // locks taken then, so that painting the line never waits for the wallet's lock.
    int64_t foreignCredit = 0;
    TxListStatus status;

    TxListRecord() = default;
    TxListRecord(const uint256& hashIn, int64_t timeIn, Kind kindIn, const std::string& addressIn,
                 const std::string& noteIn, int64_t debitIn, int64_t creditIn)
        : hash(hashIn), time(timeIn), kind(kindIn), address(addressIn), note(noteIn), debit(debitIn), credit(creditIn) {
    }

    // A coinbase is listed only while its block is in the main chain; everything else always.
    static bool isListed(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // The lines of one wallet transaction, with initial statuses. Fills the transaction's caches of debit and
    // change when they are empty.
    static std::vector<TxListRecord> fromWalletTx(const CWallet& wallet, const CWalletTx& wtx)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // The wallet's credit in a transaction it did not fund; 0 when it funded any of it.
    static int64_t foreignCreditOf(const CWallet& wallet, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // Recomputes the status from the wallet transaction and the chain.
    void refreshStatus(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // True when the best height moved since the last computation, or there was none.
    bool statusIsStale() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // The hash as 64 lower-case hex digits, most significant byte first.
    std::string txIdText() const;
};
