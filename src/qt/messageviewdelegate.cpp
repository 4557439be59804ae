#include "qt/messageviewdelegate.h"

#include "qt/messagedocument.h"
#include "qt/messagemodel.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>

void MessageViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = opt.widget != nullptr ? opt.widget->style() : QApplication::style();

    const bool fReceived = index.data(MessageModel::RoleType).toInt() == MessageTableRow::TypeReceived;
    MessageDocument doc;
    // The message's own paragraphs carry no alignment of their own: they follow the bubble's side.
    doc.setDefaultTextOption(QTextOption(fReceived ? Qt::AlignLeft : Qt::AlignRight));
    doc.setHtml(QStringLiteral("<p align=\"") + (fReceived ? QStringLiteral("left") : QStringLiteral("right")) +
                QStringLiteral("\" style=\"color:black;\">") + index.data(MessageModel::RoleHtml).toString() +
                QStringLiteral("</p>"));

    opt.text = QString();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    // The text keeps the palette's dark text colour when selected too: the list's selection background is a
    // light tint, on which the highlighted-text colour (white) could not be read.
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::Active, QPalette::Text));

    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    doc.setTextWidth(textRect.right() - textRect.left() + 1);
    painter->save();
    painter->translate(textRect.topLeft());
    painter->setClipRect(textRect.translated(-textRect.topLeft()));
    doc.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize MessageViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    MessageDocument doc;
    doc.setHtml(index.data(MessageModel::RoleHtml).toString());
    doc.setTextWidth(opt.rect.right() - opt.rect.left() + 1);
    return QSize(int(doc.idealWidth()), int(doc.size().height() + 20));
}
