// The reference positions of 3-D glyphs (a neutral layout of a copy of the
// layer, made on a detached scene), when they are recomputed, and the
// layer's per-build lookups: the glyph scale map and inherited lighting.

#include "TextLayerFixture.h"

#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLightingFolder.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>

#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace txtextlayoutreferencepositions_test {

// The tests that use this text compare glyph counts with each other and not with a fixed number,
// so it can be changed as long as it keeps at least two glyphs with a gap for the tracking to
// widen.
const char16_t kText[] = u"Wave 3D";
const char* kFont = "DejaVuSans";

class TXTextLayoutReferencePositionsTest : public txtest::TextLayerFixture {
protected:
    // Sets the time and leaves the other render parameters at their defaults, so the time is the
    // one parameter these tests vary.
    static QVRenderParams paramsAt(const CMTime& t)
    {
        QVRenderParams params;
        params.setTime(t);
        return params;
    }

    /// (x, y − vertical centre, z) of every glyph of a plain layer of the
    /// text, centred (as the reference layout is), laid out by the layout
    /// engine alone.
    static std::vector<KWVector3<double>> plainPositions(const char16_t* text)
    {
        // This is a separate layer, so centring it leaves the layer under test alone. It is freed
        // on return, which is why the positions are copied out by value.
        std::unique_ptr<TXTextLayout> plain = laidOutLayer(text, kFont, 48);
        // laidOutLayer has already laid the text out, so the paragraphs are marked dirty and laid
        // out a second time below; the positions read afterwards then include the new alignment.
        for (const auto& paragraph : plain->getParagraphStyles())
            paragraph->getAlignmentChannel().setValue(kCMTimeZero, 1.0, false);
        plain->setAllParagraphsDirty();
        plain->doLayout(QVRenderState(kCMTimeZero));
        std::vector<KWVector3<double>> out;
        for (const auto& glyph : plain->getTextObjects()) {
            // The centre is taken from the glyph's own box. With a box at y -10 and height 40 the
            // centre is 10, so a glyph standing at y 0 is returned as -10.
            const KWRect<double>& box = glyph->getTypographicBounds();
            const KWVector3<double> p = glyph->getPosition(kCMTimeZero);
            out.emplace_back(p.x, p.y - (box.y + box.height / 2), p.z);
        }
        return out;
    }
};

TEST_F(TXTextLayoutReferencePositionsTest, TheReferenceIsThePlainLayoutWhateverMovesTheGlyphs)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(kText, kFont, 48);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    style->getTrackingChannel().setValue(kCMTimeZero, 0.6, false);
    layer->setAllParagraphsDirty();
    layer->doLayout(QVRenderState(kCMTimeZero));
    const std::vector<KWVector3<double>> plain = plainPositions(kText);
    // The counts have to agree before going on, because back() and the loop below pair the glyphs
    // of the two layers by index.
    ASSERT_EQ(layer->getTextObjects().size(), plain.size());
    // The tracking moves the layer's own glyphs.
    EXPECT_GT(layer->getTextObjects().back()->getPosition(kCMTimeZero).x, plain.back().x + 1.0);

    EXPECT_TRUE(layer->getRecomputeGlyphPositions()); // on for a new layer
    layer->recomputeGlyphPositions(paramsAt(kCMTimeZero));
    // The recomputation clears the flag itself, so the caller has nothing to reset.
    EXPECT_FALSE(layer->getRecomputeGlyphPositions());
    const std::vector<KWVector3<double>>& reference = layer->getReferenceGlyphPositions();
    ASSERT_EQ(reference.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_NEAR(reference[i].x, plain[i].x, 1e-9) << i;
        EXPECT_NEAR(reference[i].y, plain[i].y, 1e-9) << i;
        EXPECT_NEAR(reference[i].z, plain[i].z, 1e-9) << i;
    }
    ASSERT_EQ(layer->getReferenceImageOffsets().size(), plain.size());
    // The layer keeps a single vertical centre, checked here against the last glyph's box. For a
    // box at y -10 and height 40 it is 10, and the y of the last image offset is then -10.
    const KWRect<double>& lastBox = layer->getTextObjects().back()->getTypographicBounds();
    EXPECT_NEAR(layer->getReferenceCenterY(), lastBox.y + lastBox.height / 2, 1e-9);
    EXPECT_NEAR(layer->getReferenceImageOffsets().back().y, -layer->getReferenceCenterY(), 1e-12);
    EXPECT_LT(layer->getReferenceImageOffsets().front().x, 0.0);
    // The layer itself keeps its tracking.
    EXPECT_DOUBLE_EQ(style->getTrackingChannel().getValueAsDouble(kCMTimeZero), 0.6);
}

