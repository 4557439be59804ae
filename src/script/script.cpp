#include "script/script.h"

#include "crypto/key.h"
#include "util/strencodings.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Largest item that a single opcode byte 0x01..0x4b can push by itself.
constexpr size_t MAX_DIRECT_PUSH = 0x4b;
// Largest items whose length fits the 1- and 2-byte length fields of OP_PUSHDATA1 and OP_PUSHDATA2.
constexpr size_t MAX_PUSHDATA1 = 0xff;
constexpr size_t MAX_PUSHDATA2 = 0xffff;
// Items of at most this many bytes are shown as numbers, longer ones as hex.
constexpr size_t MAX_NUMBER_TEXT_BYTES = 4;
// How many characters of a pushed item the short text form keeps.
constexpr size_t SHORT_PUSH_TEXT = 10;
// The sign bit of a script number, in its last byte.
constexpr unsigned char SCRIPT_NUMBER_SIGN = 0x80;

// Little-endian magnitude with the sign in the top bit of the last byte, an extra byte being added when
// the magnitude's own top bit is taken; zero is empty. The magnitude is taken unsigned so that the most
// negative value is encoded exactly.
std::vector<unsigned char> ScriptNumberBytes(int64_t n) {
    std::vector<unsigned char> vch;
    if (n == 0) return vch;
    const bool fNegative = n < 0;
    uint64_t nMagnitude = fNegative ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    while (nMagnitude != 0) {
        vch.push_back(static_cast<unsigned char>(nMagnitude & 0xff));
        nMagnitude >>= 8;
    }
    if (vch.back() & SCRIPT_NUMBER_SIGN)
        vch.push_back(fNegative ? SCRIPT_NUMBER_SIGN : 0x00);
    else if (fNegative)
        vch.back() |= SCRIPT_NUMBER_SIGN;
    return vch;
}

// Reads an item of at most MAX_NUMBER_TEXT_BYTES as a script number; non-minimal forms are accepted and
// negative zero reads as 0. Four bytes hold at most 31 bits of magnitude, so the result fits an int.
int ScriptNumberValue(const std::vector<unsigned char>& vch) {
    if (vch.empty()) return 0;
    int64_t nMagnitude = 0;
    for (size_t i = 0; i < vch.size(); ++i) {
        unsigned char b = vch[i];
        if (i + 1 == vch.size()) b &= static_cast<unsigned char>(~SCRIPT_NUMBER_SIGN);
        nMagnitude |= static_cast<int64_t>(b) << (8 * i);
    }
    return static_cast<int>((vch.back() & SCRIPT_NUMBER_SIGN) ? -nMagnitude : nMagnitude);
}

} // namespace

CScript& CScript::operator<<(ScriptOpcode opcode) {
    if (opcode > 0xff) throw std::runtime_error("CScript::operator<<() : invalid opcode");
    push_back(static_cast<unsigned char>(opcode));
    return *this;
}

CScript& CScript::operator<<(const std::vector<unsigned char>& item) {
    const size_t nSize = item.size();
    if (nSize <= MAX_DIRECT_PUSH) {
        push_back(static_cast<unsigned char>(nSize));
    } else if (nSize <= MAX_PUSHDATA1) {
        push_back(OP_PUSHDATA1);
        push_back(static_cast<unsigned char>(nSize));
    } else if (nSize <= MAX_PUSHDATA2) {
        push_back(OP_PUSHDATA2);
        push_back(static_cast<unsigned char>(nSize & 0xff));
        push_back(static_cast<unsigned char>(nSize >> 8));
    } else {
        // Items come from bounded streams, far below 4 GiB; a longer one would wrap the length field and
        // leave a script that reads as something else.
        if (nSize > UINT32_MAX) throw std::length_error("CScript::operator<<() : item too large");
        const uint32_t nSize32 = static_cast<uint32_t>(nSize);
        push_back(OP_PUSHDATA4);
        for (int i = 0; i < 4; ++i)
            push_back(static_cast<unsigned char>(nSize32 >> (8 * i)));
    }
    insert(end(), item.begin(), item.end());
    return *this;
}

CScript& CScript::operator<<(const CPublicKey& pubKey) { return *this << pubKey.Raw(); }

CScript& CScript::PushNumber(int64_t n) {
    if (n == -1 || (n >= 1 && n <= 16)) {
        push_back(static_cast<unsigned char>(n + (OP_1 - 1)));
        return *this;
    }
    return *this << ScriptNumberBytes(n);
}

bool CScript::ReadOpImpl(const_iterator& pc, ScriptOpcode& opcodeRet, std::vector<unsigned char>* pvchRet) const {
    opcodeRet = OP_INVALIDOPCODE;
    if (pvchRet) pvchRet->clear();
    const const_iterator pcEnd = end();
    if (pc >= pcEnd) return false;

    const unsigned int opcode = *pc++;
    if (opcode > OP_PUSHDATA4) {
        opcodeRet = static_cast<ScriptOpcode>(opcode);
        return true;
    }

    // Every length test below compares against what is left before the end, so no read can pass it.
    uint32_t nSize = 0;
    if (opcode < OP_PUSHDATA1) {
        nSize = opcode;
    } else {
        const size_t nFieldBytes = opcode == OP_PUSHDATA1 ? 1 : opcode == OP_PUSHDATA2 ? 2 : 4;
        if (static_cast<size_t>(pcEnd - pc) < nFieldBytes) return false;
        for (size_t i = 0; i < nFieldBytes; ++i)
            nSize |= static_cast<uint32_t>(pc[i]) << (8 * i);
        pc += nFieldBytes;
    }
    if (static_cast<size_t>(pcEnd - pc) < nSize) return false;
    if (pvchRet) pvchRet->assign(pc, pc + nSize);
    pc += nSize;
    opcodeRet = static_cast<ScriptOpcode>(opcode);
    return true;
}

