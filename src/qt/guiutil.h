#ifndef TOVALINT_QT_GUIUTIL_H
#define TOVALINT_QT_GUIUTIL_H

#include <QString>
#include <Qt>

#include <string>

class QAbstractItemView;
class QDateTime;
class QFont;
class QLineEdit;
class QWidget;

// The small services that the windows, pages and dialogs share. The payment-URI parser is in paymenturi.h, the
// rich-text tool-tip filter and the usage box in their own files, the desktop seams in desktopseams.h.
namespace GUIUtil {

// The system locale's short date, a blank and the time as "hh:mm" (00 to 23).
QString formatDateTime(const QDateTime& date);
QString formatTimestamp(quint32 nTime);

// "Monospace", so that a fixed-pitch font stands in where that family is missing.
QFont addressFont();
// At most 128 characters, the Base58 validator (owned by parent) and the address font.
void prepareAddressEdit(QLineEdit* widget, QWidget* parent);

// "&", "<", ">" and the double quote as entities; with fMultiLine every "\n" then becomes "<br>\n".
QString escapeHtml(const QString& str, bool fMultiLine = false);
// The same for a core text, read as UTF-8.
QString escapeHtmlStd(const std::string& str, bool fMultiLine = false);
// A tool tip that shows the text exactly as it is. Any tool tip that holds a text from outside (a label, an
// address, a message, a URI) is composed with this: Qt renders a tool tip that merely looks like rich text as
// markup, so a label such as "<img src=...>" would otherwise become an image.
QString plainTextToolTip(const QString& text);

// The text of the first selected row's cell in column under role: to the clipboard, or returned. Nothing
// happens, and the text is empty, without a view, a selection model or a selected row.
void copySelectedColumn(QAbstractItemView* view, int column, int role = Qt::EditRole);
QString selectedRowText(QAbstractItemView* view, int column, int role = Qt::EditRole);

// The save-file dialog, starting in dir (the documents folder when empty). A chosen name without a suffix of its
// own gets the picked filter's suffix ("Comma separated file (*.csv)" gives csv); selectedSuffixOut (when given)
// receives that suffix. Empty when the user cancels.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut = nullptr);

// For calls from core threads into GUI objects: blocking queued off the GUI thread, direct on it (a blocking
// queued call from the GUI thread to itself would deadlock).
Qt::ConnectionType crossThreadConnectionType();

// Whether any of five probe points (the corners and the centre) of the top-level widget shows another window
// or nothing at all.
bool windowIsCovered(QWidget* w);

// "debug.log" (when it exists) and "zorvconf.txt" (made empty when missing) of the data directory, opened with
// the desktop's handler for local files.
void openLogFile();
void editConfigFile();

// Start on login. Linux desktops start the programs of the XDG autostart folder ($XDG_CONFIG_HOME/autostart,
// else ~/.config/autostart) when the user logs in; the entry "tovalint.desktop" there starts this program with
// -min.
QString startupShortcutPath();
bool startsOnLogin();
// Removes an existing entry, then writes a new one when wanted; false when the entry cannot be written.
bool setStartOnLogin(bool fWanted);

} // namespace GUIUtil

#endif
