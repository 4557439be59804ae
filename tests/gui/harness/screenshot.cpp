#include "harness/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

QString SaveScreenshot(QWidget* widget, const QString& name) {
    if (!widget) return QString();
    widget->ensurePolished();
    if (widget->layout()) widget->layout()->activate();
    if (!widget->isVisible()) widget->show();
    QApplication::processEvents();
    const QDir dir(QStringLiteral(TOVALINT_GUI_SCREENSHOT_DIR));
    if (!dir.exists() && !QDir().mkpath(dir.path())) return QString();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG") ? path : QString();
}
