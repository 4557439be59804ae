#ifndef TOVALINT_QT_HELPMESSAGEBOX_H
#define TOVALINT_QT_HELPMESSAGEBOX_H

#include <QMessageBox>
#include <QString>

namespace GUIUtil {

// The command-line usage of the desktop program: its version and usage line, then (as the detailed text) the
// node's options and the interface's own.
class HelpMessageBox : public QMessageBox {
    Q_OBJECT

public:
    explicit HelpMessageBox(QWidget* parent = nullptr);

    void presentHelp();

private:
    QString usageHeader;
    QString coreOptionsText;
    QString guiOptionsText;
};

} // namespace GUIUtil

#endif
