// Render threads resolve a style's font and ask its gradients while the main
// thread sets the font: the thread sanitizer build checks that nothing races.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextStyle.h>

#include <Talvex/RenderEngine/QVGradient1D.h>
#include <Talvex/Fonts/QVFontFace.h>

#include <paramlink/QVChannelGradientPositioned.h>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace txtextstylethreads_test {

// Four render threads and the main thread share one style and start together. The renderers only
// count what went wrong; the main thread judges the counts once they are joined.
class TXTextStyleThreadsTest : public txtest::TextLayerFixture {};

TEST_F(TXTextStyleThreadsTest, RenderThreadsResolveWhileTheMainThreadSetsTheFont)
{
    auto style = TXTextStyle::create(KWString("s"), 0);
    ASSERT_TRUE(style);
    style->getGradientChannel(TXTextStyle::kFace)->setColorStops({{0.0, 1.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 1.0}});
    const KWString names[] = {KWString("Helvetica-Bold"), KWString("Times-Roman")};

    constexpr int kRenderThreads = 4;
    constexpr int kRounds = 200;
    // Four renderers plus the main thread make 5; none passes the latch before all have arrived,
    // so the two loops can overlap.
    std::latch start(kRenderThreads + 1);
    std::atomic<int> emptyFaces{0}, emptyGradients{0}, badSamples{0};
    std::vector<std::thread> renderers;
    for (int i = 0; i < kRenderThreads; ++i)
        renderers.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                if (!style->getFontFace())
                    ++emptyFaces;
                // Each thread renders its own time.
                const CMTime t = CMTimeMake(i * kRounds + round, 30);
                // The index runs through 0 to 3, the four attributes, and the times of two threads
                // never meet: thread 2 in round 5 asks for 405/30, or 13.5 seconds.
                std::shared_ptr<QVGradient1D> gradient = style->getGradient(round % 4, t);
                if (!gradient) {
                    ++emptyGradients;
                    continue;
                }
                const float* samples = gradient->getSamples();
                // Written as a negated range so that a NaN, which fails both comparisons, is
                // counted too.
                if (!(samples[3] >= 0.0f && samples[3] <= 1.0f))
                    ++badSamples;
            }
        });
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round) {
        style->setFont(names[round % 2], round % 3 == 0);
        if (round % 5 == 0)
            style->clearCachedFontFace();
    }
    // The threads use the locals of this test by reference, so they must end before the counts are
    // read.
    for (std::thread& thread : renderers)
        thread.join();

    EXPECT_EQ(emptyFaces.load(), 0);
    EXPECT_EQ(emptyGradients.load(), 0);
    EXPECT_EQ(badSamples.load(), 0);
    // The last round is 199, an odd number, so the second name must stand.
    EXPECT_EQ(style->getFontName(), names[(kRounds - 1) % 2]);
    ASSERT_TRUE(style->getFontFace());
    EXPECT_EQ(style->getFontFace()->getSaveName(), KWString("NimbusRoman-Regular"));
}

} // namespace txtextstylethreads_test
