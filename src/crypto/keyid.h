// The 160-bit id of a public key: KeyHash160 (RIPEMD-160 of SHA-256) of its serialized bytes, kept in digest
// order like every uint160. A distinct type so that a key id is never mixed up with a script id.
#pragma once

#include "util/uint256.h"

class CKeyID : public uint160 {
public:
    CKeyID() = default;
    CKeyID(const uint160& in) : uint160(in) {}
};
