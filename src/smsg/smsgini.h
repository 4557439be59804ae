// The options file "smsg.ini" in the network-specific data directory: the two options for new addresses and
// the receiving addresses with their switches.
//
// File grammar (every line ends in one line feed; written in exactly this form and order):
//   file     := "[Options]\n" "newAddressRecv=" bool "\n" "newAddressAnon=" bool "\n" "\n" "[Keys]\n" key*
//   bool     := "true" | "false"
//   key      := "key=" address "|" receive "|" receiveAnon "\n"      receive, receiveAnon: "0" | "1"
//
// The reader is looser: it reads lines of up to 511 characters (a longer one as several), cut at the first
// line feed and carriage return; it skips empty lines and lines that begin with "[", "#" or "="; a line is a
// name, "=" and a value up to the next "=" (a run of "=" counts as one), and is skipped without a value. Section
// heads are not checked. An option is true exactly when its value is "true"; a key value is up to 64 characters
// other than "|", "|", a decimal integer, "|", a decimal integer (non-zero: on), appended without a test for
// duplicates.
#pragma once

#include "smsg/smsgstate.h"

inline constexpr const char SMSG_INI_FILE_NAME[] = "smsg.ini";
inline constexpr const char SMSG_INI_TEMP_FILE_NAME[] = "smsg.ini~";
// Longest line the reader takes in one piece.
inline constexpr size_t SMSG_INI_MAX_LINE = 511;
// Longest address text of a key line.
inline constexpr size_t SMSG_INI_MAX_ADDRESS = 64;

// Writes the file through a temporary one that replaces it only when every byte of it reached the disk. 0 when
// written (or when secure messaging is not enabled, writing nothing); 1 on any failure, "smsg.ini" then as it
// was and the temporary file removed.
int SecureMsgWriteIni() LOCKS_EXCLUDED(cs_smsgDB);
// Reads the file into the options and appends its addresses to secMsgLocalKeys. 0 when read (or when secure
// messaging is not enabled, reading nothing); 1 when it does not open, changing nothing.
int SecureMsgReadIni() LOCKS_EXCLUDED(cs_smsgDB);
