// Glyph transforms: the inverse undoes the forward matrix for every layout
// method, anchor point and anchor position over random glyphs; the slant's
// shear factor; word and line bounds and their cache.

#include "TextLayerFixture.h"

#include <Letterloom/TXGlyphRequest.h>
#include <Letterloom/TXLineMetrics.h>
#include <Letterloom/TXTextureGlyph.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace txtextobjecttransform_test {

// Fixture for the glyph tests. makeLayer builds a one-style layer without laying it out, so a test
// first sets its channels, then calls doLayout, and only then reads the glyph objects. setLayer
// and setComponents write channel values at time zero. Several tests go on changing channels after
// the layout, because pivots, rotations and matrices read them at the moment of the call.
class TXTextObjectTransformTest : public txtest::TextLayerFixture {
protected:
    // Returns a layer that holds the text in a single style at size 24, with the margins at 0 and
    // 120. The caller owns it, and references to its glyphs, styles and paragraphs are used only
    // while it lives.
    std::unique_ptr<TXTextLayout> makeLayer(const std::u16string& text, int method)
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(text), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        // The one style run is stretched over the whole string, counted in UTF-16 units with line
        // feeds included: "ab cd\nef" gives 0 and 8. Without this, a change to the front style
        // need not reach every glyph the tests look at.
        layer->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(text.size()));
        std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
        style->setFont(KWString("DejaVuSans"));
        style->setSize(24.0);
        layer->setLayoutMethod(method);
        layer->unlockMargins();
        layer->getLeftMarginChannel().setValue(kCMTimeZero, 0.0);
        layer->getRightMarginChannel().setValue(kCMTimeZero, 120.0);
        return layer;
    }

    // Sets one of the layer's own channels, found by id. A missing id and a child that is not a
    // QVChannel both end as a null pointer here and fail the assertion. ASSERT_NE leaves only this
    // helper, which is why it returns void; the calling test runs on with the failure recorded.
    static void setLayer(TXTextLayout& layer, std::uint32_t id, double value)
    {
        auto* channel = dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(id));
        ASSERT_NE(channel, nullptr) << id;
        channel->setValue(kCMTimeZero, value);
    }

    // Writes x, y and z to the first three children of a folder channel, in child order. A folder
    // with fewer children takes only as many values as it has, and a child that is not a QVChannel
    // is passed over.
    static void setComponents(QVChannelBase& folderChannel, double x, double y, double z)
    {
        auto* folder = dynamic_cast<QVChannelFolder*>(&folderChannel);
        ASSERT_NE(folder, nullptr);
        const double values[] = {x, y, z};
        for (std::size_t i = 0; i < 3 && i < folder->getChildren().size(); ++i)
            if (auto* c = dynamic_cast<QVChannel*>(folder->getChild(i)))
                c->setValue(kCMTimeZero, values[i]);
    }
};

// Gives the largest absolute distance of an entry from the identity matrix, so one bound covers
// all sixteen entries. A diagonal entry of 1.002 with everything else exact gives 0.002.
double maxIdentityError(const KWMatrix44Tmpl<double>& m)
{
    double worst = 0.0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::fabs(m(r, c) - (r == c ? 1.0 : 0.0)));
    return worst;
}

// For each combination, the channels get random values, the layer is laid out again, and every
// glyph's two matrices are multiplied in both orders. The inverse is built by its own method, so a
// step added to, dropped from or reordered in getTransformMatrix has to be mirrored in
// getInvTransformMatrix.
TEST_F(TXTextObjectTransformTest, InverseUndoesForwardForEveryMethodAndAnchor)
{
    // A fixed seed, so that a failing combination comes up again on the next run.
    std::mt19937 random(55);
    // Angles are in radians and slants in degrees. Scales start at 0.2 because a scale of zero
    // would have no inverse, and slants stop at 80 degrees, short of the band around 90 where the
    // shear factor is clamped.
    std::uniform_real_distribution<double> angle(-3.0, 3.0), scale(0.2, 3.0), slant(-80.0, 80.0), offset(-50.0, 50.0);
    std::size_t checked = 0;
    for (int method = 0; method <= 4; ++method) {
        auto layer = makeLayer(u"Wave of text\nand more", method);
        std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
        for (int unit = 0; unit <= 3; ++unit)
            for (int anchor = 0; anchor <= 5; ++anchor) {
                SCOPED_TRACE("method " + std::to_string(method) + " anchor point " + std::to_string(unit) +
                             " position " + std::to_string(anchor));
                setLayer(*layer, TXTextLayout::kAnchorPointID, unit);
                setLayer(*layer, TXTextLayout::kAnchorPositionID, anchor);
                // C++ leaves the order of argument evaluation open, so which draw lands on x, y or
                // z can differ between compilers. The test relies only on the ranges, not on
                // particular values.
                setComponents(*layer->getObjectFolder().getChildWithID(TXTextLayout::kAnchorPointPositionID),
                              offset(random), offset(random), offset(random));
                setComponents(style->getRotation3DChannel(), angle(random), angle(random), angle(random));
                setComponents(style->getScaleChannel(), scale(random), scale(random), scale(random));
                style->getSlantChannel().setValue(kCMTimeZero, slant(random));
                QVRenderParams params;
                params.setTime(kCMTimeZero);
                // The layout follows the new scale, so the glyphs' positions belong to the values
                // just drawn.
                layer->doLayout(params.state);
                ASSERT_FALSE(layer->getTextObjects().empty());
                for (const auto& object : layer->getTextObjects()) {
                    for (bool withFormatScale : {false, true}) {
                        KWMatrix44Tmpl<double> forward, inverse;
                        object->getTransformMatrix(forward, params, withFormatScale, true, 0.0, 0.0, nullptr);
                        object->getInvTransformMatrix(inverse, params, withFormatScale);
                        // Each product has to come within 1e-9 of the identity. In exact
                        // arithmetic one would imply the other; checking both also bounds the
                        // rounding on either side.
                        EXPECT_LT(maxIdentityError(inverse * forward), 1e-9) << object->charIndex;
                        EXPECT_LT(maxIdentityError(forward * inverse), 1e-9) << object->charIndex;
                        ++checked;
                    }
                }
            }
    }
    // Guards against loops that pass because they had nothing to check. Five methods, four anchor
    // points, six positions and two scale modes make 240 checks per glyph, so five glyphs in each
    // layout already give 1200.
    EXPECT_GT(checked, 1000u);
}

