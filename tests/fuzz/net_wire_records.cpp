// Hostile bytes as the wire records of a peer conversation: message headers, inventory vectors and peer
// address records under each stream kind and version. A reader may only fail with std::ios_base::failure;
// whatever reads back must write back as exactly the bytes it consumed (a disk address record apart from its
// leading version).
//
// Input: selector byte (bits 0-1: record, bits 2-3: stream form), then the record bytes.
#include "fuzzdatadir.h"

#include "net/wirerecords.h"

#include "chain/chainparams.h"
#include "util/streams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void Check(bool f) {
    if (!f) std::abort();
}

struct CStreamForm {
    int nKind;
    int nVersion;
};
const CStreamForm FORMS[] = {
    {STREAM_DISK, CLIENT_VERSION_NUMBER},
    {STREAM_NETWORK, NODE_PROTOCOL_VERSION},
    {STREAM_NETWORK, PEER_ADDRESS_TIME_VERSION - 1},
    {STREAM_HASHING, NODE_PROTOCOL_VERSION},
};

// Reads one T; when that works, writing it again must give the consumed bytes, apart from the first
// nRewrittenPrefix bytes (a stored version that the reader drops and the writer takes from the stream).
template <typename T, typename F>
void ReadAndRewrite(const std::string& strBytes, const CStreamForm& form, F inspect, size_t nRewrittenPrefix = 0) {
    CDataStream s(strBytes, form.nKind, form.nVersion);
    T obj;
    try {
        s >> obj;
    } catch (const std::ios_base::failure&) {
        return;
    }
    const size_t nConsumed = strBytes.size() - s.size();
    CDataStream out(form.nKind, form.nVersion);
    out << obj;
    const std::string strOut = out.UnreadBytes();
    Check(strOut.size() == nConsumed && nConsumed >= nRewrittenPrefix);
    Check(strOut.substr(nRewrittenPrefix) == strBytes.substr(nRewrittenPrefix, nConsumed - nRewrittenPrefix));
    inspect(obj);
}

void InspectHeader(const CMessageHeader& hdr) {
    const bool fValid = hdr.IsValid();
    const std::string strName = hdr.CommandName();
    Check(strName.size() <= COMMAND_SIZE);
    // A valid header's command is printable and rebuilds the same command bytes.
    if (fValid) {
        for (char c : strName)
            Check(c >= 32 && c <= 126);
        CMessageHeader rebuilt(strName.c_str(), hdr.nMessageSize);
        Check(std::string(rebuilt.pchCommand, COMMAND_SIZE) == std::string(hdr.pchCommand, COMMAND_SIZE));
    }
}

void InspectInventory(const std::vector<CInv>& vInv) {
    for (const CInv& inv : vInv) {
        try {
            const std::string strText = inv.Format();
            Check(inv.HasKnownType());
            Check(CInv(std::string(inv.GetCommand()), inv.hash).type == inv.type);
        } catch (const std::out_of_range&) {
            Check(!inv.HasKnownType());
        }
    }
}

void InspectPeerAddress(const CPeerAddress& addr) {
    Check(addr.nLastTry == 0);
    (void)addr.FormatIpPort();
    (void)addr.GroupKey();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Oversized headers are logged: into a throw-away data directory.
    FuzzDataDir();
    SelectChainParameters(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string strBytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const CStreamForm& form = FORMS[(data[0] >> 2) & 3];
    switch (data[0] & 3) {
    case 0:
        ReadAndRewrite<CMessageHeader>(strBytes, form, InspectHeader);
        break;
    case 1:
        ReadAndRewrite<std::vector<CInv>>(strBytes, form, InspectInventory);
        break;
    default:
        // A disk record starts with the version of the stream that wrote it.
        ReadAndRewrite<CPeerAddress>(strBytes, form, InspectPeerAddress, (form.nKind & STREAM_DISK) ? 4 : 0);
        break;
    }
    return 0;
}
