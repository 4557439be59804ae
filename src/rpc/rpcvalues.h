// Value helpers that the command handlers share: amounts, checks of parameter and field kinds, hexadecimal
// parameters, compact targets. Failures are error objects (rpc/rpcprotocol.h) unless said otherwise.
#pragma once

#include "rpc/jsonvalue.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Base units from a JSON number of coins (an integer or a real; another kind is the type error, a
// std::runtime_error). Multiplied by 100,000,000 and rounded half away from zero, in decimal from the number's
// own text (a real made as a double goes by the shortest text that reads back as it). Zero or less, or more than
// the money limit (MONEY_CAP): RpcTypeError "Invalid amount". A positive number below 0.000000005 gives 0
// without an error.
int64_t AmountFromJson(const JsonValue& value);
// The real number of coins, nAmount / 100,000,000, with its exact decimal text: the writer prints it to the unit.
JsonValue AmountToJson(int64_t nAmount);

// Walks the kinds and the parameters together and stops at the end of either: missing parameters are no error,
// extra ones are not checked. A parameter of another kind: RpcTypeError "Expected type <kind>, got <kind>",
// except a null when fAllowNull is set.
void CheckParamTypes(const JsonArray& params, const std::vector<JsonKind>& vKinds, bool fAllowNull);
// For each field in name order, the object's first member of that name (null when absent): a null without
// fAllowNull is RpcTypeError "Missing <name>"; another kind is "Expected type <kind> for <name>, got <kind>".
void CheckObjectFieldTypes(const JsonObject& object, const std::map<std::string, JsonKind>& mapFields, bool fAllowNull);

// A non-empty, even-length string of hex digits, else RpcInvalidParameter "<name> must be hexadecimal string
// (not '<text>')" (an empty text for a value that is no string). HashParam reads it as a hash in display order;
// HexParam as bytes in text order. The Field forms take the object's first member of that name (null when absent).
uint256 HashParam(const JsonValue& value, const std::string& strName);
uint256 HashField(const JsonObject& object, const std::string& strName);
std::vector<unsigned char> HexParam(const JsonValue& value, const std::string& strName);
std::vector<unsigned char> HexField(const JsonObject& object, const std::string& strName);

// The four bytes most significant first, two lower-case hex digits each: 0x1d00ffff gives "1d00ffff".
std::string CompactBitsHex(uint32_t nBits);
