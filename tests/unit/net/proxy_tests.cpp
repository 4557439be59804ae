#include "net/proxy.h"

#include "proxyfixture.h"
#include "testutil/tempdatadir.h"

#include <gtest/gtest.h>

namespace {

using ProxyTest = ProxyTableTest;

TEST_F(ProxyTest, ConfigureProxyChecksVersionAndAddress) {
    const CService proxy("127.0.0.1:9050");
    struct Case {
        int nVersion;
        const char* pszAddr;
        bool fOk;
    };
    const Case cases[] = {
        {4, "127.0.0.1:9050", true},  {5, "127.0.0.1:9050", true},   {3, "127.0.0.1:9050", false},
        {6, "127.0.0.1:9050", false}, {-1, "127.0.0.1:9050", false}, {5, "0.0.0.0:9050", false},
        {4, "2001:db8::1", false},    {5, "[::]:1", false},          {0, "0.0.0.0:0", true},
    };
    for (const Case& c : cases) {
        ClearAll();
        EXPECT_EQ(ConfigureProxy(NET_IPV4, CService(c.pszAddr), c.nVersion), c.fOk) << c.nVersion << " " << c.pszAddr;
        CProxySetting setting;
        EXPECT_EQ(ProxyForNetwork(NET_IPV4, setting), c.fOk && c.nVersion != 0) << c.nVersion << " " << c.pszAddr;
    }

    ASSERT_TRUE(ConfigureProxy(NET_TOR, proxy, 5));
    CProxySetting setting;
    ASSERT_TRUE(ProxyForNetwork(NET_TOR, setting));
    EXPECT_EQ(setting.service, proxy);
    EXPECT_EQ(setting.nVersion, 5);
    // Other networks stay without a proxy; a failed change keeps the entry.
    EXPECT_FALSE(ProxyForNetwork(NET_IPV4, setting));
    EXPECT_FALSE(ConfigureProxy(NET_TOR, CService("127.0.0.1:1"), 3));
    ASSERT_TRUE(ProxyForNetwork(NET_TOR, setting));
    EXPECT_EQ(setting.service, proxy);
    // Version 0 clears the entry, whatever address comes with it.
    EXPECT_TRUE(ConfigureProxy(NET_TOR, CService("1.2.3.4:5"), 0));
    EXPECT_FALSE(ProxyForNetwork(NET_TOR, setting));
}

TEST_F(ProxyTest, NameProxyIsSocks5Only) {
    EXPECT_FALSE(HasNameProxy());
    CProxySetting setting;
    EXPECT_FALSE(CopyNameProxy(setting));
    EXPECT_FALSE(ConfigureNameProxy(CService("127.0.0.1:9050"), 4));
    EXPECT_FALSE(ConfigureNameProxy(CService("0.0.0.0:9050"), 5));
    EXPECT_FALSE(HasNameProxy());
    ASSERT_TRUE(ConfigureNameProxy(CService("127.0.0.1:9050"), 5));
    EXPECT_TRUE(HasNameProxy());
    ASSERT_TRUE(CopyNameProxy(setting));
    EXPECT_EQ(setting.service.FormatIpPort(), "127.0.0.1:9050");
    EXPECT_EQ(setting.nVersion, 5);
    EXPECT_TRUE(ConfigureNameProxy(CService("1.2.3.4:1"), 0));
    EXPECT_FALSE(HasNameProxy());
    EXPECT_FALSE(CopyNameProxy(setting));
}

TEST_F(ProxyTest, IsConfiguredProxyComparesAddressesOnly) {
    ASSERT_TRUE(ConfigureProxy(NET_IPV6, CService("127.0.0.1:9050"), 5));
    ASSERT_TRUE(ConfigureNameProxy(CService("127.0.0.2:9050"), 5));
    EXPECT_TRUE(IsConfiguredProxy(CNetAddr("127.0.0.1")));
    EXPECT_TRUE(IsConfiguredProxy(CService("127.0.0.1:1")));
    EXPECT_FALSE(IsConfiguredProxy(CNetAddr("127.0.0.2"))); // the name proxy is not asked
    EXPECT_FALSE(IsConfiguredProxy(CNetAddr("127.0.0.3")));
    ASSERT_TRUE(ConfigureProxy(NET_IPV6, CService("127.0.0.1:9050"), 0));
    EXPECT_FALSE(IsConfiguredProxy(CNetAddr("127.0.0.1")));
}

TEST(ProxyDeathTest, NetworkKindOutOfRangeIsAFatalFault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CProxySetting setting;
    EXPECT_DEATH(ConfigureProxy(static_cast<NetworkKind>(NET_MAX), CService("127.0.0.1:1"), 5),
                 "net >= 0 && net < NET_MAX");
    EXPECT_DEATH(ProxyForNetwork(static_cast<NetworkKind>(-1), setting), "net >= 0 && net < NET_MAX");
}

} // namespace
