#include "qt/qvaluecombobox.h"

QValueComboBox::QValueComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &QValueComboBox::handleSelectionChanged);
}

QVariant QValueComboBox::currentValue() const { return itemData(currentIndex(), role); }

void QValueComboBox::selectValue(const QVariant& value) {
    setCurrentIndex(findData(value, role, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void QValueComboBox::setValueRole(int valueRole) { role = valueRole; }

void QValueComboBox::handleSelectionChanged(int) { Q_EMIT valueChanged(); }
