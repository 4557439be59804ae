#ifndef TOVALINT_TESTS_GUI_HARNESS_CLIPBOARDPROBE_H
#define TOVALINT_TESTS_GUI_HARNESS_CLIPBOARDPROBE_H

#include <QString>

// The clipboard as a test sees it. The offscreen platform keeps a clipboard inside the process, so copies are
// real; the probe puts a marker there first, so that "nothing was copied" can be told from "an empty text was
// copied", and puts the earlier text back when it ends.
class ClipboardProbe {
public:
    ClipboardProbe();
    ~ClipboardProbe();
    ClipboardProbe(const ClipboardProbe&) = delete;
    ClipboardProbe& operator=(const ClipboardProbe&) = delete;

    QString Text() const;
    bool Changed() const;

    static QString Marker();

private:
    QString previous;
};

#endif