// Checks the shear factor as the tangent of the slant after the angle is brought into the half
// turn from 0 to pi, with a narrow band around 90 degrees held to one finite value and non-finite
// slants giving 0.
TEST_F(TXTextObjectTransformTest, SlantShearFactor)
{
    // The angle is 89.7 degrees in radians, which makes the largest factor about 191.
    const double clamp = std::tan(1.5655603390389135);
    struct Case {
        double degrees;
        double factor;
    };
    // Negative slants move up by half a turn: -30 becomes 150 and gives about -0.577, the same as
    // the 150 row. -90 becomes 90 and therefore ends at the positive clamp. 89.9 degrees lies
    // inside the band from 89.7 to 90.3 and is clamped as well.
    const Case cases[] = {
        {0.0, 0.0},
        {90.0, clamp},
        {89.9, clamp},
        {-90.0, clamp},
        {-30.0, std::tan(150.0 * std::numbers::pi / 180.0)},
        {150.0, std::tan(150.0 * std::numbers::pi / 180.0)},
        {30.0, std::tan(30.0 * std::numbers::pi / 180.0)},
        {std::numeric_limits<double>::infinity(), 0.0},
        {-std::numeric_limits<double>::infinity(), 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TXTextObject::slantShearFactor(c.degrees), c.factor, 1e-9) << c.degrees;
    // A slant keyframed to 1e12 degrees is brought into range at once.
    const double a = 1e12 * std::numbers::pi / 180.0;
    // Taking off whole multiples of pi leaves the tangent unchanged and lands in the range from 0
    // to pi. Because floor rounds down, this also works for negative angles: -pi/6 minus pi times
    // -1 is 5pi/6.
    double reduced = a - std::numbers::pi * std::floor(a / std::numbers::pi);
    // The band runs from 89.7 to 90.3 degrees, and all of it goes to its lower edge. Angles just
    // past 90 thus give the large positive factor too, instead of a large negative one.
    if (reduced > 1.5655603390389135 && reduced < 1.5760323145508794)
        reduced = 1.5655603390389135;
    // An angle of 1.7e10 radians is known in doubles only to a few 1e-6
    // radians, and what its reduction keeps depends on how the compiler
    // contracts the arithmetic, so the factor is held to it within that.
    const double factor = TXTextObject::slantShearFactor(1e12);
    EXPECT_LE(std::abs(factor), clamp);
    // The tolerance is relative to the expected factor, because near 90 degrees a tiny error in
    // the angle becomes a large one in the tangent.
    EXPECT_NEAR(factor, std::tan(reduced), 1e-3 * std::abs(std::tan(reduced)));
    // Neighbouring doubles near 1e300 lie much further apart than pi, so no particular factor can
    // be expected here, only a finite one.
    EXPECT_TRUE(std::isfinite(TXTextObject::slantShearFactor(1e300)));
}

// Uses a slant of 45 degrees, where the shear factor is 1, so the matrix entry can be read
// directly as units of x per unit of y.
TEST_F(TXTextObjectTransformTest, TheShearSlantsAboutThePivot)
{
    auto layer = makeLayer(u"I", TXTextLayout::kLayoutType);
    setLayer(*layer, TXTextLayout::kAnchorPointID, 0);
    setLayer(*layer, TXTextLayout::kAnchorPositionID, 0); // baseline
    layer->getStyleList().front()->getSlantChannel().setValue(kCMTimeZero, 45.0);
    QVRenderParams params;
    params.setTime(kCMTimeZero);
    params.state.setLocalOnly(true);
    layer->doLayout(params.state);
    const TXTextObject& glyph = *layer->getTextObjects().front();
    KWMatrix44Tmpl<double> m;
    glyph.getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);
    // A point 10 above the baseline moves right by 10 (tan 45°) relative to
    // a point on the baseline.
    const double dx = m(0, 1) * 10.0;
    // m(0, 1) is how far x moves for each unit of y. At 45 degrees it is 1, so a height of 10
    // gives a shift of 10.
    EXPECT_NEAR(dx, 10.0, 1e-9);
    // A shear moves points sideways only, so the height scale stays 1.
    EXPECT_NEAR(m(1, 1), 1.0, 1e-12);
}

TEST_F(TXTextObjectTransformTest, WordAndLineBoundsFollowEachLayout)
{
    // Characters 0 to 4 are the first line, 5 is the line feed and 6 to 8 are the spaces of the
    // second line. Index 7 below is the middle one of those spaces.
    auto layer = makeLayer(u"ab cd\n   ", TXTextLayout::kLayoutParagraph);
    QVRenderState state(kCMTimeZero);
    layer->doLayout(state);
    const KWRect<double> image = layer->getWordBounds(0, false);
    const KWRect<double> typographic = layer->getWordBounds(0, true);
    ASSERT_FALSE(image.isEmpty());
    ASSERT_FALSE(typographic.isEmpty());
    // The same word is asked for twice with only the mode changed. If both modes shared one cached
    // rectangle, the second call would return the first one's answer.
    EXPECT_NE(image, typographic) << "image and typographic bounds are kept apart";
    // A restyle lays out again and the word's bounds follow.
    layer->getStyleList().front()->setSize(48.0);
    layer->doLayout(state);
    const KWRect<double> larger = layer->getWordBounds(0, false);
    // Going from size 24 to 48 should about double the width. The factor 1.5 leaves room for
    // differences in glyph measurement, while a stale cached rectangle, with a ratio of 1, still
    // fails.
    EXPECT_GT(larger.width, image.width * 1.5);

    // A line of spaces has no image: it takes its typographic box, finite.
    const KWRect<double> spaces = layer->getLineBounds(7, kCMTimeZero, false);
    EXPECT_FALSE(spaces.isEmpty());
    EXPECT_TRUE(std::isfinite(spaces.y) && std::isfinite(spaces.height));
    // A height gathered from no glyphs at all, starting from numeric limits, could be finite and
    // still enormous. The bound of 1000 rules that out for text of size 24.
    EXPECT_LT(spaces.height, 1000.0);
}

