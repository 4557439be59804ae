/*
 * Checks the signals of coreUiSignals, a hub shared by the whole process, by connecting handlers,
 * firing a signal directly or through TranslateText, ReportInitError or RequestShutdown, and
 * comparing what the handlers saw with what came back. The hub outlives each test, so handlers are
 * held in scoped_connection objects or disconnected by hand; one left behind would run in later
 * tests with references to dead locals. Where several handlers return a value, the one connected
 * last decides.
 */
#include "util/coreuisignals.h"
#include "util/shutdown.h"

#include <gtest/gtest.h>
#include <tuple>

namespace {

using boost::signals2::scoped_connection;

TEST(CoreUiSignals, TranslateText) {
    EXPECT_EQ(TranslateText("Loading wallet..."), "Loading wallet...");
    scoped_connection first = coreUiSignals.TranslateCoreText.connect([](const char*) { return std::string("A"); });
    EXPECT_EQ(TranslateText("x"), "A");
    {
        // The second handler gets the original "x", not the first one's "A", and its result
        // replaces the other: "B:x". Leaving the block disconnects it, which brings "A" back.
        scoped_connection second =
            coreUiSignals.TranslateCoreText.connect([](const char* p) { return std::string("B:") + p; });
        EXPECT_EQ(TranslateText("x"), "B:x");
    }
    EXPECT_EQ(TranslateText("x"), "A");
}

TEST(CoreUiSignals, ConfirmFeeTakesTheLastAnswer) {
    // No handler is the front end's mistake, and the signals library says so.
    EXPECT_THROW(coreUiSignals.ConfirmFee(1000, "Sending..."), boost::signals2::no_slots_error);
    struct Case {
        bool fFirst, fSecond;
    };
    // The mixed pairs matter most: {true, false} fails if any yes were enough, {false, true} if
    // the first answer or a single no decided.
    const Case cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        std::vector<int64_t> vFees;
        scoped_connection a = coreUiSignals.ConfirmFee.connect([&](int64_t n, const std::string&) {
            vFees.push_back(n);
            return c.fFirst;
        });
        scoped_connection b = coreUiSignals.ConfirmFee.connect([&](int64_t n, const std::string& caption) {
            // The sign tells the handlers apart, so {1000, -1000} shows that both ran and in which
            // order.
            vFees.push_back(-n);
            return caption == "Sending..." && c.fSecond;
        });
        EXPECT_EQ(coreUiSignals.ConfirmFee(1000, "Sending..."), c.fSecond);
        EXPECT_EQ(vFees, (std::vector<int64_t>{1000, -1000})); // both, in connection order
    }
}

TEST(CoreUiSignals, HandlersRunInOrderAndDisconnect) {
    std::vector<std::string> calls;
    scoped_connection a =
        coreUiSignals.ShowInitMessage.connect([&](const std::string& m) { calls.push_back("a" + m); });
    // A plain connection does not end with its scope, so the explicit disconnect() is also what
    // keeps this lambda from outliving calls.
    boost::signals2::connection b =
        coreUiSignals.ShowInitMessage.connect([&](const std::string& m) { calls.push_back("b" + m); });
    coreUiSignals.ShowInitMessage("1");
    b.disconnect();
    coreUiSignals.ShowInitMessage("2");
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2"}));

    std::vector<std::pair<uint256, ChangeType>> alerts;
    scoped_connection c =
        coreUiSignals.NotifyAlertStatus.connect([&](const uint256& h, ChangeType t) { alerts.emplace_back(h, t); });
    coreUiSignals.NotifyAlertStatus(uint256(7), CT_NEW);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, uint256(7));
    EXPECT_EQ(alerts[0].second, CT_NEW);
    EXPECT_EQ(CT_UPDATED, 1);
    EXPECT_EQ(CT_DELETED, 2);
}

TEST(CoreUiSignals, StartupErrorAndShutdownRequest) {
    EXPECT_EQ(MSGBOX_STARTUP_ERROR, 0x40004);
    EXPECT_EQ(MSGBOX_STARTUP_WARNING, 0x40104);
    EXPECT_EQ(MSGBOX_CLOCK_WARNING, 0x104);
    std::vector<std::tuple<std::string, std::string, int>> boxes;
    scoped_connection box = coreUiSignals.ShowMessageBox.connect(
        [&](const std::string& m, const std::string& c, int s) { boxes.emplace_back(m, c, s); });
    EXPECT_FALSE(ReportInitError("Cannot bind"));
    // Connected between the two reports: the caption now passes through the translator and becomes
    // "T-Tovalint", while the message "Again" is shown as given.
    scoped_connection tr = coreUiSignals.TranslateCoreText.connect([](const char* p) { return std::string("T-") + p; });
    EXPECT_FALSE(ReportInitError("Again"));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], std::make_tuple(std::string("Cannot bind"), std::string("Tovalint"), 0x40004));
    EXPECT_EQ(boxes[1], std::make_tuple(std::string("Again"), std::string("T-Tovalint"), 0x40004));

    int nQuits = 0;
    scoped_connection quit = coreUiSignals.RequestQuit.connect([&] { nQuits++; });
    // With a RequestQuit handler connected, the request is handed to it once and both global flags
    // stay false.
    RequestShutdown();
    EXPECT_EQ(nQuits, 1);
    EXPECT_FALSE(fNodeShutdown);
    EXPECT_FALSE(fShutdownRequested);
}

} // namespace
