#include "rpc/jsonreader.h"

#include "rpc/jsonwriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The compact text of what the reader made, or "refused".
std::string Reread(const std::string& text) {
    JsonValue value;
    return ReadJson(text, value) ? WriteJsonCompact(value) : "refused";
}

} // namespace

TEST(JsonReaderTest, ReadsEveryKind) {
    const struct {
        const char* pszText;
        const char* pszExpected;
    } cases[] = {
        {"null", "null"},
        {" true ", "true"},
        {"false", "false"},
        {"0", "0"},
        {"-0", "0"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775807", "9223372036854775807"},
        {"18446744073709551615", "18446744073709551615"},
        // Beyond 64 bits an integer text becomes a real.
        {"18446744073709551616", "18446744073709551616.00000000"},
        {"1.5", "1.50000000"},
        // A real is written from its own text, exactly: through a double these would be one unit off.
        {"364798999.99", "364798999.99000000"},
        {"90071992.54740993", "90071992.54740993"},
        {"0.000000015", "0.00000002"},
        {"-0.000000005", "-0.00000001"},
        {"1e-400", "0.00000000"},
        {"1e2", "100.00000000"},
        {"-2.5E-1", "-0.25000000"},
        {"\"a\\u00e9\\n\\\"\"", "\"a\xc3\xa9\\n\\\"\""},
        {"\"\\u0000\"", "\"\\u0000\""},
        {"[]", "[]"},
        {"{}", "{}"},
        {"[1,[2,[3]],{\"a\":[]}]", "[1,[2,[3]],{\"a\":[]}]"},
        {"\t{\n\"b\" : 1 , \"a\" : 2 }\r\n", "{\"b\":1,\"a\":2}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reread(c.pszText), c.pszExpected) << c.pszText;
}

TEST(JsonReaderTest, RefusesWhatIsNotOneJsonValue) {
    const char* const texts[] = {
        "",
        " ",
        "abc",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "{'a':1}",
        "01",
        "1.",
        ".5",
        "+1",
        "NaN",
        "Infinity",
        "1e400",
        "-1e400",
        "[1] [2]",
        "1 2",
        "\"\\x\"",
        "\"unterminated",
        "/*c*/1",
        "[1]//",
        "tru",
        "nul",
        "\"\t\"",
        "{\"a\" 1}",
        "{1:2}",
        "\"\xff\"",
        "\"\xc3\"",
    };
    for (const char* pszText : texts) {
        JsonValue value("unchanged");
        EXPECT_FALSE(ReadJson(pszText, value)) << pszText;
        EXPECT_EQ(value, JsonValue("unchanged")) << pszText;
    }
    // An embedded NUL ends nothing: the text after it still counts.
    JsonValue value;
    EXPECT_FALSE(ReadJson(std::string("1\0", 2), value));
}

TEST(JsonReaderTest, KeepsRepeatedMembersInTextOrder) {
    JsonValue value;
    ASSERT_TRUE(ReadJson("{\"id\":1,\"method\":\"a\",\"id\":2,\"method\":\"b\"}", value));
    const JsonObject& object = value.getObject();
    ASSERT_EQ(object.size(), 4u);
    EXPECT_EQ(object.find("id")->getInt64(), 1);
    EXPECT_EQ(object.find("method")->getStr(), "a");
    EXPECT_EQ(object[3].second.getStr(), "b");
}

TEST(JsonReaderTest, BoundsNesting) {
    const auto nested = [](size_t nDepth) { return std::string(nDepth, '[') + std::string(nDepth, ']'); };
    JsonValue value;
    EXPECT_TRUE(ReadJson(nested(MAX_JSON_NESTING), value));
    EXPECT_FALSE(ReadJson(nested(MAX_JSON_NESTING + 1), value));
    // Far beyond the limit the reader refuses at once instead of building (and later freeing) a deep value.
    EXPECT_FALSE(ReadJson(nested(1000000), value));
    std::string objects;
    for (size_t i = 0; i <= MAX_JSON_NESTING; i++)
        objects += "{\"a\":";
    objects += "1" + std::string(MAX_JSON_NESTING + 1, '}');
    EXPECT_FALSE(ReadJson(objects, value));
}
