#include "qt/rpcconsole.h"

#include "qt/clientmodel.h"
#include "qt/guiutil.h"
#include "qt/helpmessagebox.h"
#include "qt/trafficgraphwidget.h"

#include "ui_rpcconsole.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QThread>
#include <QTime>
#include <QUrl>

#include <db.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The range the traffic graph starts with; the slider's first value (6 steps of 5 minutes) agrees.
constexpr int INITIAL_TRAFFIC_GRAPH_MINUTES = 30;
// Minutes per step of the range slider.
constexpr int TRAFFIC_GRAPH_MINUTES_PER_STEP = 5;
// The edge of the row icons, in pixels.
constexpr int CONSOLE_ICON_SIZE = 24;
// The executor thread's name, as the system shows it (at most 15 characters).
const char* const CONSOLE_THREAD_NAME = "tovalint-cons";
// What the echo of a line that holds a secret shows after the command's name.
const char* const HIDDEN_PARAMETERS = " ********";

struct MessageCategory {
    int category;
    const char* pszClass;
    const char* pszIcon;
};

// The last row stands for every other category.
constexpr MessageCategory MESSAGE_CATEGORIES[] = {
    {CMD_REQUEST, "cmd-request", ":/icons/tx_input"},
    {CMD_REPLY, "cmd-reply", ":/icons/tx_output"},
    {CMD_ERROR, "cmd-error", ":/icons/tx_output"},
    {0, "misc", ":/icons/tx_inout"},
};

const MessageCategory& CategoryOf(int category) {
    for (const MessageCategory& entry : MESSAGE_CATEGORIES)
        if (entry.category == category) return entry;
    return MESSAGE_CATEGORIES[std::size(MESSAGE_CATEGORIES) - 1];
}

// Leading blanks of each line as fixed spaces, which the row does not collapse, so that pretty JSON keeps its
// indent.
QString KeepIndent(const QString& escaped) {
    QString result;
    result.reserve(escaped.size());
    bool fLineStart = true;
    for (const QChar ch : escaped) {
        if (fLineStart && ch == QLatin1Char(' ')) {
            result += QStringLiteral("&nbsp;");
            continue;
        }
        fLineStart = ch == QLatin1Char('\n');
        result += ch;
    }
    return result;
}

// The edit's text overwritten, then emptied without an undo step that would bring it back.
void WipeLineEdit(QLineEdit* edit) {
    edit->setText(QString(edit->text().size(), QLatin1Char(' ')));
    edit->setText(QString());
}

} // namespace

RPCConsole::RPCConsole(QWidget* parent) : QDialog(parent), form(new Ui_RPCConsole) {
    form->setupUi(this);
    form->openDebugLogfileButton->setIcon(QIcon(QStringLiteral(":/icons/export")));
    form->showCLOptionsButton->setIcon(QIcon(QStringLiteral(":/icons/options")));
    // The two lines beside the totals are the legend of the graph's curves.
    for (const auto& [line, colour] :
         {std::pair{form->line, QColor(0, 255, 0)}, std::pair{form->line_2, QColor(255, 0, 0)}}) {
        QPalette palette = line->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::Light, colour);
        line->setPalette(palette);
    }

    form->lineEdit->installEventFilter(this);
    form->messagesWidget->installEventFilter(this);
    connect(form->clearButton, &QPushButton::clicked, this, &RPCConsole::clear);
    connect(form->btnClearTrafficGraph, &QPushButton::clicked, form->trafficGraph, &TrafficGraphWidget::clear);

    form->openSSLVersion->setText(QString::fromUtf8(OpenSSL_version(OPENSSL_VERSION)));
    form->berkeleyDBVersion->setText(QString::fromUtf8(db_version(nullptr, nullptr, nullptr)));

    launchExecutor();
    applyGraphRange(INITIAL_TRAFFIC_GRAPH_MINUTES);
    clear();
}

RPCConsole::~RPCConsole() {
    emit stopExecutor();
    executorThread->wait();
    // An executor that was still inside a command when it was told to go can miss its deferred deletion as its
    // thread ends; with the thread gone it is safe to delete here.
    delete executor;
    delete executorThread;
    delete form;
}

