// Writes a development-network chain of work blocks to a file that block import (-loadblock) reads, so that tests
// can start nodes on a chain of any length without mining it themselves.
//
// The blocks are made by the node's own code: a throw-away data directory holds the chain while it grows, each
// block is a template of the miner, solved on the development network's limit (about two hashes a block), accepted
// as a mined block is, and appended to the output file as an import record. The clock stands at each block's time,
// nWorkSpacing seconds after its predecessor, so the target stays at the limit. Every coinbase pays one key,
// given as a private-key text or, by default, a new one; its texts are printed at the end for the test to import.
// Given more keys, the grant of height 1 is split evenly among them, one output each (the first key takes what
// does not divide): a test then has several coins old enough to stake, held apart by different wallets.
//
// Usage: tovalint-devchain <blocks> <output file> [<private key text> ...]
//        tovalint-devchain mine <blocks> [<the node's RPC options>]   (see mine.h)
// Output file: record* where record := magic (4 bytes) uint32 size (little-endian) block (size bytes)
#include "mine.h"

#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/loadindex.h"
#include "mining/miner.h"
#include "mining/nullminerwallet.h"
#include "script/base58.h"
#include "util/options.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/sync.h"
#include "util/time.h"

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Blocks a run may ask for; a chain this long is written in about a minute.
constexpr long MAX_BLOCKS = 100000;

// The key every coinbase pays; a reservation never runs out.
class CSingleKeyReservation : public CKeyReservation {
public:
    explicit CSingleKeyReservation(const CPublicKey& pubKeyIn) : pubKey(pubKeyIn) {}
    bool GetReservedKey(CPublicKey& pubKeyRet) override {
        pubKeyRet = pubKey;
        return true;
    }
    void Consume() override {}

private:
    CPublicKey pubKey;
};

// A wallet for block production whose every coinbase pays one key.
class CPayeeWallet : public CNullMinerWallet {
public:
    explicit CPayeeWallet(const CPublicKey& pubKeyIn) : pubKey(pubKeyIn) {}
    std::unique_ptr<CKeyReservation> ReserveKey() override { return std::make_unique<CSingleKeyReservation>(pubKey); }

private:
    CPublicKey pubKey;
};

int Fail(const char* pszFormat, const std::string& strWhat) {
    std::fprintf(stderr, pszFormat, strWhat.c_str());
    std::fputc('\n', stderr);
    return 1;
}

bool ReadPayeeKey(const char* pszText, CKey& key) {
    if (pszText == nullptr) {
        key.MakeNewKey(true);
        return true;
    }
    CBase58Secret secret;
    CLockedBytes vchSecret;
    bool fCompressed = false;
    return secret.ParseString(pszText) && secret.IsValidForNetwork() && secret.GetSecret(vchSecret, fCompressed) &&
           key.SetSecret(vchSecret, fCompressed);
}

bool AppendRecord(FILE* file, const CBlock& block) {
    CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
    ss << block;
    const std::string strBlock = ss.UnreadBytes();
    const uint32_t nSize = static_cast<uint32_t>(strBlock.size());
    const unsigned char size[4] = {static_cast<unsigned char>(nSize), static_cast<unsigned char>(nSize >> 8),
                                   static_cast<unsigned char>(nSize >> 16), static_cast<unsigned char>(nSize >> 24)};
    return std::fwrite(pchNetMagic, 1, NET_MAGIC_SIZE, file) == NET_MAGIC_SIZE &&
           std::fwrite(size, 1, sizeof(size), file) == sizeof(size) &&
           std::fwrite(strBlock.data(), 1, strBlock.size(), file) == strBlock.size();
}

// Replaces the coinbase's one output by a share of its value for each key.
void SplitCoinbase(CBlock& block, const std::vector<CPublicKey>& vPayees) {
    CTransaction& coinbase = block.vtx[0];
    const int64_t nValue = coinbase.vout[0].nValue;
    const int64_t nCount = static_cast<int64_t>(vPayees.size());
    coinbase.vout.resize(vPayees.size());
    for (size_t i = 0; i < vPayees.size(); i++) {
        coinbase.vout[i].nValue = nValue / nCount + (i == 0 ? nValue % nCount : 0);
        coinbase.vout[i].scriptPubKey = CScript();
        coinbase.vout[i].scriptPubKey.PayToDestination(CDestination(vPayees[i].ComputeKeyID()));
    }
}

