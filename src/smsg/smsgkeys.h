// The public keys secure messaging seals for: the key directory of other addresses (the "pk" records of
// smsg/smsgdb.h) and the main wallet's own keys.
#pragma once

#include "crypto/key.h"
#include "crypto/keyid.h"
#include "smsg/smsgdb.h"

#include <string>

// Stores the key under the key id in the handle's database (or its batch): 0 stored, 1 the write failed, 4 a
// key is already stored for the id, which is kept even when it differs.
int SecureMsgInsertAddress(const CKeyID& keyId, const CPublicKey& pubKey, SecMsgDB& addrpkdb)
    EXCLUSIVE_LOCKS_REQUIRED(cs_smsgDB);
// The same on a database opened here ("cr+") under cs_smsgDB; 1 also when it cannot be opened.
int SecureMsgInsertAddress(const CKeyID& keyId, const CPublicKey& pubKey) LOCKS_EXCLUDED(cs_smsgDB);

// A key the user gives for an address: 0 added, 1 database failure, 2 the key text does not load, 3 the key's
// compressed form does not hash to the address, 4 already known, 5 not a pay-to-key address of the network.
// strPubKey is plain Base58 (no version, no checksum).
int SecureMsgAddPeerKey(const std::string& strAddress, const std::string& strPubKey) LOCKS_EXCLUDED(cs_smsgDB);

// The compressed public key of a key the main wallet holds: 0 found, 1 not a 33-byte key, 4 no private key.
int SecureMsgGetLocalKey(const CKeyID& keyId, CPublicKey& pubKey);
// The key directory's key for the id: 0 found, 1 the database does not open, 2 none stored.
int SecureMsgGetStoredKey(const CKeyID& keyId, CPublicKey& pubKey) LOCKS_EXCLUDED(cs_smsgDB);
// The plain Base58 text of an own address's compressed public key: 0 done, 1 not a 33-byte key, 2 the address
// does not parse, 3 not a pay-to-key address of the network, 4 no private key in the main wallet.
int SecureMsgLocalKeyBase58(const std::string& strAddress, std::string& strPubKey);
