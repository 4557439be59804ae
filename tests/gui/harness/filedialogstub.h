#ifndef TOVALINT_TESTS_GUI_HARNESS_FILEDIALOGSTUB_H
#define TOVALINT_TESTS_GUI_HARNESS_FILEDIALOGSTUB_H

#include <QList>
#include <QString>
#include <QUrl>

// What a file dialog was asked.
struct FileDialogCall {
    QString caption, dir, filter;
};

// Answers the save (or open) dialog of the desktop seam with a fixed name, as a person would pick one, and notes
// every time it was asked; an empty answer is a cancelled dialog. The filter it reports as picked is the first of
// the dialog's, unless the test names another. The real dialog is back when the stub ends.
class FileDialogStub {
public:
    enum Kind { Save, Open };

    explicit FileDialogStub(QString answer, QString pickedFilter = QString(), Kind kind = Save);
    ~FileDialogStub();
    FileDialogStub(const FileDialogStub&) = delete;
    FileDialogStub& operator=(const FileDialogStub&) = delete;

    void SetAnswer(const QString& answerIn) { answer = answerIn; }
    const QList<FileDialogCall>& Calls() const { return calls; }
    // The last call; only after at least one.
    const FileDialogCall& LastCall() const { return calls.back(); }

private:
    Kind kind;
    QString answer;
    QString pickedFilter;
    QList<FileDialogCall> calls;
};

// Catches the files the desktop's handler is asked to open, instead of opening them; the real handler is back when
// it ends.
class OpenedFiles {
public:
    OpenedFiles();
    ~OpenedFiles();
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    QList<QUrl> urls;
};

#endif
