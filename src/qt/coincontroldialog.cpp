/*
 * Lists the wallet's spendable outputs, grouped by address or flat, lets the user tick the coins
 * to spend and shows what a transaction from them would look like. The choice itself lives in
 * WalletModel behind static calls; the ticks mirror it, and the tree is rebuilt from it whenever
 * the mode changes or a filter is applied. A tick passes through viewItemChanged into that choice
 * and then into refreshSummaryLabels, which recomputes the estimate. Bulk changes disable the tree
 * widget first, and viewItemChanged reads this as the sign to leave the summary alone until the
 * end. Sorting works on hidden text columns with padded numbers, while clicks and the sort
 * indicator use the visible columns. The summary functions are static and find their labels by
 * name, so another form with the same label names can use them.
 */
#include "qt/coincontroldialog.h"

#include "qt/ardlumeunits.h"
#include "qt/coincontrolestimate.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/walletmodel.h"
#include "util/time.h"

#include "ui_coincontroldialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <iterator>

namespace {

// The background of a group row in tree mode.
const QColor GROUP_ROW_BACKGROUND(248, 247, 246);

// Negative when the coin's time lies after nNow; the age sort key therefore clamps it at 0.
int64_t AgeSecondsOf(const WalletModel::CoinControlOutput& coin, int64_t nNow) { return nNow - coin.nTime; }

// Needs a model, but copes with one that has no options yet by falling back to Zorv.
int DisplayUnitOf(const WalletModel* model) {
    return model->optionsModel() ? model->optionsModel()->displayUnit() : ArdlumeUnits::Zorv;
}

// The header shows the sort indicator on the visible column whose hidden key is sorted by.
int VisibleColumnOfKey(int column) {
    // This switch and the one in KeyOfVisibleColumn are inverses and have to change together when
    // a column gets a hidden key. A column without a key stands for itself and sorts by its own
    // text.
    switch (column) {
    case CoinControlDialog::ColumnAmountKey:
        return CoinControlDialog::ColumnAmount;
    case CoinControlDialog::ColumnPriorityKey:
        return CoinControlDialog::ColumnPriority;
    case CoinControlDialog::ColumnPotentialStakeKey:
        return CoinControlDialog::ColumnPotentialStake;
    case CoinControlDialog::ColumnAgeKey:
        return CoinControlDialog::ColumnAge;
    default:
        return column;
    }
}

// The hidden key a click on a visible column sorts by.
int KeyOfVisibleColumn(int column) {
    switch (column) {
    case CoinControlDialog::ColumnAmount:
        return CoinControlDialog::ColumnAmountKey;
    case CoinControlDialog::ColumnAge:
        return CoinControlDialog::ColumnAgeKey;
    case CoinControlDialog::ColumnPotentialStake:
        return CoinControlDialog::ColumnPotentialStakeKey;
    case CoinControlDialog::ColumnPriority:
        return CoinControlDialog::ColumnPriorityKey;
    default:
        return column;
    }
}

// Figures read first from their largest value: dates, amounts, ages, stakes and priorities start descending.
bool StartsDescending(int key) {
    // Expects the key column, not the visible one: ColumnAmount would give false here,
    // ColumnAmountKey gives true. Keys not named here, such as label and address, start ascending.
    return key == CoinControlDialog::ColumnConfirmations || key == CoinControlDialog::ColumnDate ||
           key == CoinControlDialog::ColumnAgeKey || key == CoinControlDialog::ColumnPotentialStakeKey ||
           key == CoinControlDialog::ColumnAmountKey || key == CoinControlDialog::ColumnPriorityKey;
}

// The value labels of the summary with the texts of their copy actions; amounts are copied without their unit.
struct SummaryCopy {
    // The object name the label is looked up by, so it has to match the name in the form exactly.
    const char* pszLabel;
    const char* pszAction;
    bool fWithoutUnit;
};
// The rows are indexed by SummaryValue, so their order must follow that enumeration. The texts are
// only marked for translation here; tr() translates them when the actions are made.
const SummaryCopy SUMMARY_COPIES[] = {
    {"labelCoinControlQuantity", QT_TRANSLATE_NOOP("CoinControlDialog", "Copy quantity"), false},
    {"labelCoinControlAmount", QT_TRANSLATE_NOOP("CoinControlDialog", "Copy amount"), true},
    {"labelCoinControlFee", QT_TRANSLATE_NOOP("CoinControlDialog", "Copy fee"), true},
    {"labelCoinControlAfterFee", QT_TRANSLATE_NOOP("CoinControlDialog", "Copy after fee"), true},
    {"labelCoinControlBytes", QT_TRANSLATE_NOOP("CoinControlDialog", "Copy bytes"), false},
    {"labelCoinControlPriority", QT_TRANSLATE_NOOP("CoinControlDialog", "Copy priority"), false},
    {"labelCoinControlLowOutput", QT_TRANSLATE_NOOP("CoinControlDialog", "Copy low output"), false},
    {"labelCoinControlChange", QT_TRANSLATE_NOOP("CoinControlDialog", "Copy change"), true},
};

// A transaction hash is 64 hexadecimal digits. Group rows leave this column empty, and so does an
// output row until the fill has set its hash, which fillOutputTree relies on.
bool IsOutputRow(const QTreeWidgetItem* item) { return item->text(CoinControlDialog::ColumnTxHash).length() == 64; }

} // namespace

