// Extruded glyph sequences under concurrency: two render threads processing
// sequences of the same glyphs at once on the one shared extrusion pool, and
// a counter whose string grows while its glyphs are placed by their
// reference positions. Run under the thread and address sanitizers.

#include "TextLayerFixture.h"

#include <Letterloom/TXExtrude3DGlyph.h>
#include <Letterloom/TXExtrude3DGlyphSequence.h>
#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLightSet.h>

#include <kernwell/KWInfo.h>

#include <typeset/TSTypesetter.h>

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace txextrude3dglyphsequencethreads_test {

const KWString kFont = "DejaVuSans";

// Returns void because a fatal assertion can only leave a void function. When the font is absent
// it returns early and the caller goes on with an unfilled glyph.
void fill(TXExtrude3DGlyph& g, char32_t c, std::uint32_t index)
{
    const std::shared_ptr<TSFontData> data = TSTypesetter::glyphFontData(kFont);
    ASSERT_TRUE(data) << "DejaVu Sans is not installed";
    g.glyph = data->glyphForCharacter(c);
    // Keeps 16 bits, enough for the ASCII texts used here.
    g.character = static_cast<std::uint16_t>(c);
    g.fontName = kFont;
    g.fullFontName = KWString("DejaVu Sans");
    g.size = 30.0f;
    g.extrusionDepth = 8.0;
    g.index = index;
    g.extrusionParameters.profile.build(1, 1, 1, 1, kVxExtrusionBevel, kVxExtrusionBevel, 8, 0);
    // Indices count from 1, so glyphs 3, 6, 9 and so on glow and the rest do not; one sequence
    // thus mixes both kinds.
    g.effect.glow.visible = (index % 3) == 0;
    g.effect.glow.blurX = g.effect.glow.blurY = 2;
}

/// One render's worth: a sequence of the text processed into a builder of
/// its own; answers the child count of every group.
std::vector<int> render(const std::u32string& text, std::uint32_t seed)
{
    // State, sequence and builder are local to the call, so two threads running it meet only in
    // what lies beneath them, the pool and the caches.
    QVRenderGraphState state;
    TXExtrude3DGlyphSequence sequence(seed, state);
    std::uint32_t index = 0;
    for (char32_t c : text)
        fill(*sequence.addExtrudeGlyph(), c, ++index);
    VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), VxAASettings());
    // Processing inserts into the builder's current group, so one is opened before it and closed
    // after it.
    builder.addGroupAndMakeCurrent(KWPtr<VxGroup>(new VxGroup()));
    sequence.process(&builder, 0, KWPtr<const VxCamera>(), VxLightSet(), 0, 0);
    builder.endInsertingIntoGroup();
    std::vector<int> children;
    // -1 marks a glyph that was given no group at all, apart from 0 for a group that stayed empty,
    // as a space's does.
    for (const TXExtrude3DGlyph* g : sequence.getGlyphs())
        children.push_back(g->group ? g->group->numChildren() : -1);
    return children;
}

TEST(TXExtrude3DGlyphSequenceThreads, TwoRenderThreadsShareTheExtrusionPool)
{
    // Set before either thread starts and put back to 0 only after both have joined, so the count
    // never changes under a running render.
    KWInfo::setWorkerCount(4);
    // Glyphs both threads ask for, so they meet in the extrusion caches too.
    const std::u32string a = U"Shared glyphs, 3D!";
    const std::u32string b = U"glyphs Shared, !D3";
    // Each thread writes its own vector, and both are read only after the joins, so they need no
    // lock.
    std::vector<int> first, second;
    std::latch start(2);
    std::thread one([&] {
        start.arrive_and_wait();
        first = render(a, 1);
    });
    std::thread two([&] {
        start.arrive_and_wait();
        second = render(b, 2);
    });
    one.join();
    two.join();
    KWInfo::setWorkerCount(0);
    // The sizes are checked first because the loop indexes both results by the length of the first
    // text; the two texts hold the same 18 characters in another order.
    ASSERT_EQ(first.size(), a.size());
    ASSERT_EQ(second.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(first[i], a[i] == U' ' ? 0 : 1) << i;
        EXPECT_EQ(second[i], b[i] == U' ' ? 0 : 1) << i;
    }
}

class TXExtrude3DGlyphSequenceGrowingTest : public txtest::TextLayerFixture {};

TEST_F(TXExtrude3DGlyphSequenceGrowingTest, ACounterGrowingPastNinePlacesEveryGlyphByItsReference)
{
    QVSceneNode* node = theApp->createSceneNode(TXNumberGenerator::kFactoryID, KWString("Counter"), 0);
    std::unique_ptr<TXNumberGenerator> counter(dynamic_cast<TXNumberGenerator*>(node));
    ASSERT_TRUE(counter);
    counter->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(12, 1)), true);
    counter->getStartChannel()->setValue(kCMTimeZero, 0.0);
    counter->getEndChannel()->setValue(kCMTimeZero, 11.0);
    // The seconds straddle the step from one digit to two: 7, 8 and 9 have one glyph, 10 and 11
    // have two.
    for (int second = 7; second <= 11; ++second) {
        QVRenderParams params;
        params.setTime(CMTimeMake(second, 1));
        counter->prepareForRender(params);
        // The positions are brought up to date after the string has been prepared for this time
        // and before anything reads them.
        counter->updateReferenceGlyphPositions(params);
        const auto& glyphs = counter->getTextObjects();
        // Fatal, because the loop below indexes positions by glyph: a list still holding the
        // single entry of 9 would be read past its end at 10.
        ASSERT_EQ(counter->getReferenceGlyphPositions().size(), glyphs.size()) << second;
        QVRenderGraphState state;
        // A new sequence each second, always with the same first argument, so no glyph is carried
        // over from the shorter string.
        TXExtrude3DGlyphSequence sequence(5, state);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            TXExtrude3DGlyph* g = sequence.addExtrudeGlyph();
            g->glyph = glyphs[i]->glyphID;
            g->character = glyphs[i]->uniChar;
            g->fontName = kFont;
            g->size = 24.0f;
            g->extrusionParameters.profile.build(0, 0, 0, 0, kVxExtrusionSquare, kVxExtrusionSquare, 4, 0);
            // What the solid scene reads for the glyph at this position.
            g->placementTranslation = counter->getReferenceGlyphPositions()[i];
            g->placementBoundsTranslation = counter->getReferenceImageOffsets()[i];
        }
        VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), VxAASettings());
        builder.addGroupAndMakeCurrent(KWPtr<VxGroup>(new VxGroup()));
        sequence.process(&builder, 0, KWPtr<const VxCamera>(), VxLightSet(), 0, 0);
        builder.endInsertingIntoGroup();
        // The expected count is the number of decimal digits, 1 for 9 and 2 for 10, which also
        // shows that the counter really grew.
        EXPECT_EQ(sequence.getGlyphs().size(), std::to_string(second).size());
    }
}

} // namespace txextrude3dglyphsequencethreads_test
