#ifndef TOVALINT_QT_COREMESSAGEBRIDGE_H
#define TOVALINT_QT_COREMESSAGEBRIDGE_H

#include <QObject>
#include <QString>

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <vector>

class CRecursiveMutex;

// Where the core's messages and fee questions are shown: the main window, or a fake in a test. Both are called
// on the interface thread.
class CoreMessageSink {
public:
    virtual ~CoreMessageSink() = default;
    virtual void showCoreMessage(const QString& title, const QString& message, bool modal) = 0;
    // True when the user accepts the fee.
    virtual bool askFee(qint64 nFeeRequired) = 0;
};

// Answers the core's message-box and fee signals on behalf of the interface. A core thread must never wait for
// the interface while it holds cs_main or a wallet's cs_wallet, because the interface thread may at that moment
// be waiting for the same lock: a message from a core thread is therefore always queued (a modal one is still
// shown modal, but the core thread goes on), and a fee question from a core thread that holds one of the guarded
// locks is refused instead of asked. Questions asked on the interface thread itself are answered directly.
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

#endif
