// The options dialog over a real options model whose settings live in the test's temporary home: the tabs and the
// Display tab first, the OK and Apply states through edits, applies and proxy checks (Apply waits for a valid
// proxy address too), the proxy check's cases, each restart warning once, the language list's structure and
// order, the order of the mapped writes, the notification level kept by its untranslated text, a write the model
// could not apply shown as a warning, the display unit of the fee field, Apply then Cancel, and the port field.
#include "harness/guitest.h"
#include "harness/modalresponder.h"
#include "harness/screenshot.h"

#include "chain/chainparams.h"
#include "net/discovery.h"
#include "net/proxy.h"
#include "qt/ardlumeamountfield.h"
#include "qt/guiutil.h"
#include "qt/optionsdialog.h"
#include "qt/optionsmodel.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/qvaluecombobox.h"
#include "util/options.h"
#include "wallet/coinselection.h"
#include "wallet/dbenv.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>

#include <memory>

namespace {

// Finds a descendant at any depth by object name and type; a widget of the right name but another
// type counts as missing. It ends the whole program instead of returning null, so callers use the
// result unchecked.
template <typename T> T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) qFatal("no child %s", name);
    return child;
}

// An options model that also keeps the rows in the order they were written.
class RecordingOptionsModel : public OptionsModel {
public:
    QList<int> writtenRows;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        // The row is noted before the base class runs, so a write that the model refuses is in the
        // list as well.
        writtenRows << index.row();
        return OptionsModel::setData(index, value, role);
    }
};

// The order counts: languageList compares entry i with row 1 + i of the combo box, because row 0
// is the default. For example "de" is entry 4 here and row 5 there.
const QStringList LANGUAGES{"ar",    "ca_ES", "cs",    "da",    "de",    "el_GR", "en",  "eo",    "es",    "es_CL",
                            "es_DO", "fa",    "fi",    "fr",    "fr_CA", "gl",    "he",  "hr",    "hu",    "it",
                            "ja",    "ka",    "ko_KR", "lt",    "nb",    "nl",    "pam", "pl",    "pt_BR", "pt_PT",
                            "ro_RO", "ru",    "sk",    "sl_SI", "sv",    "tr",    "uk",  "zh_CN", "zh_TW"};

// The dialog checks the proxy address when its field loses focus. Sending the event directly runs
// that check before the call returns and does not depend on the window having real focus.
void FocusOut(QWidget* widget) {
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &event);
}

// The proxies are global to the process, not part of the model, so they would outlive a test that
// put one into use.
void ClearProxies() {
    ConfigureProxy(NET_IPV4, CService(), SOCKS_NONE);
    ConfigureProxy(NET_IPV6, CService(), SOCKS_NONE);
    ConfigureNameProxy(CService(), SOCKS_NONE);
}

} // namespace

// Each test starts with a fresh model from init() and builds its dialog through Open() or by hand.
// Settings that a test plants come after the model is made but before the dialog is bound, so
// those tests also rely on the model reading these values from the store when asked. The buttons
// and the address field are looked up anew on each call, since a second Open() replaces the
// dialog.
class OptionsDialogTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void tabsAndFirstState();
    void buttonStates_data();
    void buttonStates();
    void proxyCheck_data();
    void proxyCheck();
    void restartWarningsOnce();
    void noWarningWhenTheStoredLanguageLoads();
    void languageList();
    void unknownStoredLanguageSelectsNothing();
    void mappedWriteOrder();
    void notificationLevelKeptUntranslated();
    void unknownNotificationLevelSelectsTheFirst();
    void failedWritesAreReported();
    void displayUnitOfTheFeeField();
    void applyThenCancelKeepsWhatApplyWrote();
    void portField();

private:
    void Open();
    QPushButton* Ok() const { return Child<QPushButton>(dialog.get(), "okButton"); }
    QPushButton* Apply() const { return Child<QPushButton>(dialog.get(), "applyButton"); }
    QValidatedLineEdit* ProxyIp() const { return Child<QValidatedLineEdit>(dialog.get(), "proxyIp"); }

    std::unique_ptr<RecordingOptionsModel> model;
    // Declared after the model, so it is destroyed first; the dialog works on the model through a
    // plain pointer.
    std::unique_ptr<OptionsDialog> dialog;
};

