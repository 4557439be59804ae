#include "qt/tooltiptorichtextfilter.h"

#include "qt/guiutil.h"

#include <QEvent>
#include <QTextDocument>
#include <QWidget>

namespace GUIUtil {

ToolTipToRichTextFilter::ToolTipToRichTextFilter(int threshold, QObject* parent)
    : QObject(parent), sizeThreshold(threshold) {}

bool ToolTipToRichTextFilter::eventFilter(QObject* obj, QEvent* evt) {
    if (evt->type() == QEvent::ToolTipChange) {
        auto* widget = qobject_cast<QWidget*>(obj);
        if (widget) {
            const QString tooltip = widget->toolTip();
            if (tooltip.size() > sizeThreshold && !tooltip.startsWith(QLatin1String("<qt>")) &&
                !Qt::mightBeRichText(tooltip)) {
                // The new tool tip begins with "<qt>", so this filter leaves it alone when it changes again.
                widget->setToolTip(QLatin1String("<qt>") + escapeHtml(tooltip, true) + QLatin1String("<qt/>"));
                return true;
            }
        }
    }
    return QObject::eventFilter(obj, evt);
}

} // namespace GUIUtil
