#ifndef TOVALINT_QT_COINCONTROLTREEWIDGET_H
#define TOVALINT_QT_COINCONTROLTREEWIDGET_H

#include <QTreeWidget>

// The coin list of the coin control dialog: Space ticks or unticks the current row (a partly ticked group becomes
// ticked), and Escape closes the dialog it sits in as its Ok button does, since the choice is kept while ticking.
class CoinControlTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    explicit CoinControlTreeWidget(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

#endif
