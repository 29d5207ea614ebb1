// Four render threads evaluate one sequence behaviour's glyph values at four
// times while each makes and lets go of its time's influence cache: every
// value equals the one worked out beforehand on one thread.

#include "TextLayerFixture.h"

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>

#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <paramlink/QVChannel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace txsequencebehaviorthreads_test {

using SB = TXSequenceBehavior;

// Builds one scene with a text layer and a sequence behaviour, records reference values on the
// main thread, then has the workers read the same channel with and without a cache record.
// Comparison is exact, so a cached value must equal the directly computed one to the last bit.
class TXSequenceBehaviorThreadsTest : public txtest::TextLayerFixture {
protected:
    QVObjCDocument window;
};

TEST_F(TXSequenceBehaviorThreadsTest, FourThreadsSeeTheirOwnFramesInfluences)
{
    _app.noUI = true;
    _app.setCurrentDoc(window.getDocument());
    QVScene* scene = window.getDocument()->getScene();
    scene->getSettings().setFrameRate(30, false);
    auto* layer = TXTextLayout::create(KWString("Text"), 0);
    layer->setString(KWString(u"Sequenced text"), false);
    layer->updateDisplayStringAndAffectedState(kCMTimeZero);
    scene->addRootNode(layer);
    layer->doLayout(QVRenderState(kCMTimeZero));
    auto* b = dynamic_cast<SB*>(TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    // The extent covers 60 frames, so the sampled frames 5, 20, 33 and 51 all fall inside it; past
    // the end a glyph would just keep its own value.
    b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)));
    layer->addBehavior(b, nullptr);
    b->getParameter(SB::kSequencingID)->setValue(kCMTimeZero, SB::kThrough);
    b->getParameter(SB::kDirectionID)->setValue(kCMTimeZero, SB::kRandom);
    b->getParameter(SB::kSpeedID)->setValue(kCMTimeZero, SB::kEaseInOut);
    QVChannelBase* opacity = b->getSequenceChannels().findChannel(TXSequenceChannels::kFormatOpacityID, 0, 0);
    b->arAddChannel(opacity);
    // A target of 0 pulls each glyph's opacity down by its influence, which makes a wrong
    // influence show up in the value read.
    dynamic_cast<QVChannel*>(opacity)->setValue(kCMTimeZero, 0.0);
    auto* text = dynamic_cast<QVChannel*>(b->textChannelFor(opacity));
    ASSERT_NE(text, nullptr);

    constexpr int kThreads = 4, kRounds = 40;
    const std::uint32_t glyphs = static_cast<std::uint32_t>(layer->getString().utf16().size());
    const CMTime times[kThreads] = {CMTimeMake(5, 30), CMTimeMake(20, 30), CMTimeMake(33, 30), CMTimeMake(51, 30)};
    std::vector<std::vector<double>> expected(kThreads);
    // Filled before any cache record or worker exists; the workers only read it, so it needs no
    // lock.
    for (int k = 0; k < kThreads; ++k)
        for (std::uint32_t g = 0; g < glyphs; ++g)
            expected[k].push_back(text->getValueAsDouble(times[k], g));
    // The times differ from glyph to glyph somewhere, or the check proves
    // little.
    EXPECT_NE(expected[0], expected[1]);

    // The last thread to arrive releases all four, so their rounds overlap instead of running one
    // after another.
    std::latch start(kThreads);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    // k is captured by value because the loop changes it; the locals captured by reference stay
    // alive until the joins below.
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                b->createInfluenceCache(times[k], glyphs);
                for (std::uint32_t g = 0; g < glyphs; ++g)
                    if (text->getValueAsDouble(times[k], g) != expected[k][g])
                        ++mismatches;
                // Drops this thread's record while others may still hold theirs; glyphs 0, 3, 6, 9
                // and 12 are then read without one.
                b->clearInfluenceCache(times[k]);
                for (std::uint32_t g = 0; g < glyphs; g += 3)
                    if (text->getValueAsDouble(times[k], g) != expected[k][g])
                        ++mismatches;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Each create was paired with one clear for the same time, so no record may remain.
    EXPECT_EQ(b->getInfluenceCacheRecordCount(), 0u);
    _app.setCurrentDoc(nullptr);
}

} // namespace txsequencebehaviorthreads_test