// The word's rectangle is the union of its glyphs' bounds at their base
// positions; the line's is its paragraph's first line, placed by the lines
// and spacing before it.
TEST_F(TXTextObjectTransformTest, WordAndLineRectanglesFromTheLaidOutGlyphs)
{
    // The indices are a 0, b 1, space 2, c 3, d 4, line feed 5, e 6 and f 7. The tables below
    // refer to characters by these numbers.
    auto layer = makeLayer(u"ab cd\nef", TXTextLayout::kLayoutParagraph);
    const QVRenderState state(kCMTimeZero);
    layer->doLayout(state);
    // A glyph reports its bounds around its own origin; adding basePosition moves them into the
    // layer's space, where the word rectangles live. An index that no glyph holds makes the lookup
    // throw.
    auto placed = [&](std::uint32_t c, bool typographic) {
        const TXTextObject& o = *layer->cachedTextObjectForCharIndex(c);
        const KWRect<double> r = typographic ? o.getTypographicBounds() : o.getImageBounds(QVRenderState());
        return KWRect<double>{r.x + o.basePosition.x, r.y + o.basePosition.y, r.width, r.height};
    };
    // The width and height come from the outer edges, not from adding sizes, so the gap between
    // two glyphs is included. Boxes at x 0 with width 5 and at x 6 with width 4 join to x 0 with
    // width 10.
    auto join = [](const KWRect<double>& a, const KWRect<double>& b) {
        const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        return KWRect<double>{x0, y0, std::max(a.x + a.width, b.x + b.width) - x0,
                              std::max(a.y + a.height, b.y + b.height) - y0};
    };
    // A width and height of -1 stand for the empty rectangle, as opposed to one of size zero.
    const KWRect<double> none{0.0, 0.0, -1.0, -1.0};
    // The space outside every word, asked before word 0 is cached: no word.
    EXPECT_EQ(layer->getWordBounds(2, true), none);
    struct WordCase {
        std::uint32_t index;
        bool typographic;
        KWRect<double> expected;
    };
    // The order of the rows matters. Those for index 2 and index 40 expect word 0's typographic
    // rectangle, and they come after the row that has it measured. Index 4 repeats index 3's word
    // from its other letter and must give the same rectangle.
    const WordCase words[] = {
        {3, true, join(placed(3, true), placed(4, true))},
        {4, true, join(placed(3, true), placed(4, true))},
        {0, false, join(placed(0, false), placed(1, false))},
        {0, true, join(placed(0, true), placed(1, true))},
        // A character outside words counts as word 0.
        {2, true, join(placed(0, true), placed(1, true))},
        {6, true, join(placed(6, true), placed(7, true))},
        {40, true, join(placed(0, true), placed(1, true))},
    };
    for (const WordCase& w : words) {
        SCOPED_TRACE(::testing::Message() << w.index << (w.typographic ? " typographic" : " image"));
        const KWRect<double> got = layer->getWordBounds(w.index, w.typographic);
        EXPECT_NEAR(got.x, w.expected.x, 1e-9);
        EXPECT_NEAR(got.y, w.expected.y, 1e-9);
        EXPECT_NEAR(got.width, w.expected.width, 1e-9);
        EXPECT_NEAR(got.height, w.expected.height, 1e-9);
    }

    // Lines: the first line's top is its ascender; the next paragraph's
    // first line starts one line advance (spacing minus descender) below.
    const auto& paragraphs = layer->getParagraphStyles();
    // The checks below index paragraph 1 directly, so the test stops here if the line feed did not
    // split the text in two.
    ASSERT_EQ(paragraphs.size(), 2u);
    const TXLineMetrics& first = paragraphs[0]->getLineMetrics().at(0);
    const TXLineMetrics& second = paragraphs[1]->getLineMetrics().at(0);
    // The paragraph's own line spacing and the layer's add up, and the layer's margin scale
    // multiplies the sum.
    const double spacing = (paragraphs[0]->getLineSpacingChannel().getValueAsDouble(kCMTimeZero) +
                            dynamic_cast<QVChannel*>(layer->getObjectFolder().getChildWithID(TXTextLayout::kLineSpacingID))
                                ->getValueAsDouble(kCMTimeZero)) *
                           layer->getBothMarginScale(kCMTimeZero);
    struct LineCase {
        std::uint32_t index;
        double top, width, height;
    };
    const double h0 = first.ascender - first.descender, h1 = second.ascender - second.descender;
    // Here y grows upwards and the first baseline is at 0. With an ascender of 22, a descender of
    // -6 and no spacing, the first line has top 22 and height 28, and the second line's top is at
    // -6. With a spacing of 4 that top would be at -10. Indices 0 and 4 are on the same line and
    // expect the same row.
    const LineCase lines[] = {
        {0, first.ascender, paragraphs[0]->getWidth(), h0},
        {4, first.ascender, paragraphs[0]->getWidth(), h0},
        {7, first.descender - spacing, paragraphs[1]->getWidth(), h1},
    };
    for (const LineCase& l : lines) {
        SCOPED_TRACE(l.index);
        const KWRect<double> got = layer->getLineBounds(l.index, kCMTimeZero, true);
        EXPECT_DOUBLE_EQ(got.x, 0.0);
        // A rectangle's y is its lower edge, so it is the top minus the height. For the first line
        // that comes to its descender.
        EXPECT_NEAR(got.y, l.top - l.height, 1e-9);
        // The width is compared by magnitude: the rectangle keeps a positive width whatever sign
        // the paragraph's width carries.
        EXPECT_NEAR(got.width, std::fabs(l.width), 1e-9);
        EXPECT_NEAR(got.height, l.height, 1e-9);
    }
    EXPECT_EQ(layer->getLineBounds(40, kCMTimeZero, true), none) << "beyond the text";
    EXPECT_TRUE(layer->getLineVolume(40, kCMTimeZero, true).isEmpty());
    // Image mode: the height of the paragraph's visible glyphs, the first
    // line's top at their highest point.
    double lo = std::numeric_limits<double>::max(), hi = 0.0;
    for (std::uint32_t c = 0; c < 5; ++c)
        if (c != 2) {
            const KWRect<double> r = layer->cachedTextObjectForCharIndex(c)->getImageBounds(state);
            lo = std::min(lo, r.y);
            hi = std::max(hi, r.y + r.height);
        }
    const KWRect<double> image = layer->getLineBounds(1, kCMTimeZero, false);
    EXPECT_NEAR(image.height, hi - lo, 1e-9);
    // The top is hi and the height is hi - lo, so the lower edge has to come out at lo.
    EXPECT_NEAR(image.y, lo, 1e-9);
}

// Reads the depth with the sequence's extrusion channel disabled and then enabled. Both reads must
// give the style's 12.5 and leave the sequence channel's value as it was.
TEST_F(TXTextObjectTransformTest, ExtrusionDepthReadsWithoutWriting)
{
    auto layer = makeLayer(u"3D", TXTextLayout::kLayoutType);
    std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    style->getExtrusionProperties().getDepthChannel().setValue(kCMTimeZero, 12.5);
    layer->doLayout(QVRenderState(kCMTimeZero));
    // The channel may sit directly in the list or one folder down, so both places are searched.
    // The loop does not stop at a match, so a later one would win.
    QVChannelBase* found = nullptr;
    for (QVChannelBase* c : layer->getSequenceChannels().getChannels()) {
        if (c && c->getID() == TXSequenceChannels::kExtrusionID)
            found = c;
        if (auto* folder = dynamic_cast<QVChannelFolder*>(c))
            if (QVChannelBase* child = folder->getChildWithID(TXSequenceChannels::kExtrusionID))
                found = child;
    }
    auto* sequence = dynamic_cast<QVChannel*>(found);
    ASSERT_NE(sequence, nullptr);
    for (bool enabled : {false, true}) {
        sequence->enable(enabled, false);
        // Taken before the depth is read and at the same time value, 10/30 of a second, so that a
        // write made during the read would show in the comparison after the loop.
        const double before = sequence->getValueAsDouble(CMTimeMake(10, 30));
        for (const auto& glyph : layer->getTextObjects())
            EXPECT_DOUBLE_EQ(glyph->getExtrusionDepth(CMTimeMake(10, 30)), 12.5) << enabled;
        EXPECT_EQ(sequence->getValueAsDouble(CMTimeMake(10, 30)), before) << "the sequence channel is not written";
    }
    // A glyph object without a layout has no style to ask and answers a depth of 0.
    TXTextObject orphan(nullptr, 0);
    EXPECT_EQ(orphan.getExtrusionDepth(kCMTimeZero), 0.0);
}

