#include "rpc/rpcvalues.h"

#include "chain/chainparams.h"
#include "rpc/rpcprotocol.h"
#include "util/logging.h"
#include "util/strencodings.h"

#include <cmath>

int64_t AmountFromJson(const JsonValue& value) {
    const double dCoins = value.getReal();
    // Written so that a NaN (which no JSON text holds, but a handler's own value might) fails both tests.
    if (!(dCoins > 0.0)) throw MakeRpcError(RpcTypeError, "Invalid amount");
    // Compared as a real before the conversion: a huge number has no 64-bit integer to become.
    const double dUnits = std::round(dCoins * static_cast<double>(COIN_UNITS));
    if (!(dUnits <= static_cast<double>(MONEY_CAP))) throw MakeRpcError(RpcTypeError, "Invalid amount");
    return static_cast<int64_t>(dUnits);
}

JsonValue AmountToJson(int64_t nAmount) { return static_cast<double>(nAmount) / static_cast<double>(COIN_UNITS); }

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
