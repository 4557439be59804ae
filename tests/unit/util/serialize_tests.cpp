/*
 * Pins the byte format that the serialization templates give integers, containers, secret strings,
 * hashes and user records, and how reading fails on malformed or truncated data. Values are mostly
 * turned into hex with HexOf, or parsed from hand-written hex with StreamOfHex, so that an
 * expected encoding stands in the test as literal bytes. Reads consume the CDataStream they work
 * on, so sizes and hex have to be taken before reading back, and an empty stream afterwards shows
 * that nothing was left over. Failing reads run inside FailureText, whose result is compared with
 * the whole error text, an empty one meaning success. Small record types at the end make batch
 * growth, stream kinds and single writes observable.
 */
#include "testutil/streamfailure.h"
#include "util/allocators.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/strencodings.h"
#include "util/uint256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Spaces between the hex digits are allowed, and some tests use them to set fields apart.
CDataStream StreamOfHex(const std::string& hex) {
    return CDataStream(ParseHexBytes(hex), STREAM_NETWORK, NODE_PROTOCOL_VERSION);
}

// The kind is fixed to STREAM_NETWORK, so a type whose format depends on the kind shows only its
// network form here.
template <typename T> std::string HexOf(const T& obj) {
    CDataStream s(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
    s << obj;
    return ToHexString(s);
}

constexpr const char* NON_CANONICAL = "non-canonical ReadCompactSize()";
constexpr const char* TOO_LARGE = "ReadCompactSize() : size too large";

TEST(Serialize, CompactSizeEncodings) {
    struct Case {
        uint64_t n;
        const char* hex;
    };
    const Case cases[] = {
        {0, "00"},
        {252, "fc"},
        {253, "fdfd00"},
        {0xFFFF, "fdffff"},
        {0x10000, "fe00000100"},
        {0xFFFFFFFF, "feffffffff"},
        {0x100000000ULL, "ff0000000001000000"},
        {UINT64_MAX, "ffffffffffffffffff"},
    };
    // 252 is the last value that fits in the single byte; 253 takes the tag fd and two bytes,
    // 0x10000 the tag fe and four, 0x100000000 the tag ff and eight.
    for (const Case& c : cases) {
        CDataStream s(STREAM_DISK, CLIENT_VERSION_NUMBER);
        WriteCompactSizeTo(s, c.n);
        EXPECT_EQ(ToHexString(s), c.hex) << c.n;
        // Must come before the read below, which empties s.
        EXPECT_EQ(CompactSizeLength(c.n), s.size()) << c.n;
        // Writing accepts any 64-bit value but reading refuses those above MAX_SIZE, so the larger
        // cases check the written form only.
        if (c.n <= MAX_SIZE) {
            EXPECT_EQ(ReadCompactSize(s), c.n);
            EXPECT_TRUE(s.empty());
        }
    }
}

// Readings of every form: accepted values, longer-than-needed forms, values above the limit, truncation.
TEST(Serialize, CompactSizeReadTable) {
    struct Case {
        const char* hex;
        uint64_t expect; // when error is ""
        const char* error;
    };
    // The shortest form is mandatory: fdfc00 holds 252, which fits in one byte, so it is refused
    // although the value is small. fe00000002 is 0x02000000 = 33554432, the largest size accepted,
    // and fe01000002 is one more. ff0000000001000000 does need its eight bytes, so it passes the
    // form check and fails on size.
    const Case cases[] = {
        {"fc", 252, ""},
        {"fdfd00", 253, ""},
        {"fdffff", 0xFFFF, ""},
        {"fe00000100", 0x10000, ""},
        {"fe00000002", 33554432, ""},
        {"fdfc00", 0, NON_CANONICAL},
        {"fd0000", 0, NON_CANONICAL},
        {"feffff0000", 0, NON_CANONICAL},
        {"fe00000000", 0, NON_CANONICAL},
        {"fe01000002", 0, TOO_LARGE},
        {"feffffffff", 0, TOO_LARGE},
        {"ff0000000000000000", 0, NON_CANONICAL},
        {"ffffffffff00000000", 0, NON_CANONICAL},
        // Within MAX_SIZE but longer than needed: the form is refused before the size is looked at.
        {"ff0000000200000000", 0, NON_CANONICAL},
        {"ff0000000001000000", 0, TOO_LARGE},
        {"ffffffffffffffffff", 0, TOO_LARGE},
        {"", 0, END_OF_DATA},
        {"fd", 0, END_OF_DATA},
        {"fdff", 0, END_OF_DATA},
        {"fe000001", 0, END_OF_DATA},
        {"ff00000000010000", 0, END_OF_DATA},
    };
    for (const Case& c : cases) {
        CDataStream s = StreamOfHex(c.hex);
        uint64_t n = 0;
        EXPECT_EQ(FailureText([&] { n = ReadCompactSize(s); }), c.error) << c.hex;
        if (*c.error == '\0') {
            EXPECT_EQ(n, c.expect) << c.hex;
        }
    }
}

// Negative numbers go out as two's complement, low byte first: int16_t -2 is 0xFFFE and becomes fe
// ff.
TEST(Serialize, IntegersAreLittleEndian) {
    EXPECT_EQ(HexOf(int8_t{-1}), "ff");
    EXPECT_EQ(HexOf(uint8_t{0x80}), "80");
    EXPECT_EQ(HexOf(int16_t{-2}), "feff");
    EXPECT_EQ(HexOf(uint16_t{0x1234}), "3412");
    EXPECT_EQ(HexOf(int32_t{-2}), "feffffff");
    EXPECT_EQ(HexOf(uint32_t{0x01020304}), "04030201");
    EXPECT_EQ(HexOf(int64_t{INT64_MIN}), "0000000000000080");
    EXPECT_EQ(HexOf(uint64_t{0x0102030405060708ULL}), "0807060504030201");
    EXPECT_EQ(HexOf(true), "01");
    EXPECT_EQ(HexOf(false), "00");

    CDataStream s = StreamOfHex("feffffff 0807060504030201 02 00");
    int32_t n32 = 0;
    uint64_t n64 = 0;
    // Each flag starts as the opposite of what is read, so a read that leaves it untouched fails
    // the test.
    bool f1 = false, f2 = true;
    s >> n32 >> n64 >> f1 >> f2;
    EXPECT_EQ(n32, -2);
    EXPECT_EQ(n64, 0x0102030405060708ULL);
    EXPECT_TRUE(f1); // any non-zero byte
    EXPECT_FALSE(f2);
}

TEST(Serialize, ContainersRoundTrip) {
    const std::string str = "tovalint";
    const std::vector<unsigned char> vch = {0, 1, 0xFF};
    const std::vector<std::vector<unsigned char>> vvch = {{}, {7}, {8, 9}};
    const std::set<std::string> setStr = {"b", "a"};
    const std::pair<int32_t, std::string> pair = {-1, "x"};
    const std::vector<uint32_t> vn = {1, 0x01020304};
    EXPECT_EQ(HexOf(str), "08746f76616c696e74");
    EXPECT_EQ(HexOf(std::string()), "00");
    EXPECT_EQ(HexOf(vch), "030001ff");
    // Count 03, then each inner vector with its own count: 00 for the empty one, 01 07, and 02 08
    // 09.
    EXPECT_EQ(HexOf(vvch), "0300010702"
                           "0809");
    EXPECT_EQ(HexOf(setStr), "02016101"
                             "62"); // ascending order
    // A pair has no count of its own: four bytes of -1, then the string with its length.
    EXPECT_EQ(HexOf(pair), "ffffffff0178");
    EXPECT_EQ(HexOf(vn), "020100000004030201");

    CDataStream s(STREAM_DISK, CLIENT_VERSION_NUMBER);
    s << str << vch << vvch << setStr << pair << vn;
    // The targets start with other content, so a read that appends or merges instead of replacing
    // would be caught.
    std::string str2 = "old";
    std::vector<unsigned char> vch2 = {5};
    std::vector<std::vector<unsigned char>> vvch2 = {{5}};
    std::set<std::string> setStr2 = {"old"};
    std::pair<int32_t, std::string> pair2;
    std::vector<uint32_t> vn2 = {5};
    s >> str2 >> vch2 >> vvch2 >> setStr2 >> pair2 >> vn2;
    EXPECT_EQ(str2, str);
    EXPECT_EQ(vch2, vch);
    EXPECT_EQ(vvch2, vvch);
    EXPECT_EQ(setStr2, setStr);
    EXPECT_EQ(pair2, pair);
    EXPECT_EQ(vn2, vn);
    EXPECT_TRUE(s.empty());
}

// Containers of secret memory have the format of their plain twins.
TEST(Serialize, SecureContainersAreByteVectorsAndStrings) {
    using SecureBytes = std::vector<unsigned char, CWipeOnFreeAllocator<unsigned char>>;
    using SecureString = std::basic_string<char, std::char_traits<char>, CWipeOnFreeAllocator<char>>;
    const SecureBytes vch = {1, 2, 3};
    const SecureString str("key");
    EXPECT_EQ(HexOf(vch), HexOf(std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(HexOf(str), HexOf(std::string("key")));

    // The locked types are compared with the wiping ones, which were just compared with the plain
    // ones, so all three share one format.
    const CLockedBytes vchLocked = {1, 2, 3};
    const CLockedString strLocked("key");
    EXPECT_EQ(HexOf(vchLocked), HexOf(vch));
    EXPECT_EQ(HexOf(strLocked), HexOf(str));

    CDataStream s(STREAM_DISK, CLIENT_VERSION_NUMBER);
    s << vch << str << vchLocked << strLocked;
    SecureBytes vch2;
    SecureString str2;
    CLockedBytes vchLocked2;
    CLockedString strLocked2;
    s >> vch2 >> str2 >> vchLocked2 >> strLocked2;
    EXPECT_EQ(vch2, vch);
    EXPECT_EQ(str2, str);
    EXPECT_EQ(vchLocked2, vchLocked);
    EXPECT_EQ(strLocked2, strLocked);
    EXPECT_TRUE(s.empty());
}

// Secret text of any length, also short text and the lengths where the compact size grows, reads back and has the
// bytes of a plain string; a read into a string that held text replaces it.
TEST(Serialize, LockedStringHasTheFormOfAPlainString) {
    // 252 is the last length with a one-byte prefix, 253 needs three bytes and 70000 needs five.
    for (std::size_t n : {0, 1, 15, 16, 252, 253, 70000}) {
        SCOPED_TRACE(n);
        std::string plain(n, 'a');
        // Cycling letters make a block copied to the wrong offset visible, which a run of equal
        // characters would hide.
        for (std::size_t i = 0; i < n; i++)
            plain[i] = static_cast<char>('a' + i % 26);
        const CLockedString locked(plain.begin(), plain.end());
        EXPECT_EQ(HexOf(locked), HexOf(plain));
        EXPECT_EQ(GetSerializeSize(locked, STREAM_DISK, CLIENT_VERSION_NUMBER), plain.size() + (n < 253       ? 1
                                                                                                : n <= 0xFFFF ? 3
                                                                                                              : 5));

        CDataStream s(STREAM_DISK, CLIENT_VERSION_NUMBER);
        s << locked;
        // These 44 characters outlast the cases up to 16, where a leftover tail would show.
        CLockedString back("previous text, longer than some of the cases");
        s >> back;
        EXPECT_EQ(back, locked);
        EXPECT_EQ(back.size(), n);
        EXPECT_EQ(back.c_str()[n], '\0');
        EXPECT_TRUE(s.empty());
    }
    // A forged length fails at the end of the data, as for a plain string.
    CDataStream s = StreamOfHex("fe00000001"
                                "6162");
    // The claimed length is 0x01000000 = 16777216, which is below MAX_SIZE. The length itself is
    // therefore accepted, and the failure comes from having only two bytes of text.
    CLockedString back;
    EXPECT_EQ(FailureText([&] { s >> back; }), END_OF_DATA);
}

// Digest byte 0 is the least significant byte, and it is serialized first.
TEST(Serialize, Uint256RoundTrip) {
    uint256 v(0x0102);
    // Word 7 is the most significant one, so its bytes end the output, reversed like every other
    // word: dd cc bb aa.
    v.SetWord(7, 0xAABBCCDD);
    const std::string hex = HexOf(v);
    EXPECT_EQ(hex, "0201000000000000"
                   "0000000000000000"
                   "0000000000000000"
                   "00000000ddccbbaa");
    EXPECT_EQ(GetSerializeSize(v, STREAM_DISK, 0), 32u);
    EXPECT_EQ(GetSerializeSize(uint160(1), STREAM_DISK, 0), 20u);

    CDataStream s = StreamOfHex(hex);
    uint256 w;
    s >> w;
    EXPECT_EQ(w, v);
    EXPECT_EQ(w.begin()[0], 0x02);
    EXPECT_TRUE(s.empty());
}

// The count covers entries in the stream, not distinct strings. All four (a, b, a, c) are read and
// three remain in the set; stopping at three distinct ones or rejecting the repeat would leave the
// next reader at the wrong byte. The trailing ee stands for that next field.
TEST(Serialize, StringSetKeepsOneOfEachButConsumesTheCount) {
    CDataStream s = StreamOfHex("04 0161 0162 0161 0163 ee");
    std::set<std::string> set = {"stale"};
    UnserializeStringSet(s, set);
    EXPECT_EQ(set, (std::set<std::string>{"a", "b", "c"}));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(static_cast<unsigned char>(*s.begin()), 0xEE);
}

// A length claim far beyond the data commits one batch at most and fails at the end of the real data.
TEST(Serialize, ForgedLengthsFailAfterOneBatch) {
    const std::string tenBytes = "00112233445566778899";
    {
        CDataStream s = StreamOfHex("fe808d5b00" + tenBytes); // 6,000,000
        std::vector<unsigned char> v;
        EXPECT_EQ(FailureText([&] { s >> v; }), END_OF_DATA);
        // The vector is grown by a full batch before the bytes are fetched, so it has the batch
        // length although nothing was read into it. The failed read takes none of the ten bytes.
        EXPECT_EQ(v.size(), MAX_BATCH_BYTES);
        EXPECT_LE(v.capacity(), MAX_BATCH_BYTES);
        EXPECT_EQ(s.size(), 10u);
    }
    {
        CDataStream s = StreamOfHex("fe00000002" + tenBytes); // MAX_SIZE
        std::string str;
        EXPECT_EQ(FailureText([&] { s >> str; }), END_OF_DATA);
        EXPECT_LE(str.capacity(), MAX_BATCH_BYTES);
    }
    {
        CDataStream s = StreamOfHex("fe00000002" + tenBytes);
        std::vector<std::vector<unsigned char>> vv;
        EXPECT_EQ(FailureText([&] { s >> vv; }), END_OF_DATA);
        // The first element reads as empty (00) and the second claims 0x11 = 17 bytes with eight
        // left. The outer vector already has its whole first batch of elements by then.
        EXPECT_EQ(vv.size(), RecordVectorBatch<std::vector<unsigned char>>());
    }
}

// A 36-byte record like an inventory item: a 32-bit type and a 256-bit hash.
struct CItem36 {
    int32_t nType = 0;
    uint256 hash;
    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.nType, obj.hash); }
};
// The batch length depends on the size in memory, so padding here would change the 138888 expected
// below.
static_assert(sizeof(CItem36) == 36);

// An element large enough that a batch holds only a few.
struct CWide {
    // Counts towards the size in memory but is not serialized: an element takes over 1,000,000
    // bytes in a batch and one byte in the stream.
    unsigned char pad[1000000] = {};
    uint8_t n = 0;
    IMPLEMENT_SERIALIZE(obj) { READWRITE(obj.n); }
};

// Lengths a vector of records has when the data runs out, which show the batch it grew by.
TEST(Serialize, RecordVectorsGrowInBatches) {
    // Each result is 5,000,000 bytes divided by the element size, rounded down: 5,000,000 / 36 =
    // 138888, / 32 = 156250, and / 1,000,001 = 4.
    EXPECT_EQ(RecordVectorBatch<CItem36>(), 138888u);
    EXPECT_EQ(RecordVectorBatch<uint256>(), 156250u);
    EXPECT_EQ(RecordVectorBatch<CWide>(), 4u);

    struct Case {
        uint64_t nClaim;
        size_t nPresent;
        size_t nLengthAtFailure; // 0: the read succeeds
    };
    // With batches of four, a claim of 10 grows the vector to 4, 8 and then 10. Three elements
    // present fail on the fourth, at length 4; four present fill the first batch, so the length is
    // already 8 when the fifth is missing. The last step is cut to the claim, giving 10 and not
    // 12.
    const Case cases[] = {
        {10, 3, 4}, {10, 4, 8}, {10, 5, 8}, {10, 8, 10}, {10, 9, 10}, {10, 10, 0}, {3, 3, 0}, {MAX_SIZE, 0, 4},
    };
    for (const Case& c : cases) {
        CDataStream s(STREAM_NETWORK, NODE_PROTOCOL_VERSION);
        WriteCompactSizeTo(s, c.nClaim);
        // Elements are numbered from 1, so after a complete read the last one equals the claimed
        // count.
        for (size_t i = 0; i < c.nPresent; i++)
            s << static_cast<uint8_t>(i + 1);
        std::vector<CWide> v;
        const std::string error = FailureText([&] { UnserializeRecordVector(s, v); });
        if (c.nLengthAtFailure == 0) {
            EXPECT_EQ(error, "");
            ASSERT_EQ(v.size(), c.nClaim);
            EXPECT_EQ(v.back().n, c.nClaim);
        } else {
            EXPECT_EQ(error, END_OF_DATA) << c.nClaim << "/" << c.nPresent;
            EXPECT_EQ(v.size(), c.nLengthAtFailure) << c.nClaim << "/" << c.nPresent;
        }
    }

    // A forged count of 36-byte items allocates one batch, not 1.2 GB.
    CDataStream s = StreamOfHex("fe00000002");
    std::vector<CItem36> vInv;
    EXPECT_EQ(FailureText([&] { s >> vInv; }), END_OF_DATA);
    EXPECT_EQ(vInv.size(), 138888u);
}

// A block-like record: the header-only modifier and the hashing kind leave the body out, and reading such a
// stream empties the body.
struct CHeaderAndBody {
    int32_t nVersion = 0;
    uint256 hashPrev;
    std::vector<std::vector<unsigned char>> vBody;
    IMPLEMENT_SERIALIZE(obj) {
        READWRITE(obj.nVersion, obj.hashPrev);
        // The kind is a set of flags, so a disk stream with the header-only modifier is caught by
        // the same mask as a hashing stream.
        if (!(s.GetKind() & (STREAM_HASHING | STREAM_HEADER_ONLY))) {
            READWRITE(obj.vBody);
        } else if constexpr (ser_action.ForRead()) {
            // Compiled for reading only, so writing leaves the record alone. Without it, an object
            // that is reused would keep the body of its earlier content next to a new header.
            obj.vBody.clear();
        }
    }
};

struct CWithExtra : CHeaderAndBody {
    std::string strExtra;
    IMPLEMENT_SERIALIZE(obj) {
        // The base fields go first and with the same stream and action, so the rule about leaving
        // out the body holds for the derived record too.
        CHeaderAndBody::SerializationOp(obj, s, ser_action);
        READWRITE(obj.strExtra);
    }
};

TEST(Serialize, RecordsSeeKindAndSizeIsCountedWithoutBytes) {
    CHeaderAndBody rec;
    rec.nVersion = 6;
    rec.hashPrev = uint256(9);
    rec.vBody = {{1, 2}, {3}};

    struct Case {
        int nKind;
        size_t nSize;
    };
    // The full form is version 4, hash 32, body count 1, then 1 + 2 and 1 + 1 bytes for the two
    // entries, 42 in all. Without the body 36 remain, with not even a zero count in its place.
    const Case cases[] = {
        {STREAM_DISK, 4 + 32 + 1 + 3 + 2},
        {STREAM_NETWORK, 4 + 32 + 1 + 3 + 2},
        {STREAM_HASHING, 36},
        {STREAM_DISK | STREAM_HEADER_ONLY, 36},
    };
    for (const Case& c : cases) {
        CDataStream s(c.nKind, CLIENT_VERSION_NUMBER);
        s << rec;
        EXPECT_EQ(s.size(), c.nSize) << c.nKind;
        EXPECT_EQ(GetSerializeSize(rec, c.nKind, CLIENT_VERSION_NUMBER), c.nSize) << c.nKind;

        CHeaderAndBody back;
        // A body from before the read has to disappear in the 36-byte cases and be replaced in the
        // others.
        back.vBody = {{7}};
        s >> back;
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(back.nVersion, 6);
        EXPECT_EQ(back.hashPrev, rec.hashPrev);
        EXPECT_EQ(back.vBody.size(), c.nSize == 36 ? 0u : 2u) << c.nKind;
    }

    CWithExtra ext;
    ext.nVersion = 1;
    ext.strExtra = "z";
    CDataStream s(STREAM_DISK, CLIENT_VERSION_NUMBER);
    s << ext;
    // Header 36, one byte for the count of the empty body, and two for the string "z" with its
    // length.
    EXPECT_EQ(s.size(), 36u + 1 + 2);
    CWithExtra ext2;
    s >> ext2;
    EXPECT_EQ(ext2.strExtra, "z");
    EXPECT_EQ(ext2.nVersion, 1);
}

// A stream that records the length of each write.
struct CWriteRecorder {
    std::vector<size_t> vWrites;
    // Only the length is kept; the bytes are dropped, so this stream can be written to but not
    // read.
    void write(const char*, size_t n) { vWrites.push_back(n); }
    int GetKind() const { return STREAM_HASHING; }
    int GetVersion() const { return NODE_PROTOCOL_VERSION; }
};

// Joining the tag and the value into one write would give the same bytes and pass the encoding
// tests above, but a stream that acts on each write would see a different sequence. For 253 that
// is one byte, then two.
TEST(Serialize, CompactSizeTagAndValueAreSeparateWrites) {
    const std::pair<uint64_t, std::vector<size_t>> cases[] = {
        {5, {1}}, {253, {1, 2}}, {0x10000, {1, 4}}, {0x100000000ULL, {1, 8}}};
    for (const auto& [n, writes] : cases) {
        CWriteRecorder rec;
        WriteCompactSizeTo(rec, n);
        EXPECT_EQ(rec.vWrites, writes) << n;
    }
}

} // namespace
