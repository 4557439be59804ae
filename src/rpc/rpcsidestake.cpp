#include "rpc/rpcsidestake.h"

#include "rpc/rpcprotocol.h"
#include "script/base58.h"
#include "util/sync.h"
#include "wallet/wallet.h"

#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

const char ADD_USAGE[] =
    "addstakeout <name> <address> <percentage>\nCreates a rule to send a portion of your stakes to "
    "another address.\nUsage: addstakeout <name> <address> <% of stake>\n";
const char LIST_USAGE[] = "liststakeout\nReturns the current Stakeout entries in stake database.\n";
const char DEL_USAGE[] = "delstakeout <address>\nDeletes stakeout address from stake database.\n";

const char NOT_REAL_NUMBER[] = "Please only use real numbers with no special characters for Percentage\n";
const char OVER_HUNDRED[] = "Stake Percentage would increase total Stakeout over 100%\nPlease Reduce Stakeout "
                            "Percentage or Delete another Stakeout to make room.\nCurrent Available Stakeout "
                            "Percentage: ";
const char SAVE_FAILED[] = "Failed to save stake information, please debug.";
const char ERASE_FAILED[] = "Failed to erase stake. Please debug.";

constexpr double MAX_PERCENT = 100.0;

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What a number that from_chars found out of range stands for: too close to 0 when its exponent is negative, or,
// without an exponent, when no digit before the point is other than 0; too large otherwise.
double OutOfRangeValue(const char* pBegin, const char* pEnd, bool fHex) {
    for (const char* p = pBegin; p != pEnd; p++) {
        const char c = *p;
        if ((!fHex && (c == 'e' || c == 'E')) || (fHex && (c == 'p' || c == 'P')))
            return p + 1 != pEnd && p[1] == '-' ? 0.0 : HUGE_VAL;
    }
    for (const char* p = pBegin; p != pEnd && *p != '.'; p++)
        if (*p != '0') return HUGE_VAL;
    return 0.0;
}

// NormaliseSideStakePercent with the command's plain errors.
std::string NormalisedPercent(const std::string& strText) {
    std::string strPercent;
    switch (NormaliseSideStakePercent(strText, strPercent)) {
    case SideStakePercentFault::None:
        break;
    case SideStakePercentFault::Negative:
        throw std::runtime_error("Negative Percentages are not allowed");
    case SideStakePercentFault::NotRealNumber:
        throw std::runtime_error(NOT_REAL_NUMBER);
    case SideStakePercentFault::OutOfRange:
        throw std::runtime_error("Please use a percentage between 0 and 100");
    }
    return strPercent;
}

// "%f" of the C locale: six decimals, whatever locale the process runs in.
std::string SixDecimals(double d) {
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), d, std::chars_format::fixed,
                                                      static_cast<int>(SIDE_STAKE_PERCENT_DECIMALS));
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

// The address parameter as a destination of this network, and its canonical text.
bool ParseAddress(const JsonValue& value, CDestination& destRet, std::string& strAddressRet) {
    const CBase58Address address(value.getStr());
    if (!address.IsValidForNetwork()) return false;
    destRet = address.ToDestination();
    strAddressRet = CBase58Address(destRet).Encode();
    return true;
}

// One destination's side-stake state, to put back when the file refused a change that the wallet's entry
// operations have already made in memory.
struct CSideStakeState {
    bool fHasLabel = false;
    bool fHasPercent = false;
    std::string strLabel;
    std::string strPercent;

    static CSideStakeState Of(CWallet& wallet, const CDestination& dest) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_wallet) {
        CSideStakeState state;
        if (auto it = wallet.mapAddressBook.find(dest); it != wallet.mapAddressBook.end()) {
            state.fHasLabel = true;
            state.strLabel = it->second;
        }
        if (auto it = wallet.mapSideStakePercent.find(dest); it != wallet.mapSideStakePercent.end()) {
            state.fHasPercent = true;
            state.strPercent = it->second;
        }
        return state;
    }

    void Restore(CWallet& wallet, const CDestination& dest) const EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_wallet) {
        if (fHasLabel)
            wallet.mapAddressBook[dest] = strLabel;
        else
            wallet.mapAddressBook.erase(dest);
        if (fHasPercent)
            wallet.mapSideStakePercent[dest] = strPercent;
        else
            wallet.mapSideStakePercent.erase(dest);
        wallet.SideStakeChanged(&wallet, dest, strLabel, strPercent, fHasLabel ? CT_UPDATED : CT_DELETED);
    }
};

// Runs one entry operation of the wallet; a failure, reported or thrown, puts the destination's state back.
template <typename Operation>
bool ChangeOrRestore(CWallet& wallet, const CDestination& dest, Operation operation)
    EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_wallet) {
    const CSideStakeState before = CSideStakeState::Of(wallet, dest);
    bool fDone = false;
    try {
        fDone = operation();
    } catch (const std::exception&) {
        fDone = false;
    }
    if (!fDone) before.Restore(wallet, dest);
    return fDone;
}

} // namespace

