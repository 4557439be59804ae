#ifndef TOVALINT_QT_GUIENTRY_H
#define TOVALINT_QT_GUIENTRY_H

#include <QString>

#include <exception>

class QMessageBox;

// The desktop program's own boxes and exit statuses around the node's start-up and shutdown (the program's main
// is qt/main.cpp).
namespace GuiEntry {

// Exit statuses: 0 after a URI went to a running program, after a normal run and after -loadblock; 1 when the
// data directory is missing, after the usage box, when the node's start-up failed, after a stop the node asked
// for because it cannot go on, and after a runaway exception.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILURE_STATUS = 1;

inline constexpr char RUNAWAY_EXCEPTION_PLACE[] = "Runaway exception";

// Whether -? or --help is among the options.
bool HelpRequested();

// A critical box with OK whose text is shown as plain text (it holds paths and exception reports, never markup);
// made, not shown.
QMessageBox* NewCriticalBox(const QString& title, const QString& text);

// "Error: Specified data directory \"<-datadir>\" does not exist.", untranslated, titled "Tovalint", with OK;
// made, not shown.
QMessageBox* NewDataDirectoryMissingBox(const QString& dataDirOption);

// The runaway box: titled "Runaway exception", the translated fatal-error text, a blank line and the status
// warning (the exception's report), as plain text; made, not shown.
QMessageBox* NewRunawayExceptionBox();

// Logs the exception (nullptr: of unknown type) as a runaway exception, shows the box and ends the process with
// status 1.
[[noreturn]] void ReportRunawayException(const std::exception* pex);

} // namespace GuiEntry

#endif
