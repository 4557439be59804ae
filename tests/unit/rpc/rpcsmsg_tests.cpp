/*
 * Runs the secure messaging commands through the command table and compares their replies, mostly
 * as exact JSON text, so that the order of names, repeated names and blanks count. A test first
 * puts keys, buckets or stored messages straight into the shared messaging state, the wallet or
 * the database, holding the matching lock just for that step, and then runs commands on them.
 * Within a test the order counts: a command often changes what the next one is expected to report,
 * as when listing the inbox marks its messages as read.
 */
#include "rpc/rpcsmsg.h"

#include "../smsg/smsgbucketfixture.h"
#include "rpcrun.h"
#include "smsg/smsgcrypt.h"
#include "smsg/smsgdb.h"
#include "smsg/smsgscan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RpcSmsgTest : public SecMsgBucketTest {
protected:
    // Gives the address a label, which the key listing then shows behind the key.
    void AddToBook(const std::string& strAddress, const std::string& strLabel) {
        LOCK(wallet->cs_wallet);
        wallet->mapAddressBook[CBase58Address(strAddress).ToDestination()] = strLabel;
    }
    // The base58 text of the bare key bytes, the form in which smsgaddkey takes a public key and
    // smsggetpubkey returns it.
    static std::string Pub(const CKey& key) { return EncodeBase58(key.GetPubKey().Raw()); }
    // Turns each text into a JSON string, since the commands take nothing else. The list holds
    // plain pointers, so strings passed with c_str() have to live until the call.
    static JsonArray Params(std::initializer_list<const char*> texts) {
        JsonArray params;
        for (const char* psz : texts)
            params.emplace_back(psz);
        return params;
    }
    static std::string Run(const std::string& strMethod, std::initializer_list<const char*> texts = {}) {
        return RunRpc(strMethod, Params(texts));
    }
    static std::string Misc(const std::string& strMessage) { return RpcErrorText(RpcMiscError, strMessage); }
};

TEST_F(RpcSmsgTest, UsageTextsAndTheDisabledState) {
    // nTooMany is one more than the largest number of parameters the command takes, for example 4
    // for smsgsend with its three.
    struct Case {
        const char* pszName;
        size_t nTooMany;
        const char* pszUsage;
    };
    const Case cases[] = {
        {"smsgenable", 1, "smsgenable \nEnable secure messaging."},
        {"smsgdisable", 1, "smsgdisable \nDisable secure messaging."},
        {"smsgoptions", 4, "smsgoptions [list|set <optname> <value>]\nList and manage options."},
        {"smsgscanchain", 1, "smsgscanchain \nLook for public keys in the block chain."},
        {"smsgscanbuckets", 1, "smsgscanbuckets \nForce rescan of all messages in the bucket store."},
        {"smsgaddkey", 3, "smsgaddkey <address> <pubkey>\nAdd address, pubkey pair to database."},
        {"smsggetpubkey", 2,
         "smsggetpubkey <address>\nReturn the base58 encoded compressed public key for an address.\nTests localkeys "
         "first, then looks in public key db.\n"},
        {"smsgsend", 4, "smsgsend <addrFrom> <addrTo> <message>\nSend an encrypted message from addrFrom to addrTo."},
        {"smsgsendanon", 3, "smsgsendanon <addrTo> <message>\nSend an anonymous encrypted message to addrTo."},
        {"smsginbox", 2,
         "smsginbox [all|unread|clear]\nDecrypt and display all received messages.\nWarning: clear will delete all "
         "messages."},
        {"smsgoutbox", 2,
         "smsgoutbox [all|clear]\nDecrypt and display all sent messages.\nWarning: clear will delete all sent "
         "messages."},
        {"smsgbuckets", 2, "smsgbuckets [stats|dump]\nDisplay some statistics."},
        {"smsglocalkeys", 4,
         "smsglocalkeys [whitelist|all|wallet|recv <+/-> <address>|anon <+/-> <address>]\nList and manage keys."},
    };
    // Off for the whole loop, which shows that a wrong parameter count is answered with the usage
    // text even while messaging is disabled.
    secMsgEnabled = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The help and the refusal of a wrong count must give the same text.
        EXPECT_EQ(rpcCommandTable.helpText(c.pszName), c.pszUsage);
        EXPECT_EQ(RunRpc(c.pszName, JsonArray(c.nTooMany, JsonValue("x"))), Misc(c.pszUsage));
        const std::string strName = c.pszName;
        // These three do not answer with the common "disabled" error: options work in either
        // state, and the two switches have replies of their own, checked after the loop.
        if (strName == "smsgoptions" || strName == "smsgenable" || strName == "smsgdisable") continue;
        // The smallest parameter count of the command, all texts.
        const size_t nMin = strName == "smsgsend"                                  ? 3
                            : strName == "smsgaddkey" || strName == "smsgsendanon" ? 2
                            : strName == "smsggetpubkey"                           ? 1
                                                                                   : 0;
        // "x" is no address and no key, yet the reply is about the disabled state, so that check
        // comes before the arguments are looked at.
        EXPECT_EQ(RunRpc(c.pszName, JsonArray(nMin, JsonValue("x"))), Misc("Secure messaging is disabled."));
    }
    EXPECT_EQ(Run("smsgdisable"), Misc("Secure messaging is already disabled."));
    // Set directly rather than through smsgenable, so only the reply for "nothing to do" is tested
    // here and messaging is not really started.
    secMsgEnabled = true;
    EXPECT_EQ(Run("smsgenable"), Misc("Secure messaging is already enabled."));
    // Parameters are texts: another kind is the type error.
    EXPECT_EQ(RunRpc("smsgbuckets", JsonArray{JsonValue(1)}), Misc("value is type int, expected str"));
}