// Follows one cache through its whole life: empty before initialisation, filled by a query, kept
// across an edit, cleared by dirty(), and pushed out by newer times. No call to doLayout is
// needed, because the query itself does the measuring.
TEST_F(TXTextObjectTransformTest, BoundsIgnoringTheParagraphBoxAreCachedByTime)
{
    auto layer = makeLayer(u"ab", TXTextLayout::kLayoutParagraph);
    const QVRenderState t0(CMTimeMake(0, 30));
    EXPECT_TRUE(layer->getBoundsIgnoringParagraphMargins(t0).isEmpty()) << "not initialised yet";
    layer->didFinishInitializing(false);
    const KWRect<double> first = layer->getBoundsIgnoringParagraphMargins(t0);
    ASSERT_FALSE(first.isEmpty());
    // An edit that does not dirty the layer still answers the cached
    // rectangle for the same time; dirty() empties the cache.
    layer->getStyleList().front()->setSize(48.0);
    // The cache is looked up by time alone, so the new size does not show yet. Code that changes a
    // style and wants fresh bounds has to call dirty() first.
    EXPECT_EQ(layer->getBoundsIgnoringParagraphMargins(t0), first);
    layer->dirty();
    const KWRect<double> larger = layer->getBoundsIgnoringParagraphMargins(t0);
    EXPECT_GT(larger.height, first.height * 1.5);
    // Five times are kept: the sixth evicts the oldest.
    layer->getStyleList().front()->setSize(24.0);
    // At this point the cache holds time 0, measured at size 48. Times 1 to 5 fill all five
    // places, so the next query for time 0 measures at size 24 and differs from the earlier
    // rectangle. With a sixth place it would still return the old one.
    for (int t = 1; t <= 5; ++t)
        layer->getBoundsIgnoringParagraphMargins(QVRenderState(CMTimeMake(t, 30)));
    EXPECT_NE(layer->getBoundsIgnoringParagraphMargins(t0), larger) << "time 0 was evicted and measured again";

    // A final line feed adds the cursor's rectangle on the new line.
    auto fed = makeLayer(u"ab\n", TXTextLayout::kLayoutParagraph);
    fed->didFinishInitializing(false);
    const KWRect<double> withCursor = fed->getBoundsIgnoringParagraphMargins(t0);
    auto plain = makeLayer(u"ab", TXTextLayout::kLayoutParagraph);
    plain->didFinishInitializing(false);
    const KWRect<double> without = plain->getBoundsIgnoringParagraphMargins(t0);
    // The cursor's rectangle lies on the line below, and y is the lower edge, so including it
    // makes y smaller.
    EXPECT_LT(withCursor.y, without.y);
}

// The union of the volumes of the glyphs that hold the given characters, at
// their base positions: what a word or line volume must come to.
KWBox<double> expectedVolume(TXTextLayout& layer, std::initializer_list<std::uint32_t> chars, bool typographic)
{
    // Starts out empty, and an empty list of characters returns it that way.
    KWBox<double> result;
    for (std::uint32_t c : chars) {
        std::shared_ptr<TXTextObject> o = layer.cachedTextObjectForCharIndex(c);
        KWBox<double> box;
        if (typographic)
            o->getBoundingTypographicVolume(box, kCMTimeZero);
        else
            o->getBoundingImageVolume(box, kCMTimeZero);
        // The glyph's volume is moved into the layer's space in x and y only; its depth range is
        // used as it stands.
        box.minX += o->basePosition.x;
        box.maxX += o->basePosition.x;
        box.minY += o->basePosition.y;
        box.maxY += o->basePosition.y;
        // The first volume is taken over whole instead of being united with the empty box, whose
        // limits are not a real extent. After that, empty boxes are passed over for the same
        // reason. Spans 0..5 and 6..10 unite to 0..10.
        if (result.isEmpty()) {
            result = box;
        } else if (!box.isEmpty()) {
            result.minX = std::min(result.minX, box.minX);
            result.maxX = std::max(result.maxX, box.maxX);
            result.minY = std::min(result.minY, box.minY);
            result.maxY = std::max(result.maxY, box.maxY);
            result.minZ = std::min(result.minZ, box.minZ);
            result.maxZ = std::max(result.maxZ, box.maxZ);
        }
    }
    return result;
}

