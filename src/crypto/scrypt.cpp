/*
 * Computes scrypt in three steps: PBKDF2 stretches the salt into a 128-byte state, the memory-hard
 * core mixes that state using the table in the scratchpad, and a second PBKDF2 condenses it to 32
 * bytes. The public functions differ in their salt, in who supplies the scratchpad and in the
 * number of rounds; they all end up in ScryptN1024SaltedWithScratch. No state outlives a call, so
 * threads can run side by side if each has its own scratchpad.
 */
#include "crypto/scrypt.h"

#include "crypto/hash.h"
#include "crypto/scrypt_internal.h"

#include <cstring>

// The core the build uses. On x86-64 the scalar code is the faster one (see scrypt_portable.cpp); the SSE2
// code is for 32-bit x86 with SSE2, where eight general registers cannot hold a block. Both are always built
// where they can be, so that the tests hold them to the same results.
#if defined(TOVALINT_SCRYPT_SSE2) && !defined(__x86_64__)
#define SCRYPT_CORE ScryptCoreSse2
#else
#define SCRYPT_CORE ScryptCorePortable
#endif

// n must be 1 to 31: a count of 0 would shift by 32, which is undefined for a 32-bit word. The
// callers use 7, 9, 13 and 18.
static inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void Salsa208Mix(uint32_t B[16], const uint32_t X[16]) {
    // The rounds work on a copy because B, already XORed with X, is needed again for the final
    // addition.
    uint32_t x[16];
    for (int i = 0; i < 16; i++)
        x[i] = B[i] ^= X[i];
    // Each pass does a column round and a row round, so four passes make eight rounds. Within a
    // group of four lines the order matters, as each line reads the word just written: x[8] uses
    // the new x[4]. The four groups of a round touch separate words.
    for (int r = 0; r < 8; r += 2) {
        // Column round.
        x[4] ^= Rotl(x[0] + x[12], 7);
        x[8] ^= Rotl(x[4] + x[0], 9);
        x[12] ^= Rotl(x[8] + x[4], 13);
        x[0] ^= Rotl(x[12] + x[8], 18);
        x[9] ^= Rotl(x[5] + x[1], 7);
        x[13] ^= Rotl(x[9] + x[5], 9);
        x[1] ^= Rotl(x[13] + x[9], 13);
        x[5] ^= Rotl(x[1] + x[13], 18);
        x[14] ^= Rotl(x[10] + x[6], 7);
        x[2] ^= Rotl(x[14] + x[10], 9);
        x[6] ^= Rotl(x[2] + x[14], 13);
        x[10] ^= Rotl(x[6] + x[2], 18);
        x[3] ^= Rotl(x[15] + x[11], 7);
        x[7] ^= Rotl(x[3] + x[15], 9);
        x[11] ^= Rotl(x[7] + x[3], 13);
        x[15] ^= Rotl(x[11] + x[7], 18);
        // Row round.
        x[1] ^= Rotl(x[0] + x[3], 7);
        x[2] ^= Rotl(x[1] + x[0], 9);
        x[3] ^= Rotl(x[2] + x[1], 13);
        x[0] ^= Rotl(x[3] + x[2], 18);
        x[6] ^= Rotl(x[5] + x[4], 7);
        x[7] ^= Rotl(x[6] + x[5], 9);
        x[4] ^= Rotl(x[7] + x[6], 13);
        x[5] ^= Rotl(x[4] + x[7], 18);
        x[11] ^= Rotl(x[10] + x[9], 7);
        x[8] ^= Rotl(x[11] + x[10], 9);
        x[9] ^= Rotl(x[8] + x[11], 13);
        x[10] ^= Rotl(x[9] + x[8], 18);
        x[12] ^= Rotl(x[15] + x[14], 7);
        x[13] ^= Rotl(x[12] + x[15], 9);
        x[14] ^= Rotl(x[13] + x[12], 13);
        x[15] ^= Rotl(x[14] + x[13], 18);
    }
    // The rounds alone can be run backwards; adding their input back in is what makes the function
    // one-way.
    for (int i = 0; i < 16; i++)
        B[i] += x[i];
}

