/*
 * Builds a registry from groups of static help lines and checks both of its uses: printing the
 * help text and telling whether an option name is known. The names come from the same lines, with
 * the part from "=" on removed, so help and lookup cannot drift apart. Groups print in the order
 * they were added, with a blank line between them.
 */
#include "util/optionregistry.h"

#include <gtest/gtest.h>

namespace {

constexpr COptionHelpLine FIRST[] = {
    {"-a=<n>", "First (default: 1)"},
    {"-upnp", "Map the port"},
};
constexpr COptionHelpLine SECOND[] = {
    {"-averyveryverylongoption=<file>", "Long"},
    {"-?", "Help"},
};
// A higher layer's own group, added to a copy.
constexpr COptionHelpLine OWN[] = {
    {"-min", "Start minimized"},
};

COptionRegistry TwoGroups() {
    COptionRegistry registry;
    // The width includes the indent of two: at 10, "  -a=<n>" takes 8 columns and gets two spaces;
    // at 12, "  -?" gets eight.
    registry.AddGroup("First:", FIRST, 10);
    registry.AddGroup("Second:", SECOND, 12);
    return registry;
}

TEST(OptionRegistryTest, HelpTextOfGroupsInTheirColumns) {
    // A key at or past its column's width keeps one space before its description.
    EXPECT_EQ(TwoGroups().HelpText(), "First:\n"
                                      "  -a=<n>  First (default: 1)\n"
                                      "  -upnp   Map the port\n"
                                      "\n"
                                      "Second:\n"
                                      "  -averyveryverylongoption=<file> Long\n"
                                      "  -?        Help\n");
}

TEST(OptionRegistryTest, KnownNamesAndTheirParsedForms) {
    const COptionRegistry registry = TwoGroups();
    struct Case {
        const char* pszName;
        bool fKnown;
    };
    // One extra dash and one "no" are accepted: "--noupnp" leads to "-upnp". "-nonoupnp" would
    // leave "-noupnp", which no line declares, and "-nosmsg" fails because "-smsg" is not
    // declared. Case matters, and a name with a value attached is not a name.
    const Case cases[] = {
        {"-a", true},       {"-upnp", true},      {"-?", true},       {"--upnp", true},  {"-noupnp", true},
        {"--noupnp", true}, {"-nosmsg", false},   {"-b", false},      {"-a=<n>", false}, {"-", false},
        {"-no", false},     {"--", false},        {"---upnp", false}, {"upnp", false},   {"-UPNP", false},
        {"-min", false},    {"-nonoupnp", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registry.IsKnown(c.pszName), c.fKnown) << c.pszName;
    EXPECT_EQ(registry.Names(), (std::set<std::string>{"-?", "-a", "-averyveryverylongoption", "-upnp"}));

    // Adding a group to the copy must leave the original alone, as the later checks on registry
    // show.
    COptionRegistry extended = registry;
    extended.AddGroup("Own:", OWN, 10);
    EXPECT_TRUE(extended.IsKnown("-min"));
    EXPECT_TRUE(extended.IsKnown("-nomin"));
    EXPECT_TRUE(extended.IsKnown("-a"));
    EXPECT_FALSE(registry.IsKnown("-min"));
    EXPECT_EQ(extended.HelpText(), registry.HelpText() + "\nOwn:\n  -min    Start minimized\n");
}

} // namespace
