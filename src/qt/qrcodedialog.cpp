#include "qt/qrcodedialog.h"

#include "ui_qrcodedialog.h"

#include "qt/ardlumeunits.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"

#include <QMessageBox>
#include <QPixmap>
#include <QUrl>

#include <qrencode.h>

#include <memory>

namespace {

// RFC 3986 percent-encoding of the text's UTF-8 bytes: everything but the unreserved characters becomes %XX with
// upper-case digits, so "&" and "=" inside a label cannot start a parameter of their own.
QString PercentEncoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

} // namespace

QRCodeDialog::QRCodeDialog(const QString& addressIn, const QString& label, bool fEnableReq, QWidget* parent)
    : QDialog(parent), ui(new Ui::QRCodeDialog), address(addressIn) {
    ui->setupUi(this);
    setWindowTitle(address);
    ui->chkReqPayment->setVisible(fEnableReq);
    ui->lblAmount->setVisible(fEnableReq);
    ui->lnReqAmount->setVisible(fEnableReq);
    ui->lnLabel->setText(label);
    ui->btnSaveAs->setEnabled(false);
    renderCode();
}

QRCodeDialog::~QRCodeDialog() { delete ui; }

void QRCodeDialog::bindModel(OptionsModel* modelIn) {
    model = modelIn;
    if (model) connect(model, &OptionsModel::displayUnitChanged, this, &QRCodeDialog::updateDisplayUnit);
    updateDisplayUnit();
}

void QRCodeDialog::updateDisplayUnit() {
    if (model) ui->lnReqAmount->selectUnit(model->displayUnit());
}

void QRCodeDialog::showFailure(const QString& reason) {
    qrImage = QImage();
    ui->btnSaveAs->setEnabled(false);
    ui->lblQRCode->setText(reason); // also drops the shown code
}

QString QRCodeDialog::buildUri() {
    QString uri = QStringLiteral("tovalint:%1").arg(address);
    int nParams = 0;
    ui->outUri->clear();

    if (ui->chkReqPayment->isChecked()) {
        if (!ui->lnReqAmount->checkInput()) {
            showFailure(tr("The entered amount is invalid, please check."));
            return QString();
        }
        // Always whole coins with a decimal point, whatever unit the field shows.
        uri += QStringLiteral("?amount=%1")
                   .arg(ArdlumeUnits::formatAmount(ArdlumeUnits::Zorv, ui->lnReqAmount->amountValue(), false, 8));
        ++nParams;
    }
    if (!ui->lnLabel->text().isEmpty()) {
        uri += QStringLiteral("%1label=%2")
                   .arg(nParams == 0 ? QStringLiteral("?") : QStringLiteral("&"), PercentEncoded(ui->lnLabel->text()));
        ++nParams;
    }
    if (!ui->lnMessage->text().isEmpty()) {
        uri +=
            QStringLiteral("%1message=%2")
                .arg(nParams == 0 ? QStringLiteral("?") : QStringLiteral("&"), PercentEncoded(ui->lnMessage->text()));
        ++nParams;
    }

    if (uri.length() > MAX_URI_LENGTH) {
        showFailure(tr("Resulting URI too long, try to reduce the text for label / message."));
        return QString();
    }
    ui->btnSaveAs->setEnabled(true);
    return uri;
}

bool QRCodeDialog::encodeSymbol(const QByteArray& data, int& width, QByteArray& modules) const {
    std::unique_ptr<QRcode, void (*)(QRcode*)> symbol(
        QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), QRcode_free);
    if (!symbol) return false;
    width = symbol->width;
    modules = QByteArray(reinterpret_cast<const char*>(symbol->data), symbol->width * symbol->width);
    return true;
}

QImage QRCodeDialog::moduleImage(int width, const QByteArray& modules) {
    const int nSide = width + 2 * BORDER_MODULES;
    QImage image(nSide, nSide, QImage::Format_RGB32);
    image.fill(0xffffff);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            const int nModule = y * width + x;
            if (nModule < modules.size() && (modules.at(nModule) & 1))
                image.setPixel(x + BORDER_MODULES, y + BORDER_MODULES, 0x000000);
        }
    }
    return image;
}

void QRCodeDialog::renderCode() {
    const QString uri = buildUri();
    if (uri.isEmpty()) return;
    ui->lblQRCode->setText(QString());

    int width = 0;
    QByteArray modules;
    if (!encodeSymbol(uri.toUtf8(), width, modules)) {
        // No code to save: Save As would write the code of an earlier URI.
        showFailure(tr("Error encoding URI into QR Code."));
        return;
    }
    qrImage = moduleImage(width, modules);
    ui->lblQRCode->setPixmap(
        QPixmap::fromImage(qrImage).scaled(SHOWN_SIZE, SHOWN_SIZE, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    ui->outUri->setPlainText(uri);
}

void QRCodeDialog::on_lnReqAmount_textChanged() { renderCode(); }

void QRCodeDialog::on_lnLabel_textChanged() { renderCode(); }

void QRCodeDialog::on_lnMessage_textChanged() { renderCode(); }

void QRCodeDialog::on_btnSaveAs_clicked() {
    const QString fileName = GUIUtil::askSaveFileName(this, tr("Save QR Code"), QString(), tr("PNG Images (*.png)"));
    if (fileName.isEmpty()) return;
    const QImage saved = qrImage.scaled(SAVED_SIZE, SAVED_SIZE, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The format follows the name's suffix; a save that fails is said, not passed over.
    if (qrImage.isNull() || !saved.save(fileName)) {
        QMessageBox::critical(this, tr("Save QR Code"), tr("Could not write to file %1.").arg(fileName),
                              QMessageBox::StandardButtons(QMessageBox::Ok), QMessageBox::Ok);
    }
}

void QRCodeDialog::on_chkReqPayment_toggled(bool fChecked) {
    if (!fChecked) ui->lnReqAmount->showValidity(true);
    renderCode();
}
