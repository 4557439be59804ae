// Building, committing and sending the wallet's transactions (the members are declared in wallet/wallet.h).
//
// A built payment: the recipients' outputs in list order (each split into nSplitBlock outputs while the
// split-block tool is on), a plain-text note output right after the payment it belongs to, and one change output
// at a random position that never falls between a payment and its note. Inputs follow the coin selection's order.
//
// Note output (value 0; shortest push forms):
//   note_script := OP_RETURN push("np") OP_RETURN push(note bytes)
#pragma once

#include "script/script.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The fee of the first pass while the split-block tool is on.
inline constexpr int64_t SPLIT_OUTPUTS_START_FEE = 1000000;
// A serialized transaction of this many bytes or more is never built.
inline constexpr size_t MAX_BUILT_TX_SIZE = 100000;
// The longest note, in bytes of text.
inline constexpr size_t MAX_NOTE_SIZE = 24;
// The marker pushed between the two OP_RETURNs of a note output.
inline constexpr unsigned char NOTE_MARKER[] = {0x6E, 0x70}; // "np"

// The script of the note output for strNote.
CScript NoteOutputScript(const std::string& strNote);

// What a caller says of a commit the memory pool refused: its own text, then the pool's reason in parentheses
// (the text alone when there is no reason).
std::string RefusedCommitText(const std::string& strText, const std::string& strReason);
