// Reading back the records that Berkeley DB's salvage writes out for a damaged database file.
//
// The salvage writes Berkeley DB's dump text ("bytevalue" format), one line per item, each line ending in "\n":
//   dump         := prefix-line* "HEADER=END" section-rest
//   prefix-line  := any line other than "HEADER=END"   (VERSION=, format=, database=, type=, ...; an aggressive
//                                                        salvage also puts the master database's items here)
//   section-rest := record* ( "DATA=END" | end of text ) anything*
//   record       := key-line value-line
//   key-line     := any line other than "DATA=END"
//   value-line   := any line
//   item bytes   := " " (hex-digit hex-digit)*           (upper or lower case)
// Only the first section is read: what follows its "DATA=END" (further databases of the file) is ignored. A
// line's bytes are its leading hex pairs, white space before a pair skipped, up to the first character that does
// not begin a pair (ParseHexBytes); a key line at the end of the text without a value line gives no record.
#pragma once

#include "util/allocators.h"

#include <istream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Salvaged bytes are wallet records, private keys among them: every buffer that held them is wiped when freed.
using CSalvageBytes = std::vector<unsigned char, CWipeOnFreeAllocator<unsigned char>>;
// The key bytes and the value bytes of one record.
using SalvagedRecord = std::pair<CSalvageBytes, CSalvageBytes>;
// The dump text, kept in wiped memory for the same reason.
using CSalvageTextStream = std::basic_stringstream<char, std::char_traits<char>, CWipeOnFreeAllocator<char>>;

// The marker lines of the dump text.
inline constexpr const char SALVAGE_HEADER_END[] = "HEADER=END";
inline constexpr const char SALVAGE_DATA_END[] = "DATA=END";

// Appends the records of the dump's first section to records, in the order of the text. Never fails: text of
// any other form gives fewer records (none when "HEADER=END" never comes).
void ReadSalvageDump(std::istream& dump, std::vector<SalvagedRecord>& records);
