/*
 * Checks the fixed client strings and how a version number becomes dotted text and a user agent.
 */
#include "util/version.h"

#include <gtest/gtest.h>

namespace {

TEST(Version, Strings) {
    EXPECT_EQ(strClientName, "Tovalint");
    EXPECT_EQ(FullVersionString(), "v2.1.0.2");
    EXPECT_EQ(strClientDate, "Aug 28 2017, 20:40:01");
    EXPECT_EQ(CLIENT_VERSION_NUMBER, 2010002);
    EXPECT_EQ(FormatUserAgent(strClientName, CLIENT_VERSION_NUMBER, {}), "/Tovalint:2.1.0.2/");
    EXPECT_EQ(FormatUserAgent(strClientName, CLIENT_VERSION_NUMBER, {"a"}), "/Tovalint:2.1.0.2(a)/");
    // An empty comment still gets its separator, hence the trailing "; ".
    EXPECT_EQ(FormatUserAgent("X", 1020300, {"a", "b c", ""}), "/X:1.2.3(a; b c; )/");
}

TEST(Version, FormatVersionNumber) {
    struct Case {
        int n;
        const char* text;
    };
    // Each part takes two decimal digits, so 1020304 splits into 1, 02, 03, 04. A fourth part of
    // zero is left out, but zeros before it stay.
    const Case cases[] = {
        {2010002, "2.1.0.2"},      {2010000, "2.1.0"},   {0, "0.0.0"},
        {99999999, "99.99.99.99"}, {1020304, "1.2.3.4"}, {10000, "0.1.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatVersionNumber(c.n), c.text) << c.n;
}

} // namespace
