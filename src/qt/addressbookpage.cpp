/*
 * Shows one book of the shared address table through a sorting and filtering proxy, and turns
 * buttons and menu entries into clipboard copies, signals, dialogs or model edits. The constructor
 * sets up what the use and the book allow; bindModel then attaches the proxy. Until that has
 * happened the table has no selection model, which is why the slots test for one. Rows seen in the
 * view are proxy rows and must be mapped before they index the address table. For choosing,
 * pickAddress runs the page as a modal dialog and done() records the address.
 */
#include "qt/addressbookpage.h"

#include "ui_addressbookpage.h"

#include "qt/addresstablemodel.h"
#include "qt/csvmodelwriter.h"
#include "qt/editaddressdialog.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/qrcodedialog.h"
#include "util/logging.h"

#include <QAction>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <utility>

namespace {

// Column widths of the table, in pixels; the label takes the rest. The address column grows beyond its width when
// the address font needs more for a whole address, so that no address is cut short with an ellipsis.
constexpr int ADDRESS_COLUMN_WIDTH = 320;
constexpr int ADDRESS_TEXT_CHARACTERS = 34; // a Base58 address
constexpr int CELL_MARGIN_CHARACTERS = 3;   // the cell's padding and the sort indicator's room
constexpr int PMKEY_COLUMN_WIDTH = 320;
constexpr int PERCENT_COLUMN_WIDTH = 50;

// Shown as it stands, untranslated, before every new side stake.
const char* const SIDE_STAKE_WARNING =
    "Please Note: Most services such as Exchanges do not currently support receiving\n"
    "side-stakes. If you set your stakes to go to an exchange or other service, they\n"
    "will not credit to your account. Please do not set your stakes to go to a service\n"
    "unless you're sure they support the feature.";

} // namespace

