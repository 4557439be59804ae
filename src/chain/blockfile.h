// Block files: every accepted block is appended once to "blk%04u.dat" in the network-specific data directory and
// read back by position.
//
// File grammar (integers little-endian; no file header, nothing between records):
//   file   := record*
//   record := magic[4] uint32 size block[size]
//   magic  := pchNetMagic of the network (f2 f4 f9 fb main, 02 04 05 0d test)
//   block  := the block serialized with kind STREAM_DISK, version CLIENT_VERSION_NUMBER (chain/block.h)
// A block's position is (file number, offset of its first header byte = record offset + 8). File numbers start at
// 1; 0 and 0xFFFFFFFF are never block files. A file takes new records while its size is below
// MAX_BLOCK_FILE_SIZE, tested before each append, so it ends with at most one record past that size.
#pragma once

#include "chain/chainstate.h"

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// 2,097,152,000 bytes: every offset stays within a signed 32-bit file position.
inline constexpr uint32_t MAX_BLOCK_FILE_SIZE = 0x7D000000;
// Bytes before a block in its record: the network magic (4) and the block's size (4).
inline constexpr uint32_t BLOCK_RECORD_HEADER_SIZE = 4 + 4;
// File numbers that never name a block file; the second is also a null transaction position's file.
inline constexpr uint32_t NO_BLOCK_FILE = 0;
inline constexpr uint32_t NULL_BLOCK_FILE = 0xFFFFFFFF;
// While catching up only the blocks of heights that are a multiple of this are committed to disk.
inline constexpr int BLOCK_COMMIT_INTERVAL_CATCHING_UP = 500;

// Number of the file that takes new records: 1 at start, raised only by AppendBlockFile, never stored.
extern uint32_t nCurrentBlockFile GUARDED_BY(cs_main);

// GetDataDirectory() / "blk%04u.dat".
boost::filesystem::path BlockFilePath(uint32_t nFile);

// Opens a block file with a C library mode ("rb", "rb+", "ab") and, for a read mode and a non-zero offset, seeks
// there. None for the file numbers 0 and 0xFFFFFFFF (without touching the disk) and on any failure; nothing is
// logged. The caller owns the file.
FILE* OpenBlockFile(uint32_t nFile, uint32_t nBlockPos, const char* pszMode);

// Opens the current block file for appending, moving on to the next number while the current one is full. Sets
// nFileRet to the file's number (0 when none could be opened). Under cs_main.
FILE* AppendBlockFile(uint32_t& nFileRet) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// While one of these lives, block writes keep the file they appended to open for the next block instead of opening
// and closing it for each one: for runs of many appends, such as an import or a peer's run of block messages. Each
// append still finds the file's end and tests its size as AppendBlockFile does, and flushes and commits as before;
// a write that fails closes the file, so the next one opens it afresh. The file is closed when the last scope ends.
// Made and ended under cs_main. A scope may outlive one hold of the lock: the kept file is only ever touched under
// cs_main, by whichever thread writes a block while a scope lives.
class CBlockFileAppendScope {
public:
    CBlockFileAppendScope() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    ~CBlockFileAppendScope() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    CBlockFileAppendScope(const CBlockFileAppendScope&) = delete;
    CBlockFileAppendScope& operator=(const CBlockFileAppendScope&) = delete;
};
