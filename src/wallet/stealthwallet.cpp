#include "wallet/stealthwallet.h"

#include "chain/chainparams.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "crypto/secmsgcipher.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/coreuisignals.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "wallet/sendtx.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <cstdio>
#include <utility>

namespace {

bool IsPublicKeySize(size_t n) { return n == EC_COMPRESSED_SIZE || n == 65; }

bool IsOwned(const CStealthAddress& sxAddr) { return sxAddr.vchScanSecret.size() == EC_SECRET_SIZE; }

bool ToSecret(const std::vector<unsigned char>& vch, EcSecret& secret) {
    if (vch.size() != EC_SECRET_SIZE) return false;
    std::copy(vch.begin(), vch.end(), secret.begin());
    return true;
}

// The spend secret's IV: the double SHA-256 of the spend public key, as for every key of the store.
uint256 SpendSecretIv(const CStealthAddress& sxAddr) { return DoubleSha256(sxAddr.vchSpendPubKey); }

// A compressed key of the one-time secret whose public key is sound; logs the step that failed.
bool KeyFromOneTimeSecret(const EcSecret& secret, CKey& keyOut) {
    EcPoint pkCheck;
    if (SecretToPublicKey(secret, pkCheck) != 0) {
        DebugLogPrintf("SecretToPublicKey() failed.\n");
        return false;
    }
    if (!keyOut.SetSecret(CLockedBytes(secret.begin(), secret.end()), true)) {
        DebugLogPrintf("ckey.SetSecret() threw: %s.\n", "secret out of range");
        return false;
    }
    const CPublicKey pkT = keyOut.GetPubKey();
    if (!IsPublicKeySize(pkT.Raw().size())) {
        DebugLogPrintf("cpkT is invalid.\n");
        return false;
    }
    if (!keyOut.SecretMatchesPublicKey()) {
        DebugLogPrintf("Reconstructed key is invalid.\n");
        return false;
    }
    return true;
}

std::string KeyIdText(const CKeyID& keyId) { return CBase58Address(CDestination(keyId)).Encode(); }

} // namespace

CScript StealthEphemeralScript(const EcPoint& pkEphemeral, const std::vector<unsigned char>& vchEncryptedNote) {
    CScript script;
    script << OP_RETURN << pkEphemeral;
    if (!vchEncryptedNote.empty()) script << OP_RETURN << vchEncryptedNote;
    return script;
}

bool EncryptStealthNote(const EcSecret& sharedSecret, const EcPoint& pkEphemeral, const std::string& strNote,
                        std::vector<unsigned char>& vchCipherOut) {
    if (pkEphemeral.size() < SECMSG_IV_SIZE) return false;
    SecMsgCipher cipher;
    if (!cipher.SetKeyIv(std::vector<unsigned char>(sharedSecret.begin(), sharedSecret.end()), pkEphemeral.data()))
        return false;
    return cipher.EncryptIfKeyed(reinterpret_cast<const unsigned char*>(strNote.data()), strNote.size(), vchCipherOut);
}

bool DecryptStealthNote(const EcSecret& sharedSecret, const EcPoint& pkEphemeral,
                        const std::vector<unsigned char>& vchCipher, std::string& strNoteOut) {
    if (pkEphemeral.size() < SECMSG_IV_SIZE) return false;
    SecMsgCipher cipher;
    if (!cipher.SetKeyIv(std::vector<unsigned char>(sharedSecret.begin(), sharedSecret.end()), pkEphemeral.data()))
        return false;
    std::vector<unsigned char> vchPlain;
    if (!cipher.DecryptIfKeyed(vchCipher.data(), vchCipher.size(), vchPlain)) return false;
    strNoteOut.assign(vchPlain.begin(), vchPlain.end());
    return true;
}

std::string NoteKey(size_t nIndex) { return NOTE_KEY_PREFIX + std::to_string(nIndex); }

