/*
 * Builds, checks and names the records whose bytes the header's templates read and write.
 * Unserialize accepts any header bytes, so IsValid has to be called on the result before its
 * command or size is relied on. Inventory items translate between type numbers and names through
 * one shared table.
 */
#include "net/wirerecords.h"

#include "chain/chainparams.h"
#include "util/logging.h"

#include <cstring>
#include <stdexcept>

static_assert(MESSAGE_START_SIZE == NET_MAGIC_SIZE, "the header starts with the network magic");

namespace {

// Indexed by type number: MSG_TX (1) gives "tx" and MSG_BLOCK (2) gives "block". Slot 0 is null
// because no known type uses it, so check HasKnownType before indexing.
const char* const INV_TYPE_NAMES[] = {nullptr, "tx", "block"};

} // namespace

// ---- CMessageHeader ----

CMessageHeader::CMessageHeader() : nMessageSize(MESSAGE_SIZE_UNSET), nChecksum(0) {
    std::memcpy(pchMagic, pchNetMagic, MESSAGE_START_SIZE);
    std::memset(pchCommand, 0, COMMAND_SIZE);
    // A nonzero byte after a NUL breaks the padding rule, so IsValid refuses a default header even
    // once a size has been set.
    pchCommand[1] = 1;
}

CMessageHeader::CMessageHeader(const char* pszCommand, unsigned int nMessageSizeIn)
    : nMessageSize(nMessageSizeIn), nChecksum(0) {
    std::memcpy(pchMagic, pchNetMagic, MESSAGE_START_SIZE);
    std::memset(pchCommand, 0, COMMAND_SIZE);
    // A name of 12 or more characters fills the array and leaves no NUL, so pchCommand can't be
    // treated as a C string.
    for (size_t i = 0; i < COMMAND_SIZE && pszCommand[i] != 0; i++)
        pchCommand[i] = pszCommand[i];
}

std::string CMessageHeader::CommandName() const {
    // Testing the last byte first guarantees that strlen below finds a NUL inside the array.
    if (pchCommand[COMMAND_SIZE - 1] != 0) return std::string(pchCommand, COMMAND_SIZE);
    return std::string(pchCommand, std::strlen(pchCommand));
}

bool CMessageHeader::IsValid() const {
    if (std::memcmp(pchMagic, pchNetMagic, MESSAGE_START_SIZE) != 0) return false;
    for (size_t i = 0; i < COMMAND_SIZE; i++) {
        const unsigned char c = static_cast<unsigned char>(pchCommand[i]);
        // For "tx" the first NUL is at i = 2, and bytes 2 to 11 must then all be zero.
        if (c == 0) {
            // Only NULs may follow the first one.
            for (; i < COMMAND_SIZE; i++)
                if (pchCommand[i] != 0) return false;
            break;
        }
        if (c < COMMAND_CHAR_MIN || c > COMMAND_CHAR_MAX) return false;
    }
    // Checked last, so the name that goes to the log has already passed the printable test.
    if (nMessageSize > MAX_SIZE) {
        DebugLogPrintf("CMessageHeader::IsValid() : (%s, %u bytes) nMessageSize > MAX_SIZE\n", CommandName().c_str(),
                       nMessageSize);
        return false;
    }
    return true;
}

// ---- CInv ----

CInv::CInv() : type(0) {}

CInv::CInv(int32_t typeIn, const uint256& hashIn) : type(typeIn), hash(hashIn) {}

CInv::CInv(const std::string& strType, const uint256& hashIn) : hash(hashIn) {
    if (strType == INV_TYPE_NAMES[MSG_TX])
        type = MSG_TX;
    else if (strType == INV_TYPE_NAMES[MSG_BLOCK])
        type = MSG_BLOCK;
    else
        throw std::out_of_range(FormatString("CInv::CInv(string, uint256) : unknown type '%s'", strType.c_str()));
}

// Type decides before hash, so a transaction item sorts ahead of a block item whatever their
// hashes are.
bool operator<(const CInv& a, const CInv& b) { return a.type < b.type || (a.type == b.type && a.hash < b.hash); }

bool CInv::HasKnownType() const { return type == MSG_TX || type == MSG_BLOCK; }

const char* CInv::GetCommand() const {
    if (!HasKnownType()) throw std::out_of_range(FormatString("CInv::GetCommand() : type=%d unknown type", type));
    return INV_TYPE_NAMES[type];
}

std::string CInv::Format() const {
    return FormatString("%s %s", GetCommand(), hash.ToHex().substr(0, INV_FORMAT_HASH_DIGITS).c_str());
}

// Throws for an unknown type, as Format does; a default CInv has type 0 and is such a case.
void CInv::Print() const { DebugLogPrintf("CInv(%s)\n", Format().c_str()); }

// ---- CPeerAddress ----

CPeerAddress::CPeerAddress() { Reset(); }

CPeerAddress::CPeerAddress(const CService& service, uint64_t nServicesIn) : CService(service) {
    nServices = nServicesIn;
    nTime = PEER_ADDRESS_DEFAULT_TIME;
    nLastTry = 0;
}

void CPeerAddress::Reset() {
    CService::Clear();
    nServices = NODE_NETWORK;
    nTime = PEER_ADDRESS_DEFAULT_TIME;
    nLastTry = 0;
}
