#include "qt/desktopseams.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace GUIUtil {

namespace {

// Set and read on the GUI thread only, like the dialogs themselves.
FileNameDialog saveFileNameDialog;
FileNameDialog openFileNameDialog;
LocalFileOpener localFileOpener;

} // namespace

void SetSaveFileNameDialog(FileNameDialog dialog) { saveFileNameDialog = std::move(dialog); }

void SetOpenFileNameDialog(FileNameDialog dialog) { openFileNameDialog = std::move(dialog); }

void SetLocalFileOpener(LocalFileOpener opener) { localFileOpener = std::move(opener); }

QString RunSaveFileNameDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                              QString* selectedFilter) {
    if (saveFileNameDialog) return saveFileNameDialog(parent, caption, dir, filter, selectedFilter);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
}

QString RunOpenFileNameDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                              QString* selectedFilter) {
    if (openFileNameDialog) return openFileNameDialog(parent, caption, dir, filter, selectedFilter);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, selectedFilter);
}

bool OpenLocalFile(const QUrl& url) {
    if (localFileOpener) return localFileOpener(url);
    return QDesktopServices::openUrl(url);
}

} // namespace GUIUtil