TEST_F(RpcSmsgTest, OptionsAreListedAndSetAlsoWhileDisabled) {
    secMsgEnabled = false;
    // Both options carry the same name "option" in one object. The text is compared because a
    // lookup by name could not tell the two apart.
    EXPECT_EQ(Run("smsgoptions"), R"({"option":"newAddressRecv = true","option":"newAddressAnon = true",)"
                                  R"("result":"Success."})");
    const struct {
        std::initializer_list<const char*> params;
        const char* pszReply;
    } cases[] = {
        {{"set", "newAddressAnon", "maybe"}, R"({"result":"Unknown value."})"},
        {{"set", "newAddressAnon"}, R"({"result":"Too few parameters.","expected":"set <optname> <value>"})"},
        {{"set", "newAddressX", "on"}, R"({"result":"Option not found."})"},
        {{"show"}, R"({"result":"Unknown Mode.","expected":"smsgoption [list|set <optname> <value>]"})"},
        {{"set", "newAddressRecv", "off"}, R"({"set option":"newAddressRecv = false"})"},
        {{"set", "newAddressAnon", "0"}, R"({"set option":"newAddressAnon = false"})"},
        {{"set", "newAddressAnon", "+"}, R"({"set option":"newAddressAnon = true"})"},
    };
    // The refused cases come first and must leave the options alone. Then newAddressRecv goes to
    // false, and newAddressAnon goes to false with "0" and back to true with "+".
    for (const auto& c : cases)
        EXPECT_EQ(RunRpc("smsgoptions", Params(c.params)), c.pszReply);
    // Taken after the last command, for reading the two flags only.
    LOCK(cs_smsg);
    EXPECT_FALSE(newAddressRecv);
    EXPECT_TRUE(newAddressAnon);
}

