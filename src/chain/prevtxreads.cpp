/*
 * Serves repeated transaction reads from memory where it can. The reader first tries the aligned
 * window around the position and falls back to the open file when that window lacks the whole
 * transaction. The file, its number and the windows form one state: after a change of file or a
 * failed read, the next read starts with empty windows. The cache lookups search only what was
 * added earlier and read nothing from disk.
 */
#include "chain/prevtxreads.h"

#include "chain/blockfile.h"
#include "util/serialize.h"
#include "util/version.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

const CDiskTxPos POOL_POSITION(1, 1, 1);

namespace {

// Bytes in memory read as a block file stream reads the file.
class CWindowReader {
public:
    CWindowReader(const char* pBegin, const char* pEndIn) : p(pBegin), pEnd(pEndIn) {}
    CWindowReader& read(char* pOut, size_t n) {
        if (static_cast<size_t>(pEnd - p) < n) ThrowStreamFailure("CWindowReader::read : end of window");
        std::memcpy(pOut, p, n);
        p += n;
        return *this;
    }
    template <typename T> CWindowReader& operator>>(T& obj) {
        ::Unserialize(*this, obj);
        return *this;
    }
    // The same kind and version as the file stream opened in Read, so an object decodes alike from
    // either source.
    int GetKind() const { return STREAM_DISK; }
    int GetVersion() const { return CLIENT_VERSION_NUMBER; }

private:
    const char* p;
    const char* pEnd;
};

} // namespace

const CBlockFileTxReader::Window* CBlockFileTxReader::WindowAt(uint32_t nPos) {
    // With 16384-byte windows, position 40000 falls in the window that starts at 32768, at offset
    // 7232.
    const uint32_t nStart = nPos - nPos % WINDOW_SIZE;
    Window* pLeastUsed = &windows[0];
    for (Window& window : windows) {
        if (window.nSize != 0 && window.nStart == nStart) {
            window.nLastUse = ++nUses;
            return &window;
        }
        if (window.nLastUse < pLeastUsed->nLastUse) pLeastUsed = &window;
    }
    Window& window = *pLeastUsed;
    if (!window.pch) window.pch.reset(new char[WINDOW_SIZE]); // not cleared: only what is read is looked at
    size_t nRead = 0;
    if (std::fseek(file->Get(), static_cast<long>(nStart), SEEK_SET) == 0)
        nRead = std::fread(window.pch.get(), 1, WINDOW_SIZE, file->Get());
    // Stored even when zero: the buffer may already be overwritten, and size 0 keeps its old
    // nStart from matching.
    window.nSize = nRead;
    if (nRead == 0) return nullptr;
    window.nStart = nStart;
    window.nLastUse = ++nUses;
    return &window;
}

bool CBlockFileTxReader::Read(const CDiskTxPos& pos, CTransaction& tx) {
    if (!file || nFile != pos.nFile) {
        file = std::make_unique<CAutoFile>(OpenBlockFile(pos.nFile, 0, "rb"), STREAM_DISK, CLIENT_VERSION_NUMBER);
        nFile = pos.nFile;
        for (Window& window : windows)
            window.nSize = 0;
    }
    if (!file->IsNull()) {
        const Window* pwindow = WindowAt(pos.nTxPos);
        const size_t nOffset = pos.nTxPos - (pwindow != nullptr ? pwindow->nStart : 0);
        // A window loaded near the end of the file can stop short of the position, which is then
        // read from the file.
        if (pwindow != nullptr && nOffset < pwindow->nSize) {
            try {
                CWindowReader reader(pwindow->pch.get() + nOffset, pwindow->pch.get() + pwindow->nSize);
                reader >> tx;
                return true;
            } catch (const std::exception&) {
                // Not whole inside the window: the file's own read below decides.
            }
        }
    }
    bool fRead = !file->IsNull() && std::fseek(file->Get(), pos.nTxPos, SEEK_SET) == 0;
    if (fRead) {
        try {
            *file >> tx;
        } catch (const std::exception&) {
            fRead = false;
        }
    }
    // Without a file the next Read opens one and empties the windows, even for the same file
    // number.
    if (!fRead) file.reset();
    return fRead;
}

const CTxIndexEntry* CPrevTxCache::FindIndexEntry(const uint256& hashTx) const {
    const auto it = mapIndex.find(hashTx);
    return it != mapIndex.end() ? &it->second : nullptr;
}

const CFetchedTx* CPrevTxCache::FindTx(const uint256& hashTx, const CDiskTxPos& pos) const {
    const auto it = mapTxs.find(hashTx);
    // The position has to match too: an id stored under another position counts as not found.
    return it != mapTxs.end() && it->second.first == pos ? &it->second.second : nullptr;
}
