#include "rpc/rpcwalletinfo.h"

#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/difficulty.h"
#include "chain/warnings.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "net/localaddr.h"
#include "net/peerlist.h"
#include "net/proxy.h"
#include "rpc/rpcblockchain.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcvalues.h"
#include "rpc/rpcwallethelpers.h"
#include "rpc/rpcwalletlock.h"
#include "script/base58.h"
#include "util/strencodings.h"
#include "util/sync.h"
#include "util/testnet.h"
#include "util/time.h"
#include "util/version.h"
#include "wallet/wallet.h"

#include <stdexcept>
#include <string>

namespace {

constexpr const char KEYPOOL_RAN_OUT[] = "Error: Keypool ran out, please call keypoolrefill first";
constexpr const char GETWALLETINFO_USAGE[] =
    "getwalletinfo\nReturns an object containing various wallet state info.\n\nResult:\n{\n"
    " \"walletversion\": xxxxx, (numeric) the wallet version\n"
    " \"balance\": xxxxxxx, (numeric) the total tovalint balance of the wallet\n"
    " \"txcount\": xxxxxxx, (numeric) the total number of transactions in the wallet\n"
    " \"keypoololdest\": xxxxxx, (numeric) the timestamp (seconds since GMT epoch) of the oldest pre-generated key in "
    "the key pool\n"
    " \"keypoolsize\": xxxx, (numeric) how many new keys are pre-generated\n"
    " \"unlocked_until\": ttt, (numeric) the timestamp in seconds since epoch (midnight Jan 1 1970 GMT) that the "
    "wallet is unlocked for transfers, or 0 if the wallet is locked\n"
    "}\n";

std::string AccountParam(const JsonArray& params, size_t nIndex) {
    return params.size() > nIndex ? AccountNameParam(params[nIndex]) : std::string();
}

// The steps getnewaddress and getnewpubkey share: a fresh pool key (the pool topped up first unless the wallet
// is locked), labelled with the account.
CPublicKey NewLabelledKey(CWallet& wallet, const std::string& strAccount) {
    if (!wallet.IsEncrypted() || !IsWalletLocked(wallet)) (void)wallet.TopUpKeyPool(0);
    CPublicKey pubKey;
    if (!wallet.TakePoolKey(pubKey, false)) throw MakeRpcError(RpcKeyPoolRanOut, KEYPOOL_RAN_OUT);
    (void)wallet.SetAddressLabel(CDestination(pubKey.ComputeKeyID()), strAccount);
    return pubKey;
}

} // namespace

int64_t WalletRelockTimeMillis() {
    LOCK(cs_walletRelock);
    return nWalletRelockTime;
}

JsonValue RpcGetInfo(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty()) throw std::runtime_error("getinfo\nReturns an object containing various state info.");
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    JsonObject result;
    result.push_back("version", FullVersionString());
    result.push_back("protocolversion", NODE_PROTOCOL_VERSION);
    result.push_back("walletversion", wallet.WalletVersion());
    result.push_back("balance", AmountToJson(wallet.SpendableBalance()));
    result.push_back("newmint", AmountToJson(wallet.GetImmatureMint()));
    result.push_back("stake", AmountToJson(wallet.GetImmatureStake()));
    result.push_back("blocks", nBestHeight);
    result.push_back("timeoffset", GetNetworkTimeOffset());
    result.push_back("moneysupply", AmountToJson(pindexChainTip != nullptr ? pindexChainTip->nSupplyTotal : 0));
    {
        LOCK(cs_vNodes);
        result.push_back("connections", static_cast<int64_t>(vNodes.size()));
    }
    CProxySetting proxy;
    const bool fProxy = ProxyForNetwork(NET_IPV4, proxy) && proxy.service.IsUsable();
    result.push_back("proxy", fProxy ? proxy.service.FormatIpPort() : std::string());
    {
        LOCK(cs_mapLocalHost);
        result.push_back("ip", addrReportedSelf.FormatIp());
    }
    JsonObject difficulty;
    difficulty.push_back("proof-of-work", DifficultyOf(nullptr));
    difficulty.push_back("proof-of-stake", StakeDifficulty());
    difficulty.push_back("proof-of-stake (flash)", FlashStakeDifficulty());
    result.push_back("difficulty", std::move(difficulty));
    result.push_back("testnet", fTestNet.load());
    result.push_back("keypoololdest", wallet.OldestPoolKeyTime());
    result.push_back("keypoolsize", static_cast<int64_t>(wallet.setKeyPool.size()));
    result.push_back("paytxfee", AmountToJson(nUserTxFee));
    result.push_back("mininput", AmountToJson(nIgnoreInputsBelow));
    if (wallet.IsEncrypted()) result.push_back("unlocked_until", WalletRelockTimeMillis() / 1000);
    result.push_back("errors", GetWarnings("statusbar"));
    return result;
}

