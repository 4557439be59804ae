// The curve arithmetic of stealth payments on secp256k1 (n the group order, G the base point).
//
// A stealth address publishes the scan key Q = d·G and the spend key R = r·G. The payer draws e, publishes
// E = e·G and pays to P = R + c·G with c = SHA-256(compressed e·Q); the payee finds c again from d·E (= e·Q)
// and spends with r + c mod n.
//
// Byte forms:
//   secret     = 32 bytes, a big-endian scalar
//   shared c   = 32 bytes, the SHA-256 digest as produced (read big-endian where it is used as a scalar)
//   public key = SEC 1 octets; what is written here is always the 33-byte compressed form, what is read may
//                be any form OpenSSL accepts. Bytes are turned into a point through a big number, so leading
//                zero bytes of the input are dropped first.
//
// Every routine returns 0 on success and 1 on failure, logs one line naming the failed step, and never throws.
// Outputs are undefined after a failure.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

constexpr size_t EC_SECRET_SIZE = 32;
constexpr size_t EC_COMPRESSED_SIZE = 33;

using EcSecret = std::array<unsigned char, EC_SECRET_SIZE>;
using EcPoint = std::vector<unsigned char>;

// pkOut = secret·G, compressed.
int SecretToPublicKey(const EcSecret& secret, EcPoint& pkOut);

// The payer's side: sharedOut = c = SHA-256(compressed e·Q) and pkOut = R + c·G, compressed. The payee calls it
// with (d, E, R) to recognise an output paid to it.
int StealthSecret(const EcSecret& ephemSecret, const EcPoint& scanPubKey, const EcPoint& spendPubKey,
                  EcSecret& sharedOut, EcPoint& pkOut);

// The payee's side: secretOut = r + SHA-256(compressed d·E) mod n, the secret of the one-time key P.
int StealthSecretSpend(const EcSecret& scanSecret, const EcPoint& ephemPubKey, const EcSecret& spendSecret,
                       EcSecret& secretOut);

// The payee's side for one who already has c: secretOut = r + c mod n.
int StealthSharedToSecretSpend(const EcSecret& sharedSecret, const EcSecret& spendSecret, EcSecret& secretOut);

// A fresh random secret whose value, read as a uint256 (little-endian), lies strictly between 16,000 and n - 1.
// Fails after 32 draws outside that range, or when the random source fails.
int GenerateRandomSecret(EcSecret& secretOut);
