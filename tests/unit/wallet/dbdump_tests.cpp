#include "wallet/dbdump.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>> Read(const std::string& text) {
    std::istringstream in(text);
    std::vector<SalvagedRecord> records;
    ReadSalvageDump(in, records);
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& [key, value] : records)
        result.emplace_back(std::string(key.begin(), key.end()), std::string(value.begin(), value.end()));
    return result;
}

TEST(SalvageDump, ReadsTheRecordsOfTheFirstSection) {
    const std::string header = "VERSION=3\nformat=bytevalue\ndatabase=main\ntype=btree\nHEADER=END\n";
    struct {
        const char* pszName;
        std::string text;
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"two records",
         header + " 0776657273696f6e\n 92b71e00\n 6b6579\n 56414C\nDATA=END\n",
         {{"\x07version", std::string("\x92\xb7\x1e\x00", 4)}, {"key", "VAL"}}},
        {"empty data section", header + "DATA=END\n", {}},
        {"no header end", "VERSION=3\n 6b6579\n 76\nDATA=END\n", {}},
        {"nothing", "", {}},
        // An aggressive salvage lists the master database's items before the header; they are not records.
        {"items before the header", " 6d61696e\n 00000002\n" + header + " 01\n 02\nDATA=END\n", {{"\x01", "\x02"}}},
        {"later sections ignored",
         header + " 01\n 02\nDATA=END\nVERSION=3\ndatabase=other\nHEADER=END\n 03\n 04\nDATA=END\n",
         {{"\x01", "\x02"}}},
        {"text ends without DATA=END", header + " 01\n 02\n 03\n 04\n", {{"\x01", "\x02"}, {"\x03", "\x04"}}},
        {"key without a value", header + " 01\n 02\n 03\n", {{"\x01", "\x02"}}},
        {"empty items", header + " \n \nDATA=END\n", {{"", ""}}},
        // A line's bytes stop at the first character that does not begin a pair.
        {"bytes up to the first odd character", header + " 0a0Bzz0c\n 1 2\nDATA=END\n", {{"\x0a\x0b", ""}}},
        // DATA=END is only an end where a key would be; as a value it is read for its hex ("DA").
        {"DATA=END as a value", header + " 01\nDATA=END\n 02\n 03\nDATA=END\n", {{"\x01", "\xda"}, {"\x02", "\x03"}}},
        {"markers must match whole lines", "HEADER=END \n 01\n 02\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.text), c.expected) << c.pszName;
}

TEST(SalvageDump, AppendsToWhatTheListHolds) {
    std::istringstream in("HEADER=END\n 01\n 02\n");
    std::vector<SalvagedRecord> records(1);
    ReadSalvageDump(in, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].first.empty());
    EXPECT_EQ(records[1].first, CSalvageBytes{1});
}

} // namespace
