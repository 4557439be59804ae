// Reading JSON text into a JsonValue.
//
// Strict JSON (RFC 8259) with one value and nothing but white space around it; strings must be valid UTF-8.
// Objects keep every member in text order, repeated names included. Numbers: an integer in the signed or unsigned
// 64-bit range is an integer, any other number a real; a number too large for a real is refused. Nesting deeper
// than MAX_JSON_NESTING arrays and objects is refused, so that no hostile text can exhaust the stack of the code
// that later walks, writes or frees the value.
#pragma once

#include "rpc/jsonvalue.h"

#include <cstddef>
#include <string_view>

inline constexpr size_t MAX_JSON_NESTING = 512;

// True and the value when the whole text is one JSON value; false otherwise, with the value unchanged. The
// parser's own diagnostics are dropped: callers answer with their own texts.
bool ReadJson(std::string_view text, JsonValue& valueRet);
