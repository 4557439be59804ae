// OpenSSL's own ECDSA_verify on a key's OpenSSL handle, for benchmarks that show it beside the fast path. Defined
// in key_bench.cpp, the one benchmark source built with OpenSSL's deprecated EC interface.
#pragma once

#include "crypto/key.h"

#include <vector>

// ECDSA_verify's result: 1 when the strict DER signature verifies.
int OpenSslEcdsaVerify(const CKey& key, const uint256& hash, const std::vector<unsigned char>& vchSig);
