// The three small records of every peer conversation: the message header, the inventory item and the peer
// address record (which the address file stores too).
//
// Grammar (integers little-endian unless marked big-endian):
//   message_header := magic[4] command[12] size:uint32 checksum:uint32                            24 bytes
//       magic    := the network's four bytes (chain parameters)
//       command  := ASCII name padded with NULs; a 12-character name has no NUL
//       checksum := the first 4 bytes of the double SHA-256 of the payload, read as a uint32
//   inventory_item := type:int32 hash:uint256                                                    36 bytes
//       type     := 1 transaction | 2 block
//   peer_address := [version:int32] [time:uint32] services:uint64 address[16] port:uint16 big-endian
//       version  := the stream's version; present in disk streams only, and ignored when read
//       time     := present in disk streams, and in other streams of version PEER_ADDRESS_TIME_VERSION or
//                   higher that are not hashing streams
// So a peer address record is 34 bytes on disk, 30 in network messages of version 31402 and above, and 26
// otherwise (hashing streams, and the two addresses of "version", written before the version is agreed).
#pragma once

#include "net/netaddr.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t MESSAGE_START_SIZE = 4;
inline constexpr size_t COMMAND_SIZE = 12;
inline constexpr size_t MESSAGE_SIZE_OFFSET = MESSAGE_START_SIZE + COMMAND_SIZE;  // 16
inline constexpr size_t CHECKSUM_OFFSET = MESSAGE_SIZE_OFFSET + sizeof(uint32_t); // 20
inline constexpr size_t MESSAGE_HEADER_SIZE = CHECKSUM_OFFSET + sizeof(uint32_t); // 24
// Bytes of a command text that may appear before its terminating NUL.
inline constexpr unsigned char COMMAND_CHAR_MIN = 32;
inline constexpr unsigned char COMMAND_CHAR_MAX = 126;
// Size of an unfinished header: no payload has been measured yet.
inline constexpr uint32_t MESSAGE_SIZE_UNSET = 0xFFFFFFFF;

class CMessageHeader {
public:
    // The current network's magic, the command bytes 00 01 00 .. 00, size MESSAGE_SIZE_UNSET, checksum 0: a
    // header that fails IsValid until it is filled in.
    CMessageHeader();
    // The current network's magic, the command cut to COMMAND_SIZE characters and padded with NULs, the size,
    // checksum 0.
    CMessageHeader(const char* pszCommand, unsigned int nMessageSizeIn);

    // All 12 bytes when the last one is not NUL, else the bytes before the first NUL.
    std::string CommandName() const;
    // The magic is the current network's, the command is printable ASCII followed only by NULs, and the size
    // is at most MAX_SIZE (a larger size is logged).
    bool IsValid() const;

    template <typename Stream> void Serialize(Stream& s) const {
        s.write(reinterpret_cast<const char*>(pchMagic), MESSAGE_START_SIZE);
        s.write(pchCommand, COMMAND_SIZE);
        WriteLE(s, nMessageSize);
        WriteLE(s, nChecksum);
    }
    template <typename Stream> void Unserialize(Stream& s) {
        s.read(reinterpret_cast<char*>(pchMagic), MESSAGE_START_SIZE);
        s.read(pchCommand, COMMAND_SIZE);
        nMessageSize = ReadLE<uint32_t>(s);
        nChecksum = ReadLE<uint32_t>(s);
    }

    unsigned char pchMagic[MESSAGE_START_SIZE];
    char pchCommand[COMMAND_SIZE];
    uint32_t nMessageSize;
    uint32_t nChecksum;
};

// Inventory item types.
inline constexpr int32_t MSG_TX = 1;
inline constexpr int32_t MSG_BLOCK = 2;
// Hex digits of the hash that CInv::Format shows.
inline constexpr size_t INV_FORMAT_HASH_DIGITS = 20;

class CInv {
public:
    CInv();
    CInv(int32_t typeIn, const uint256& hashIn);
    // "tx" or "block", exactly; any other name throws std::out_of_range.
    CInv(const std::string& strType, const uint256& hashIn);

    friend bool operator<(const CInv& a, const CInv& b);

    bool HasKnownType() const;
    // "tx" or "block"; throws std::out_of_range for any other type.
    const char* GetCommand() const;
    // The type name and the first 20 hex digits of the hash; throws as GetCommand does.
    std::string Format() const;
    void Print() const;

    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.type, obj.hash); }

    int32_t type;
    uint256 hash;
};

// Service bit of a peer that serves the whole block chain.
inline constexpr uint64_t NODE_NETWORK = 1;
// Protocol version from which network messages carry the time of a peer address.
inline constexpr int PEER_ADDRESS_TIME_VERSION = 31402;
// Time of an address nobody has seen yet (1973-03-03).
inline constexpr uint32_t PEER_ADDRESS_DEFAULT_TIME = 100000000;

class CPeerAddress : public CService {
public:
    CPeerAddress();
    explicit CPeerAddress(const CService& service, uint64_t nServicesIn = NODE_NETWORK);

    // The defaults: zero address and port, NODE_NETWORK, PEER_ADDRESS_DEFAULT_TIME, never tried.
    void Reset();

    template <typename Stream> void WriteTo(Stream& s, int nKind, int nVersion) const {
        if (nKind & STREAM_DISK) WriteLE(s, static_cast<int32_t>(nVersion));
        if (HasTime(nKind, nVersion)) WriteLE(s, nTime);
        WriteLE(s, nServices);
        s.write(reinterpret_cast<const char*>(ip), NET_ADDR_SIZE);
        const unsigned char portBytes[2] = {static_cast<unsigned char>(port >> 8),
                                            static_cast<unsigned char>(port & 0xff)};
        s.write(reinterpret_cast<const char*>(portBytes), sizeof(portBytes));
    }
    // Resets the record, then reads the fields the kind and version say are present; absent fields keep their
    // defaults. A stream that ends early throws its end-of-data failure.
    template <typename Stream> void ReadFrom(Stream& s, int nKind, int nVersion) {
        Reset();
        if (nKind & STREAM_DISK) (void)ReadLE<int32_t>(s);
        if (HasTime(nKind, nVersion)) nTime = ReadLE<uint32_t>(s);
        nServices = ReadLE<uint64_t>(s);
        s.read(reinterpret_cast<char*>(ip), NET_ADDR_SIZE);
        unsigned char portBytes[2];
        s.read(reinterpret_cast<char*>(portBytes), sizeof(portBytes));
        port = static_cast<unsigned short>(portBytes[0] << 8 | portBytes[1]);
    }
    template <typename Stream> void Serialize(Stream& s) const { WriteTo(s, s.GetKind(), s.GetVersion()); }
    template <typename Stream> void Unserialize(Stream& s) { ReadFrom(s, s.GetKind(), s.GetVersion()); }

    uint64_t nServices;
    uint32_t nTime;
    int64_t nLastTry; // in memory only

private:
    static bool HasTime(int nKind, int nVersion) {
        return (nKind & STREAM_DISK) || (nVersion >= PEER_ADDRESS_TIME_VERSION && !(nKind & STREAM_HASHING));
    }
};
