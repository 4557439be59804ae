/*
 * Builds the transaction page: a bar of filter controls above a table, with a row for a custom
 * date range and the total of the accepted rows between them. Each control's signal sets one
 * criterion on a TransactionFilterProxy that sits between the wallet's table model and the view,
 * then has the total computed again. The proxy is made in bindModel, and until then the handlers
 * that filter, focus a row or export return without doing anything. Copying, label editing and the
 * details dialog work on the rows selected in the view and read their values through the table
 * model's roles.
 */
#include "qt/transactionview.h"

#include "qt/addresstablemodel.h"
#include "qt/ardlumeunits.h"
#include "qt/csvmodelwriter.h"
#include "qt/editaddressdialog.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/transactiondescdialog.h"
#include "qt/transactionfilterproxy.h"
#include "qt/transactiontablemodel.h"
#include "qt/txlistrecord.h"
#include "qt/walletmodel.h"

#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QDoubleValidator>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The first column's width: the filter bar and the range row start where the table's second column does.
constexpr int STATUS_COLUMN_WIDTH = 23;
// The date and type widths are lower bounds: bindModel widens these columns when the table's font
// needs more room.
constexpr int DATE_COLUMN_WIDTH = 100;
constexpr int TYPE_COLUMN_WIDTH = 100;
// Room around a cell's text.
constexpr int CELL_PADDING = 16;
constexpr int NOTE_COLUMN_WIDTH = 200;
constexpr int AMOUNT_COLUMN_WIDTH = 100;
constexpr int BOX_WIDTH = 100;
constexpr int TOTAL_WIDTH = 120;
// The custom range first runs from this many days before today through today. Both end days count,
// so 7 gives eight calendar days: on the 15th, the 8th to the 15th.
constexpr int RANGE_DAYS = 7;
const char DATE_FORMAT[] = "dd/MM/yy";

// The address-book kind of a receiving address.
const char RECEIVING_KIND[] = "R";

// Midnight in local time at the start of the date. The date bounds built here, other than the
// proxy's earliest and latest times, go through it.
QDateTime StartOfDay(const QDate& date) { return QDateTime(date, QTime(0, 0)); }

} // namespace

