/*
 * Saves the clipboard's plain text, sets a marker in its place and reads the clipboard afresh on
 * each query, so anything but the marker counts as a copy.
 */
#include "harness/clipboardprobe.h"

#include <QClipboard>
#include <QGuiApplication>

ClipboardProbe::ClipboardProbe() : previous(QGuiApplication::clipboard()->text()) {
    QGuiApplication::clipboard()->setText(Marker());
}

ClipboardProbe::~ClipboardProbe() { QGuiApplication::clipboard()->setText(previous); }

QString ClipboardProbe::Text() const { return QGuiApplication::clipboard()->text(); }

bool ClipboardProbe::Changed() const { return Text() != Marker(); }

QString ClipboardProbe::Marker() { return QStringLiteral("(clipboard probe: nothing copied)"); }
