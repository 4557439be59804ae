#ifndef TOVALINT_QT_RPCCONSOLE_H
#define TOVALINT_QT_RPCCONSOLE_H

#include "qt/rpcexecutor.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class ClientModel;
class QThread;
class Ui_RPCConsole;

// The debug window: the node's information, a console for the commands of the node's command table, and the
// traffic graph with the byte totals. The console's lines run on the executor's own thread, and their replies
// come back as queued signals, so the interface never waits for a command.
class RPCConsole : public QDialog {
    Q_OBJECT

public:
    using MessageClass = ConsoleMessageClass;
    // The history's length: older commands are forgotten.
    static constexpr int CONSOLE_HISTORY = 50;

    explicit RPCConsole(QWidget* parent);
    // Stops the executor's thread and waits for it, so that a command still running cannot outlive the console
    // (or the node and the models it reaches).
    ~RPCConsole() override;

    void bindClientModel(ClientModel* model);

    static QString messageCategoryClass(int category);
    static QString formatByteCount(quint64 bytes);
    const QStringList& commandHistory() const { return history; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

Q_SIGNALS:
    void stopExecutor();
    void cmdRequest(QString command);

private Q_SLOTS:
    void on_lineEdit_returnPressed();
    void on_tabWidget_currentChanged(int index);
    void on_openConfFileButton_clicked();
    void on_openDebugLogfileButton_clicked();
    void on_showCLOptionsButton_clicked();
    void on_sldGraphRange_valueChanged(int value);
    void updateTrafficStats(quint64 totalBytesIn, quint64 totalBytesOut);

public Q_SLOTS:
    void clear();
    void message(int category, const QString& message, bool html);
    void message(int category, const QString& message) { this->message(category, message, false); }
    void setNumConnections(int count);
    void setNumBlocks(int count, int countOfPeers);
    void browseHistory(int offset);
    void scrollToEnd();

private:
    void launchExecutor();
    void applyGraphRange(int mins);

    Ui_RPCConsole* form;
    ClientModel* clientModel = nullptr;
    QStringList history;
    int historyPtr = 0;
    QThread* executorThread = nullptr;
    QPointer<RPCExecutor> executor;
};

#endif
