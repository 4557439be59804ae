/*
 * Builds the debug texts of transactions, computes their id, recognises their two special kinds
 * and works out serialized sizes. The texts nest: a transaction asks its inputs and outputs to
 * describe themselves, and an input asks its outpoint. The sizes are added up from fixed field
 * widths and script lengths, so they hold only while those constants match the fields the types
 * serialize.
 */
#include "script/txtypes.h"

#include "crypto/hash.h"
#include "util/logging.h"
#include "util/strencodings.h"
#include "util/time.h"

namespace {

// Input scripts are shown by the first 24 characters of their text.
constexpr size_t SHORT_SCRIPT_TEXT = 24;

// nVersion (4) + nTime (4) + nLockTime (4).
constexpr size_t TX_FIXED_FIELDS_SIZE = 12;
// prevout hash (32) + prevout n (4) + nSequence (4).
constexpr size_t TXIN_FIXED_FIELDS_SIZE = 40;
// nValue (8).
constexpr size_t TXOUT_FIXED_FIELDS_SIZE = 8;

} // namespace

std::string COutPoint::Describe() const { return FormatString("COutPoint(%s, %u)", HexPrefix(hash).c_str(), n); }

std::string CTxIn::Describe() const {
    std::string str = "CTxIn(" + prevout.Describe();
    // A null outpoint has no previous output to satisfy, so the script is arbitrary data and is
    // shown whole as hex instead of as opcodes.
    if (prevout.IsNull())
        str += FormatString(", coinbase %s", ToHexString(scriptSig).c_str());
    else
        str += FormatString(", scriptSig=%s", scriptSig.ToAsmString(false).substr(0, SHORT_SCRIPT_TEXT).c_str());
    if (nSequence != SEQUENCE_FINAL) str += FormatString(", nSequence=%u", nSequence);
    return str + ")";
}

std::string CTxOut::Describe() const {
    if (IsEmpty()) return "CTxOut(empty)";
    return FormatString("CTxOut(nValue=%s, scriptPubKey=%s)", FormatMoneyAmount(nValue).c_str(),
                        scriptPubKey.ToAsmString(false).c_str());
}

void CTransaction::Reset() {
    nVersion = CURRENT_VERSION;
    // The time is part of the serialized form, so two otherwise equal fresh transactions get
    // different ids when their stamps differ.
    nTime = static_cast<uint32_t>(GetNetworkAdjustedTime());
    vin.clear();
    vout.clear();
    nLockTime = 0;
    nDoSScore = 0;
}

uint256 CTransaction::GetHash() const { return DoubleSha256(*this, STREAM_HASHING, NODE_PROTOCOL_VERSION); }

bool CTransaction::IsCoinbaseTx() const { return vin.size() == 1 && vin[0].prevout.IsNull() && !vout.empty(); }

// The first input must not be null here and must be null for a coinbase, so no transaction is
// both. The emptiness and size tests come before the indexing they protect.
bool CTransaction::IsCoinstakeTx() const {
    return !vin.empty() && !vin[0].prevout.IsNull() && vout.size() >= 2 && vout[0].IsEmpty();
}

// Works on the transaction alone: scripts of the outputs being spent are not looked up, so
// operations in them are not included.
unsigned int CTransaction::CountSigOps() const {
    unsigned int n = 0;
    for (const CTxIn& txin : vin)
        n += txin.scriptSig.CountSigOps(false);
    for (const CTxOut& txout : vout)
        n += txout.scriptPubKey.CountSigOps(false);
    return n;
}

std::string CTransaction::Describe() const {
    const char* pszKind = IsCoinbaseTx() ? "Coinbase" : IsCoinstakeTx() ? "Coinstake" : "CTransaction";
    // The times and the lock time go through %d as 32-bit values, as this text has always shown them.
    std::string str = pszKind;
    str += FormatString("(hash=%s, nTime=%d, currentTime=%d, ver=%d, vin.size=%u, vout.size=%u, nLockTime=%d)\n",
                        HexPrefix(GetHash()).c_str(), static_cast<int>(nTime), static_cast<int>(GetUnixTime()),
                        nVersion, static_cast<unsigned int>(vin.size()), static_cast<unsigned int>(vout.size()),
                        static_cast<int>(nLockTime));
    for (const CTxIn& txin : vin)
        str += "    " + txin.Describe() + "\n";
    for (const CTxOut& txout : vout)
        str += "    " + txout.Describe() + "\n";
    return str;
}

// One input with a 100-byte script gives 1 for the count, 40 fixed, 1 for the script length and
// 100 for the script: 142 bytes.
size_t TxInVectorSize(const std::vector<CTxIn>& vin) {
    size_t n = CompactSizeLength(vin.size());
    for (const CTxIn& txin : vin)
        n += TXIN_FIXED_FIELDS_SIZE + CompactSizeLength(txin.scriptSig.size()) + txin.scriptSig.size();
    return n;
}

size_t TxOutVectorSize(const std::vector<CTxOut>& vout) {
    size_t n = CompactSizeLength(vout.size());
    for (const CTxOut& txout : vout)
        n += TXOUT_FIXED_FIELDS_SIZE + CompactSizeLength(txout.scriptPubKey.size()) + txout.scriptPubKey.size();
    return n;
}

// A transaction without inputs and outputs takes 12 + 1 + 1 = 14 bytes, since each empty vector
// still writes its count.
size_t TxSerializedSize(const CTransaction& tx) {
    return TX_FIXED_FIELDS_SIZE + TxInVectorSize(tx.vin) + TxOutVectorSize(tx.vout);
}
