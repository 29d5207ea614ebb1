// Render threads lay out one text layer at different times and read its
// glyphs' transforms while the main thread edits the layer's style, moves
// the caret or adds and removes tab stops: the thread sanitizer build checks
// that nothing races.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Document/QVDocument.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelDouble.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace txtextlayoutthreads_test {

class TXTextLayoutThreadsTest : public txtest::TextLayerFixture {};

TEST_F(TXTextLayoutThreadsTest, RenderThreadsLayOutWhileTheMainThreadEditsTheStyle)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    const std::u16string text = u"Four threads\nlay out \u05D0\u05D1 text\nat once";
    layer->setString(KWString(text), false);
    layer->updateDisplayStringAndAffectedState(kCMTimeZero);
    layer->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(text.size()));
    std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    style->setFont(KWString("DejaVuSans"));
    style->setSize(20.0);
    layer->setLayoutMethod(TXTextLayout::kLayoutParagraph);
    layer->unlockMargins();
    layer->getLeftMarginChannel().setValue(kCMTimeZero, 0.0);
    layer->getRightMarginChannel().setValue(kCMTimeZero, 150.0);

    constexpr int kRenderThreads = 4;
    constexpr int kRounds = 60;
    std::latch start(kRenderThreads + 1);
    std::atomic<int> badMatrices{0}, emptyLayouts{0};
    std::vector<std::thread> renderers;
    for (int i = 0; i < kRenderThreads; ++i)
        renderers.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                QVRenderParams params;
                params.setTime(CMTimeMake(i * kRounds + round, 30));
                layer->doLayout(params.state);
                // Readers of glyph objects hold the layer's lock.
                std::lock_guard<QVLockingGroupMutex> lock(layer->getGroupMutex());
                if (layer->getTextObjects().empty())
                    ++emptyLayouts;
                for (const auto& object : layer->getTextObjects()) {
                    KWMatrix44Tmpl<double> forward, inverse;
                    object->getTransformMatrix(forward, params, true, true, 0.0, 0.0, nullptr);
                    object->getInvTransformMatrix(inverse, params, true);
                    // The two calls may see different edits of the style;
                    // each matrix is whole and finite.
                    for (int r = 0; r < 4; ++r)
                        for (int c = 0; c < 4; ++c)
                            if (!std::isfinite(forward(r, c)) || !std::isfinite(inverse(r, c)))
                                ++badMatrices;
                }
            }
        });
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round) {
        style->setSize(14.0 + round % 7);
        style->getTrackingChannel().setValue(kCMTimeZero, 0.01 * (round % 4));
        style->getSlantChannel().setValue(kCMTimeZero, 3.0 * (round % 5));
    }
    for (std::thread& t : renderers)
        t.join();
    EXPECT_EQ(badMatrices.load(), 0);
    EXPECT_EQ(emptyLayouts.load(), 0);

    // Once the edits are done, the inverse undoes the forward matrix again.
    QVRenderParams params;
    params.setTime(kCMTimeZero);
    layer->doLayout(params.state);
    ASSERT_FALSE(layer->getTextObjects().empty());
    for (const auto& object : layer->getTextObjects()) {
        KWMatrix44Tmpl<double> forward, inverse;
        object->getTransformMatrix(forward, params, true, true, 0.0, 0.0, nullptr);
        object->getInvTransformMatrix(inverse, params, true);
        const KWMatrix44Tmpl<double> product = inverse * forward;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(product(r, c), r == c ? 1.0 : 0.0, 1e-9);
    }
}

TEST_F(TXTextLayoutThreadsTest, RenderThreadsLayOutWhileTheMainThreadMovesTheCaret)
{
    QVDocument& document = currentDocument();
    TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
    document.getScene()->addNode(layer, KWString("Text"), 0, false, nullptr);
    // Left-to-right and right-to-left runs in each paragraph, so the caret's
    // steps and run edges come from the runs the layout makes.
    const std::u16string text = u"ab \u05D0\u05D1\u05D2 cd\n\u05D3\u05D4 ef \u05D5";
    layer->setText(kCMTimeZero, KWString(text));
    layer->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(text.size()));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->doLayout(QVRenderState(kCMTimeZero));

    // The caret's answers with no layout running, for every offset.
    struct Step {
        std::uint64_t left, right;
        bool edgeAfterLeft, edgeAfterRight;
    };
    const auto steps = [&] {
        std::vector<Step> all;
        for (std::uint64_t c = 0; c <= text.size(); ++c) {
            Step step{};
            layer->leftCursorOffset(c, step.left);
            step.edgeAfterLeft = layer->isCaretAtRunEdge();
            layer->rightCursorOffset(c, step.right);
            step.edgeAfterRight = layer->isCaretAtRunEdge();
            all.push_back(step);
        }
        return all;
    };
    const std::vector<Step> reference = steps();

    constexpr int kRenderThreads = 3;
    constexpr int kRounds = 40;
    std::latch start(kRenderThreads + 1);
    std::vector<std::thread> renderers;
    for (int i = 0; i < kRenderThreads; ++i)
        renderers.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round)
                layer->doLayout(QVRenderState(CMTimeMake(i * kRounds + round, 30)));
        });
    start.arrive_and_wait();
    int differing = 0;
    for (int round = 0; round < kRounds; ++round) {
        layer->setCursorPosition(static_cast<std::uint64_t>(round) % (text.size() + 1));
        const std::vector<Step> now = steps();
        for (std::size_t c = 0; c < now.size(); ++c)
            if (now[c].left != reference[c].left || now[c].right != reference[c].right ||
                now[c].edgeAfterLeft != reference[c].edgeAfterLeft ||
                now[c].edgeAfterRight != reference[c].edgeAfterRight)
                ++differing;
    }
    for (std::thread& t : renderers)
        t.join();
    // The text does not change, so every layout makes the same runs: the
    // caret answers as it did before the renders, whatever they were doing.
    EXPECT_EQ(differing, 0);
}

TEST_F(TXTextLayoutThreadsTest, RenderThreadsHashTheSceneWhileTheMainThreadEditsTabStops)
{
    QVDocument& document = currentDocument();
    QVScene& scene = *document.getScene();
    TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
    scene.addNode(layer, KWString("Text"), 0, false, nullptr);
    layer->setText(kCMTimeZero, KWString("one\ttwo\tthree"));
    TXParagraphStyle& paragraph = *layer->getParagraphStyles().front();
    const auto hashOfScene = [&scene] {
        KWHashWriteStream stream;
        return scene.getStaticHash(stream);
    };
    const KWHash128 before = hashOfScene();

    constexpr int kRenderThreads = 3;
    constexpr int kRounds = 40;
    std::latch start(kRenderThreads + 1);
    std::vector<std::thread> renderers;
    for (int i = 0; i < kRenderThreads; ++i)
        renderers.emplace_back([&] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round)
                hashOfScene();
        });
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round) {
        // Each tab stop's channels join the paragraph's folder and leave it.
        paragraph.insertTab(20.0 * (round % 5 + 1));
        layer->invalidateStaticHash();
        scene.invalidateStaticHash();
        paragraph.deleteTab(0u);
        layer->invalidateStaticHash();
        scene.invalidateStaticHash();
    }
    for (std::thread& t : renderers)
        t.join();
    ASSERT_TRUE(paragraph.getTabs().empty());
    // Every tab stop added went again: the scene hashes as it did.
    EXPECT_EQ(hashOfScene(), before);
}

} // namespace txtextlayoutthreads_test