// Static like the choice it points to, so what was ticked does not depend on the life of one
// dialog.
CCoinControlSelection* CoinControlDialog::selection = WalletModel::chosenCoins();
// The amounts to be paid, in the smallest unit; refreshSummaryLabels makes one payment of the
// estimate from each entry.
QList<qint64> CoinControlDialog::pendingAmounts;

CoinControlDialog::CoinControlDialog(QWidget* parent)
    : QDialog(parent, Qt::WindowMaximizeButtonHint | Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowSystemMenuHint),
      ui(new Ui::CoinControlDialog), contextMenu(new QMenu(this)) {
    ui->setupUi(this);

    QAction* copyAddressAction = new QAction(tr("Copy address"), this);
    QAction* copyLabelAction = new QAction(tr("Copy label"), this);
    QAction* copyAmountAction = new QAction(tr("Copy amount"), this);
    // Kept as a member, unlike the other three actions, because showMenu switches it on and off
    // for the row that was clicked.
    copyTransactionHashAction = new QAction(tr("Copy transaction ID"), this);
    contextMenu->addAction(copyAddressAction);
    contextMenu->addAction(copyLabelAction);
    contextMenu->addAction(copyAmountAction);
    contextMenu->addAction(copyTransactionHashAction);
    connect(copyAddressAction, &QAction::triggered, this, &CoinControlDialog::copyAddress);
    connect(copyLabelAction, &QAction::triggered, this, &CoinControlDialog::copyLabel);
    connect(copyAmountAction, &QAction::triggered, this, &CoinControlDialog::copyAmount);
    connect(copyTransactionHashAction, &QAction::triggered, this, &CoinControlDialog::copyTransactionHash);

    addSummaryCopyActions(this);

    connect(ui->treeWidget, &QWidget::customContextMenuRequested, this, &CoinControlDialog::showMenu);
    connect(ui->radioTreeMode, &QRadioButton::toggled, this, &CoinControlDialog::radioTreeMode);
    connect(ui->radioListMode, &QRadioButton::toggled, this, &CoinControlDialog::radioListMode);
    // This signal comes for any change to a cell, including the texts set during a fill;
    // viewItemChanged picks out the tick column.
    connect(ui->treeWidget, &QTreeWidget::itemChanged, this, &CoinControlDialog::viewItemChanged);
    ui->treeWidget->header()->setSectionsClickable(true);
    // A click goes to the dialog's own slot because the column to sort by is often not the one
    // clicked.
    connect(ui->treeWidget->header(), &QHeaderView::sectionClicked, this, &CoinControlDialog::headerSectionClicked);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &CoinControlDialog::buttonBoxClicked);
    connect(ui->pushButtonSelectAll, &QPushButton::clicked, this, &CoinControlDialog::buttonSelectAllClicked);
    connect(ui->pushButtonCustomCC, &QPushButton::clicked, this, &CoinControlDialog::customSelectCoins);

    // The widths are starting points: a header text wider than its column in this font widens the column.
    const int widths[] = {50, 100, 85, 55, 90, 110, 70, 85, 125, 110, 100};
    for (int column = 0; column < int(std::size(widths)); ++column)
        ui->treeWidget->setColumnWidth(column,
                                       std::max(widths[column], ui->treeWidget->header()->sectionSizeHint(column)));
    // Columns from ColumnAgeKey on are the hidden keys and data. A new visible column must be
    // placed before it, since fitColumnsToContents stops at the same point.
    for (int column = ColumnAgeKey; column < COLUMN_COUNT; ++column)
        ui->treeWidget->setColumnHidden(column, true);
    ui->treeWidget->headerItem()->setToolTip(ColumnConfirmations, tr("Confirmed"));

    // Sets the order that applies until the user clicks a header; fillOutputTree reuses it after
    // each rebuild.
    applySort(ColumnConfirmations, Qt::DescendingOrder);

    // The filter names are the filters' keys, and so are not translated.
    ui->QComboBoxFilterCoins->addItems({"< Amount", "> Amount", "< Weight", "> Weight", "> Age", "< Age"});
}