// Starting values are set before the signals are connected at the end, so building the page runs
// none of the filter handlers.
TransactionView::TransactionView(QWidget* parent) : QWidget(parent) {
    setContentsMargins(0, 0, 0, 0);

    auto* hlayout = new QHBoxLayout();
    hlayout->setContentsMargins(0, 0, 0, 0);
    hlayout->setSpacing(0);
    hlayout->addSpacing(STATUS_COLUMN_WIDTH);

    dateWidget = new QComboBox(this);
    dateWidget->setFixedWidth(BOX_WIDTH);
    dateWidget->addItem(tr("All"), All);
    dateWidget->addItem(tr("Today"), Today);
    dateWidget->addItem(tr("This week"), ThisWeek);
    dateWidget->addItem(tr("This month"), ThisMonth);
    dateWidget->addItem(tr("Last month"), LastMonth);
    dateWidget->addItem(tr("This year"), ThisYear);
    dateWidget->addItem(tr("Range..."), Range);
    hlayout->addWidget(dateWidget);

    typeWidget = new QComboBox(this);
    typeWidget->setFixedWidth(BOX_WIDTH);
    // Type choices are stored as bit masks, one bit per record kind, so that one entry can cover
    // several: kinds 1 and 3 would give 2 | 8 = 10. A kind's value has to stay below the bit width
    // of unsigned int for the shift to be defined.
    auto kindBit = [](TxListRecord::Kind kind) { return 1u << kind; };
    typeWidget->addItem(tr("All"), TransactionFilterProxy::ALL_KINDS);
    typeWidget->addItem(tr("Received with"),
                        kindBit(TxListRecord::KindReceivedWithAddress) | kindBit(TxListRecord::KindReceivedFromScript));
    typeWidget->addItem(tr("Sent to"),
                        kindBit(TxListRecord::KindSentToAddress) | kindBit(TxListRecord::KindSentToScript));
    typeWidget->addItem(tr("To yourself"), kindBit(TxListRecord::KindSentToSelf));
    typeWidget->addItem(tr("Minted"), kindBit(TxListRecord::KindMinted));
    typeWidget->addItem(tr("Mined"), kindBit(TxListRecord::KindMined));
    typeWidget->addItem(tr("Other"), kindBit(TxListRecord::KindOther));
    hlayout->addWidget(typeWidget);

    addressWidget = new QLineEdit(this);
    addressWidget->setPlaceholderText(tr("Enter address or label to search"));
    hlayout->addWidget(addressWidget);

    amountWidget = new QLineEdit(this);
    amountWidget->setPlaceholderText(tr("Min amount"));
    amountWidget->setFixedWidth(BOX_WIDTH);
    // The validator limits what can be typed, but textChanged also fires for unfinished input such
    // as an empty field, so changedAmount still has to cope with text that does not parse.
    amountWidget->setValidator(new QDoubleValidator(0, 1e20, 8, this));
    hlayout->addWidget(amountWidget);

    auto* vlayout = new QVBoxLayout(this);
    vlayout->setContentsMargins(0, 0, 0, 0);
    vlayout->setSpacing(0);

    transactionView = new QTableView(this);
    // The filter bar's layout was made without a parent; adding it here hands it to the page's
    // layout, which then owns it.
    vlayout->addLayout(hlayout);

    dateRangeWidget = new QFrame(this);
    dateRangeWidget->setObjectName(QStringLiteral("rangeFrame"));
    dateRangeWidget->setFrameShape(QFrame::Panel);
    dateRangeWidget->setFrameShadow(QFrame::Raised);
    dateRangeWidget->setContentsMargins(1, 1, 1, 1);
    auto* rangeLayout = new QHBoxLayout(dateRangeWidget);
    rangeLayout->setContentsMargins(0, 0, 0, 0);
    rangeLayout->addSpacing(STATUS_COLUMN_WIDTH);
    rangeLabel = new QLabel(tr("Range:"), dateRangeWidget);
    rangeLayout->addWidget(rangeLabel);
    dateFrom = new QDateTimeEdit(dateRangeWidget);
    dateFrom->setDisplayFormat(QLatin1String(DATE_FORMAT));
    dateFrom->setCalendarPopup(true);
    dateFrom->setMinimumWidth(BOX_WIDTH);
    dateFrom->setDate(QDate::currentDate().addDays(-RANGE_DAYS));
    rangeLayout->addWidget(dateFrom);
    toLabel = new QLabel(tr("to"), dateRangeWidget);
    rangeLayout->addWidget(toLabel);
    dateTo = new QDateTimeEdit(dateRangeWidget);
    dateTo->setDisplayFormat(QLatin1String(DATE_FORMAT));
    dateTo->setCalendarPopup(true);
    dateTo->setMinimumWidth(BOX_WIDTH);
    dateTo->setDate(QDate::currentDate());
    rangeLayout->addWidget(dateTo);
    rangeLayout->addStretch();
    rangeLayout->addWidget(new QLabel(tr("Total:"), dateRangeWidget));
    totalLabel = new QLabel(QStringLiteral("0"), dateRangeWidget);
    totalLabel->setFixedWidth(TOTAL_WIDTH);
    totalLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rangeLayout->addWidget(totalLabel);
    vlayout->addWidget(dateRangeWidget);
    // Hides the labels and date fields only. The frame stays visible because it also holds the
    // total.
    showDateRangeInputs(false);

    vlayout->addWidget(transactionView);
    transactionView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    transactionView->setTabKeyNavigation(false);
    // With this policy the view emits customContextMenuRequested, which contextualMenu needs in
    // order to open the menu.
    transactionView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter bar's last space is as wide as the table's scroll bar, so that the fields line up with the
    // columns.
    hlayout->addSpacing(transactionView->verticalScrollBar()->sizeHint().width());

    contextMenu = new QMenu(this);
    contextMenu->addAction(tr("Copy address"), this, &TransactionView::copyAddress);
    contextMenu->addAction(tr("Copy label"), this, &TransactionView::copyLabel);
    contextMenu->addAction(tr("Copy amount"), this, &TransactionView::copyAmount);
    contextMenu->addAction(tr("Copy transaction ID"), this, &TransactionView::copyTxID);
    contextMenu->addAction(tr("Edit label"), this, &TransactionView::editLabel);
    contextMenu->addAction(tr("Show transaction details"), this, &TransactionView::showDetails);

    // activated fires only on a choice by the user, also when the same entry is picked again;
    // setting the index from code does not run these handlers.
    connect(dateWidget, qOverload<int>(&QComboBox::activated), this, &TransactionView::chooseDate);
    connect(typeWidget, qOverload<int>(&QComboBox::activated), this, &TransactionView::chooseType);
    connect(addressWidget, &QLineEdit::textChanged, this, &TransactionView::changedPrefix);
    connect(amountWidget, &QLineEdit::textChanged, this, &TransactionView::changedAmount);
    connect(transactionView, &QTableView::doubleClicked, this, &TransactionView::doubleClicked);
    connect(transactionView, &QTableView::customContextMenuRequested, this, &TransactionView::contextualMenu);
    connect(dateFrom, &QDateTimeEdit::dateChanged, this, &TransactionView::dateRangeChanged);
    connect(dateTo, &QDateTimeEdit::dateChanged, this, &TransactionView::dateRangeChanged);
}

