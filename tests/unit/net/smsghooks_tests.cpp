/*
 * Checks that the free functions pass calls and results through to the handler installed with
 * SetSecureMsgHooks, and return 0 or do nothing while none is installed.
 */
#include "net/smsghooks.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class CRecordingHooks : public CSecureMsgHooks {
public:
    std::string strCalls;
    int WalletKeyChanged(const std::string& strAddress, const std::string& strLabel, ChangeType mode) override {
        strCalls += "changed " + strAddress + " " + strLabel + " " + std::to_string(mode) + ";";
        // Differs from the 0 that stands for no handler, so the result shows who answered.
        return 5;
    }
    void WalletUnlocked() override { strCalls += "unlocked;"; }
};

TEST(SecureMsgHooks, CallsReachTheInstalledHandlerAndNothingWithoutOne) {
    EXPECT_EQ(SecureMsgWalletKeyChanged("addr", "label", CT_NEW), 0);
    SecureMsgWalletUnlocked();

    CRecordingHooks hooks;
    CSecureMsgHooks* pPrev = SetSecureMsgHooks(&hooks);
    EXPECT_EQ(SecureMsgWalletKeyChanged("addr", "label", CT_DELETED), 5);
    SecureMsgWalletUnlocked();
    // Takes hooks out again before it leaves scope.
    EXPECT_EQ(SetSecureMsgHooks(pPrev), &hooks);
    EXPECT_EQ(hooks.strCalls, "changed addr label 2;unlocked;");
    EXPECT_EQ(SecureMsgWalletKeyChanged("addr", "label", CT_NEW), 0);
}

} // namespace
