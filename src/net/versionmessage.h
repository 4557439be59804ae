// The "version" message that opens every connection, and the nonce that reveals a connection to ourselves.
//
// Payload, as sent (integers little-endian). The send stream's version is still the initial 209 then, so both
// addresses are written without their time field:
//   version      := protocol:int32 services:uint64 time:int64 addr_peer addr_own nonce:uint64 subver start:int32
//       protocol  := NODE_PROTOCOL_VERSION (60013)
//       services  := nLocalServices
//       time      := the network-adjusted time for an inbound peer, the local clock otherwise
//       addr_peer := services:uint64 address[16] port:uint16 big-endian                      26 bytes
//                    the peer's address when routable and not a configured proxy, else 0.0.0.0:0 with services 1
//       addr_own  := the same layout: BestLocalAddressFor the peer, or 0.0.0.0:0 with services 0
//       nonce     := 8 fresh random bytes
//       subver    := compact_size(len) byte*len, the user agent "/Tovalint:2.1.0.2/"
//       start     := the best height (-1 before any block)
#pragma once

#include <atomic>
#include <cstdint>

// The nonce of the last version message sent; the version handler compares a received one with it.
extern std::atomic<uint64_t> nLocalHostNonce;
