/*
 * Checks a stealth address in its three roles: as checksummed Base58 text, as a stream record, and
 * as one of the alternatives of a destination. The text tests first pin the checksum helpers, then
 * the 75-byte layout, and then change that layout to see what the reader ignores and what it
 * refuses. Address bodies are altered before TextOf adds a fresh checksum, so that a wrong
 * checksum does not hide the check being tested. The destination tests cover ordering, equality
 * and the absence of an ordinary address form.
 */
#include "script/stealth.h"

#include "crypto/hash.h"
#include "script/base58.h"
#include "script/destination.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/strencodings.h"

#include "testutil/loggedtext.h"
#include "testutil/seededdraws.h"
#include "testutil/tempdatadir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Key33(unsigned char prefix, unsigned char fill) {
    Bytes v(33, fill);
    v[0] = prefix;
    return v;
}

// The label and both secrets keep their default values; tests that need them set them afterwards.
CStealthAddress MakeAddress(uint8_t nOptions, const Bytes& scan, const Bytes& spend) {
    CStealthAddress addr;
    addr.nOptions = nOptions;
    addr.vchScanPubKey = scan;
    addr.vchSpendPubKey = spend;
    return addr;
}

// The text of arbitrary bytes with a valid checksum appended.
std::string TextOf(Bytes vch) {
    // The parameter is a copy, so the caller's bytes stay without a checksum and can be used
    // again.
    AppendChecksum32(vch);
    return EncodeBase58(vch);
}

TEST(StealthChecksum, Helpers) {
    // DoubleSha256 of no bytes starts 5d f6 e0 e2.
    const unsigned char byte = 0;
    // The first four hash bytes are read as a little-endian number, so 5d f6 e0 e2 becomes
    // 0xe2e0f65d.
    EXPECT_EQ(Checksum32(&byte, 0), 0xe2e0f65du);
    // This variant gives 0 for no bytes where the plain one gives the hash of nothing. A null
    // pointer also gives 0, even with a length of 5.
    EXPECT_EQ(Checksum32OrZero(&byte, 0), 0u);
    EXPECT_EQ(Checksum32OrZero(nullptr, 5), 0u);

    const Bytes abc = {'a', 'b', 'c'};
    const uint256 hash = DoubleSha256(abc);
    Bytes withSum = abc;
    AppendChecksum32(withSum);
    ASSERT_EQ(withSum.size(), 7u);
    EXPECT_EQ(Bytes(withSum.begin() + 3, withSum.end()), Bytes(hash.begin(), hash.begin() + 4));
    EXPECT_TRUE(HasValidChecksum32(withSum));
    // Changes one bit of the body and leaves the stored sum as it was, so the two no longer agree.
    withSum[0] ^= 1;
    EXPECT_FALSE(HasValidChecksum32(withSum));

    EXPECT_FALSE(HasValidChecksum32(Bytes(3, 0)));
    // Four bytes are all checksum and no body. The sum of an empty body counts as 0 here, so four
    // zero bytes pass and 0, 0, 0, 1 do not. Three bytes cannot hold a checksum at all.
    EXPECT_TRUE(HasValidChecksum32(Bytes(4, 0)));
    EXPECT_FALSE(HasValidChecksum32(Bytes{0, 0, 0, 1}));
}

TEST(StealthAddressText, RoundTripsTheSeventyFiveBytes) {
    CSeededDraws rng(1151);
    for (int i = 0; i < 20; i++) {
        Bytes scan(33), spend(33);
        rng.Fill(scan.data(), scan.size());
        rng.Fill(spend.data(), spend.size());
        // Sets the first byte to 0x02 or 0x03, the prefixes of a compressed public key, choosing
        // by the low bit of the next random byte.
        scan[0] = 0x02 | (scan[1] & 1);
        spend[0] = 0x02 | (spend[1] & 1);
        const CStealthAddress addr = MakeAddress(static_cast<uint8_t>(rng()), scan, spend);

        const std::string strText = addr.ToBase58();
        Bytes vch;
        ASSERT_TRUE(DecodeBase58(strText, vch));
        // Version, options, 33 scan bytes, a count, 33 spend bytes, two more bytes and a 4-byte
        // checksum: 1 + 1 + 33 + 1 + 33 + 2 + 4 = 75.
        ASSERT_EQ(vch.size(), 75u);
        EXPECT_EQ(vch[0], 0x28);
        EXPECT_EQ(vch[1], addr.nOptions);
        EXPECT_EQ(Bytes(vch.begin() + 2, vch.begin() + 35), scan);
        EXPECT_EQ(vch[35], 1);
        EXPECT_EQ(Bytes(vch.begin() + 36, vch.begin() + 69), spend);
        EXPECT_EQ(vch[69], 0);
        EXPECT_EQ(vch[70], 0);
        EXPECT_TRUE(HasValidChecksum32(vch));
        EXPECT_TRUE(IsStealthAddressText(strText));

        // Reading sets options and keys and nothing else.
        CStealthAddress back;
        // The label and the secrets are filled beforehand, so that a reader which resets the whole
        // address would be noticed.
        back.strLabel = "kept";
        back.vchScanSecret = Bytes(32, 7);
        back.vchSpendSecret = Bytes(32, 8);
        ASSERT_TRUE(back.SetEncoded(strText));
        EXPECT_EQ(back.nOptions, addr.nOptions);
        EXPECT_EQ(back.vchScanPubKey, scan);
        EXPECT_EQ(back.vchSpendPubKey, spend);
        EXPECT_EQ(back.strLabel, "kept");
        EXPECT_EQ(back.vchScanSecret, Bytes(32, 7));
        EXPECT_EQ(back.vchSpendSecret, Bytes(32, 8));
        // The label and secrets set above do not reach the text, so encoding again gives the same
        // string.
        EXPECT_EQ(back.ToBase58(), strText);
    }
}