// Grows the chain in the current data directory by nBlocks and writes them to file.
int WriteChain(long nBlocks, FILE* file, CPayeeWallet& wallet, const std::vector<CPublicKey>& vPayees) {
    uint32_t nExtraNonce = 0;
    for (long n = 0; n < nBlocks; n++) {
        const CBlockIndexEntry* pindexPrev = nullptr;
        {
            LOCK(cs_main);
            pindexPrev = pindexChainTip;
        }
        SetMockTime(static_cast<int64_t>(pindexPrev->nTime) + nWorkSpacing);
        std::unique_ptr<CBlock> pblock = CreateNewBlock(wallet, false);
        if (pblock == nullptr) return Fail("no block template at height %s", std::to_string(n + 1));
        if (n == 0 && vPayees.size() > 1) SplitCoinbase(*pblock, vPayees);
        BumpExtraNonce(*pblock, pindexPrev, nExtraNonce);
        while (!WorkMeetsTarget(pblock->GetHash(), pblock->nBits))
            pblock->nNonce++;
        std::unique_ptr<CKeyReservation> reservation = wallet.ReserveKey();
        if (!CheckWork(*pblock, wallet, *reservation))
            return Fail("the block at height %s was refused; see debug.log", std::to_string(n + 1));
        if (!AppendRecord(file, *pblock)) return Fail("writing the output failed: %s", std::strerror(errno));
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 2 && std::strcmp(argv[1], "mine") == 0) return RunMineCommand(argc - 1, argv + 1);
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <blocks> <output file> [<private key text> ...]\n"
                     "       %s mine <blocks> [<the node's RPC options>]\n",
                     argv[0], argv[0]);
        return 2;
    }
    char* pEnd = nullptr;
    const long nBlocks = std::strtol(argv[1], &pEnd, 10);
    if (*pEnd != '\0' || nBlocks < 1 || nBlocks > MAX_BLOCKS)
        return Fail("the block count must be 1 to 100000, not %s", argv[1]);

    SelectChainParameters(true, true);
    CKey key;
    if (!ReadPayeeKey(argc >= 4 ? argv[3] : nullptr, key))
        return Fail("%s is not a development-network private key text", argv[3]);
    std::vector<CPublicKey> vPayees{key.GetPubKey()};
    for (int i = 4; i < argc; i++) {
        CKey keyMore;
        if (!ReadPayeeKey(argv[i], keyMore))
            return Fail("%s is not a development-network private key text", argv[i]);
        vPayees.push_back(keyMore.GetPubKey());
    }

    char szDir[] = "/tmp/tovalint-devchain-XXXXXX";
    if (mkdtemp(szDir) == nullptr) return Fail("cannot make a data directory: %s", std::strerror(errno));
    mapOptions["-datadir"] = szDir;
    mapOptions["-devnet"] = "1";
    int nResult = 1;
    FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        nResult = Fail("cannot open the output file: %s", std::strerror(errno));
    } else if (!LoadBlockIndex(true)) {
        nResult = Fail("the chain did not start; see %s/devnet/debug.log", szDir);
    } else {
        CPayeeWallet wallet(key.GetPubKey());
        nResult = WriteChain(nBlocks, file, wallet, vPayees);
    }
    if (file != nullptr && std::fclose(file) != 0 && nResult == 0)
        nResult = Fail("writing the output failed: %s", std::strerror(errno));
    if (nResult == 0) {
        bool fCompressed = false;
        const CLockedBytes vchSecret = key.GetSecret(fCompressed);
        LOCK(cs_main);
        std::printf("blocks %d\ntip %s\npayee %s\nkey %s\n", nBestHeight, hashBestChain.ToHex().c_str(),
                    CBase58Address(CDestination(key.GetPubKey().ComputeKeyID())).Encode().c_str(),
                    CBase58Secret(vchSecret, fCompressed).Encode().c_str());
        boost::system::error_code ec;
        boost::filesystem::remove_all(szDir, ec);
    }
    return nResult;
}
