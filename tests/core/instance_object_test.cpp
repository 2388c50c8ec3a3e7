#include "InstanceObject.h"

#include <gtest/gtest.h>

namespace {

// Puts the flags back as the process started, so tests sharing one process see fresh values.
class InstanceObjectTest : public ::testing::Test {
protected:
    void TearDown() override {
        InstanceObject::setRoamingDisableInt(-1);
        InstanceObject::setRegisterFlagInt(-1);
        InstanceObject::setRefreashInt(-1);
        InstanceObject::setFlagInt(0);
        InstanceObject::setBindPhoneString(std::nullopt);
    }
};

TEST_F(InstanceObjectTest, StartsWithRoamingOnUnregisteredNoRefreshAndNoPhone) {
    EXPECT_NE(InstanceObject::RoamingDisableInt(), 0);
    EXPECT_EQ(InstanceObject::RoamingDisableInt(), -1);
    EXPECT_EQ(InstanceObject::registerFlagInt(), -1);
    EXPECT_EQ(InstanceObject::refreashInt(), -1);
    EXPECT_EQ(InstanceObject::flagInt(), 0);
    EXPECT_EQ(InstanceObject::bindPhoneString(), std::nullopt);
}

TEST_F(InstanceObjectTest, IntegerFlagsKeepWhatIsWrittenIndependently) {
    InstanceObject::setRoamingDisableInt(0);
    EXPECT_EQ(InstanceObject::RoamingDisableInt(), 0);
    EXPECT_EQ(InstanceObject::registerFlagInt(), -1);
    InstanceObject::setRegisterFlagInt(0);
    InstanceObject::setRefreashInt(0);
    EXPECT_EQ(InstanceObject::registerFlagInt(), 0);
    EXPECT_EQ(InstanceObject::refreashInt(), 0);
    InstanceObject::setRoamingDisableInt(-1);
    EXPECT_EQ(InstanceObject::RoamingDisableInt(), -1);
    EXPECT_EQ(InstanceObject::refreashInt(), 0);
}

TEST_F(InstanceObjectTest, BindPhoneIsKeptAsACopyUntilCleared) {
    std::string phone = "13312345678";
    InstanceObject::setBindPhoneString(phone);
    phone[0] = '9';
    EXPECT_EQ(InstanceObject::bindPhoneString(), "13312345678");
    InstanceObject::setBindPhoneString(std::string("13312345678"));
    EXPECT_EQ(InstanceObject::bindPhoneString(), "13312345678");
    InstanceObject::setBindPhoneString(std::nullopt);
    EXPECT_EQ(InstanceObject::bindPhoneString(), std::nullopt);
}

}  // namespace