AddressBookPage::AddressBookPage(int useIn, int bookIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::AddressBookPage), use(useIn), book(bookIn) {
    // setupUi also connects the slots named on_..._clicked to the form's buttons by object name,
    // so renaming a button or such a slot breaks the link without a compile error.
    ui->setupUi(this);

    // A chooser accepts on double click, so the same gesture must not open an editor in the cell.
    // A page of the window has nothing to accept and hides the button box.
    if (use == PickAddress) {
        connect(ui->tableView, &QTableView::doubleClicked, this, &QDialog::accept);
        ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ui->tableView->setFocus();
    } else {
        ui->buttonBox->setVisible(false);
    }

    // The look before the first selection. selectionChanged sets the visibility of these buttons
    // again once a row is selected, so a change to which book has which button belongs in both
    // places.
    switch (book) {
    case SendingBook:
        ui->labelExplanation->setVisible(false);
        ui->deleteButton->setVisible(true);
        ui->signMessage->setVisible(false);
        break;
    case ReceivingBook:
        ui->deleteButton->setVisible(false);
        ui->signMessage->setVisible(true);
        break;
    case SideStakeBook:
        ui->labelExplanation->setVisible(false);
        ui->signMessage->setVisible(false);
        ui->verifyMessage->setVisible(false);
        ui->deleteButton->setVisible(true);
        break;
    }

    // Texts are taken from the form's buttons where there is one, so that menu and button read
    // alike in translation.
    auto* copyAddressAction = new QAction(ui->copyToClipboard->text(), this);
    auto* copyPMKeyAction = new QAction(tr("Copy &PM Key"), this);
    auto* copyLabelAction = new QAction(tr("Copy &Label"), this);
    auto* editAction = new QAction(tr("&Edit"), this);
    deleteAction = new QAction(ui->deleteButton->text(), this);
    auto* showQRCodeAction = new QAction(ui->showQRCode->text(), this);
    auto* signMessageAction = new QAction(ui->signMessage->text(), this);
    auto* verifyMessageAction = new QAction(ui->verifyMessage->text(), this);

    contextMenu = new QMenu(this);
    contextMenu->addAction(copyAddressAction);
    // An action left out of the menu still exists as a child of the page, so the connections below
    // can be made for every book and selectionChanged can use deleteAction whether or not the menu
    // holds it.
    if (book == ReceivingBook) contextMenu->addAction(copyPMKeyAction);
    contextMenu->addAction(copyLabelAction);
    contextMenu->addAction(editAction);
    if (book == SendingBook) contextMenu->addAction(deleteAction);
    contextMenu->addSeparator();
    contextMenu->addAction(showQRCodeAction);
    if (book == ReceivingBook) contextMenu->addAction(signMessageAction);
    if (book == SendingBook) contextMenu->addAction(verifyMessageAction);

    connect(copyAddressAction, &QAction::triggered, this, &AddressBookPage::on_copyToClipboard_clicked);
    connect(copyPMKeyAction, &QAction::triggered, this, &AddressBookPage::onCopyPMKeyAction);
    connect(copyLabelAction, &QAction::triggered, this, &AddressBookPage::onCopyLabelAction);
    connect(editAction, &QAction::triggered, this, &AddressBookPage::onEditAction);
    connect(deleteAction, &QAction::triggered, this, &AddressBookPage::on_deleteButton_clicked);
    connect(showQRCodeAction, &QAction::triggered, this, &AddressBookPage::on_showQRCode_clicked);
    connect(signMessageAction, &QAction::triggered, this, &AddressBookPage::on_signMessage_clicked);
    connect(verifyMessageAction, &QAction::triggered, this, &AddressBookPage::on_verifyMessage_clicked);
    connect(ui->tableView, &QWidget::customContextMenuRequested, this, &AddressBookPage::contextualMenu);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

// Frees only the holder of the form's pointers. The widgets, the proxy and the actions are
// children of the page and go with it.
AddressBookPage::~AddressBookPage() { delete ui; }

// The model has to be bound before exec(), or there would be no rows to pick. The address is
// written only on acceptance, so cancelling leaves the caller's text as it was, and done() makes
// sure that an accepted address is not empty.
bool AddressBookPage::pickAddress(QWidget* parent, Book book, AddressTableModel* model, QString* address) {
    if (model == nullptr) return false;
    AddressBookPage page(PickAddress, book, parent);
    page.bindModel(model);
    if (page.exec() != QDialog::Accepted) return false;
    *address = page.chosenAddress();
    return true;
}

void AddressBookPage::bindModel(AddressTableModel* modelIn) {
    model = modelIn;
    if (!model) return;

    proxyModel = new QSortFilterProxyModel(this);
    proxyModel->setSourceModel(model);
    // A row whose label or kind changes moves, appears or disappears by itself when the address
    // table reports the change.
    proxyModel->setDynamicSortFilter(true);
    proxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // The filter looks at the kind text of a row, not at a visible text, so the pages can share
    // one address table. It is a case-insensitive test for containment: no kind text may occur
    // inside another.
    proxyModel->setFilterRole(AddressTableModel::RoleKind);
    switch (book) {
    case SendingBook:
        proxyModel->setFilterFixedString(AddressTableModel::KindTextSending);
        break;
    case ReceivingBook:
        proxyModel->setFilterFixedString(AddressTableModel::KindTextReceiving);
        break;
    case SideStakeBook:
        proxyModel->setFilterFixedString(AddressTableModel::KindTextSideStake);
        break;
    }
    ui->tableView->setModel(proxyModel);
    ui->tableView->sortByColumn(AddressTableModel::LabelColumn, Qt::AscendingOrder);

    // The header has sections only after setModel, so sizing and hiding columns must stay below
    // it.
    QHeaderView* header = ui->tableView->horizontalHeader();
    header->setSectionResizeMode(AddressTableModel::LabelColumn, QHeaderView::Stretch);
    for (int column :
         {AddressTableModel::AddressColumn, AddressTableModel::PmKeyColumn, AddressTableModel::PercentColumn})
        header->setSectionResizeMode(column, QHeaderView::Fixed);
    // Measures 34 + 3 = 37 letters W, a wide letter, in the address font. If a W takes 9 pixels
    // that makes 333, which wins over 320; at 8 pixels it makes 296 and the column stays at 320.
    const int nAddressWidth =
        QFontMetrics(GUIUtil::addressFont())
            .horizontalAdvance(QString(ADDRESS_TEXT_CHARACTERS + CELL_MARGIN_CHARACTERS, QLatin1Char('W')));
    header->resizeSection(AddressTableModel::AddressColumn, std::max(ADDRESS_COLUMN_WIDTH, nAddressWidth));
    header->resizeSection(AddressTableModel::PmKeyColumn, PMKEY_COLUMN_WIDTH);
    header->resizeSection(AddressTableModel::PercentColumn, PERCENT_COLUMN_WIDTH);
    ui->tableView->setColumnHidden(AddressTableModel::PmKeyColumn, book != ReceivingBook);
    ui->tableView->setColumnHidden(AddressTableModel::PercentColumn, book != SideStakeBook);

    // setModel gives the view a new selection model, so this connection has to come after it. The
    // direct call at the end puts the buttons into their state for an empty selection.
    connect(ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddressBookPage::selectionChanged);
    // Connected to the address table after the proxy was, so the proxy has already taken in a new
    // row when selectNewAddress asks it to map one.
    connect(model, &QAbstractItemModel::rowsInserted, this, &AddressBookPage::selectNewAddress);
    selectionChanged();
}

void AddressBookPage::bindOptionsModel(OptionsModel* modelIn) { optionsModel = modelIn; }

void AddressBookPage::selectionChanged() {
    QItemSelectionModel* selection = ui->tableView->selectionModel();
    if (!selection) return;
    const bool fSelected = !selection->selectedRows().isEmpty();
    if (fSelected) {
        // With a selection each book shows and enables its own buttons and hides the others for good.
        const bool fDelete = book != ReceivingBook;
        const bool fSign = book == ReceivingBook;
        const bool fVerify = book == SendingBook;
        for (const auto& [button, fOn] : {std::pair{ui->deleteButton, fDelete}, std::pair{ui->signMessage, fSign},
                                          std::pair{ui->verifyMessage, fVerify}}) {
            button->setEnabled(fOn);
            button->setVisible(fOn);
        }
        deleteAction->setEnabled(fDelete);
    } else {
        // Without a selection the buttons are only greyed, not hidden, so they do not jump about
        // when a selection goes away.
        ui->deleteButton->setEnabled(false);
        ui->signMessage->setEnabled(false);
        ui->verifyMessage->setEnabled(false);
    }
    ui->copyToClipboard->setEnabled(fSelected);
    ui->showQRCode->setEnabled(fSelected);
}

QString AddressBookPage::selectedAddress() const {
    QString address;
    if (QItemSelectionModel* selection = ui->tableView->selectionModel()) {
        for (const QModelIndex& index : selection->selectedRows(AddressTableModel::AddressColumn))
            address = index.data(Qt::DisplayRole).toString();
    }
    return address;
}

void AddressBookPage::on_copyToClipboard_clicked() {
    GUIUtil::copySelectedColumn(ui->tableView, AddressTableModel::AddressColumn);
}

void AddressBookPage::onCopyLabelAction() {
    GUIUtil::copySelectedColumn(ui->tableView, AddressTableModel::LabelColumn);
}

void AddressBookPage::onCopyPMKeyAction() {
    const QString address = GUIUtil::selectedRowText(ui->tableView, AddressTableModel::AddressColumn);
    // readPmKey fills this only when it returns 0. The other results differ just in what is
    // logged; the user gets no message.
    QString key;
    if (model) {
        switch (model->readPmKey(address, key)) {
        case 0:
            break;
        case 1:
            DebugLogPrintf("Error obtaining Key, returned 1 \n");
            break;
        case 2:
            DebugLogPrintf("Error: Wallet reports invalid address. Back to the drawing board \n");
            break;
        case 3:
            DebugLogPrintf("Address does not refer to a key? WTH?\n");
            break;
        case 4:
            DebugLogPrintf("Address not in wallet. Which is weird, since we just right clicked it from our "
                           "wallet. \n");
            break;
        default:
            break;
        }
    }
    // Also after a failure: an empty clipboard cannot be pasted by mistake as someone's key.
    QGuiApplication::clipboard()->setText(key);
}

void AddressBookPage::on_signMessage_clicked() { emit signMessage(selectedAddress()); }

void AddressBookPage::on_verifyMessage_clicked() { emit verifyMessage(selectedAddress()); }

void AddressBookPage::on_showQRCode_clicked() {
    QItemSelectionModel* selection = ui->tableView->selectionModel();
    if (!selection) return;
    for (const QModelIndex& index : selection->selectedRows(AddressTableModel::AddressColumn)) {
        const QString address = index.data(Qt::DisplayRole).toString();
        // EditRole gives the bare label. DisplayRole would hand the text "(no label)" to the QR
        // code dialog for an unnamed address.
        const QString label = index.sibling(index.row(), AddressTableModel::LabelColumn).data(Qt::EditRole).toString();
        // show() returns at once, so the dialog lives on the heap and deletes itself when closed;
        // one still open goes with the page, its parent. Each selected row gets its own dialog.
        auto* dialog = new QRCodeDialog(address, label, book == ReceivingBook, this);
        if (optionsModel) dialog->bindModel(optionsModel);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    }
}

void AddressBookPage::contextualMenu(QPoint point) {
    // A click beside the rows hits no valid index and opens no menu, so the actions start from a
    // row.
    if (ui->tableView->indexAt(point).isValid()) contextMenu->exec(QCursor::pos());
}

void AddressBookPage::onEditAction() {
    QItemSelectionModel* selection = ui->tableView->selectionModel();
    if (!selection || !model) return;
    const QModelIndexList rows = selection->selectedRows();
    if (rows.isEmpty()) return;
    int purpose = EditAddressDialog::EditSending;
    if (book == ReceivingBook) purpose = EditAddressDialog::EditReceiving;
    if (book == SideStakeBook) purpose = EditAddressDialog::EditSideStake;
    EditAddressDialog dialog(purpose, this);
    dialog.bindModel(model);
    // The view counts rows of the sorted and filtered proxy, the edit dialog those of the address
    // table. The first line shown may well be row 7 of the table, so an unmapped number would open
    // another entry.
    dialog.loadEntry(proxyModel->mapToSource(rows.first()).row());
    dialog.exec();
}

void AddressBookPage::on_deleteButton_clicked() {
    QItemSelectionModel* selection = ui->tableView->selectionModel();
    if (!selection) return;
    const QModelIndexList rows = selection->selectedRows();
    if (rows.isEmpty()) return;
    // The view's model is the proxy, which maps the row itself, so a proxy row is right here. Only
    // the first selected row is removed, and the address table may still refuse it.
    ui->tableView->model()->removeRows(rows.first().row(), 1);
}

void AddressBookPage::on_newAddressButton_clicked() {
    if (!model) return;
    int purpose = EditAddressDialog::NewSending;
    if (book == ReceivingBook) purpose = EditAddressDialog::NewReceiving;
    if (book == SideStakeBook) {
        const QMessageBox::StandardButton answer =
            QMessageBox::warning(this, QStringLiteral("Warning"), QString::fromLatin1(SIDE_STAKE_WARNING),
                                 QMessageBox::StandardButtons(QMessageBox::Ok), QMessageBox::Ok);
        // Nothing has been created yet, so leaving here has no effect on the book.
        if (answer != QMessageBox::Ok) return;
        purpose = EditAddressDialog::NewSideStake;
    }
    EditAddressDialog dialog(purpose, this);
    dialog.bindModel(model);
    if (dialog.exec() == QDialog::Accepted) newAddressToSelect = dialog.enteredAddress();
}

// Runs for each insertion the address table reports, whatever caused it. Looking at the first row
// of the range is enough because updateEntry inserts one row at a time.
void AddressBookPage::selectNewAddress(QModelIndex parent, int begin, int /*end*/) {
    if (!proxyModel) return;
    const QModelIndex index = proxyModel->mapFromSource(model->index(begin, AddressTableModel::AddressColumn, parent));
    // The index is invalid when the new row belongs to another book and the proxy filters it out.
    // The remembered text is cleared after a match, so that later insertions leave the user's
    // selection alone.
    if (index.isValid() && index.data(Qt::EditRole).toString() == newAddressToSelect) {
        ui->tableView->setFocus();
        ui->tableView->selectRow(index.row());
        newAddressToSelect.clear();
    }
}

void AddressBookPage::done(int retval) {
    QItemSelectionModel* selection = ui->tableView->selectionModel();
    // A page of the window is never closed by Enter or Escape.
    if (use == ManageAddresses || !selection || !ui->tableView->model()) return;
    // The selection is recorded on cancelling too, so chosenAddress() alone does not tell whether
    // the user accepted.
    for (const QModelIndex& index : selection->selectedRows(AddressTableModel::AddressColumn))
        returnValue = index.data(Qt::DisplayRole).toString();
    // Accepting with no row selected would hand back an empty address; it counts as cancelling
    // instead.
    if (returnValue.isEmpty()) retval = Rejected;
    QDialog::done(retval);
}

void AddressBookPage::exportClicked() {
    const QString fileName =
        GUIUtil::askSaveFileName(this, tr("Export Address Book Data"), QString(), tr("Comma separated file (*.csv)"));
    if (fileName.isEmpty()) return;
    CSVModelWriter writer(fileName);
    // The proxy, not the address table, is exported, so the file holds the rows of this book only.
    writer.bindModel(proxyModel);
    // The titles are written as they stand, untranslated, so that files stay alike across languages.
    writer.addExportColumn(QStringLiteral("Label"), AddressTableModel::LabelColumn, Qt::EditRole);
    // EditRole keeps an empty label empty in the file. The same four columns are asked for in each
    // book, also where the view hides PM Key or Percent.
    writer.addExportColumn(QStringLiteral("Address"), AddressTableModel::AddressColumn, Qt::EditRole);
    writer.addExportColumn(QStringLiteral("PM KEY"), AddressTableModel::PmKeyColumn, Qt::EditRole);
    writer.addExportColumn(QStringLiteral("Percent"), AddressTableModel::PercentColumn, Qt::EditRole);
    if (!writer.writeFile()) {
        QMessageBox::critical(this, tr("Error exporting"), tr("Could not write to file %1.").arg(fileName),
                              QMessageBox::StandardButtons(QMessageBox::Abort), QMessageBox::Abort);
    }
}
