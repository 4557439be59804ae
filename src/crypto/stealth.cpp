#include "crypto/stealth.h"

#include "util/logging.h"
#include "util/random.h"
#include "util/sha256.h"
#include "util/uint256.h"

#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

namespace {

struct GroupFree {
    void operator()(EC_GROUP* p) const { EC_GROUP_free(p); }
};
struct CtxFree {
    void operator()(BN_CTX* p) const { BN_CTX_free(p); }
};
// Numbers and points here are secrets or derived from them: wipe them as they go.
struct BnFree {
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
};
struct PointFree {
    void operator()(EC_POINT* p) const { EC_POINT_clear_free(p); }
};
using GroupPtr = std::unique_ptr<EC_GROUP, GroupFree>;
using CtxPtr = std::unique_ptr<BN_CTX, CtxFree>;
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;
using PointPtr = std::unique_ptr<EC_POINT, PointFree>;

// A compressed point read as a big-endian number starts with 0x02 or 0x03, so it has 258 bits; anything
// outside 257..264 bits is not 33 bytes long (the point at infinity encodes as the number 0).
constexpr int MIN_COMPRESSED_BITS = 8 * (EC_COMPRESSED_SIZE - 1) + 1;
constexpr int MAX_COMPRESSED_BITS = 8 * EC_COMPRESSED_SIZE;

// Lower bound of the uint256 reading of a random secret; values at or below it are refused.
constexpr uint64_t MIN_RANDOM_SECRET = 16000;
// n - 1 for secp256k1; values at or above it are refused.
constexpr char MAX_RANDOM_SECRET_HEX[] = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364140";
// Draws before GenerateRandomSecret gives up.
constexpr int RANDOM_SECRET_DRAWS = 32;

int Fail(const char* pszLine) {
    DebugLogPrintf("%s", pszLine);
    return 1;
}

// Wipes a fixed buffer when it goes out of scope, on every return path.
template <size_t N> struct CWipedBytes {
    unsigned char data[N];
    CWipedBytes() { std::memset(data, 0, N); }
    ~CWipedBytes() { OPENSSL_cleanse(data, N); }
    CWipedBytes(const CWipedBytes&) = delete;
    CWipedBytes& operator=(const CWipedBytes&) = delete;
};

GroupPtr NewCurveGroup() { return GroupPtr(EC_GROUP_new_by_curve_name(NID_secp256k1)); }

BnPtr SecretToBn(const EcSecret& secret) { return BnPtr(BN_bin2bn(secret.data(), EC_SECRET_SIZE, nullptr)); }

// Public-key bytes as one big-endian number over their whole length; the number is what becomes a point.
BnPtr PointBytesToBn(const EcPoint& vch) {
    if (vch.size() > static_cast<size_t>(INT_MAX)) return nullptr;
    return BnPtr(BN_bin2bn(vch.data(), static_cast<int>(vch.size()), nullptr));
}

enum class EncodeResult { OK, CONVERT_FAILED, BAD_LENGTH };

// The compressed encoding of a point through its big-number form, into exactly 33 bytes.
EncodeResult EncodeCompressed(const EC_GROUP* group, const EC_POINT* point, BN_CTX* ctx, unsigned char* out) {
    BnPtr bn(EC_POINT_point2bn(group, point, POINT_CONVERSION_COMPRESSED, nullptr, ctx));
    if (!bn) return EncodeResult::CONVERT_FAILED;
    const int nBits = BN_num_bits(bn.get());
    if (nBits < MIN_COMPRESSED_BITS || nBits > MAX_COMPRESSED_BITS) return EncodeResult::BAD_LENGTH;
    if (BN_bn2bin(bn.get(), out) != static_cast<int>(EC_COMPRESSED_SIZE)) return EncodeResult::BAD_LENGTH;
    return EncodeResult::OK;
}

// secretOut = spend + shared mod n; the common end of both spend-side routines, with their log lines.
int AddSharedToSpendSecret(const EC_GROUP* group, BN_CTX* ctx, const unsigned char* shared, const EcSecret& spend,
                           EcSecret& secretOut) {
    BnPtr bnShared(BN_bin2bn(shared, EC_SECRET_SIZE, nullptr));
    if (!bnShared) return Fail("StealthSecretSpend(): BN_bin2bn failed\n");
    BnPtr bnOrder(BN_new());
    if (!bnOrder || !EC_GROUP_get_order(group, bnOrder.get(), ctx))
        return Fail("StealthSecretSpend(): EC_GROUP_get_order failed\n");
    BnPtr bnSpend(SecretToBn(spend));
    if (!bnSpend) return Fail("StealthSecretSpend(): bnSpend BN_bin2bn failed.\n");
    if (!BN_mod_add(bnSpend.get(), bnSpend.get(), bnShared.get(), bnOrder.get(), ctx))
        return Fail("StealthSecretSpend(): bnSpend BN_mod_add failed.\n");
    if (BN_is_zero(bnSpend.get())) return Fail("StealthSecretSpend(): bnSpend is zero.\n");
    // Below n, so it always fits; a top byte of zero is kept as a leading zero byte.
    if (BN_bn2binpad(bnSpend.get(), secretOut.data(), EC_SECRET_SIZE) != static_cast<int>(EC_SECRET_SIZE))
        return Fail("StealthSecretSpend(): bnSpend BN_mod_add failed.\n");
    return 0;
}

} // namespace