// Checks word and line volumes against expectedVolume, first measured from the glyphs directly and
// then through the volume maps that stand in for them. The maps have to be closed again, or later
// queries would go on answering from them.
TEST_F(TXTextObjectTransformTest, WordAndLineVolumesUniteTheirVisibleGlyphs)
{
    auto layer = makeLayer(u"ab cd\nef", TXTextLayout::kLayoutType);
    QVRenderState state(kCMTimeZero);
    layer->doLayout(state);
    struct Case {
        const char* name;
        std::uint32_t index;
        bool typographic;
        std::vector<std::uint32_t> chars; // empty: the empty volume
    };
    // Characters outside words behave differently here than in getWordBounds: the space, the line
    // feed and an index past the end give an empty volume, not word 0's.
    const Case cases[] = {
        {"first word, typographic", 0, true, {0, 1}},
        {"first word, image", 1, false, {0, 1}},
        {"second word from its last letter", 4, true, {3, 4}},
        {"the space between", 2, true, {}},
        {"the line feed", 5, false, {}},
        {"a word of the next paragraph", 7, true, {6, 7}},
        {"beyond the string", 40, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KWBox<double> got = layer->getWordVolume(c.index, c.typographic);
        if (c.chars.empty()) {
            EXPECT_TRUE(got.isEmpty());
            continue;
        }
        KWBox<double> want;
        // expectedVolume takes an initializer list, which cannot be made from a vector, so the two
        // characters are spelled out. A new row must name either none or exactly two characters;
        // with any other count the expected box stays empty and the comparison fails.
        if (c.chars.size() == 2)
            want = expectedVolume(*layer, {c.chars[0], c.chars[1]}, c.typographic);
        EXPECT_EQ(got, want);
        EXPECT_FALSE(got.isEmpty());
    }

    // Line volumes: the paragraph without its space and line feed.
    EXPECT_EQ(layer->getLineVolume(1, kCMTimeZero, true), expectedVolume(*layer, {0, 1, 3, 4}, true));
    EXPECT_EQ(layer->getLineVolume(6, kCMTimeZero, false), expectedVolume(*layer, {6, 7}, false));
    EXPECT_TRUE(layer->getLineVolume(99, kCMTimeZero, true).isEmpty());

    // During a render-graph build the measured volumes stand in; a glyph
    // without one adds nothing.
    KWBox<double> box(5, 6, 5, 6, 5, 6);
    EXPECT_FALSE(layer->getTextObjectTypographicVolumeFromMap(box, 0));
    EXPECT_EQ(box, KWBox<double>(5, 6, 5, 6, 5, 6)) << "left unchanged without a map";
    // From here lookups return true even for glyphs that have no entry. The return value says
    // whether a map is open; an empty box says that the glyph has nothing in it.
    layer->beginGlyphVolumeMaps();
    EXPECT_TRUE(layer->getTextObjectTypographicVolumeFromMap(box, 0));
    EXPECT_TRUE(box.isEmpty()) << "an index without an entry gets an empty box";
    EXPECT_TRUE(layer->getTextObjectVolumeFromMap(box, 3));
    // The letters are still laid out, yet the line comes out empty: while the maps are open, its
    // volume is built from their entries only.
    EXPECT_TRUE(layer->getLineVolume(0, kCMTimeZero, true).isEmpty());
    layer->endGlyphVolumeMaps();
    EXPECT_FALSE(layer->getTextObjectVolumeFromMap(box, 3));

    // The 3D build's measure: every visible glyph's two volumes; the
    // space and the line feed have none.
    layer->fillGlyphVolumeMaps(kCMTimeZero);
    struct Measured {
        unsigned index;
        bool measured;
    };
    for (const Measured m : {Measured{0, true}, Measured{1, true}, Measured{2, false}, Measured{4, true},
                             Measured{5, false}, Measured{7, true}}) {
        SCOPED_TRACE(m.index);
        // The expected boxes start empty and stay so for the space and the line feed, so the same
        // comparisons serve measured and unmeasured glyphs.
        KWBox<double> image, typographic, wantImage, wantTypographic;
        ASSERT_TRUE(layer->getTextObjectVolumeFromMap(image, m.index));
        ASSERT_TRUE(layer->getTextObjectTypographicVolumeFromMap(typographic, m.index));
        if (m.measured)
            layer->getTextObjects()[m.index]->getBoundingImageAndTypographicVolume(wantImage, wantTypographic,
                                                                                   kCMTimeZero);
        EXPECT_EQ(image, wantImage);
        EXPECT_EQ(typographic, wantTypographic);
        EXPECT_EQ(image.isEmpty(), !m.measured);
    }
    EXPECT_EQ(layer->getLineVolume(1, kCMTimeZero, true), expectedVolume(*layer, {0, 1, 3, 4}, true))
        << "the measured volumes give the line";
    layer->endGlyphVolumeMaps();

    // White space only: no word.
    auto blank = makeLayer(u"  \t ", TXTextLayout::kLayoutType);
    blank->doLayout(state);
    EXPECT_TRUE(blank->getWordVolume(1, true).isEmpty());
}

// Checks that the lookups by character agree with each other, and how each of them treats an index
// past the end: word 0, the list's size, or an exception.
TEST_F(TXTextObjectTransformTest, CharacterQueriesFindGlyphAndWord)
{
    auto layer = makeLayer(u"ab cd ef", TXTextLayout::kLayoutType);
    QVRenderState state(kCMTimeZero);
    layer->doLayout(state);
    // The word numbers are computed here, before getWordIndex reads them.
    layer->computeWordIndices();
    struct Case {
        std::uint32_t index;
        unsigned word;
    };
    // The words start at 0, 3 and 6. The space at 2 and the index 100 both give 0, so a result of
    // 0 does not prove that the character is in the first word.
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{4, 1}, Case{6, 2}, Case{7, 2},
                          Case{100, 0}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(layer->getWordIndex(c.index), c.word);
    }
    const auto& objects = layer->getTextObjects();
    for (std::uint32_t i = 0; i < 8; ++i) {
        // The result is a position in the object list, not an iterator. The list's size means that
        // nothing was found, so it has to be checked before it is used as an index.
        const std::size_t at = layer->getTextObjectIterWithCharOffset(i);
        ASSERT_LT(at, objects.size());
        EXPECT_EQ(objects[at]->charIndex, i);
        EXPECT_EQ(layer->cachedTextObjectForCharIndex(i), objects[at]);
    }
    EXPECT_EQ(layer->getTextObjectIterWithCharOffset(8), objects.size());
    // Unlike the position lookup above, this one throws for the first index past the end.
    EXPECT_THROW(layer->cachedTextObjectForCharIndex(8), std::out_of_range);
}

