// Hostile bytes as a bucket file and as a wallet-locked file. The rebuild, the retrieval of every entry it
// indexed, the rescan and the unlock scan never crash, never read past a record, and every entry they index
// reads back as a whole record of its own bucket.
//
// Input: the file's bytes.
#include "fuzzdatadir.h"

#include "smsg/smsgbuckets.h"
#include "smsg/smsgscan.h"
#include "smsg/smsgstate.h"
#include "util/time.h"

#include <boost/filesystem.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

constexpr int64_t FUZZ_TIME = 1700000000;

void Check(bool f) {
    if (!f) std::abort();
}

void WriteFile(const boost::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataDir();
    SilenceFuzzLog();
    SetMockTime(FUZZ_TIME);
    secMsgEnabled = true;
    boost::filesystem::create_directories(SecMsgStoreDirectory());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    const int64_t nBucket = SecMsgBucketTime(FUZZ_TIME);
    const boost::filesystem::path path = SecMsgBucketFilePath(nBucket);
    WriteFile(path, data, size);
    WriteFile(SecMsgLockedFilePath(nBucket), data, size);
    {
        LOCK(cs_smsg);
        secMsgBuckets.clear();
    }
    Check(SecureMsgBuildBucketSet() == 0);
    {
        LOCK(cs_smsg);
        for (const auto& [nTime, bucket] : secMsgBuckets) {
            Check(nTime == nBucket);
            for (const SecMsgBucketEntry& entry : bucket.entries) {
                std::vector<unsigned char> vchData;
                Check(SecureMsgRetrieve(entry, vchData) == 0);
                Check(vchData.size() >= SMSG_HDR_LEN + SMSG_SAMPLE_LEN);
                Check(static_cast<size_t>(entry.offset) + vchData.size() <= size);
                SecMsgHeader header;
                Check(header.FromBytes(vchData));
                Check(header.timestamp == entry.timestamp);
            }
        }
    }
    SecureMsgScanBuckets();
    Check(SecureMsgScanLockedMessages() == 0);
    Check(!boost::filesystem::exists(SecMsgLockedFilePath(nBucket)));
    boost::filesystem::remove(path);
    return 0;
}
