#ifndef TOVALINT_QT_QVALIDATEDTEXTEDIT_H
#define TOVALINT_QT_QVALIDATEDTEXTEDIT_H

#include <QPlainTextEdit>
#include <QString>

// The plain-text twin of QValidatedLineEdit. An empty field that fails validation shows its error text inside
// itself; the text goes again as soon as the field is valid (for instance on focus), while the user's own text is
// never replaced.
class QValidatedTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit QValidatedTextEdit(QWidget* parent = nullptr);
    void clearInput();

protected:
    void focusInEvent(QFocusEvent* event) override;

public Q_SLOTS:
    void setValid(bool valid);
    void setErrorText(QString errorText);

private Q_SLOTS:
    void markValid();

private:
    QString errorText;
};

#endif
