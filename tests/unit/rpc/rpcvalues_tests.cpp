#include "rpc/rpcvalues.h"

#include "chain/chainparams.h"
#include "rpc/jsonreader.h"
#include "rpc/jsonwriter.h"
#include "rpc/rpcprotocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// "code message" of the error object thrown, "runtime: text" for a standard exception, or "ok".
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const JsonValue& error) {
        return std::to_string(error.getObject().find("code")->getInt64()) + " " +
               error.getObject().find("message")->getStr();
    } catch (const std::runtime_error& e) {
        return std::string("runtime: ") + e.what();
    }
    return "ok";
}

JsonObject ObjectOf(const std::string& text) {
    JsonValue value;
    if (!ReadJson(text, value)) throw std::runtime_error("test text is not JSON");
    return value.getObject();
}

} // namespace

TEST(AmountFromJsonTest, RoundsHalfAwayFromZeroWithinTheMoneyLimit) {
    const struct {
        JsonValue value;
        int64_t nExpected;
    } cases[] = {
        {JsonValue(1), 100000000},
        {JsonValue(1.5), 150000000},
        {JsonValue(0.00000001), 1},
        {JsonValue(0.000000004), 0},
        {JsonValue(0.000000005), 1},
        {JsonValue(12345678.12345678), 1234567812345678},
        {JsonValue(500000000), 50000000000000000},
        {JsonValue(500000000.0), 50000000000000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AmountFromJson(c.value), c.nExpected) << WriteJsonCompact(c.value);

    for (const JsonValue& refused :
         {JsonValue(0), JsonValue(0.0), JsonValue(-0.0), JsonValue(-1), JsonValue(-0.00000001), JsonValue(500000001),
          JsonValue(500000000.000001), JsonValue(1e300), JsonValue(UINT64_MAX),
          JsonValue(std::numeric_limits<double>::infinity()), JsonValue(std::numeric_limits<double>::quiet_NaN())})
        EXPECT_EQ(ErrorOf([&] { AmountFromJson(refused); }), "-3 Invalid amount") << WriteJsonCompact(refused);
    EXPECT_EQ(ErrorOf([] { AmountFromJson(JsonValue("1")); }), "runtime: value is type str, expected real");
    EXPECT_EQ(ErrorOf([] { AmountFromJson(JsonValue()); }), "runtime: value is type null, expected real");
}

TEST(AmountToJsonTest, GivesRealCoins) {
    EXPECT_EQ(WriteJsonCompact(AmountToJson(100000000)), "1.00000000");
    EXPECT_EQ(WriteJsonCompact(AmountToJson(1)), "0.00000001");
    EXPECT_EQ(WriteJsonCompact(AmountToJson(-150000000)), "-1.50000000");
    EXPECT_EQ(WriteJsonCompact(AmountToJson(50000000000000000)), "500000000.00000000");
    EXPECT_EQ(AmountToJson(0).kind(), JsonKind::Real);
    for (int64_t n : {int64_t{1}, int64_t{123456789}, int64_t{2099999999999999}, int64_t{50000000000000000}})
        EXPECT_EQ(AmountFromJson(AmountToJson(n)), n);
}

// Amounts as clients send them, in JSON text: read from the text in decimal, never through a double, which
// holds neither most decimal fractions nor any count of base units above 2^53 exactly.
TEST(AmountFromJsonTest, ReadsTheNumbersTextExactly) {
    const struct {
        const char* pszText;
        int64_t nExpected; // -1: "Invalid amount"
    } cases[] = {
        {"364798999.99000001", 36479899999000001}, // a double reads 36479899999000000
        {"364798999.99", 36479899999000000},
        {"90071992.54740993", 9007199254740993}, // 2^53 + 1 base units
        {"499999999.99999999", 49999999999999999},
        {"0.000000015", 2}, // exactly half a unit over 1: a double has it below
        {"2.675", 267500000},
        {"0.29", 29000000},
        {"1.000000005", 100000001},
        {"1.0000000049999999999", 100000000},
        {"5e-9", 1},
        {"4.9999999e-9", 0},
        {"1e-400", 0},
        {"1E+2", 10000000000},
        {"0.0000000000123e4", 12},
        {"500000000.000000004", 50000000000000000},
        {"500000000.000000005", -1}, // rounds to one unit above the limit: a double has it at it
        {"5e8", 50000000000000000},
        {"5.00000001e8", -1},
        {"-0.0", -1},
        {"0e5", -1},
        {"-0.000000001", -1},
        {"18446744073709551616", -1},
    };
    for (const auto& c : cases) {
        JsonValue value;
        ASSERT_TRUE(ReadJson(c.pszText, value)) << c.pszText;
        if (c.nExpected < 0)
            EXPECT_EQ(ErrorOf([&] { AmountFromJson(value); }), "-3 Invalid amount") << c.pszText;
        else
            EXPECT_EQ(AmountFromJson(value), c.nExpected) << c.pszText;
    }
}

// Every amount a reply carries is printed from its base units, and reads back to them.
TEST(AmountToJsonTest, PrintsEveryUnitAndReadsBack) {
    const struct {
        int64_t nAmount;
        const char* pszText;
    } cases[] = {
        {36479899999000000, "364798999.99000000"}, // a double prints 364798999.99000001
        {36479899999000001, "364798999.99000001"},
        {9007199254740993, "90071992.54740993"},
        {49999999999999999, "499999999.99999999"},
        {MONEY_CAP, "500000000.00000000"},
        {0, "0.00000000"},
        {-1, "-0.00000001"},
        {-36479899999000001, "-364798999.99000001"},
        {INT64_MIN, "-92233720368.54775808"},
        {INT64_MAX, "92233720368.54775807"},
    };
    for (const auto& c : cases) {
        const JsonValue value = AmountToJson(c.nAmount);
        EXPECT_EQ(value.kind(), JsonKind::Real);
        EXPECT_EQ(WriteJsonCompact(value), c.pszText);
        JsonValue back;
        ASSERT_TRUE(ReadJson(WriteJsonCompact(value), back));
        EXPECT_EQ(WriteJsonCompact(back), c.pszText);
        if (c.nAmount > 0 && c.nAmount <= MONEY_CAP) {
            EXPECT_EQ(AmountFromJson(back), c.nAmount) << c.pszText;
        }
    }
}

TEST(CheckParamTypesTest, ChecksTheCommonPrefix) {
    const JsonArray params{"a", JsonValue(), 5};
    EXPECT_EQ(ErrorOf([&] {
                  CheckParamTypes(params, {JsonKind::Str, JsonKind::Int}, false);
              }),
              "-3 Expected type int, got null");
    EXPECT_EQ(ErrorOf([&] { CheckParamTypes(params, {JsonKind::Str, JsonKind::Int}, true); }), "ok");
    EXPECT_EQ(ErrorOf([&] { CheckParamTypes(params, {JsonKind::Str}, false); }), "ok");
    EXPECT_EQ(ErrorOf([&] {
                  CheckParamTypes(params, {JsonKind::Str, JsonKind::Null, JsonKind::Int, JsonKind::Obj}, false);
              }),
              "ok");
    // Strict kinds: an integer is no real here.
    EXPECT_EQ(ErrorOf([&] { CheckParamTypes({5}, {JsonKind::Real}, false); }), "-3 Expected type real, got int");
    EXPECT_EQ(ErrorOf([&] { CheckParamTypes({}, {JsonKind::Array, JsonKind::Obj}, false); }), "ok");
}

TEST(CheckObjectFieldTypesTest, FieldsInNameOrder) {
    const std::map<std::string, JsonKind> fields = {
        {"txid", JsonKind::Str}, {"vout", JsonKind::Int}, {"scriptPubKey", JsonKind::Str}};
    EXPECT_EQ(ErrorOf([&] {
                  CheckObjectFieldTypes(ObjectOf("{\"txid\":\"ab\",\"vout\":1,\"scriptPubKey\":\"00\"}"), fields,
                                        false);
              }),
              "ok");
    // "scriptPubKey" comes first in name order.
    EXPECT_EQ(ErrorOf([&] { CheckObjectFieldTypes(ObjectOf("{\"vout\":\"1\"}"), fields, false); }),
              "-3 Missing scriptPubKey");
    EXPECT_EQ(ErrorOf([&] { CheckObjectFieldTypes(ObjectOf("{\"vout\":\"1\"}"), fields, true); }),
              "-3 Expected type int for vout, got str");
    EXPECT_EQ(ErrorOf([&] {
                  CheckObjectFieldTypes(ObjectOf("{\"txid\":\"a\",\"vout\":1,\"scriptPubKey\":null}"), fields, false);
              }),
              "-3 Missing scriptPubKey");
    // The first member of a repeated name counts.
    EXPECT_EQ(ErrorOf([&] {
                  CheckObjectFieldTypes(ObjectOf("{\"txid\":1,\"txid\":\"a\",\"vout\":1,\"scriptPubKey\":\"\"}"),
                                        fields, false);
              }),
              "-3 Expected type str for txid, got int");
}

TEST(HexParamTest, HexTextsOnly) {
    EXPECT_EQ(HexParam(JsonValue("00aBff"), "data"), (std::vector<unsigned char>{0x00, 0xab, 0xff}));
    const struct {
        JsonValue value;
        const char* pszError;
    } refused[] = {
        {JsonValue("abc"), "-8 redeemScript must be hexadecimal string (not 'abc')"},
        {JsonValue(""), "-8 redeemScript must be hexadecimal string (not '')"},
        {JsonValue("0g"), "-8 redeemScript must be hexadecimal string (not '0g')"},
        {JsonValue(" 00"), "-8 redeemScript must be hexadecimal string (not ' 00')"},
        {JsonValue(12), "-8 redeemScript must be hexadecimal string (not '')"},
        {JsonValue(), "-8 redeemScript must be hexadecimal string (not '')"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(ErrorOf([&] { HexParam(c.value, "redeemScript"); }), c.pszError);
        EXPECT_EQ(ErrorOf([&] { HashParam(c.value, "redeemScript"); }), c.pszError);
    }

    const std::string strHash = "00000000000000000000000000000000000000000000000000000000000000ff";
    EXPECT_EQ(HashParam(JsonValue(strHash), "txid"), uint256(255));
    const JsonObject object = ObjectOf("{\"txid\":\"" + strHash + "\",\"hex\":\"0102\",\"txid\":\"zz\"}");
    EXPECT_EQ(HashField(object, "txid"), uint256(255));
    EXPECT_EQ(HexField(object, "hex"), (std::vector<unsigned char>{1, 2}));
    EXPECT_EQ(ErrorOf([&] { HexField(object, "missing"); }), "-8 missing must be hexadecimal string (not '')");
}

TEST(CompactBitsHexTest, EightDigitsMostSignificantFirst) {
    EXPECT_EQ(CompactBitsHex(0x1d00ffff), "1d00ffff");
    EXPECT_EQ(CompactBitsHex(0x0100ab01), "0100ab01");
    EXPECT_EQ(CompactBitsHex(0), "00000000");
    EXPECT_EQ(CompactBitsHex(0xffffffff), "ffffffff");
}
