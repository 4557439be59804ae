#include "harness/addressbookchooser.h"

#include "harness/screenshot.h"

#include "qt/addressbookpage.h"
#include "qt/addresstablemodel.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QTableView>
#include <QtTest/QtTest>

AddressBookChooser::AddressBookChooser(const QString& pickIn, const QString& screenshotIn)
    : pick(pickIn), screenshot(screenshotIn) {}

ModalResponder::Answer AddressBookChooser::Answer() {
    return [this](QWidget* modal) {
        auto* page = qobject_cast<AddressBookPage*>(modal);
        auto* table = page ? page->findChild<QTableView*>(QStringLiteral("tableView")) : nullptr;
        if (table == nullptr || table->model() == nullptr) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            return;
        }
        ++nChoosers;
        title = page->windowTitle();
        listed.clear();
        const QAbstractItemModel* rows = table->model();
        int nPickRow = -1;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QString address = rows->index(row, AddressTableModel::AddressColumn).data(Qt::EditRole).toString();
            listed << address;
            if (!pick.isEmpty() && address == pick) nPickRow = row;
        }
        // The rows are placed once the chooser is on the screen.
        (void)QTest::qWaitForWindowExposed(page);
        if (nPickRow >= 0) table->selectRow(nPickRow);
        if (!screenshot.isEmpty()) SaveScreenshot(page, screenshot);
        if (nPickRow < 0) {
            QTest::keyClick(table, Qt::Key_Escape);
        } else {
            const QPoint cell = table->visualRect(rows->index(nPickRow, AddressTableModel::LabelColumn)).center();
            // A widget's double click comes without its press: the press before it is the first click.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        }
        if (page->isVisible()) {
            // The chooser did not close: the test fails instead of waiting for a person.
            fMissed = true;
            page->reject();
        }
    };
}
