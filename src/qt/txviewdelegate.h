#ifndef TOVALINT_QT_TXVIEWDELEGATE_H
#define TOVALINT_QT_TXVIEWDELEGATE_H

#include <QAbstractItemDelegate>

// Draws one recent transaction of the overview page in a 64-pixel row: the kind's icon on the left, the amount
// (red when negative, grey and in brackets when it does not count for the balance yet) and the time above, the
// address below.
class TxViewDelegate : public QAbstractItemDelegate {
    Q_OBJECT

public:
    static constexpr int ICON_SIZE = 64;
    static constexpr int FONT_POINTS = 8;

    explicit TxViewDelegate(QObject* parent = nullptr) : QAbstractItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The amount as the row shows it.
    static QString amountText(int unit, qint64 amount, bool fCountsForBalance);

    int unit = 0;
    // The application font of the rows; -1 while it is not loaded, and the view's font is used.
    int fontId = -1;
};

#endif