// Puts the filtering proxy between the wallet's table and the view. With a null model, or one
// without a transaction table, only the pointer is stored and the proxy and view stay as they
// were.
void TransactionView::bindModel(WalletModel* walletModel) {
    model = walletModel;
    if (model == nullptr || model->transactionTableModel() == nullptr) return;
    transactionProxyModel = new TransactionFilterProxy(this);
    transactionProxyModel->setSourceModel(model->transactionTableModel());
    // Keeps rows filtered and sorted as the source table changes, without a new call from this
    // page.
    transactionProxyModel->setDynamicSortFilter(true);
    transactionProxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    transactionProxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Rows are compared by the source's EditRole values; the proxy would otherwise sort by the
    // display text.
    transactionProxyModel->setSortRole(Qt::EditRole);

    // This has to come before the header is set up, since the header has no sections to size until
    // the view has a model. It also gives the view the selection model that editLabel and
    // showDetails check for.
    transactionView->setModel(transactionProxyModel);
    transactionView->setAlternatingRowColors(true);
    transactionView->setSelectionBehavior(QAbstractItemView::SelectRows);
    transactionView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    transactionView->setSortingEnabled(true);
    transactionView->sortByColumn(TransactionTableModel::DateColumn, Qt::DescendingOrder);
    transactionView->verticalHeader()->hide();

    QHeaderView* header = transactionView->horizontalHeader();
    header->resizeSection(TransactionTableModel::StatusColumn, STATUS_COLUMN_WIDTH);
    // At least the widths of the design, and wide enough for the locale's date and the longest kind in the
    // table's font, so that a person reads them whole; measured once, since sizing to the contents of every row
    // would read each of them.
    const QFontMetrics metrics(transactionView->font());
    // A sample with two digits in the day, month, hour and minute, to stand for a wide date in the
    // locale's format.
    const QString longestDate = GUIUtil::formatDateTime(QDateTime(QDate(2000, 12, 28), QTime(23, 58)));
    int typeWidth = 0;
    for (const QString& type : {tr("Received with"), tr("Sent to"), tr("Payment to yourself"), tr("Minted")})
        typeWidth = qMax(typeWidth, metrics.horizontalAdvance(type));
    // For example, a date 130 pixels wide gives a column of 146, while one of 80 would need only
    // 96 and so gets the minimum of 100.
    header->resizeSection(TransactionTableModel::DateColumn,
                          qMax(DATE_COLUMN_WIDTH, metrics.horizontalAdvance(longestDate) + CELL_PADDING));
    header->resizeSection(TransactionTableModel::TypeColumn, qMax(TYPE_COLUMN_WIDTH, typeWidth + CELL_PADDING));
    // The address column takes whatever width the other columns leave, so it grows and shrinks
    // with the window.
    header->setSectionResizeMode(TransactionTableModel::AddressColumn, QHeaderView::Stretch);
    header->resizeSection(TransactionTableModel::NoteColumn, NOTE_COLUMN_WIDTH);
    header->resizeSection(TransactionTableModel::AmountColumn, AMOUNT_COLUMN_WIDTH);

    transactionProxyModel->filterByMinAmount(0);
    updateTotal();
}

// The total is fetched from the proxy on demand, so a handler that changes a criterion must call
// this after the proxy has received it, or the old sum stays on screen. Without a proxy it shows
// zero.
void TransactionView::updateTotal() {
    const qint64 total = transactionProxyModel != nullptr ? transactionProxyModel->acceptedTotal() : 0;
    totalLabel->setText(ArdlumeUnits::formatAmount(ArdlumeUnits::Zorv, total, false, 8));
}

void TransactionView::showDateRangeInputs(bool fShow) {
    for (QWidget* w : {static_cast<QWidget*>(rangeLabel), static_cast<QWidget*>(dateFrom),
                       static_cast<QWidget*>(toLabel), static_cast<QWidget*>(dateTo)})
        w->setVisible(fShow);
}

