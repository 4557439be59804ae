// Sealing a secure message for one recipient's public key and opening it with the recipient's private key.
//
// Keys: P = the X coordinate (32 bytes) of ECDH on secp256k1 between one side's private key and the other's
// public key, without further derivation; H = SHA-512(P); the AES-256 key is H[0..32), the MAC key H[32..64).
// mac = HMAC-SHA256(MAC key, the 8 timestamp bytes of the header, then the payload).
// The payload is the AES-256-CBC (PKCS#7) cipher text, under the AES key and the header's iv, of a plaintext
// in one of the two layouts of smsg/smsgmessage.h.
//
// Sealing uses the main wallet's key of a signing sender and of a recipient it owns; opening uses the main
// wallet's key of the recipient. The ECDH secret, the derived keys and the plaintext buffers are wiped after use.
#pragma once

#include "crypto/key.h"
#include "smsg/smsgmessage.h"

#include <cstdint>
#include <string>
#include <vector>

// The sender text that asks for an anonymous message, and the sender of an opened anonymous one.
inline constexpr const char SMSG_ANON_ADDRESS[] = "anon";

// The results of SecureMsgEncrypt.
enum SecMsgCryptStatus : int {
    SMSG_CRYPT_OK = 0,
    SMSG_CRYPT_KEY_R = 1,      // the ephemeral public key is not 33 bytes
    SMSG_CRYPT_TOO_LONG = 2,   // text longer than SMSG_MAX_MSG_BYTES
    SMSG_CRYPT_BAD_FROM = 3,   // sender address unusable
    SMSG_CRYPT_BAD_TO = 4,     // recipient address or its public key unusable
    SMSG_CRYPT_NO_PUBKEY = 5,  // no public key known for the recipient
    SMSG_CRYPT_ECDH = 6,       // key agreement failed
    SMSG_CRYPT_NO_PRIVKEY = 7, // no private key for the sender
    SMSG_CRYPT_ALLOC = 8,      // a buffer could not be allocated
    SMSG_CRYPT_COMPRESS = 9,   // compression failed
    SMSG_CRYPT_MAC = 10,       // the MAC could not be computed
    SMSG_CRYPT_ENCRYPT = 11,   // AES encryption failed
};

// The text sending reports for a status ("Unspecified Error." for one outside the table).
const char* SecMsgCryptStatusText(int nStatus);

// An opened message.
struct SecMsgPlaintext {
    int64_t timestamp = 0;
    std::string strToAddress;   // left for the caller
    std::string strFromAddress; // the sender's address, or "anon"
    // The text, then one zero byte.
    std::vector<unsigned char> vchMessage;
};

// Seals the text from strAddressFrom ("anon", or a pay-to-key address of the network whose key the main
// wallet holds) for strAddressTo, whose key comes from the key directory or, for an own address, the main
// wallet. Fills every header field but hash, reserved and nonce, and the payload. After a failure the message
// is partly filled and must be dropped.
int SecureMsgEncrypt(SecMsgHeader& msg, const std::string& strAddressFrom, const std::string& strAddressTo,
                     const std::string& strMessage);

// The sealing step alone: a fresh ephemeral key and iv, the plaintext encrypted for pubKeyTo, the MAC. Sets
// version, timestamp (now), iv, keyR, mac, the payload and its length. A SecMsgCryptStatus.
int SecMsgSealPlaintext(SecMsgHeader& msg, const CPublicKey& pubKeyTo, const std::vector<unsigned char>& vchPlaintext);

// Opens a message for strAddress, whose private key the main wallet must hold: 0 opened (test-only: the MAC
// matches, the output untouched), 1 missing header or payload or any cryptographic or content failure, 2 an
// unknown version, 3 the address cannot be used, 8 the text buffer could not be allocated. A sender's key that
// the signature proves is stored in the key directory. The output is good only after 0.
int SecureMsgDecrypt(bool fTestOnly, const std::string& strAddress, const SecMsgHeader* pHeader,
                     const unsigned char* pPayload, uint32_t nPayload, SecMsgPlaintext& msg);
int SecureMsgDecrypt(bool fTestOnly, const std::string& strAddress, const SecMsgHeader& smsg, SecMsgPlaintext& msg);
