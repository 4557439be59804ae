/*
 * Adds each mapping through the base class, then ties the widget's change signal to viewModified,
 * which can therefore also fire while the mapper fills the widget.
 */
#include "qt/monitoreddatamapper.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QWidget>

MonitoredDataMapper::MonitoredDataMapper(QObject* parent) : QDataWidgetMapper(parent) {}

void MonitoredDataMapper::mapWidget(QWidget* widget, int section) {
    addMapping(widget, section);
    watchWidget(widget);
}

void MonitoredDataMapper::mapWidgetProperty(QWidget* widget, int section, const QByteArray& propertyName) {
    addMapping(widget, section, propertyName);
    watchWidget(widget);
}

void MonitoredDataMapper::watchWidget(QWidget* widget) {
    const QMetaProperty userProperty = widget->metaObject()->userProperty();
    if (!userProperty.isValid() || !userProperty.hasNotifySignal()) return;
    // Both signals are joined as meta-methods, since the notify signal varies with the widget's
    // class.
    const int nSlot = metaObject()->indexOfSignal(QMetaObject::normalizedSignature("viewModified()"));
    if (nSlot < 0) return;
    connect(widget, userProperty.notifySignal(), this, metaObject()->method(nSlot), Qt::AutoConnection);
}
