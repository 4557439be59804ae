// Named shared-memory objects of this user: whose they are, and whether a live holder has their lock.
#include "platform/sharedobject.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// A fresh object name of this test process, removed again at the end.
class SharedObjectTest : public ::testing::Test {
protected:
    std::string name;

    void SetUp() override {
        static int nCounter = 0;
        name = "tovalint-sharedobject-test-" + std::to_string(getpid()) + "-" + std::to_string(++nCounter);
    }
    void TearDown() override { unlink(platform::SharedObjectPath(name).c_str()); }

    void Make(mode_t mode) {
        const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
        ASSERT_GE(fd, 0);
        // The creation mask must not decide the test.
        ASSERT_EQ(fchmod(fd, mode), 0);
        close(fd);
    }
};

TEST_F(SharedObjectTest, PerUserNameAndPath) {
    EXPECT_EQ(platform::PerUserSharedObjectName("TovalintURI"), "TovalintURI-" + std::to_string(geteuid()));
    Make(0600);
    struct stat st = {};
    EXPECT_EQ(stat(platform::SharedObjectPath(name).c_str(), &st), 0) << "shm_open's object is the file named";
}

TEST_F(SharedObjectTest, StatesByOwnerModeAndLock) {
    EXPECT_EQ(platform::ProbeSharedObject(name), platform::SharedObjectState::Missing);
    Make(0600);
    EXPECT_EQ(platform::ProbeSharedObject(name), platform::SharedObjectState::Unlocked);
    {
        platform::SharedObjectLock lock;
        ASSERT_TRUE(lock.Acquire(name));
        EXPECT_TRUE(lock.IsHeld());
        // flock locks belong to the open file: the probe's own descriptor meets the holder's lock.
        EXPECT_EQ(platform::ProbeSharedObject(name), platform::SharedObjectState::Locked);
        // A probe takes the lock only for its look: the holder's lock stands after it.
        EXPECT_EQ(platform::ProbeSharedObject(name), platform::SharedObjectState::Locked);
    }
    // The holder is gone, as when its process died.
    EXPECT_EQ(platform::ProbeSharedObject(name), platform::SharedObjectState::Unlocked);
}

TEST_F(SharedObjectTest, ObjectsOthersMayUseAreForeign) {
    for (mode_t mode : {0640, 0604, 0660, 0666, 0602}) {
        SCOPED_TRACE(mode);
        Make(mode);
        EXPECT_EQ(platform::ProbeSharedObject(name), platform::SharedObjectState::Foreign);
        platform::SharedObjectLock lock;
        EXPECT_FALSE(lock.Acquire(name));
        EXPECT_EQ(errno, EPERM);
        EXPECT_FALSE(lock.IsHeld());
        unlink(platform::SharedObjectPath(name).c_str());
    }
}

TEST_F(SharedObjectTest, SymbolicLinkIsForeign) {
    const std::string target = "/tmp/tovalint-sharedobject-target-" + std::to_string(getpid());
    const int fd = open(target.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(symlink(target.c_str(), platform::SharedObjectPath(name).c_str()), 0);
    EXPECT_EQ(platform::ProbeSharedObject(name), platform::SharedObjectState::Foreign);
    platform::SharedObjectLock lock;
    EXPECT_FALSE(lock.Acquire(name));
    unlink(target.c_str());
}

TEST_F(SharedObjectTest, LockKnowsWhetherTheNameStillLeadsToItsObject) {
    Make(0600);
    platform::SharedObjectLock lock;
    ASSERT_TRUE(lock.Acquire(name));
    EXPECT_TRUE(lock.NamesHeldObject(name));
    // Another server removes the name and makes an object of its own under it.
    unlink(platform::SharedObjectPath(name).c_str());
    EXPECT_FALSE(lock.NamesHeldObject(name));
    Make(0600);
    EXPECT_FALSE(lock.NamesHeldObject(name));
    EXPECT_EQ(platform::ProbeSharedObject(name), platform::SharedObjectState::Unlocked);
    lock.Release();
    EXPECT_FALSE(lock.NamesHeldObject(name));
}

} // namespace
