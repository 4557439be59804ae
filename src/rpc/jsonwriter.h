// Writing a JsonValue as JSON text, in the two layouts that clients see.
//
// Compact: no white space between tokens: {"result":1.50000000,"error":null,"id":1}
// Readable: every member or element on a line of its own, four spaces of indent per level, a space on both sides
// of each colon; an empty object or array stays "{}" or "[]":
//   {
//       "result" : 1.50000000,
//       "list" : [
//           1
//       ]
//   }
// Members in their order, repeated names included. Integers in decimal. Reals in fixed point with exactly eight
// decimals, independent of the process locale (the desktop interface sets one): a real with a decimal text (an
// amount, a number read from JSON text) from that text exactly, rounded half away from zero; any other from its
// double, and one that is not finite has no JSON form and is written as null. Strings with the JSON escapes for '"',
// '\\' and the control characters; other bytes pass unchanged.
#pragma once

#include "rpc/jsonvalue.h"

#include <string>

std::string WriteJsonCompact(const JsonValue& value);
std::string WriteJsonReadable(const JsonValue& value);

// The text of a real as the writer puts it: "1.50000000".
std::string FormatJsonReal(double d);
