/*
 * Turns one line of console text into at most one reply signal. The request slot hands the line to
 * RunConsoleLine, which splits it into words with a small state machine, passes them to
 * ClientModel and picks the row's category from the outcome. The splitter keeps nothing between
 * calls, and a line that does not split is answered here without being run.
 */
#include "qt/rpcexecutor.h"

#include "qt/clientmodel.h"

namespace {

// Where the splitter stands between two bytes. IN_WORD also covers a word that is still empty,
// which is how '' comes out as an empty word.
enum SplitState {
    BETWEEN_WORDS = 0,
    IN_WORD = 1,
    IN_SINGLE_QUOTES = 2,
    IN_DOUBLE_QUOTES = 3,
    AFTER_BACKSLASH = 4,
    AFTER_BACKSLASH_IN_DOUBLE_QUOTES = 5,
};

// A carriage return is no break and stays in its word.
bool IsWordBreak(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

// The reply to one line; false when the line has no words, which gets none.
bool RunConsoleLine(const QString& command, int& categoryOut, QString& replyOut) {
    std::vector<std::string> vWords;
    if (!splitConsoleCommand(command.toUtf8().toStdString(), vWords)) {
        categoryOut = CMD_ERROR;
        replyOut = QStringLiteral("Parse error: unbalanced ' or \"");
        return true;
    }
    // The out parameters are left untouched here, so the caller must not use them after false.
    if (vWords.empty()) return false;
    const ClientModel::ConsoleReply reply = ClientModel::executeConsoleCommand(vWords);
    categoryOut = reply.fError ? CMD_ERROR : CMD_REPLY;
    replyOut = reply.text;
    return true;
}

} // namespace

bool splitConsoleCommand(const std::string& strCommand, std::vector<std::string>& vWords) {
    vWords.clear();
    SplitState state = BETWEEN_WORDS;
    std::string strWord;
    for (const char ch : strCommand) {
        switch (state) {
        case BETWEEN_WORDS:
        case IN_WORD:
            if (IsWordBreak(ch)) {
                if (state == IN_WORD) {
                    vWords.push_back(strWord);
                    strWord.clear();
                }
                state = BETWEEN_WORDS;
            } else if (ch == '\'') {
                // Quotes do not clear strWord, so a"b c"d gives the single word ab cd.
                state = IN_SINGLE_QUOTES;
            } else if (ch == '"') {
                state = IN_DOUBLE_QUOTES;
            } else if (ch == '\\') {
                state = AFTER_BACKSLASH;
            } else {
                strWord += ch;
                state = IN_WORD;
            }
            break;
        case IN_SINGLE_QUOTES:
            if (ch == '\'')
                state = IN_WORD;
            else
                strWord += ch;
            break;
        case IN_DOUBLE_QUOTES:
            if (ch == '"')
                state = IN_WORD;
            else if (ch == '\\')
                state = AFTER_BACKSLASH_IN_DOUBLE_QUOTES;
            else
                strWord += ch;
            break;
        case AFTER_BACKSLASH:
            strWord += ch;
            state = IN_WORD;
            break;
        case AFTER_BACKSLASH_IN_DOUBLE_QUOTES:
            if (ch != '"' && ch != '\\') strWord += '\\';
            strWord += ch;
            state = IN_DOUBLE_QUOTES;
            break;
        }
    }
    // The last word has no break after it and is stored here. On a false result vWords may still
    // hold the words completed earlier.
    if (state == IN_WORD) vWords.push_back(strWord);
    return state == BETWEEN_WORDS || state == IN_WORD;
}

bool consoleCommandTakesSecret(const std::vector<std::string>& vWords) {
    if (vWords.empty()) return false;
    // Passphrases, private keys (importprivkey; signrawtransaction's third parameter; sendalert's key).
    static const char* const SECRET_COMMANDS[] = {"walletpassphrase", "walletpassphrasechange", "encryptwallet",
                                                  "importprivkey",    "signrawtransaction",     "sendalert"};
    // Only the first word is compared, exactly and with case; a new command that takes a secret
    // has to be added to this list.
    for (const char* pszCommand : SECRET_COMMANDS)
        if (vWords[0] == pszCommand) return true;
    return false;
}

void RPCExecutor::start() {}

void RPCExecutor::request(QString command) {
    int category = CMD_ERROR;
    QString strReply;
    if (RunConsoleLine(command, category, strReply)) emit reply(category, strReply);
}
