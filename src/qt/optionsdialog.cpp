/*
 * Shows the settings of an OptionsModel in widgets and writes them back on request. The
 * constructor prepares the widgets and the mapper; bindModel then maps the widgets to model rows
 * and fills them. Edits stay in the widgets until OK or Apply calls submitAll, which learns of
 * refused rows from RowWriter. Two flags, one for the proxy address and one for the port, decide
 * whether the save buttons may be turned on; each is updated by its own handler.
 */
#include "qt/optionsdialog.h"

#include "qt/ardlumeamountfield.h"
#include "qt/ardlumeunits.h"
#include "qt/monitoreddatamapper.h"
#include "qt/optionsmodel.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/qvaluecombobox.h"

#include "ui_optionsdialog.h"

#include <QDir>
#include <QEvent>
#include <QIntValidator>
#include <QItemDelegate>
#include <QLocale>
#include <QMessageBox>
#include <QMetaProperty>
#include <QSet>

#include <string>

// Writes a mapped widget's value into its row as the mapper's own delegate would, and keeps the rows the model
// refused, which the mapper alone would not tell.
class OptionsDialog::RowWriter : public QItemDelegate {
public:
    explicit RowWriter(QObject* parent) : QItemDelegate(parent) {}

    void setModelData(QWidget* editor, QAbstractItemModel* itemModel, const QModelIndex& index) const override {
        const QByteArray name = editor->metaObject()->userProperty().name();
        if (!itemModel->setData(index, editor->property(name.constData()), Qt::EditRole))
            failedRows.insert(index.row());
    }

    // Mutable because the delegate interface makes setModelData const; submitAll empties it before
    // each submit.
    mutable QSet<int> failedRows;
};

namespace {

// The lowest and highest port a proxy may listen on.
constexpr int MIN_PROXY_PORT = 1;
constexpr int MAX_PROXY_PORT = 65535;

// The text of a language entry: its native name, with the country's for a name with a territory, and the name.
QString LanguageEntryText(const QString& strName) {
    const QLocale locale(strName);
    // A language the locale database does not know shows its name alone.
    if (locale.language() == QLocale::C) return strName;
    // For example, "it_IT" gives "italiano - Italia (it_IT)", while a name without an underscore,
    // "de", gives "Deutsch (de)".
    if (strName.contains(QLatin1Char('_')))
        return locale.nativeLanguageName() + QStringLiteral(" - ") + locale.nativeCountryName() + QStringLiteral(" (") +
               strName + QStringLiteral(")");
    return locale.nativeLanguageName() + QStringLiteral(" (") + strName + QStringLiteral(")");
}

} // namespace

OptionsDialog::OptionsDialog(QWidget* parent)
    : QDialog(parent), form(new Ui_OptionsDialog), mapper(nullptr), rowWriter(nullptr) {
    form->setupUi(this);

    form->proxyIp->setEnabled(false);
    form->proxyPort->setEnabled(false);
    form->proxyPort->setValidator(new QIntValidator(MIN_PROXY_PORT, MAX_PROXY_PORT, this));
    form->socksVersion->setEnabled(false);
    form->socksVersion->addItem(QStringLiteral("5"), 5);
    form->socksVersion->addItem(QStringLiteral("4"), 4);
    form->socksVersion->setCurrentIndex(0);
    for (QWidget* proxyWidget : std::initializer_list<QWidget*>{form->proxyIp, form->proxyPort, form->socksVersion})
        connect(form->connectSocks, &QCheckBox::toggled, proxyWidget, &QWidget::setEnabled);
    // toggled above also fires when the mapper loads the check box, which enables the fields for a
    // stored proxy; clicked comes from the user alone, so loading raises no warning.
    connect(form->connectSocks, &QCheckBox::clicked, this, &OptionsDialog::showRestartWarning_Proxy);
    form->proxyIp->installEventFilter(this);

    // The levels are kept by their untranslated text, so that a change of language keeps the choice.
    form->comboNotificationLevel->addItem(tr("Notify on All"), GUISettings::NotifyOnAll());
    form->comboNotificationLevel->addItem(tr("Notify on Send/Receipt of Coins Only"), GUISettings::NotifyOnCoinsOnly());
    form->comboNotificationLevel->addItem(tr("Disable Notifications"), GUISettings::NotifyDisabled());

    form->lang->addItem(QStringLiteral("(") + tr("default") + QStringLiteral(")"), QString());
    for (const QString& strName : QDir(QStringLiteral(":translations")).entryList())
        form->lang->addItem(LanguageEntryText(strName), strName);

    form->unit->setModel(new ArdlumeUnits(this));

    mapper = new MonitoredDataMapper(this);
    // Without this the mapper would write a widget as soon as it loses focus, and Cancel could not
    // discard the edit.
    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    // Vertical makes each section a model row, which is why the option ids serve as sections and
    // RowWriter records index.row().
    mapper->setOrientation(Qt::Vertical);
    rowWriter = new RowWriter(this);
    mapper->setItemDelegate(rowWriter);
    connect(mapper, &MonitoredDataMapper::viewModified, this, &OptionsDialog::enableApplyButton);
    // Filling the widgets can emit viewModified, but currentIndexChanged follows once they are
    // filled, so Apply ends up off after loading.
    connect(mapper, &QDataWidgetMapper::currentIndexChanged, this, &OptionsDialog::disableApplyButton);
    connect(this, &OptionsDialog::proxyIpValid, this, &OptionsDialog::handleProxyIpValid);
    // The validator lets a number above the range stand while it is typed; such a port is not written.
    connect(form->proxyPort, &QLineEdit::textChanged, this, &OptionsDialog::handleProxyPortChanged);
}