// Turns a preset into time bounds. today is a parameter, so the result does not depend on the
// clock. Both pointers must be valid. For Range or an unknown choice it returns false with *to
// already set to the latest time and *from untouched, so the caller must not use the bounds then.
bool TransactionView::dateRangeFor(int choice, const QDate& today, QDateTime* from, QDateTime* to) {
    const QDate firstOfMonth(today.year(), today.month(), 1);
    *to = TransactionFilterProxy::latestTime;
    switch (choice) {
    case All:
        *from = TransactionFilterProxy::earliestTime;
        return true;
    case Today:
        *from = StartOfDay(today);
        return true;
    // On Wednesday the 15th, dayOfWeek is 3, so 1 - 3 = -2 days leads back to Monday the 13th; on
    // a Monday the offset is 0.
    case ThisWeek:
        *from = StartOfDay(today.addDays(1 - today.dayOfWeek())); // Qt counts Monday as day 1
        return true;
    case ThisMonth:
        *from = StartOfDay(firstOfMonth);
        return true;
    // The only preset with an upper bound of its own, the midnight that begins the current month.
    // In May it runs from 1 April to 1 May; in January addMonths steps back to 1 December of the
    // year before.
    case LastMonth:
        *from = StartOfDay(firstOfMonth.addMonths(-1));
        *to = StartOfDay(firstOfMonth);
        return true;
    case ThisYear:
        *from = StartOfDay(QDate(today.year(), 1, 1));
        return true;
    default:
        return false;
    }
}

// idx is the position in the box, while the preset is the item's data, so entries can be reordered
// without touching this code. The range fields are hidden first and shown again only for Range,
// which applies the dates they already hold at once.
void TransactionView::chooseDate(int idx) {
    if (transactionProxyModel == nullptr) return;
    showDateRangeInputs(false);
    const int choice = dateWidget->itemData(idx).toInt();
    QDateTime from;
    QDateTime to;
    if (choice == Range) {
        showDateRangeInputs(true);
        dateRangeChanged();
    } else if (dateRangeFor(choice, QDate::currentDate(), &from, &to)) {
        transactionProxyModel->filterByDates(from, to);
    }
    updateTotal();
}

// The upper bound is the midnight after the chosen end date, so that the whole of that day is
// covered: the 3rd to the 5th becomes the 3rd 00:00 to the 6th 00:00.
void TransactionView::dateRangeChanged() {
    if (transactionProxyModel == nullptr) return;
    transactionProxyModel->filterByDates(StartOfDay(dateFrom->date()), StartOfDay(dateTo->date().addDays(1)));
    updateTotal();
}

// The item's data is the kind mask built in the constructor and must be read back as unsigned.
void TransactionView::chooseType(int idx) {
    if (transactionProxyModel == nullptr) return;
    transactionProxyModel->filterByTypes(typeWidget->itemData(idx).toUInt());
    updateTotal();
}

// Runs on each change of the text, so the list narrows while the user types.
void TransactionView::changedPrefix(const QString& prefix) {
    if (transactionProxyModel == nullptr) return;
    transactionProxyModel->filterByAddress(prefix);
    updateTotal();
}

// Reads the text in the user's display unit, or in Zorv when there is no options model, and hands
// the proxy the parsed value.
void TransactionView::changedAmount(const QString& amount) {
    if (transactionProxyModel == nullptr) return;
    qint64 amountParsed = 0;
    const int unit = model->optionsModel() != nullptr ? model->optionsModel()->displayUnit() : ArdlumeUnits::Zorv;
    // Text that does not parse means a minimum of 0, the same as bindModel sets. The value is
    // assigned again so that nothing depends on what a failed parse left in it.
    if (!ArdlumeUnits::parseAmount(unit, amount, &amountParsed)) amountParsed = 0;
    transactionProxyModel->filterByMinAmount(amountParsed);
    updateTotal();
}

// point is in the view's own coordinates, which indexAt needs, while the menu has to be placed in
// screen coordinates, hence the cursor position. Over empty space no menu opens.
void TransactionView::contextualMenu(const QPoint& point) {
    if (transactionView->indexAt(point).isValid()) contextMenu->exec(QCursor::pos());
}

// The copy actions ask for column 0 because the value is chosen by the role, not by the column.
void TransactionView::copyAddress() {
    GUIUtil::copySelectedColumn(transactionView, 0, TransactionTableModel::RoleAddressText);
}