// Puts the layer into a live document, notes the state of everything a copied layer could disturb,
// recomputes once and compares.
TEST_F(TXTextLayoutReferencePositionsTest, TheCopyReachesNoDocumentNotificationOrUndo)
{
    QVDocument document(true);
    QVScene* scene = document.getScene();
    ASSERT_NE(scene, nullptr);
    std::unique_ptr<TXTextLayout> made = laidOutLayer(kText, kFont, 48);
    // The unique_ptr gives the layer up before the scene receives it; otherwise it would delete a
    // node the scene still holds.
    TXTextLayout* layer = made.release();
    scene->addNode(layer, KWString(), 0, false, nullptr);
    QVNotificationManager* notifications = document.getNotificationManager();
    ASSERT_NE(notifications, nullptr);
    // Whatever the setup posted is processed and cleared first, so a pending flag or a modified
    // channel found at the end comes from the recomputation.
    notifications->processNotifications();
    notifications->clearLastModifiedChannels();
    ASSERT_EQ(notifications->getPendingFlags(), 0u);
    // A document may answer with no undo manager; the count then stays 0 and the undo checks at
    // the end are skipped.
    rt::UndoManager* undo = document.getUndoManager();
    const std::size_t undoCount = undo ? undo->undoCount() : 0;
    // The token serves as a counter. If adding a hook here gives 5 and nothing else adds one, the
    // next probe gives 6; a document made in between would take 6 and push the probe to 7. The
    // empty hook is removed at once so that it stays out of the way.
    const QVPreferenceManager::DocumentHookToken before = QVPreferenceManager::addDocumentHook({});
    QVPreferenceManager::removeDocumentHook(before);
    const std::size_t nodes = scene->getNodeMap().getAllNodes().size();

    layer->recomputeGlyphPositions(paramsAt(kCMTimeZero));
    // Shows that the recomputation really ran. Without this, a call that did nothing would pass
    // all the checks below.
    ASSERT_EQ(layer->getReferenceGlyphPositions().size(), layer->getTextObjects().size());

    // No document was made on the way (it would have taken a preference
    // hook), nothing was posted or recorded, and the scene is as it was.
    const QVPreferenceManager::DocumentHookToken after = QVPreferenceManager::addDocumentHook({});
    QVPreferenceManager::removeDocumentHook(after);
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(notifications->getPendingFlags(), 0u);
    EXPECT_TRUE(notifications->getModifiedChannelSet().empty());
    EXPECT_TRUE(notifications->getLastModifiedChannels().empty());
    if (undo) {
        EXPECT_EQ(undo->undoCount(), undoCount);
        EXPECT_EQ(undo->groupingLevel(), 0);
    }
    EXPECT_EQ(scene->getNodeMap().getAllNodes().size(), nodes);
}

// Steps a number generator from a one-digit to a two-digit value and expects the reference
// positions to follow, although the recompute flag stays off.
TEST_F(TXTextLayoutReferencePositionsTest, AGeneratorsGrowingStringIsRecomputedWithoutTheDirtyFlag)
{
    QVSceneNode* node = theApp->createSceneNode(TXNumberGenerator::kFactoryID, KWString("Counter"), 0);
    std::unique_ptr<TXNumberGenerator> counter(dynamic_cast<TXNumberGenerator*>(node));
    ASSERT_TRUE(counter);
    // An extent of 11 frames at 30 a second with values from 0 to 10 gives one step a frame, so
    // frame 9 shows "9" and frame 10 shows "10".
    counter->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(11, 30)), true);
    counter->getStartChannel()->setValue(kCMTimeZero, 0.0);
    counter->getEndChannel()->setValue(kCMTimeZero, 10.0);

    const QVRenderParams nine = paramsAt(CMTimeMake(9, 30));
    // prepareForRender comes first because it gives the generator its glyphs for this time, and
    // the reference positions must match their number.
    counter->prepareForRender(nine);
    ASSERT_EQ(counter->getTextObjects().size(), 1u);
    counter->updateReferenceGlyphPositions(nine);
    EXPECT_EQ(counter->getReferenceGlyphPositions().size(), 1u);
    EXPECT_FALSE(counter->getRecomputeGlyphPositions());

    // "10": the string grew without anyone marking the positions.
    const QVRenderParams ten = paramsAt(CMTimeMake(10, 30));
    counter->prepareForRender(ten);
    ASSERT_EQ(counter->getTextObjects().size(), 2u);
    // The flag is still off after the string has changed, so the update has to notice the new
    // glyph count by other means.
    EXPECT_FALSE(counter->getRecomputeGlyphPositions());
    counter->updateReferenceGlyphPositions(ten);
    EXPECT_EQ(counter->getReferenceGlyphPositions().size(), 2u);
    EXPECT_EQ(counter->getReferenceImageOffsets().size(), 2u);
    EXPECT_LT(counter->getReferenceGlyphPosition(0).x, counter->getReferenceGlyphPosition(1).x);
    // Past the end, the lookups answer zeros rather than reading on.
    EXPECT_EQ(counter->getReferenceGlyphPosition(2), KWVector3<double>(0, 0, 0));
    EXPECT_EQ(counter->getReferenceImageOffset(2), KWVector2<double>(0, 0));
}

