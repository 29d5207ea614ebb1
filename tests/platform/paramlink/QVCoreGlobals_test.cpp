/*
 * Checks the global switches that decide whether setting a channel's value also records a key. The
 * switches are shared by the whole process, so the fixture resets them after each test and the
 * tests set those they depend on. The tests go from the switches alone to a channel that already
 * has keys, then to a root that influences the first recorded key, and last to the scoped helper
 * that restores a switch.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVCoreGlobals.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using channeltest::sec;

// Puts every switch back whatever a test does.
class QVCoreGlobalsTest : public ::testing::Test {
protected:
    // GoogleTest calls this even after a fatal assertion has left the test body early, so a switch
    // left on can't change the outcome of the next test.
    void TearDown() override
    {
        QVCoreGlobals::setAnimateFlag(false);
        QVCoreGlobals::setRecordingSuppressed(false);
        QVCoreGlobals::setGlobalPlayback(false);
        QVCoreGlobals::setRegrouping(false);
    }
};

// A root that asks for the first recorded key to keep the old value at 0.
class KeepStartRoot : public QVChannelObjectRootBase {
public:
    KeepStartRoot() : QVChannelObjectRootBase(nullptr, "root", 10001) {}
    // Ignores the time and returns the field, so a test can change the answer between two edits.
    bool shouldAddKeypointAt0(const CMTime&) override { return keepStart; }
    bool keepStart = true;
};

TEST_F(QVCoreGlobalsTest, RecordModeDecidesWhetherAnEditBecomesAKey)
{
    struct Case {
        const char* name;
        bool animate;
        bool suppressed;
        std::uint64_t flags;
        bool ignoreRecord;
        // Number of keys expected after one edit; 0 means the edit changed only the value without
        // keys.
        std::size_t keys;
    };
    const Case cases[] = {
        {"record off", false, false, 0, false, 0},
        {"record on", true, false, 0, false, 1},
        {"record on, suppressed", true, true, 0, false, 0},
        {"record on, channel not recorded", true, false, kQVChannelFlagNotRecorded, false, 0},
        {"record on, record option ignored", true, false, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both switches are set for each row, so none inherits a state from the row before.
        QVCoreGlobals::setAnimateFlag(c.animate);
        QVCoreGlobals::setRecordingSuppressed(c.suppressed);
        QVChannelDouble channel(0.0, "Opacity", nullptr, 2, c.flags);
        if (c.ignoreRecord)
            channel.setValueAndIgnoreRecordOption(sec(1), 0.5);
        else
            channel.setValue(sec(1), 0.5);
        EXPECT_EQ(channel.getNumberOfKeyframes(), c.keys);
        // The edit must take effect either way, whether it was stored as a key or not.
        EXPECT_EQ(channel.getValueAsDouble(sec(1)), 0.5);
    }
}

TEST_F(QVCoreGlobalsTest, AnAnimatedChannelTakesKeysEvenWhenTheRecordOptionIsIgnored)
{
    QVChannelDouble channel(0.0, "Opacity", nullptr, 2, 0);
    // One existing key is enough: the next edit becomes a second key although recording is off and
    // the option is ignored.
    channel.getCurve()->setKeyframe(sec(0), 0.25);
    channel.setValueAndIgnoreRecordOption(sec(2), 0.75);
    EXPECT_EQ(channel.getNumberOfKeyframes(), 2u);
    EXPECT_EQ(channel.getInitialValue(), 0) << "the value without keys is untouched";
}

TEST_F(QVCoreGlobalsTest, FirstRecordedKeyKeepsTheOldValueAtTheStartWhenTheRootAsks)
{
    QVCoreGlobals::setAnimateFlag(true);
    KeepStartRoot root;
    auto* channel = new QVChannelDouble(0.0, "Opacity", &root, 2, 0);
    // 0.2 differs from the default of 0.0, so the key at 0 can be seen to hold the previous value
    // and not the default.
    channel->setInitialValue(0.2);
    channel->setValue(sec(2), 0.8);
    // One edit gives two keys: 0.2 at 0 and 0.8 at 2 s.
    ASSERT_EQ(channel->getNumberOfKeyframes(), 2u);
    EXPECT_EQ(channel->getValueAsDouble(kCMTimeZero), 0.2);
    EXPECT_EQ(channel->getValueAsDouble(sec(2)), 0.8);

    auto* other = new QVChannelDouble(0.0, "Other", &root, 3, 0);
    root.keepStart = false;
    other->setValue(sec(2), 0.8);
    EXPECT_EQ(other->getNumberOfKeyframes(), 1u);
}

TEST_F(QVCoreGlobalsTest, ScopedSwitchIsRestoredOnEveryWayOut)
{
    QVCoreGlobals::setAnimateFlag(true);
    {
        // Takes the getter and setter of a switch, sets the new value and puts the former one back
        // when the block ends.
        QVCoreGlobals::Scoped off(&QVCoreGlobals::getAnimateFlag, &QVCoreGlobals::setAnimateFlag, false);
        EXPECT_FALSE(QVCoreGlobals::getAnimateFlag());
        EXPECT_FALSE(QVCoreGlobals::shouldRecord());
    }
    EXPECT_TRUE(QVCoreGlobals::getAnimateFlag());
    try {
        // Declared inside the try block, so unwinding destroys it and restores the switch before
        // the handler runs.
        QVCoreGlobals::Scoped on(&QVCoreGlobals::isRegrouping, &QVCoreGlobals::setRegrouping, true);
        EXPECT_TRUE(QVCoreGlobals::isRegrouping());
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(QVCoreGlobals::isRegrouping());
    QVCoreGlobals::setGlobalPlayback(true);
    EXPECT_TRUE(QVCoreGlobals::isGlobalPlayback());
}

} // namespace
