/*
 * Tells which kind a JSON value holds, reads it as a wanted kind and makes exact reals from
 * decimal text. The typed getters share one pattern: they ask the variant for their alternative
 * and, when it is not there, pass kind() and the wanted kind to ThrowJsonTypeError. Both Decimal
 * functions check the syntax before a text is stored, so the writer can scale that text later.
 */
#include "rpc/jsonvalue.h"

#include "rpc/jsondecimal.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

const char* JsonKindName(JsonKind kind) {
    switch (kind) {
    case JsonKind::Obj:
        return "obj";
    case JsonKind::Array:
        return "array";
    case JsonKind::Str:
        return "str";
    case JsonKind::Bool:
        return "bool";
    case JsonKind::Int:
        return "int";
    case JsonKind::Real:
        return "real";
    case JsonKind::Null:
        return "null";
    }
    // Reached only by a value outside the enumerators.
    return "null";
}

// Being noreturn, it lets the getters end in this call without a return statement. getStr on the
// integer 5 gives "value is type int, expected str".
void ThrowJsonTypeError(JsonKind actual, JsonKind wanted) {
    throw std::runtime_error(std::string("value is type ") + JsonKindName(actual) + ", expected " +
                             JsonKindName(wanted));
}

// Out of line: inlined into callers that pass a freshly made scalar, GCC's flow analysis sees the variant's
// container alternatives as uninitialised and warns.
void JsonObject::push_back(std::string strName, JsonValue value) {
    vMembers.emplace_back(std::move(strName), std::move(value));
}

// Scans from the front, so the cost grows with the number of members. The pointer leads into
// vMembers: a later push_back may move the members and leave it dangling.
const JsonValue* JsonObject::find(std::string_view name) const {
    for (const Member& member : vMembers)
        if (member.first == name) return &member.second;
    return nullptr;
}

JsonKind JsonValue::kind() const {
    // The case numbers are positions in the declaration of content, so reordering or inserting
    // alternatives there means changing them here. Positions 2 (int64_t) and 3 (uint64_t) are both
    // Int; the default is position 7, the object.
    switch (content.index()) {
    case 0:
        return JsonKind::Null;
    case 1:
        return JsonKind::Bool;
    case 2:
    case 3:
        return JsonKind::Int;
    case 4:
        return JsonKind::Real;
    case 5:
        return JsonKind::Str;
    case 6:
        return JsonKind::Array;
    default:
        return JsonKind::Obj;
    }
}

const JsonObject& JsonValue::getObject() const {
    if (const JsonObject* p = std::get_if<JsonObject>(&content)) return *p;
    ThrowJsonTypeError(kind(), JsonKind::Obj);
}

const JsonArray& JsonValue::getArray() const {
    if (const JsonArray* p = std::get_if<JsonArray>(&content)) return *p;
    ThrowJsonTypeError(kind(), JsonKind::Array);
}

const std::string& JsonValue::getStr() const {
    if (const std::string* p = std::get_if<std::string>(&content)) return *p;
    ThrowJsonTypeError(kind(), JsonKind::Str);
}

bool JsonValue::getBool() const {
    if (const bool* p = std::get_if<bool>(&content)) return *p;
    ThrowJsonTypeError(kind(), JsonKind::Bool);
}

int64_t JsonValue::getInt64() const {
    if (const int64_t* p = std::get_if<int64_t>(&content)) return *p;
    // Tested before the type error because kind() is Int for this alternative too, and the message
    // would read "value is type int, expected int".
    if (std::holds_alternative<uint64_t>(content)) throw std::runtime_error("value is out of range for int64");
    ThrowJsonTypeError(kind(), JsonKind::Int);
}

JsonValue JsonValue::Decimal(std::string strText) {
    // from_chars alone would also take texts such as "inf" or "007", which JSON forbids.
    if (!IsJsonNumberText(strText)) return JsonValue();
    double d = 0.0;
    // from_chars reads the point whatever the process locale (the desktop interface sets one), as JSON needs.
    const std::from_chars_result result = std::from_chars(strText.data(), strText.data() + strText.size(), d);
    // "1e400" is valid syntax but overflows a double, so it ends here as null.
    if (result.ec != std::errc() || !std::isfinite(d)) return JsonValue();
    return Decimal(std::move(strText), d);
}

// The double is taken as given and not compared with the text; equality goes by it, while the
// writer goes by the text.
JsonValue JsonValue::Decimal(std::string strText, double d) {
    if (!IsJsonNumberText(strText)) return JsonValue(d);
    JsonValue value;
    value.content = JsonReal{d, std::move(strText)};
    return value;
}

double JsonValue::getReal() const {
    if (const JsonReal* p = std::get_if<JsonReal>(&content)) return p->d;
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    if (const int64_t* p = std::get_if<int64_t>(&content)) return static_cast<double>(*p);
    if (const uint64_t* p = std::get_if<uint64_t>(&content)) return static_cast<double>(*p);
    ThrowJsonTypeError(kind(), JsonKind::Real);
}

const std::string& JsonValue::getDecimalText() const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string strNone;
    const JsonReal* p = std::get_if<JsonReal>(&content);
    return p != nullptr ? p->strDecimal : strNone;
}
