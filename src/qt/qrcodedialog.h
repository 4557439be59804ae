#ifndef TOVALINT_QT_QRCODEDIALOG_H
#define TOVALINT_QT_QRCODEDIALOG_H

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QString>

class OptionsModel;
namespace Ui {
class QRCodeDialog;
}

// Shows one address as the QR code of a payment URI, for a phone wallet to scan; for a receiving address it can
// also ask for an amount. The URI and the code are made again on every edit, and the code can be saved as PNG.
// Shown without blocking; the address book page opens one per address and lets it delete itself when closed.
class QRCodeDialog : public QDialog {
    Q_OBJECT

public:
    // The longest URI the dialog puts into a code: beyond it a phone's camera reads the dense symbol badly.
    static constexpr int MAX_URI_LENGTH = 255;
    // The code is shown and saved scaled up to these sizes, without smoothing, so that modules stay sharp.
    static constexpr int SHOWN_SIZE = 300;
    static constexpr int SAVED_SIZE = 256;
    // The white quiet zone around the symbol, in modules, that readers need to find it.
    static constexpr int BORDER_MODULES = 4;

    QRCodeDialog(const QString& address, const QString& label, bool fEnableReq, QWidget* parent = nullptr);
    ~QRCodeDialog() override;

    void bindModel(OptionsModel* model);

    // The payment URI of the fields, or an empty text once the dialog shows why none can be made.
    QString buildUri();
    void renderCode();

    // The code as last made (null when the fields give none); one pixel per module, with the border.
    QImage codeImage() const { return qrImage; }
    // The image of a symbol of width x width module bytes (lowest bit set: dark), with the border.
    static QImage moduleImage(int width, const QByteArray& modules);

protected:
    // Encodes the URI's UTF-8 bytes with libqrencode (smallest version, level L, 8-bit hint, case-sensitive):
    // the symbol's width and its module bytes row by row; false when libqrencode fails.
    virtual bool encodeSymbol(const QByteArray& data, int& width, QByteArray& modules) const;

private slots:
    void on_lnReqAmount_textChanged();
    void on_lnLabel_textChanged();
    void on_lnMessage_textChanged();
    void on_btnSaveAs_clicked();
    void on_chkReqPayment_toggled(bool fChecked);
    void updateDisplayUnit();

private:
    // Drops the code and refuses Save As, with the reason in place of the code.
    void showFailure(const QString& reason);

    Ui::QRCodeDialog* ui;
    OptionsModel* model = nullptr;
    QString address;
    QImage qrImage;
};

#endif