TEST(StealthAddressText, LongerTextsReadTheirFixedOffsetsOnly) {
    const CStealthAddress addr = MakeAddress(5, Key33(0x02, 0x11), Key33(0x03, 0x22));
    Bytes vch;
    ASSERT_TRUE(DecodeBase58(addr.ToBase58(), vch));
    // 76 bytes before a new checksum: 80 in all. The counts and the old checksum are not looked at.
    vch.resize(71);
    vch[35] = 9;
    vch[69] = 9;
    vch[70] = 9;
    // Four bytes replace the old checksum and a fifth makes the body longer than ToBase58 writes.
    // The checksum added next covers all 76.
    vch.insert(vch.end(), {0xde, 0xad, 0xbe, 0xef, 0x01});
    const std::string strText = TextOf(vch);
    EXPECT_TRUE(IsStealthAddressText(strText));
    CStealthAddress back;
    ASSERT_TRUE(back.SetEncoded(strText));
    EXPECT_EQ(back.nOptions, 5);
    EXPECT_EQ(back.vchScanPubKey, addr.vchScanPubKey);
    EXPECT_EQ(back.vchSpendPubKey, addr.vchSpendPubKey);
}

TEST(StealthAddressText, RefusedTextsLeaveTheAddressAlone) {
    const CStealthAddress good = MakeAddress(1, Key33(0x02, 0x11), Key33(0x03, 0x22));
    Bytes body;
    ASSERT_TRUE(DecodeBase58(good.ToBase58(), body));
    // Cuts the 4-byte checksum off the 75 bytes, leaving a body that each bad variant below starts
    // from.
    body.resize(71);

    // One byte short: 70 bytes and a valid checksum make 74, so the text passes the checksum test
    // and fails on length.
    Bytes shortBody(body.begin(), body.end() - 1);
    Bytes wrongVersion = body;
    wrongVersion[0] = 0x29;
    std::string badChecksum;
    {
        Bytes vch = body;
        AppendChecksum32(vch);
        // Done after the checksum is appended, so the body is intact and only the stored sum is
        // wrong.
        vch.back() ^= 0x01;
        badChecksum = EncodeBase58(vch);
    }

    // Two expected lines are needed because most refusals are logged only in verbose mode, while a
    // version mismatch is logged in both.
    struct Case {
        const char* name;
        std::string strText;
        const char* quietLine;   // logged without -debug
        const char* verboseLine; // logged with -debug
    };
    // The rows follow the stages of reading: decoding, checksum, length, version. Each text is
    // meant to get past the stages before its own. The log lines are compared in full, so a
    // reworded message must be changed here too.
    const Case cases[] = {
        {"not Base58", "3x0OIl", "", "CStealthAddress::SetEncoded DecodeBase58 falied.\n"},
        {"empty", "", "", "CStealthAddress::SetEncoded verify_checksum falied.\n"},
        {"bad checksum", badChecksum, "", "CStealthAddress::SetEncoded verify_checksum falied.\n"},
        {"74 bytes", TextOf(shortBody), "", "CStealthAddress::SetEncoded() too few bytes provided.\n"},
        {"version 0x29", TextOf(wrongVersion), "CStealthAddress::SetEncoded version mismatch 0x29 != 0x28.\n",
         "CStealthAddress::SetEncoded version mismatch 0x29 != 0x28.\n"},
    };
    const CStealthAddress before = MakeAddress(9, Key33(0x03, 0x44), Key33(0x02, 0x55));
    for (const Case& c : cases) {
        EXPECT_FALSE(IsStealthAddressText(c.strText)) << c.name;
        for (bool fVerbose : {false, true}) {
            fVerboseLog = fVerbose;
            CStealthAddress addr = before;
            // Starts as true so that a refusal has to be written by the call.
            bool fResult = true;
            const std::string strLogged = LoggedText([&] { fResult = addr.SetEncoded(c.strText); });
            // fVerboseLog is shared by the whole program, so it is switched off again before the
            // checks and the next round.
            fVerboseLog = false;
            EXPECT_FALSE(fResult) << c.name;
            EXPECT_EQ(strLogged, fVerbose ? c.verboseLine : c.quietLine) << c.name << " " << fVerbose;
            EXPECT_EQ(addr.nOptions, 9) << c.name;
            EXPECT_EQ(addr.vchScanPubKey, before.vchScanPubKey) << c.name;
            EXPECT_EQ(addr.vchSpendPubKey, before.vchSpendPubKey) << c.name;
        }
    }
    // The quiet test logs nothing, whatever it is given.
    EXPECT_EQ(LoggedText([&] {
                  for (const Case& c : cases)
                      IsStealthAddressText(c.strText);
              }),
              "");
}

