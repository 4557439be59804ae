#ifndef TOVALINT_QT_QVALIDATEDLINEEDIT_H
#define TOVALINT_QT_QVALIDATEDLINEEDIT_H

#include <QLineEdit>

// A line edit that can show its text as invalid (a light red background) until the user edits or focuses it.
class QValidatedLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit QValidatedLineEdit(QWidget* parent = nullptr);
    void clearInput();

protected:
    void focusInEvent(QFocusEvent* event) override;

public Q_SLOTS:
    void setValid(bool valid);

private Q_SLOTS:
    void markValid();

private:
    bool valid = true;
};

#endif