bool CWallet::NewStealthAddress(std::string& strError, const std::string& strLabel, CStealthAddress& sxAddr) {
    auto fail = [&](const char* pszText) {
        strError = pszText;
        DebugLogPrintf("Error CWallet::NewStealthAddress - %s\n", strError.c_str());
        return false;
    };
    EcSecret scanSecret;
    EcSecret spendSecret;
    if (GenerateRandomSecret(scanSecret) != 0 || GenerateRandomSecret(spendSecret) != 0)
        return fail("GenerateRandomSecret failed.");
    EcPoint pkScan;
    EcPoint pkSpend;
    if (SecretToPublicKey(scanSecret, pkScan) != 0) return fail("Could not get scan public key.");
    if (SecretToPublicKey(spendSecret, pkSpend) != 0) return fail("Could not get spend public key.");
    if (fVerboseLog) {
        DebugLogPrintf("getnewstealthaddress: scan_pubkey %s\nspend_pubkey %s\n", ToHexString(pkScan).c_str(),
                       ToHexString(pkSpend).c_str());
    }
    sxAddr.strLabel = strLabel;
    sxAddr.vchScanPubKey = pkScan;
    sxAddr.vchSpendPubKey = pkSpend;
    sxAddr.vchScanSecret.assign(scanSecret.begin(), scanSecret.end());
    sxAddr.vchSpendSecret.assign(spendSecret.begin(), spendSecret.end());
    return true;
}

bool CWallet::AddStealthAddress(const CStealthAddress& sxAddr) {
    LOCK(cs_wallet);
    const bool fOwned = IsOwned(sxAddr);
    // The file takes the spend secret encrypted in an encrypted wallet; the set keeps the plain one.
    CStealthAddress sxRecord = sxAddr;
    if (fOwned && IsEncrypted()) {
        if (IsLocked()) {
            DebugLogPrintf("Error: CWallet::AddStealthAddress wallet must be unlocked.\n");
            return false;
        }
        std::vector<unsigned char> vchCrypted;
        if (!EncryptWithMasterKey(CLockedBytes(sxAddr.vchSpendSecret.begin(), sxAddr.vchSpendSecret.end()),
                                  SpendSecretIv(sxAddr), vchCrypted)) {
            DebugLogPrintf("Error: Failed encrypting stealth key %s\n", sxAddr.ToBase58().c_str());
            return false;
        }
        sxRecord.vchSpendSecret = vchCrypted;
    }
    if (!fHasFile) return false;
    {
        CWalletDB walletdb(strFileName, "r+", envWallet);
        if (!walletdb.WriteStealthAddress(sxRecord)) return false;
    }
    // Only a saved address replaces what the set holds, so that a failure never loses the entry it had.
    setStealthAddresses.erase(sxAddr);
    setStealthAddresses.insert(sxAddr);
    AddressBookChanged(this, CDestination(sxAddr), sxAddr.strLabel, fOwned, CT_NEW);
    return true;
}

bool CWallet::UpdateStealthAddress(const std::string& strAddress, const std::string& strLabel, bool fAddIfNotExist) {
    if (fVerboseLog) DebugLogPrintf("UpdateStealthAddress %s\n", strAddress.c_str());
    CStealthAddress sxParsed;
    if (!sxParsed.SetEncoded(strAddress)) return false;

    LOCK(cs_wallet);
    ChangeType nChange = CT_UPDATED;
    CStealthAddress sxEntry;
    const auto it = setStealthAddresses.find(sxParsed);
    if (it == setStealthAddresses.end()) {
        if (!fAddIfNotExist) {
            DebugLogPrintf("UpdateStealthAddress %s, not in set\n", strAddress.c_str());
            return false;
        }
        sxEntry = sxParsed;
        sxEntry.strLabel = strLabel;
        nChange = CT_NEW;
    } else {
        if (it->strLabel == strLabel) return true;
        sxEntry = *it;
        sxEntry.strLabel = strLabel;
        setStealthAddresses.erase(it);
        setStealthAddresses.insert(sxEntry);
        if (IsOwned(sxEntry)) {
            DebugLogPrintf("UpdateStealthAddress: todo - update owned stealth address.\n");
            return false;
        }
    }
    bool fWritten = false;
    if (fHasFile) {
        CWalletDB walletdb(strFileName, "r+", envWallet);
        fWritten = walletdb.WriteStealthAddress(sxEntry);
    }
    if (!fWritten) {
        DebugLogPrintf("UpdateStealthAddress(%s) Write to db failed.\n", strAddress.c_str());
        return false;
    }
    if (nChange == CT_NEW) setStealthAddresses.insert(sxEntry);
    AddressBookChanged(this, CDestination(sxEntry), strLabel, IsOwned(sxEntry), nChange);
    return true;
}