// A single PBKDF2 iteration yields the 128 bytes as four HMAC-SHA256 outputs. The words are put
// together by shifts, so the result does not depend on the machine's byte order: bytes 01 02 03 04
// become 0x04030201.
void ScryptFrameBegin(const HmacSha256Context& keyed, std::span<const unsigned char> salt,
                      uint32_t X[SCRYPT_STATE_WORDS]) {
    unsigned char b[SCRYPT_ENTRY_SIZE];
    Pbkdf2HmacSha256(keyed, salt, 1, b, sizeof(b));
    for (size_t i = 0; i < SCRYPT_STATE_WORDS; i++)
        X[i] = static_cast<uint32_t>(b[4 * i]) | static_cast<uint32_t>(b[4 * i + 1]) << 8 |
               static_cast<uint32_t>(b[4 * i + 2]) << 16 | static_cast<uint32_t>(b[4 * i + 3]) << 24;
}

// Undoes the word packing of ScryptFrameBegin, then uses the mixed state as the salt of the second
// PBKDF2. A core must therefore leave X in the word order it received. The 32-byte result takes
// just one HMAC output.
uint256 ScryptFrameEnd(const HmacSha256Context& keyed, const uint32_t X[SCRYPT_STATE_WORDS]) {
    unsigned char b[SCRYPT_ENTRY_SIZE];
    for (size_t i = 0; i < SCRYPT_STATE_WORDS; i++) {
        b[4 * i] = static_cast<unsigned char>(X[i]);
        b[4 * i + 1] = static_cast<unsigned char>(X[i] >> 8);
        b[4 * i + 2] = static_cast<unsigned char>(X[i] >> 16);
        b[4 * i + 3] = static_cast<unsigned char>(X[i] >> 24);
    }
    uint256 result;
    Pbkdf2HmacSha256(keyed, b, 1, result.begin(), result.size());
    return result;
}

uint32_t* ScryptTableIn(unsigned char* scratchpad) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(scratchpad);
    // Rounds up to the next multiple of 64: an address ending in 0x08 moves to 0x40, an offset of
    // 56. The offset is at most 63, which the extra 64 bytes of the scratchpad cover.
    const uintptr_t aligned = (p + SCRYPT_TABLE_ALIGNMENT - 1) & ~static_cast<uintptr_t>(SCRYPT_TABLE_ALIGNMENT - 1);
    return reinterpret_cast<uint32_t*>(scratchpad + (aligned - p));
}

// The scratchpad must hold SCRYPT_SCRATCHPAD_SIZE bytes at any alignment, and no other call may
// use it meanwhile.
uint256 ScryptN1024SaltedWithScratch(std::span<const unsigned char> password, std::span<const unsigned char> salt,
                                     unsigned char* scratchpad) {
    // Both PBKDF2 steps use the password as HMAC key: key it once.
    HmacSha256Context keyed;
    HmacSha256Init(keyed, password);
    uint32_t x[SCRYPT_STATE_WORDS];
    ScryptFrameBegin(keyed, salt, x);
    SCRYPT_CORE(x, ScryptTableIn(scratchpad));
    return ScryptFrameEnd(keyed, x);
}

uint256 ScryptN1024WithScratch(std::span<const unsigned char> password, unsigned char* scratchpad) {
    return ScryptN1024SaltedWithScratch(password, password, scratchpad);
}

uint256 ScryptN1024(std::span<const unsigned char> password) {
    // Takes 131,136 bytes of stack, so the calling thread needs a stack with that much to spare.
    unsigned char scratchpad[SCRYPT_SCRATCHPAD_SIZE];
    return ScryptN1024SaltedWithScratch(password, password, scratchpad);
}

uint256 ScryptN1024Salted(std::span<const unsigned char> password, std::span<const unsigned char> salt) {
    unsigned char scratchpad[SCRYPT_SCRATCHPAD_SIZE];
    return ScryptN1024SaltedWithScratch(password, salt, scratchpad);
}

uint256 ScryptIterated(std::span<const unsigned char> password, std::span<const unsigned char> salt,
                       unsigned int nRounds) {
    unsigned char scratchpad[SCRYPT_SCRATCHPAD_SIZE];
    uint256 result = ScryptN1024SaltedWithScratch(password, salt, scratchpad);
    // Starts at 1 because the first round is already done: nRounds = 3 runs the loop twice. Each
    // salt is the previous result, so rounds cannot run in parallel and one scratchpad serves them
    // all.
    for (unsigned int i = 1; i < nRounds; i++) {
        const uint256 previous = result;
        result = ScryptN1024SaltedWithScratch(
            password, std::span<const unsigned char>(previous.begin(), previous.size()), scratchpad);
    }
    return result;
}

uint256 ScryptBlockHash(std::span<const unsigned char, SCRYPT_BLOCK_HEADER_SIZE> header) {
    unsigned char scratchpad[SCRYPT_SCRATCHPAD_SIZE];
    return ScryptN1024WithScratch(header, scratchpad);
}
