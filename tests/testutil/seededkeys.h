// Keys drawn from a seeded random source, so that each run of a test makes the same ones, and their addresses.
#pragma once

#include "crypto/key.h"
#include "script/base58.h"
#include "util/random.h"

#include <string>

inline CKey MakeSeededKey(CRandomSource& source, bool fCompressed = true) {
    CKey key;
    CLockedBytes vchSecret(KEY_SECRET_SIZE);
    do {
        source.GetBytes(vchSecret.data(), vchSecret.size());
    } while (!key.SetSecret(vchSecret, fCompressed));
    return key;
}

// The pay-to-key address of the key's public key, on the network of the run.
inline std::string AddressOf(const CKey& key) {
    return CBase58Address(CDestination(key.GetPubKey().ComputeKeyID())).Encode();
}
