#ifndef TOVALINT_QT_ARDLUMEADDRESSVALIDATOR_H
#define TOVALINT_QT_ARDLUMEADDRESSVALIDATOR_H

#include <QValidator>

// Keeps an address field to the Base58 alphabet. Pasted addresses often carry blanks, line breaks or zero-width
// characters from the page they were copied from; those are removed in place. Length and checksum are checked
// when the form is submitted, not while typing.
class ArdlumeAddressValidator : public QValidator {
    Q_OBJECT

public:
    explicit ArdlumeAddressValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};

#endif
