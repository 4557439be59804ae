// The address file "peers.dat": the address manager's whole state, written under a temporary name that then
// replaces the old file (every 10 minutes and at shutdown), and read once at start-up.
//
// Grammar (integers little-endian; records as a disk stream of version PEERS_FILE_VERSION writes them):
//   peers_file  := magic[4] body checksum[32]
//       magic     := the current network's (f2 f4 f9 fb main, 02 04 05 0d test), so that the other network's
//                    file is refused
//       checksum  := double SHA-256 of magic and body
//   body        := format:uint8 key:byte_vector nNew:int32 nTried:int32 nBuckets:int32
//                  entry*nNew entry*nTried bucket_list*nBuckets
//       format    := 0; ignored when read
//       key       := the bucket key, normally 0x20 and 32 bytes
//       nBuckets  := 256 (ADDRMAN_NEW_BUCKET_COUNT); with any other value the reader puts each new entry into
//                    the new bucket of its own source and reads past the lists
//   entry       := peer_address source[16] nLastSuccess:int64 nAttempts:int32                     62 bytes
//       peer_address := version:int32 time:uint32 services:uint64 address[16] port:uint16 big-endian
//                       (34 bytes, net/wirerecords.h); the version is ignored when read
//       source    := address bytes of the peer that announced the address
//   bucket_list := count:int32 index:int32*count
//       the list of new bucket 0, 1, ...: indexes into the new entries, which are numbered 0, 1, ... in the
//       order written (the manager's ids are renumbered on every write: new entries first, in id order)
//
// An empty manager's file is 4 + 1 + 33 + 12 + 256 x 4 + 32 = 1,106 bytes.
//
// The reader refuses a body that does not hold together instead of building a manager whose invariants are
// broken (a negative count, or a new count above the entries present, would leave PickAddress searching empty
// buckets for ever): counts must be non-negative and fit in the bytes that follow, and no address may appear
// twice. New entries that no bucket list names are dropped, and tried entries beyond a full bucket are lost; the
// counts follow.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstddef>

// Version of the disk stream of the file; the entries record it and the reader ignores it.
inline constexpr int PEERS_FILE_VERSION = 2010002;
inline constexpr char PEERS_FILE_NAME[] = "peers.dat";
// The temporary name: the file name and four hex digits of a random 16-bit number.
inline constexpr char PEERS_FILE_TEMP_FORMAT[] = "peers.dat.%04x";

inline constexpr size_t PEERS_FILE_MAGIC_SIZE = 4;
inline constexpr size_t PEERS_FILE_CHECKSUM_SIZE = 32;
inline constexpr unsigned char PEERS_FILE_FORMAT = 0;
// Bytes of one entry, and of one bucket count or index.
inline constexpr size_t PEERS_FILE_ENTRY_SIZE = 62;
inline constexpr size_t PEERS_FILE_INT_SIZE = 4;

// Where the address file lives: "peers.dat" in the network-specific data directory.
class CPeersFile {
public:
    CPeersFile();

    boost::filesystem::path pathPeersFile;
};
