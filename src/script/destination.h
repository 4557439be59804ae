// Payment destinations: whom an output pays, as the wallet, the interface and the RPC reports see it. The order
// of destinations is the key order of every address-keyed map, so it must stay as defined here.
#pragma once

#include "crypto/keyid.h"
#include "script/stealth.h"
#include "util/uint256.h"

#include <concepts>
#include <cstddef>
#include <variant>

// The 160-bit id of a script: KeyHash160 of its bytes, in digest order like every uint160. A distinct type so
// that a script id is never mixed up with a key id.
class CScriptID : public uint160 {
public:
    CScriptID() = default;
    CScriptID(const uint160& in) : uint160(in) {}
};

// The empty destination: no payee is known. All of them are equal.
class CNoDestination {
public:
    friend bool operator==(const CNoDestination&, const CNoDestination&) { return true; }
    friend bool operator<(const CNoDestination&, const CNoDestination&) { return false; }
};

// The alternatives in kind order: the position of an alternative is its kind number (0 none, 1 key id,
// 2 script id, 3 stealth address), and destinations of different kinds order by it.
using CDestinationVariant = std::variant<CNoDestination, CKeyID, CScriptID, CStealthAddress>;

// A destination of one of the kinds above; a default destination is CNoDestination. It is a std::variant (so
// std::visit, std::get and std::holds_alternative work on it) with the destination order of its own.
class CDestination : public CDestinationVariant {
public:
    using CDestinationVariant::CDestinationVariant;
    using CDestinationVariant::operator=;
    CDestination() = default;

    size_t GetKind() const { return index(); }

    // By kind first; within one kind as CompareDestinationsVisitor says.
    friend bool operator<(const CDestination& a, const CDestination& b);
    friend bool operator>(const CDestination& a, const CDestination& b) { return b < a; }
    friend bool operator<=(const CDestination& a, const CDestination& b) { return !(b < a); }
    friend bool operator>=(const CDestination& a, const CDestination& b) { return !(a < b); }
};

// The order within one kind: key ids and script ids as 160-bit numbers; stealth addresses by the first 33 bytes
// of their scan keys as unsigned bytes (spend key and options do not take part); two CNoDestination values are
// equal.
// There is deliberately no catch-all for two values of one kind, so that a new kind cannot be added without
// its order.
struct CompareDestinationsVisitor {
    bool operator()(const CNoDestination& a, const CNoDestination& b) const { return a < b; }
    bool operator()(const CKeyID& a, const CKeyID& b) const { return a < b; }
    bool operator()(const CScriptID& a, const CScriptID& b) const { return a < b; }
    bool operator()(const CStealthAddress& a, const CStealthAddress& b) const { return a < b; }
    // Values of different kinds never reach the visitor; operator< orders them by kind number.
    template <typename A, typename B>
    requires(!std::same_as<A, B>) bool operator()(const A&, const B&) const { return false; }
};

inline bool operator<(const CDestination& a, const CDestination& b) {
    if (a.index() != b.index()) return a.index() < b.index();
    return std::visit(CompareDestinationsVisitor(), static_cast<const CDestinationVariant&>(a),
                      static_cast<const CDestinationVariant&>(b));
}