// The pivot for each anchor point and anchor position, on a 2D and on an
// extruded layer, measured on the boxes the pivot's rules name: the glyph's
// image box (format-scaled), its typographic box, its line and the whole
// text (moved back by the paragraph's right alignment), and in 3D the
// volumes between the faces; the anchor point position (1, 2, 3) is added.
TEST_F(TXTextObjectTransformTest, ThePivotIsMeasuredOnTheAnchorUnitAndPosition)
{
    // All different, so that swapped axes or a scale applied to the wrong one change the result.
    constexpr double fx = 2.0, fy = 3.0, ax = 1.0, ay = 2.0, az = 3.0;
    for (bool solid : {false, true}) {
        auto layer = makeLayer(u"Hq\nab", TXTextLayout::kLayoutType);
        std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
        setComponents(style->getScaleChannel(), fx, fy, 1.0);
        if (solid) {
            style->set3D(true);
            style->getExtrusionProperties().getDepthChannel().setValue(kCMTimeZero, 40.0, false);
            style->getExtrusionProperties().getDirectionChannel().setValue(kCMTimeZero, 1.0, false); // forward
        }
        setComponents(*layer->getObjectFolder().getChildWithID(TXTextLayout::kAnchorPointPositionID), ax, ay, az);
        const QVRenderState state(kCMTimeZero);
        layer->doLayout(state);
        ASSERT_EQ(layer->is3D(), solid);
        ASSERT_GE(layer->getParagraphStyles().size(), 2u);
        // Only the first paragraph, the one that holds the q, is aligned right, and only after the
        // layout. The expected x below allows for it by taking off the unit's full width.
        layer->getParagraphStyles()[0]->setAlignment(2); // right
        TXTextObject& q = *layer->getTextObjects().at(1);
        ASSERT_EQ(q.uniChar, u'q');
        TXGlyphRequest request;
        // Fills the request that the font glyph's getPivot needs below, so it has to come first.
        TXTextureGlyph* font = q.syncGlyph(kCMTimeZero, &request);
        ASSERT_NE(font, nullptr);
        double gx = 0.0, gy = 0.0;
        font->getPivot(&gx, &gy, request);
        const double bx = q.basePosition.x, by = q.basePosition.y;
        double front = 0.0, back = 0.0;
        q.getFacePositionsInLocalSpace(kCMTimeZero, &front, &back);
        // Confirms that the depth of 40 took effect; without it the z checks could pass on a flat
        // glyph.
        if (solid) {
            ASSERT_GE(front - back, 40.0) << "extruded forward from the face";
        }
        for (int unit : {0, 2, 3})
            for (int anchor = 0; anchor <= 5; ++anchor) {
                SCOPED_TRACE((solid ? "3D" : "2D") + std::string(" anchor point ") + std::to_string(unit) +
                             " position " + std::to_string(anchor));
                // No new layout follows the change of anchor: getPivot reads both channels when it
                // is called.
                setLayer(*layer, TXTextLayout::kAnchorPointID, unit);
                setLayer(*layer, TXTextLayout::kAnchorPositionID, anchor);
                // The unit's extent: x0..x1, y0..y1, z0..z1.
                double x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
                if (unit == 0) {
                    // Position 2 selects the typographic box; all the others use the image box.
                    const KWRect<double> r = anchor == 2 ? q.getTypographicBounds() : q.getImageBounds(state);
                    ASSERT_FALSE(r.isEmpty());
                    x0 = r.x, x1 = r.x + r.width, y0 = r.y, y1 = r.y + r.height;
                    z0 = solid ? back : 0.0, z1 = solid ? front : 0.0;
                } else if (!solid) {
                    // Starts empty, so the assertion below catches a query that filled in nothing.
                    KWRect<double> r(0, 0, -1, -1);
                    if (unit == 2)
                        r = layer->getLineBounds(1, kCMTimeZero, anchor == 2);
                    else
                        layer->getTypographicBounds(&r, state, true, false);
                    ASSERT_FALSE(r.isEmpty());
                    x0 = r.x, x1 = r.x + r.width, y0 = r.y, y1 = r.y + r.height;
                } else {
                    KWBox<double> b;
                    if (unit == 2)
                        b = layer->getLineVolume(1, kCMTimeZero, anchor == 2);
                    else
                        layer->getTypographicBox(&b, state, true);
                    ASSERT_FALSE(b.isEmpty());
                    x0 = b.minX, x1 = b.maxX, y0 = b.minY, y1 = b.maxY, z0 = b.minZ, z1 = b.maxZ;
                }
                // The centre is the starting point on every axis, and positions 0, 3, 4 and 5 each
                // replace one coordinate. Positions 1 and 2 keep the centre and differ only in the
                // box it is taken from.
                double x = (x0 + x1) / 2, y = (y0 + y1) / 2, z = (z0 + z1) / 2;
                if (unit == 0) {
                    if (anchor != 2) {
                        if (anchor == 0)
                            y = 0.0;
                        else if (anchor == 3)
                            y = y1;
                        else if (anchor == 4)
                            x = x0;
                        else if (anchor == 5)
                            x = x1;
                        // Only the image box is multiplied by the format scale. For a box with x
                        // 1..11 and y -5..13, position 1 has its centre at (6, 4), which becomes
                        // (12, 12) with scales 2 and 3, and (13, 14) once the anchor point
                        // position is added.
                        x *= fx, y *= fy;
                    }
                } else {
                    // Line and text boxes are in the layer's space, while the pivot is in the
                    // glyph's, so the glyph's base position comes off. In y the font glyph's own
                    // pivot comes off too.
                    x -= bx, y -= gy + by;
                    if (anchor == 0) {
                        y = solid ? 0.0 : gy;
                        if (solid && unit == 3) {
                            const TXParagraphStyle& last = *layer->getParagraphStyles().back();
                            // For the whole text in 3D the baseline is the last line's, found from
                            // the bottom of the box. With a bottom of -40, a line position of 0
                            // and a descender of -6, y is -34.
                            y = y0 - q.linePosition.y - last.getLineMetrics().at(last.getLineCount() - 1).descender;
                        }
                    } else if (anchor == 3) {
                        y = y1 - gy - by;
                    } else if (anchor == 4) {
                        x = x0 - bx;
                    } else if (anchor == 5) {
                        x = x1 - bx;
                    }
                    // Right alignment: a line's (2D) or the whole text's.
                    if (!solid || unit == 3)
                        x -= x1 - x0;
                }
                double px = 0, py = 0, pz = 0;
                q.getPivot(&px, &py, &pz, kCMTimeZero);
                // The anchor point position is added last, so the format scale does not multiply
                // it.
                EXPECT_NEAR(px, x + ax, 1e-9);
                EXPECT_NEAR(py, y + ay, 1e-9);
                EXPECT_NEAR(pz, z + az, 1e-9);
            }
        // The glyph's own box with the baseline anchor: on the baseline, and
        // in 3D halfway between the faces.
        setLayer(*layer, TXTextLayout::kAnchorPointID, 0);
        setLayer(*layer, TXTextLayout::kAnchorPositionID, 0);
        double px = 0, py = 0, pz = 0;
        q.getPivot(&px, &py, &pz, kCMTimeZero);
        // The baseline is at 0, so only the anchor point position's y remains.
        EXPECT_DOUBLE_EQ(py, ay);
        EXPECT_DOUBLE_EQ(pz, solid ? (front + back) / 2 + az : az);
        if (solid) {
            // A depth of 40 reaching forward from 0 has its middle at 20, and the anchor point
            // position adds 3.
            EXPECT_GE(pz, 20.0 + az);
        }
    }
}

// The whole text's pivot in a paragraph layer is measured on the text's
// box where the alignment offset places it in the margins.
TEST_F(TXTextObjectTransformTest, TheWholeTextsPivotFollowsTheAlignmentOffset)
{
    auto layer = makeLayer(u"Hq\nab", TXTextLayout::kLayoutParagraph);
    setLayer(*layer, TXTextLayout::kAnchorPointID, 3);
    setLayer(*layer, TXTextLayout::kAnchorPositionID, 1);
    const QVRenderState state(kCMTimeZero);
    layer->doLayout(state);
    double ax = 0, ay = 0;
    layer->getAlignmentOffset(ax, ay, state);
    KWRect<double> placed(0, 0, -1, -1), unplaced(0, 0, -1, -1);
    // The two queries differ only in the third argument, which decides whether the alignment
    // offset is included.
    layer->getTypographicBounds(&placed, state, true, false);
    layer->getTypographicBounds(&unplaced, state, false, false);
    ASSERT_FALSE(placed.isEmpty());
    // If both boxes were in the same place, the checks below would pass no matter which one the
    // pivot used.
    ASSERT_GT(std::fabs(placed.y - unplaced.y) + std::fabs(placed.x - unplaced.x), 1.0)
        << "the paragraph box moves the text";
    const TXTextObject& q = *layer->getTextObjects().at(1);
    TXGlyphRequest request;
    // syncGlyph is not const, so the const reference has to be cast for this one call.
    TXTextureGlyph* font = const_cast<TXTextObject&>(q).syncGlyph(kCMTimeZero, &request);
    ASSERT_NE(font, nullptr);
    double gx = 0, gy = 0;
    font->getPivot(&gx, &gy, request);
    double px = 0, py = 0, pz = 0;
    q.getPivot(&px, &py, &pz, kCMTimeZero);
    // The centre of the placed box, taken into the glyph's space. As in the test above, the font
    // glyph's pivot comes off in y but not in x.
    EXPECT_NEAR(px, placed.x + placed.width / 2 - q.basePosition.x, 1e-9);
    EXPECT_NEAR(py, placed.y + placed.height / 2 - gy - q.basePosition.y, 1e-9);
}

