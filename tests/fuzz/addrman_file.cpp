// Hostile bytes as the body of the address file (net/peersfile.h). Reading may only fail with
// std::ios_base::failure, and then leaves an empty manager; whatever it accepts must keep every invariant, pick
// and sample without stalling, and survive a write/read round trip unchanged.
//
// Input: bias byte (taken modulo 101), then the body.
#include "fuzzdatadir.h"

#include "net/addrman.h"
#include "net/peersfile.h"

#include "chain/chainparams.h"
#include "util/random.h"
#include "util/streams.h"
#include "util/time.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <string>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

void CheckConsistent(const CAddrman& addrman) {
    std::string strError;
    Check(addrman.CheckConsistency(strError));
}

std::string StateBytes(const CAddrman& addrman) {
    CDataStream s(STREAM_DISK, PEERS_FILE_VERSION);
    addrman.WriteTo(s);
    return s.UnreadBytes();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Dropped entries are logged: into a throw-away data directory.
    FuzzDataDir();
    SelectChainParameters(false);
    SetMockTime(1700000000);
    // Bucket keys and every draw from one seeded source, so that a crash replays.
    static CSeededRandomSource source(1);
    SetRandomSource(&source);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int nBias = data[0] % 101;
    CDataStream ssIn(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size, STREAM_DISK,
                     PEERS_FILE_VERSION);

    CAddrman addrman;
    bool fRead = true;
    try {
        addrman.ReadFrom(ssIn);
    } catch (const std::ios_base::failure&) {
        fRead = false;
    }
    CheckConsistent(addrman);
    if (!fRead) Check(addrman.Size() == 0);

    const size_t nEntries = addrman.Size();
    const CPeerAddress picked = addrman.PickAddress(nBias);
    if (nEntries == 0) Check(picked.nTime == PEER_ADDRESS_DEFAULT_TIME && picked.Port() == 0);
    const std::vector<CPeerAddress> vSample = addrman.GetAddresses();
    Check(vSample.size() <= std::min<size_t>(ADDRMAN_SAMPLE_PERCENT * nEntries / 100, ADDRMAN_SAMPLE_MAX));
    CheckConsistent(addrman);

    // What was accepted reads back as itself, and writes back byte for byte.
    const std::string strWritten = StateBytes(addrman);
    CDataStream ssBack(strWritten, STREAM_DISK, PEERS_FILE_VERSION);
    CAddrman back;
    back.ReadFrom(ssBack); // any failure here escapes and is reported
    Check(ssBack.empty());
    Check(back.Size() == nEntries);
    CheckConsistent(back);
    Check(StateBytes(back) == strWritten);
    return 0;
}