int SecretToPublicKey(const EcSecret& secret, EcPoint& pkOut) {
    GroupPtr group = NewCurveGroup();
    if (!group) return Fail("SecretToPublicKey(): EC_GROUP_new_by_curve_name failed.\n");
    BnPtr bnSecret(SecretToBn(secret));
    if (!bnSecret) return Fail("SecretToPublicKey(): BN_bin2bn failed\n");
    PointPtr pub(EC_POINT_new(group.get()));
    if (!pub) return Fail("SecretToPublicKey(): point2bn failed\n");
    // A failed multiplication must not leave a partly computed point behind: the point at infinity then fails
    // the length check below.
    if (!EC_POINT_mul(group.get(), pub.get(), bnSecret.get(), nullptr, nullptr, nullptr))
        EC_POINT_set_to_infinity(group.get(), pub.get());
    pkOut.resize(EC_COMPRESSED_SIZE);
    switch (EncodeCompressed(group.get(), pub.get(), nullptr, pkOut.data())) {
    case EncodeResult::CONVERT_FAILED:
        return Fail("SecretToPublicKey(): point2bn failed\n");
    case EncodeResult::BAD_LENGTH:
        return Fail("SecretToPublicKey(): bnOut incorrect length.\n");
    case EncodeResult::OK:
        break;
    }
    return 0;
}

int StealthSecret(const EcSecret& ephemSecret, const EcPoint& scanPubKey, const EcPoint& spendPubKey,
                  EcSecret& sharedOut, EcPoint& pkOut) {
    GroupPtr group = NewCurveGroup();
    if (!group) return Fail("StealthSecret(): EC_GROUP_new_by_curve_name failed.\n");
    CtxPtr ctx(BN_CTX_new());
    if (!ctx) return Fail("StealthSecret(): BN_CTX_new failed.\n");

    BnPtr bnEphem(SecretToBn(ephemSecret));
    if (!bnEphem) return Fail("StealthSecret(): bnEphem BN_bin2bn failed.\n");
    BnPtr bnQ(PointBytesToBn(scanPubKey));
    if (!bnQ) return Fail("StealthSecret(): bnQ BN_bin2bn failed\n");
    PointPtr Q(EC_POINT_bn2point(group.get(), bnQ.get(), nullptr, ctx.get()));
    if (!Q) return Fail("StealthSecret(): Q EC_POINT_bn2point failed\n");

    // e·Q into a point of its own (the same value as multiplying Q in place).
    PointPtr eQ(EC_POINT_new(group.get()));
    if (!eQ || !EC_POINT_mul(group.get(), eQ.get(), nullptr, Q.get(), bnEphem.get(), ctx.get()))
        return Fail("StealthSecret(): eQ EC_POINT_mul failed\n");
    CWipedBytes<EC_COMPRESSED_SIZE> vchOutQ;
    switch (EncodeCompressed(group.get(), eQ.get(), ctx.get(), vchOutQ.data)) {
    case EncodeResult::CONVERT_FAILED:
        return Fail("StealthSecret(): Q EC_POINT_bn2point failed\n");
    case EncodeResult::BAD_LENGTH:
        return Fail("StealthSecret(): bnOutQ incorrect length.\n");
    case EncodeResult::OK:
        break;
    }

    Sha256(vchOutQ.data, EC_COMPRESSED_SIZE, sharedOut.data());
    BnPtr bnShared(BN_bin2bn(sharedOut.data(), EC_SECRET_SIZE, nullptr));
    if (!bnShared) return Fail("StealthSecret(): BN_bin2bn failed\n");
    PointPtr C(EC_POINT_new(group.get()));
    if (!C) return Fail("StealthSecret(): C EC_POINT_new failed\n");
    if (!EC_POINT_mul(group.get(), C.get(), bnShared.get(), nullptr, nullptr, ctx.get()))
        return Fail("StealthSecret(): C EC_POINT_mul failed\n");

    BnPtr bnR(PointBytesToBn(spendPubKey));
    if (!bnR) return Fail("StealthSecret(): bnR BN_bin2bn failed\n");
    PointPtr R(EC_POINT_bn2point(group.get(), bnR.get(), nullptr, ctx.get()));
    if (!R) return Fail("StealthSecret(): R EC_POINT_bn2point failed\n");
    PointPtr Rout(EC_POINT_new(group.get()));
    if (!Rout) return Fail("StealthSecret(): Rout EC_POINT_new failed\n");
    if (!EC_POINT_add(group.get(), Rout.get(), R.get(), C.get(), ctx.get()))
        return Fail("StealthSecret(): Rout EC_POINT_add failed\n");

    pkOut.resize(EC_COMPRESSED_SIZE);
    switch (EncodeCompressed(group.get(), Rout.get(), ctx.get(), pkOut.data())) {
    case EncodeResult::CONVERT_FAILED:
        return Fail("StealthSecret(): Rout EC_POINT_bn2point failed\n");
    case EncodeResult::BAD_LENGTH:
        return Fail("StealthSecret(): pkOut incorrect length.\n");
    case EncodeResult::OK:
        break;
    }
    return 0;
}