CoinControlDialog::~CoinControlDialog() { delete ui; }

// The list is filled first, since the fill can drop a chosen coin that may not be ticked, and the
// summary should count what is left. Without an options model nothing is filled.
void CoinControlDialog::bindModel(WalletModel* modelIn) {
    model = modelIn;
    if (model && model->optionsModel()) {
        fillOutputTree();
        refreshSummaryLabels(model, this);
    }
}

// Text already long enough comes back unchanged, and an empty padding returns at once because the
// loop could never reach the length. With a length of 15, 950 gets twelve blanks and 1000 gets
// eleven; the sort keys need this equal length, as they are compared as text.
QString CoinControlDialog::padLeft(const QString& text, int length, const QString& padding) {
    QString padded = text;
    if (padding.isEmpty()) return padded;
    while (padded.length() < length)
        padded = padding + padded;
    return padded;
}

// Turns "1.50 ABC" into "1.50"; a text without a blank is returned whole.
QString CoinControlDialog::textBeforeBlank(const QString& text) {
    const int nBlank = text.indexOf(' ');
    return nBlank < 0 ? text : text.left(nBlank);
}

// A label the form does not have is skipped, so a form with only part of the summary still gets
// actions for the rest. The form owns the actions, and each one reads its label when it is
// triggered, not now.
void CoinControlDialog::addSummaryCopyActions(QWidget* form) {
    for (int i = 0; i < int(std::size(SUMMARY_COPIES)); ++i) {
        QLabel* label = form->findChild<QLabel*>(SUMMARY_COPIES[i].pszLabel);
        if (!label) continue;
        QAction* action = new QAction(tr(SUMMARY_COPIES[i].pszAction), form);
        // The index is captured by value because the loop variable is gone when the action runs.
        connect(action, &QAction::triggered, form, [form, i]() { copySummaryValue(form, SummaryValue(i)); });
        label->addAction(action);
    }
}

void CoinControlDialog::copySummaryValue(QWidget* form, SummaryValue value) {
    const SummaryCopy& copy = SUMMARY_COPIES[value];
    QLabel* label = form->findChild<QLabel*>(copy.pszLabel);
    if (!label) return;
    QApplication::clipboard()->setText(copy.fWithoutUnit ? textBeforeBlank(label->text()) : label->text());
}

QString CoinControlDialog::priorityLabelFor(double priority) {
    switch (PriorityLevelFor(priority)) {
    case CoinPriorityLevel::Highest:
        return tr("highest");
    case CoinPriorityLevel::High:
        return tr("high");
    case CoinPriorityLevel::MediumHigh:
        return tr("medium-high");
    case CoinPriorityLevel::Medium:
        return tr("medium");
    case CoinPriorityLevel::LowMedium:
        return tr("low-medium");
    case CoinPriorityLevel::Low:
        return tr("low");
    case CoinPriorityLevel::Lowest:
        // Leaves the switch for the shared return below, which also gives a result for a value
        // outside the enumeration.
        break;
    }
    return tr("lowest");
}

// Uses the model unchecked, so callers make sure that one is bound.
QString CoinControlDialog::labelOf(const QString& address) const { return model->labelForAddress(address); }

// Takes a key column and remembers it for the next fill. The indicator is set after the sort so
// that it ends up on the visible column and not on the hidden key.
void CoinControlDialog::applySort(int column, Qt::SortOrder order) {
    sortColumn = column;
    sortOrder = order;
    ui->treeWidget->sortItems(column, order);
    ui->treeWidget->header()->setSortIndicator(VisibleColumnOfKey(column), order);
}

