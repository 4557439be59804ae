/*
 * Switches one page between a table of conversations and the bubbles of an open one, by changing
 * the filter and sort of a single proxy that both views share. Selecting a table row stores the
 * two reply addresses, which then serve as the conversation filter and as the ends of the next
 * reply. Since the views share the proxy, each filter change disturbs the selections of both, so
 * the handlers run in a fixed order and fOpening silences the table's one meanwhile. Sending and
 * deleting go to the message model, whose inserted rows come back through the proxy and scroll the
 * bubbles down.
 */
#include "qt/messagepage.h"

#include "qt/csvmodelwriter.h"
#include "qt/guiutil.h"
#include "qt/messagemodel.h"
#include "qt/messageviewdelegate.h"
#include "qt/sendmessagesdialog.h"

#include "ui_messagepage.h"

#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSortFilterProxyModel>

MessagePage::MessagePage(QWidget* parent)
    : QWidget(parent), ui(new Ui::MessagePage), contextMenu(new QMenu()), messageDelegate(new MessageViewDelegate()) {
    // Must come first: the actions below take their captions from the buttons it makes. It also
    // connects the on_..._clicked slots by name, so a renamed slot loses its button without a
    // compile error, and an extra connect would run it twice.
    ui->setupUi(this);
    replyAction = new QAction(ui->sendButton->text(), this);
    copyFromAddressAction = new QAction(ui->copyFromAddressButton->text(), this);
    copyToAddressAction = new QAction(ui->copyToAddressButton->text(), this);
    deleteAction = new QAction(ui->deleteButton->text(), this);
    contextMenu->addAction(replyAction);
    contextMenu->addAction(copyFromAddressAction);
    contextMenu->addAction(copyToAddressAction);
    contextMenu->addAction(deleteAction);
    connect(replyAction, &QAction::triggered, this, &MessagePage::on_sendButton_clicked);
    connect(copyFromAddressAction, &QAction::triggered, this, &MessagePage::on_copyFromAddressButton_clicked);
    connect(copyToAddressAction, &QAction::triggered, this, &MessagePage::on_copyToAddressButton_clicked);
    connect(deleteAction, &QAction::triggered, this, &MessagePage::on_deleteButton_clicked);
    connect(ui->tableView, &QWidget::customContextMenuRequested, this, &MessagePage::contextualMenu);

    // The view does not take ownership of its delegate, hence the delete in the destructor.
    ui->listConversation->setItemDelegate(messageDelegate);
    ui->listConversation->setIconSize(QSize(64, 64));
    ui->listConversation->setMinimumHeight(198);
    ui->listConversation->setAttribute(Qt::WA_MacShowFocusRect, false);
}

// The menu and the delegate were made without a parent and are deleted here by hand. The actions
// are children of the page and go with it, as do the widgets, for which ui merely holds the
// pointers.
MessagePage::~MessagePage() {
    delete ui;
    delete contextMenu;
    delete messageDelegate;
}

QSortFilterProxyModel* MessagePage::proxy() const { return model != nullptr ? model->proxyModel : nullptr; }

// A null model leaves the views as they are; proxy() then returns null and the slots that need a
// model return early.
void MessagePage::bindModel(MessageModel* modelIn) {
    model = modelIn;
    if (model == nullptr) return;
    // Does nothing on the first bind. Later the guarded pointer turns null by itself, and the old
    // proxy leaves the page's list of children.
    delete model->proxyModel;
    auto* proxyModel = new QSortFilterProxyModel(this);
    model->proxyModel = proxyModel;
    proxyModel->setSourceModel(model);
    proxyModel->setDynamicSortFilter(true);
    proxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxyModel->sort(MessageModel::ReceivedDateTime, Qt::AscendingOrder);
    // The list of answered conversations outlives any proxy. Entries left in it would make those
    // conversations answer "false" and be missing from the table.
    MessageModel::clearShownConversations();
    // The role goes in while the pattern is still empty, which accepts all rows; the pattern then
    // starts the pass that picks one row per conversation.
    proxyModel->setFilterRole(MessageModel::RoleFirstInConversation);
    proxyModel->setFilterFixedString(QStringLiteral("true"));

    ui->tableView->setModel(proxyModel);
    // Sorts the shared proxy itself, so this order replaces the ascending one set above.
    ui->tableView->sortByColumn(MessageModel::ReceivedDateTime, Qt::DescendingOrder);
    QHeaderView* header = ui->tableView->horizontalHeader();
    header->resizeSection(MessageModel::Type, 100);
    header->resizeSection(MessageModel::Label, 100);
    header->setSectionResizeMode(MessageModel::Label, QHeaderView::Stretch);
    header->resizeSection(MessageModel::FromAddress, 320);
    header->resizeSection(MessageModel::ToAddress, 320);
    header->resizeSection(MessageModel::SentDateTime, 170);
    header->resizeSection(MessageModel::ReceivedDateTime, 170);
    ui->tableView->setColumnHidden(MessageModel::Message, true);

    ui->listConversation->setModel(proxyModel);

    // setModel gives a view a new selection model, so these connections have to follow it.
    connect(ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MessagePage::selectionChanged);
    connect(ui->tableView, &QAbstractItemView::doubleClicked, this, &MessagePage::selectionChanged);
    connect(ui->listConversation->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MessagePage::itemSelectionChanged);
    connect(ui->listConversation, &QAbstractItemView::doubleClicked, this, &MessagePage::itemSelectionChanged);
    // The proxy subscribed to this signal in setSourceModel, so it has already taken in the new
    // row when the page scrolls.
    connect(model, &QAbstractItemModel::rowsInserted, this, &MessagePage::incomingMessage);
    // Queued, so that it runs after the model's unlock has put the proxy back to one row per conversation.
    connect(model, &QAbstractItemModel::modelReset, this, &MessagePage::modelWasReset, Qt::QueuedConnection);
    selectionChanged();
}

