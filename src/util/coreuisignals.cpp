#include "util/coreuisignals.h"

CCoreUiSignals coreUiSignals;

std::string TranslateText(const char* psz) {
    boost::optional<std::string> translated = coreUiSignals.TranslateCoreText(psz);
    return translated ? *translated : std::string(psz);
}
