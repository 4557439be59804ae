#ifndef TOVALINT_QT_INVALIDLOOK_H
#define TOVALINT_QT_INVALIDLOOK_H

#include <QString>

// The one look of an input field whose value is refused (a light red background); the valid look is the empty
// style sheet. Every input widget uses this, so the fields of all forms look alike.
inline QString InvalidLookStyleSheet() { return QStringLiteral("background:#FF8080"); }

#endif