void OptionsDialogTests::init() {
    QSettings().clear();
    mapOptions.clear();
    // Port mapping stays off: a write of the row as on would start the UPnP search, which reaches the LAN.
    mapOptions["-upnp"] = "0";
    // The option and the global flag are both set, so that neither can bring port mapping back on.
    fUseUPnP = false;
    ClearProxies();
    // Fee, reserve and the detach flag are globals that an earlier test's OK or Apply may have
    // written. They are reset before the model is made.
    nUserTxFee = 10000;
    nStakeReserve = 0;
    dbEnvironment.fDetachAll = false;
    // The login entry is a file outside QSettings, so clearing the settings does not remove it.
    QFile::remove(GUIUtil::startupShortcutPath());
    model = std::make_unique<RecordingOptionsModel>();
}

void OptionsDialogTests::cleanup() {
    // The dialog goes before the model it is bound to.
    dialog.reset();
    model.reset();
    ClearProxies();
    QSettings().clear();
    QFile::remove(GUIUtil::startupShortcutPath());
}

void OptionsDialogTests::Open() {
    // The new dialog is complete before the assignment destroys the one from an earlier Open(), so
    // pointers to the old dialog's children must not be used after this.
    dialog = std::make_unique<OptionsDialog>(nullptr);
    dialog->bindModel(model.get());
    dialog->show();
    // A failed check here leaves only this helper; the calling test is marked as failed but runs
    // on. The box must be off because OK and Apply write this row along with the others.
    QVERIFY(!Child<QCheckBox>(dialog.get(), "mapPortUpnp")->isChecked());
}

void OptionsDialogTests::tabsAndFirstState() {
    Open();
    auto* tabs = Child<QTabWidget>(dialog.get(), "tabWidget");
    QCOMPARE(tabs->count(), 4);
    const QStringList expected{"&Main", "&Network", "&Window", "&Display"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(tabs->tabText(i), expected[i]);
    QCOMPARE(tabs->currentIndex(), 3);
    QVERIFY(Ok()->isEnabled());
    QVERIFY(!Apply()->isEnabled());
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would take the Enter key. Apply and Cancel must not.
    QVERIFY(!Apply()->autoDefault());
    QVERIFY(!Child<QPushButton>(dialog.get(), "cancelButton")->autoDefault());
    // The proxy's fields follow its check box.
    auto* connectSocks = Child<QCheckBox>(dialog.get(), "connectSocks");
    QVERIFY(!connectSocks->isChecked());
    for (const char* name : {"proxyIp", "proxyPort", "socksVersion"})
        QVERIFY(!Child<QWidget>(dialog.get(), name)->isEnabled());
    // setChecked emits toggled but not clicked. The fields follow it, and no restart box comes up,
    // which would block here without a responder.
    connectSocks->setChecked(true);
    for (const char* name : {"proxyIp", "proxyPort", "socksVersion"})
        QVERIFY(Child<QWidget>(dialog.get(), name)->isEnabled());
    QCOMPARE(Child<QValueComboBox>(dialog.get(), "socksVersion")->currentValue(), QVariant(5));
    QVERIFY(!SaveScreenshot(dialog.get(), QStringLiteral("options_display")).isEmpty());
    tabs->setCurrentIndex(0);
    QVERIFY(!SaveScreenshot(dialog.get(), QStringLiteral("options_main")).isEmpty());
    tabs->setCurrentIndex(1);
    QVERIFY(!SaveScreenshot(dialog.get(), QStringLiteral("options_network")).isEmpty());
}

// The expected states are those after the last step. In "bad, edit" the edit must not bring Apply
// back while the address is invalid; in "bad, good" the mended address leaves Apply on, since
// there is now something to write.
void OptionsDialogTests::buttonStates_data() {
    // Steps: "edit" changes an option, "apply" presses Apply, "bad" and "good" leave the proxy address field with
    // an invalid and a valid address.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<bool>("applyEnabled");

    QTest::newRow("opened") << QStringList{} << true << false;
    QTest::newRow("an edit") << QStringList{"edit"} << true << true;
    QTest::newRow("an edit applied") << QStringList{"edit", "apply"} << true << false;
    QTest::newRow("a bad proxy") << QStringList{"bad"} << false << false;
    QTest::newRow("an edit after a bad proxy") << QStringList{"bad", "edit"} << false << false;
    QTest::newRow("a bad proxy after an edit") << QStringList{"edit", "bad"} << false << false;
    QTest::newRow("the proxy mended") << QStringList{"bad", "good"} << true << true;
    QTest::newRow("the proxy mended and applied") << QStringList{"bad", "good", "apply"} << true << false;
    QTest::newRow("a good proxy passes") << QStringList{"good"} << true << true;
}

void OptionsDialogTests::buttonStates() {
    QFETCH(QStringList, steps);
    QFETCH(bool, okEnabled);
    QFETCH(bool, applyEnabled);

    Open();
    Child<QCheckBox>(dialog.get(), "connectSocks")->setChecked(true);
    // Puts the dialog back to its state on opening, so that Apply shows the effect of the steps
    // alone.
    Apply()->setEnabled(false); // the check above was an edit too
    // A box opened by a step would block the loop; the responder answers it.
    ModalResponder responder;
    for (const QString& step : steps) {
        if (step == QLatin1String("edit")) {
            auto* box = Child<QCheckBox>(dialog.get(), "minimizeOnClose");
            box->setChecked(!box->isChecked());
        } else if (step == QLatin1String("apply")) {
            QTest::mouseClick(Apply(), Qt::LeftButton);
        } else {
            // "localhost" serves as the bad address because the check takes numeric addresses and
            // onion names but no other host names.
            ProxyIp()->setText(step == QLatin1String("bad") ? QStringLiteral("localhost")
                                                            : QStringLiteral("127.0.0.1"));
            FocusOut(ProxyIp());
        }
    }
    QCOMPARE(Ok()->isEnabled(), okEnabled);
    QCOMPARE(Apply()->isEnabled(), applyEnabled);
}

void OptionsDialogTests::proxyCheck_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");

    QTest::newRow("IPv4") << "127.0.0.1" << true;
    QTest::newRow("IPv4 with a port") << "127.0.0.1:9050" << true;
    QTest::newRow("IPv6") << "::1" << true;
    QTest::newRow("IPv6 with a port") << "[::1]:9050" << true;
    QTest::newRow("an onion name") << "expyuzz4wqqyqhjn.onion" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a host name") << "localhost" << false;
    QTest::newRow("not an address") << "256.1.2.3" << false;
    QTest::newRow("a port that is no number") << "127.0.0.1:port" << false;
}