void RPCConsole::launchExecutor() {
    executorThread = new QThread;
    executorThread->setObjectName(QString::fromLatin1(CONSOLE_THREAD_NAME));
    executor = new RPCExecutor;
    executor->moveToThread(executorThread);
    connect(executorThread, &QThread::started, executor, &RPCExecutor::start);
    connect(executor, &RPCExecutor::reply, this, qOverload<int, const QString&>(&RPCConsole::message));
    connect(this, &RPCConsole::cmdRequest, executor, &RPCExecutor::request);
    // The executor goes on its own thread, once the thread's loop has ended; the destructor waits for that and
    // then deletes the thread.
    connect(this, &RPCConsole::stopExecutor, executor, &QObject::deleteLater);
    connect(this, &RPCConsole::stopExecutor, executorThread, &QThread::quit);
    executorThread->start();
}

void RPCConsole::bindClientModel(ClientModel* model) {
    clientModel = model;
    form->trafficGraph->bindClientModel(model);
    if (clientModel == nullptr) return;
    connect(clientModel, &ClientModel::numConnectionsChanged, this, &RPCConsole::setNumConnections);
    connect(clientModel, &ClientModel::numBlocksChanged, this, &RPCConsole::setNumBlocks);
    updateTrafficStats(clientModel->bytesReceived(), clientModel->bytesSent());
    connect(clientModel, &ClientModel::bytesChanged, this, &RPCConsole::updateTrafficStats);
    form->clientVersion->setText(clientModel->fullVersionText());
    form->clientName->setText(clientModel->clientNameText());
    form->buildDate->setText(clientModel->buildDateText());
    form->startupTime->setText(clientModel->startupTime());
    setNumConnections(clientModel->peerCount());
    form->isTestNet->setChecked(clientModel->onTestNetwork());
}

QString RPCConsole::messageCategoryClass(int category) { return QString::fromLatin1(CategoryOf(category).pszClass); }

QString RPCConsole::formatByteCount(quint64 bytes) {
    if (bytes < 1024) return tr("%1 B").arg(bytes);
    if (bytes < 1024 * 1024) return tr("%1 KB").arg(bytes / 1024);
    if (bytes < 1024 * 1024 * 1024) return tr("%1 MB").arg(bytes / 1024 / 1024);
    return tr("%1 GB").arg(bytes / 1024 / 1024 / 1024);
}

