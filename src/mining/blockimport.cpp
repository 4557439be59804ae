#include "mining/blockimport.h"

#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/notifications.h"
#include "mining/blocksubmit.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/streams.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "util/version.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <utility>
#include <vector>

#include <sys/types.h>

static_assert(sizeof(off_t) == 8, "import positions need 64-bit file offsets");

namespace {

// Records are read ahead of acceptance, so that the headers of a window of blocks are hashed together on the
// workers; a window holds at most this many blocks and block bytes.
constexpr size_t IMPORT_WINDOW_BLOCKS = 256;
constexpr uint64_t IMPORT_WINDOW_BYTES = 16000000;

bool SeekTo(FILE* file, uint64_t nPos) { return fseeko(file, static_cast<off_t>(nPos), SEEK_SET) == 0; }

// A record read ahead, as the import would read it next if every block before it in the window is accepted.
struct CImportRecord {
    uint64_t nSizePos = 0; // where its size field starts
    uint32_t nSize = 0;
    bool fBlock = false; // the size lies in range and the block was read
    CBlock block;
    bool fThrew = false;     // reading it threw: the import ends there
    bool fFileError = false; // the file reported an error after it: the import ends after it
};

// Reads records from nPos on until the window is full; fEnd tells that the file (or the scan) ended after them.
std::vector<CImportRecord> ReadWindow(CAutoFile& file, uint64_t nPos, bool& fEnd) {
    std::vector<CImportRecord> window;
    uint64_t nBytes = 0;
    fEnd = false;
    while (window.size() < IMPORT_WINDOW_BLOCKS && nBytes < IMPORT_WINDOW_BYTES) {
        if (!FindNextRecordStart(file.Get(), nPos) || !SeekTo(file.Get(), nPos)) {
            fEnd = true;
            break;
        }
        CImportRecord& record = window.emplace_back();
        record.nSizePos = nPos;
        try {
            file >> record.nSize;
            if (record.nSize > 0 && record.nSize <= IMPORT_MAX_BLOCK_SIZE) {
                file >> record.block;
                record.fBlock = true;
            }
        } catch (const std::exception&) {
            record.fThrew = true;
            fEnd = true;
            break;
        }
        if (ferror(file.Get()) != 0) {
            record.fFileError = true;
            fEnd = true;
            break;
        }
        // The next record as it is found after this block's acceptance; a refusal scans again from the size.
        if (record.fBlock) {
            nPos += uint64_t(record.nSize) + sizeof(record.nSize);
            nBytes += record.nSize;
        }
    }
    return window;
}

// Acceptance then finds the hashes known each time it hashes one of these headers again.
void HashWindow(const std::vector<CImportRecord>& window) {
    std::vector<BlockHeaderBytes> vHeaders;
    for (const CImportRecord& record : window)
        if (record.fBlock) vHeaders.push_back(record.block.HeaderBytes());
    HashBlockHeaders(vHeaders);
}

void LogReadError() {
    DebugLogPrintf("%s() : Deserialize or I/O error caught during load\n", "bool LoadExternalBlockFile(FILE*)");
}

} // namespace

bool FindNextRecordStart(FILE* file, uint64_t& nPos) {
    std::vector<unsigned char> buf(IMPORT_SCAN_WINDOW);
    while (!fShutdownRequested) {
        if (!SeekTo(file, nPos)) return false;
        const size_t n = fread(buf.data(), 1, buf.size(), file);
        if (n <= 8) return false;
        // Only starts with all four bytes inside the window; the next window overlaps the last three bytes.
        const size_t nStarts = n - (NET_MAGIC_SIZE - 1);
        for (size_t k = 0; k < nStarts; k++) {
            if (buf[k] != pchNetMagic[0]) continue;
            if (std::memcmp(&buf[k], pchNetMagic, NET_MAGIC_SIZE) == 0) {
                nPos += k + NET_MAGIC_SIZE;
                return true;
            }
            // A lone first byte: go on in this window rather than reading it again from just after the byte,
            // which a file full of such bytes would turn into one window read per byte.
        }
        nPos += nStarts;
    }
    return false;
}