// New and Reply take turns; the copy and delete buttons stay in place and are merely disabled.
void MessagePage::showSelectionControls(bool fSelection) {
    ui->newButton->setEnabled(!fSelection);
    ui->newButton->setVisible(!fSelection);
    ui->sendButton->setEnabled(fSelection);
    ui->sendButton->setVisible(fSelection);
    ui->copyFromAddressButton->setEnabled(fSelection);
    ui->copyToAddressButton->setEnabled(fSelection);
    ui->deleteButton->setEnabled(fSelection);
    ui->messageEdit->setVisible(fSelection);
}

// Losing the selection also empties the editor, so an unsent reply is dropped. The table is hidden
// here but not shown again: that is left to on_backButton_clicked.
bool MessagePage::followSelection(const QItemSelectionModel* selection) {
    if (!selection->hasSelection()) {
        showSelectionControls(false);
        ui->messageDetails->hide();
        ui->messageEdit->clear();
        return false;
    }
    for (QAction* action : {replyAction, copyFromAddressAction, copyToAddressAction, deleteAction})
        action->setEnabled(true);
    showSelectionControls(true);
    ui->tableView->hide();
    return true;
}

void MessagePage::selectionChanged() {
    QItemSelectionModel* selection = ui->tableView->selectionModel();
    if (selection == nullptr || fOpening) return;
    if (!followSelection(selection)) return;

    const auto cellText = [selection](int column) {
        const QModelIndexList rows = selection->selectedRows(column);
        return rows.isEmpty() ? QString() : rows.first().data(Qt::DisplayRole).toString();
    };
    const bool fReceived = cellText(MessageModel::Type) != QLatin1String("Sent");
    ui->contactLabel->setText(cellText(MessageModel::Label));
    const QString from = cellText(MessageModel::FromAddress);
    const QString to = cellText(MessageModel::ToAddress);
    // Both directions give the same pair. A message received from A at B yields reply-to A and
    // reply-from B; one sent from B to A yields the same, so the filter text is A followed by B
    // either way.
    replyToAddress = fReceived ? from : to;
    replyFromAddress = fReceived ? to : from;
    fConversationOpen = true;
    applyConversationFilter();
}

void MessagePage::applyConversationFilter() {
    QSortFilterProxyModel* proxyModel = proxy();
    if (proxyModel == nullptr) return;
    // Changing the filter changes the hidden table's selection too; that must not open the conversation again.
    fOpening = true;
    proxyModel->setFilterRole(0);
    proxyModel->setFilterFixedString(QString());
    proxyModel->sort(MessageModel::ReceivedDateTime, Qt::AscendingOrder);
    proxyModel->setFilterRole(MessageModel::RoleConversation);
    proxyModel->setFilterFixedString(replyToAddress + replyFromAddress);
    fOpening = false;
    // Comes after the filter change, during which the list can lose its selection and
    // followSelection hide the details.
    ui->messageDetails->show();
    // Selecting the first bubble fires itemSelectionChanged, which brings the reply controls back.
    ui->listConversation->setCurrentIndex(proxyModel->index(0, 0));
}

// Adjusts the controls only; the filter already holds the open conversation.
void MessagePage::itemSelectionChanged() {
    QItemSelectionModel* selection = ui->listConversation->selectionModel();
    if (selection != nullptr) followSelection(selection);
}