// A glyph whose font cannot be found turns about its origin and advances
// by nothing, whatever the anchor point position.
TEST_F(TXTextObjectTransformTest, AGlyphWithoutAFontHasPivotAndAdvanceZero)
{
    auto layer = makeLayer(u"H", TXTextLayout::kLayoutType);
    // Not zero, so that pivots of exactly 0 below show that the offset is left out as well.
    setComponents(*layer->getObjectFolder().getChildWithID(TXTextLayout::kAnchorPointPositionID), 4.0, 5.0, 6.0);
    layer->doLayout(QVRenderState(kCMTimeZero));
    TXTextObject& glyph = *layer->getTextObjects().front();
    double px = 0, py = 0, pz = 0;
    glyph.getPivot(&px, &py, &pz, kCMTimeZero);
    // Shows that the pivot is not zero while the font is found, and leaves px with a value that
    // the second call has to overwrite.
    EXPECT_NE(px, 0.0);
    // The id is replaced, the held face is dropped and the glyph is marked dirty before the pivot
    // is asked for again, so that the answer rests on the new id and not on the face found
    // earlier.
    glyph.substituteFontID = 0x7fffffff; // a face no catalogue holds
    glyph.substituteFace.reset();
    glyph.dirty();
    glyph.getPivot(&px, &py, &pz, kCMTimeZero);
    EXPECT_EQ(px, 0.0);
    EXPECT_EQ(py, 0.0);
    EXPECT_EQ(pz, 0.0);
    EXPECT_EQ(glyph.getAdvanceWidth(kCMTimeZero), 0.0);
}

