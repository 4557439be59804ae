#include "chain/blockfile.h"

#include "chain/block.h"
#include "chain/blockindex.h"
#include "chain/catchingup.h"
#include "chain/chainparams.h"
#include "chain/difficulty.h"
#include "platform/files.h"
#include "util/logging.h"
#include "util/options.h"
#include "util/streams.h"

#include <cerrno>
#include <cstring>
#include <exception>

uint32_t nCurrentBlockFile = 1;

boost::filesystem::path BlockFilePath(uint32_t nFile) {
    return GetDataDirectory() / FormatString("blk%04u.dat", nFile);
}

FILE* OpenBlockFile(uint32_t nFile, uint32_t nBlockPos, const char* pszMode) {
    if (nFile == NO_BLOCK_FILE || nFile == NULL_BLOCK_FILE) return nullptr;
    FILE* file = std::fopen(BlockFilePath(nFile).string().c_str(), pszMode);
    if (file == nullptr) return nullptr;
    if (nBlockPos != 0 && std::strchr(pszMode, 'a') == nullptr && std::strchr(pszMode, 'w') == nullptr) {
        if (std::fseek(file, nBlockPos, SEEK_SET) != 0) {
            std::fclose(file);
            return nullptr;
        }
    }
    return file;
}

FILE* AppendBlockFile(uint32_t& nFileRet) {
    AssertLockHeld(cs_main);
    nFileRet = 0;
    for (;;) {
        FILE* file = OpenBlockFile(nCurrentBlockFile, 0, "ab");
        if (file == nullptr) return nullptr;
        if (std::fseek(file, 0, SEEK_END) != 0) {
            std::fclose(file);
            return nullptr;
        }
        const long nSize = std::ftell(file);
        if (nSize >= 0 && nSize < static_cast<long>(MAX_BLOCK_FILE_SIZE)) {
            nFileRet = nCurrentBlockFile;
            return file;
        }
        std::fclose(file);
        nCurrentBlockFile++;
    }
}

namespace {

int nAppendScopes GUARDED_BY(cs_main) = 0;
// The file the last append of a scope wrote to, flushed, and its number; null when none is kept.
FILE* fileAppendKept GUARDED_BY(cs_main) = nullptr;
uint32_t nFileAppendKept GUARDED_BY(cs_main) = 0;

void CloseKeptAppendFile() EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    if (fileAppendKept != nullptr) std::fclose(fileAppendKept);
    fileAppendKept = nullptr;
    nFileAppendKept = 0;
}

// AppendBlockFile, answered with the kept file while it is still the current one and below the size limit; the
// file it returns is the caller's. nSizeRet: the size of the kept file, just found; -1 for a file opened here.
FILE* TakeAppendFile(uint32_t& nFileRet, long& nSizeRet) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
    nSizeRet = -1;
    if (fileAppendKept != nullptr && nFileAppendKept == nCurrentBlockFile &&
        std::fseek(fileAppendKept, 0, SEEK_END) == 0) {
        const long nSize = std::ftell(fileAppendKept);
        if (nSize >= 0 && nSize < static_cast<long>(MAX_BLOCK_FILE_SIZE)) {
            FILE* file = fileAppendKept;
            fileAppendKept = nullptr;
            nFileRet = nFileAppendKept;
            nFileAppendKept = 0;
            nSizeRet = nSize;
            return file;
        }
    }
    // Full, no longer current, or unusable: AppendBlockFile decides from the file on disk.
    CloseKeptAppendFile();
    return AppendBlockFile(nFileRet);
}

} // namespace

CBlockFileAppendScope::CBlockFileAppendScope() {
    AssertLockHeld(cs_main);
    nAppendScopes++;
}

CBlockFileAppendScope::~CBlockFileAppendScope() {
    AssertLockHeld(cs_main);
    if (--nAppendScopes == 0) CloseKeptAppendFile();
}

