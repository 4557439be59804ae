// Stealth addresses of the wallet and payments to and from them: new addresses, their records, payments that
// carry a one-time key, the scan that recognises such payments (and plain-text notes) in every transaction the
// wallet sees, and the derivation of the secrets an unlock makes possible. The CWallet members live in
// stealthwallet.cpp; what is declared here are the shapes they share with their callers.
//
// Ephemeral output of a stealth payment (value 0):
//   script = OP_RETURN push(ephemeral public key, 33 bytes) [OP_RETURN push(encrypted note, 1..48 bytes)]
// Plain note output of an ordinary payment (value 0, right after the payment it belongs to):
//   script = OP_RETURN push("np") OP_RETURN push(note text)
// Note keys of a wallet transaction's extra values: "n_" decimal(output index) -> note text.
// Note cipher: AES-256-CBC, PKCS#7 padding; key = the payment's 32-byte shared secret, IV = the first 16 bytes of
// the ephemeral public key.
#pragma once

#include "crypto/stealth.h"
#include "script/script.h"
#include "script/stealth.h"

#include <cstddef>
#include <string>
#include <vector>

// The longest encrypted note an ephemeral output carries (a 47-byte note pads to it).
inline constexpr size_t MAX_STEALTH_NOTE_CIPHER_SIZE = 48;
// The prefix of a note key in a wallet transaction's extra values.
inline constexpr const char NOTE_KEY_PREFIX[] = "n_";

// The script of the ephemeral output: the ephemeral key and, when not empty, the encrypted note.
CScript StealthEphemeralScript(const EcPoint& pkEphemeral, const std::vector<unsigned char>& vchEncryptedNote);

// The note cipher in both directions; false when the cipher refuses (a wrong key shows as a padding failure).
bool EncryptStealthNote(const EcSecret& sharedSecret, const EcPoint& pkEphemeral, const std::string& strNote,
                        std::vector<unsigned char>& vchCipherOut);
bool DecryptStealthNote(const EcSecret& sharedSecret, const EcPoint& pkEphemeral,
                        const std::vector<unsigned char>& vchCipher, std::string& strNoteOut);

// The note key of output nIndex: "n_" and the decimal index.
std::string NoteKey(size_t nIndex);
