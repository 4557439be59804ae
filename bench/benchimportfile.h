// A block file of 10,000 work blocks on the test network's genesis block, as a node imports it: made once per
// process and removed at exit. Its blocks meet the bench work limit (benchwork.h), so making it costs about one
// scrypt hash a block; the import benchmark times its import, and the start-up benchmark grows its chain by
// importing it, which hashes the headers together on the workers instead of one after another.
#pragma once

#include "chain/block.h"
#include "chain/chainparams.h"
#include "chain/genesis.h"
#include "util/bignum.h"
#include "util/streams.h"
#include "util/version.h"

#include "benchdatadir.h"
#include "benchwork.h"
#include "testutil/grindnonce.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

class CBenchImportFile {
    // First: the path of the file lies in it.
    std::filesystem::path pathDirectory = CBenchDataDir::MakeTempDirectory();

public:
    static constexpr int BLOCKS = 10000;
    // Far from the genesis block, as a chain grown later would be: the least proof since the genesis
    // checkpoint is then the limit.
    static constexpr uint32_t FIRST_BLOCK_TIME = 1600000000;

    static const CBenchImportFile& Get() {
        static const CBenchImportFile file;
        return file;
    }

    std::filesystem::path path;
    uint32_t nLastTime = 0; // the time of its last block

    // The file opened for an import, which takes it over.
    FILE* Open() const {
        FILE* file = std::fopen(path.string().c_str(), "rb");
        if (file == nullptr) throw std::runtime_error("cannot read the import file");
        return file;
    }

    ~CBenchImportFile() {
        std::error_code ec;
        std::filesystem::remove_all(pathDirectory, ec);
    }
    CBenchImportFile(const CBenchImportFile&) = delete;
    CBenchImportFile& operator=(const CBenchImportFile&) = delete;

private:
    CBenchImportFile() : path(pathDirectory / "bootstrap.dat") {
        SelectChainParameters(true);
        uint256 hashPrev = BuildGenesisBlock().GetHash(); // on the network's own limit, which its header holds
        // The target every block asks: the limit, which blocks at the target spacing keep.
        const uint32_t nBits = BenchWorkLimit().ToCompact();
        FILE* file = std::fopen(path.string().c_str(), "wb");
        if (file == nullptr) throw std::runtime_error("cannot write the import file");
        for (int nHeight = 1; nHeight <= BLOCKS; nHeight++) {
            CBlock block;
            block.hashPrevBlock = hashPrev;
            block.nTime = FIRST_BLOCK_TIME + static_cast<uint32_t>(nHeight * nWorkSpacing);
            block.nBits = nBits;
            CTransaction coinbase;
            coinbase.nTime = block.nTime;
            coinbase.vin.emplace_back(uint256(), NULL_OUTPUT_INDEX,
                                      CScript().PushNumber(nHeight) << std::vector<unsigned char>(4, 0));
            coinbase.vout.emplace_back(0, CScript());
            block.vtx.push_back(coinbase);
            block.hashMerkleRoot = block.MakeMerkleTree();
            GrindNonce(block);
            hashPrev = block.GetHash();
            nLastTime = block.nTime;
            CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
            ss << block;
            const uint32_t nSize = static_cast<uint32_t>(ss.size());
            std::fwrite(pchNetMagic, 1, NET_MAGIC_SIZE, file);
            std::fwrite(&nSize, 1, sizeof(nSize), file); // little-endian, as the machine is
            std::fwrite(&*ss.begin(), 1, ss.size(), file);
        }
        if (std::fclose(file) != 0) throw std::runtime_error("cannot write the import file");
        SelectChainParameters(false);
    }
};