// What the forward transform leaves out by layout method and state: scroll
// and crawl take neither the glyph's rotation nor the sequence position,
// path layout has no pivot step, ignoring behaviours drops the sequence
// slant, position and scale, and flattening drops the x and y turns and
// the sequence z position.
TEST_F(TXTextObjectTransformTest, TheForwardTransformLeavesOutWhatTheMethodAndStateSay)
{
    using Q = TXSequenceChannels;
    // Finds a sequence channel by id, either directly in the list or one folder down. The return
    // type is written out because the returns mix a channel pointer with nullptr, which the
    // compiler could not deduce.
    const auto sequence = [](TXTextLayout& layer, std::uint32_t id) -> QVChannelBase* {
        for (QVChannelBase* c : layer.getSequenceChannels().getChannels()) {
            if (c && c->getID() == id)
                return c;
            if (auto* folder = dynamic_cast<QVChannelFolder*>(c))
                if (QVChannelBase* child = folder->getChildWithID(id))
                    return child;
        }
        return nullptr;
    };
    // Each call makes its own parameters, so two matrices differ only in the ignore flag and in
    // channels changed between the calls. There is no new layout in between.
    const auto matrix = [](const TXTextObject& g, bool ignore) {
        QVRenderParams params;
        params.setTime(kCMTimeZero);
        params.state.setLocalOnly(true);
        params.state.setIgnoreBehaviors(ignore);
        KWMatrix44Tmpl<double> m;
        g.getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);
        return m;
    };
    const auto point = [](const KWMatrix44Tmpl<double>& m, double x, double y) {
        return m.transform(KWVector3<double>(x, y, 0.0));
    };
    for (int method : {TXTextLayout::kLayoutType, TXTextLayout::kLayoutScroll, TXTextLayout::kLayoutCrawl,
                       TXTextLayout::kLayoutPath}) {
        SCOPED_TRACE("method " + std::to_string(method));
        auto layer = makeLayer(u"H", method);
        setLayer(*layer, TXTextLayout::kAnchorPointID, 0);
        setLayer(*layer, TXTextLayout::kAnchorPositionID, 1);
        QVRenderState state(kCMTimeZero);
        layer->doLayout(state);
        const TXTextObject& g = *layer->getTextObjects().front();
        double px = 0, py = 0, pz = 0;
        g.getPivot(&px, &py, &pz, kCMTimeZero);
        // A pivot at the origin would make a turn about the pivot look the same as one about the
        // origin.
        ASSERT_GT(std::fabs(px) + std::fabs(py), 1.0);
        // The matrix with nothing changed, against which every later step is compared. Each step
        // therefore puts its channels back before the next one begins.
        const KWMatrix44Tmpl<double> rest = matrix(g, false);
        const KWVector3<double> origin = point(rest, 0.0, 0.0);

        // A quarter turn about z turns the glyph about its pivot, except in
        // scroll and crawl, which take no rotation.
        const bool turns = method != TXTextLayout::kLayoutScroll && method != TXTextLayout::kLayoutCrawl;
        setComponents(layer->getStyleList().front()->getRotation3DChannel(), 0.0, 0.0, std::numbers::pi / 2);
        const KWMatrix44Tmpl<double> quarter = matrix(g, false);
        const KWVector3<double> turned = point(quarter, px, py), pivotAtRest = point(rest, px, py);
        EXPECT_NEAR(turned.x, pivotAtRest.x, 1e-9) << "the pivot stays put";
        EXPECT_NEAR(turned.y, pivotAtRest.y, 1e-9);
        if (method != TXTextLayout::kLayoutPath) {
            const KWVector3<double> side = point(quarter, px + 10.0, py);
            // A quarter turn takes the point 10 to the right of the pivot to 10 above it, from
            // (10, 0) to (0, 10). In scroll and crawl it stays at (10, 0).
            EXPECT_NEAR(side.x - turned.x, turns ? 0.0 : 10.0, 1e-9);
            EXPECT_NEAR(side.y - turned.y, turns ? 10.0 : 0.0, 1e-9);
        } else if (!layer->alignToPath()) {
            // No pivot step on a path: the pivot lands on the glyph's place.
            const KWVector3<double> at = g.getPosition(kCMTimeZero);
            EXPECT_NEAR(pivotAtRest.x, at.x, 1e-9);
            EXPECT_NEAR(pivotAtRest.y, at.y + g.lineOrigin[1], 1e-9);
        }
        setComponents(layer->getStyleList().front()->getRotation3DChannel(), 0.0, 0.0, 0.0);

        // The sequence position (7, 8, 9): applied unless in scroll or crawl
        // or while behaviours are ignored.
        QVChannelBase* position = sequence(*layer, Q::kPositionID);
        ASSERT_NE(position, nullptr);
        // The sequence channel is enabled before its values are set, so that the position takes
        // part in the transform.
        position->enable(true, false);
        setComponents(*position, 7.0, 8.0, 9.0);
        const bool moves = method != TXTextLayout::kLayoutScroll && method != TXTextLayout::kLayoutCrawl;
        const KWVector3<double> moved = point(matrix(g, false), 0.0, 0.0);
        EXPECT_NEAR(moved.x - origin.x, moves ? 7.0 : 0.0, 1e-9);
        EXPECT_NEAR(moved.y - origin.y, moves ? 8.0 : 0.0, 1e-9);
        EXPECT_NEAR(moved.z - origin.z, moves ? 9.0 : 0.0, 1e-9);
        const KWVector3<double> ignored = point(matrix(g, true), 0.0, 0.0);
        EXPECT_NEAR(ignored.x - origin.x, 0.0, 1e-9);
        setComponents(*position, 0.0, 0.0, 0.0);

        // A sequence slant of 45 degrees and scale 2: ignored with behaviours.
        QVChannelBase* slant = sequence(*layer, Q::kSlantID);
        QVChannelBase* scale = sequence(*layer, Q::kScaleID);
        ASSERT_NE(slant, nullptr);
        ASSERT_NE(scale, nullptr);
        slant->enable(true, false);
        scale->enable(true, false);
        dynamic_cast<QVChannel*>(slant)->setValue(kCMTimeZero, 45.0);
        setComponents(*scale, 2.0, 2.0, 2.0);
        const KWMatrix44Tmpl<double> withSequence = matrix(g, false), without = matrix(g, true);
        // Only the 3 by 3 linear part is compared, as that is where slant and scale act.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(without(r, c), rest(r, c), 1e-9) << r << c;
        // The linear part becomes rest · shear(1) · 2.
        for (int r = 0; r < 3; ++r) {
            // The x column is only doubled. The y column first takes up the x column, as the shear
            // factor is 1, and is then doubled: for an identity at rest the columns become (2, 0,
            // 0) and (2, 2, 0).
            EXPECT_NEAR(withSequence(r, 0), 2.0 * rest(r, 0), 1e-9) << r;
            EXPECT_NEAR(withSequence(r, 1), 2.0 * (rest(r, 0) + rest(r, 1)), 1e-9) << r;
        }
        dynamic_cast<QVChannel*>(slant)->setValue(kCMTimeZero, 0.0);
        setComponents(*scale, 1.0, 1.0, 1.0);
    }

    // Flattened: the z turn stays, x and y turns go, and so does the
    // sequence z position.
    auto layer = makeLayer(u"H", TXTextLayout::kLayoutType);
    setLayer(*layer, TXTextLayout::kFlattenID, 1.0);
    layer->doLayout(QVRenderState(kCMTimeZero));
    ASSERT_TRUE(layer->isFlattened());
    const TXTextObject& g = *layer->getTextObjects().front();
    setComponents(layer->getStyleList().front()->getRotation3DChannel(), 0.5, 0.7, 0.0);
    const KWMatrix44Tmpl<double> flat = matrix(g, false);
    // With turns of 0.5 and 0.7 about x and y this entry would be cos 0.5 times cos 0.7, about
    // 0.67, so a value of 1 means that neither was applied.
    EXPECT_NEAR(flat(2, 2), 1.0, 1e-12) << "no turn about x or y";
    // Set to 9 so that the zeros expected below have to be written by the call.
    double rx = 9, ry = 9, rz = 9;
    setComponents(layer->getStyleList().front()->getRotation3DChannel(), 0.5, 0.7, 0.3);
    g.getRotation(kCMTimeZero, &rx, &ry, &rz, true);
    EXPECT_EQ(rx, 0.0);
    EXPECT_EQ(ry, 0.0);
    EXPECT_NEAR(rz, 0.3, 1e-12);
    // Not flattened: the style's turn plus the simulation's, plus the
    // sequence's only when asked for.
    setLayer(*layer, TXTextLayout::kFlattenID, 0.0);
    ASSERT_FALSE(layer->isFlattened());
    TXTextObject& turning = *layer->getTextObjects().front();
    // Each source uses its own size of number, so a missing part shows in the sum. About x the
    // style gives 0.5, the simulation 0.01 and the sequence 0.1: 0.51 without the sequence and
    // 0.61 with it.
    turning.simulationRotation = KWVector3<double>(0.01, 0.02, 0.03);
    QVChannelBase* sequenceRotation = sequence(*layer, Q::kRotationID);
    ASSERT_NE(sequenceRotation, nullptr);
    sequenceRotation->enable(true, false);
    setComponents(*sequenceRotation, 0.1, 0.2, 0.4);
    turning.getRotation(kCMTimeZero, &rx, &ry, &rz, false);
    EXPECT_NEAR(rx, 0.51, 1e-12);
    EXPECT_NEAR(ry, 0.72, 1e-12);
    EXPECT_NEAR(rz, 0.33, 1e-12);
    // A null pointer is accepted for an angle the caller does not want.
    turning.getRotation(kCMTimeZero, &rx, nullptr, &rz, true);
    EXPECT_NEAR(rx, 0.61, 1e-12);
    EXPECT_NEAR(rz, 0.73, 1e-12);
    // Sequence and simulation turns go back to zero and flattening is switched on again, so that
    // the last check differs from the earlier flat matrix only in the sequence position.
    setComponents(*sequenceRotation, 0.0, 0.0, 0.0);
    turning.simulationRotation = KWVector3<double>(0.0, 0.0, 0.0);
    setLayer(*layer, TXTextLayout::kFlattenID, 1.0);

    QVChannelBase* position = sequence(*layer, Q::kPositionID);
    position->enable(true, false);
    setComponents(*position, 0.0, 0.0, 9.0);
    setComponents(layer->getStyleList().front()->getRotation3DChannel(), 0.0, 0.0, 0.0);
    const KWMatrix44Tmpl<double> raised = matrix(g, false);
    // Entry (2, 3) is the z translation. Without flattening, the sequence's 9 would be added to
    // it, as in the loop above.
    EXPECT_NEAR(raised(2, 3), flat(2, 3), 1e-9) << "no sequence z position";
}

} // namespace txtextobjecttransform_test
