// Moving private keys between the main wallet and the user: one key at a time (dumpprivkey, importprivkey), or
// every key of the wallet through a text file (dumpwallet, importwallet).
//
// The dump file (lines end in "\n"):
//   file     := "# Wallet dump created by Tovalint " version " (" build-date ")\n"
//               "# * Created on " time "\n"
//               "# * Best block at time of backup was " height " (" best-hash "),\n"
//               "#   mined on " time "\n"
//               "\n"  keyline*  "\n"  "# End of dump\n"
//   keyline  := secret " " time " " role " # addr=" address "\n"      (by creation time, then key id)
//   role     := "label=" escaped      a key whose address has a label
//             | "reserve=1"           a key of the key pool
//             | "change=1"            any other key
//   time     := UTC "%Y-%m-%dT%H:%M:%SZ", or "not-a-date-time" for a time the calendar cannot show
//   escaped  := the label with '%' and every byte outside 0x21..0x7f as '%' and two lower-case hex digits
//
// Import reads any text: blank lines and lines starting with '#' are skipped; a line is split at runs of spaces;
// field 0 must be a private-key text of this network and field 1 is a time in one of the DumpTimeFormats; of the
// fields after it, up to the first non-empty one starting with '#', "label=" gives the label and "change=1" or
// "reserve=1" leave the key unlabelled. A line that fails any of this is skipped without an error.
#pragma once

#include "rpc/jsonvalue.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The time of a dump line that no format accepts, and the bounds of a time that only the special values give.
inline constexpr int64_t DUMP_TIME_UNKNOWN = 9223372036854;
inline constexpr int64_t DUMP_TIME_MINUS_INFINITY = -9223372036854;
// The format of every time the dump writes, and the text of a time it cannot show.
inline constexpr const char DUMP_TIME_FORMAT[] = "%Y-%m-%dT%H:%M:%SZ";
inline constexpr const char DUMP_TIME_UNSHOWABLE[] = "not-a-date-time";
// Rescans of an import start this long before the oldest imported key.
inline constexpr int64_t IMPORT_RESCAN_MARGIN_SECONDS = 7200;

// The formats ParseDumpTime tries, in order.
const std::vector<std::string>& DumpTimeFormats();

// The dump time text of a time in seconds since 1970 (UTC).
std::string FormatDumpTime(int64_t nTime);
// The first of the DumpTimeFormats that reads the text as a time wins; DUMP_TIME_UNKNOWN when none does.
int64_t ParseDumpTime(const std::string& strTime);
// Whole seconds (toward zero) from 1970-01-01 00:00:00 to the time; not-a-date-time and plus infinity give
// DUMP_TIME_UNKNOWN, minus infinity DUMP_TIME_MINUS_INFINITY.
int64_t PtimeToEpochSeconds(const boost::posix_time::ptime& pt);

// The label escaping of the dump, and its reverse: a '%' followed by at least two characters becomes the byte
// 16 * v(first) + v(second), where v(c) = (c & 15) + 9 * (c >> 6) (hex digits of either case give their value;
// other characters give a value nobody checks); every other character is copied.
std::string EscapeDumpString(const std::string& str);
std::string UnescapeDumpString(const std::string& str);

// What import takes from one line before it decodes the key.
struct CDumpKeyLine {
    std::string strSecret; // field 0: the private-key text
    int64_t nTime = 0;
    std::string strLabel;
    bool fSetLabel = true; // false for change and pool keys
};
// The fields of a line split at runs of spaces (a leading space gives an empty first field).
std::vector<std::string> SplitDumpLine(const std::string& strLine);
// False for a line to skip before its key is looked at: empty, a comment, or fewer than two fields.
bool ParseDumpKeyLine(const std::string& strLine, CDumpKeyLine& lineOut);

// The command handlers (rpc/rpccommands.h).
JsonValue RpcDumpPrivKey(const JsonArray& params, bool fHelp);
JsonValue RpcImportPrivKey(const JsonArray& params, bool fHelp);
JsonValue RpcDumpWallet(const JsonArray& params, bool fHelp);
JsonValue RpcImportWallet(const JsonArray& params, bool fHelp);
