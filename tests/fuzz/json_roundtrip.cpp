// Hostile text through the JSON reader and then the writer: whatever reads must write, in both layouts, to text
// that reads back to the same value (reals to the same eight decimals), and writing that again gives the same
// text. Refused text must leave the value alone.
#include "rpc/jsonreader.h"
#include "rpc/jsonwriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

// Equal, with reals compared as the writer shows them.
bool SameAsWritten(const JsonValue& a, const JsonValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case JsonKind::Real:
        // A real with a decimal text is written from the text, so the written texts are what must agree.
        return WriteJsonCompact(a) == WriteJsonCompact(b);
    case JsonKind::Array: {
        const JsonArray& va = a.getArray();
        const JsonArray& vb = b.getArray();
        if (va.size() != vb.size()) return false;
        for (size_t i = 0; i < va.size(); i++)
            if (!SameAsWritten(va[i], vb[i])) return false;
        return true;
    }
    case JsonKind::Obj: {
        const JsonObject& oa = a.getObject();
        const JsonObject& ob = b.getObject();
        if (oa.size() != ob.size()) return false;
        for (size_t i = 0; i < oa.size(); i++)
            if (oa[i].first != ob[i].first || !SameAsWritten(oa[i].second, ob[i].second)) return false;
        return true;
    }
    default:
        return a == b;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue value("untouched");
    if (!ReadJson(text, value)) {
        Check(value == JsonValue("untouched"));
        return 0;
    }

    const std::string strCompact = WriteJsonCompact(value);
    JsonValue again;
    Check(ReadJson(strCompact, again));
    Check(SameAsWritten(value, again));
    Check(WriteJsonCompact(again) == strCompact);

    JsonValue fromReadable;
    Check(ReadJson(WriteJsonReadable(value), fromReadable));
    Check(fromReadable == again);
    return 0;
}
