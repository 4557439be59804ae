// The JSON values that the RPC server reads, builds and writes.
//
// Seven kinds, named in messages "obj", "array", "str", "bool", "int", "real", "null". An object is an ordered list
// of members: insertion order is kept, a name may occur more than once (some replies repeat one) and a lookup by
// name finds the first member of that name. Integers are 64-bit: signed, or unsigned above the signed range (a
// client may send such a number and it must come back as it was). Reading a value as another kind throws the
// type error "value is type <actual>, expected <wanted>", except that an integer may be read as a real.
//
// The reader (rpc/jsonreader.h) and the writer (rpc/jsonwriter.h) are apart, so that this header stays light.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

enum class JsonKind : uint8_t { Obj, Array, Str, Bool, Int, Real, Null };

// "obj", "array", "str", "bool", "int", "real" or "null".
const char* JsonKindName(JsonKind kind);

// Throws std::runtime_error "value is type <actual>, expected <wanted>".
[[noreturn]] void ThrowJsonTypeError(JsonKind actual, JsonKind wanted);

class JsonValue;
typedef std::vector<JsonValue> JsonArray;

// A real: the double, and for a real made from a decimal text (an amount, or a number as JSON text wrote it) that
// text as well, in JSON number syntax. The writer and the amount reader go by the text where there is one, so
// that amounts pass exactly (rpc/jsondecimal.h); every other use takes the double.
struct JsonReal {
    double d = 0.0;
    std::string strDecimal; // empty for a real computed as a double

    // By the double, as reals always compared: a real read back from its written text equals the real written.
    friend bool operator==(const JsonReal& a, const JsonReal& b) { return a.d == b.d; }
};

class JsonObject {
public:
    typedef std::pair<std::string, JsonValue> Member;
    typedef std::vector<Member>::const_iterator const_iterator;

    // Appends a member; an earlier member of the same name stays and keeps answering find.
    void push_back(std::string strName, JsonValue value);
    // The first member of that name, or null.
    const JsonValue* find(std::string_view name) const;

    size_t size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;
    const Member& operator[](size_t i) const;

    friend bool operator==(const JsonObject& a, const JsonObject& b);

private:
    std::vector<Member> vMembers;
};

class JsonValue {
public:
    JsonValue() = default; // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool fValue) : content(fValue) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) JsonValue(T n) {
        if constexpr (std::is_unsigned_v<T>) {
            if (static_cast<uint64_t>(n) > static_cast<uint64_t>(INT64_MAX)) {
                content = static_cast<uint64_t>(n);
                return;
            }
        }
        content = static_cast<int64_t>(n);
    }
    JsonValue(double d) : content(JsonReal{d, std::string()}) {}
    // The real of a decimal text in JSON number syntax ("364798999.99000001"), kept exactly; text that is no
    // JSON number, or whose double would not be finite, gives null.
    static JsonValue Decimal(std::string strText);
    // The same with the double already known (the JSON reader's); text that is no JSON number gives the plain
    // real of the double.
    static JsonValue Decimal(std::string strText, double d);
    JsonValue(const char* psz) : content(std::string(psz)) {}
    JsonValue(std::string str) : content(std::move(str)) {}
    JsonValue(std::string_view str) : content(std::string(str)) {}
    JsonValue(JsonArray array) : content(std::move(array)) {}
    JsonValue(JsonObject object) : content(std::move(object)) {}

    JsonKind kind() const;
    bool isNull() const { return std::holds_alternative<std::monostate>(content); }

    // Typed reads; another kind throws the type error.
    const JsonObject& getObject() const;
    const JsonArray& getArray() const;
    const std::string& getStr() const;
    bool getBool() const;
    // An unsigned value above the signed range throws std::runtime_error "value is out of range for int64"
    // rather than coming back with another value.
    int64_t getInt64() const;
    // An integer is accepted and converted.
    double getReal() const;
    // The decimal text of a real made from one (Decimal, or a number read from JSON text); empty for a real made
    // from a double and for every other kind.
    const std::string& getDecimalText() const;

    // Calls f with what the value holds: std::monostate (null), bool, int64_t, uint64_t (only for integers above
    // the signed range), JsonReal, std::string, JsonArray or JsonObject.
    template <typename F> decltype(auto) visit(F&& f) const { return std::visit(std::forward<F>(f), content); }

    friend bool operator==(const JsonValue& a, const JsonValue& b) { return a.content == b.content; }

private:
    std::variant<std::monostate, bool, int64_t, uint64_t, JsonReal, std::string, JsonArray, JsonObject> content;
};

// Defined here, where JsonValue is complete.
inline size_t JsonObject::size() const { return vMembers.size(); }
inline bool JsonObject::empty() const { return vMembers.empty(); }
inline JsonObject::const_iterator JsonObject::begin() const { return vMembers.begin(); }
inline JsonObject::const_iterator JsonObject::end() const { return vMembers.end(); }
inline const JsonObject::Member& JsonObject::operator[](size_t i) const { return vMembers[i]; }

inline bool operator==(const JsonObject& a, const JsonObject& b) { return a.vMembers == b.vMembers; }
