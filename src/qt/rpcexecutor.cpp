#include "qt/rpcexecutor.h"

#include "rpc/jsonwriter.h"
#include "rpc/rpccommands.h"
#include "rpc/rpcconvert.h"

#include <exception>

namespace {

enum SplitState {
    BETWEEN_WORDS = 0,
    IN_WORD = 1,
    IN_SINGLE_QUOTES = 2,
    IN_DOUBLE_QUOTES = 3,
    AFTER_BACKSLASH = 4,
    AFTER_BACKSLASH_IN_DOUBLE_QUOTES = 5,
};

bool IsWordBreak(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

// The text of an error object: its message and code, or the whole object when either is missing or of
// another kind.
std::string ErrorObjectText(const JsonValue& error) {
    if (error.kind() == JsonKind::Obj) {
        const JsonValue* pMessage = error.getObject().find("message");
        const JsonValue* pCode = error.getObject().find("code");
        if (pMessage != nullptr && pCode != nullptr && pMessage->kind() == JsonKind::Str &&
            pCode->kind() == JsonKind::Int)
            return pMessage->getStr() + " (code " + std::to_string(pCode->getInt64()) + ")";
    }
    return WriteJsonCompact(error);
}

// The reply to one line; false when the line has no words, which gets none.
bool RunConsoleLine(const QString& command, int& categoryOut, QString& replyOut) {
    std::vector<std::string> vWords;
    if (!splitConsoleCommand(command.toUtf8().toStdString(), vWords)) {
        categoryOut = CMD_ERROR;
        replyOut = QStringLiteral("Parse error: unbalanced ' or \"");
        return true;
    }
    if (vWords.empty()) return false;
    try {
        const std::string strMethod = vWords[0];
        const JsonArray params =
            ConvertCliParams(strMethod, std::vector<std::string>(vWords.begin() + 1, vWords.end()));
        const JsonValue result = rpcCommandTable.run(strMethod, params);
        std::string strReply;
        if (result.kind() == JsonKind::Str)
            strReply = result.getStr();
        else if (!result.isNull())
            strReply = WriteJsonReadable(result);
        categoryOut = CMD_REPLY;
        replyOut = QString::fromUtf8(strReply.data(), int(strReply.size()));
    } catch (const JsonValue& error) {
        const std::string strError = ErrorObjectText(error);
        categoryOut = CMD_ERROR;
        replyOut = QString::fromUtf8(strError.data(), int(strError.size()));
    } catch (const std::exception& e) {
        categoryOut = CMD_ERROR;
        replyOut = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    }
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
    if (state == IN_WORD) vWords.push_back(strWord);
    return state == BETWEEN_WORDS || state == IN_WORD;
}

bool consoleCommandTakesSecret(const std::vector<std::string>& vWords) {
    if (vWords.empty()) return false;
    // Passphrases, private keys (importprivkey; signrawtransaction's third parameter; sendalert's key).
    static const char* const SECRET_COMMANDS[] = {"walletpassphrase", "walletpassphrasechange", "encryptwallet",
                                                  "importprivkey",    "signrawtransaction",     "sendalert"};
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
