#ifndef TOVALINT_QT_DESKTOPSEAMS_H
#define TOVALINT_QT_DESKTOPSEAMS_H

#include <QString>

#include <functional>

class QUrl;
class QWidget;

// Where the interface asks the desktop for something a person answers or sees outside the program: the file
// dialogs and the handler that opens a local file. Each goes through one replaceable function, so that the tests
// answer a dialog or catch an opened file instead of a person; an empty function puts the real one back.
namespace GUIUtil {

using FileNameDialog = std::function<QString(QWidget* parent, const QString& caption, const QString& dir,
                                             const QString& filter, QString* selectedFilter)>;
using LocalFileOpener = std::function<bool(const QUrl& url)>;

void SetSaveFileNameDialog(FileNameDialog dialog);
void SetOpenFileNameDialog(FileNameDialog dialog);
void SetLocalFileOpener(LocalFileOpener opener);

QString RunSaveFileNameDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                              QString* selectedFilter);
QString RunOpenFileNameDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                              QString* selectedFilter);
bool OpenLocalFile(const QUrl& url);

} // namespace GUIUtil

#endif