bool LoadExternalBlockFile(FILE* fileIn) {
    const int64_t nStart = GetTimeMillisecs();
    int nLoaded = 0;
    {
        LOCK(cs_main);
        try {
            CAutoFile file(fileIn, STREAM_DISK, CLIENT_VERSION_NUMBER);
            uint64_t nPos = 0;
            bool fDone = false;
            while (!fDone && !fShutdownRequested && !file.IsNull()) {
                bool fEnd = false;
                std::vector<CImportRecord> window = ReadWindow(file, nPos, fEnd);
                HashWindow(window);
                bool fRescan = false;
                for (const CImportRecord& record : window) {
                    if (fShutdownRequested || record.fThrew) {
                        if (record.fThrew) LogReadError();
                        fDone = true;
                        break;
                    }
                    // A refused record leaves nPos at its size field, so the next scan starts inside it; what
                    // was read beyond it is read again from there.
                    nPos = record.nSizePos;
                    if (record.fBlock) {
                        if (SubmitBlock(record.block)) {
                            nLoaded++;
                            nPos += uint64_t(record.nSize) + sizeof(record.nSize);
                        } else {
                            fRescan = true;
                        }
                    }
                    if (record.fFileError) {
                        fDone = true;
                        break;
                    }
                    if (fRescan) break;
                }
                if (fRescan && !fDone)
                    clearerr(file.Get());
                else if (fEnd)
                    fDone = true;
            }
        } catch (const std::exception&) {
            LogReadError();
        }
    }
    DebugLogPrintf("Loaded %i blocks from external file in %dms\n", nLoaded,
                   static_cast<int>(GetTimeMillisecs() - nStart));
    return nLoaded > 0;
}

void DumpBlockTree() {
    LOCK(cs_main);
    if (pindexGenesisBlock == nullptr) return;
    std::map<CBlockIndexEntry*, std::vector<CBlockIndexEntry*>> mapNext;
    for (const auto& [hash, pindex] : mapBlockIndex)
        mapNext[pindex->pprev].push_back(pindex);

    std::vector<std::pair<int, CBlockIndexEntry*>> vStack;
    vStack.emplace_back(0, pindexGenesisBlock);
    int nPrevCol = 0;
    while (!vStack.empty()) {
        const auto [nCol, pindex] = vStack.back();
        vStack.pop_back();

        if (nCol > nPrevCol) {
            for (int i = 0; i < nCol - 1; i++)
                DebugLogPrintf("| ");
            DebugLogPrintf("|\\\n");
        } else if (nCol < nPrevCol) {
            for (int i = 0; i < nCol; i++)
                DebugLogPrintf("| ");
            DebugLogPrintf("|\n");
        }
        nPrevCol = nCol;
        for (int i = 0; i < nCol; i++)
            DebugLogPrintf("| ");

        CBlock block;
        // A block that cannot be read (logged) is shown with the header its entry holds and no transactions.
        if (!block.ReadFromDisk(pindex)) (void)block.ReadFromDisk(pindex, false);
        DebugLogPrintf("%d (%u,%u) %s  %08x  %s  mint %7s  tx %u", pindex->nBlockHeight, pindex->nFile,
                       pindex->nBlockPos, block.GetHash().ToString().c_str(), block.nBits,
                       FormatUtcDateTime("%x %H:%M:%S", block.nTime).c_str(),
                       FormatMoneyAmount(pindex->nMinted).c_str(), static_cast<unsigned int>(block.vtx.size()));
        if (RegisteredWallets().empty())
            DebugLogPrintf("\n");
        else
            for (CWalletInterface* pwallet : RegisteredWallets())
                pwallet->LogWalletForBlock(block);

        std::vector<CBlockIndexEntry*>& vNext = mapNext[pindex];
        for (size_t i = 0; i < vNext.size(); i++) {
            if (vNext[i]->pnextBest != nullptr) {
                std::swap(vNext[0], vNext[i]);
                break;
            }
        }
        for (size_t i = 0; i < vNext.size(); i++)
            vStack.emplace_back(nCol + static_cast<int>(i), vNext[i]);
    }
}