TEST_F(RpcSmsgTest, LocalKeysListOnlyCompressedWalletKeysAndSwitchEntries) {
    CKey keyCompressed, keyUncompressed;
    const std::string strCompressed = NewWalletAddress(&keyCompressed);
    // The second argument asks for an uncompressed key, which the listings below have to leave
    // out.
    const std::string strUncompressed = NewWalletAddress(&keyUncompressed, false);
    const std::string strForeign = AddressOf(MakeSeededKey(*random));
    AddToBook(strCompressed, "mine");
    {
        LOCK(cs_smsg);
        // The two flags are receive and anonymous, in that order. The foreign and the uncompressed
        // address both receive, so only their kind can keep them out of the lists; the compressed
        // one is fit to be listed but does not receive yet.
        secMsgLocalKeys = {{strForeign, true, true}, {strUncompressed, true, true}, {strCompressed, false, true}};
    }
    const std::string strPub = Pub(keyCompressed);
    EXPECT_EQ(Run("smsglocalkeys"), R"({"result":"0 keys listed."})") << "the only wallet key does not receive";
    // "all" ignores the receive switch, so the compressed key appears with it off. The other two
    // entries stay out here as well.
    EXPECT_EQ(Run("smsglocalkeys", {"all"}), R"({"key":")" + strCompressed + " - " + strPub +
                                                 R"( Receive off, Anon on - mine","result":"1 keys listed."})");
    // This mode lists from the wallet and not from the messaging keys, so the reply has no
    // switches.
    EXPECT_EQ(Run("smsglocalkeys", {"wallet"}),
              R"({"key":")" + strCompressed + " - " + strPub + R"( - mine","result":"1 keys listed from wallet."})");

    // The cases run in order on one entry, which starts as receive off, anonymous on. "a" turns
    // receive on, "off" then turns anonymous off, and "rem" turns receive off again; each reply
    // shows both switches as they stand after the change.
    const struct {
        std::initializer_list<const char*> params;
        std::string strReply;
    } cases[] = {
        {{"recv", "+"}, R"({"result":"Too few parameters.","expected":"recv <+/-> <address>"})"},
        {{"anon", "+"}, R"({"result":"Too few parameters.","expected":"anon <+/-> <address>"})"},
        {{"recv", "bad", "nowhere"}, R"({"result":"Address not found."})"},
        {{"recv", "bad", strCompressed.c_str()}, R"({"result":"Unknown operation."})"},
        {{"recv", "a", strCompressed.c_str()},
         R"({"result":"Success.","key":")" + strCompressed + R"( Receive on, Anon on"})"},
        {{"anon", "off", strCompressed.c_str()},
         R"({"result":"Success.","key":")" + strCompressed + R"( Receive on, Anon off"})"},
        {{"recv", "rem", strCompressed.c_str()},
         R"({"result":"Success.","key":")" + strCompressed + R"( Receive off,Anon off"})"},
        {{"list"},
         R"({"result":"Unknown Mode.","expected":"smsglocalkeys [whitelist|all|wallet|recv <+/-> )"
         R"(<address>|anon <+/-> <address>]"})"},
    };
    // With "bad" and an unknown address the reply names the address, and only with a known one the
    // operation: the address is looked up first.
    for (const auto& c : cases)
        EXPECT_EQ(RunRpc("smsglocalkeys", Params(c.params)), c.strReply);
    EXPECT_EQ(Run("smsglocalkeys", {"recv", "on", strCompressed.c_str()}),
              R"({"result":"Success.","key":")" + strCompressed + R"( Receive on, Anon off"})");
    // The plain listing, which showed nothing at the start, now has the key because receive is on.
    // The two blanks before the dash are part of the expected text.
    EXPECT_EQ(Run("smsglocalkeys"),
              R"({"key":")" + strCompressed + " - " + strPub + R"(  - mine","result":"1 keys listed."})");
}

