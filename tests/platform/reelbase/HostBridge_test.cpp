/*
 * Checks how questions about the host application reach whichever bridge is current and what comes
 * back. With nothing installed, a null bridge answers that there is no host. Tests install a
 * recording fake, either through a scope that restores the previous bridge or through setCurrent,
 * which hands the previous one back. The static functions of Reelbase and RBApplication ask the
 * current bridge on every call, so a swap shows at once. The current bridge is shared state, so a
 * test that replaces it must put the default back.
 */
#include <reelbase/HostBridge.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/NullHostBridge.h>
#include <reelbase/RBApplication.h>
#include <reelbase/Reelbase.h>

#include <kernwell/KWColorSpaceHandle.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

TEST(HostBridge, defaultBridgeAnswersNotHosted)
{
    const std::shared_ptr<HostBridge> bridge = HostBridge::current();
    ASSERT_TRUE(bridge);
    EXPECT_NE(dynamic_cast<NullHostBridge*>(bridge.get()), nullptr);
    EXPECT_FALSE(bridge->isHosted());
    EXPECT_FALSE(bridge->isEditingApp());
    EXPECT_FALSE(bridge->isConsumerUI());
    // External content is the one question the null bridge answers with yes by default; its
    // constructor argument can turn that into no, as the last line of this test shows.
    EXPECT_TRUE(bridge->supportExternalContent());
    EXPECT_FALSE(bridge->isTerminating());
    EXPECT_EQ(bridge->hostApplicationName(), "");
    EXPECT_EQ(bridge->hostCachesFolder(), "");

    EXPECT_FALSE(Reelbase::isEditingApp());
    EXPECT_FALSE(Reelbase::isConsumerUI());
    EXPECT_TRUE(Reelbase::supportExternalContent());
    EXPECT_FALSE(RBApplication::isTerminating());
    EXPECT_FALSE(NullHostBridge(false).supportExternalContent());
}

TEST(HostBridge, fakeRecordsQuestionsAndGivesItsAnswers)
{
    auto host = std::make_shared<HostBridgeFake>();
    host->setEditingApp(true);
    host->setConsumerUI(true);
    host->setSupportExternalContent(false);
    host->setHostApplicationName("Editor");
    host->setHostCachesFolder("/tmp/host-caches");
    {
        HostBridge::Scope scope(host);
        EXPECT_EQ(HostBridge::current(), host);
        EXPECT_TRUE(Reelbase::isEditingApp());
        EXPECT_TRUE(Reelbase::isConsumerUI());
        EXPECT_FALSE(Reelbase::supportExternalContent());
        // Hosted was never set on the fake, so it stays false even though the fake claims to be an
        // editing app.
        EXPECT_FALSE(HostBridge::current()->isHosted());
        EXPECT_EQ(HostBridge::current()->hostApplicationName(), "Editor");
        EXPECT_EQ(HostBridge::current()->hostCachesFolder(), "/tmp/host-caches");
        EXPECT_FALSE(RBApplication::isTerminating());
        host->setTerminating(true);
        EXPECT_TRUE(RBApplication::isTerminating());
    }
    // The scope put the null bridge back.
    EXPECT_NE(dynamic_cast<NullHostBridge*>(HostBridge::current().get()), nullptr);
    // The fake still says it is terminating, but it is no longer asked. That is also why its
    // record below holds two such questions and not three.
    EXPECT_FALSE(RBApplication::isTerminating());

    // The record has one entry per question in the order asked, and the setters leave no trace.
    // Asking the fake anything more inside the scope changes this list.
    const std::vector<std::string> expected = {"isEditingApp", "isConsumerUI", "supportExternalContent", "isHosted",
        "hostApplicationName", "hostCachesFolder", "isTerminating", "isTerminating"};
    EXPECT_EQ(host->calls(), expected);
    EXPECT_EQ(host->callCount("isTerminating"), 2u);
    EXPECT_EQ(host->callCount("isHosted"), 1u);
    host->clearCalls();
    EXPECT_TRUE(host->calls().empty());
}

TEST(HostBridge, setCurrentReturnsThePreviousAndNullRestoresTheDefault)
{
    auto first = std::make_shared<HostBridgeFake>();
    const std::shared_ptr<HostBridge> original = HostBridge::setCurrent(first);
    EXPECT_NE(dynamic_cast<NullHostBridge*>(original.get()), nullptr);
    // A caller that holds the bridge keeps it alive across a replacement.
    const std::shared_ptr<HostBridge> held = HostBridge::current();
    // Passing null installs the default bridge again, so current() still returns an object and
    // callers need no null check.
    EXPECT_EQ(HostBridge::setCurrent(nullptr), first);
    EXPECT_EQ(held, first);
    EXPECT_NE(dynamic_cast<NullHostBridge*>(HostBridge::current().get()), nullptr);
}

TEST(RBApplication, terminatingFlagOfTheApplicationItself)
{
    EXPECT_FALSE(RBApplication::isTerminating());
    // The null bridge answers no here, so the yes below comes from the application's own flag.
    // Either source is enough to report terminating.
    RBApplication::setTerminating(true);
    EXPECT_TRUE(RBApplication::isTerminating());
    // The flag is static and would stay set for later tests that expect false.
    RBApplication::setTerminating(false);
    EXPECT_FALSE(RBApplication::isTerminating());
}

TEST(HostBridge, mediaServicesAnswerNothingOffHostAndWhatTheFakeIsGiven)
{
    // The first value is the low half. Words count up from the least significant 32 bits, so word
    // 0 is the lower part of the low half and word 3 the upper part of the high half.
    const RBMD5 md5{0x1111222233334444ull, 0x5555666677778888ull};
    EXPECT_EQ(md5.word(0), 0x33334444u);
    EXPECT_EQ(md5.word(1), 0x11112222u);
    EXPECT_EQ(md5.word(2), 0x77778888u);
    EXPECT_EQ(md5.word(3), 0x55556666u);

    const std::shared_ptr<HostBridge> null = HostBridge::current();
    EXPECT_FALSE(null->compositeMD5(md5, 3).has_value());
    EXPECT_EQ(null->getPreferredWorkingSpaceForColorSpace(KWColorSpaceHandle()), 0);

    auto host = std::make_shared<HostBridgeFake>();
    EXPECT_FALSE(host->compositeMD5(md5, 3).has_value()) << "a new fake answers like the null bridge";
    // The callback stands in for the host's computation: the offset of 3 is added to the low half,
    // so ...4444 becomes ...4447 and the high half is unchanged.
    host->setCompositeMD5([](const RBMD5& m, std::int64_t offset) {
        return RBMD5{m.low + static_cast<std::uint64_t>(offset), m.high};
    });
    host->setPreferredWorkingSpace(4);
    const std::optional<RBMD5> combined = host->compositeMD5(md5, 3);
    ASSERT_TRUE(combined.has_value());
    EXPECT_EQ(combined->low, md5.low + 3);
    EXPECT_EQ(host->getPreferredWorkingSpaceForColorSpace(KWColorSpaceHandle()), 4);
    // The question asked before a callback was set counts too: recording does not depend on having
    // an answer.
    EXPECT_EQ(host->callCount("compositeMD5"), 2u);
    EXPECT_EQ(host->callCount("getPreferredWorkingSpaceForColorSpace"), 1u);
}
