#ifndef TOVALINT_QT_XDGAUTOSTART_H
#define TOVALINT_QT_XDGAUTOSTART_H

#include <QString>
#include <QStringList>

// An entry of the XDG autostart folder: a desktop-entry file that the desktop reads at log-in and whose Exec line
// it runs. The executable's path is the program's own and may hold blanks, quotes, "$" or "%": each is quoted
// and escaped by the desktop-entry rules, so that the line starts this program with these arguments and nothing
// else.
namespace XdgAutostart {

// The file's text: type Application, the name, Exec (the program and its arguments) and Path (working folder).
QString EntryText(const QString& name, const QString& program, const QStringList& arguments,
                  const QString& workingFolder);
// One argument of an Exec line, quoted when it needs to be.
QString QuoteExecArgument(const QString& argument);

// Writes the text to path through a temporary file renamed into place, so that a desktop never reads half an
// entry. False when the folder or the file cannot be written.
bool WriteEntry(const QString& path, const QString& text);

} // namespace XdgAutostart

#endif