int StealthSecretSpend(const EcSecret& scanSecret, const EcPoint& ephemPubKey, const EcSecret& spendSecret,
                       EcSecret& secretOut) {
    GroupPtr group = NewCurveGroup();
    if (!group) return Fail("StealthSecretSpend(): EC_GROUP_new_by_curve_name failed.\n");
    CtxPtr ctx(BN_CTX_new());
    if (!ctx) return Fail("StealthSecretSpend(): BN_CTX_new failed.\n");

    BnPtr bnScanSecret(SecretToBn(scanSecret));
    if (!bnScanSecret) return Fail("StealthSecretSpend(): bnScanSecret BN_bin2bn failed.\n");
    BnPtr bnP(PointBytesToBn(ephemPubKey));
    if (!bnP) return Fail("StealthSecretSpend(): bnP BN_bin2bn failed\n");
    PointPtr P(EC_POINT_bn2point(group.get(), bnP.get(), nullptr, ctx.get()));
    if (!P) return Fail("StealthSecretSpend(): P EC_POINT_bn2point failed\n");

    PointPtr dP(EC_POINT_new(group.get()));
    if (!dP || !EC_POINT_mul(group.get(), dP.get(), nullptr, P.get(), bnScanSecret.get(), ctx.get()))
        return Fail("StealthSecretSpend(): dP EC_POINT_mul failed\n");
    CWipedBytes<EC_COMPRESSED_SIZE> vchOutP;
    switch (EncodeCompressed(group.get(), dP.get(), ctx.get(), vchOutP.data)) {
    case EncodeResult::CONVERT_FAILED:
        return Fail("StealthSecretSpend(): P EC_POINT_bn2point failed\n");
    case EncodeResult::BAD_LENGTH:
        return Fail("StealthSecretSpend(): bnOutP incorrect length.\n");
    case EncodeResult::OK:
        break;
    }

    CWipedBytes<EC_SECRET_SIZE> shared;
    Sha256(vchOutP.data, EC_COMPRESSED_SIZE, shared.data);
    return AddSharedToSpendSecret(group.get(), ctx.get(), shared.data, spendSecret, secretOut);
}

int StealthSharedToSecretSpend(const EcSecret& sharedSecret, const EcSecret& spendSecret, EcSecret& secretOut) {
    GroupPtr group = NewCurveGroup();
    if (!group) return Fail("StealthSecretSpend(): EC_GROUP_new_by_curve_name failed.\n");
    CtxPtr ctx(BN_CTX_new());
    if (!ctx) return Fail("StealthSecretSpend(): BN_CTX_new failed.\n");
    return AddSharedToSpendSecret(group.get(), ctx.get(), sharedSecret.data(), spendSecret, secretOut);
}

int GenerateRandomSecret(EcSecret& secretOut) {
    static const uint256 nMin(MIN_RANDOM_SECRET);
    static const uint256 nMax{std::string(MAX_RANDOM_SECRET_HEX)};
    try {
        RandAddSeed();
        CWipedBytes<EC_SECRET_SIZE> draw;
        for (int i = 0; i < RANDOM_SECRET_DRAWS; ++i) {
            GetRandomBytes(draw.data, EC_SECRET_SIZE);
            uint256 nValue;
            std::memcpy(nValue.begin(), draw.data, EC_SECRET_SIZE);
            const bool fInRange = nValue > nMin && nValue < nMax;
            OPENSSL_cleanse(nValue.begin(), EC_SECRET_SIZE);
            if (fInRange) {
                std::memcpy(secretOut.data(), draw.data, EC_SECRET_SIZE);
                return 0;
            }
        }
    } catch (const std::exception&) {
        // The generator failed: no secret may come from an unfilled buffer, and the caller expects a result
        // code, not an exception.
    }
    return Fail("Error: GenerateRandomSecret failed to generate a valid key.\n");
}
