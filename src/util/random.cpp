#include "util/random.h"

#include "platform/entropy.h"
#include "util/logging.h"
#include "util/sha256.h"
#include "util/time.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace {

// The performance counter's 8 bytes are credited with this much entropy.
constexpr double COUNTER_ENTROPY_BYTES = 1.5;
// OpenSSL 3 reseeds its generator from the system for every addition, some microseconds each, which a counter
// sample per peer message made a noticeable share of a sync's message handling. The samples therefore go into
// the pool together, this many at a time, and always before bytes are drawn or OpenSSL makes a key or a
// signature (FlushCounterEntropy), so that no secret is made without the samples taken before it.
constexpr size_t COUNTER_SAMPLES_PER_ADDITION = 32;

// The system generator is asked again only after this many seconds.
constexpr int64_t SYSTEM_ENTROPY_INTERVAL_SECONDS = 600;
// Bytes taken from it each time (the most the kernel hands out in one uninterruptible call).
constexpr size_t SYSTEM_ENTROPY_BYTES = 256;
// They are credited with a hundredth of their size, as little as the pool's other sources claim.
constexpr double SYSTEM_ENTROPY_CREDIT = 0.01;

// OpenSSL's exit handler frees the state of every thread that used it, and each thread frees its own as it
// ends. The node's threads are detached, and one may still be ending while the process exits (the staking
// thread after its last line, a network thread after its entry): both then free the same memory. The handler is
// left out, and the end of the process returns the memory. Only the first initialisation decides, and static
// objects draw random bytes before main, hence the constructor's priority.
__attribute__((constructor(101))) void InitOpenSslWithoutExitHandler() {
    (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

class COpenSslRandomSource : public CRandomSource {
public:
    void GetBytes(unsigned char* buf, size_t len) override {
        while (len > 0) {
            int n = len > 0x40000000 ? 0x40000000 : static_cast<int>(len);
            if (RAND_bytes(buf, n) != 1) throw std::runtime_error("GetRandomBytes() : RAND_bytes failed");
            buf += n;
            len -= static_cast<size_t>(n);
        }
    }
    void AddEntropy(const void* buf, size_t len, double dEntropy) override {
        RAND_add(buf, static_cast<int>(len), dEntropy);
    }
};

COpenSslRandomSource& OpenSslSource() {
    static COpenSslRandomSource* p = new COpenSslRandomSource;
    return *p;
}

std::atomic<CRandomSource*> pInstalledSource{nullptr};

CRandomSource& Source() {
    CRandomSource* p = pInstalledSource.load(std::memory_order_acquire);
    return p != nullptr ? *p : OpenSslSource();
}

std::atomic<int64_t> nLastSystemSeedTime{0};

struct CPendingCounterSamples {
    std::mutex cs;
    uint64_t samples[COUNTER_SAMPLES_PER_ADDITION] = {};
    size_t nSamples = 0;
};

// Never destroyed: a thread still at work while the process exits may take a sample.
CPendingCounterSamples& PendingCounterSamples() {
    static CPendingCounterSamples* p = new CPendingCounterSamples;
    return *p;
}

void AddPendingCounterSamples(CPendingCounterSamples& pending) {
    if (pending.nSamples == 0) return;
    Source().AddEntropy(pending.samples, pending.nSamples * sizeof(pending.samples[0]),
                        static_cast<double>(pending.nSamples) * COUNTER_ENTROPY_BYTES);
    OPENSSL_cleanse(pending.samples, sizeof(pending.samples));
    pending.nSamples = 0;
}

uint64_t GetRandomBelow(uint64_t n) {
    // Draws at or above the largest multiple of n are thrown away, so that every remainder is equally likely.
    const uint64_t nLimit = (UINT64_MAX / n) * n;
    uint64_t r;
    do {
        GetRandomBytes(reinterpret_cast<unsigned char*>(&r), sizeof(r));
    } while (r >= nLimit);
    return r % n;
}

// Before the node's own start-up: OpenSSL's own seeding, then the counter.
struct CRandomStartup {
    CRandomStartup() {
        RAND_poll();
        AddCounterEntropy();
        FlushCounterEntropy();
    }
} randomStartup;

} // namespace

CSeededRandomSource::CSeededRandomSource(uint64_t nSeedIn) : nSeed(nSeedIn) { std::memset(block, 0, sizeof(block)); }

void CSeededRandomSource::GetBytes(unsigned char* buf, size_t len) {
    std::lock_guard<std::mutex> lock(cs);
    while (len > 0) {
        if (nBlockUsed == sizeof(block)) {
            unsigned char input[16];
            for (int i = 0; i < 8; i++) {
                input[i] = static_cast<unsigned char>(nSeed >> (8 * i));
                input[8 + i] = static_cast<unsigned char>(nBlock >> (8 * i));
            }
            Sha256(input, sizeof(input), block);
            nBlock++;
            nBlockUsed = 0;
        }
        size_t n = std::min(len, sizeof(block) - nBlockUsed);
        std::memcpy(buf, block + nBlockUsed, n);
        nBlockUsed += n;
        buf += n;
        len -= n;
    }
}

void CSeededRandomSource::AddEntropy(const void*, size_t len, double) {
    std::lock_guard<std::mutex> lock(cs);
    vEntropySizes.push_back(len);
}

size_t CSeededRandomSource::EntropyAdditions(size_t nMinBytes) const {
    std::lock_guard<std::mutex> lock(cs);
    size_t n = 0;
    for (size_t len : vEntropySizes)
        if (len > nMinBytes) n++;
    return n;
}

CRandomSource* SetRandomSource(CRandomSource* pSource) {
    return pInstalledSource.exchange(pSource, std::memory_order_acq_rel);
}

void GetRandomBytes(unsigned char* buf, size_t len) {
    FlushCounterEntropy();
    Source().GetBytes(buf, len);
}

uint64_t GetRandomBelow64(uint64_t n) { return n == 0 ? 0 : GetRandomBelow(n); }

int GetRandomIntBelow(int n) { return n <= 0 ? 0 : static_cast<int>(GetRandomBelow(static_cast<uint64_t>(n))); }

uint256 GetRandomHash256() {
    uint256 hash;
    GetRandomBytes(hash.begin(), hash.size());
    return hash;
}

void AddCounterEntropy() {
    const uint64_t nCounter = platform::PerformanceCounter();
    CPendingCounterSamples& pending = PendingCounterSamples();
    std::lock_guard<std::mutex> lock(pending.cs);
    pending.samples[pending.nSamples++] = nCounter;
    if (pending.nSamples == COUNTER_SAMPLES_PER_ADDITION) AddPendingCounterSamples(pending);
}

void FlushCounterEntropy() {
    CPendingCounterSamples& pending = PendingCounterSamples();
    std::lock_guard<std::mutex> lock(pending.cs);
    AddPendingCounterSamples(pending);
}

void RandAddSeed() {
    AddCounterEntropy();
    int64_t nNow = GetUnixTime();
    int64_t nLast = nLastSystemSeedTime.load(std::memory_order_relaxed);
    if (nNow < nLast + SYSTEM_ENTROPY_INTERVAL_SECONDS) return;
    // Two threads that find the interval over at once: one of them reads.
    if (!nLastSystemSeedTime.compare_exchange_strong(nLast, nNow, std::memory_order_relaxed)) return;

    unsigned char buf[SYSTEM_ENTROPY_BYTES];
    std::memset(buf, 0, sizeof(buf));
    size_t n = platform::ReadSystemEntropy(buf, sizeof(buf));
    if (n == 0) return;
    Source().AddEntropy(buf, n, static_cast<double>(n) * SYSTEM_ENTROPY_CREDIT);
    OPENSSL_cleanse(buf, sizeof(buf));
    DebugLogPrintf("RandAddSeed() %lu bytes\n", static_cast<unsigned long>(n));
}
