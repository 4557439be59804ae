/*
 * Checks the script byte format from both sides: operations are appended and read back, and script
 * bytes are tested for minimal pushes, searched for patterns, turned into text and serialized.
 * Most tests run a table of hex cases through ScriptFromHex and compare the result as hex or text,
 * so that a failure shows the bytes concerned. ReadAll is the walk shared by the push and read
 * tests. Number encoding is also compared with CBigNum, which serves as an independent reference.
 */
#include "script/script.h"

#include "crypto/key.h"
#include "testutil/seededdraws.h"
#include "util/bignum.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Takes the bytes as they are and adds no push prefix, so broken scripts can be built too, such as
// "4c", a push without its length byte.
CScript ScriptFromHex(const std::string& hex) {
    Bytes vch = ParseHexBytes(hex);
    return CScript(vch.begin(), vch.end());
}

std::string Hex(const Bytes& vch) { return ToHexString(vch); }

Bytes Filled(size_t n, unsigned char b = 0xaa) { return Bytes(n, b); }

// Every operation of a script as (opcode, data); stops after the first failed read, which is recorded as
// OP_INVALIDOPCODE with the data it reported.
struct ReadResult {
    std::vector<std::pair<ScriptOpcode, Bytes>> ops;
    // Needed because the byte 0xff also reads as OP_INVALIDOPCODE: the script "ff" gives that
    // operation with false here, while the truncated "4c" gives the same operation with true.
    bool fFailed = false;
};

ReadResult ReadAll(const CScript& script) {
    ReadResult r;
    CScript::const_iterator pc = script.begin();
    while (pc < script.end()) {
        ScriptOpcode opcode = OP_NOP;
        Bytes data = {0x99}; // must be cleared by the read, whatever it returns
        // The walk relies on ReadOp to move pc past the operation; after a failed read it must
        // stop, as there is no next boundary to go on from.
        if (!script.ReadOp(pc, opcode, data)) {
            r.fFailed = true;
            r.ops.emplace_back(opcode, data);
            break;
        }
        r.ops.emplace_back(opcode, data);
    }
    return r;
}

TEST(ScriptPush, ShortestFormBySize) {
    struct Case {
        size_t nSize;
        const char* prefix;
    };
    // The sizes sit on both sides of each limit. Up to 75 bytes the length is the opcode itself;
    // above that come 4c with one length byte, 4d with two and 4e with four, lowest byte first. So
    // 70000, which is 0x11170, becomes 4e 70 11 01 00.
    const Case cases[] = {
        {0, "00"},
        {1, "01"},
        {75, "4b"},
        {76, "4c4c"},
        {255, "4cff"},
        {256, "4d0001"},
        {65535, "4dffff"},
        {65536, "4e00000100"},
        {70000, "4e70110100"},
    };
    for (const Case& c : cases) {
        // The fill byte matters for size 1: 0xaa has no opcode of its own, whereas a pushed byte
        // such as 0x05 would fail the HasMinimalPushes check below.
        const Bytes item = Filled(c.nSize);
        CScript script;
        script << item;
        const Bytes prefix = ParseHexBytes(c.prefix);
        // Must stop the test on a mismatch, because the next line takes prefix.size() bytes from
        // the script.
        ASSERT_EQ(script.size(), prefix.size() + c.nSize) << c.nSize;
        EXPECT_EQ(Hex(Bytes(script.begin(), script.begin() + prefix.size())), c.prefix) << c.nSize;

        // Reading it back gives the same push, and the script is minimal.
        const ReadResult r = ReadAll(script);
        ASSERT_FALSE(r.fFailed) << c.nSize;
        ASSERT_EQ(r.ops.size(), 1u);
        EXPECT_EQ(r.ops[0].first, static_cast<ScriptOpcode>(prefix[0])) << c.nSize;
        EXPECT_EQ(r.ops[0].second, item) << c.nSize;
        EXPECT_TRUE(script.HasMinimalPushes()) << c.nSize;
    }
}

