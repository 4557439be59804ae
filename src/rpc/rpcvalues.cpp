#include "rpc/rpcvalues.h"

#include "chain/chainparams.h"
#include "rpc/jsondecimal.h"
#include "rpc/rpcprotocol.h"
#include "util/logging.h"
#include "util/strencodings.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <string>
#include <system_error>
#include <type_traits>

namespace {

// Decimals of a coin: base units are 10^-8 coins.
constexpr int COIN_DECIMALS = 8;
// Digits of the money limit in base units (50,000,000,000,000,000): a rounded amount with more is above it.
constexpr size_t MONEY_CAP_DIGITS = 17;

// The decimal text of a number that has an exact one: a real's own text (read from JSON, or an amount) or an
// integer's digits. Empty for a real computed as a double.
std::string ExactNumberText(const JsonValue& value) {
    if (value.kind() != JsonKind::Int) return value.getDecimalText();
    char buffer[24];
    std::to_chars_result result{buffer, std::errc()};
    value.visit([&](const auto& content) {
        using T = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>)
            result = std::to_chars(buffer, buffer + sizeof(buffer), content);
    });
    return std::string(buffer, result.ptr);
}

} // namespace

int64_t AmountFromJson(const JsonValue& value) {
    const double dCoins = value.getReal();
    const std::string strText = ExactNumberText(value);
    if (!strText.empty()) {
        // In decimal from the number's text: through a double, 364798999.99000001 coins would lose their last
        // unit, and 0.000000015 would round down.
        CScaledDecimal units;
        if (!ScaleDecimalText(strText, COIN_DECIMALS, MONEY_CAP_DIGITS, units) || units.fNegative || units.fZero)
            throw MakeRpcError(RpcTypeError, "Invalid amount");
        int64_t nUnits = 0;
        std::from_chars(units.strDigits.data(), units.strDigits.data() + units.strDigits.size(), nUnits);
        if (nUnits > MONEY_CAP) throw MakeRpcError(RpcTypeError, "Invalid amount");
        return nUnits;
    }
    // A real that a handler computed as a double has no other value than the double. Written so that a NaN
    // fails both tests.
    if (!(dCoins > 0.0)) throw MakeRpcError(RpcTypeError, "Invalid amount");
    // Compared as a real before the conversion: a huge number has no 64-bit integer to become.
    const double dUnits = std::round(dCoins * static_cast<double>(COIN_UNITS));
    if (!(dUnits <= static_cast<double>(MONEY_CAP))) throw MakeRpcError(RpcTypeError, "Invalid amount");
    return static_cast<int64_t>(dUnits);
}

JsonValue AmountToJson(int64_t nAmount) {
    // The exact text, so that the reply shows the amount to the unit: a double would show 364798999.99 coins as
    // 364798999.99000001.
    const uint64_t nMagnitude = nAmount < 0 ? 0 - static_cast<uint64_t>(nAmount) : static_cast<uint64_t>(nAmount);
    const uint64_t nCoin = static_cast<uint64_t>(COIN_UNITS);
    return JsonValue::Decimal(
        FormatString("%s%" PRIu64 ".%08" PRIu64, nAmount < 0 ? "-" : "", nMagnitude / nCoin, nMagnitude % nCoin),
        static_cast<double>(nAmount) / static_cast<double>(COIN_UNITS));
}

void CheckParamTypes(const JsonArray& params, const std::vector<JsonKind>& vKinds, bool fAllowNull) {
    for (size_t i = 0; i < vKinds.size() && i < params.size(); i++) {
        const JsonKind kind = params[i].kind();
        if (kind == vKinds[i] || (fAllowNull && kind == JsonKind::Null)) continue;
        throw MakeRpcError(RpcTypeError,
                           FormatString("Expected type %s, got %s", JsonKindName(vKinds[i]), JsonKindName(kind)));
    }
}

void CheckObjectFieldTypes(const JsonObject& object, const std::map<std::string, JsonKind>& mapFields,
                           bool fAllowNull) {
    for (const auto& [strName, kindWanted] : mapFields) {
        const JsonValue* pValue = object.find(strName);
        const JsonKind kind = pValue ? pValue->kind() : JsonKind::Null;
        if (!fAllowNull && kind == JsonKind::Null) throw MakeRpcError(RpcTypeError, "Missing " + strName);
        if (kind == kindWanted || (fAllowNull && kind == JsonKind::Null)) continue;
        throw MakeRpcError(RpcTypeError, FormatString("Expected type %s for %s, got %s", JsonKindName(kindWanted),
                                                      strName.c_str(), JsonKindName(kind)));
    }
}

namespace {

const std::string& CheckedHexText(const JsonValue& value, const std::string& strName) {
    static const std::string strEmpty;
    const std::string& strText = value.kind() == JsonKind::Str ? value.getStr() : strEmpty;
    if (!IsHexString(strText))
        throw MakeRpcError(RpcInvalidParameter, strName + " must be hexadecimal string (not '" + strText + "')");
    return strText;
}

const JsonValue& FieldOrNull(const JsonObject& object, const std::string& strName) {
    static const JsonValue null;
    const JsonValue* pValue = object.find(strName);
    return pValue ? *pValue : null;
}

} // namespace

uint256 HashParam(const JsonValue& value, const std::string& strName) {
    return uint256(CheckedHexText(value, strName));
}

uint256 HashField(const JsonObject& object, const std::string& strName) {
    return HashParam(FieldOrNull(object, strName), strName);
}

std::vector<unsigned char> HexParam(const JsonValue& value, const std::string& strName) {
    return ParseHexBytes(CheckedHexText(value, strName));
}

std::vector<unsigned char> HexField(const JsonObject& object, const std::string& strName) {
    return HexParam(FieldOrNull(object, strName), strName);
}

std::string CompactBitsHex(uint32_t nBits) {
    const unsigned char vBytes[4] = {static_cast<unsigned char>(nBits >> 24), static_cast<unsigned char>(nBits >> 16),
                                     static_cast<unsigned char>(nBits >> 8), static_cast<unsigned char>(nBits)};
    return ToHexString(vBytes);
}
