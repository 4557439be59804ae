#ifndef TOVALINT_QT_MONITOREDDATAMAPPER_H
#define TOVALINT_QT_MONITOREDDATAMAPPER_H

#include <QByteArray>
#include <QDataWidgetMapper>

class QWidget;

// A data-widget mapper that also says when the user changed any mapped widget (viewModified), so that a dialog
// can enable its apply button. Widgets whose user property has no change signal are mapped but not watched.
class MonitoredDataMapper : public QDataWidgetMapper {
    Q_OBJECT

public:
    explicit MonitoredDataMapper(QObject* parent = nullptr);

    void mapWidget(QWidget* widget, int section);
    void mapWidgetProperty(QWidget* widget, int section, const QByteArray& propertyName);

Q_SIGNALS:
    void viewModified();

private:
    void watchWidget(QWidget* widget);
};

#endif
