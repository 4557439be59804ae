/*
 * Puts closures into the GUIUtil seams that write into the object that made them, so the object
 * must stay alive until its destructor clears the seam with a null function. Clearing does not
 * bring back an earlier stub, so two for the same seam should not overlap.
 */
#include "harness/filedialogstub.h"

#include "qt/desktopseams.h"

#include <utility>

FileDialogStub::FileDialogStub(QString answerIn, QString pickedFilterIn, Kind kindIn)
    : kind(kindIn), answer(std::move(answerIn)), pickedFilter(std::move(pickedFilterIn)) {
    GUIUtil::FileNameDialog dialog = [this](QWidget*, const QString& caption, const QString& dir, const QString& filter,
                                            QString* selectedFilter) {
        calls << FileDialogCall{caption, dir, filter};
        // As a real dialog, it reports the first filter unless the test picked another.
        if (selectedFilter)
            *selectedFilter = pickedFilter.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : pickedFilter;
        // Read at the time of the call, so SetAnswer also changes what an already installed dialog
        // returns.
        return answer;
    };
    if (kind == Save)
        GUIUtil::SetSaveFileNameDialog(std::move(dialog));
    else
        GUIUtil::SetOpenFileNameDialog(std::move(dialog));
}

FileDialogStub::~FileDialogStub() {
    if (kind == Save)
        GUIUtil::SetSaveFileNameDialog(nullptr);
    else
        GUIUtil::SetOpenFileNameDialog(nullptr);
}

OpenedFiles::OpenedFiles() {
    GUIUtil::SetLocalFileOpener([this](const QUrl& url) {
        urls << url;
        return true;
    });
}

OpenedFiles::~OpenedFiles() { GUIUtil::SetLocalFileOpener(nullptr); }