bool CBlock::WriteToDisk(uint32_t& nFileRet, uint32_t& nBlockPosRet) const {
    AssertLockHeld(cs_main);
    long nKeptSize = -1;
    CAutoFile fileout(nAppendScopes > 0 ? TakeAppendFile(nFileRet, nKeptSize) : AppendBlockFile(nFileRet),
                      STREAM_DISK, CLIENT_VERSION_NUMBER);
    if (fileout.IsNull()) return ReportError("CBlock::WriteToDisk() : AppendBlockFile failed");

    // A full disk or an I/O error makes the stream throw as soon as the C library gives up on a write, which
    // for a block larger than its buffer is before the flush below: refused like a failed flush, never thrown
    // out to the block's sender.
    try {
        fileout.write(reinterpret_cast<const char*>(pchNetMagic), NET_MAGIC_SIZE);
        WriteLE(fileout, SerializedSize(STREAM_DISK));

        // An append stream asks the system for its end to tell its position; the kept file's end was just found.
        const long nPos = nKeptSize >= 0 ? nKeptSize + static_cast<long>(BLOCK_RECORD_HEADER_SIZE)
                                         : std::ftell(fileout.Get());
        if (nPos < 0) return ReportError("CBlock::WriteToDisk() : ftell failed");
        nBlockPosRet = static_cast<uint32_t>(nPos);

        fileout << *this;
    } catch (const std::exception& e) {
        const int nError = errno;
        return ReportError("CBlock::WriteToDisk() : writing the block to %s failed (%s: %s)",
                           BlockFilePath(nFileRet).filename().string().c_str(), e.what(), std::strerror(nError));
    }

    // The caller indexes the block at this position once we return true, so a block that did not reach the file
    // (a failed flush or commit: a full disk, an I/O error) must be reported rather than indexed.
    if (std::fflush(fileout.Get()) != 0) return ReportError("CBlock::WriteToDisk() : fflush failed");
    // While catching up, blocks come fast and the stream flush has to do for all but every 500th height.
    if (!IsCatchingUp() || (nBestHeight + 1) % BLOCK_COMMIT_INTERVAL_CATCHING_UP == 0) {
        if (!platform::CommitFile(fileout.Get())) return ReportError("CBlock::WriteToDisk() : CommitFile failed");
    }
    if (nAppendScopes > 0) {
        CloseKeptAppendFile();
        nFileAppendKept = nFileRet;
        fileAppendKept = fileout.release();
    }
    return true;
}

bool CBlock::ReadFromDisk(uint32_t nFile, uint32_t nBlockPos, bool fReadTransactions) {
    Reset();
    const int nKind = fReadTransactions ? STREAM_DISK : (STREAM_DISK | STREAM_HEADER_ONLY);
    CAutoFile filein(OpenBlockFile(nFile, nBlockPos, "rb"), nKind, CLIENT_VERSION_NUMBER);
    if (filein.IsNull()) return ReportError("CBlock::ReadFromDisk() : OpenBlockFile failed");
    try {
        filein >> *this;
    } catch (const std::exception&) {
        return ReportError("%s() : deserialize or I/O error",
                           "bool CBlock::ReadFromDisk(unsigned int, unsigned int, bool)");
    }
    if (fReadTransactions && !IsStakeBlock() && !CheckProofOfWork(GetHash(), nBits))
        return ReportError("CBlock::ReadFromDisk() : errors in block header");
    return true;
}

bool CBlock::ReadFromDisk(const CBlockIndexEntry* pindex, bool fReadTransactions) {
    if (!fReadTransactions) {
        Reset();
        nVersion = pindex->nVersion;
        hashPrevBlock = pindex->pprev != nullptr ? pindex->pprev->BlockHash() : uint256();
        hashMerkleRoot = pindex->hashMerkleRoot;
        nTime = pindex->nTime;
        nBits = pindex->nBits;
        nNonce = pindex->nNonce;
        return true;
    }
    if (!ReadFromDisk(pindex->nFile, pindex->nBlockPos, true)) return false;
    if (GetHash() != pindex->BlockHash()) return ReportError("CBlock::ReadFromDisk() : GetHash() doesn't match index");
    return true;
}
