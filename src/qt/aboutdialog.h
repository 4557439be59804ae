#ifndef TOVALINT_QT_ABOUTDIALOG_H
#define TOVALINT_QT_ABOUTDIALOG_H

#include <QDialog>

class ClientModel;
class Ui_AboutDialog;

// The program's picture, name and full version, its copyright and the software it is built on.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent);
    ~AboutDialog() override;

    // Shows the client's full version; without a model the form's placeholder stays.
    void bindModel(ClientModel* model);

private Q_SLOTS:
    void on_buttonBox_accepted();

private:
    Ui_AboutDialog* form;
};

#endif