OptionsDialog::~OptionsDialog() { delete form; }

void OptionsDialog::bindModel(OptionsModel* modelIn) {
    model = modelIn;
    // A null model is accepted: nothing is mapped and the widgets keep what the constructor gave
    // them.
    if (model != nullptr) {
        connect(model, &OptionsModel::displayUnitChanged, this, &OptionsDialog::updateDisplayUnit);
        mapper->setModel(model);
        mapper->mapWidget(form->transactionFee, OptionsModel::TxFee);
        mapper->mapWidget(form->reserveBalance, OptionsModel::ReserveAmount);
        mapper->mapWidget(form->ardlumeAtStartup, OptionsModel::LaunchOnLogin);
        mapper->mapWidget(form->detachDatabases, OptionsModel::DetachDbOnExit);
        mapper->mapWidget(form->mapPortUpnp, OptionsModel::PortMappingUPnP);
        mapper->mapWidget(form->connectSocks, OptionsModel::ProxyEnabled);
        mapper->mapWidget(form->proxyIp, OptionsModel::ProxyHost);
        mapper->mapWidget(form->proxyPort, OptionsModel::ProxyPortNumber);
        mapper->mapWidget(form->socksVersion, OptionsModel::ProxySocksLevel);
        mapper->mapWidget(form->minimizeToTray, OptionsModel::HideToTray);
        mapper->mapWidget(form->minimizeOnClose, OptionsModel::HideOnClose);
        mapper->mapWidget(form->lang, OptionsModel::UiLanguage);
        mapper->mapWidget(form->unit, OptionsModel::AmountUnit);
        mapper->mapWidget(form->coinControlFeatures, OptionsModel::CoinControlOn);
        mapper->mapWidget(form->comboNotificationLevel, OptionsModel::NotifyLevel);
        mapper->toFirst();
        // A stored level that is none of the three leaves the first selected.
        if (form->comboNotificationLevel->currentIndex() < 0) form->comboNotificationLevel->setCurrentIndex(0);
    }
    updateDisplayUnit();
    // Connected after toFirst, so that loading the stored language does not raise the restart
    // warning.
    connect(form->lang, &QValueComboBox::valueChanged, this, &OptionsDialog::showRestartWarning_Lang);
    // Comes last, so that changes made above while loading do not leave Apply on.
    disableApplyButton();
}

void OptionsDialog::enableApplyButton() {
    // An invalid proxy address or port keeps both buttons off until it is mended.
    if (fProxyAddressValid && fProxyPortValid) form->applyButton->setEnabled(true);
}

void OptionsDialog::disableApplyButton() { form->applyButton->setEnabled(false); }

void OptionsDialog::enableSaveButtons() {
    // A mended address with a port still invalid, or the reverse, leaves the buttons off.
    if (fProxyAddressValid && fProxyPortValid) setSaveButtonState(true);
}

