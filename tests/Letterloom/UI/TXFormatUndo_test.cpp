// The format change's undo record: undo and redo leave the layer to build
// its display string and measure its bounds again at the next layout.

#include "TextInspectorFixture.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/UI/TXFormatUndo.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <gtest/gtest.h>

namespace {

class TXFormatUndoTest : public txtest::TextInspectorFixture {};

} // namespace

TEST_F(TXFormatUndoTest, SwapForcesTheDisplayStringAndForgetsTheCachedBoundsEachTime)
{
    TXTextLayout* layer = laidOutLayer(u"Format", "DejaVu Sans", 40.0).release();
    layer->didFinishInitializing(false);
    scene->addRootNode(layer);
    const QVRenderState state(kCMTimeZero);
    TXFormatUndo record(scene, layer->getObjectID());
    // Undo, then redo: each call leaves the same marks.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        KWRect<double> bounds;
        layer->getOriginalBounds(bounds, state);
        ASSERT_GT(bounds.width, 0);
        ASSERT_FALSE(layer->isDisplayStringForced()) << "laid out";
        ASSERT_TRUE(layer->hasCachedOriginalBounds());
        record.Swap();
        EXPECT_TRUE(layer->isDisplayStringForced());
        EXPECT_FALSE(layer->hasCachedOriginalBounds());
        // The display string rebuilt once the step is done leaves the mark
        // for the next layout.
        loop.runUntilIdle();
        EXPECT_TRUE(layer->isDisplayStringForced());
        KWRect<double> again;
        layer->getOriginalBounds(again, state);
        EXPECT_FALSE(layer->isDisplayStringForced()) << "the layout clears the flag";
        EXPECT_TRUE(layer->hasCachedOriginalBounds());
        EXPECT_EQ(again.width, bounds.width);
        EXPECT_EQ(again.height, bounds.height);
    }
    // A record whose layer left the scene does nothing.
    TXFormatUndo gone(scene, layer->getObjectID() + 1000);
    gone.Swap();
    TXFormatUndo noScene(nullptr, layer->getObjectID());
    noScene.Swap();
    EXPECT_FALSE(layer->isDisplayStringForced());
}