bool CWallet::PayStealthAddress(const CStealthAddress& sxAddr, int64_t nValue, const std::string& strNote,
                                CWalletTx& wtxNew, std::string& strError, bool fAskFee) {
    auto fail = [&](const char* pszText) {
        strError = TranslateText(pszText);
        return false;
    };
    if (nValue <= 0) return fail("Invalid amount");
    if (SpendableBalance() < nValue + nUserTxFee) return fail("Insufficient funds");

    EcSecret ephemSecret;
    if (GenerateRandomSecret(ephemSecret) != 0) return fail("GenerateRandomSecret failed.");
    EcSecret sharedSecret;
    EcPoint pkSendTo;
    if (StealthSecret(ephemSecret, sxAddr.vchScanPubKey, sxAddr.vchSpendPubKey, sharedSecret, pkSendTo) != 0)
        return fail("Could not generate receiving public key.");
    if (!IsPublicKeySize(pkSendTo.size())) return fail("Invalid public key generated.");
    EcPoint pkEphemeral;
    if (SecretToPublicKey(ephemSecret, pkEphemeral) != 0) return fail("Could not generate ephem public key.");
    const CKeyID keyIdSendTo = CPublicKey(pkSendTo).ComputeKeyID();
    if (fVerboseLog) {
        DebugLogPrintf("Stealth send to generated pubkey %u: %s\n", static_cast<unsigned>(pkSendTo.size()),
                       ToHexString(pkSendTo).c_str());
        DebugLogPrintf("hash %s\n", KeyIdText(keyIdSendTo).c_str());
        DebugLogPrintf("ephem_pubkey %u: %s\n", static_cast<unsigned>(pkEphemeral.size()),
                       ToHexString(pkEphemeral).c_str());
    }

    std::vector<unsigned char> vchEncryptedNote;
    if (!strNote.empty()) {
        if (!EncryptStealthNote(sharedSecret, pkEphemeral, strNote, vchEncryptedNote))
            return fail("Note encryption failed.");
        if (vchEncryptedNote.size() > MAX_STEALTH_NOTE_CIPHER_SIZE) return fail("Encrypted note is too long.");
    }

    CScript scriptPubKey;
    scriptPubKey.PayToDestination(CDestination(keyIdSendTo));
    strError = SendStealthMoney(scriptPubKey, nValue, pkEphemeral, vchEncryptedNote, strNote, wtxNew, fAskFee);
    return strError.empty();
}

bool CWallet::CreateStealthTransaction(const CScript& scriptPubKey, int64_t nValue, const EcPoint& pkEphemeral,
                                       const std::vector<unsigned char>& vchEncryptedNote, const std::string& strNote,
                                       CWalletTx& wtxNew, CReserveKey& reservekey, int64_t& nFeeRet,
                                       const CCoinControlSelection* coinControl) {
    std::vector<std::pair<CScript, int64_t>> vecSend{{scriptPubKey, nValue},
                                                     {StealthEphemeralScript(pkEphemeral, vchEncryptedNote), 0}};
    // Either order, so that the position of the payment says nothing.
    for (size_t i = 1; i < vecSend.size(); i++)
        std::swap(vecSend[i], vecSend[static_cast<size_t>(GetRandomIntBelow(static_cast<int>(i + 1)))]);

    int nChangePos = -1;
    if (!BuildTransaction(vecSend, wtxNew, reservekey, nFeeRet, nChangePos, 1, coinControl)) return false;
    if (!vchEncryptedNote.empty()) {
        for (size_t k = 0; k < wtxNew.vout.size(); k++) {
            if (wtxNew.vout[k].scriptPubKey != scriptPubKey || wtxNew.vout[k].nValue != nValue) continue;
            wtxNew.mapExtra[NoteKey(k)] = strNote;
            break;
        }
    }
    return true;
}

