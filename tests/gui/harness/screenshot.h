#ifndef TOVALINT_TESTS_GUI_HARNESS_SCREENSHOT_H
#define TOVALINT_TESTS_GUI_HARNESS_SCREENSHOT_H

#include <QString>

class QWidget;

// Saves what the widget shows (QWidget::grab, after its layout has settled) as <name>.png in the build's
// tests/gui/screenshots/ folder, for a person to look at. Returns the file's path, or an empty text when it could
// not be written.
QString SaveScreenshot(QWidget* widget, const QString& name);
// The same for the whole screen as the display server shows it (under Xvfb: every window with its frame, mask and
// what lies below).
QString SaveScreenScreenshot(const QString& name);

#endif
