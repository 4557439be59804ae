#include "qt/guiutil.h"

#include "qt/ardlumeaddressvalidator.h"
#include "qt/desktopseams.h"
#include "qt/xdgautostart.h"

#include "platform/datadir.h"
#include "util/options.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QWidget>

namespace GUIUtil {

namespace {

constexpr int ADDRESS_EDIT_MAX_LENGTH = 128;

const QString AUTOSTART_ENTRY_NAME = QStringLiteral("tovalint.desktop");

QString ToQString(const boost::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// The cell of the first selected row, or an invalid index.
QModelIndex SelectedCell(QAbstractItemView* view, int column) {
    if (!view || !view->selectionModel()) return QModelIndex();
    const QModelIndexList rows = view->selectionModel()->selectedRows(column);
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

// The entry's path; only writing it makes the autostart folder, so that asking never leaves a folder behind.
QString AutostartEntryPath(bool fCreateFolder) {
    const boost::filesystem::path folder = GetShellFolderPath(platform::UserFolder::STARTUP, fCreateFolder);
    if (folder.empty()) return QString();
    return QDir(ToQString(folder)).filePath(AUTOSTART_ENTRY_NAME);
}

} // namespace

QString formatDateTime(const QDateTime& date) {
    return date.date().toString(QLocale::system().dateFormat(QLocale::ShortFormat)) + QLatin1Char(' ') +
           date.toString(QStringLiteral("hh:mm"));
}

QString formatTimestamp(quint32 nTime) { return formatDateTime(QDateTime::fromSecsSinceEpoch(nTime)); }

QFont addressFont() {
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

void prepareAddressEdit(QLineEdit* widget, QWidget* parent) {
    widget->setMaxLength(ADDRESS_EDIT_MAX_LENGTH);
    widget->setValidator(new ArdlumeAddressValidator(parent));
    widget->setFont(addressFont());
}

QString escapeHtml(const QString& str, bool fMultiLine) {
    QString escaped = str.toHtmlEscaped();
    if (fMultiLine) escaped.replace(QLatin1Char('\n'), QLatin1String("<br>\n"));
    return escaped;
}

QString escapeHtmlStd(const std::string& str, bool fMultiLine) {
    return escapeHtml(QString::fromStdString(str), fMultiLine);
}

QString plainTextToolTip(const QString& text) {
    return QLatin1String("<qt>") + escapeHtml(text, true) + QLatin1String("</qt>");
}

void copySelectedColumn(QAbstractItemView* view, int column, int role) {
    const QModelIndex cell = SelectedCell(view, column);
    if (!cell.isValid()) return;
    QApplication::clipboard()->setText(cell.data(role).toString());
}

QString selectedRowText(QAbstractItemView* view, int column, int role) {
    const QModelIndex cell = SelectedCell(view, column);
    return cell.isValid() ? cell.data(role).toString() : QString();
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut) {
    const QString startFolder =
        dir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : dir;
    QString selectedFilter;
    QString result = RunSaveFileNameDialog(parent, caption, startFolder, filter, &selectedFilter);

    // "Description (*.suffix)": the first suffix of the filter the user picked. Only up to the first blank or
    // bracket, so that a filter of several patterns ("Images (*.png *.PNG)") gives "png", not "png *.PNG".
    static const QRegularExpression filterSuffix(QStringLiteral("^.* \\(\\*\\.([^ )]+)[ )].*$"));
    const QRegularExpressionMatch match = filterSuffix.match(selectedFilter);
    const QString selectedSuffix = match.hasMatch() ? match.captured(1) : QString();

    if (!result.isEmpty() && QFileInfo(result).suffix().isEmpty() && !selectedSuffix.isEmpty()) {
        if (!result.endsWith(QLatin1Char('.'))) result += QLatin1Char('.');
        result += selectedSuffix;
    }
    if (selectedSuffixOut) *selectedSuffixOut = selectedSuffix;
    return result;
}

Qt::ConnectionType crossThreadConnectionType() {
    return QThread::currentThread() != qApp->thread() ? Qt::BlockingQueuedConnection : Qt::DirectConnection;
}

bool windowIsCovered(QWidget* w) {
    const QPoint probes[] = {QPoint(0, 0), QPoint(w->width() - 1, 0), QPoint(0, w->height() - 1),
                             QPoint(w->width() - 1, w->height() - 1), QPoint(w->width() / 2, w->height() / 2)};
    for (const QPoint& probe : probes) {
        QWidget* shown = QApplication::widgetAt(w->mapToGlobal(probe));
        if (!shown || shown->window() != w) return true;
    }
    return false;
}

// A data directory that cannot be had (a -datadir that is gone) is the empty path: then there is nothing to open,
// rather than a file of that name in whatever the working folder is.
void openLogFile() {
    if (GetDataDirectory().empty()) return;
    const QString path = ToQString(GetDataDirectory() / "debug.log");
    if (QFileInfo::exists(path)) OpenLocalFile(QUrl::fromLocalFile(path));
}

void editConfigFile() {
    if (GetDataDirectory().empty()) return;
    const QString path = ToQString(GetDataDirectory() / "zorvconf.txt");
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        // Made empty so that the editor opens a file, not an error; a failure leaves it to the editor to say so.
        if (file.open(QIODevice::ReadWrite | QIODevice::Text)) file.close();
    }
    OpenLocalFile(QUrl::fromLocalFile(path));
}

QString startupShortcutPath() { return AutostartEntryPath(false); }

bool startsOnLogin() {
    const QString path = startupShortcutPath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool setStartOnLogin(bool fWanted) {
    const QString existing = AutostartEntryPath(false);
    if (!existing.isEmpty()) QFile::remove(existing);
    if (!fWanted) return true;
    const QString path = AutostartEntryPath(true);
    if (path.isEmpty()) return false;
    const QString program = QCoreApplication::applicationFilePath();
    const QString text = XdgAutostart::EntryText(QStringLiteral("Tovalint"), program, {QStringLiteral("-min")},
                                                 QFileInfo(program).absolutePath());
    return XdgAutostart::WriteEntry(path, text);
}

} // namespace GUIUtil
