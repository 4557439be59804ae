#include "mining/blockimport.h"

#include "chain/block.h"
#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/headerhashahead.h"
#include "chain/notifications.h"
#include "mining/blocksubmit.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/streams.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "util/version.h"
#include "util/workerpool.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <sys/types.h>

static_assert(sizeof(off_t) == 8, "import positions need 64-bit file offsets");

namespace {

// The C library seeks on the system even to where the stream stands, and the import does so several times per
// record. Such a seek would change only the end flag (it clears it), so it is left out while that flag is clear.
bool SeekTo(FILE* file, uint64_t nPos) {
    if (feof(file) == 0) {
        const off_t nAt = ftello(file);
        if (nAt >= 0 && static_cast<uint64_t>(nAt) == nPos) return true;
    }
    return fseeko(file, static_cast<off_t>(nPos), SEEK_SET) == 0;
}

// Headers hashed ahead of acceptance at a time, together on the workers.
constexpr size_t IMPORT_HASH_AHEAD_BLOCKS = 256;

// Reads the headers of the records that follow one another without a gap from the size field at nPos on, up to
// IMPORT_HASH_AHEAD_BLOCKS of them, and returns where the records read end (the next size field, or the first
// byte that is not a record's start). Reads only sizes, magic bytes and headers, and leaves the file without an
// error or end flag: the import then reads as if nothing had read ahead.
uint64_t ReadHeadersAhead(FILE* file, uint64_t nPos, std::vector<BlockHeaderBytes>& vHeaders) {
    vHeaders.clear();
    if (ferror(file) != 0) return nPos; // the import ends with the record at nPos
    unsigned char size[sizeof(uint32_t)];
    unsigned char magic[NET_MAGIC_SIZE];
    BlockHeaderBytes header;
    while (vHeaders.size() < IMPORT_HASH_AHEAD_BLOCKS && SeekTo(file, nPos) &&
           fread(size, 1, sizeof(size), file) == sizeof(size)) {
        const uint32_t nSize = uint32_t{size[0]} | uint32_t{size[1]} << 8 | uint32_t{size[2]} << 16 |
                               uint32_t{size[3]} << 24; // little-endian, as the import reads it
        if (nSize < BLOCK_HEADER_SIZE || nSize > IMPORT_MAX_BLOCK_SIZE ||
            fread(header.data(), 1, header.size(), file) != header.size())
            break;
        vHeaders.push_back(header);
        nPos += sizeof(size) + nSize;
        if (!SeekTo(file, nPos) || fread(magic, 1, sizeof(magic), file) != sizeof(magic) ||
            std::memcmp(magic, pchNetMagic, sizeof(magic)) != 0)
            break;
        nPos += sizeof(magic);
    }
    clearerr(file);
    return nPos;
}

// The headers of the window after the one being accepted, hashed on the workers' own threads meanwhile; the
// hashes are known once Finish has returned. Only for a pool with threads of its own: the importing thread is
// busy accepting blocks.
struct CWindowHashedAhead {
    const uint64_t nFrom; // the window's first size field
    const uint64_t nTo;   // and where its records end
    const bool fFull;     // IMPORT_HASH_AHEAD_BLOCKS records: the file may go on with the next window
    CHeaderHashesAhead hashes;

    CWindowHashedAhead(CWorkerPool& pool, std::vector<BlockHeaderBytes> vHeadersIn, uint64_t nFromIn, uint64_t nToIn)
        : nFrom(nFromIn), nTo(nToIn), fFull(vHeadersIn.size() == IMPORT_HASH_AHEAD_BLOCKS),
          hashes(pool, std::move(vHeadersIn)) {}
    void Finish() { hashes.Finish(); }
};

} // namespace

bool ImportStopAsked() { return fShutdownRequested || fNodeShutdown; }

