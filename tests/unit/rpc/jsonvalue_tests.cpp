/*
 * Checks the value type that the JSON reader and writer share: its kinds, its typed reads, its
 * integer range, and how objects store and compare members. Typed reads that must fail go through
 * TypeErrorOf, which turns the exception into its message so that the exact wording can be
 * compared.
 */
#include "rpc/jsonvalue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs the read and returns the message of the std::runtime_error it throws. Exceptions of other
// types pass through and fail the test.
std::string TypeErrorOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Reached when nothing was thrown; the text matches no expected message, so the comparison
    // fails and shows why.
    return "no error";
}

} // namespace

TEST(JsonValueTest, KindsAndTheirNames) {
    JsonObject object;
    // Both integer rows must give the same kind: a value above the signed range is still "int",
    // not a kind of its own.
    const struct {
        JsonValue value;
        JsonKind kind;
        const char* pszName;
    } cases[] = {
        {JsonValue(object), JsonKind::Obj, "obj"},    {JsonValue(JsonArray()), JsonKind::Array, "array"},
        {JsonValue("x"), JsonKind::Str, "str"},       {JsonValue(true), JsonKind::Bool, "bool"},
        {JsonValue(-7), JsonKind::Int, "int"},        {JsonValue(UINT64_MAX), JsonKind::Int, "int"},
        {JsonValue(1.5), JsonKind::Real, "real"},     {JsonValue(), JsonKind::Null, "null"},
        {JsonValue(nullptr), JsonKind::Null, "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.kind(), c.kind) << c.pszName;
        EXPECT_STREQ(JsonKindName(c.value.kind()), c.pszName);
    }
}

TEST(JsonValueTest, ReadingAnotherKindNamesBothKinds) {
    const JsonValue integer(5), text("5"), null;
    EXPECT_EQ(TypeErrorOf([&] { (void)integer.getStr(); }), "value is type int, expected str");
    EXPECT_EQ(TypeErrorOf([&] { (void)text.getInt64(); }), "value is type str, expected int");
    EXPECT_EQ(TypeErrorOf([&] { (void)null.getBool(); }), "value is type null, expected bool");
    EXPECT_EQ(TypeErrorOf([&] { (void)text.getReal(); }), "value is type str, expected real");
    EXPECT_EQ(TypeErrorOf([&] { (void)integer.getObject(); }), "value is type int, expected obj");
    EXPECT_EQ(TypeErrorOf([&] { (void)JsonValue(1.0).getArray(); }), "value is type real, expected array");
    // A real is not an integer, even a whole one.
    EXPECT_EQ(TypeErrorOf([&] { (void)JsonValue(5.0).getInt64(); }), "value is type real, expected int");
}

// The conversion goes one way: getReal takes an integer, while getInt64 refuses a real.
TEST(JsonValueTest, AnIntegerServesAsAReal) {
    EXPECT_EQ(JsonValue(5).getReal(), 5.0);
    EXPECT_EQ(JsonValue(INT64_MIN).getReal(), -9223372036854775808.0);
    // 2^64 - 1 has no exact double, so the nearest one, 2^64, is expected. INT64_MIN above is
    // -2^63 and converts exactly.
    EXPECT_EQ(JsonValue(UINT64_MAX).getReal(), 18446744073709551616.0);
}

TEST(JsonValueTest, UnsignedIntegersAboveTheSignedRangeKeepTheirValue) {
    // 2^63, the first value that no longer fits a signed 64-bit integer.
    const JsonValue big(uint64_t{9223372036854775808u});
    // Never a silent wrap to a negative number.
    EXPECT_EQ(TypeErrorOf([&] { (void)big.getInt64(); }), "value is out of range for int64");
    // Unsigned values in the signed range are ordinary integers.
    EXPECT_EQ(JsonValue(uint64_t{42}), JsonValue(int64_t{42}));
    EXPECT_EQ(JsonValue(uint64_t{42}).getInt64(), 42);
    // The largest value that still reads as signed, one below big.
    EXPECT_EQ(JsonValue(uint64_t{INT64_MAX}).getInt64(), INT64_MAX);
    // Both have the same 64 bits, so equality has to look at the sign as well as the bits.
    EXPECT_NE(big, JsonValue(INT64_MIN));
}

// push_back appends without looking for the name, so a repeated name makes a further member. By
// name only the first is reached; later ones need the index.
TEST(JsonValueTest, ObjectsKeepOrderAndRepeatedNamesAndFindTheFirst) {
    JsonObject object;
    object.push_back("txid", "a");
    object.push_back("n", 1);
    object.push_back("txid", "b");
    ASSERT_EQ(object.size(), 3u);
    EXPECT_EQ(object[0].first, "txid");
    EXPECT_EQ(object[1].first, "n");
    EXPECT_EQ(object[2].second, JsonValue("b"));
    // Ends the test before the next line would follow a null pointer.
    ASSERT_NE(object.find("txid"), nullptr);
    EXPECT_EQ(object.find("txid")->getStr(), "a");
    EXPECT_EQ(object.find("missing"), nullptr);
    EXPECT_EQ(object.find(""), nullptr);
}

TEST(JsonValueTest, EqualityComparesKindsOrderAndContent) {
    JsonObject ab, ba;
    ab.push_back("a", 1);
    ab.push_back("b", 2);
    ba.push_back("b", 2);
    ba.push_back("a", 1);
    EXPECT_NE(JsonValue(ab), JsonValue(ba));
    EXPECT_EQ(JsonValue(ab), JsonValue(JsonObject(ab)));
    // An integer and a real differ in kind and so are unequal, although getReal reads 1.0 from
    // both.
    EXPECT_NE(JsonValue(1), JsonValue(1.0));
    EXPECT_NE(JsonValue(""), JsonValue());
    EXPECT_NE(JsonValue(false), JsonValue(0));
    EXPECT_EQ(JsonValue(JsonArray{1, "x", JsonValue()}), JsonValue(JsonArray{1, "x", JsonValue()}));
}