void RPCConsole::clear() {
    form->messagesWidget->clear();
    form->lineEdit->clear();
    form->lineEdit->setFocus();
    QTextDocument* document = form->messagesWidget->document();
    for (const MessageCategory& entry : MESSAGE_CATEGORIES)
        document->addResource(
            QTextDocument::ImageResource, QUrl(QString::fromLatin1(entry.pszClass)),
            QImage(QString::fromLatin1(entry.pszIcon))
                .scaled(CONSOLE_ICON_SIZE, CONSOLE_ICON_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    document->setDefaultStyleSheet(QStringLiteral(
        "table { }td.time { color: #808080; padding-top: 3px; } td.message { font-family: Monospace; font-size: 12px; "
        "} td.cmd-request { color: #006060; } td.cmd-error { color: red; } b { color: #006060; } "));
    message(CMD_REPLY,
            tr("Welcome to the Tovalint RPC console.") + "<br>" +
                tr("Use up and down arrows to navigate history, and <b>Ctrl-L</b> to clear screen.") + "<br>" +
                tr("Type <b>help</b> for an overview of available commands."),
            true);
}

void RPCConsole::message(int category, const QString& text, bool html) {
    const QString strClass = messageCategoryClass(category);
    QString strRow =
        QStringLiteral("<table><tr><td class=\"time\" width=\"65\" style=\"white-space:nowrap\">") +
        QTime::currentTime().toString() + QStringLiteral("</td><td class=\"icon\" width=\"32\"><img src=\"") +
        strClass + QStringLiteral("\"></td><td class=\"message ") + strClass + QStringLiteral("\" valign=\"middle\">");
    strRow += html ? text : KeepIndent(GUIUtil::escapeHtml(text, true));
    strRow += QStringLiteral("</td></tr></table>");
    form->messagesWidget->append(strRow);
}

void RPCConsole::setNumConnections(int count) { form->numberOfConnections->setText(QString::number(count)); }

void RPCConsole::setNumBlocks(int count, int countOfPeers) {
    form->numberOfBlocks->setText(QString::number(count));
    form->totalBlocks->setText(countOfPeers == 0 ? tr("N/A") : QString::number(countOfPeers));
    if (clientModel != nullptr) form->lastBlockTime->setText(clientModel->lastBlockTime().toString());
}

void RPCConsole::on_lineEdit_returnPressed() {
    const QString strCommand = form->lineEdit->text();
    if (strCommand.isEmpty()) {
        form->lineEdit->clear();
        return;
    }
    // A passphrase or a private key is neither shown nor kept: the echo names the command only, the history
    // skips the line, and the edit forgets it, also for undo.
    std::vector<std::string> vWords;
    splitConsoleCommand(strCommand.toUtf8().toStdString(), vWords);
    const bool fSecret = consoleCommandTakesSecret(vWords);
    WipeLineEdit(form->lineEdit);

    message(CMD_REQUEST, fSecret ? QString::fromStdString(vWords[0]) + QLatin1String(HIDDEN_PARAMETERS) : strCommand);
    emit cmdRequest(strCommand);
    if (!fSecret) {
        history.removeOne(strCommand);
        history.append(strCommand);
        while (history.size() > CONSOLE_HISTORY)
            history.removeFirst();
    }
    historyPtr = history.size();
    scrollToEnd();
}

void RPCConsole::browseHistory(int offset) {
    historyPtr = std::clamp(historyPtr + offset, 0, int(history.size()));
    form->lineEdit->setText(historyPtr < history.size() ? history.at(historyPtr) : QString());
}

void RPCConsole::scrollToEnd() {
    QScrollBar* scrollBar = form->messagesWidget->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
}

void RPCConsole::on_tabWidget_currentChanged(int index) {
    if (form->tabWidget->widget(index) == form->tab_console) form->lineEdit->setFocus();
}

void RPCConsole::on_openConfFileButton_clicked() { GUIUtil::editConfigFile(); }

void RPCConsole::on_openDebugLogfileButton_clicked() { GUIUtil::openLogFile(); }

void RPCConsole::on_showCLOptionsButton_clicked() {
    GUIUtil::HelpMessageBox box(nullptr);
    box.presentHelp();
}

void RPCConsole::on_sldGraphRange_valueChanged(int value) { applyGraphRange(value * TRAFFIC_GRAPH_MINUTES_PER_STEP); }

void RPCConsole::applyGraphRange(int mins) {
    form->trafficGraph->setGraphRangeMins(mins);
    mins = form->trafficGraph->rangeMinutes();
    if (mins < 60)
        form->lblGraphRange->setText(tr("%1 m").arg(mins));
    else if (mins % 60 == 0)
        form->lblGraphRange->setText(tr("%1 h").arg(mins / 60));
    else
        form->lblGraphRange->setText(tr("%1 h %2 m").arg(mins / 60).arg(mins % 60));
}

void RPCConsole::updateTrafficStats(quint64 totalBytesIn, quint64 totalBytesOut) {
    form->lblBytesIn->setText(formatByteCount(totalBytesIn));
    form->lblBytesOut->setText(formatByteCount(totalBytesOut));
}

bool RPCConsole::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
        if (object == form->lineEdit) {
            switch (key) {
            case Qt::Key_Up:
                browseHistory(-1);
                return true;
            case Qt::Key_Down:
                browseHistory(1);
                return true;
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                QApplication::postEvent(form->messagesWidget, new QKeyEvent(*keyEvent));
                return true;
            default:
                break;
            }
        } else if (object == form->messagesWidget) {
            // Typing into the output goes to the input line, and so does a paste.
            const bool fTyped = modifiers == Qt::NoModifier && !keyEvent->text().isEmpty() && key != Qt::Key_Tab;
            const bool fPaste = (modifiers == Qt::ControlModifier && key == Qt::Key_V) ||
                                (modifiers == Qt::ShiftModifier && key == Qt::Key_Insert);
            if (fTyped || fPaste) {
                form->lineEdit->setFocus();
                QApplication::postEvent(form->lineEdit, new QKeyEvent(*keyEvent));
                return true;
            }
        }
    }
    return QDialog::eventFilter(object, event);
}
