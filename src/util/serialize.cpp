/*
 * Builds and throws the stream failures.
 */
#include "util/serialize.h"

// Both copy the text, so pszWhat may die afterwards.
CStreamFailure::CStreamFailure(const char* pszWhat) : std::ios_base::failure(pszWhat), errWhat(pszWhat) {}

const char* CStreamFailure::what() const noexcept { return errWhat.what(); }

void ThrowStreamFailure(const char* pszWhat) { throw CStreamFailure(pszWhat); }
