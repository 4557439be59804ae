#include "qt/helpmessagebox.h"

#include "qt/clientmodel.h"
#include "util/version.h"

namespace {

// The key column of the interface's options is as wide as the node's.
QString OptionLine(const char* pszKey, const QString& description) {
    return QString::fromLatin1(pszKey).leftJustified(ClientModel::optionsHelpKeyWidth(), QLatin1Char(' ')) +
           description + QLatin1Char('\n');
}

// Em spaces after the header widen the box, which Qt otherwise sizes to the short header alone.
constexpr int WIDENING_EM_SPACES = 50;
// Blanks after the usage line's closing bracket.
constexpr int USAGE_LINE_PADDING = 21;

} // namespace

// Defined with the full name, not inside the namespace: lupdate then files the texts under the context that tr()
// looks them up in, "GUIUtil::HelpMessageBox".
GUIUtil::HelpMessageBox::HelpMessageBox(QWidget* parent) : QMessageBox(parent) {
    usageHeader = tr("Tovalint-Qt") + QLatin1Char(' ') + tr("version") + QLatin1Char(' ') +
                  QString::fromStdString(FullVersionString()) + QLatin1String("\n\n") + tr("Usage:") +
                  QLatin1String("\n  tovalint-qt [") + tr("command-line options") + QLatin1Char(']') +
                  QString(USAGE_LINE_PADDING, QLatin1Char(' ')) + QLatin1Char('\n');
    coreOptionsText = ClientModel::nodeOptionsHelpText();
    guiOptionsText = tr("UI options") + QLatin1String(":\n") +
                     OptionLine("  -lang=<lang>", tr("Set language, for example \"de_DE\" (default: system locale)")) +
                     OptionLine("  -min", tr("Start minimized")) +
                     OptionLine("  -splash", tr("Show splash screen on startup (default: 1)"));

    setWindowTitle(tr("Tovalint-Qt"));
    setTextFormat(Qt::PlainText);
    setText(usageHeader + QString(WIDENING_EM_SPACES, QChar(0x2003)));
    setDetailedText(coreOptionsText + QLatin1Char('\n') + guiOptionsText);
}

void GUIUtil::HelpMessageBox::presentHelp() { exec(); }