void TransactionView::copyLabel() {
    GUIUtil::copySelectedColumn(transactionView, 0, TransactionTableModel::RoleLabelText);
}

void TransactionView::copyAmount() {
    GUIUtil::copySelectedColumn(transactionView, 0, TransactionTableModel::RoleAmountText);
}

void TransactionView::copyTxID() { GUIUtil::copySelectedColumn(transactionView, 0, TransactionTableModel::RoleTxHash); }

// Works on the first selected row only, even when several are selected. It does nothing if that
// row has no address text, as there would be nothing to label.
void TransactionView::editLabel() {
    if (model == nullptr || transactionView->selectionModel() == nullptr) return;
    const QModelIndexList selection = transactionView->selectionModel()->selectedRows();
    if (selection.isEmpty()) return;
    AddressTableModel* addressBook = model->addressTableModel();
    const QString address = selection.at(0).data(TransactionTableModel::RoleAddressText).toString();
    if (addressBook == nullptr || address.isEmpty()) return;
    const int row = addressBook->findAddressRow(address);
    // An address that is not in the address book yet is offered as a new sending entry with the
    // address filled in.
    if (row < 0) {
        EditAddressDialog dialog(EditAddressDialog::NewSending, this);
        dialog.bindModel(addressBook);
        dialog.presetAddress(address);
        dialog.exec();
        return;
    }
    const QString kind = addressBook->index(row, 0).data(Qt::UserRole).toString();
    // Only the receiving kind opens the receiving form; an entry of any other kind is edited as a
    // sending address.
    EditAddressDialog dialog(kind == QLatin1String(RECEIVING_KIND) ? EditAddressDialog::EditReceiving
                                                                   : EditAddressDialog::EditSending,
                             this);
    dialog.bindModel(addressBook);
    dialog.loadEntry(row);
    dialog.exec();
}

// Shows the first selected row only. The index passed on belongs to the view's model, the proxy,
// not to the source table.
void TransactionView::showDetails() {
    if (transactionView->selectionModel() == nullptr) return;
    const QModelIndexList selection = transactionView->selectionModel()->selectedRows();
    if (selection.isEmpty()) return;
    TransactionDescDialog dialog(selection.at(0));
    dialog.exec();
}

// idx must be an index of the wallet's table model, since it is mapped through the proxy here. If
// the current filters hide that row, the mapped index is invalid and there is no row to scroll to;
// the filters are not relaxed, though the table still takes the focus.
void TransactionView::focusTransaction(const QModelIndex& idx) {
    if (transactionProxyModel == nullptr) return;
    const QModelIndex targetIdx = transactionProxyModel->mapFromSource(idx);
    transactionView->scrollTo(targetIdx);
    transactionView->setCurrentIndex(targetIdx);
    transactionView->setFocus();
}

// Exports what the table shows rather than the whole wallet: the writer reads from the proxy, so
// the filters and the sort order apply. Cancelling the file dialog gives an empty name and nothing
// is written.
void TransactionView::exportClicked() {
    if (transactionProxyModel == nullptr) return;
    const QString filename =
        GUIUtil::askSaveFileName(this, tr("Export Transaction Data"), QString(), tr("Comma separated file (*.csv)"));
    if (filename.isEmpty()) return;
    CSVModelWriter writer(filename);
    writer.bindModel(transactionProxyModel);
    writer.addExportColumn(tr("Confirmed"), 0, TransactionTableModel::RoleCountsForBalance);
    writer.addExportColumn(tr("Date"), 0, TransactionTableModel::RoleWhen);
    // The type is read from its own column, because RoleKind gives the kind's enum value rather
    // than its text.
    writer.addExportColumn(tr("Type"), TransactionTableModel::TypeColumn, Qt::EditRole);
    writer.addExportColumn(tr("Label"), 0, TransactionTableModel::RoleLabelText);
    writer.addExportColumn(tr("Address"), 0, TransactionTableModel::RoleAddressText);
    writer.addExportColumn(tr("Amount"), 0, TransactionTableModel::RoleAmountText);
    writer.addExportColumn(tr("ID"), 0, TransactionTableModel::RoleTxHash);
    // Only a failure is reported; a successful export ends without a message.
    if (!writer.writeFile()) {
        QMessageBox box(QMessageBox::Critical, tr("Error exporting"), tr("Could not write to file %1.").arg(filename),
                        QMessageBox::Abort, this);
        box.setDefaultButton(QMessageBox::Abort);
        box.exec();
    }
}
