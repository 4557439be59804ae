/*
 * Checks both layouts of the JSON writer, compact and readable, on one sample reply, then numbers,
 * repeated names and string escapes. Escaping is also checked by a round trip through ReadJson.
 * The last test switches the whole process to a German locale and must put it back before it ends.
 */
#include "rpc/jsonwriter.h"

#include "rpc/jsonreader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>

using namespace std::string_literals;

namespace {

// Holds the shapes whose layout differs: nested and empty containers, an array of mixed kinds, and
// null. The amount is written 1.0 to make it a real, since a plain 1 would print without decimals.
JsonValue SampleReply() {
    JsonObject inner;
    inner.push_back("amount", 1.0);
    inner.push_back("list", JsonArray{1, "two", JsonValue()});
    inner.push_back("empty", JsonArray());
    JsonObject reply;
    reply.push_back("result", inner);
    reply.push_back("error", JsonValue());
    reply.push_back("id", JsonObject());
    return reply;
}

} // namespace

TEST(JsonWriterTest, CompactLayout) {
    EXPECT_EQ(WriteJsonCompact(SampleReply()),
              "{\"result\":{\"amount\":1.00000000,\"list\":[1,\"two\",null],\"empty\":[]},\"error\":null,\"id\":{}}");
}

// Four spaces per level and a space on both sides of the colon. Empty containers stay on one line
// as [] and {}.
TEST(JsonWriterTest, ReadableLayout) {
    EXPECT_EQ(WriteJsonReadable(SampleReply()), "{\n"
                                                "    \"result\" : {\n"
                                                "        \"amount\" : 1.00000000,\n"
                                                "        \"list\" : [\n"
                                                "            1,\n"
                                                "            \"two\",\n"
                                                "            null\n"
                                                "        ],\n"
                                                "        \"empty\" : []\n"
                                                "    },\n"
                                                "    \"error\" : null,\n"
                                                "    \"id\" : {}\n"
                                                "}");
    // A value outside any container is written bare, with no line break after it.
    EXPECT_EQ(WriteJsonReadable("text"), "\"text\"");
}

// Reals get eight decimals, rounded: 0.000000005 goes up to 0.00000001 and 0.000000004 down to
// zero. Integers get no point, up to the unsigned 64-bit maximum.
TEST(JsonWriterTest, NumbersAndRepeatedNames) {
    const struct {
        JsonValue value;
        const char* pszText;
    } cases[] = {
        {JsonValue(1.0), "1.00000000"},
        {JsonValue(0.1), "0.10000000"},
        {JsonValue(-0.5), "-0.50000000"},
        {JsonValue(123456789.12345678), "123456789.12345678"},
        {JsonValue(0.000000005), "0.00000001"},
        {JsonValue(0.000000004), "0.00000000"},
        {JsonValue(1e20), "100000000000000000000.00000000"},
        // A real that is not finite has no JSON form.
        {JsonValue(std::numeric_limits<double>::infinity()), "null"},
        {JsonValue(std::numeric_limits<double>::quiet_NaN()), "null"},
        {JsonValue(0), "0"},
        {JsonValue(INT64_MIN), "-9223372036854775808"},
        {JsonValue(UINT64_MAX), "18446744073709551615"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WriteJsonCompact(c.value), c.pszText);

    JsonObject object;
    object.push_back("txid", "a");
    object.push_back("txid", "a");
    // An empty name is an ordinary member and is written as such.
    object.push_back("", 1);
    EXPECT_EQ(WriteJsonCompact(object), "{\"txid\":\"a\",\"txid\":\"a\",\"\":1}");
}

TEST(JsonWriterTest, EscapesStrings) {
    EXPECT_EQ(WriteJsonCompact("q\" b\\ \b\f\n\r\t \x01\x1f\x7f/\xc3\xa9\0end"s),
              "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f\x7f/\xc3\xa9\\u0000end\"");
    // Whatever it writes reads back as the same string.
    std::string strAll;
    // Stops before 0x80, because from there on a single byte is not valid UTF-8 and the reader
    // would refuse the text.
    for (int c = 0; c < 0x80; c++)
        strAll += static_cast<char>(c);
    JsonValue back;
    ASSERT_TRUE(ReadJson(WriteJsonCompact(strAll), back));
    EXPECT_EQ(back, JsonValue(strAll));
}

// The desktop interface runs under the user's locale; reals in replies must still use a point.
TEST(JsonWriterTest, RealsIgnoreTheProcessLocale) {
    const char* pszGerman = nullptr;
    // Systems spell the same locale in different ways. A failed setlocale returns null and changes
    // nothing, so the next name can be tried.
    for (const char* pszName : {"de_DE.UTF-8", "de_DE.utf8"})
        if (std::setlocale(LC_ALL, pszName) != nullptr) {
            pszGerman = pszName;
            break;
        }
    if (!pszGerman)
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it as root)";
    // Sets the C++ global locale, which new streams pick up, and with a named locale the C one
    // too, so either way of formatting would show.
    const std::locale previous = std::locale::global(std::locale(pszGerman));
    // Makes sure the comma is really in force; without it the test would pass and prove nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    // Both texts are made under the German locale but compared after it is undone, so a failed
    // check cannot leave it set. 1234567.25 would also reveal digit grouping.
    const std::string strText = WriteJsonCompact(JsonArray{1.5, 1234567.25});
    const std::string strReadable = WriteJsonReadable(JsonArray{0.5});

    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(strText, "[1.50000000,1234567.25000000]");
    EXPECT_EQ(strReadable, "[\n    0.50000000\n]");
}
