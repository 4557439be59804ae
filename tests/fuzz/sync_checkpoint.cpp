// Hostile "checkpoint" payloads. The first byte chooses the mode:
//   even: the rest is a payload from a peer, read and verified as the message handler does. It must read or fail
//         with the stream's own exception, and its signature must never verify: the master key is a fresh key
//         pair made at start, whose private half the input cannot know;
//   odd:  the rest is a body that the master key signs, so the decoding behind a good signature is reached: a
//         body of 36 bytes or more must decode to its first 36 bytes, a shorter one must end in the stream's
//         end-of-data failure.
#include "chain/chainparams.h"
#include "chain/checkpoints.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "util/options.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/strencodings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

CKey* pMasterKey = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refused messages are logged: into a throw-away data directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "tovalint-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    mapOptions["-datadir"] = pattern;
    pMasterKey = new CKey;
    pMasterKey->MakeNewKey(false);
    InstallCheckpointMasterPubKeyForTest(ToHexString(pMasterKey->GetPubKey().Raw()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool fSignBody = (data[0] & 1) != 0;
    const std::vector<unsigned char> bytes(data + 1, data + size);

    if (!fSignBody) {
        CSyncCheckpoint checkpoint;
        try {
            CDataStream ss(bytes, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
            ss >> checkpoint;
        } catch (const CStreamFailure&) {
            return 0;
        }
        Check(checkpoint.IsNullBody());
        Check(!checkpoint.CheckSignature());
        Check(checkpoint.IsNullBody());

        // What was read writes back as the bytes it came from.
        CDataStream ssOut(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
        ssOut << checkpoint;
        Check(ssOut.size() <= bytes.size());
        Check(std::memcmp(&*ssOut.begin(), bytes.data(), ssOut.size()) == 0);
        return 0;
    }

    CSyncCheckpoint checkpoint;
    checkpoint.vchBody = bytes;
    Check(pMasterKey->SignHash(DoubleSha256(bytes.begin(), bytes.end()), checkpoint.vchSignature));
    bool fThrew = false;
    bool fVerified = false;
    try {
        fVerified = checkpoint.CheckSignature();
    } catch (const CStreamFailure& e) {
        fThrew = true;
        Check(std::strcmp(e.what(), "CDataStream::read() : end of data") == 0);
    }
    if (bytes.size() < CSyncCheckpointBody::SERIALIZED_SIZE) {
        Check(fThrew);
        return 0;
    }
    Check(fVerified && !fThrew);
    CSyncCheckpoint expected;
    CDataStream ssBody(bytes, STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    ssBody >> static_cast<CSyncCheckpointBody&>(expected);
    Check(checkpoint.nVersion == expected.nVersion);
    Check(checkpoint.hashCheckpointBlock == expected.hashCheckpointBlock);
    Check(std::memcmp(checkpoint.hashCheckpointBlock.begin(), bytes.data() + 4, 32) == 0);
    return 0;
}
