#include "qt/coincontroltreewidget.h"

#include <QDialog>
#include <QKeyEvent>

CoinControlTreeWidget::CoinControlTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

void CoinControlTreeWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        if (QTreeWidgetItem* item = currentItem())
            item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Taken here: passed on, the dialog would also reject itself and lose the Ok result.
        event->accept();
        if (QDialog* dialog = qobject_cast<QDialog*>(window())) dialog->done(QDialog::Accepted);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