// Rebuilds the rows from the wallet and takes the ticks back from the stored choice, so switching
// modes loses no choice that can still be spent. It leaves the summary to its caller.
void CoinControlDialog::fillOutputTree() {
    if (!model) return;
    const bool fTreeMode = ui->radioTreeMode->isChecked();
    QTreeWidget* tree = ui->treeWidget;
    tree->clear();
    // Disabled, the ticks set below only update the choice; the summary is computed once by the caller.
    tree->setEnabled(false);
    // Striping is for the flat list only; in tree mode the group rows carry a background of their
    // own.
    tree->setAlternatingRowColors(!fTreeMode);

    const int nUnit = DisplayUnitOf(model);
    // Keyed by group address, while each coin also has its own address. The two differ for change,
    // which is listed under the address it came from.
    const QMap<QString, QList<WalletModel::CoinControlOutput>> mapCoins = model->coinControlOutputs();
    // One reading of the clock serves the whole fill, so that equal coin times give equal ages.
    const int64_t nNow = GetUnixTime();
    const int64_t nStakeAgeFloor = WalletModel::stakeAgeFloor();
    const int64_t nStakeAgeCap = WalletModel::stakeAgeCap();
    // Depends on the chain height alone, so each coin row shows the same figure and a group shows
    // it times its number of coins.
    const int64_t nPotentialStake = PotentialStakeAt(model->bestHeight());
    const Qt::ItemFlags outputFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;

    for (auto group = mapCoins.cbegin(); group != mapCoins.cend(); ++group) {
        const QString& strGroupAddress = group.key();
        QString strGroupLabel = labelOf(strGroupAddress);
        if (strGroupLabel.isEmpty()) strGroupLabel = tr("(no label)");

        QTreeWidgetItem* groupItem = nullptr;
        if (fTreeMode) {
            groupItem = new QTreeWidgetItem(tree);
            // With this flag Qt derives the group's tick from its rows, including the partial
            // state, and passes a tick on the group down to them.
            groupItem->setFlags(outputFlags | Qt::ItemIsAutoTristate);
            groupItem->setCheckState(ColumnCheckbox, Qt::Unchecked);
            for (int column = 0; column < COLUMN_COUNT; ++column)
                groupItem->setBackground(column, GROUP_ROW_BACKGROUND);
            groupItem->setText(ColumnLabel, strGroupLabel);
            groupItem->setText(ColumnAddress, strGroupAddress);
        }

        // Estimated once per group: it walks back over the chain's stake blocks.
        const uint64_t nNetWeight60 = NetWeight60(model->networkStakeWeight());
        int nCount = 0;
        int64_t nSumValue = 0;
        int64_t nSumInputBytes = 0;
        double dSumValueTimesDepth = 0;
        int64_t nSumWeight = 0;
        int64_t nSumPotentialStake = 0;

        for (const WalletModel::CoinControlOutput& coin : group.value()) {
            QTreeWidgetItem* item = fTreeMode ? new QTreeWidgetItem(groupItem) : new QTreeWidgetItem(tree);
            item->setFlags(outputFlags);
            // The tick must be cleared while the hash column is still empty. The change reaches
            // viewItemChanged, which ignores rows without a hash; with the hash already set it
            // would take this for the user unticking the coin and drop it from the choice.
            item->setCheckState(ColumnCheckbox, Qt::Unchecked);

            const int64_t nValue = coin.nValue;
            const QString& strOwnAddress = coin.address;

            // In tree mode a coin on the group's own address leaves this cell empty, since the
            // group row shows it; rowTextOrParent fetches it from there when it is copied.
            if (!fTreeMode || strOwnAddress != strGroupAddress) item->setText(ColumnAddress, strOwnAddress);
            // An own address unlike the group's marks the output as change, and its tooltip names
            // the group it came from.
            if (strOwnAddress != strGroupAddress) {
                item->setText(ColumnLabel, tr("(change)"));
                item->setToolTip(ColumnLabel, GUIUtil::plainTextToolTip(
                                                  tr("change from %1 (%2)").arg(strGroupLabel, strGroupAddress)));
            } else if (!fTreeMode) {
                const QString strLabel = labelOf(strOwnAddress);
                item->setText(ColumnLabel, strLabel.isEmpty() ? tr("(no label)") : strLabel);
            }

            const int nInputBytes = CoinInputBytes(coin.fUncompressedKey);
            const int64_t nAgeSeconds = AgeSecondsOf(coin, nNow);
            const CoinFigures figures = FiguresOfCoin(nValue, coin.nDepth, nAgeSeconds, nInputBytes, nNetWeight60,
                                                      nStakeAgeFloor, nStakeAgeCap);
            item->setText(ColumnAmount, ArdlumeUnits::formatAmount(nUnit, nValue));
            item->setText(ColumnAmountKey, padLeft(QString::number(nValue), 15, " "));
            item->setText(ColumnDate, QDateTime::fromSecsSinceEpoch(coin.nTime, Qt::UTC).toString("yy-MM-dd hh:mm"));
            item->setText(ColumnConfirmations, padLeft(QString::number(coin.nDepth), 8, " "));
            item->setText(ColumnPriority, priorityLabelFor(figures.dPriority));
            // The fraction is cut off for the key, so priorities that differ only behind the
            // decimal point compare as equal.
            item->setText(ColumnPriorityKey, padLeft(QString::number(qint64(figures.dPriority)), 20, " "));
            item->setText(ColumnWeight, QString::number(double(figures.nWeight), 'f', 0));
            item->setText(ColumnAge, QString::number(figures.dAgeDays, 'f', 2));
            // Whole seconds: padded decimals of days put 0.25 above 12, since the key sorts as text.
            item->setText(ColumnAgeKey, padLeft(QString::number(std::max<int64_t>(nAgeSeconds, 0)), 15, " "));
            item->setText(ColumnPotentialStake, padLeft(QString::number(nPotentialStake), 15, " "));
            item->setText(ColumnPotentialStakeKey, padLeft(QString::number(nPotentialStake), 16, " "));
            item->setText(ColumnDaysToStake, padLeft(QString::number(figures.nDaysToStake), 15, " "));
            // Hash and index have to be in place before the tick below, because viewItemChanged
            // identifies the coin by these two cells.
            item->setText(ColumnTxHash, coin.txHash);
            item->setText(ColumnVoutIndex, QString::number(coin.nOut));

            // A coin stake still maturing cannot be spent: it stays in the list, red and untickable.
            if (coin.fImmatureStake) {
                item->setBackground(ColumnConfirmations, Qt::red);
                // Done before the stored choice is looked at, so that a tick on this row is
                // already turned away.
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            }
            // Ticking fires viewItemChanged, which stores the same choice again for a normal coin.
            // For a disabled row it unticks the row and so removes the coin from the choice.
            if (WalletModel::isCoinChosen(coin.txHash, coin.nOut)) item->setCheckState(ColumnCheckbox, Qt::Checked);

            ++nCount;
            nSumValue += nValue;
            nSumInputBytes += nInputBytes;
            // Each value is weighted by its depth plus one, and the multiplication is done in
            // double because the product could exceed 64 bits.
            dSumValueTimesDepth += double(nValue) * (coin.nDepth + 1);
            nSumWeight += figures.nWeight;
            nSumPotentialStake += nPotentialStake;
        }

        if (groupItem) {
            // Values of 1000 and 3000 at depth 9 sum to 40000; with 322 input bytes the divisor is
            // 400 and the priority 100. The constant also keeps the divisor above zero for a group
            // without coins.
            const double dGroupPriority = dSumValueTimesDepth / double(nSumInputBytes + 78);
            groupItem->setText(ColumnCheckbox, "(" + QString::number(nCount) + ")");
            groupItem->setText(ColumnAmountKey, padLeft(QString::number(nSumValue), 15, " "));
            groupItem->setText(ColumnPotentialStake, padLeft(QString::number(nSumPotentialStake), 20, " "));
            groupItem->setText(ColumnPotentialStakeKey, padLeft(QString::number(nSumPotentialStake), 20, " "));
            groupItem->setText(ColumnPriority, priorityLabelFor(dGroupPriority));
            groupItem->setText(ColumnPriorityKey, padLeft(QString::number(qint64(dGroupPriority)), 20, " "));
            groupItem->setText(ColumnWeight, padLeft(QString::number(nSumWeight), 8, " "));
        }
    }

    // Runs after the ticks are set, because a group's state is settled only then. Groups that are
    // ticked in part open to show which coins are meant; fully ticked or unticked ones stay
    // closed.
    if (fTreeMode) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            if (item->checkState(ColumnCheckbox) == Qt::PartiallyChecked) item->setExpanded(true);
        }
    }
    // The rows were added unsorted and are sorted once here. The tree is enabled last, so that no
    // change made before it sets off a summary.
    applySort(sortColumn, sortOrder);
    fitColumnsToContents();
    tree->setEnabled(true);
}