std::string CWallet::SendStealthMoney(const CScript& scriptPubKey, int64_t nValue, const EcPoint& pkEphemeral,
                                      const std::vector<unsigned char>& vchEncryptedNote, const std::string& strNote,
                                      CWalletTx& wtxNew, bool fAskFee) {
    return SendBuiltMoney(
        [&](CReserveKey& reservekey, int64_t& nFeeRet) {
            return CreateStealthTransaction(scriptPubKey, nValue, pkEphemeral, vchEncryptedNote, strNote, wtxNew,
                                            reservekey, nFeeRet);
        },
        nValue, wtxNew, fAskFee, "SendStealthMoney");
}

void CWallet::FindStealthTransactions(const CTransaction& tx, std::map<std::string, std::string>& mapNarrations) {
    if (fVerboseLog) DebugLogPrintf("FindStealthTransactions() tx: %s\n", tx.GetHash().ToString().c_str());
    mapNarrations.clear();
    LOCK(cs_wallet);

    for (size_t k = 0; k < tx.vout.size(); k++) {
        const CScript& script = tx.vout[k].scriptPubKey;
        CScript::const_iterator pc = script.begin();
        ScriptOpcode opcode;
        std::vector<unsigned char> vchPush;
        if (!script.ReadOp(pc, opcode, vchPush) || opcode != OP_RETURN) continue;
        if (!script.ReadOp(pc, opcode, vchPush)) continue;
        // What follows the first push: OP_RETURN and a non-empty push, the note.
        auto readNote = [&](std::vector<unsigned char>& vchNote) {
            CScript::const_iterator pcNote = pc;
            ScriptOpcode opNote;
            return script.ReadOp(pcNote, opNote) && opNote == OP_RETURN && script.ReadOp(pcNote, opNote, vchNote) &&
                   !vchNote.empty();
        };

        if (vchPush.size() == EC_COMPRESSED_SIZE) {
            const EcPoint pkEphemeral = vchPush;
            nStealthTxFound++;
            for (size_t j = 0; j < tx.vout.size(); j++) {
                if (j == k) continue;
                CDestination dest;
                if (!ExtractDestination(tx.vout[j].scriptPubKey, dest)) continue;
                const CKeyID* pKeyId = std::get_if<CKeyID>(&dest);
                if (pKeyId == nullptr || HasKey(*pKeyId)) continue;

                for (const CStealthAddress& sxAddr : setStealthAddresses) {
                    EcSecret scanSecret;
                    if (!ToSecret(sxAddr.vchScanSecret, scanSecret)) continue;
                    EcSecret sharedSecret;
                    EcPoint pkOneTime;
                    if (StealthSecret(scanSecret, pkEphemeral, sxAddr.vchSpendPubKey, sharedSecret, pkOneTime) != 0) {
                        DebugLogPrintf("StealthSecret failed.\n");
                        continue;
                    }
                    if (!IsPublicKeySize(pkOneTime.size())) continue;
                    const CPublicKey pubKey(pkOneTime);
                    if (pubKey.ComputeKeyID() != *pKeyId) continue;

                    const std::string strSxAddr = sxAddr.ToBase58();
                    if (fVerboseLog) DebugLogPrintf("Found stealth txn to address %s\n", strSxAddr.c_str());
                    if (IsEncrypted() && IsLocked()) {
                        if (fVerboseLog) DebugLogPrintf("Wallet is locked, adding key without secret.\n");
                        if (!AddEncryptedKey(pubKey, std::vector<unsigned char>())) break;
                        SetAddressLabel(dest, strSxAddr);
                        CStealthKeyInfo info;
                        info.pkEphemeral = pkEphemeral;
                        info.pkScan = sxAddr.vchScanPubKey;
                        bool fWritten = false;
                        if (fHasFile) {
                            CWalletDB walletdb(strFileName, "r+", envWallet);
                            fWritten = walletdb.WriteStealthKeyMeta(*pKeyId, info);
                        }
                        if (!fWritten)
                            DebugLogPrintf("WriteStealthKeyMeta failed for %s\n", KeyIdText(*pKeyId).c_str());
                        mapSxKeyMeta[*pKeyId] = info;
                        nStealthTxNewOwned++;
                    } else {
                        EcSecret spendSecret;
                        EcSecret oneTimeSecret;
                        if (!ToSecret(sxAddr.vchSpendSecret, spendSecret) ||
                            StealthSharedToSecretSpend(sharedSecret, spendSecret, oneTimeSecret) != 0) {
                            DebugLogPrintf("StealthSharedToSecretSpend() failed.\n");
                            break;
                        }
                        CKey key;
                        if (!KeyFromOneTimeSecret(oneTimeSecret, key)) break;
                        if (fVerboseLog) DebugLogPrintf("Adding key %s.\n", KeyIdText(*pKeyId).c_str());
                        if (!AddKey(key)) {
                            DebugLogPrintf("AddKey failed.\n");
                            break;
                        }
                        SetAddressLabel(dest, strSxAddr);
                        nStealthTxNewOwned++;
                    }

                    std::vector<unsigned char> vchCipher;
                    if (readNote(vchCipher)) {
                        std::string strNote;
                        if (DecryptStealthNote(sharedSecret, pkEphemeral, vchCipher, strNote))
                            mapNarrations[NoteKey(j)] = strNote;
                        else
                            DebugLogPrintf("Decrypt note failed.\n");
                    }
                    break;
                }
            }
        } else if (vchPush.size() >= sizeof(NOTE_MARKER) && vchPush[0] == NOTE_MARKER[0] &&
                   vchPush[1] == NOTE_MARKER[1]) {
            std::vector<unsigned char> vchNote;
            // A note output at 0 belongs to no payment.
            if (k > 0 && readNote(vchNote))
                mapNarrations[NoteKey(k - 1)] = std::string(vchNote.begin(), vchNote.end());
            else
                DebugLogPrintf("Warning: FindStealthTransactions() tx: %s, Could not extract plaintext note.\n",
                               tx.GetHash().ToString().c_str());
        }
    }
}

