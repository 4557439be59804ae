/*
 * Creates and owns the generated form, puts the model's version text into its label and closes
 * when the button box accepts.
 */
#include "qt/aboutdialog.h"

#include "qt/clientmodel.h"

#include "ui_aboutdialog.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), form(new Ui_AboutDialog) { form->setupUi(this); }

AboutDialog::~AboutDialog() { delete form; }

void AboutDialog::bindModel(ClientModel* model) {
    if (model != nullptr) form->versionLabel->setText(model->fullVersionText());
}

void AboutDialog::on_buttonBox_accepted() { close(); }
