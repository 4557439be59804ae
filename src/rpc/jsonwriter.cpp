/*
 * Turns a JsonValue tree into JSON text by recursion. Write lets the variant pick the WriteContent
 * overload for what the value holds, and the array and object overloads call Write again one level
 * deeper. Everything is appended to a single string owned by the calling function. The compact and
 * readable forms share this path and differ only in fReadable; FormatJsonReal uses the same
 * AppendReal as the tree writer.
 */
#include "rpc/jsonwriter.h"

#include "rpc/jsondecimal.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// Decimals of every real the server writes.
constexpr int JSON_REAL_DECIMALS = 8;
// Room for the longest fixed-point double: 309 integer digits, a sign, the point and the decimals.
constexpr size_t JSON_REAL_BUFFER = 340;
constexpr size_t JSON_INDENT = 4;

// The decimal text of a real is written from the text itself, exactly. Beyond this many digits (more than any
// finite double has before the point) it falls back on the double.
constexpr size_t JSON_DECIMAL_MAX_DIGITS = 330;

// Rounds to the fixed count of decimals, so 0.5 gives "0.50000000" and 1e-9 gives "0.00000000".
// Infinities and NaN become null because JSON has no notation for them.
void AppendReal(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buffer[JSON_REAL_BUFFER];
    // to_chars never looks at the locale, unlike printf and the streams.
    std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof(buffer), d, std::chars_format::fixed, JSON_REAL_DECIMALS);
    // to_chars writes no closing NUL, so result.ptr marks the end of the text.
    out.append(buffer, result.ptr);
}

template <typename T> void AppendInteger(std::string& out, T n) {
    // The longest results, the lowest int64_t with its sign and the highest uint64_t, take 20
    // characters.
    char buffer[24];
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), n);
    out.append(buffer, result.ptr);
}

void AppendString(std::string& out, const std::string& str) {
    static const char HEX_DIGITS[] = "0123456789abcdef";
    out += '"';
    for (char c : str) {
        // char may be signed; without the conversion, UTF-8 bytes from 0x80 up could compare as
        // below 0x20 and be escaped. They are copied unchanged instead.
        const unsigned char uc = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (uc < 0x20) {
                out += "\\u00";
                // The high half of the byte comes first: 0x1f gives 1 from the shift and f from
                // the mask.
                out += HEX_DIGITS[uc >> 4];
                out += HEX_DIGITS[uc & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

class CJsonWriter {
public:
    // Keeps a reference to the output string, which must outlive the writer.
    CJsonWriter(std::string& outIn, bool fReadableIn) : out(outIn), fReadable(fReadableIn) {}

    void Write(const JsonValue& value, size_t nLevel) {
        // Each alternative has an overload of exactly its type, so a bool is written as a word and
        // not converted to an integer.
        value.visit([&](const auto& content) { WriteContent(content, nLevel); });
    }

private:
    std::string& out;
    const bool fReadable;

    void NewLine(size_t nLevel) {
        if (!fReadable) return;
        out += '\n';
        // Level 2 is indented by 8 spaces.
        out.append(nLevel * JSON_INDENT, ' ');
    }

    void WriteContent(std::monostate, size_t) { out += "null"; }
    void WriteContent(bool f, size_t) { out += f ? "true" : "false"; }
    void WriteContent(int64_t n, size_t) { AppendInteger(out, n); }
    void WriteContent(uint64_t n, size_t) { AppendInteger(out, n); }
    void WriteContent(const JsonReal& real, size_t) {
        // "364798999.99" comes out as "364798999.99000000" without passing through the double. An
        // empty result from FixedPointText means that it refused the text, and the double is
        // written instead.
        if (!real.strDecimal.empty()) {
            const std::string strFixed = FixedPointText(real.strDecimal, JSON_REAL_DECIMALS, JSON_DECIMAL_MAX_DIGITS);
            if (!strFixed.empty()) {
                out += strFixed;
                return;
            }
        }
        AppendReal(out, real.d);
    }
    void WriteContent(const std::string& str, size_t) { AppendString(out, str); }

    void WriteContent(const JsonArray& array, size_t nLevel) {
        out += '[';
        for (size_t i = 0; i < array.size(); i++) {
            if (i > 0) out += ',';
            NewLine(nLevel + 1);
            Write(array[i], nLevel + 1);
        }
        // Puts the closing bracket on its own line at the container's own level; an empty array
        // stays "[]" in both forms.
        if (!array.empty()) NewLine(nLevel);
        out += ']';
    }

    void WriteContent(const JsonObject& object, size_t nLevel) {
        out += '{';
        // Members are written in insertion order, repeated names included.
        for (size_t i = 0; i < object.size(); i++) {
            if (i > 0) out += ',';
            NewLine(nLevel + 1);
            // Names need the same escaping as string values.
            AppendString(out, object[i].first);
            out += fReadable ? " : " : ":";
            Write(object[i].second, nLevel + 1);
        }
        if (!object.empty()) NewLine(nLevel);
        out += '}';
    }
};

} // namespace

std::string WriteJsonCompact(const JsonValue& value) {
    std::string out;
    CJsonWriter(out, false).Write(value, 0);
    return out;
}

std::string WriteJsonReadable(const JsonValue& value) {
    std::string out;
    CJsonWriter(out, true).Write(value, 0);
    return out;
}

// Gives the text that the writer produces for a real without decimal text, including "null" for a
// non-finite double.
std::string FormatJsonReal(double d) {
    std::string out;
    AppendReal(out, d);
    return out;
}