TEST_F(RpcSmsgTest, InboxShowsUnreadMessagesOnceAndCountsUndecryptableOnes) {
    const std::string strTo = NewWalletAddress();
    const std::string strFrom = NewWalletAddress();
    {
        LOCK(cs_smsg);
        // Replaces the whole list, so that strTo is the only address that receives.
        secMsgLocalKeys = {{strTo, true, true}};
    }
    EXPECT_EQ(Run("smsginbox", {"clear"}), R"({"result":"Deleted 0 messages."})");
    SecMsgHeader msg;
    ASSERT_EQ(SecureMsgEncrypt(msg, strFrom, strTo, "hello"), 0);
    // The scan has to find strTo among the local keys, open the message and store it in the inbox
    // as unread.
    ASSERT_EQ(SecureMsgScanMessage(msg, msg.vchPayload.data(), msg.nPayload, false), SMSG_SCAN_DONE);
    // A record whose message no longer opens.
    SecMsgStored broken;
    // Unread, so that the plain listing picks it up; its three bytes cannot hold a message.
    broken.nStatus = SMSG_MASK_UNREAD;
    broken.strToAddress = strTo;
    broken.vchMessage = {1, 2, 3};
    {
        LOCK(cs_smsgDB);
        SecMsgDB db;
        ASSERT_TRUE(db.open("cw"));
        // The prefix files the record under the inbox. Sixteen 0xff bytes sort behind other keys
        // in byte order, which puts the broken record after the good one in the reply.
        ASSERT_TRUE(db.PutSmesg(std::string("im") + std::string(16, '\xff'), broken));
    }

    const JsonValue unread = ParseJson(Run("smsginbox"));
    const JsonObject& reply = unread.getObject();
    // One member for the good message, one for the broken one and one for the count.
    ASSERT_EQ(reply.size(), 3u);
    EXPECT_EQ(reply[0].first, "message");
    const JsonObject& shown = reply[0].second.getObject();
    std::vector<std::string> vNames;
    for (const auto& [strName, value] : shown)
        vNames.push_back(strName);
    EXPECT_EQ(vNames, (std::vector<std::string>{"received", "sent", "from", "to", "text"}));
    EXPECT_EQ(shown.find("from")->getStr(), strFrom);
    EXPECT_EQ(shown.find("to")->getStr(), strTo);
    EXPECT_EQ(shown.find("text")->getStr(), "hello");
    EXPECT_EQ(WriteJsonCompact(reply[1].second), R"("Could not decrypt.")");
    // The count includes the message that could not be opened.
    EXPECT_EQ(WriteJsonCompact(reply[2].second), R"("2 messages shown.")");

    EXPECT_EQ(Run("smsginbox"), R"({"result":"0 messages shown."})") << "both were set to read";
    // Reading does not delete: "all" still gives the two records and the count.
    EXPECT_EQ(ParseJson(Run("smsginbox", {"all"})).getObject().size(), 3u);
    EXPECT_EQ(Run("smsginbox", {"new"}), R"({"result":"Unknown Mode.","expected":"[all|unread|clear]."})");
    EXPECT_EQ(Run("smsgoutbox", {"new"}), R"({"result":"Unknown Mode.","expected":"[all|clear]."})");
    EXPECT_EQ(Run("smsgoutbox", {"unread"}), R"({"result":"Unknown Mode.","expected":"[all|clear]."})")
        << "only the inbox has the unread mode";
    // Clearing counts stored records and does not need to open them, so the broken one is among
    // the 2.
    EXPECT_EQ(Run("smsginbox", {"clear"}), R"({"result":"Deleted 2 messages."})");
    EXPECT_EQ(Run("smsginbox", {"all"}), R"({"result":"0 messages shown."})");
}

TEST_F(RpcSmsgTest, BucketsReportEmptyBucketsAndDumpKeepsLockedFiles) {
    const int64_t nBucket = SecMsgBucketTime(SMSG_TEST_TIME);
    const SecMsgHeader msg = WorkedMessage(SMSG_TEST_TIME);
    ASSERT_EQ(Store(msg), 0);
    {
        LOCK(cs_smsg);
        // The index operator alone creates the entry: a bucket with no messages, one bucket length
        // before the real one, and therefore first in the reply.
        secMsgBuckets[nBucket - SMSG_BUCKET_LEN];
    }
    // The same message is also kept as unscanned, which writes the locked file that the dump has
    // to leave in place.
    ASSERT_EQ(SecureMsgStoreUnscanned(msg, msg.vchPayload.data(), msg.nPayload), 0);
    const JsonValue stats = ParseJson(Run("smsgbuckets"));
    const JsonObject& reply = stats.getObject();
    // Two buckets and the total.
    ASSERT_EQ(reply.size(), 3u);
    EXPECT_EQ(reply[0].first, "bucket");
    EXPECT_EQ(reply[0].second.getObject().find("file size")->getStr(), "Empty bucket.");
    EXPECT_EQ(reply[0].second.getObject().find("no. messages")->getStr(), "0");
    EXPECT_EQ(reply[1].second.getObject().find("bucket")->getStr(), std::to_string(nBucket));
    EXPECT_EQ(reply[1].second.getObject().find("no. messages")->getStr(), "1");
    // Taken from the file itself, so the test does not depend on the size of a message. The total
    // must show the same size, as the empty bucket adds nothing.
    const std::string strSize = FormatByteSize(FileSize(SecMsgBucketFilePath(nBucket)));
    EXPECT_EQ(reply[1].second.getObject().find("file size")->getStr(), strSize);
    EXPECT_EQ(WriteJsonCompact(reply[2].second), R"({"buckets":"2","messages":"1","size":")" + strSize + R"("})");

    EXPECT_EQ(Run("smsgbuckets", {"dump"}), R"({"result":"Removed all buckets."})");
    EXPECT_FALSE(Exists(SecMsgBucketFilePath(nBucket)));
    EXPECT_TRUE(Exists(SecMsgLockedFilePath(nBucket)));
    // The dump also empties the buckets in memory, the one without messages included; the locked
    // file is not counted.
    EXPECT_EQ(Run("smsgbuckets"), R"({"total":{"buckets":"0","messages":"0","size":"0 bytes"}})");
    EXPECT_EQ(Run("smsgbuckets", {"x"}), R"({"result":"Unknown Mode.","expected":"[stats|dump]."})");
}