void CoinControlDialog::fitColumnsToContents() {
    // The padded figures, dates and check boxes (indented in tree mode) must stay readable in the interface's
    // font: a column too narrow for its widest cell grows to it, one the user made wider keeps its width.
    QTreeWidget* tree = ui->treeWidget;
    for (int column = 0; column < ColumnAgeKey; ++column) {
        // The resize can also shrink a column, so the old width is noted first. A column of 110
        // whose content needs 90 goes back to 110; one that needs 140 stays at 140.
        const int nWidth = tree->columnWidth(column);
        tree->resizeColumnToContents(column);
        if (tree->columnWidth(column) < nWidth) tree->setColumnWidth(column, nWidth);
    }
}

// Turns a tick into the stored choice. Group rows are passed over here; ticking one changes its
// output rows, and each of those arrives as a change of its own.
void CoinControlDialog::viewItemChanged(QTreeWidgetItem* item, int column) {
    if (column != ColumnCheckbox || !IsOutputRow(item)) return;
    const QString txHash = item->text(ColumnTxHash);
    const quint32 nOut = item->text(ColumnVoutIndex).toUInt();
    // Unticking is accepted for disabled rows too. That ends the fallback below, which unticks the
    // row and so enters this function a second time.
    if (item->checkState(ColumnCheckbox) == Qt::Unchecked) {
        WalletModel::setCoinChosen(txHash, nOut, false);
    } else if (!item->isDisabled()) {
        WalletModel::setCoinChosen(txHash, nOut, true);
    } else {
        // Ticked through its group or by a fill: an immature stake falls back, which comes here again.
        item->setCheckState(ColumnCheckbox, Qt::Unchecked);
        return;
    }
    // A disabled tree means that a fill or a select-all is under way, and recomputing for each row
    // would be wasted work.
    if (ui->treeWidget->isEnabled()) refreshSummaryLabels(model, this);
}

