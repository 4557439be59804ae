// Scripts: byte strings in the small stack language of output and signature scripts.
//
// A script is a sequence of operations (see script/opcodes.h for the byte form of one operation).
// Script number, inside a pushed item:
//   number := empty                         zero
//           | byte{n}  (n >= 1)             little-endian magnitude; the top bit of the last byte is the sign
// Serialized form (disk and wire): compact size of the length, then the bytes, like any byte vector.
#pragma once

#include "script/opcodes.h"
#include "util/serialize.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

class CDestination;
class CKey;
class CPublicKey;

class CScript : public std::vector<unsigned char> {
public:
    CScript() = default;
    template <std::input_iterator It> CScript(It first, It last) : std::vector<unsigned char>(first, last) {}

    // Appends one opcode byte; a value above 255 throws std::runtime_error.
    CScript& operator<<(ScriptOpcode opcode);
    // Appends a data push in its shortest form.
    CScript& operator<<(const std::vector<unsigned char>& item);
    // Appends the key's serialized bytes as a data push.
    CScript& operator<<(const CPublicKey& pubKey);
    // -1 and 1..16 as their one-byte opcodes; every other value, 0 included, as a push of its number bytes.
    CScript& PushNumber(int64_t n);

    // Reads the operation at pc and advances pc past it. On success stores the opcode and, when vchRet is
    // given, the pushed bytes (empty for operations without data). At the end of the script or on a
    // truncated operation returns false with OP_INVALIDOPCODE and empty data; pc is then meaningless.
    [[nodiscard]] bool ReadOp(const_iterator& pc, ScriptOpcode& opcodeRet, std::vector<unsigned char>& vchRet) const;
    [[nodiscard]] bool ReadOp(const_iterator& pc, ScriptOpcode& opcodeRet) const;
    [[nodiscard]] bool ReadOp(iterator& pc, ScriptOpcode& opcodeRet, std::vector<unsigned char>& vchRet);
    [[nodiscard]] bool ReadOp(iterator& pc, ScriptOpcode& opcodeRet);

    // Removes every occurrence of the pattern's bytes that begins at an operation boundary; returns how
    // many were removed. Bytes that slide into place after a removal are tested again.
    int RemoveOccurrences(const CScript& pattern);

    // True when the whole script parses and every push uses its shortest form.
    bool HasMinimalPushes() const;

    // Signature operations, walking from the start and stopping quietly at the first unreadable operation:
    // 1 for each OP_CHECKSIG(VERIFY); for each OP_CHECKMULTISIG(VERIFY) the key count of the small-number opcode
    // before it when fAccurate is set and there is one, else 20. (Defined with the templates, in standard.cpp.)
    unsigned int CountSigOps(bool fAccurate) const;
    // The pay-to-script-hash output shape: OP_HASH160, a push of 20 bytes, OP_EQUAL; 23 bytes exactly.
    bool IsScriptHashOutput() const;
    // Called on an output script with the signature script that spends it: for a pay-to-script-hash output the
    // accurate count of the redeem script (the data of the signature script's last push; 0 when the signature
    // script does not parse or holds anything but pushes); for any other output its own accurate count.
    unsigned int CountRedeemScriptSigOps(const CScript& scriptSig) const;

    // Replaces the contents with the standard output paying the destination: a key id as pay-to-key-hash, a
    // script id as pay-to-script-hash; no destination and a stealth address leave the script empty (stealth
    // payments are built by the wallet).
    void PayToDestination(const CDestination& dest);
    // Replaces the contents with an nRequired-of-keys.size() multisig output. Both counts must lie in 0..16;
    // otherwise std::out_of_range is thrown and the script is left as it was.
    void MakeMultisig(int nRequired, const std::vector<CKey>& keys);

    // Operations separated by single spaces; pushes through FormatScriptPushValue (cut to 10 characters
    // when fShort is set), other opcodes by name; a truncated operation ends the text with "[error]".
    std::string ToAsmString(bool fShort = false) const;

    // A script travels as a plain byte vector; the reader batches like every byte-vector reader.
    template <typename Stream> void Serialize(Stream& s) const {
        SerializeByteVector(s, static_cast<const std::vector<unsigned char>&>(*this));
    }
    template <typename Stream> void Unserialize(Stream& s) {
        UnserializeByteVector(s, static_cast<std::vector<unsigned char>&>(*this));
    }

private:
    bool ReadOpImpl(const_iterator& pc, ScriptOpcode& opcodeRet, std::vector<unsigned char>* pvchRet) const;
};

// The bytes of a followed by those of b.
CScript operator+(const CScript& a, const CScript& b);

// A script pushing each item in order, each in its shortest form.
CScript PushAllItems(const std::vector<std::vector<unsigned char>>& items);

// Items of more than 4 bytes as lower-case hex; shorter ones as their script number in decimal.
std::string FormatScriptPushValue(const std::vector<unsigned char>& item);

// False for the empty item, for all zero bytes, and for all zero bytes but a last byte of 0x80 (negative
// zero); true otherwise.
bool ScriptItemToBool(const std::vector<unsigned char>& item);