bool FindNextRecordStart(FILE* file, uint64_t& nPos) {
    if (ImportStopAsked()) return false;
    // In a well-formed file every record starts right where the previous one ended: a few bytes tell, where a
    // window would read 64 KiB for every record. The window's rule that more than 8 bytes must be left at nPos
    // holds here too, so the answer is the window's own.
    {
        unsigned char head[9];
        if (!SeekTo(file, nPos)) return false;
        if (fread(head, 1, sizeof(head), file) == sizeof(head) && std::memcmp(head, pchNetMagic, NET_MAGIC_SIZE) == 0) {
            nPos += NET_MAGIC_SIZE;
            return true;
        }
    }
    std::vector<unsigned char> buf(IMPORT_SCAN_WINDOW);
    while (!ImportStopAsked()) {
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

CBlockImportResult ImportBlockFile(FILE* fileIn) {
    const int64_t nStart = GetTimeMillisecs();
    CBlockImportResult result;
    {
        LOCK(cs_main);
        // Blocks join the index only here while cs_main is held, whether their record was accepted at once or
        // as the parent of orphans that came before it; an orphan alone is not imported.
        const size_t nIndexedBefore = mapBlockIndex.size();
        // The blocks go one after another into the same block file.
        CBlockFileAppendScope appendScope;
        try {
            CAutoFile file(fileIn, STREAM_DISK, CLIENT_VERSION_NUMBER);
            uint64_t nPos = 0;
            uint64_t nHashedTo = 0;
            // The headers of a window of records are hashed together before its blocks are accepted; with
            // threads in the pool, those of the next window are hashed there while this one's are accepted.
            const std::shared_ptr<CWorkerPool> pool = ValidationWorkers();
            const bool fHashAhead = pool->Concurrency() > 1;
            std::unique_ptr<CWindowHashedAhead> pahead;
            std::vector<BlockHeaderBytes> vHeaders;
            while (!file.IsNull()) {
                // A low-disk refusal stops the node (fNodeShutdown) as a stop request does: the records after
                // it would only become orphans.
                if (ImportStopAsked()) {
                    result.fStoppedEarly = true;
                    break;
                }
                if (!FindNextRecordStart(file.Get(), nPos)) {
                    result.fStoppedEarly = ImportStopAsked();
                    break;
                }
                if (nPos >= nHashedTo) {
                    bool fFull = false;
                    if (pahead != nullptr && pahead->nFrom == nPos) {
                        pahead->Finish();
                        nHashedTo = pahead->nTo;
                        fFull = pahead->fFull;
                    } else {
                        // The first window, any window on a pool without threads, and one that does not begin
                        // where the window read ahead begins (after a refused record or junk): hashed here.
                        pahead.reset();
                        nHashedTo = ReadHeadersAhead(file.Get(), nPos, vHeaders);
                        fFull = vHeaders.size() == IMPORT_HASH_AHEAD_BLOCKS;
                        HashBlockHeaders(vHeaders);
                    }
                    pahead.reset();
                    if (fHashAhead && fFull) {
                        const uint64_t nAheadTo = ReadHeadersAhead(file.Get(), nHashedTo, vHeaders);
                        if (!vHeaders.empty())
                            pahead =
                                std::make_unique<CWindowHashedAhead>(*pool, std::move(vHeaders), nHashedTo, nAheadTo);
                    }
                }
                if (!SeekTo(file.Get(), nPos)) break;
                uint32_t nSize = 0;
                file >> nSize;
                if (nSize > 0 && nSize <= IMPORT_MAX_BLOCK_SIZE) {
                    CBlock block;
                    file >> block;
                    result.nRecords++;
                    if (SubmitBlock(block)) nPos += uint64_t(nSize) + sizeof(nSize);
                }
                // A refused record leaves nPos at its size field, so the next scan starts inside it.
                if (ferror(file.Get()) != 0) break;
            }
        } catch (const std::exception&) {
            DebugLogPrintf("%s() : Deserialize or I/O error caught during load\n", "bool LoadExternalBlockFile(FILE*)");
        }
        result.nAccepted = static_cast<int>(mapBlockIndex.size() - nIndexedBefore);
    }
    DebugLogPrintf("Loaded %i blocks from external file in %dms\n", result.nAccepted,
                   static_cast<int>(GetTimeMillisecs() - nStart));
    return result;
}

bool LoadExternalBlockFile(FILE* fileIn) { return ImportBlockFile(fileIn).nAccepted > 0; }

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
