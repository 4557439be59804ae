#ifndef TOVALINT_TESTS_GUI_HARNESS_MODALRESPONDER_H
#define TOVALINT_TESTS_GUI_HARNESS_MODALRESPONDER_H

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// What the responder saw of one modal window.
struct SeenModal {
    QString className;    // the window's class, e.g. "QMessageBox"
    QString title;        // window title
    QString text;         // a message box's text (empty for other dialogs)
    QString detailedText; // a message box's detailed text
    QStringList buttons;  // a message box's button texts, in the box's order
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the modal windows that open while it lives, as a person would: a timer finds
// QApplication::activeModalWidget() (also inside the nested event loop of exec()), records the window and answers
// it once. The default answer presses the given standard button of a message box (or, when the box has none, its
// escape button) and rejects any other dialog; a custom answer gets the window instead.
class ModalResponder : public QObject {
    Q_OBJECT

public:
    using Answer = std::function<void(QWidget* modal)>;

    explicit ModalResponder(QMessageBox::StandardButton button = QMessageBox::Ok, QObject* parent = nullptr);
    explicit ModalResponder(Answer answer, QObject* parent = nullptr);

    const QList<SeenModal>& Seen() const { return seen; }

    // Presses the message box's button whose text (without "&") is the given text; false when it has none.
    static bool PressButtonText(QWidget* modal, const QString& text);

private:
    void Poll();

    Answer answer;
    QTimer timer;
    QList<SeenModal> seen;
    QList<QPointer<QWidget>> answered;
};

#endif