TEST(ScriptPush, Numbers) {
    struct Case {
        int64_t n;
        const char* hex;
    };
    // Zero, -1 and 1 to 16 are single opcodes. Other numbers are pushed as magnitude, lowest byte
    // first, with the sign in the top bit of the last byte: 1000 is 0x03e8, so -1000 is e8 83. If
    // that bit is already taken, a byte is added: 128 is 80 00 and -128 is 80 80. The smallest
    // int64_t needs nine bytes for this reason.
    const Case cases[] = {
        {0, "00"},
        {-1, "4f"},
        {1, "51"},
        {16, "60"},
        {17, "0111"},
        {-2, "0182"},
        {-16, "0190"},
        {127, "017f"},
        {128, "028000"},
        {-128, "028080"},
        {255, "02ff00"},
        {256, "020001"},
        {-1000, "02e883"},
        {0x7fffffff, "04ffffff7f"},
        {-0x7fffffffLL, "04ffffffff"},
        {0x80000000LL, "050000008000"},
        {std::numeric_limits<int64_t>::max(), "08ffffffffffffff7f"},
        {std::numeric_limits<int64_t>::min(), "09000000000000008080"},
    };
    for (const Case& c : cases) {
        CScript script;
        script.PushNumber(c.n);
        EXPECT_EQ(Hex(script), c.hex) << c.n;
        // Numbers of up to 4 bytes show as themselves.
        if (c.n >= -0x7fffffffLL && c.n <= 0x7fffffff) {
            // 0x7fffffff is the largest magnitude that fits four bytes beside the sign bit;
            // 0x80000000 already takes five and is shown as hex.
            EXPECT_EQ(script.ToAsmString(), std::to_string(c.n)) << c.n;
        }
    }
}