TEST_F(TXTextLayoutReferencePositionsTest, AnimatedSizesNeedRecomputingAndAnimatedTrackingDoesNot)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(kText, kFont, 48);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    style->getTrackingChannel().addKeypointAt(kCMTimeZero);
    // Makes sure the tracking has a keypoint, so the answer below is about animated tracking and
    // not about a layer without animation.
    ASSERT_NE(style->getTrackingChannel().getNumberOfKeyframes(), 0u);
    EXPECT_FALSE(layer->shouldRecomputeGlyphPositionsBecauseChannelsAreAnimated());

    // Clears the flag a new layer starts with, so the update further down cannot be recomputing
    // because of it.
    layer->recomputeGlyphPositions(paramsAt(kCMTimeZero));
    ASSERT_FALSE(layer->getRecomputeGlyphPositions());
    // A single keypoint is enough to count as animated, even though the size does not change over
    // time yet.
    style->getSizeChannel().addKeypointAt(kCMTimeZero);
    EXPECT_TRUE(layer->shouldRecomputeGlyphPositionsBecauseChannelsAreAnimated());
    // The solid scene's update marks them and recomputes.
    layer->updateReferenceGlyphPositions(paramsAt(kCMTimeZero));
    EXPECT_FALSE(layer->getRecomputeGlyphPositions());
    EXPECT_EQ(layer->getReferenceGlyphPositions().size(), layer->getTextObjects().size());
}

TEST_F(TXTextLayoutReferencePositionsTest, TheScaleMapAnswersOnlyDuringABuild)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(kText, kFont, 48);
    // Three different starting values show whether a failed lookup wrote to its outputs or mixed
    // them up.
    double x = 7, y = 8, z = 9;
    EXPECT_FALSE(layer->getTextObjectScaleFromMap(x, y, z, 0));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(z, 9);
    layer->beginGlyphScaleMap();
    layer->setTextObjectScaleInMap(2, 1.5, 2.5, 3.5);
    EXPECT_TRUE(layer->getTextObjectScaleFromMap(x, y, z, 2));
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(z, 3.5);
    // A glyph without an entry gets one of zeros.
    EXPECT_TRUE(layer->getTextObjectScaleFromMap(x, y, z, 5));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 0);
    layer->endGlyphScaleMap();
    // Glyph 2 had an entry a moment ago, so the lookup fails because the build has ended and not
    // because the entry is missing.
    EXPECT_FALSE(layer->getTextObjectScaleFromMap(x, y, z, 2));
}

TEST_F(TXTextLayoutReferencePositionsTest, LightingIsInheritedFromTheFirstElementThatSetsIt)
{
    QVScene scene(nullptr);
    auto* group = new QVGroup(nullptr, "Group", 0);
    scene.addRootNode(group);
    std::unique_ptr<TXTextLayout> made = laidOutLayer(kText, kFont, 48);
    TXTextLayout* layer = made.release();
    group->addDescendantAfter(layer, nullptr);
    // The cast to a reference throws when the folder is of another type, so a wrong folder fails
    // the test at once.
    auto lighting = [](QVElement& e) -> QVChannelEnum& {
        return dynamic_cast<QVLightingFolder&>(e.getLightingFolder()).lighting();
    };
    struct Case {
        int group, layer, expected;
    };
    // A value of 0 passes the question on. In {2, 0, 2} the layer has 0 and takes the group's 2;
    // in {2, 1, 1} the layer's own 1 wins; in {0, 0, 1} neither sets it and the answer is 1.
    const Case cases[] = {{0, 0, 1}, {2, 0, 2}, {1, 0, 1}, {2, 1, 1}, {1, 2, 2}, {0, 2, 2}};
    for (const Case& c : cases) {
        // Both channels are written in every round, so no case depends on what the one before it
        // left.
        lighting(*group).setValue(kCMTimeZero, c.group, false);
        lighting(*layer).setValue(kCMTimeZero, c.layer, false);
        EXPECT_EQ(layer->getObjectLighting(kCMTimeZero), c.expected) << c.group << " over " << c.layer;
    }
}

} // namespace txtextlayoutreferencepositions_test
