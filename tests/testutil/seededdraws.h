// Reproducible random numbers for table-generating tests, drawn from the runtime's seeded source.
#pragma once

#include "util/random.h"

#include <cstdint>

// A uniform random bit generator over CSeededRandomSource: the same seed gives the same cases on every run.
class CSeededDraws {
public:
    using result_type = uint64_t;
    explicit CSeededDraws(uint64_t nSeed) : source(nSeed) {}
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return UINT64_MAX; }
    result_type operator()() {
        unsigned char buf[8];
        source.GetBytes(buf, sizeof(buf));
        result_type v = 0;
        for (unsigned char b : buf)
            v = (v << 8) | b;
        return v;
    }
    void Fill(unsigned char* p, size_t n) { source.GetBytes(p, n); }

private:
    CSeededRandomSource source;
};
