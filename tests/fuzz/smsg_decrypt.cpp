// Hostile secure messages, as peers send them and as the store and bucket files hold them, through the
// validation of their work and the opening by a recipient whose key the main wallet holds. Nothing may crash,
// allocate beyond the longest text or read past a buffer; every result is one the callers know; an opened text
// is at most 4,096 bytes and ends in its zero byte.
//
// Input grammar:
//   input := mode:1 rest
//   mode even: rest is a message as bytes (header, then payload; a short header is padded with zeros, the
//              stated payload length is not trusted)
//   mode odd:  rest is a plaintext, sealed here for the recipient (a good MAC), so that the plaintext layouts,
//              lengths, decompression and signatures are reached
// The recipient's key is the first key of the seeded source of the unit tests, so their frozen message is a seed.
#include "fuzzdatadir.h"

#include "crypto/key.h"
#include "script/base58.h"
#include "smsg/smsgcrypt.h"
#include "smsg/smsgmessage.h"
#include "smsg/smsgpow.h"
#include "util/random.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

std::string strRecipient;
CPublicKey pubKeyRecipient;

void CheckOpened(int rv, const SecMsgPlaintext& plain) {
    Check(rv == 0 || rv == 1 || rv == 2 || rv == 3 || rv == 8);
    if (rv != 0) return;
    Check(!plain.vchMessage.empty() && plain.vchMessage.size() <= SMSG_MAX_MSG_BYTES + 1);
    Check(plain.vchMessage.back() == 0);
    Check(plain.strFromAddress == SMSG_ANON_ADDRESS || CBase58Address(plain.strFromAddress).IsValidForNetwork());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataDir();
    SilenceFuzzLog();
    SetMockTime(1700000000);
    static CSeededRandomSource source(20240101);
    SetRandomSource(&source);
    static CWallet wallet;
    CKey key;
    CLockedBytes vchSecret(KEY_SECRET_SIZE);
    do {
        source.GetBytes(vchSecret.data(), vchSecret.size());
    } while (!key.SetSecret(vchSecret, true));
    if (!wallet.AddKey(key)) std::abort();
    pwalletMain = &wallet;
    pubKeyRecipient = key.GetPubKey();
    strRecipient = CBase58Address(CDestination(pubKeyRecipient.ComputeKeyID())).Encode();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 20000) return 0;
    const bool fSeal = (data[0] & 1) != 0;
    const std::vector<unsigned char> rest(data + 1, data + size);

    SecMsgHeader msg;
    if (fSeal) {
        Check(SecMsgSealPlaintext(msg, pubKeyRecipient, rest) == SMSG_CRYPT_OK);
        SecMsgPlaintext plain;
        Check(SecureMsgDecrypt(true, strRecipient, msg, plain) == 0);
        const int rv = SecureMsgDecrypt(false, strRecipient, msg, plain);
        Check(rv == 0 || rv == 1);
        CheckOpened(rv, plain);
        return 0;
    }

    unsigned char header[SMSG_HDR_LEN] = {};
    if (!rest.empty()) std::memcpy(header, rest.data(), std::min(rest.size(), SMSG_HDR_LEN));
    msg.ReadHeader(header);
    if (rest.size() > SMSG_HDR_LEN) msg.vchPayload.assign(rest.begin() + SMSG_HDR_LEN, rest.end());

    SecMsgHeader whole;
    if (whole.FromBytes(rest)) Check(whole.ToBytes() == rest);

    const int nValid = SecureMsgValidate(msg, msg.vchPayload.data(), msg.vchPayload.size());
    Check(nValid >= 0 && nValid <= 5 && nValid != 1);
    Check((nValid == 4) == (msg.version[0] != SMSG_VERSION_MAJOR));
    if (nValid != 4) Check((nValid == 5) == (msg.vchPayload.size() > SMSG_MAX_MSG_WORST));

    SecMsgPlaintext plain;
    const int nTest = SecureMsgDecrypt(true, strRecipient, msg, plain);
    Check(nTest == 0 || nTest == 1 || nTest == 2);
    const int rv = SecureMsgDecrypt(false, strRecipient, msg, plain);
    CheckOpened(rv, plain);
    // Full opening passes the MAC test exactly when the test-only form does.
    if (nTest != 0) Check(rv == nTest);
    return 0;
}