// Works as a toggle: one ticked or partly ticked top row is enough to make the button untick
// everything. With one of five rows ticked, the first press clears it and the second ticks the
// rows that may be ticked.
void CoinControlDialog::buttonSelectAllClicked() {
    QTreeWidget* tree = ui->treeWidget;
    Qt::CheckState target = Qt::Checked;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->checkState(ColumnCheckbox) != Qt::Unchecked) {
            target = Qt::Unchecked;
            break;
        }
    }
    // Outpoints chosen earlier that the list no longer shows are forgotten here.
    if (tree->topLevelItemCount() > 0) WalletModel::forgetChosenCoins();
    // Stops viewItemChanged from recomputing the summary row by row; the single refresh after the
    // loop covers them.
    tree->setEnabled(false);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        // In tree mode this reaches the coins through their group, and the resulting changes write
        // the choice that was emptied above.
        if (item->checkState(ColumnCheckbox) != target) item->setCheckState(ColumnCheckbox, target);
    }
    tree->setEnabled(true);
    refreshSummaryLabels(model, this);
}

// Switching modes toggles both radio buttons, one on and one off. Acting only on the one switched
// on fills the tree once and not twice.
void CoinControlDialog::radioTreeMode(bool checked) {
    if (checked && model) fillOutputTree();
}

void CoinControlDialog::radioListMode(bool checked) {
    if (checked && model) fillOutputTree();
}

