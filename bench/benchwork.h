// The work limit of the benchmarks' own chains. Their blocks are ground on it before anything is timed, and each
// try costs a scrypt hash: on this limit all but one hash in 65,536 meet it (its compact form keeps 16 bits), so
// a fixture of thousands of blocks costs about one hash a block, which keeps the suite's set-up short.
#pragma once

#include "util/bignum.h"
#include "util/uint256.h"

inline CBigNum BenchWorkLimit() { return CBigNum().AssignUint256(~uint256(0)); }
