#include "smsg/smsgmessage.h"

#include <cstring>

namespace {

void PutLe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetLe32(const unsigned char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

void PutLe64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t GetLe64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

void SecMsgHeader::WriteHeader(unsigned char out[SMSG_HDR_LEN]) const {
    std::memcpy(out + SMSG_OFFSET_HASH, hash, SMSG_HASH_LEN);
    std::memcpy(out + SMSG_OFFSET_VERSION, version, SMSG_VERSION_LEN);
    out[SMSG_OFFSET_RESERVED] = reserved;
    PutLe64(out + SMSG_OFFSET_TIMESTAMP, static_cast<uint64_t>(timestamp));
    std::memcpy(out + SMSG_OFFSET_IV, iv, SMSG_IV_LEN);
    std::memcpy(out + SMSG_OFFSET_KEYR, keyR, SMSG_KEYR_LEN);
    std::memcpy(out + SMSG_OFFSET_MAC, mac, SMSG_MAC_LEN);
    PutLe32(out + SMSG_OFFSET_NONCE, nonce);
    PutLe32(out + SMSG_OFFSET_NPAYLOAD, nPayload);
}

void SecMsgHeader::ReadHeader(const unsigned char in[SMSG_HDR_LEN]) {
    std::memcpy(hash, in + SMSG_OFFSET_HASH, SMSG_HASH_LEN);
    std::memcpy(version, in + SMSG_OFFSET_VERSION, SMSG_VERSION_LEN);
    reserved = in[SMSG_OFFSET_RESERVED];
    timestamp = static_cast<int64_t>(GetLe64(in + SMSG_OFFSET_TIMESTAMP));
    std::memcpy(iv, in + SMSG_OFFSET_IV, SMSG_IV_LEN);
    std::memcpy(keyR, in + SMSG_OFFSET_KEYR, SMSG_KEYR_LEN);
    std::memcpy(mac, in + SMSG_OFFSET_MAC, SMSG_MAC_LEN);
    nonce = GetLe32(in + SMSG_OFFSET_NONCE);
    nPayload = GetLe32(in + SMSG_OFFSET_NPAYLOAD);
}

std::vector<unsigned char> SecMsgHeader::ToBytes() const {
    std::vector<unsigned char> vch(SMSG_HDR_LEN);
    WriteHeader(vch.data());
    vch.insert(vch.end(), vchPayload.begin(), vchPayload.end());
    return vch;
}

bool SecMsgHeader::FromBytes(std::span<const unsigned char> bytes) {
    if (bytes.size() < SMSG_HDR_LEN) return false;
    SecMsgHeader msg;
    msg.ReadHeader(bytes.data());
    if (bytes.size() - SMSG_HDR_LEN != msg.nPayload) return false;
    msg.vchPayload.assign(bytes.begin() + SMSG_HDR_LEN, bytes.end());
    *this = std::move(msg);
    return true;
}

void SecMsgPayloadSample(const unsigned char* pPayload, size_t nPayload, unsigned char out[SMSG_SAMPLE_LEN]) {
    if (pPayload != nullptr && nPayload >= SMSG_SAMPLE_LEN)
        std::memcpy(out, pPayload, SMSG_SAMPLE_LEN);
    else
        std::memset(out, 0, SMSG_SAMPLE_LEN);
}