void OptionsDialogTests::proxyCheck() {
    QFETCH(QString, address);
    QFETCH(bool, valid);

    Open();
    Child<QCheckBox>(dialog.get(), "connectSocks")->setChecked(true);
    auto* status = Child<QLabel>(dialog.get(), "statusLabel");
    ProxyIp()->setText(address);
    FocusOut(ProxyIp());
    QCOMPARE(Ok()->isEnabled(), valid);
    QCOMPARE(status->text(), valid ? QString() : QStringLiteral("The supplied proxy address is invalid."));
    QCOMPARE(ProxyIp()->styleSheet(), valid ? QString() : QStringLiteral("background:#FF8080"));
    // The rest is about an invalid address and how it is mended, so valid rows end here.
    if (valid) return;
    QCOMPARE(status->styleSheet(), QStringLiteral("QLabel { color: red; }"));
    QVERIFY(!SaveScreenshot(dialog.get(), QStringLiteral("options_bad_proxy")).isEmpty());
    // The check runs on every focus-out: a valid address mends it.
    ProxyIp()->setText(QStringLiteral("10.0.0.1"));
    // The field loses its colour as soon as the text changes; OK and the message are looked at
    // after the focus-out check.
    QCOMPARE(ProxyIp()->styleSheet(), QString());
    FocusOut(ProxyIp());
    QVERIFY(Ok()->isEnabled());
    QVERIFY(status->text().isEmpty());
}

void OptionsDialogTests::restartWarningsOnce() {
    Open();
    ModalResponder responder;
    auto* connectSocks = Child<QCheckBox>(dialog.get(), "connectSocks");
    // Real clicks, since setChecked would not emit clicked. Three of them leave the box on, off
    // and on again, so it ends checked while only one warning has been shown.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(connectSocks, Qt::LeftButton);
    QVERIFY(connectSocks->isChecked());
    QCOMPARE(responder.Seen().size(), 1);
    QCOMPARE(responder.Seen()[0].title, QStringLiteral("Warning"));
    QCOMPARE(responder.Seen()[0].text, QStringLiteral("This setting will take effect after restarting Tovalint."));
    QCOMPARE(responder.Seen()[0].buttons, QStringList{QStringLiteral("OK")});

    auto* lang = Child<QValueComboBox>(dialog.get(), "lang");
    // Each call moves to a different row, so each is a change, yet the count rises only from 1 to
    // 2. The language has its own warning, not used up by the one for the proxy.
    lang->setCurrentIndex(5);
    lang->setCurrentIndex(0);
    lang->setCurrentIndex(9);
    QCOMPARE(responder.Seen().size(), 2);
    QCOMPARE(responder.Seen()[1].text, QStringLiteral("This setting will take effect after restarting Tovalint."));
}

