#include "qt/guientry.h"

#include "util/logging.h"
#include "util/options.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdlib>

namespace GuiEntry {

namespace {

// The context of the fatal-error text in the catalogues: it belongs to the main window's texts.
constexpr char RUNAWAY_TEXT_CONTEXT[] = "ArdlumeGUI";

} // namespace

QMessageBox* NewCriticalBox(const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    return box;
}

bool HelpRequested() { return mapOptions.count("-?") != 0 || mapOptions.count("--help") != 0; }

QMessageBox* NewDataDirectoryMissingBox(const QString& dataDirOption) {
    return NewCriticalBox(QStringLiteral("Tovalint"),
                          QStringLiteral("Error: Specified data directory \"%1\" does not exist.").arg(dataDirOption));
}

QMessageBox* NewRunawayExceptionBox() {
    const QString text = QCoreApplication::translate(
        RUNAWAY_TEXT_CONTEXT, "A fatal error occurred. Tovalint can no longer continue safely and will quit.");
    return NewCriticalBox(QStringLiteral("Runaway exception"),
                          text + QStringLiteral("\n\n") + QString::fromStdString(GetStatusWarning()));
}

void ReportRunawayException(const std::exception* pex) {
    LogExceptionAndContinue(pex, RUNAWAY_EXCEPTION_PLACE);
    QMessageBox* box = NewRunawayExceptionBox();
    box->exec();
    delete box;
    std::exit(EXIT_FAILURE_STATUS);
}

} // namespace GuiEntry
