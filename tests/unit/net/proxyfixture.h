// Tests that configure proxies start and end with none configured and with name lookups off.
#pragma once

#include "net/proxy.h"
#include "net/resolve.h"

#include <gtest/gtest.h>

class ProxyTableTest : public ::testing::Test {
protected:
    void SetUp() override { ClearAll(); }
    void TearDown() override { ClearAll(); }

    static void ClearAll() {
        for (int net = 0; net < NET_MAX; net++)
            ConfigureProxy(static_cast<NetworkKind>(net), CService(), SOCKS_NONE);
        ConfigureNameProxy(CService(), SOCKS_NONE);
        fNameLookup = false;
    }
};