void CoinControlDialog::headerSectionClicked(int logicalIndex) {
    if (logicalIndex == ColumnCheckbox) {
        // The tick column sorts nothing; the header's own click moved the indicator, so put it back.
        ui->treeWidget->header()->setSortIndicator(VisibleColumnOfKey(sortColumn), sortOrder);
        return;
    }
    // The comparison and the stored state use key columns, so a second click on Amount finds
    // ColumnAmountKey already set and reverses the order.
    const int key = KeyOfVisibleColumn(logicalIndex);
    if (key == sortColumn) {
        sortOrder = sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        sortColumn = key;
        sortOrder = StartsDescending(key) ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    applySort(sortColumn, sortOrder);
}

void CoinControlDialog::buttonBoxClicked(QAbstractButton* button) {
    // Only a button with the accept role closes the dialog. There is nothing to commit, since each
    // tick was stored when it was made.
    if (ui->buttonBox->buttonRole(button) == QDialogButtonBox::AcceptRole) done(QDialog::Accepted);
}

// Adds the coins that match the filter to the choice and leaves earlier choices in place, so
// several filters can be applied one after another. The comparisons are strict: a coin of exactly
// the given amount matches neither amount filter.
void CoinControlDialog::customSelectCoins() {
    if (!model) return;
    const double dValue = ui->lineEditCustomCC->text().toDouble();
    const QString strFilter = ui->QComboBoxFilterCoins->currentText();
    // Text that is not a number converts to 0 as well, so it ends here like an empty field.
    if (dValue == 0) return;

    const QMap<QString, QList<WalletModel::CoinControlOutput>> mapCoins = model->coinControlOutputs();
    const int64_t nNow = GetUnixTime();
    const int64_t nStakeAgeFloor = WalletModel::stakeAgeFloor();
    const int64_t nStakeAgeCap = WalletModel::stakeAgeCap();
    for (const QList<WalletModel::CoinControlOutput>& vCoins : mapCoins) {
        for (const WalletModel::CoinControlOutput& coin : vCoins) {
            const int64_t nValue = coin.nValue;
            const int64_t nAgeSeconds = AgeSecondsOf(coin, nNow);
            // Days with their fraction: 129600 seconds are 1.5 days, which "> Age" with 1 accepts
            // and with 2 does not.
            const double dAgeDays = double(nAgeSeconds) / 60 / 60 / 24;
            // Fractional coins count here, unlike the Weight column's whole coins.
            const int64_t nFilterWeight = int64_t(double(nValue) / double(COIN_CONTROL_COIN) *
                                                  double(StakeWeightDays(nAgeSeconds, nStakeAgeFloor, nStakeAgeCap)));
            // Amounts are typed in whole coins and compared in the smallest unit. Weight and age
            // filters use the typed number as it stands.
            const double dValueUnits = dValue * double(COIN_CONTROL_COIN);
            bool fMatch = false;
            if (strFilter == "< Amount")
                fMatch = double(nValue) < dValueUnits;
            else if (strFilter == "> Amount")
                fMatch = double(nValue) > dValueUnits;
            else if (strFilter == "< Weight")
                fMatch = double(nFilterWeight) < dValue;
            else if (strFilter == "> Weight")
                fMatch = double(nFilterWeight) > dValue;
            else if (strFilter == "< Age")
                fMatch = dAgeDays < dValue;
            else if (strFilter == "> Age")
                fMatch = dAgeDays > dValue;
            else {
                // A filter text outside the six names takes each coin out of the choice instead of
                // adding it.
                WalletModel::setCoinChosen(coin.txHash, coin.nOut, false);
                continue;
            }
            if (fMatch) WalletModel::setCoinChosen(coin.txHash, coin.nOut, true);
        }
    }
    refreshSummaryLabels(model, this);
    // The loop changed the stored choice and not the rows, so the tree is rebuilt to show the new
    // ticks.
    fillOutputTree();
}

// Remembers the row under the pointer for the copy slots, which run while the menu is open. A
// click on empty space opens no menu.
void CoinControlDialog::showMenu(const QPoint& point) {
    QTreeWidgetItem* item = ui->treeWidget->itemAt(point);
    if (!item) return;
    contextMenuItem = item;
    // A group row has no transaction of its own, so its hash cannot be copied.
    copyTransactionHashAction->setEnabled(IsOutputRow(item));
    contextMenu->exec(QCursor::pos());
}

// Without a remembered row the result is empty, and the copy slots that use it then put empty text
// on the clipboard.
QString CoinControlDialog::rowTextOrParent(int column) const {
    if (!contextMenuItem) return QString();
    QString text = contextMenuItem->text(column);
    // In tree mode a group's own coins leave label and address to their group row.
    if (text.isEmpty() && ui->radioTreeMode->isChecked() && contextMenuItem->parent())
        text = contextMenuItem->parent()->text(column);
    return text;
}

void CoinControlDialog::copyAmount() {
    if (contextMenuItem) QApplication::clipboard()->setText(contextMenuItem->text(ColumnAmount));
}

void CoinControlDialog::copyLabel() { QApplication::clipboard()->setText(rowTextOrParent(ColumnLabel)); }

void CoinControlDialog::copyAddress() { QApplication::clipboard()->setText(rowTextOrParent(ColumnAddress)); }

void CoinControlDialog::copyTransactionHash() {
    if (contextMenuItem) QApplication::clipboard()->setText(contextMenuItem->text(ColumnTxHash));
}

void CoinControlDialog::clipboardQuantity() { copySummaryValue(this, SummaryQuantity); }
void CoinControlDialog::clipboardAmount() { copySummaryValue(this, SummaryAmount); }
void CoinControlDialog::clipboardFee() { copySummaryValue(this, SummaryFee); }
void CoinControlDialog::clipboardAfterFee() { copySummaryValue(this, SummaryAfterFee); }
void CoinControlDialog::clipboardBytes() { copySummaryValue(this, SummaryBytes); }
void CoinControlDialog::clipboardPriority() { copySummaryValue(this, SummaryPriority); }
void CoinControlDialog::clipboardLowOutput() { copySummaryValue(this, SummaryLowOutput); }
void CoinControlDialog::clipboardChange() { copySummaryValue(this, SummaryChange); }

// Recomputes the estimate from the stored choice and the pending payments and writes it into
// whatever dialog is given. It reads no tree rows, so it works without the list; a null model
// leaves the labels as they were.
void CoinControlDialog::refreshSummaryLabels(WalletModel* model, QDialog* dialog) {
    if (!model) return;

    CoinControlEstimateInput input;
    for (qint64 nAmount : pendingAmounts)
        input.vPayments.push_back(nAmount);
    // Takes the coins as the model reports them now, so that value and depth are current rather
    // than those of the last fill.
    for (const WalletModel::CoinControlOutput& coin : model->chosenCoinControlOutputs())
        input.vInputs.push_back({coin.nValue, coin.nDepth, CoinInputBytes(coin.fUncompressedKey)});
    input.nFeeRate = WalletModel::userFeeRate();
    input.fSplitBlock = model->splitOutputs();
    const CoinControlEstimate estimate = EstimateCoinControl(input);
    const int nUnit = DisplayUnitOf(model);

    // Labels are found by object name. The twelve looked up here are needed together: if one is
    // missing, the form is left untouched.
    auto label = [dialog](const char* name) { return dialog->findChild<QLabel*>(name); };
    QLabel* quantity = label("labelCoinControlQuantity");
    QLabel* amount = label("labelCoinControlAmount");
    QLabel* fee = label("labelCoinControlFee");
    QLabel* afterFee = label("labelCoinControlAfterFee");
    QLabel* bytes = label("labelCoinControlBytes");
    QLabel* bytesText = label("labelCoinControlBytesText");
    QLabel* priority = label("labelCoinControlPriority");
    QLabel* priorityText = label("labelCoinControlPriorityText");
    QLabel* lowOutput = label("labelCoinControlLowOutput");
    QLabel* lowOutputText = label("labelCoinControlLowOutputText");
    QLabel* change = label("labelCoinControlChange");
    QLabel* changeText = label("labelCoinControlChangeText");
    if (!quantity || !amount || !fee || !afterFee || !bytes || !bytesText || !priority || !priorityText || !lowOutput ||
        !lowOutputText || !change || !changeText)
        return; // a form without the summary

    // Low output and change say something only when there is a payment, so without one they are
    // greyed out, though their texts are still set.
    const bool fPayments = estimate.HasPayments();
    for (QLabel* pairLabel : {lowOutput, lowOutputText, change, changeText})
        pairLabel->setEnabled(fPayments);

    auto withUnit = [nUnit](int64_t nAmount) { return ArdlumeUnits::formatAmountWithUnit(nUnit, nAmount); };
    quantity->setText(QString::number(estimate.nQuantity));
    amount->setText(withUnit(estimate.nAmount));
    fee->setText(withUnit(estimate.nFee));
    afterFee->setText(withUnit(estimate.nAfterFee));
    change->setText(withUnit(estimate.nChange));
    // The tilde marks the size as an estimate; a zero is shown without it.
    bytes->setText(estimate.nBytes != 0 ? "~" + QString::number(estimate.nBytes) : QString("0"));
    priority->setText(estimate.fHasPriority ? priorityLabelFor(estimate.dPriority) : QString());
    lowOutput->setText(estimate.fLowOutput ? tr("yes") : tr("no"));

    // The empty style in the other case is needed to take back the red of an earlier call.
    const QString warn = "color:red;";
    bytes->setStyleSheet(estimate.BytesWarn() ? warn : QString());
    priority->setStyleSheet(estimate.PriorityWarn() ? warn : QString());
    lowOutput->setStyleSheet(estimate.fLowOutput ? warn : QString());
    change->setStyleSheet(estimate.ChangeWarn() ? warn : QString());

    // Formatted on each call, so the limits in the tooltips follow the display unit when the user
    // changes it.
    const QString small = withUnit(COIN_CONTROL_SMALL_AMOUNT);
    bytes->setToolTip(tr("This label turns red, if the transaction size is bigger than 10000 bytes.\n\n This means a "
                         "fee of at least %1 per kb is required.\n\n Can vary +/- 1 Byte per input.")
                          .arg(small));
    priority->setToolTip(tr("Transactions with higher priority get more likely into a block.\n\nThis label turns "
                            "red, if the priority is smaller than \"medium\".\n\n This means a fee of at least %1 "
                            "per kb is required.")
                             .arg(small));
    lowOutput->setToolTip(tr("This label turns red, if any recipient receives an amount smaller than %1.\n\n This "
                             "means a fee of at least %2 is required. \n\n Amounts below 0.546 times the minimum "
                             "relay fee are shown as DUST.")
                              .arg(small, small));
    change->setToolTip(tr("This label turns red, if the change is smaller than %1.\n\n This means a fee of at "
                          "least %2 is required.")
                           .arg(small, small));
    // Captions repeat the tooltip of their value, so they are set after the values have theirs.
    bytesText->setToolTip(bytes->toolTip());
    priorityText->setToolTip(priority->toolTip());
    lowOutputText->setToolTip(lowOutput->toolTip());
    changeText->setToolTip(change->toolTip());

    // A negative change means that the chosen coins do not cover payments and fee. This label is
    // optional: a form without it still gets the rest of the summary.
    if (QLabel* insufficient = label("labelCoinControlInsuffFunds")) insufficient->setVisible(estimate.nChange < 0);
}
