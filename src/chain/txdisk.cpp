/*
 * Fetches one transaction by its absolute file offset, optionally leaving the file open for the
 * caller.
 */
#include "chain/txdisk.h"

#include "chain/blockfile.h"
#include "util/logging.h"
#include "util/streams.h"

#include <exception>

bool ReadFromDisk(CTransaction& tx, const CDiskTxPos& pos, FILE** pfileRet) {
    // filein owns the handle, so each early return below closes it; pos.nBlockPos plays no part.
    CAutoFile filein(OpenBlockFile(pos.nFile, 0, pfileRet != nullptr ? "rb+" : "rb"), STREAM_DISK,
                     CLIENT_VERSION_NUMBER);
    if (filein.IsNull()) return ReportError("CTransaction::ReadFromDisk() : OpenBlockFile failed");
    if (std::fseek(filein.Get(), pos.nTxPos, SEEK_SET) != 0)
        return ReportError("CTransaction::ReadFromDisk() : fseek failed");
    try {
        filein >> tx;
    } catch (const std::exception&) {
        return ReportError("%s() : deserialize or I/O error", "bool CTransaction::ReadFromDisk(CDiskTxPos, FILE**)");
    }
    if (pfileRet != nullptr) {
        // Reading moved the position past the transaction, so it is rewound before release() ends
        // filein's ownership.
        if (std::fseek(filein.Get(), pos.nTxPos, SEEK_SET) != 0)
            return ReportError("CTransaction::ReadFromDisk() : second fseek failed");
        *pfileRet = filein.release();
    }
    return true;
}
