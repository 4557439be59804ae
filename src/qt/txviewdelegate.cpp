#include "qt/txviewdelegate.h"

#include "qt/ardlumeunits.h"
#include "qt/guiutil.h"
#include "qt/transactiontablemodel.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QIcon>
#include <QPainter>

namespace {
const QColor NEGATIVE_COLOUR(255, 0, 0);
const QColor UNCOUNTED_COLOUR(128, 128, 128);
// Space between the icon and the texts, and above and below the texts.
constexpr int TEXT_GAP = 8;
constexpr int TEXT_INSET = 6;
} // namespace

QString TxViewDelegate::amountText(int unit, qint64 amount, bool fCountsForBalance) {
    const QString text = ArdlumeUnits::formatAmountWithUnit(unit, amount, true);
    return fCountsForBalance ? text : QLatin1Char('[') + text + QLatin1Char(']');
}

void TxViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();

    const QRect mainRect = option.rect;
    const QRect decorationRect(mainRect.topLeft(), QSize(ICON_SIZE, ICON_SIZE));
    const int xspace = ICON_SIZE + TEXT_GAP;
    const int halfheight = (mainRect.height() - 2 * TEXT_INSET) / 2;
    const QRect amountRect(mainRect.left() + xspace, mainRect.top() + TEXT_INSET, mainRect.width() - xspace,
                           halfheight);
    const QRect addressRect(mainRect.left() + xspace, mainRect.top() + TEXT_INSET + halfheight,
                            mainRect.width() - xspace, halfheight);

    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    const QDateTime date = index.data(TransactionTableModel::RoleWhen).toDateTime();
    const QString address = index.data(Qt::DisplayRole).toString();
    const qint64 amount = index.data(TransactionTableModel::RoleAmountValue).toLongLong();
    const bool fCounts = index.data(TransactionTableModel::RoleCountsForBalance).toBool();
    const QVariant foreground = index.data(Qt::ForegroundRole);

    icon.paint(painter, decorationRect);

    const QColor textColour = option.palette.color(QPalette::Text);
    QColor addressColour = textColour;
    if (foreground.canConvert<QColor>())
        addressColour = qvariant_cast<QColor>(foreground);
    else if (foreground.canConvert<QBrush>())
        addressColour = qvariant_cast<QBrush>(foreground).color();

    if (fontId >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
        if (!families.isEmpty()) {
            QFont font(families.first(), FONT_POINTS);
            font.setWeight(QFont::Normal);
            painter->setFont(font);
        }
    }

    painter->setPen(addressColour);
    painter->drawText(addressRect, Qt::AlignLeft | Qt::AlignVCenter, address);

    QColor amountColour = textColour;
    if (amount < 0)
        amountColour = NEGATIVE_COLOUR;
    else if (!fCounts)
        amountColour = UNCOUNTED_COLOUR;
    painter->setPen(amountColour);
    painter->drawText(amountRect, Qt::AlignRight | Qt::AlignVCenter, amountText(unit, amount, fCounts));

    painter->setPen(textColour);
    painter->drawText(amountRect, Qt::AlignLeft | Qt::AlignVCenter, GUIUtil::formatDateTime(date));

    painter->restore();
}

QSize TxViewDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(ICON_SIZE, ICON_SIZE);
}
