/*
 * Keeps one collector pointer per thread; installing a collector returns the previous one, so a
 * caller can put it back.
 */
#include "chain/spentscripts.h"

namespace {

thread_local CSpentScriptCollector* pThreadCollector = nullptr;

} // namespace

CSpentScriptCollector* SetSpentScriptCollector(CSpentScriptCollector* pCollector) {
    CSpentScriptCollector* pPrev = pThreadCollector;
    pThreadCollector = pCollector;
    return pPrev;
}

CSpentScriptCollector* SpentScriptCollector() { return pThreadCollector; }