// Script numbers are the big-number byte form; the script side encodes and decodes them without a big number,
// so check both directions against it.
TEST(ScriptPush, NumbersAgreeWithBigNumberBytes) {
    CSeededDraws draws(116);
    std::vector<int64_t> values = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    for (int nBits = 0; nBits < 64; ++nBits) {
        // The growing shift makes the values smaller round by round, so that encodings of many
        // lengths come up.
        const int64_t n = static_cast<int64_t>(draws() >> nBits);
        // Halving before adding one keeps the sum in range even for the largest n, and its
        // negative as well.
        values.insert(values.end(), {n, -n, (n >> 1) + 1, -(n >> 1) - 1});
    }
    for (int64_t n : values) {
        CScript script;
        script.PushNumber(n);
        CScript expected;
        // These values have opcodes next to 0x50: -1 gives 0x4f and 16 gives 0x60. Zero goes the
        // other way, where its empty byte form is pushed as the single byte 00.
        if (n == -1 || (n >= 1 && n <= 16))
            expected << static_cast<ScriptOpcode>(0x50 + n);
        else
            expected << CBigNum().AssignInt64(n).ToBytes();
        EXPECT_EQ(Hex(script), Hex(expected)) << n;
    }

    // Every item of up to 2 bytes, and drawn ones of 3 and 4, show as the big number's value.
    auto check = [](const Bytes& item) {
        // Items here have at most four bytes, so their values stay within plus or minus 0x7fffffff
        // and the saturation does not come into play.
        EXPECT_EQ(FormatScriptPushValue(item), std::to_string(CBigNum().AssignBytes(item).ToIntSaturated()))
            << Hex(item);
    };
    check({});
    for (unsigned int v = 0; v <= 0xffff; ++v) {
        // Single bytes repeat as v grows, while each two-byte item comes up once, low byte first:
        // v = 0x83e8 gives e8 83, which is -1000.
        check({static_cast<unsigned char>(v)});
        check({static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
    }
    for (int i = 0; i < 2000; ++i) {
        Bytes item(3 + i % 2);
        draws.Fill(item.data(), item.size());
        check(item);
    }
}

TEST(ScriptPush, OpcodesChainingAndConcatenation) {
    const Bytes keyId = Filled(20, 0x11);
    CScript script;
    script << OP_DUP << OP_HASH160 << keyId << OP_EQUALVERIFY << OP_CHECKSIG;
    // The 14 is the length byte of the 20-byte push, 0x14 being 20.
    EXPECT_EQ(Hex(script), "76a914" + Hex(keyId) + "88ac");
    EXPECT_EQ(script.ToAsmString(), "OP_DUP OP_HASH160 " + Hex(keyId) + " OP_EQUALVERIFY OP_CHECKSIG");

    const CPublicKey pubKey(Filled(33, 0x02));
    CScript payToKey;
    payToKey << pubKey << OP_CHECKSIG;
    EXPECT_EQ(Hex(payToKey), "21" + Hex(pubKey.Raw()) + "ac");

    // Concatenation joins the raw bytes; the right-hand script is not wrapped in a push.
    const CScript joined = ScriptFromHex("5152") + ScriptFromHex("ab");
    EXPECT_EQ(Hex(joined), "5152ab");
    EXPECT_EQ(Hex(CScript() + CScript()), "");

    // Caught by hand so that the message can be compared too. FAIL records a failure without
    // throwing, so the handler below does not swallow it.
    try {
        CScript bad;
        bad << static_cast<ScriptOpcode>(0x100);
        FAIL() << "an opcode above 255 was appended";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CScript::operator<<() : invalid opcode");
    }
    CScript edge;
    edge << static_cast<ScriptOpcode>(0xff);
    EXPECT_EQ(Hex(edge), "ff");
}

TEST(ScriptPush, PushAllItems) {
    const std::vector<Bytes> items = {{}, {0x05}, Filled(76), {0x81}};
    const CScript script = PushAllItems(items);
    // One byte for the empty item, two for 05, two plus 76 for the long one and two for 81. Items
    // that equal small numbers are thus pushed as data and not replaced by 55 or 4f, which would
    // read back with no data.
    EXPECT_EQ(script.size(), 1u + 2u + 2u + 76u + 2u);
    const ReadResult r = ReadAll(script);
    ASSERT_FALSE(r.fFailed);
    ASSERT_EQ(r.ops.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(r.ops[i].second, items[i]) << i;
    EXPECT_TRUE(PushAllItems({}).empty());
}

TEST(ScriptRead, OperationsAndTruncation) {
    struct Case {
        const char* hex;
        // The operations read, as "opcode:data" in hex.
        std::vector<std::string> ops;
        // Whether the walk ended in a failed read (recorded as "ff:") rather than at the end.
        bool fFails;
    };
    // Lengths are stored lowest byte first: 4d0200 announces two bytes, and 4e00000080 announces
    // 0x80000000 with a single byte behind it.
    const Case cases[] = {
        {"", {}, false},
        {"00", {"00:"}, false},
        {"4c00", {"4c:"}, false},
        {"4d0000", {"4d:"}, false},
        {"4e00000000", {"4e:"}, false},
        {"01aa51", {"01:aa", "51:"}, false},
        {"4c02aabb", {"4c:aabb"}, false},
        {"4d0200aabb", {"4d:aabb"}, false},
        {"4e02000000aabb", {"4e:aabb"}, false},
        {"ffac", {"ff:", "ac:"}, false}, // 0xff itself is an operation without data
        // Truncated length fields.
        {"4c", {"ff:"}, true},
        {"4d01", {"ff:"}, true},
        {"4e010000", {"ff:"}, true},
        // Truncated data, also after good operations and with lengths that would wrap a pointer.
        {"02aa", {"ff:"}, true},
        {"4b", {"ff:"}, true},
        {"5102aa", {"51:", "ff:"}, true},
        {"4c02aa", {"ff:"}, true},
        {"4d0300aabb", {"ff:"}, true},
        {"4effffffff00", {"ff:"}, true},
        {"4e00000080aa", {"ff:"}, true},
    };
    for (const Case& c : cases) {
        const ReadResult r = ReadAll(ScriptFromHex(c.hex));
        std::vector<std::string> got;
        for (const auto& [opcode, data] : r.ops)
            got.push_back(Hex({static_cast<unsigned char>(opcode)}) + ":" + Hex(data));
        EXPECT_EQ(got, c.ops) << c.hex;
        EXPECT_EQ(r.fFailed, c.fFails) << c.hex;
    }
}

TEST(ScriptRead, EndSkipOnlyAndMutableIterator) {
    CScript script = ScriptFromHex("02aabb76");
    ScriptOpcode opcode = OP_NOP;
    Bytes data = {1, 2, 3};

    // Reading at the end fails and resets both outputs.
    CScript::const_iterator pcEnd = script.end();
    EXPECT_FALSE(script.ReadOp(pcEnd, opcode, data));
    EXPECT_EQ(opcode, OP_INVALIDOPCODE);
    EXPECT_TRUE(data.empty());

    // Without a data vector the read only skips.
    CScript::const_iterator pc = script.begin();
    ASSERT_TRUE(script.ReadOp(pc, opcode));
    EXPECT_EQ(opcode, static_cast<ScriptOpcode>(0x02));
    // One byte for the opcode and two for its data are skipped, even though the data is not
    // wanted.
    EXPECT_EQ(pc - script.begin(), 3);

    CScript::iterator pcMut = script.begin();
    ASSERT_TRUE(script.ReadOp(pcMut, opcode, data));
    EXPECT_EQ(Hex(data), "aabb");
    ASSERT_TRUE(script.ReadOp(pcMut, opcode));
    EXPECT_EQ(opcode, OP_DUP);
    EXPECT_TRUE(pcMut == script.end());
    EXPECT_FALSE(script.ReadOp(pcMut, opcode));
}

TEST(ScriptRemove, AtOperationBoundaries) {
    struct Case {
        const char* script;
        const char* pattern;
        int nRemoved;
        const char* result;
    };
    // The pattern is compared only where an operation starts, and after a removal the same
    // position is tried again. In "ab4dabab" the first byte goes; then 4d claims 0xabab bytes that
    // are not there, so the walk ends and the later ab bytes stay. An empty pattern removes
    // nothing.
    const Case cases[] = {
        {"abab51", "ab", 2, "51"},
        {"01ab", "ab", 0, "01ab"}, // the byte inside a push stays
        {"51ab", "ab", 1, "51"},
        {"52abab52", "ab", 2, "5252"}, // bytes sliding into place are tested again
        {"5151515152", "5151", 2, "52"},
        {"76a976a9", "76a9", 2, ""},
        {"02aabb5102aabb", "02aabb", 2, "51"}, // a pushed signature
        {"0302aabb", "02aabb", 0, "0302aabb"}, // the same bytes inside a longer push
        {"51ab", "", 0, "51ab"},
        {"51", "5151", 0, "51"},
        {"", "ab", 0, ""},
        // A truncated operation ends the walk; what follows it is kept as it is.
        {"51ab4c", "ab", 1, "514c"},
        {"ab4dabab", "ab", 1, "4dabab"},
        {"ab02ab", "ab", 1, "02ab"},
        // After a removal a truncated tail may start at the new boundary.
        {"ab4c", "ab", 1, "4c"},
    };
    for (const Case& c : cases) {
        CScript script = ScriptFromHex(c.script);
        // The pattern is raw script bytes, so data to be removed must carry its push prefix, as
        // 02aabb does.
        EXPECT_EQ(script.RemoveOccurrences(ScriptFromHex(c.pattern)), c.nRemoved) << c.script << " - " << c.pattern;
        EXPECT_EQ(Hex(script), c.result) << c.script << " - " << c.pattern;
    }
}

TEST(ScriptMinimal, ShortestPushes) {
    struct Case {
        std::string hex;
        bool fMinimal;
    };
    const std::string h75 = Hex(Filled(75)), h76 = Hex(Filled(76)), h255 = Hex(Filled(255)), h256 = Hex(Filled(256)),
                      h65535 = Hex(Filled(65535)), h65536 = Hex(Filled(65536));
    // One-byte pushes of 00, 05 and 10 are refused, while 11, 80 and 81 pass, although -1 has the
    // opcode 4f. Longer data must use the shortest length field: 4c4b fails because 75 bytes fit a
    // direct push, 4dff00 because 255 fits one length byte, and 4effff0000 because 65535 fits two.
    const Case cases[] = {
        {"", true},
        {"00", true},
        {"0105", false},
        {"0100", false},
        {"0110", false},
        {"0111", true},
        {"0181", true},
        {"0180", true},
        {"4c01aa", false},
        {"4c00", false},
        {"4b" + h75, true},
        {"4c4b" + h75, false},
        {"4c4c" + h76, true},
        {"4dff00" + h255, false},
        {"4d0001" + h256, true},
        {"4effff0000" + h65535, false},
        {"4e00000100" + h65536, true},
        {"4f5160ac76", true},
        {"ac0105", false}, // opcodes are skipped, later pushes still count
        {"02aa", false},   // does not parse
        {"51ab4c", false},
    };
    // The message shows only the first 16 hex digits, as the longest case has over 130000.
    for (const Case& c : cases)
        EXPECT_EQ(ScriptFromHex(c.hex).HasMinimalPushes(), c.fMinimal) << c.hex.substr(0, 16);
}

TEST(ScriptText, AsmStrings) {
    struct Case {
        std::string hex;
        bool fShort;
        std::string text;
    };
    const std::string key33 = "02" + Hex(Filled(32, 0x3c));
    // Pushes of up to four bytes show as decimal numbers and longer ones as hex. The short form
    // keeps the first ten hex digits, so a five-byte item looks the same either way while the
    // 33-byte key is cut. A failed read adds [error] after the operations already shown.
    const Case cases[] = {
        {"", false, ""},
        {"00", false, "0"},
        {"4c00", false, "0"},
        {"01010101", false, "1 1"},
        {"01014c", false, "1 [error]"},
        {"4c", false, "[error]"},
        {"0501020304ff", false, "01020304ff"},
        {"0501020304ff", true, "01020304ff"},
        {"21" + key33, false, key33},
        {"21" + key33 + "ac", true, key33.substr(0, 10) + " OP_CHECKSIG"},
        {"4f516060", false, "-1 1 16 16"},
        {"0181", false, "-1"},
        {"0180", false, "0"},   // negative zero
        {"020000", false, "0"}, // non-minimal zero
        {"02e883", false, "-1000"},
        {"04ffffff7f", false, "2147483647"},
        {"04ffffffff", false, "-2147483647"},
        {"04010203", false, "[error]"},
        {"6a76ab", false, "OP_RETURN OP_DUP OP_CODESEPARATOR"},
        {"b0b9ba", false, "OP_NOP1 OP_NOP10 OP_UNKNOWN"},
        {"f9fafbfcfdfeff", false,
         "OP_SMALLDATA OP_UNKNOWN OP_UNKNOWN OP_UNKNOWN OP_PUBKEYHASH OP_PUBKEY OP_INVALIDOPCODE"},
        {"50898a", false, "OP_RESERVED OP_RESERVED1 OP_RESERVED2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptFromHex(c.hex).ToAsmString(c.fShort), c.text) << c.hex;
}

TEST(ScriptText, OpcodeNames) {
    struct Case {
        unsigned int opcode;
        const char* name;
    };
    // Direct pushes such as 0x01 and 0x4b have no name of their own, the small-number opcodes show
    // their value, and 0x100, beyond one byte, must still give a text.
    const Case cases[] = {
        {0x00, "0"},
        {0x01, "OP_UNKNOWN"},
        {0x4b, "OP_UNKNOWN"},
        {0x4c, "OP_PUSHDATA1"},
        {0x4e, "OP_PUSHDATA4"},
        {0x4f, "-1"},
        {0x51, "1"},
        {0x60, "16"},
        {0x61, "OP_NOP"},
        {0x6a, "OP_RETURN"},
        {0x7d, "OP_TUCK"},
        {0x82, "OP_SIZE"},
        {0x8b, "OP_1ADD"},
        {0xa5, "OP_WITHIN"},
        {0xa6, "OP_RIPEMD160"},
        {0xaf, "OP_CHECKMULTISIGVERIFY"},
        {0xb4, "OP_NOP5"},
        {0xf8, "OP_UNKNOWN"},
        {0x100, "OP_UNKNOWN"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(OpcodeName(static_cast<ScriptOpcode>(c.opcode)), c.name) << c.opcode;

    // Every byte value has a text, and exactly the opcodes that the table names have one of their own.
    int nNamed = 0;
    for (unsigned int v = 0; v <= 0xff; ++v) {
        const char* name = OpcodeName(static_cast<ScriptOpcode>(v));
        ASSERT_NE(name, nullptr) << v;
        if (std::string(name) != "OP_UNKNOWN") ++nNamed;
    }
    // The sum is 115, which leaves 141 of the 256 byte values as OP_UNKNOWN. Naming another opcode
    // changes this count.
    EXPECT_EQ(nNamed, 1 + 3 + 1 + 1 + 16 + 10 + 19 + 5 + 8 + 27 + 10 + 10 + 3 + 1);
}

TEST(ScriptText, SmallNumbers) {
    for (int n = 0; n <= 16; ++n) {
        const ScriptOpcode opcode = EncodeSmallNumber(n);
        // Zero is apart from the rest: it maps to 0x00 and not to 0x50, while 1 to 16 follow 0x50
        // + n up to 0x60.
        EXPECT_EQ(static_cast<unsigned int>(opcode), n == 0 ? 0x00u : 0x50u + static_cast<unsigned int>(n));
        EXPECT_EQ(DecodeSmallNumber(opcode), n);
    }
    EXPECT_THROW(EncodeSmallNumber(17), std::out_of_range);
    EXPECT_THROW(EncodeSmallNumber(-1), std::out_of_range);
    // OP_1NEGATE stands for a number, but -1 lies outside the 0 to 16 that both directions accept.
    EXPECT_THROW(DecodeSmallNumber(OP_1NEGATE), std::out_of_range);
    EXPECT_THROW(DecodeSmallNumber(OP_NOP), std::out_of_range);
}

TEST(ScriptItem, TruthValue) {
    struct Case {
        const char* hex;
        bool fTrue;
    };
    // An item is false if its bytes are all zero, or if only the last differs and is 0x80, a
    // negative zero. So 0080 is false, but 8000 is true because its 80 is not the last byte.
    const Case cases[] = {
        {"", false},    {"00", false}, {"0000", false},  {"80", false},  {"0080", false}, {"000080", false},
        {"8000", true}, {"01", true},  {"000001", true}, {"8080", true}, {"0081", true},  {"ff", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptItemToBool(ParseHexBytes(c.hex)), c.fTrue) << c.hex;
}

TEST(ScriptItem, PushValueText) {
    struct Case {
        const char* hex;
        const char* text;
    };
    // The length of the item decides, not its value: the four bytes 00000080 show as 0, while five
    // zero bytes show as hex.
    const Case cases[] = {
        {"", "0"},
        {"81", "-1"},
        {"80", "0"},
        {"7f", "127"},
        {"8000", "128"},
        {"ff7f", "32767"},
        {"00000080", "0"},
        {"ffffff7f", "2147483647"},
        {"0000000000", "0000000000"},
        {"0102030405", "0102030405"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatScriptPushValue(ParseHexBytes(c.hex)), c.text) << c.hex;
}

TEST(ScriptSerialize, AsByteVector) {
    struct Case {
        size_t nSize;
        const char* prefix;
    };
    // The length prefix is one byte up to 252; from 253 on it is fd and two bytes, lowest first,
    // so 10000, which is 0x2710, gives fd 10 27.
    const Case cases[] = {{0, "00"}, {25, "19"}, {252, "fc"}, {253, "fdfd00"}, {10000, "fd1027"}};
    for (const Case& c : cases) {
        const Bytes bytes = Filled(c.nSize, 0x76);
        const CScript script(bytes.begin(), bytes.end());
        CDataStream ss(STREAM_DISK, CLIENT_VERSION_NUMBER);
        ss << script;
        const Bytes prefix = ParseHexBytes(c.prefix);
        ASSERT_EQ(ss.size(), prefix.size() + c.nSize) << c.nSize;
        EXPECT_EQ(Hex(Bytes(ss.begin(), ss.begin() + prefix.size())), c.prefix) << c.nSize;
        EXPECT_EQ(GetSerializeSize(script, STREAM_DISK, CLIENT_VERSION_NUMBER), ss.size()) << c.nSize;

        // A vector of scripts is a vector of records, each a byte vector.
        ss << std::vector<CScript>{script, CScript()};
        // Starts non-empty so that reading the empty script of the first case must replace the old
        // content.
        CScript back = ScriptFromHex("51");
        std::vector<CScript> vBack;
        ss >> back >> vBack;
        EXPECT_EQ(back, script) << c.nSize;
        ASSERT_EQ(vBack.size(), 2u);
        EXPECT_EQ(vBack[0], script);
        EXPECT_TRUE(vBack[1].empty());
        EXPECT_TRUE(ss.empty());
    }

    // A length that claims more than arrives fails as any stream read does.
    CDataStream ssShort(ParseHexBytes("05aabb"), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    CScript script;
    // The prefix announces five bytes and only two follow.
    EXPECT_THROW(ssShort >> script, std::ios_base::failure);
}

} // namespace
