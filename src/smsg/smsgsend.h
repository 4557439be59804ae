// Sending a secure message: the text is sealed for the recipient and written to the send queue of the message
// database ("qm" records, smsg/smsgdb.h), from which the proof-of-work thread stamps it and files it in its bucket;
// a second, independent sealing of the same text for the first own address of the main wallet's address book is
// kept in the outbox ("sm" records) so that the sender can read what was sent.
//
// Lock order: cs_main, then the main wallet's cs_wallet, then cs_smsgDB.
#pragma once

#include "smsg/smsgstate.h"

#include <string>

// The message could not be written to the send queue (the database does not open, or the write failed): nothing
// was queued and no outbox copy made. Beside the sealing results of SecMsgCryptStatus (smsg/smsgcrypt.h).
inline constexpr int SMSG_SEND_NOT_QUEUED = 12;

// Queues the text from strAddressFrom (an own address, or "anon") to strAddressTo: 0 queued; 1 the main wallet is
// locked or the text is longer than SMSG_MAX_MSG_BYTES; a SecMsgCryptStatus of a failed sealing; 8 a record buffer
// could not be allocated; SMSG_SEND_NOT_QUEUED. Any non-zero result sets strError to its text; 0 leaves it. A
// failure of the outbox copy alone (no own address, sealing, database) is logged and still gives 0, except an
// allocation failure of its record (8, the message queued all the same).
int SecureMsgSend(const std::string& strAddressFrom, const std::string& strAddressTo, const std::string& strMessage,
                  std::string& strError) LOCKS_EXCLUDED(cs_smsgDB);
