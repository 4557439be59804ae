// Cutting the bytes a peer sends into messages.
//
// Grammar of the byte stream of a connection, in both directions:
//   connection := message*
//   message    := header payload
//   header     := magic[4] command[12] size:uint32 checksum[4]                  24 bytes (net/wirerecords.h)
//   payload    := byte*size                                                     size <= MAX_SIZE (33,554,432)
//       checksum := the first 4 bytes of the double SHA-256 of the payload; 5D F6 E0 E2 for an empty one
// Nothing separates two messages, and a read from the socket may end anywhere inside one. Framing looks only at
// the size; the magic, the command and the checksum are judged by the message processing that takes the
// complete messages.
#pragma once

#include "net/wirerecords.h"
#include "util/streams.h"

#include <cstddef>
#include <cstdint>

// The checksum field of a header for these payload bytes: the first four digest bytes, read little-endian.
uint32_t MessageChecksum(const char* pch, size_t nLen);

// One message on its way in: header bytes first, then, once the header is whole, the payload in a buffer that
// grows with the bytes that arrive, up to the declared size. Both buffers are wiped when their memory goes
// (CSerializeData), a grown-out one included.
class CReceivedNetMessage {
public:
    bool fInData;         // the header is whole and the payload is being received
    CDataStream ssHeader; // the 24 header bytes as they arrive
    CMessageHeader hdr;   // the decoded header; the empty form until the header is whole
    uint32_t nHeaderPos;  // header bytes received (0..24)
    CDataStream vRecv;    // the payload bytes received so far; the whole payload once complete
    uint32_t nDataPos;    // payload bytes received
    int64_t nTime;        // microseconds: when the message became complete; 0 until then
    // Set once the message processing has looked at the complete message as it arrived (CNetMessageHandler::
    // MessagesArrived), and the number it gave the message then, if any (0: none).
    bool fArrivalSeen = false;
    uint64_t nArrivalWork = 0;

    // Both streams of the kind and version given (the peer's receive version).
    CReceivedNetMessage(int nKind, int nVersion);

    // Whole: header and every payload byte have arrived.
    bool IsComplete() const { return fInData && nDataPos == hdr.nMessageSize; }
    void SetVersion(int nVersion);

    // Take up to nBytes; the number taken, or -1 when the header just completed announces more than MAX_SIZE.
    int ReadHeaderBytes(const char* pch, unsigned int nBytes);
    // Take up to nBytes of the payload, no byte beyond its end; the number taken.
    int ReadPayloadBytes(const char* pch, unsigned int nBytes);
};
