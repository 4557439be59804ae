// Random numbers for keys, nonces and random choices, and the entropy fed into the generator.
//
// Everything draws from one source, OpenSSL's generator in the running node. Tests replace it with a seeded,
// reproducible one through SetRandomSource; the code under test does not know the difference.
#pragma once

#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CRandomSource {
public:
    virtual ~CRandomSource() = default;
    // Fills buf with len random bytes.
    virtual void GetBytes(unsigned char* buf, size_t len) = 0;
    // Mixes len bytes worth an estimated dEntropy bytes of entropy into the pool.
    virtual void AddEntropy(const void* buf, size_t len, double dEntropy) = 0;
};

// Reproducible bytes for tests: SHA-256 of the seed and a block counter. Entropy offered to it is counted
// and otherwise ignored, so its output depends on the seed alone.
class CSeededRandomSource : public CRandomSource {
public:
    explicit CSeededRandomSource(uint64_t nSeed);
    void GetBytes(unsigned char* buf, size_t len) override;
    void AddEntropy(const void* buf, size_t len, double dEntropy) override;

    // Calls of AddEntropy with more than nMinBytes bytes.
    size_t EntropyAdditions(size_t nMinBytes = 0) const;

private:
    mutable std::mutex cs;
    uint64_t nSeed;
    uint64_t nBlock = 0;
    unsigned char block[32];
    size_t nBlockUsed = sizeof(block);
    std::vector<size_t> vEntropySizes;
};

// Installs pSource as the source of every helper below; nullptr goes back to OpenSSL. Returns the source that
// was installed before (nullptr for OpenSSL). The caller keeps pSource alive while it is installed.
CRandomSource* SetRandomSource(CRandomSource* pSource);

// len random bytes. Throws std::runtime_error when OpenSSL's generator fails: secrets must never come from a
// buffer that was not filled.
void GetRandomBytes(unsigned char* buf, size_t len);

// Uniform in [0, n); 0 when n is 0 (or, for the int form, negative), without drawing.
uint64_t GetRandomBelow64(uint64_t n);
int GetRandomIntBelow(int n);

uint256 GetRandomHash256();

// Adds the performance counter to the pool: its samples go in together, a batch at a time, and whatever is
// pending before any bytes are drawn here (GetRandomBytes and the helpers above).
void AddCounterEntropy();
// Adds the pending counter samples to the pool now: before OpenSSL draws from it on its own, for a key or a
// signature.
void FlushCounterEntropy();
// Fresh entropy before secrets are made: the counter every time, the system's generator at most every 600 s.
void RandAddSeed();
