#include "rpc/jsonreader.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds the value from nlohmann-json's SAX events: its own document type would merge repeated member names and
// sort the members, and both must stay as the client sent them.
class CJsonBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<JsonValue> root;

    bool null() override { return AddValue(JsonValue()); }
    bool boolean(bool fValue) override { return AddValue(JsonValue(fValue)); }
    bool number_integer(number_integer_t n) override { return AddValue(JsonValue(static_cast<int64_t>(n))); }
    bool number_unsigned(number_unsigned_t n) override { return AddValue(JsonValue(static_cast<uint64_t>(n))); }
    // With the number's own text: a double cannot hold most amounts exactly.
    bool number_float(number_float_t d, const string_t& strText) override {
        return AddValue(JsonValue::Decimal(strText, d));
    }
    bool string(string_t& str) override { return AddValue(JsonValue(std::move(str))); }
    // JSON text has no binary values; only the binary formats of the library produce them.
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return Open(true); }
    bool key(string_t& str) override {
        vOpen.back().strKey = std::move(str);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_array() override { return Close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // A container being filled, and for an object the name of the member whose value comes next.
    struct COpen {
        JsonObject object;
        JsonArray array;
        bool fObject;
        std::string strKey;
    };
    std::vector<COpen> vOpen;

    bool Open(bool fObject) {
        if (vOpen.size() >= MAX_JSON_NESTING) return false;
        COpen open;
        open.fObject = fObject;
        vOpen.push_back(std::move(open));
        return true;
    }

    bool Close() {
        COpen open = std::move(vOpen.back());
        vOpen.pop_back();
        return AddValue(open.fObject ? JsonValue(std::move(open.object)) : JsonValue(std::move(open.array)));
    }

    bool AddValue(JsonValue value) {
        if (vOpen.empty()) {
            root = std::move(value);
            return true;
        }
        COpen& open = vOpen.back();
        if (open.fObject)
            open.object.push_back(std::move(open.strKey), std::move(value));
        else
            open.array.push_back(std::move(value));
        return true;
    }
};

} // namespace

bool ReadJson(std::string_view text, JsonValue& valueRet) {
    // No JSON text holds a raw NUL byte (inside a string it must be escaped), but the library's lexer takes one
    // for the end of the input and would accept whatever follows it.
    if (text.find('\0') != std::string_view::npos) return false;
    CJsonBuilder builder;
    bool fOk = false;
    try {
        fOk = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    if (!fOk || !builder.root) return false;
    valueRet = std::move(*builder.root);
    return true;
}
