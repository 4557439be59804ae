#ifndef TOVALINT_QT_QVALUECOMBOBOX_H
#define TOVALINT_QT_QVALUECOMBOBOX_H

#include <QComboBox>
#include <QVariant>

// A combo box whose value is the data of its current entry under one role (Qt::UserRole unless set otherwise),
// so that a data-widget mapper can read and write it as the widget's user property.
class QValueComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QVariant value READ currentValue WRITE selectValue NOTIFY valueChanged USER true)

public:
    explicit QValueComboBox(QWidget* parent = nullptr);

    QVariant currentValue() const;
    // Selects the first entry whose data matches exactly; no entry is selected when none does.
    void selectValue(const QVariant& value);
    void setValueRole(int role);

Q_SIGNALS:
    void valueChanged();

private Q_SLOTS:
    void handleSelectionChanged(int idx);

private:
    int role = Qt::UserRole;
};

#endif
