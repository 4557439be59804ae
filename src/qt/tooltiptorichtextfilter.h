#ifndef TOVALINT_QT_TOOLTIPTORICHTEXTFILTER_H
#define TOVALINT_QT_TOOLTIPTORICHTEXTFILTER_H

#include <QObject>

namespace GUIUtil {

// Installed on the application: Qt shows a plain tool tip on one line however long it is, a rich-text one
// wrapped. So every plain tool tip longer than sizeThreshold characters becomes rich text holding the same text,
// escaped, with its line breaks kept. A tool tip that already begins with "<qt>", or that Qt would render as rich
// text anyway, is left as it is.
class ToolTipToRichTextFilter : public QObject {
    Q_OBJECT

public:
    explicit ToolTipToRichTextFilter(int sizeThreshold, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* obj, QEvent* evt) override;

private:
    int sizeThreshold;
};

} // namespace GUIUtil

#endif
