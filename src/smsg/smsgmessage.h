// A secure message: the fixed header and the encrypted payload that follows it, the one form in which messages
// are stored, filed and sent.
//
// Byte form (integers little-endian, no padding):
//   message   := header payload
//   header    := hash:4 version:2 reserved:1 timestamp:int64 iv:16 keyR:33 mac:32 nonce:uint32 nPayload:uint32
//                                                                                                (104 bytes)
//   payload   := nPayload bytes: AES-256-CBC cipher text of the plaintext, PKCS#7 padded
//   hash      := the first 4 bytes of the proof-of-work digest (smsg/smsgpow.h)
//   version   := 1 1; readers look at the first byte only
//   reserved  := read by nobody; written 0; covered by the proof of work like every byte from offset 4 on
//   timestamp := the sender's clock in seconds when it sealed the message
//   keyR      := the ephemeral public key, compressed (02|03 X)
//   mac       := HMAC-SHA256 under the MAC key of the timestamp's 8 header bytes, then the payload
//   nonce     := the proof-of-work nonce
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr size_t SMSG_HDR_LEN = 104;
// Offsets and widths of the header fields.
inline constexpr size_t SMSG_OFFSET_HASH = 0;
inline constexpr size_t SMSG_HASH_LEN = 4;
inline constexpr size_t SMSG_OFFSET_VERSION = 4;
inline constexpr size_t SMSG_VERSION_LEN = 2;
inline constexpr size_t SMSG_OFFSET_RESERVED = 6;
inline constexpr size_t SMSG_OFFSET_TIMESTAMP = 7;
inline constexpr size_t SMSG_TIMESTAMP_LEN = 8;
inline constexpr size_t SMSG_OFFSET_IV = 15;
inline constexpr size_t SMSG_IV_LEN = 16;
inline constexpr size_t SMSG_OFFSET_KEYR = 31;
inline constexpr size_t SMSG_KEYR_LEN = 33;
inline constexpr size_t SMSG_OFFSET_MAC = 64;
inline constexpr size_t SMSG_MAC_LEN = 32;
inline constexpr size_t SMSG_OFFSET_NONCE = 96;
inline constexpr size_t SMSG_OFFSET_NPAYLOAD = 100;
// The bytes the proof of work covers: from the version to the end of the header.
inline constexpr size_t SMSG_POW_OFFSET = SMSG_OFFSET_VERSION;

// The version this program writes and the one first byte it reads.
inline constexpr unsigned char SMSG_VERSION_MAJOR = 1;
inline constexpr unsigned char SMSG_VERSION_MINOR = 1;

// Longest text that can be sealed, and the length above which texts are compressed.
inline constexpr size_t SMSG_MAX_MSG_BYTES = 4096;
inline constexpr size_t SMSG_COMPRESS_MIN_BYTES = 128;

// LZ4's bound for the compression of n bytes (the largest block it can make of them).
constexpr size_t SecMsgCompressBound(size_t n) { return n + n / 255 + 16; }

// The plaintext layouts:
//   anonymous := 250 zero:4 n:uint32 data                   (fixed part 9 bytes)
//   signed    := version:1 keyid:20 signature:65 n:uint32 data  (fixed part 90 bytes)
//   data      := the n text bytes when n <= 128, else the LZ4 block of them (the rest of the plaintext)
inline constexpr unsigned char SMSG_ANON_MARKER = 250;
inline constexpr size_t SMSG_PL_HDR_LEN_ANON = 9;
inline constexpr size_t SMSG_PL_ANON_OFFSET_LEN = 5;
inline constexpr size_t SMSG_PL_HDR_LEN_SIGNED = 90;
inline constexpr size_t SMSG_PL_SIGNED_OFFSET_KEYID = 1;
inline constexpr size_t SMSG_PL_SIGNED_OFFSET_SIG = 21;
inline constexpr size_t SMSG_PL_SIGNED_OFFSET_LEN = 86;

// The largest payload validation accepts: the signed fixed part and the compression bound of the longest text.
inline constexpr size_t SMSG_MAX_MSG_WORST = SMSG_PL_HDR_LEN_SIGNED + SecMsgCompressBound(SMSG_MAX_MSG_BYTES);
static_assert(SMSG_MAX_MSG_WORST == 4218);

// A message: the header fields and the payload it owns. A new one has no payload.
class SecMsgHeader {
public:
    unsigned char hash[SMSG_HASH_LEN] = {};
    unsigned char version[SMSG_VERSION_LEN] = {};
    unsigned char reserved = 0;
    int64_t timestamp = 0;
    unsigned char iv[SMSG_IV_LEN] = {};
    unsigned char keyR[SMSG_KEYR_LEN] = {};
    unsigned char mac[SMSG_MAC_LEN] = {};
    uint32_t nonce = 0;
    // The payload length the header states; equal to vchPayload.size() for a message built here or parsed
    // whole, while a header read alone states the length of a payload still to come.
    uint32_t nPayload = 0;
    // The payload buffer.
    std::vector<unsigned char> vchPayload;

    // The 104 header bytes.
    void WriteHeader(unsigned char out[SMSG_HDR_LEN]) const;
    // The fields from 104 header bytes; the payload is left alone.
    void ReadHeader(const unsigned char in[SMSG_HDR_LEN]);

    // Header, then payload.
    std::vector<unsigned char> ToBytes() const;
    // The whole message from bytes that hold exactly a header and the payload it states; false otherwise,
    // the message then unchanged.
    [[nodiscard]] bool FromBytes(std::span<const unsigned char> bytes);
};

// The 8-byte sample of a payload that names a message in the store and the buckets: its first 8 bytes, zeros
// when it is shorter.
inline constexpr size_t SMSG_SAMPLE_LEN = 8;
void SecMsgPayloadSample(const unsigned char* pPayload, size_t nPayload, unsigned char out[SMSG_SAMPLE_LEN]);
