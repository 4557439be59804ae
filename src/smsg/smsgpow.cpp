/*
 * Ties a message to its proof of work: one side searches for a nonce, the other recomputes the
 * digest for a received header and payload. Both go through DigestOf on the serialised header, so
 * search and check hash the same bytes. The header must be final, nPayload included, before
 * SecureMsgSetHash runs, since a later change to a hashed field undoes the work.
 */
#include "smsg/smsgpow.h"

#include "crypto/hash.h"
#include "smsg/smsgstate.h"
#include "util/logging.h"
#include "util/time.h"

#include <cstring>
#include <span>

namespace {

constexpr size_t POW_DIGEST_LEN = HMAC_SHA256_DIGEST_SIZE;
static_assert(POW_DIGEST_LEN == 32);

void DigestOf(const unsigned char hdr[SMSG_HDR_LEN], const unsigned char* pPayload, size_t nPayload,
              unsigned char out[POW_DIGEST_LEN]) {
    unsigned char key[SMSG_POW_KEY_LEN];
    for (size_t i = 0; i < SMSG_POW_KEY_LEN; i += 4)
        std::memcpy(key + i, hdr + SMSG_OFFSET_NONCE, 4);
    // A null payload is hashed as empty, whatever nPayload says.
    const std::span<const unsigned char> payload(pPayload, pPayload == nullptr ? 0 : nPayload);
    HmacSha256Context ctx;
    HmacSha256Init(ctx, key);
    HmacSha256Update(ctx, std::span<const unsigned char>(hdr + SMSG_POW_OFFSET, SMSG_HDR_LEN - SMSG_POW_OFFSET));
    HmacSha256Update(ctx, payload);
    HmacSha256Update(ctx, payload);
    HmacSha256Final(ctx, out);
}

} // namespace

void SecMsgPowDigest(const SecMsgHeader& header, const unsigned char* pPayload, size_t nPayload,
                     unsigned char out[32]) {
    unsigned char hdr[SMSG_HDR_LEN];
    header.WriteHeader(hdr);
    DigestOf(hdr, pPayload, nPayload, out);
}

// With bytes 31 and 30 zero, byte 29 = 0x06 passes and 0x07 fails.
bool SecMsgPowIsGood(const unsigned char digest[32]) {
    return digest[31] == 0 && digest[30] == 0 && (digest[29] & 1) == 0;
}

int SecureMsgSetHash(SecMsgHeader& header, const unsigned char* pPayload, size_t nPayload) {
    const int64_t nStart = GetTimeMillisecs();
    unsigned char hdr[SMSG_HDR_LEN];
    header.WriteHeader(hdr);
    unsigned char digest[POW_DIGEST_LEN];
    uint32_t nonce = 0;
    bool fFound = false;
    // The enabled flag is read before each trial, so that disabling ends a search within one trial.
    while (secMsgEnabled) {
        // Patches the nonce into the serialised header in place, low byte first: 0x01020304
        // becomes 04 03 02 01.
        for (int i = 0; i < 4; i++)
            hdr[SMSG_OFFSET_NONCE + i] = static_cast<unsigned char>(nonce >> (8 * i));
        DigestOf(hdr, pPayload, nPayload, digest);
        if (SecMsgPowIsGood(digest)) {
            fFound = true;
            break;
        }
        // Tested before the increment, which would otherwise wrap to 0 and search the same nonces
        // forever.
        if (nonce == UINT32_MAX) {
            if (secMsgVerbose) DebugLogPrintf("No match %u\n", nonce);
            break;
        }
        nonce++;
    }
    // Disabling wins even over a nonce just found; results 1 and 2 leave the header untouched.
    if (!secMsgEnabled) {
        if (secMsgVerbose) DebugLogPrintf("SecureMsgSetHash() stopped, shutdown detected.\n");
        return 2;
    }
    const int nElapsed = static_cast<int>(GetTimeMillisecs() - nStart);
    if (!fFound) {
        if (secMsgVerbose) DebugLogPrintf("SecureMsgSetHash() failed, took %d ms, nonse %u\n", nElapsed, nonce);
        return 1;
    }
    header.nonce = nonce;
    std::memcpy(header.hash, digest, SMSG_HASH_LEN);
    if (secMsgVerbose) DebugLogPrintf("SecureMsgSetHash() took %d ms, nonse %u\n", nElapsed, nonce);
    return 0;
}

int SecureMsgValidate(const SecMsgHeader& header, const unsigned char* pPayload, size_t nPayload) {
    // The cheap tests come before hashing, so an oversized payload is never hashed.
    if (header.version[0] != SMSG_VERSION_MAJOR) return 4;
    if (nPayload > SMSG_MAX_MSG_WORST) return 5;
    if (secMsgVerbose) DebugLogPrintf("SecureMsgValidate() nonse %u.\n", header.nonce);
    unsigned char digest[POW_DIGEST_LEN];
    SecMsgPowDigest(header, pPayload, nPayload, digest);
    int rv = 2;
    if (SecMsgPowIsGood(digest)) {
        if (secMsgVerbose) DebugLogPrintf("Hash Valid.\n");
        rv = 0;
    }
    // A mismatch replaces the result of the work test: a digest failing both gives 3, not 2.
    if (std::memcmp(header.hash, digest, SMSG_HASH_LEN) != 0) {
        if (secMsgVerbose) DebugLogPrintf("Checksum mismatch.\n");
        rv = 3;
    }
    return rv;
}