// The stream form stores the keys with their own lengths, so one- and two-byte keys work here
// although the text form uses 33 bytes.
TEST(StealthAddressRecord, FieldsInOrder) {
    CStealthAddress addr = MakeAddress(0x81, Bytes{1, 2}, Bytes{3});
    addr.strLabel = "ab";
    addr.vchScanSecret = Bytes{4};
    addr.vchSpendSecret = Bytes{5, 6, 7};
    CDataStream s(STREAM_DISK, CLIENT_VERSION_NUMBER);
    s << addr;
    // The options are one plain byte, and each later field is a length followed by its bytes: 02
    // 0102 is the two-byte scan key. The label, 02 6162, sits between the public keys and the
    // secrets. Reordering the fields would make stored records unreadable.
    EXPECT_EQ(ToHexString(Bytes(s.begin(), s.end())), "81"
                                                      "020102"
                                                      "0103"
                                                      "026162"
                                                      "0104"
                                                      "03050607");
    CStealthAddress back;
    s >> back;
    EXPECT_EQ(back.nOptions, 0x81);
    EXPECT_EQ(back.vchScanPubKey, addr.vchScanPubKey);
    EXPECT_EQ(back.vchSpendPubKey, addr.vchSpendPubKey);
    EXPECT_EQ(back.strLabel, "ab");
    EXPECT_EQ(back.vchScanSecret, addr.vchScanSecret);
    EXPECT_EQ(back.vchSpendSecret, addr.vchSpendSecret);
}

TEST(StealthDestination, OrderAndEquality) {
    const CStealthAddress low = MakeAddress(0, Key33(0x02, 0x7f), Key33(0x02, 1));
    // Same scan key, other spend key and options: the same address in the order and for equality.
    const CStealthAddress lowOtherSpend = MakeAddress(3, Key33(0x02, 0x7f), Key33(0x03, 2));
    // Bytes compare unsigned: 0x80 after 0x7f.
    const CStealthAddress high = MakeAddress(0, Key33(0x02, 0x80), Key33(0x02, 1));
    // Only the first 33 bytes take part.
    Bytes longScan = Key33(0x02, 0x80);
    longScan.push_back(0x01);
    const CStealthAddress highLonger = MakeAddress(0, longScan, Key33(0x02, 1));

    // The kind is compared before the contents, so the highest key id still sorts below the lowest
    // script id, and stealth addresses come last.
    const std::vector<CDestination> ascending = {
        CNoDestination(), CKeyID(~uint160(0)), CScriptID(uint160(0)), CScriptID(~uint160(0)), low, high};
    // Checks each pair in both directions and each entry against itself, where the order must say
    // false.
    for (size_t i = 0; i < ascending.size(); i++)
        for (size_t j = 0; j < ascending.size(); j++)
            EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
    EXPECT_EQ(ascending[4].GetKind(), 3u);

    const CDestination a = low, b = lowOtherSpend;
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(CDestination(high) == CDestination(highLonger));
    EXPECT_FALSE(a == CDestination(high));

    // A map treats keys as the same when neither is less than the other. The second assignment
    // therefore overwrites the value of the first, leaving two entries and 2 under low.
    std::map<CDestination, int> book;
    book[low] = 1;
    book[lowOtherSpend] = 2;
    book[high] = 3;
    EXPECT_EQ(book.size(), 2u);
    EXPECT_EQ(book[low], 2);

    // A default address (no keys) orders before every address with a key, and does not read past its keys.
    EXPECT_TRUE(CDestination(CStealthAddress()) < CDestination(low));
}

TEST(StealthDestination, HasNoBase58CheckAddress) {
    const CStealthAddress addr = MakeAddress(0, Key33(0x02, 1), Key33(0x03, 2));
    const CBase58Address fromStealth{CDestination(addr)};
    // The address stays at version 0 with an empty payload, which is how a destination without
    // this text form shows up; callers have to test validity before using it.
    EXPECT_EQ(fromStealth.GetVersion(), 0);
    EXPECT_TRUE(fromStealth.GetPayload().empty());
    EXPECT_FALSE(fromStealth.IsValidForNetwork());

    // Starts from a filled address, so the comparison afterwards shows that a refused encoding
    // changes nothing.
    CBase58Address kept{CDestination(CKeyID(uint160(5)))};
    const CBase58Address before = kept;
    EXPECT_FALSE(ApplyAddressEncodeVisitor(kept, addr));
    EXPECT_EQ(kept, before);
}

} // namespace
