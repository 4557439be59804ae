// Text parameters turned into the JSON kinds that commands expect.
//
// JSON clients send parameters of the right kinds; the debug console and the command-line client only have
// texts, so the positions that a command reads as a number, a boolean, an object or an array are converted by
// command name and position (the table in rpc/rpcconvert.cpp); every other position stays a string.
#pragma once

#include "rpc/jsonvalue.h"

#include <string>
#include <vector>

// Converts the value in place to the wanted kind (Array, Obj, Bool, Real or Int):
// - a null stays null when fAllowNull is set;
// - a string is read as JSON text (not JSON: std::runtime_error "Error parsing JSON:" followed directly by the
//   text) and what it holds is converted again by these rules, so a quoted text is unwrapped;
// - any other value must have the wanted kind, an integer also serving as a real (converted to one); otherwise
//   the type error "value is type <actual>, expected <wanted>".
// On failure the value may have been replaced by what its text held.
void ConvertRpcParam(JsonValue& value, JsonKind kindWanted, bool fAllowNull);

// One JSON string per text, then the conversions of the method's table rows for the positions the list has.
// Errors are std::runtime_error (see ConvertRpcParam).
JsonArray ConvertCliParams(const std::string& strMethod, const std::vector<std::string>& vTexts);
