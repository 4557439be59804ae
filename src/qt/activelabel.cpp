/*
 * Turns hover and mouse release events into signals; WA_Hover must be set, because Qt sends a
 * widget hover events only with it.
 */
#include "qt/activelabel.h"

#include <QEvent>

ActiveLabel::ActiveLabel(const QString&, QWidget* parent) : QLabel(parent) { setAttribute(Qt::WA_Hover, true); }

bool ActiveLabel::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::HoverMove:
        emit hovered();
        return true;
    case QEvent::HoverLeave:
        emit unhovered();
        return true;
    case QEvent::MouseButtonRelease:
        emit clicked();
        return true;
    default:
        return QLabel::event(e);
    }
}