void MessagePage::on_backButton_clicked() {
    QSortFilterProxyModel* proxyModel = proxy();
    if (proxyModel == nullptr) return;
    fConversationOpen = false;
    fOpening = true;
    // The old pattern is emptied before the first-in-conversation role is set. With a pattern
    // still in place, setting the role would start a pass that uses up each conversation's single
    // "true", and the next pass would find none.
    proxyModel->setFilterRole(0);
    proxyModel->setFilterFixedString(QString());
    MessageModel::clearShownConversations();
    proxyModel->setFilterRole(MessageModel::RoleFirstInConversation);
    proxyModel->setFilterFixedString(QStringLiteral("true"));
    fOpening = false;

    ui->tableView->clearSelection();
    ui->listConversation->clearSelection();
    // Called directly because clearing an already empty selection emits no signal.
    itemSelectionChanged();
    selectionChanged();

    ui->messageDetails->hide();
    ui->tableView->show();
    ui->newButton->setEnabled(true);
    ui->newButton->show();
    ui->sendButton->setEnabled(false);
    ui->sendButton->hide();
    ui->messageEdit->hide();
}

void MessagePage::modelWasReset() {
    // After an unlock the model shows one row per conversation again; an open conversation gets its own filter
    // back, so that the bubbles stay the messages of that conversation.
    if (fConversationOpen) applyConversationFilter();
}

void MessagePage::on_sendButton_clicked() {
    if (model == nullptr) return;
    QString errorText;
    // On failure the text stays in the editor for another try.
    if (!model->sendMessage(replyFromAddress, replyToAddress, ui->messageEdit->htmlWithLinks(), errorText)) {
        QMessageBox::warning(nullptr, tr("Send Secure Message"), tr("Send failed: %1.").arg(errorText), QMessageBox::Ok,
                             QMessageBox::Ok);
        return;
    }
    ui->messageEdit->clear();
    // The stored copy arrives as a queued call, so the new bubble is not there yet;
    // incomingMessage scrolls again once it is.
    ui->listConversation->scrollToBottom();
}

void MessagePage::on_newButton_clicked() {
    if (model == nullptr) return;
    SendMessagesDialog dialog(SendMessagesDialog::Signed, SendMessagesDialog::AsDialog, this);
    dialog.bindModel(model);
    dialog.exec();
}

void MessagePage::on_copyFromAddressButton_clicked() {
    GUIUtil::copySelectedColumn(ui->tableView, MessageModel::FromAddress, Qt::DisplayRole);
}

void MessagePage::on_copyToAddressButton_clicked() {
    GUIUtil::copySelectedColumn(ui->tableView, MessageModel::ToAddress, Qt::DisplayRole);
}

void MessagePage::on_deleteButton_clicked() {
    QItemSelectionModel* selection = ui->listConversation->selectionModel();
    if (selection == nullptr) return;
    const QModelIndexList selected = selection->selectedIndexes();
    // The row is one of the proxy, which maps it to the model's row; the model then erases that
    // message from the store too.
    if (!selected.isEmpty()) ui->listConversation->model()->removeRows(selected.first().row(), 1);
    // With no bubble selected any more, as after deleting the last one, the page returns to the
    // table.
    if (!selection->hasSelection()) on_backButton_clicked();
}

void MessagePage::incomingMessage() { ui->listConversation->scrollToBottom(); }

void MessagePage::contextualMenu(const QPoint& point) {
    // A click below the last row gives an invalid index and no menu.
    if (ui->tableView->indexAt(point).isValid()) contextMenu->exec(QCursor::pos());
}

void MessagePage::exportClicked() {
    const QString filename =
        GUIUtil::askSaveFileName(this, tr("Export Messages"), QString(), tr("Comma separated file (*.csv)"));
    // An empty name means the dialog was cancelled.
    if (filename.isEmpty()) return;
    CSVModelWriter writer(filename);
    // Handing over the proxy lets the current mode decide the rows: one per conversation in the
    // table, or the messages of the open conversation.
    writer.bindModel(proxy());
    writer.addExportColumn(QStringLiteral("Type"), MessageModel::Type, Qt::DisplayRole);
    writer.addExportColumn(QStringLiteral("Label"), MessageModel::Label, Qt::DisplayRole);
    writer.addExportColumn(QStringLiteral("FromAddress"), MessageModel::FromAddress, Qt::DisplayRole);
    writer.addExportColumn(QStringLiteral("ToAddress"), MessageModel::ToAddress, Qt::DisplayRole);
    writer.addExportColumn(QStringLiteral("SentDateTime"), MessageModel::SentDateTime, Qt::DisplayRole);
    writer.addExportColumn(QStringLiteral("ReceivedDateTime"), MessageModel::ReceivedDateTime, Qt::DisplayRole);
    writer.addExportColumn(QStringLiteral("Message"), MessageModel::Message, Qt::DisplayRole);
    if (!writer.writeFile())
        QMessageBox::critical(this, tr("Error exporting"), tr("Could not write to file %1.").arg(filename),
                              QMessageBox::Abort, QMessageBox::Abort);
}