void CWallet::CompleteLockedStealthKeys() {
    LOCK(cs_wallet);
    // Every key found while locked has its record; each gets its secret now and loses the record.
    for (auto it = mapSxKeyMeta.begin(); it != mapSxKeyMeta.end();) {
        const CKeyID keyId = it->first;
        const CStealthKeyInfo& info = it->second;
        const std::string strAddr = KeyIdText(keyId);
        CPublicKey pubKey;
        CStealthAddress sxFind;
        sxFind.vchScanPubKey = info.pkScan;
        const auto itSx = setStealthAddresses.find(sxFind);
        EcSecret scanSecret;
        EcSecret spendSecret;
        EcSecret oneTimeSecret;
        CKey key;
        if (!FetchPubKey(keyId, pubKey)) {
            DebugLogPrintf("Error: No metadata found to add secret for %s\n", strAddr.c_str());
        } else if (itSx == setStealthAddresses.end()) {
            DebugLogPrintf("No stealth key found to add secret for %s\n", strAddr.c_str());
        } else if (!ToSecret(itSx->vchScanSecret, scanSecret) || !ToSecret(itSx->vchSpendSecret, spendSecret)) {
            DebugLogPrintf("Stealth address has no secret key for %s\n", strAddr.c_str());
        } else if (StealthSecretSpend(scanSecret, info.pkEphemeral, spendSecret, oneTimeSecret) != 0) {
            DebugLogPrintf("StealthSecretSpend() failed.\n");
        } else if (!KeyFromOneTimeSecret(oneTimeSecret, key)) {
        } else if (key.GetPubKey() != pubKey) {
            DebugLogPrintf("Error: Generated secret does not match.\n");
        } else {
            if (fVerboseLog) DebugLogPrintf("Adding secret to key %s.\n", strAddr.c_str());
            if (!AddKey(key)) {
                DebugLogPrintf("AddKey failed.\n");
            } else {
                bool fErased = false;
                if (fHasFile) {
                    CWalletDB walletdb(strFileName, "r+", envWallet);
                    fErased = walletdb.EraseStealthKeyMeta(keyId);
                }
                if (!fErased) DebugLogPrintf("EraseStealthKeyMeta failed for %s\n", strAddr.c_str());
                it = mapSxKeyMeta.erase(it);
                continue;
            }
        }
        ++it;
    }
}