void OptionsDialog::disableSaveButtons() { setSaveButtonState(false); }

void OptionsDialog::setSaveButtonState(bool fState) {
    form->applyButton->setEnabled(fState);
    form->okButton->setEnabled(fState);
}

bool OptionsDialog::submitAll() {
    // RowWriter only adds rows, so refusals of an earlier submit would otherwise be reported
    // again.
    rowWriter->failedRows.clear();
    mapper->submit();
    QStringList problems;
    // Messages exist for the login entry and the proxy rows; another row that can be refused needs
    // a check of its own here.
    if (rowWriter->failedRows.contains(OptionsModel::LaunchOnLogin))
        problems << tr("The entry that starts Tovalint on system login could not be written.");
    // With the proxy off the model keeps the address for later and puts nothing into use, which is no failure.
    const bool fProxyFailed = rowWriter->failedRows.contains(OptionsModel::ProxyHost) ||
                              rowWriter->failedRows.contains(OptionsModel::ProxyPortNumber) ||
                              rowWriter->failedRows.contains(OptionsModel::ProxySocksLevel);
    if (fProxyFailed && form->connectSocks->isChecked())
        problems << tr("The proxy could not be put into use. Please check its address, port and SOCKS version.");
    if (problems.isEmpty()) return true;
    QMessageBox::warning(this, tr("Warning"), problems.join(QLatin1Char('\n')));
    return false;
}

void OptionsDialog::on_okButton_clicked() {
    // When a problem was reported the dialog stays open, so that the user can mend it and press OK
    // again.
    if (submitAll()) accept();
}

void OptionsDialog::on_cancelButton_clicked() { reject(); }

void OptionsDialog::on_applyButton_clicked() {
    submitAll();
    // Apply goes off even after a refusal, and a later edit can turn it on again; OK is left as it
    // was.
    disableApplyButton();
}

void OptionsDialog::showRestartWarning_Proxy() {
    // The flag limits the warning to once for this dialog object, however often the box is
    // clicked.
    if (fProxyRestartWarned) return;
    QMessageBox::warning(this, tr("Warning"), tr("This setting will take effect after restarting Tovalint."));
    fProxyRestartWarned = true;
}

void OptionsDialog::showRestartWarning_Lang() {
    if (fLanguageRestartWarned) return;
    QMessageBox::warning(this, tr("Warning"), tr("This setting will take effect after restarting Tovalint."));
    fLanguageRestartWarned = true;
}

void OptionsDialog::updateDisplayUnit() {
    // Runs at binding and again when the model's display unit changes, so the fee field follows
    // it.
    if (model != nullptr) form->transactionFee->selectUnit(model->displayUnit());
}

void OptionsDialog::handleProxyIpValid(QValidatedLineEdit* object, bool fState) {
    fProxyAddressValid = fState;
    if (fProxyAddressValid) {
        enableSaveButtons();
        // With the port still invalid the label is left alone, so its message is not lost.
        if (fProxyPortValid) form->statusLabel->clear();
    } else {
        disableSaveButtons();
        object->setValid(false);
        form->statusLabel->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
        form->statusLabel->setText(tr("The supplied proxy address is invalid."));
    }
}

void OptionsDialog::handleProxyPortChanged() {
    // With the range 1 to 65535, 9050 is acceptable, while 0, 70000 and an empty text are not.
    fProxyPortValid = form->proxyPort->hasAcceptableInput();
    if (fProxyPortValid) {
        enableSaveButtons();
        if (fProxyAddressValid) form->statusLabel->clear();
    } else {
        disableSaveButtons();
        form->statusLabel->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
        form->statusLabel->setText(tr("The supplied proxy port is invalid."));
    }
}

bool OptionsDialog::eventFilter(QObject* object, QEvent* event) {
    // Checked on leaving the field, not at each key, so a half-typed address is not called
    // invalid. The signal leads to handleProxyIpValid.
    if (object == form->proxyIp && event->type() == QEvent::FocusOut)
        emit proxyIpValid(form->proxyIp, OptionsModel::IsLiteralProxyAddress(form->proxyIp->text()));
    // The event is passed on, so the field still handles its own loss of focus.
    return QDialog::eventFilter(object, event);
}