void OptionsDialogTests::noWarningWhenTheStoredLanguageLoads() {
    // The model already exists at this point, so the dialog must get the language from the store
    // when it is bound.
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("de"));
    ModalResponder responder;
    Open();
    QCOMPARE(Child<QValueComboBox>(dialog.get(), "lang")->currentValue(), QVariant(QStringLiteral("de")));
    // Gives a box that was only queued the chance to come up before the list is checked.
    QCoreApplication::processEvents();
    // The responder may find the options dialog itself, which is modal; no warning box may have come up.
    for (const auto& seen : responder.Seen())
        QVERIFY2(seen.title != QStringLiteral("Warning"), qPrintable(seen.text));
    // Filling the fields from the model does not count as an edit.
    QVERIFY(!Apply()->isEnabled());
}

void OptionsDialogTests::languageList() {
    Open();
    auto* lang = Child<QValueComboBox>(dialog.get(), "lang");
    // The extra row is the default, which stands for an empty language name in the store.
    QCOMPARE(lang->count(), 1 + LANGUAGES.size());
    QCOMPARE(lang->itemText(0), QStringLiteral("(default)"));
    QCOMPARE(lang->itemData(0), QVariant(QString()));
    for (int i = 0; i < LANGUAGES.size(); ++i)
        QCOMPARE(lang->itemData(1 + i).toString(), LANGUAGES[i]);
    const int nGerman = lang->findData(QStringLiteral("de"));
    // The expected names come from QLocale, so they follow the locale data of the Qt in use. A
    // plain language shows its name and code; one with a country also has the country's name
    // between them.
    QCOMPARE(lang->itemText(nGerman), QLocale(QStringLiteral("de")).nativeLanguageName() + QStringLiteral(" (de)"));
    const QLocale brazil(QStringLiteral("pt_BR"));
    QCOMPARE(lang->itemText(lang->findData(QStringLiteral("pt_BR"))),
             brazil.nativeLanguageName() + QStringLiteral(" - ") + brazil.nativeCountryName() +
                 QStringLiteral(" (pt_BR)"));
    // Every entry ends with its name.
    for (int i = 1; i < lang->count(); ++i)
        QVERIFY(lang->itemText(i).endsWith(lang->itemData(i).toString() + QLatin1Char(')')) ||
                lang->itemText(i) == lang->itemData(i).toString());
    // The default is selected for an empty store.
    QCOMPARE(lang->currentIndex(), 0);
}

void OptionsDialogTests::unknownStoredLanguageSelectsNothing() {
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("xx_YY"));
    Open();
    // An unknown language does not fall back to the default row: nothing is selected, so the box
    // claims no choice that the store does not hold.
    QCOMPARE(Child<QValueComboBox>(dialog.get(), "lang")->currentIndex(), -1);
}