bool CScript::ReadOp(const_iterator& pc, ScriptOpcode& opcodeRet, std::vector<unsigned char>& vchRet) const {
    return ReadOpImpl(pc, opcodeRet, &vchRet);
}

bool CScript::ReadOp(const_iterator& pc, ScriptOpcode& opcodeRet) const { return ReadOpImpl(pc, opcodeRet, nullptr); }

bool CScript::ReadOp(iterator& pc, ScriptOpcode& opcodeRet, std::vector<unsigned char>& vchRet) {
    const_iterator pcConst = pc;
    const bool fOk = ReadOpImpl(pcConst, opcodeRet, &vchRet);
    pc = begin() + (pcConst - cbegin());
    return fOk;
}

bool CScript::ReadOp(iterator& pc, ScriptOpcode& opcodeRet) {
    const_iterator pcConst = pc;
    const bool fOk = ReadOpImpl(pcConst, opcodeRet, nullptr);
    pc = begin() + (pcConst - cbegin());
    return fOk;
}

int CScript::RemoveOccurrences(const CScript& pattern) {
    if (pattern.empty()) return 0;
    // One pass that compacts in place: bytes before nRead are settled, the kept ones moved down to nWrite.
    // Since nothing at or after nRead has changed, reading operations there sees the same bytes that erasing
    // each occurrence in turn would leave in front of the reader.
    const size_t nTotal = size();
    const size_t nPattern = pattern.size();
    size_t nRead = 0;
    size_t nWrite = 0;
    int nFound = 0;
    for (;;) {
        while (nTotal - nRead >= nPattern && std::equal(pattern.begin(), pattern.end(), begin() + nRead)) {
            nRead += nPattern;
            ++nFound;
        }
        const_iterator pc = cbegin() + nRead;
        ScriptOpcode opcode;
        const bool fOk = ReadOp(pc, opcode);
        // A failed read (end or truncation) keeps whatever is left as it is.
        const size_t nNext = fOk ? static_cast<size_t>(pc - cbegin()) : nTotal;
        if (nWrite != nRead) std::copy(begin() + nRead, begin() + nNext, begin() + nWrite);
        nWrite += nNext - nRead;
        nRead = nNext;
        if (!fOk) break;
    }
    resize(nWrite);
    return nFound;
}

bool CScript::HasMinimalPushes() const {
    const_iterator pc = begin();
    ScriptOpcode opcode;
    std::vector<unsigned char> vchData;
    while (pc < end()) {
        if (!ReadOp(pc, opcode, vchData)) return false;
        if (opcode > OP_16) continue;
        const size_t nSize = vchData.size();
        // A one-byte 0..16 has its own opcode; -1 (0x81) is left alone, though OP_1NEGATE exists.
        if (opcode < OP_PUSHDATA1 && nSize == 1 && vchData[0] <= 16) return false;
        if (opcode == OP_PUSHDATA1 && nSize <= MAX_DIRECT_PUSH) return false;
        if (opcode == OP_PUSHDATA2 && nSize <= MAX_PUSHDATA1) return false;
        if (opcode == OP_PUSHDATA4 && nSize <= MAX_PUSHDATA2) return false;
    }
    return true;
}

std::string CScript::ToAsmString(bool fShort) const {
    std::string str;
    const_iterator pc = begin();
    ScriptOpcode opcode;
    std::vector<unsigned char> vchData;
    while (pc < end()) {
        if (!str.empty()) str += ' ';
        if (!ReadOp(pc, opcode, vchData)) {
            str += "[error]";
            return str;
        }
        if (opcode <= OP_PUSHDATA4) {
            std::string strItem = FormatScriptPushValue(vchData);
            if (fShort && strItem.size() > SHORT_PUSH_TEXT) strItem.resize(SHORT_PUSH_TEXT);
            str += strItem;
        } else {
            str += OpcodeName(opcode);
        }
    }
    return str;
}

CScript operator+(const CScript& a, const CScript& b) {
    CScript ret = a;
    ret.insert(ret.end(), b.begin(), b.end());
    return ret;
}

CScript PushAllItems(const std::vector<std::vector<unsigned char>>& items) {
    CScript script;
    for (const auto& item : items)
        script << item;
    return script;
}

std::string FormatScriptPushValue(const std::vector<unsigned char>& item) {
    if (item.size() > MAX_NUMBER_TEXT_BYTES) return ToHexString(item);
    return std::to_string(ScriptNumberValue(item));
}

bool ScriptItemToBool(const std::vector<unsigned char>& item) {
    for (size_t i = 0; i < item.size(); ++i) {
        if (item[i] != 0) {
            // Negative zero: only the sign bit of the last byte is set.
            return !(i + 1 == item.size() && item[i] == SCRIPT_NUMBER_SIGN);
        }
    }
    return false;
}
