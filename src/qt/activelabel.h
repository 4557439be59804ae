#ifndef TOVALINT_QT_ACTIVELABEL_H
#define TOVALINT_QT_ACTIVELABEL_H

#include <QLabel>

class QEvent;

// A label that acts as a button: the title bar's minimise and close buttons and the wallet's lock indicator.
// It reports the pointer moving over it (again at each move), leaving it, and a released mouse button.
class ActiveLabel : public QLabel {
    Q_OBJECT

public:
    // The text is not shown: every caller sets its picture afterwards.
    explicit ActiveLabel(const QString& text = QString(), QWidget* parent = nullptr);

signals:
    void clicked();
    void hovered();
    void unhovered();

protected:
    bool event(QEvent* e) override;
};

#endif
