// Start-up utilities over the chain: importing the blocks of a file in block-file format (-loadblock, the
// bootstrap file) and writing the block tree to the log.
//
// Import file: records anywhere in the file, with anything between them:
//   record := magic (4 bytes of pchNetMagic)  uint32 size (little-endian)  block (size bytes, serialized CBlock)
// The import finds each record by its magic, so junk between records and a damaged record cost only themselves.
#pragma once

#include <cstdint>
#include <cstdio>

// Bytes read per window of the magic search.
inline constexpr size_t IMPORT_SCAN_WINDOW = 65536;
// Sizes outside 1..IMPORT_MAX_BLOCK_SIZE are not read as a block.
inline constexpr uint32_t IMPORT_MAX_BLOCK_SIZE = 1000000;

struct CBlockImportResult {
    int nRecords = 0;           // records read as a block (a size in range and a block that deserialized)
    int nAccepted = 0;          // blocks that joined the block index; orphans left waiting do not count
    bool fStoppedEarly = false; // a stop request or the node's shutdown ended the import before the file's end
};

// Feeds every block found in the file to block acceptance as if no peer had sent it, holding cs_main. Takes the
// handle and closes it. Positions are 64-bit, so files of any size are scanned to their end. Stops at the next
// record once a stop is requested (fShutdownRequested) or the node shuts down (fNodeShutdown: the disk-space
// check of acceptance sets it).
CBlockImportResult ImportBlockFile(FILE* fileIn);
// The same; true when at least one block was accepted.
bool LoadExternalBlockFile(FILE* fileIn);

// Whether the import is asked to stop: fShutdownRequested or fNodeShutdown.
bool ImportStopAsked();

// From position nPos, the position just past the next complete magic; false when the file ends (or the import
// is asked to stop) first. Exposed for the fuzz target.
bool FindNextRecordStart(FILE* file, uint64_t& nPos);

// Writes the block tree, forks included, to the log as text art, the best-chain child of each block after the
// subtrees of its siblings. Takes cs_main.
void DumpBlockTree();
