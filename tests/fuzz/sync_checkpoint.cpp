// Hostile "checkpoint" payloads, and synchronised checkpoints processed on a small chain (common/fuzzchain.h).
// The master key is a fresh key pair made at start, whose private half the input cannot know. The first byte
// chooses the mode (modulo 3):
//   0: the rest is a payload from a peer, read and verified as the message handler does. It must read or fail
//      with the stream's own exception, and its signature must never verify;
//   1: the rest is a body that the master key signs, so the decoding behind a good signature is reached: a body
//      of 36 bytes or more must decode to its first 36 bytes, a shorter one must end in the stream's end-of-data
//      failure;
//   2: a policy byte (-cppolicy, modulo 3), then up to MAX_STEPS steps, each a tag byte and what it reads:
//        tag % 4 = 0  block k (1 byte): a checkpoint on block k of the chain
//                  1  a 32-byte hash: a checkpoint on it (mostly unknown: it becomes the pending one)
//                  2  a block in the network form: offered to block acceptance (the fuzz build skips the proof
//                     rules, chain/checkblock.h), so that a pending checkpoint's block can arrive
//                  3  n (1 byte): a checkpoint on the n-th block read in this input (the genesis block if none)
//      A checkpoint step whose tag has bit 7 set carries a damaged signature, which must be refused without any
//      change. After each step the checkpoint is indexed and stored as it is held, an adopted checkpoint lies on
//      the best chain, and the tip is consistent. The chain is restored after an input that changed it.
#include "fuzzchain.h"

#include "chain/accept.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/checkblock.h"
#include "chain/checkpoints.h"
#include "chain/txdb.h"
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
#include <ios>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

CKey* pMasterKey = nullptr;

constexpr int MAX_STEPS = 8;
constexpr uint8_t TAG_BAD_SIGNATURE = 0x80;

CSyncCheckpoint SignedCheckpoint(const uint256& hash, bool fDamaged) {
    CSyncCheckpoint checkpoint;
    checkpoint.SetBody(hash);
    Check(pMasterKey->SignHash(DoubleSha256(checkpoint.vchBody.begin(), checkpoint.vchBody.end()),
                               checkpoint.vchSignature));
    if (fDamaged) checkpoint.vchSignature[checkpoint.vchSignature.size() / 2] ^= 0x01;
    // As received: the body fields are filled by the signature check.
    checkpoint.ResetBody();
    return checkpoint;
}

bool OnBestChain(const CBlockIndexEntry* pindex) {
    const CBlockIndexEntry* p = pindexChainTip;
    while (p != nullptr && p->nBlockHeight > pindex->nBlockHeight)
        p = p->pprev;
    return p == pindex;
}

void CheckState() {
    LOCK(Checkpoints::cs_hashSyncCheckpoint);
    const CBlockIndexEntry* pcheckpoint = Checkpoints::GetSyncCheckpoint();
    Check(pcheckpoint != nullptr);
    uint256 hashStored;
    {
        CTxDB txdb("r");
        Check(txdb.ReadSyncCheckpointHash(hashStored));
    }
    Check(hashStored == Checkpoints::hashSyncCheckpoint);
    Check(pindexChainTip != nullptr && pindexChainTip->BlockHash() == hashBestChain);
    Check(pindexChainTip->nBlockHeight == nBestHeight && pindexChainTip->nTrustSum == nTipChainTrust);
}

void ProcessSteps(CDataStream& s) {
    uint8_t nPolicy = 0;
    s >> nPolicy;
    Checkpoints::syncCheckpointPolicy = nPolicy % 3;
    std::vector<uint256> vSeen;
    LOCK(cs_main);
    for (int i = 0; i < MAX_STEPS && !s.empty(); i++) {
        uint8_t tag = 0;
        s >> tag;
        uint256 hash;
        switch (tag % 4) {
        case 0: {
            uint8_t k = 0;
            s >> k;
            hash = FuzzChain::ChainHashes()[k % FuzzChain::ChainHashes().size()];
            break;
        }
        case 1:
            s >> hash;
            break;
        case 2: {
            CBlock block;
            s >> block;
            vSeen.push_back(block.GetHash());
            // Accepted or refused, the checkpoint state must hold together.
            (void)ProcessBlock(nullptr, block);
            CheckState();
            continue;
        }
        case 3: {
            uint8_t n = 0;
            s >> n;
            hash = vSeen.empty() ? FuzzChain::ChainHashes()[0] : vSeen[n % vSeen.size()];
            break;
        }
        }
        const bool fDamaged = (tag & TAG_BAD_SIGNATURE) != 0;
        CSyncCheckpoint checkpoint = SignedCheckpoint(hash, fDamaged);
        uint256 hashBefore, hashPendingBefore;
        {
            LOCK(Checkpoints::cs_hashSyncCheckpoint);
            hashBefore = Checkpoints::hashSyncCheckpoint;
            hashPendingBefore = Checkpoints::hashSyncCheckpointPending;
        }
        const uint256 hashTipBefore = hashBestChain;
        const bool fAdopted = checkpoint.ProcessSyncCheckpoint(nullptr);
        {
            LOCK(Checkpoints::cs_hashSyncCheckpoint);
            if (fDamaged) {
                Check(!fAdopted && Checkpoints::hashSyncCheckpoint == hashBefore);
                Check(Checkpoints::hashSyncCheckpointPending == hashPendingBefore && hashBestChain == hashTipBefore);
            }
            if (fAdopted) {
                Check(Checkpoints::hashSyncCheckpoint == hash && Checkpoints::hashSyncCheckpointPending == 0);
                Check(OnBestChain(Checkpoints::GetSyncCheckpoint()));
            }
        }
        CheckState();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef TOVALINT_FUZZING
    fFuzzSkipProofChecks = true;
#endif
    pMasterKey = new CKey;
    pMasterKey->MakeNewKey(false);
    InstallCheckpointMasterPubKeyForTest(ToHexString(pMasterKey->GetPubKey().Raw()));
    FuzzChain::SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int nMode = data[0] % 3;
    const std::vector<unsigned char> bytes(data + 1, data + size);

    if (nMode == 2) {
        CDataStream ss(bytes, STREAM_NETWORK, CLIENT_VERSION_NUMBER);
        try {
            ProcessSteps(ss);
        } catch (const std::ios_base::failure&) {
        }
        Checkpoints::syncCheckpointPolicy = Checkpoints::CPPOLICY_STRICT;
        FuzzChain::RestoreIfChanged();
        return 0;
    }

    if (nMode == 0) {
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