JsonValue RpcGetWalletInfo(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty()) throw std::runtime_error(GETWALLETINFO_USAGE);
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    JsonObject result;
    result.push_back("walletversion", wallet.nWalletFileVersion);
    result.push_back("balance", AmountToJson(wallet.SpendableBalance()));
    result.push_back("txcount", static_cast<int64_t>(wallet.mapWallet.size()));
    result.push_back("keypoololdest", wallet.OldestPoolKeyTime());
    result.push_back("keypoolsize", static_cast<int64_t>(wallet.setKeyPool.size()));
    if (wallet.IsEncrypted()) result.push_back("unlocked_until", WalletRelockTimeMillis() / 1000);
    return result;
}

JsonValue RpcGetNewAddress(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getnewaddress [account]\nReturns a new Tovalint address for receiving payments.  If [account] is "
            "specified, it is added to the address book so payments received with the address will be credited to "
            "[account].");
    const std::string strAccount = AccountParam(params, 0);
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    const CPublicKey pubKey = NewLabelledKey(wallet, strAccount);
    return CBase58Address(CDestination(pubKey.ComputeKeyID())).Encode();
}

JsonValue RpcGetNewPubKey(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1)
        throw std::runtime_error("getnewpubkey [account]\nReturns new public key for coinbase generation.");
    const std::string strAccount = AccountParam(params, 0);
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    return ToHexString(NewLabelledKey(wallet, strAccount).Raw());
}

JsonValue RpcGetAddressesByAccount(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getaddressesbyaccount <account>\nReturns the list of addresses for the given account.");
    const std::string strAccount = AccountNameParam(params[0]);
    CWallet& wallet = RequireMainWallet();
    LOCK(wallet.cs_wallet);
    JsonArray result;
    for (const auto& [dest, strLabel] : wallet.mapAddressBook) {
        if (strLabel != strAccount) continue;
        if (!std::holds_alternative<CKeyID>(dest) && !std::holds_alternative<CScriptID>(dest)) continue;
        result.push_back(CBase58Address(dest).Encode());
    }
    return result;
}

JsonValue RpcAddRedeemScript(const JsonArray& params, bool fHelp) {
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error(
            "addredeemscript <redeemScript> [account]\nAdd a P2SH address with a specified "
            "redeemScript to the wallet.\nIf [account] is specified, assign address to [account].");
    const std::string strAccount = AccountParam(params, 1);
    const std::vector<unsigned char> vchScript = HexParam(params[0], "redeemScript");
    const CScript script = ScriptFromBytes(vchScript);
    const CScriptID scriptId(KeyHash160(script.begin(), script.end()));
    CWallet& wallet = RequireMainWallet();
    LOCK2(cs_main, wallet.cs_wallet);
    if (!wallet.AddCScript(script)) throw std::runtime_error("AddCScript() failed");
    (void)wallet.SetAddressLabel(CDestination(scriptId), strAccount);
    return CBase58Address(CDestination(scriptId)).Encode();
}

JsonValue RpcMakeKeyPair(const JsonArray& params, bool fHelp) {
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "makekeypair [prefix]\nMake a public/private key pair.\n[prefix] is optional preferred "
            "prefix for the public key.\n");
    // The prefix must be a text; it chooses nothing.
    if (!params.empty()) (void)params[0].getStr();
    CKey key;
    key.MakeNewKey(false);
    const CLockedBytes vchPrivKey = key.GetPrivKey();
    JsonObject result;
    result.push_back("PrivateKey", ToHexString(vchPrivKey));
    result.push_back("PublicKey", ToHexString(key.GetPubKey().Raw()));
    return result;
}

JsonValue RpcGetStakeoutInfo(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty())
        throw std::runtime_error("getstakeoutinfo\nReturns your aggregated Stakeout Data information\n");
    return "Currently under development.";
}

JsonValue RpcGetStakeSplitThreshold(const JsonArray& params, bool fHelp) {
    if (fHelp || !params.empty())
        throw std::runtime_error("getstakesplitthreshold\nReturns the set splitstakethreshold\n");
    CWallet& wallet = RequireMainWallet();
    LOCK(wallet.cs_wallet);
    JsonObject result;
    // The threshold is at most 999,999 (setstakesplitthreshold), so the 32-bit integer holds it.
    result.push_back("split stake threshold set to ", static_cast<int32_t>(wallet.nStakeSplitThreshold));
    return result;
}
