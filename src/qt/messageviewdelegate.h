#ifndef TOVALINT_QT_MESSAGEVIEWDELEGATE_H
#define TOVALINT_QT_MESSAGEVIEWDELEGATE_H

#include <QStyledItemDelegate>

// Draws a message of a conversation as a bubble: the row's HTML, received messages on the left and sent ones on
// the right, laid out in a document that loads no resource.
class MessageViewDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

#endif