void OptionsDialogTests::mappedWriteOrder() {
    Open();
    // Binding and showing the dialog must only read; a write at this stage would already be in the
    // list.
    QVERIFY(model->writtenRows.isEmpty());
    QTest::mouseClick(Ok(), Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    using R = OptionsModel;
    // OK writes each of these rows once, even when nothing was edited. The order is part of the
    // test, so moving a mapping in the dialog fails here although the values written stay the
    // same.
    const QList<int> order{R::TxFee,           R::ReserveAmount, R::LaunchOnLogin, R::DetachDbOnExit,
                           R::PortMappingUPnP, R::ProxyEnabled,  R::ProxyHost,     R::ProxyPortNumber,
                           R::ProxySocksLevel, R::HideToTray,    R::HideOnClose,   R::UiLanguage,
                           R::AmountUnit,      R::CoinControlOn, R::NotifyLevel};
    QCOMPARE(model->writtenRows, order);
}

void OptionsDialogTests::notificationLevelKeptUntranslated() {
    QSettings().setValue(QStringLiteral("fNotificationLevel"), GUISettings::NotifyDisabled());
    // Built by hand instead of with Open(), because the shown texts have to be replaced between
    // the construction and the binding.
    dialog = std::make_unique<OptionsDialog>(nullptr);
    // As another language would show them.
    auto* levels = Child<QValueComboBox>(dialog.get(), "comboNotificationLevel");
    const QStringList shown{QStringLiteral("Bei allem benachrichtigen"), QStringLiteral("Nur bei Zahlungen"),
                            QStringLiteral("Keine Benachrichtigungen")};
    for (int i = 0; i < 3; ++i)
        levels->setItemText(i, shown[i]);
    dialog->bindModel(model.get());
    // The stored text is the untranslated one and matches none of the texts now shown, so row 2
    // can only have been found by the data behind the entries.
    QCOMPARE(levels->currentIndex(), 2);
    levels->setCurrentIndex(1);
    QVERIFY(Apply()->isEnabled());
    QTest::mouseClick(Ok(), Qt::LeftButton);
    // The store receives the untranslated text of row 1, not the German one on the screen, so the
    // level survives a change of language.
    QCOMPARE(QSettings().value(QStringLiteral("fNotificationLevel")).toString(), GUISettings::NotifyOnCoinsOnly());
    QCOMPARE(model->notificationLevel(), GUISettings::NotifyOnCoinsOnly());
}

void OptionsDialogTests::unknownNotificationLevelSelectsTheFirst() {
    // A translated text in the store matches no entry. Unlike an unknown language, it selects the
    // first row.
    QSettings().setValue(QStringLiteral("fNotificationLevel"), QStringLiteral("Benachrichtigungen aus"));
    Open();
    auto* levels = Child<QValueComboBox>(dialog.get(), "comboNotificationLevel");
    QCOMPARE(levels->currentIndex(), 0);
    QCOMPARE(levels->itemText(0), QStringLiteral("Notify on All"));
    // Falling back to the first row is not an edit, so Apply stays off until the user changes
    // something.
    QVERIFY(!Apply()->isEnabled());
}

void OptionsDialogTests::failedWritesAreReported() {
    // The proxy off: the model keeps the address for later, which is no failure, and OK closes.
    Open();
    QTest::mouseClick(Ok(), Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    // A proxy address the dialog takes but the model cannot put into use.
    Open();
    Child<QCheckBox>(dialog.get(), "connectSocks")->setChecked(true);
    // This parses as a numeric address, so the dialog's own check passes and the failure comes
    // only from the model's write.
    ProxyIp()->setText(QStringLiteral("0.0.0.0"));
    FocusOut(ProxyIp());
    QVERIFY(Ok()->isEnabled());
    {
        // The responder lives only for this block, so its list holds the boxes of this one click.
        ModalResponder responder;
        QTest::mouseClick(Ok(), Qt::LeftButton);
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(responder.Seen()[0].title, QStringLiteral("Warning"));
        QCOMPARE(
            responder.Seen()[0].text,
            QStringLiteral("The proxy could not be put into use. Please check its address, port and SOCKS version."));
    }
    QVERIFY(dialog->isVisible());
    // Rejected is also the result of a dialog that nobody has closed yet. Only together with the
    // visible window does it show that OK did not close it.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));

    // Start on login whose entry cannot be written: the autostart folder's name is taken by a file.
    const QString strFolder = QFileInfo(GUIUtil::startupShortcutPath()).absolutePath();
    // The folder has to go first, because a directory of that name could not be opened as a file.
    // Closing the blocker leaves it on the disk, where it stands in the way until it is removed
    // below.
    QDir(strFolder).removeRecursively();
    QFile blocker(strFolder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Open();
    Child<QCheckBox>(dialog.get(), "ardlumeAtStartup")->setChecked(true);
    {
        ModalResponder responder;
        QTest::mouseClick(Apply(), Qt::LeftButton);
        QCOMPARE(responder.Seen().size(), 1);
        QCOMPARE(responder.Seen()[0].text,
                 QStringLiteral("The entry that starts Tovalint on system login could not be written."));
    }
    QVERIFY(dialog->isVisible());
    // The box shows what the model holds: not started on login.
    QVERIFY(!Child<QCheckBox>(dialog.get(), "ardlumeAtStartup")->isChecked());
    QVERIFY(QFile::remove(strFolder));
    // With the folder free the same write succeeds.
    Child<QCheckBox>(dialog.get(), "ardlumeAtStartup")->setChecked(true);
    {
        ModalResponder responder;
        QTest::mouseClick(Ok(), Qt::LeftButton);
        QVERIFY(responder.Seen().isEmpty());
    }
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // Looks at the login entry itself, not at the model's word for it.
    QVERIFY(GUIUtil::startsOnLogin());
}

void OptionsDialogTests::displayUnitOfTheFeeField() {
    Open();
    auto* fee = Child<ArdlumeAmountField>(dialog.get(), "transactionFee");
    auto* reserve = Child<ArdlumeAmountField>(dialog.get(), "reserveBalance");
    QCOMPARE(fee->findChild<QValueComboBox*>()->currentValue(), QVariant(0));
    fee->setAmountValue(10000);
    // Choosing a unit in the dialog does not reach the fee field directly in this test: it is read
    // after Apply has written the unit to the model.
    Child<QValueComboBox>(dialog.get(), "unit")->selectValue(1);
    QTest::mouseClick(Apply(), Qt::LeftButton);
    QCOMPARE(model->displayUnit(), 1);
    QCOMPARE(fee->findChild<QValueComboBox*>()->currentValue(), QVariant(1));
    // The reserve field keeps its own unit; only the fee follows the display unit.
    QCOMPARE(reserve->findChild<QValueComboBox*>()->currentValue(), QVariant(0));
    // The fee keeps its amount in the new unit.
    QCOMPARE(fee->amountValue(), qint64(10000));
}

void OptionsDialogTests::applyThenCancelKeepsWhatApplyWrote() {
    Open();
    Child<QCheckBox>(dialog.get(), "minimizeToTray")->setChecked(true);
    QTest::mouseClick(Apply(), Qt::LeftButton);
    // This edit comes after Apply, so Cancel drops it, while the tray setting stays written.
    Child<QCheckBox>(dialog.get(), "minimizeOnClose")->setChecked(true);
    QTest::mouseClick(Child<QPushButton>(dialog.get(), "cancelButton"), Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(model->minimizesToTray());
    QVERIFY(!model->minimizesOnClose());
    // The store is checked besides the model, as the values have to be there for the next start.
    QCOMPARE(QSettings().value(QStringLiteral("fMinimizeToTray")).toBool(), true);
    QCOMPARE(QSettings().value(QStringLiteral("fMinimizeOnClose")).toBool(), false);
}

void OptionsDialogTests::portField() {
    Open();
    Child<QCheckBox>(dialog.get(), "connectSocks")->setChecked(true);
    auto* port = Child<QLineEdit>(dialog.get(), "proxyPort");
    auto* status = Child<QLabel>(dialog.get(), "statusLabel");
    QCOMPARE(port->text(), QStringLiteral("9050"));
    port->clear();
    // Typed keys pass the field's validator one by one, so the letters are dropped and "a1b"
    // leaves "1".
    QTest::keyClicks(port, QStringLiteral("a1b"));
    QCOMPARE(port->text(), QStringLiteral("1"));
    QVERIFY(Ok()->isEnabled());
    // Numbers outside the range are refused: OK and Apply wait until the port is one again.
    for (const QString& strBad : {QStringLiteral("70000"), QStringLiteral("0")}) {
        // Unlike typed keys, setText bypasses the validator, so 70000 and 0 do get into the field.
        // The dialog must notice them by itself, and it does so on the text change, without a
        // focus-out.
        port->setText(strBad);
        QVERIFY(!port->hasAcceptableInput());
        QVERIFY(!Ok()->isEnabled());
        QVERIFY(!Apply()->isEnabled());
        QCOMPARE(status->text(), QStringLiteral("The supplied proxy port is invalid."));
    }
    port->clear();
    // 65535 is the highest port number, so this is the upper edge of the range.
    QTest::keyClicks(port, QStringLiteral("65535"));
    QVERIFY(port->hasAcceptableInput());
    QVERIFY(Ok()->isEnabled());
    QVERIFY(Apply()->isEnabled());
    QVERIFY(status->text().isEmpty());
    QTest::mouseClick(Ok(), Qt::LeftButton);
    // Reads the port back from the model after OK, which shows that the typed text arrived there
    // as a number.
    QCOMPARE(model->data(model->index(OptionsModel::ProxyPortNumber), Qt::EditRole).toInt(), 65535);
}

TOVALINT_GUI_TEST_MAIN(OptionsDialogTests)
#include "optionsdialog_tests.moc"
