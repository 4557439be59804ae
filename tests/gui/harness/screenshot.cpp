/*
 * Renders a widget or the whole primary screen into a PNG file in the screenshot folder, which is
 * made when it does not exist. An empty path from ScreenshotPath means that the folder could not
 * be made, and both savers return it as their own failure.
 */
#include "harness/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {

QString ScreenshotPath(const QString& name) {
    const QDir dir(QStringLiteral(TOVALINT_GUI_SCREENSHOT_DIR));
    if (!dir.exists() && !QDir().mkpath(dir.path())) return QString();
    return dir.filePath(name + QStringLiteral(".png"));
}

} // namespace

QString SaveScreenshot(QWidget* widget, const QString& name) {
    if (!widget) return QString();
    widget->ensurePolished();
    if (widget->layout()) widget->layout()->activate();
    // A hidden widget stays shown after the call.
    if (!widget->isVisible()) widget->show();
    QApplication::processEvents();
    const QString path = ScreenshotPath(name);
    return !path.isEmpty() && widget->grab().save(path, "PNG") ? path : QString();
}

QString SaveScreenScreenshot(const QString& name) {
    QApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QString path = ScreenshotPath(name);
    // Window id 0 stands for the whole screen.
    return screen && !path.isEmpty() && screen->grabWindow(0).save(path, "PNG") ? path : QString();
}
