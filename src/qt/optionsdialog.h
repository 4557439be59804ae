#ifndef TOVALINT_QT_OPTIONSDIALOG_H
#define TOVALINT_QT_OPTIONSDIALOG_H

#include <QDialog>

class MonitoredDataMapper;
class OptionsModel;
class QValidatedLineEdit;
class Ui_OptionsDialog;

// Edits the interface's options through a data-widget mapper over the options model: nothing is written until
// OK or Apply, which write every row in the mapping's order. OK and Apply wait for a proxy address that is a
// literal address and a port from 1 to 65535, and a row the model could not apply (the proxy in use, start on login) is
// reported instead of the dialog closing as if all went well.
class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit OptionsDialog(QWidget* parent);
    ~OptionsDialog() override;

    void bindModel(OptionsModel* model);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

Q_SIGNALS:
    void proxyIpValid(QValidatedLineEdit* object, bool fValid);

private Q_SLOTS:
    void enableApplyButton();
    void disableApplyButton();
    void enableSaveButtons();
    void disableSaveButtons();
    void setSaveButtonState(bool fState);
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void on_applyButton_clicked();
    void showRestartWarning_Proxy();
    void showRestartWarning_Lang();
    void updateDisplayUnit();
    void handleProxyIpValid(QValidatedLineEdit* object, bool fState);
    void handleProxyPortChanged();

private:
    // Writes every mapped row; false, after saying which, when the model could not apply one.
    bool submitAll();

    class RowWriter;

    Ui_OptionsDialog* form;
    OptionsModel* model = nullptr;
    MonitoredDataMapper* mapper;
    RowWriter* rowWriter;
    bool fProxyRestartWarned = false;
    bool fLanguageRestartWarned = false;
    bool fProxyAddressValid = true;
    bool fProxyPortValid = true;
};

#endif
