#ifndef TOVALINT_QT_RPCEXECUTOR_H
#define TOVALINT_QT_RPCEXECUTOR_H

#include <QObject>
#include <QString>

#include <string>
#include <vector>

// The kinds of rows of the debug console; the executor's replies are CMD_REPLY or CMD_ERROR, and any other value
// shows as a plain row.
enum ConsoleMessageClass {
    CMD_REQUEST = 2,
    CMD_REPLY = 3,
    CMD_ERROR = 4,
};

// Splits a console line into words as a shell would, byte by byte: blanks, tabs and line feeds part words; single
// quotes keep everything up to the next one; double quotes keep everything but a backslash before a double quote
// or a backslash; a backslash outside quotes keeps the next byte. Quoted stretches join the letters they touch,
// and a pair of quotes alone makes an (empty) word. False for an unclosed quote or a backslash at the end.
bool splitConsoleCommand(const std::string& strCommand, std::vector<std::string>& vWords);

// Whether the command of a split line takes a secret among its parameters (a passphrase, a private key): such a
// line is kept out of the console's history, and its echo shows the command's name only.
bool consoleCommandTakesSecret(const std::vector<std::string>& vWords);

// Runs the console's lines through the node's command table, one at a time, on a thread of its own; it talks to
// the console only through queued signals, so a slow command, or one waiting for the node's locks, never holds
// up the interface.
class RPCExecutor : public QObject {
    Q_OBJECT

Q_SIGNALS:
    // The second argument is the reply's text.
    void reply(int category, QString command);

public Q_SLOTS:
    void start();
    // Exactly one reply for a line that holds at least one word or does not split; none for a line without words.
    void request(QString command);
};

#endif