TEST_F(RpcSmsgTest, SendRepliesAndKeyResultCodes) {
    CKey keyOwn;
    const std::string strOwn = NewWalletAddress(&keyOwn);
    const CKey keyPeer = MakeSeededKey(*random);
    const std::string strPeer = AddressOf(keyPeer);
    // One byte over the limit, the smallest length that is refused: 4097 against 4096.
    const std::string strLong(SMSG_MAX_MSG_BYTES + 1, 'x');
    // Must run before the block below, whose open creates the database; after that the same
    // question fails with a different message.
    EXPECT_EQ(Run("smsggetpubkey", {strPeer.c_str()}), R"({"result":"Failed.","message":"Error, GetStoredKey()."})")
        << "the key directory does not exist yet";
    {
        LOCK(cs_smsgDB);
        SecMsgDB db;
        ASSERT_TRUE(db.open("cw"));
    }
    // Both addresses belong to the wallet, so the length is the only thing to refuse.
    EXPECT_EQ(Run("smsgsend", {strOwn.c_str(), strOwn.c_str(), strLong.c_str()}),
              R"({"result":"Send failed.","error":"Message is too long, 4097 > 4096"})");
    // Fails because the peer's public key is known neither to the wallet nor to the database. The
    // same send at the end succeeds once smsgaddkey has stored that key.
    EXPECT_EQ(Run("smsgsendanon", {strPeer.c_str(), "hi"}),
              R"({"result":"Send failed.","error":"Could not get public key for addressTo."})");
    EXPECT_EQ(Run("smsggetpubkey", {strPeer.c_str()}),
              R"({"result":"Failed.","message":"Address not found in wallet or db."})");
    EXPECT_EQ(Run("smsgaddkey", {strPeer.c_str(), Pub(keyPeer).c_str()}), R"({"result":"Added public key to db."})");
    // A repeated add is refused and leaves the stored key in place, as the next lookup shows.
    EXPECT_EQ(Run("smsgaddkey", {strPeer.c_str(), Pub(keyPeer).c_str()}),
              R"({"result":"Public key not added to db.","reason":"address is already in db."})");
    EXPECT_EQ(Run("smsggetpubkey", {strPeer.c_str()}), R"({"result":"Success.","peer address in DB":")" + strPeer +
                                                           R"(","compressed public key":")" + Pub(keyPeer) + R"("})");
    // The reply tells where the key was found: the test's own address comes from the wallet,
    // without having been added to the database by a command.
    EXPECT_EQ(Run("smsggetpubkey", {strOwn.c_str()}), R"({"result":"Success.","address in wallet":")" + strOwn +
                                                          R"(","compressed public key":")" + Pub(keyOwn) + R"("})");
    EXPECT_EQ(Run("smsgsendanon", {strPeer.c_str(), "hi"}), R"({"result":"Sent."})");
}

} // namespace