double SideStakePercentValue(const std::string& strPercent) {
    const char* p = strPercent.data();
    const char* const pEnd = p + strPercent.size();
    while (p != pEnd && IsCSpace(*p))
        p++;
    bool fNegative = false;
    if (p != pEnd && (*p == '+' || *p == '-')) fNegative = *p++ == '-';
    // from_chars takes no sign of its own: after the one read above, another one is no number.
    if (p == pEnd || *p == '+' || *p == '-') return 0.0;

    double dValue = 0.0;
    bool fHex = false;
    std::from_chars_result result{p, std::errc::invalid_argument};
    if (pEnd - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2] != '+' && p[2] != '-') {
        result = std::from_chars(p + 2, pEnd, dValue, std::chars_format::hex);
        fHex = result.ec != std::errc::invalid_argument;
    }
    // Without hexadecimal digits after it, "0x" is the number 0 followed by other text.
    if (!fHex) result = std::from_chars(p, pEnd, dValue, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return 0.0;
    if (result.ec == std::errc::result_out_of_range) dValue = OutOfRangeValue(fHex ? p + 2 : p, result.ptr, fHex);
    return fNegative ? -dValue : dValue;
}

SideStakePercentFault NormaliseSideStakePercent(const std::string& strText, std::string& strPercentOut) {
    if (!strText.empty() && strText[0] == '-') return SideStakePercentFault::Negative;
    std::string strPercent = strText;
    size_t nPoints = 0;
    for (char& c : strPercent) {
        if (IsDigit(c)) continue;
        c = '.';
        nPoints++;
    }
    if (strPercent.empty() || nPoints > 1 || nPoints == strPercent.size()) return SideStakePercentFault::NotRealNumber;
    const size_t nPoint = strPercent.find('.');
    if (nPoint != std::string::npos && strPercent.size() > nPoint + 1 + SIDE_STAKE_PERCENT_DECIMALS)
        strPercent.resize(nPoint + 1 + SIDE_STAKE_PERCENT_DECIMALS);
    if (strPercent[0] == '.') strPercent.insert(0, "0");
    const double dValue = SideStakePercentValue(strPercent);
    if (dValue < 0.0 || dValue > MAX_PERCENT) return SideStakePercentFault::OutOfRange;
    strPercentOut = strPercent;
    return SideStakePercentFault::None;
}

double AvailableSideStakePercent(const std::map<CDestination, std::string>& mapSideStakePercent,
                                 std::initializer_list<const CDestination*> vExcluded) {
    double dAvailable = MAX_PERCENT;
    for (const auto& [dest, strPercent] : mapSideStakePercent) {
        bool fExcluded = false;
        for (const CDestination* pExcluded : vExcluded)
            fExcluded = fExcluded || dest == *pExcluded;
        if (!fExcluded) dAvailable -= SideStakePercentValue(strPercent);
    }
    return dAvailable;
}

JsonValue RpcAddStakeOut(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 3) throw std::runtime_error(ADD_USAGE);
    const std::string& strName = params[0].getStr();
    if (strName.size() > MAX_SIDE_STAKE_NAME_SIZE)
        throw std::runtime_error("Please use a shorter name for this address");
    CDestination dest;
    std::string strAddress;
    if (!ParseAddress(params[1], dest, strAddress)) throw std::runtime_error("Please enter a valid Tovalint address.");
    const std::string strPercent = NormalisedPercent(params[2].getStr());
    const double dValue = SideStakePercentValue(strPercent);

    CWallet* pwallet = pStakeWallet;
    if (pwallet == nullptr) throw std::runtime_error(SAVE_FAILED);
    // The staking thread reads the list under this lock; held from the total's check to the write, so that no
    // other change slips in between. The caller holds cs_main and the main wallet's lock, which come first.
    LOCK(pwallet->cs_wallet);
    const double dAvailable = AvailableSideStakePercent(pwallet->mapSideStakePercent, {&dest});
    if (dValue > dAvailable) throw std::runtime_error(OVER_HUNDRED + SixDecimals(dAvailable));
    if (!ChangeOrRestore(*pwallet, dest, [&] { return pwallet->SetSideStakeEntry(dest, strName, strPercent); }))
        throw std::runtime_error(SAVE_FAILED);
    return "\n Successfully written " + strName + ", Tovalint Address:" + strAddress + " side-stake " + strPercent +
           "% to stake.dat!";
}

JsonValue RpcListStakeOut(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty()) throw std::runtime_error(LIST_USAGE);
    JsonArray result;
    CWallet* pwallet = pStakeWallet;
    if (pwallet == nullptr) return result;
    LOCK(pwallet->cs_wallet);
    for (const auto& [dest, strName] : pwallet->mapAddressBook) {
        const auto it = pwallet->mapSideStakePercent.find(dest);
        JsonObject entry;
        entry.push_back("Name: ", strName);
        entry.push_back("Address: ", CBase58Address(dest).Encode());
        entry.push_back("Percentage: ", (it != pwallet->mapSideStakePercent.end() ? it->second : "") + "%");
        result.push_back(std::move(entry));
    }
    return result;
}

JsonValue RpcDelStakeOut(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1) throw std::runtime_error(DEL_USAGE);
    CDestination dest;
    std::string strAddress;
    if (!ParseAddress(params[0], dest, strAddress)) throw std::runtime_error("Invalid address");

    CWallet* pwallet = pStakeWallet;
    if (pwallet == nullptr) throw std::runtime_error("Address not in stake database");
    LOCK(pwallet->cs_wallet);
    const CSideStakeState entry = CSideStakeState::Of(*pwallet, dest);
    if (!entry.fHasLabel) throw std::runtime_error("Address not in stake database");
    if (!ChangeOrRestore(*pwallet, dest, [&] { return pwallet->RemoveSideStakeEntry(dest); }))
        throw std::runtime_error(ERASE_FAILED);
    return "\n Successfully deleted " + entry.strLabel + ", Tovalint Address:" + strAddress + " side-stake " +
           entry.strPercent + "% from stake.dat.";
}
