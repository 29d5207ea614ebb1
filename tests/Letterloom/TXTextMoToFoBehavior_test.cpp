// The text framework's motion-to-forces behaviour: a hidden root kept out of
// files, and copies numbered from the built-in behaviours' counter.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextMoToFoBehavior.h>

#include <paramlink/QVChannelFlags.h>

#include <gtest/gtest.h>

namespace txtextmotofobehavior_test {

class TXTextMoToFoBehaviorTest : public txtest::TextLayerFixture {};

TEST_F(TXTextMoToFoBehaviorTest, TheRootIsHiddenAndNotSaved)
{
    TXTextMoToFoBehavior behavior(nullptr, KWString("Motion To Forces"), 0);
    EXPECT_TRUE(behavior.getRootChannel()->testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(behavior.getRootChannel()->testFlag(kQVChannelFlagNotSaved));
}

TEST_F(TXTextMoToFoBehaviorTest, CopiesWithTheBuiltInFlagCountDown)
{
    TXTextMoToFoBehavior source(nullptr, KWString("Motion To Forces"), 0);
    const std::uint32_t n = QVSimulationBehavior::_MTF_IDGenerator.load();
    TXTextMoToFoBehavior first(source, TXTextMoToFoBehavior::kCopyBuiltInID);
    TXTextMoToFoBehavior second(source, TXTextMoToFoBehavior::kCopyBuiltInID);
    EXPECT_EQ(first.getRootChannel()->getID(), n);
    EXPECT_EQ(second.getRootChannel()->getID(), n - 1);
    EXPECT_EQ(QVSimulationBehavior::_MTF_IDGenerator.load(), n - 2);
    TXTextMoToFoBehavior plain(source, 0);
    EXPECT_EQ(QVSimulationBehavior::_MTF_IDGenerator.load(), n - 2);
    EXPECT_EQ(plain.getRootChannel()->getID(), source.getRootChannel()->getID());
    EXPECT_TRUE(plain.getRootChannel()->testFlag(kQVChannelFlagNotSaved));
}

} // namespace txtextmotofobehavior_test
