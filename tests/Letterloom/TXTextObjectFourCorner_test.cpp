// Four-corner pinning of glyphs: the pinned corners, the homography that
// maps the attribute's box onto them, linked attributes, scroll and crawl,
// pinned bounds, and the canvas drags of corners and edges.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelQuad.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace txtextobjectfourcorner_test {

// The tests pass bare numbers to the glyph's methods. Attributes are 0 for the face, 1 the
// outline, 2 the glow, 3 the drop shadow, 4 the typographic box and 5 all attributes together.
// Quad corners run 0 bottom-left, 1 bottom-right, 2 top-right, 3 top-left. Drag handles are
// numbered separately: 2 top edge, 3 top-right, 4 right edge, 5 bottom-right, 7 bottom-left, 8
// left edge, so handle 3 moves quad corner 2.
class TXTextObjectFourCornerTest : public txtest::TextLayerFixture {
protected:
    // Compares exactly, with no tolerance, against a default-constructed matrix. A computed matrix
    // that is off by rounding does not count, so a true result means that the identity itself was
    // written.
    static bool isIdentity(const KWMatrix44Tmpl<double>& m)
    {
        const KWMatrix44Tmpl<double> identity;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (m[r][c] != identity[r][c])
                    return false;
        return true;
    }
    // Gives box corner i in the quad channel's order, with y pointing up. For a box at (10, 20)
    // sized 30 by 40, corners 0 to 3 are (10, 20), (40, 20), (40, 60) and (10, 60).
    static KWVector2<double> boxCorner(const KWRect<double>& r, int i)
    {
        return {r.x + ((i == 1 || i == 2) ? r.width : 0.0), r.y + (i >= 2 ? r.height : 0.0)};
    }
    // The switch sits one level inside the attribute's folder, so two lookups by ID are needed. A
    // failed ASSERT here leaves only this helper; the calling test carries on with the link
    // unchanged.
    static void setLink(TXTextStyle& style, std::uint32_t folderID, std::uint32_t linkID, bool on)
    {
        auto* folder = dynamic_cast<QVChannelFolder*>(style.getRootChannel()->getChildWithID(folderID));
        ASSERT_NE(folder, nullptr);
        auto* link = dynamic_cast<QVChannel*>(folder->getChildWithID(linkID));
        ASSERT_NE(link, nullptr);
        link->setValue(kCMTimeZero, on ? 1.0 : 0.0);
    }
};

TEST_F(TXTextObjectFourCornerTest, TheHomographyMapsTheBoxOntoThePinnedCornersAndNoPinningIsTheIdentity)
{
    auto layer = laidOutLayer(u"AB", "Helvetica", 48.0);
    ASSERT_GE(layer->getTextObjects().size(), 2u);
    TXTextObject& glyph = *layer->getTextObjects()[0];
    TXTextStyle& style = *layer->getStyleList().front();
    const QVRenderState state(kCMTimeZero);

    KWMatrix44Tmpl<double> m;
    m[0][3] = 99.0; // overwritten
    // True does not mean that a pin is present: with all offsets at zero the call still succeeds
    // and hands out the identity. False is kept for corners that allow no matrix, as at the end of
    // this test.
    EXPECT_TRUE(glyph.getFourCornerMatrixForAttribute(&m, state, 0));
    EXPECT_TRUE(isIdentity(m)) << "no offsets";

    struct Case {
        double offsets[4][2];
    };
    // Row i is the offset of corner i. An affine map can only reach the corners if offsets 0 - 1 +
    // 2 - 3 cancel out. The first row gives (3, 3) and the second (20, 0), so both need a true
    // perspective matrix; the third gives (0, 0).
    const Case cases[] = {
        {{{-5, -3}, {4, 0}, {10, 12}, {-2, 6}}},
        {{{0, 0}, {0, 0}, {20, 0}, {0, 0}}},
        {{{3, 3}, {3, 3}, {3, 3}, {3, 3}}}, // a plain translation
    };
    for (const Case& c : cases) {
        // All four corners are written for each case, zeros included, so that no offset of the
        // case before is left in the channel.
        for (std::uint32_t i = 0; i < 4; ++i)
            style.getFourCornerChannel(TXTextStyle::kFace).setCorner(i, kCMTimeZero, c.offsets[i][0], c.offsets[i][1]);
        KWRect<double> box;
        // This has to be the box before pinning. The expected corners are box corner plus offset,
        // so a box that already held the pin would count the offset twice.
        glyph.getImageBoundsOfAttribute(&box, state, 0, true, false, true, 0.0, 0.0, 0.0, 0.0);
        ASSERT_GT(box.width, 0.0);
        KWVector2<double> pinned[4];
        glyph.getFourCornerPointsInObjectSpaceForAttribute(state, pinned, 0, true, true);
        ASSERT_TRUE(glyph.getFourCornerMatrixForAttribute(&m, state, 0));
        EXPECT_FALSE(isIdentity(m));
        for (int i = 0; i < 4; ++i) {
            const KWVector2<double> b = boxCorner(box, i);
            EXPECT_NEAR(pinned[i].x, b.x + c.offsets[i][0], 1e-9) << i;
            EXPECT_NEAR(pinned[i].y, b.y + c.offsets[i][1], 1e-9) << i;
            // The z of 7 must not leak into x or y, which a stray entry in the matrix's z column
            // would cause. The tolerance is wider here than for the pinned corners because these
            // values pass through the solved matrix and not just one addition.
            const KWVector3<double> mapped = m.transform(KWVector3<double>(b.x, b.y, 7.0));
            EXPECT_NEAR(mapped.x, pinned[i].x, 1e-6) << i;
            EXPECT_NEAR(mapped.y, pinned[i].y, 1e-6) << i;
        }
        // The z row passes z through.
        EXPECT_EQ(m[2][0], 0.0);
        EXPECT_EQ(m[2][1], 0.0);
        EXPECT_EQ(m[2][2], 1.0);
        EXPECT_EQ(m[2][3], 0.0);
        // The pinned bounds hold the four corners.
        KWRect<double> bounds;
        // The call widens the rectangle it is given, as a later test shows, and this one starts
        // default-constructed. So the checks ask that the corners lie inside it, not that it fits
        // them tightly.
        glyph.getImageBoundsWithFourCornerPinning(state, bounds, 0);
        for (const KWVector2<double>& p : pinned) {
            EXPECT_GE(p.x, bounds.x - 1e-9);
            EXPECT_LE(p.x, bounds.x + bounds.width + 1e-9);
            EXPECT_GE(p.y, bounds.y - 1e-9);
            EXPECT_LE(p.y, bounds.y + bounds.height + 1e-9);
        }
    }
    // Degenerate corners (all on one point): no matrix.
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Each offset cancels its corner's distance from corner 0. For a box at (0, 0) sized 30 by
        // 40, corner 2 gets (-30, -40) and lands on (0, 0) like the other three. Reading the box
        // again inside the loop is fine because the offsets already set do not change it.
        KWRect<double> box;
        glyph.getImageBoundsOfAttribute(&box, state, 0, true, false, true, 0.0, 0.0, 0.0, 0.0);
        const KWVector2<double> b = boxCorner(box, static_cast<int>(i));
        style.getFourCornerChannel(TXTextStyle::kFace).setCorner(i, kCMTimeZero, box.x - b.x, box.y - b.y);
    }
    EXPECT_FALSE(glyph.getFourCornerMatrixForAttribute(&m, state, 0));
    // m still held the translation of the last case, so the identity shows that the matrix is
    // written on failure too.
    EXPECT_TRUE(isIdentity(m));
}

TEST_F(TXTextObjectFourCornerTest, ScrollAndCrawlNeverPinAndALinkedGlowTakesTheFacesMatrix)
{
    // The line feed gets a text object of its own, at index 1 between the two letters.
    auto layer = laidOutLayer(u"A\nB", "Helvetica", 48.0);
    TXTextObject& glyph = *layer->getTextObjects()[0];
    TXTextStyle& style = *layer->getStyleList().front();
    const QVRenderState state(kCMTimeZero);
    // Face and glow are pinned at different corners by different amounts, so their matrices differ
    // until the link is switched on, and the comparison after it can tell whose matrix came back.
    style.getFourCornerChannel(TXTextStyle::kFace).setCorner(2, kCMTimeZero, 15.0, 5.0);
    style.getFourCornerChannel(TXTextStyle::kGlow).setCorner(0, kCMTimeZero, -8.0, 0.0);

    KWMatrix44Tmpl<double> face, glow;
    ASSERT_TRUE(glyph.getFourCornerMatrixForAttribute(&face, state, 0));
    ASSERT_TRUE(glyph.getFourCornerMatrixForAttribute(&glow, state, 2));
    EXPECT_FALSE(isIdentity(glow));
    setLink(style, TXTextStyle::kGlowFolderID, TXTextStyle::kLinkGlowFourCornerID, true);
    EXPECT_TRUE(glyph.isAttributeLinkedToFace(2));
    EXPECT_FALSE(glyph.isAttributeLinkedToFace(0));
    ASSERT_TRUE(glyph.getFourCornerMatrixForAttribute(&glow, state, 2));
    // Exact equality is meant: the linked glow has to yield the face's own matrix, not one solved
    // again from the glow's box, which is a different rectangle.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(glow[r][c], face[r][c]);
    // Its corners still use the glow's own channel.
    KWVector2<double> glowCorners[4], faceCorners[4];
    glyph.getFourCornerPointsInObjectSpaceForAttribute(state, glowCorners, 2, true, true);
    KWRect<double> glowBox;
    glyph.getImageBoundsOfAttribute(&glowBox, state, 2, true, false, true, 0.0, 0.0, 0.0, 0.0);
    // Linking replaces the matrix only. The glow's corner 0 still shows its own -8, whereas the
    // face has no offset at that corner.
    EXPECT_NEAR(glowCorners[0].x, glowBox.x - 8.0, 1e-9);
    glyph.getFourCornerPointsInObjectSpaceForAttribute(state, faceCorners, 0, true, true);

    // A line feed's typographic corners are never pinned.
    const TXTextObject& lineFeed = *layer->getTextObjects()[1];
    ASSERT_EQ(lineFeed.uniChar, u'\n');
    const QVRenderParams params(state);
    KWVector3<double> quad[4];
    const_cast<TXTextObject&>(lineFeed).getTransformedAndFourCornerPinnedTypographicCorners(params, quad);
    KWMatrix44Tmpl<double> M;
    lineFeed.getTransformMatrix(M, params, true, true, 0.0, 0.0, nullptr);
    const KWVector3<double> expected = M.transform(KWVector3<double>(lineFeed.getTypographicBounds().x,
                                                                     lineFeed.getTypographicBounds().y, 0.0));
    EXPECT_NEAR(quad[0].x, expected.x, 1e-9);
    EXPECT_NEAR(quad[0].y, expected.y, 1e-9);

    // The face's corner 2 is still offset by (15, 5), so an identity can only come from the layout
    // method. The test runs no new layout in between, because that would replace the glyph objects
    // and leave the reference stale.
    for (int method : {TXTextLayout::kLayoutScroll, TXTextLayout::kLayoutCrawl}) {
        layer->setLayoutMethod(method);
        KWMatrix44Tmpl<double> m;
        EXPECT_TRUE(glyph.getFourCornerMatrixForAttribute(&m, state, 0));
        EXPECT_TRUE(isIdentity(m)) << method;
    }
}

// The steps share one quad channel and build on each other. Corner 2 goes from (0, 0) to (5, 0)
// with the top edge, to (5, 3) with the right edge, and is then overwritten with (6, 2) by the
// absolute drag.
TEST_F(TXTextObjectFourCornerTest, DragsMoveCornersAndEdgesByThePointerOnTheGlyphPlane)
{
    auto layer = laidOutLayer(u"A", "Helvetica", 48.0);
    TXTextObject& glyph = *layer->getTextObjects()[0];
    TXTextStyle& style = *layer->getStyleList().front();
    QVChannelQuad& quad = style.getFourCornerChannel(TXTextStyle::kFace);
    const QVRenderState state(kCMTimeZero);
    const auto corner = [&](std::uint32_t i) {
        double x = 0.0, y = 0.0;
        quad.getCorner(i, kCMTimeZero, x, y);
        return std::pair<double, double>(x, y);
    };

    // The top edge dragged by (5, 3): the two top corners move by 5 in x.
    glyph.setFourCornerShear(nullptr, state, 10.0, 10.0, 5.0, 3.0, 0, 2, quad);
    EXPECT_NEAR(corner(3).first, 5.0, 1e-9);
    EXPECT_NEAR(corner(2).first, 5.0, 1e-9);
    EXPECT_EQ(corner(3).second, 0.0);
    EXPECT_EQ(corner(0), (std::pair<double, double>(0.0, 0.0)));
    // The right edge by (5, 3): corners 2 and 1 move by 3 in y.
    glyph.setFourCornerShear(nullptr, state, 10.0, 10.0, 5.0, 3.0, 0, 4, quad);
    EXPECT_NEAR(corner(1).second, 3.0, 1e-9);
    EXPECT_NEAR(corner(2).second, 3.0, 1e-9);
    EXPECT_NEAR(corner(2).first, 5.0, 1e-9);
    // A corner handle is not an edge: nothing moves.
    glyph.setFourCornerShear(nullptr, state, 10.0, 10.0, 5.0, 3.0, 0, 1, quad);
    EXPECT_NEAR(corner(3).first, 5.0, 1e-9);

    // Relative corner drag of the bottom-left handle.
    glyph.offsetFourCornerWarp(nullptr, state, 10.0, 10.0, -2.0, 4.0, 0, 7, quad);
    EXPECT_NEAR(corner(0).first, -2.0, 1e-9);
    EXPECT_NEAR(corner(0).second, 4.0, 1e-9);

    // Absolute drag: the top-right corner goes under the pointer (glyph space
    // here: the layer is not moved), the offset from the box corner.
    KWRect<double> box;
    glyph.getImageBoundsOfAttribute(&box, state, 0, true, false, true, 0.0, 0.0, 0.0, 0.0);
    const QVRenderParams params(state);
    KWMatrix44Tmpl<double> M;
    glyph.getTransformMatrix(M, params, true, true, 0.0, 0.0, nullptr);
    // The pointer is given in the space after the glyph's transform, so the wanted point on the
    // glyph plane is first sent through that transform. The drag has to undo it to find the offset
    // (6, 2).
    const KWVector3<double> target = M.transform(KWVector3<double>(box.x + box.width + 6.0, box.y + box.height + 2.0, 0.0));
    glyph.setFourCornerWarp(nullptr, state, target.x, target.y, 0, 3, quad);
    // Corner 2 held (5, 3) before. An absolute drag replaces that value; adding to it would give
    // (11, 5).
    EXPECT_NEAR(corner(2).first, 6.0, 1e-6);
    EXPECT_NEAR(corner(2).second, 2.0, 1e-6);
}

// A drop-shadow corner dragged with "Text Drop Shadow Fixed Source" on
// lands under the pointer less the shadow's offset; a glow corner's offset
// is taken back by the glow's scale; and the pinned bounds of all
// attributes unite the boxes of the enabled ones only.
TEST_F(TXTextObjectFourCornerTest, ShadowAndGlowDragsAndThePinnedBoundsOfAllAttributes)
{
    auto layer = laidOutLayer(u"A", "Helvetica", 48.0);
    TXTextObject& glyph = *layer->getTextObjects()[0];
    TXTextStyle& style = *layer->getStyleList().front();
    const QVRenderState state(kCMTimeZero);
    const QVRenderParams params(state);
    // Passing the folder's own ID as the child ID returns the folder itself, which is how an
    // attribute is switched on below. An unknown folder gives null.
    const auto child = [&](std::uint32_t folderID, std::uint32_t id) {
        auto* folder = dynamic_cast<QVChannelFolder*>(style.getRootChannel()->getChildWithID(folderID));
        return folder ? (id == folderID ? static_cast<QVChannelBase*>(folder) : folder->getChildWithID(id)) : nullptr;
    };
    // A two-part channel is a folder whose children 0 and 1 are x and y, so each is set through
    // its own channel.
    const auto setPair = [](QVChannelBase* channel, double x, double y) {
        auto* folder = dynamic_cast<QVChannelFolder*>(channel);
        ASSERT_NE(folder, nullptr);
        dynamic_cast<QVChannel*>(folder->getChild(0))->setValue(kCMTimeZero, x);
        dynamic_cast<QVChannel*>(folder->getChild(1))->setValue(kCMTimeZero, y);
    };
    // The shadow must be enabled for its box to count in the union at the end of the test.
    // Distance 10 at angle 0 moves it by (10, 0), which is the offset the fixed-source case takes
    // off.
    child(TXTextStyle::kDropShadowFolderID, TXTextStyle::kDropShadowFolderID)->enable(true, false);
    style.getDropShadowDistanceChannel().setValue(kCMTimeZero, 10.0);
    style.getDropShadowAngleChannel().setValue(kCMTimeZero, 0.0);
    auto* fixed = dynamic_cast<QVChannel*>(child(TXTextStyle::kDropShadowFolderID, TXTextStyle::kDropShadowFixedSourceID));
    ASSERT_NE(fixed, nullptr);
    KWMatrix44Tmpl<double> M;
    glyph.getTransformMatrix(M, params, true, true, 0.0, 0.0, nullptr);
    const auto cornerOf = [](QVChannelQuad& quad, std::uint32_t i) {
        double x = 0.0, y = 0.0;
        quad.getCorner(i, kCMTimeZero, x, y);
        return std::pair<double, double>(x, y);
    };
    // The top-right handle (quad corner 2) dragged to the box corner + (6, 2).
    struct Case {
        const char* what;
        bool fixedSource;
        double expectX, expectY;
    };
    // The pointer goes to the box corner plus (6, 2) in both cases. With a fixed source the
    // shadow's shift of 10 in x is taken off, leaving (-4, 2).
    for (const Case& c : {Case{"shadow moving with its offset", false, 6.0, 2.0},
                          Case{"fixed-source shadow", true, 6.0 - 10.0, 2.0}}) {
        fixed->setValue(kCMTimeZero, c.fixedSource ? 1.0 : 0.0);
        QVChannelQuad& quad = style.getFourCornerChannel(TXTextStyle::kDropShadow);
        // The corner is cleared and the box measured after the switch is set, so each case starts
        // unpinned and aims from the box that belongs to its own setting.
        quad.setCorner(2, kCMTimeZero, 0.0, 0.0);
        KWRect<double> box;
        glyph.getImageBoundsOfAttribute(&box, state, 3, true, false, true, 0.0, 0.0, 0.0, 0.0);
        ASSERT_GT(box.width, 0.0);
        const KWVector3<double> target = M.transform(KWVector3<double>(box.x + box.width + 6.0, box.y + box.height + 2.0, 0.0));
        // The first 3 is the drop-shadow attribute, the second the top-right handle.
        glyph.setFourCornerWarp(nullptr, state, target.x, target.y, 3, 3, quad);
        EXPECT_NEAR(cornerOf(quad, 2).first, c.expectX, 1e-6) << c.what;
        EXPECT_NEAR(cornerOf(quad, 2).second, c.expectY, 1e-6) << c.what;
    }

    // A glow scaled by 2: the relative drag's delta is halved.
    child(TXTextStyle::kGlowFolderID, TXTextStyle::kGlowFolderID)->enable(true, false);
    setPair(child(TXTextStyle::kGlowFolderID, TXTextStyle::kGlowScaleID), 2.0, 2.0);
    QVChannelQuad& glow = style.getFourCornerChannel(TXTextStyle::kGlow);
    // Handle 5 is the bottom-right corner, quad corner 1. The offset is stored before the glow's
    // scale applies, so the delta (8, -6) is divided by 2 into (4, -3).
    glyph.offsetFourCornerWarp(nullptr, state, 10.0, 10.0, 8.0, -6.0, 2, 5, glow);
    EXPECT_NEAR(cornerOf(glow, 1).first, 4.0, 1e-9);
    EXPECT_NEAR(cornerOf(glow, 1).second, -3.0, 1e-9);
    // The left edge moves corners 3 and 0 and takes only the y part, also halved: -6 becomes -3.
    // The 8 in x is dropped.
    glyph.setFourCornerShear(nullptr, state, 10.0, 10.0, 8.0, -6.0, 2, 8, glow);
    EXPECT_NEAR(cornerOf(glow, 3).second, -3.0, 1e-9);
    EXPECT_NEAR(cornerOf(glow, 0).second, -3.0, 1e-9);
    EXPECT_EQ(cornerOf(glow, 0).first, 0.0);

    // All attributes: the union of the enabled ones' pinned boxes. With the
    // glow scaled to nothing it is left out.
    const auto pinned = [&](unsigned a) {
        KWRect<double> r(0, 0, -1, -1);
        glyph.getImageBoundsWithFourCornerPinning(state, r, a);
        return r;
    };
    // Works on edges, not sizes: (0, 0, 10, 10) and (5, -2, 10, 4) unite to (0, -2, 15, 12).
    const auto unite = [](KWRect<double> a, const KWRect<double>& b) {
        const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        const double x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
        return KWRect<double>(x0, y0, x1 - x0, y1 - y0);
    };
    // The expected union leaves out attribute 1, which is only right while the outline is
    // disabled.
    ASSERT_FALSE(glyph.isAttributeEnabled(1, kCMTimeZero)) << "no outline in this style";
    KWRect<double> want = unite(unite(pinned(0), pinned(2)), pinned(3));
    KWRect<double> all = pinned(5);
    EXPECT_NEAR(all.x, want.x, 1e-9);
    EXPECT_NEAR(all.y, want.y, 1e-9);
    EXPECT_NEAR(all.width, want.width, 1e-9);
    EXPECT_NEAR(all.height, want.height, 1e-9);
    // One zero axis is enough to disable the glow, even though y stays at 2. Its box then drops
    // out of the expected union.
    setPair(child(TXTextStyle::kGlowFolderID, TXTextStyle::kGlowScaleID), 0.0, 2.0);
    ASSERT_FALSE(glyph.isAttributeEnabled(2, kCMTimeZero));
    want = unite(pinned(0), pinned(3));
    all = pinned(5);
    EXPECT_NEAR(all.x, want.x, 1e-9);
    EXPECT_NEAR(all.width, want.width, 1e-9);
    // A rectangle passed in is widened, not replaced.
    KWRect<double> wide(-500, -500, 10, 10);
    glyph.getImageBoundsWithFourCornerPinning(state, wide, 5);
    EXPECT_EQ(wide.x, -500.0);
    EXPECT_NEAR(wide.x + wide.width, want.x + want.width, 1e-9);
}

// An ordinary glyph's typographic corners go through the face's pinning:
// the pinned corner moves by its offset in glyph space before the glyph
// transform. With the scale in the layout the box is first taken back out of
// the format and margin scales; a 3-D layer puts the corners on the front face.
TEST_F(TXTextObjectFourCornerTest, TypographicCornersOfAnOrdinaryGlyphGoThroughThePinning)
{
    auto layer = laidOutLayer(u"AB", "Helvetica", 48.0);
    ASSERT_GE(layer->getTextObjects().size(), 2u);
    // The layer's first glyph, asked for again after each layout (a layout
    // makes the glyph objects anew).
    const auto first = [&layer]() -> TXTextObject& { return *layer->getTextObjects()[0]; };
    // A pointer and not a reference, since it has to be set again after each layout. Using the old
    // one after doLayout would reach a replaced glyph object.
    TXTextObject* current = &first();
    ASSERT_EQ(current->uniChar, u'A');
    TXTextStyle& style = *layer->getStyleList().front();
    const QVRenderState state(kCMTimeZero);
    const QVRenderParams params(state);
    const auto mapped = [](const KWMatrix44Tmpl<double>& m, const KWVector2<double>& p, double z) {
        return m.transform(KWVector3<double>(p.x, p.y, z));
    };
    const auto expectQuad = [](const KWVector3<double> quad[4], const KWVector3<double> expected[4], const char* what) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(quad[i].x, expected[i].x, 1e-6) << what << " corner " << i;
            EXPECT_NEAR(quad[i].y, expected[i].y, 1e-6) << what << " corner " << i;
            EXPECT_NEAR(quad[i].z, expected[i].z, 1e-6) << what << " corner " << i;
        }
    };
    const KWRect<double> typo = current->getTypographicBounds();
    ASSERT_GT(typo.width, 0.0);
    ASSERT_GT(typo.height, 0.0);

    // Flat, scale not in the layout: corner 2 pinned by (15, 5), the rest as they are.
    style.getFourCornerChannel(TXTextStyle::kFace).setCorner(2, kCMTimeZero, 15.0, 5.0);
    KWMatrix44Tmpl<double> M;
    current->getTransformMatrix(M, params, true, true, 0.0, 0.0, nullptr);
    KWVector3<double> quad[4], expected[4];
    current->getTransformedAndFourCornerPinnedTypographicCorners(params, quad);
    // In this case the pin can be added by hand: the matrix takes the corners of the typographic
    // box exactly to box corner plus offset, so corner 2 moves by (15, 5) and the others stay.
    for (int i = 0; i < 4; ++i) {
        KWVector2<double> c = boxCorner(typo, i);
        if (i == 2)
            c.x += 15.0, c.y += 5.0;
        expected[i] = mapped(M, c, 0.0);
    }
    expectQuad(quad, expected, "flat");
    KWVector3<double> unpinned[4];
    current->getTransformedTypographicCorners(params, unpinned);
    // Makes sure the pin is visible at all; without this, a setup in which the offset had no
    // effect could match an equally unpinned expectation.
    EXPECT_GT(std::abs(quad[2].x - unpinned[2].x) + std::abs(quad[2].y - unpinned[2].y), 1.0)
        << "the pinned corner leaves the unpinned quad";

    // Scale in the layout, format scale (2, 4): the box is divided by it
    // (margin scales 1 in a type layout) and then pinned by P.
    auto* affects =
        dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(TXTextLayout::kScaleAffectsLayoutID));
    ASSERT_NE(affects, nullptr);
    affects->setValue(kCMTimeZero, 1.0);
    style.getScaleChannel().getX().setValue(kCMTimeZero, 2.0);
    style.getScaleChannel().getY().setValue(kCMTimeZero, 4.0);
    layer->doLayout(state);
    current = &first();
    ASSERT_TRUE(layer->scaleAffectsLayout());
    // The expected box is divided by the format scale alone, so both margin scales have to be 1
    // for the sums below to hold.
    ASSERT_EQ(layer->getXMarginScale(), 1.0);
    ASSERT_EQ(layer->getYMarginScale(), 1.0);
    const KWRect<double> scaledTypo = current->getTypographicBounds();
    // A box at (2, 4) sized 20 by 40 becomes (1, 1) sized 10 by 10.
    const KWRect<double> divided(scaledTypo.x / 2.0, scaledTypo.y / 4.0, scaledTypo.width / 2.0,
                                 scaledTypo.height / 4.0);
    // P is solved for the undivided box but applied to the divided one. A divided corner is not a
    // corner that P was solved for, so its shift need not be the channel's offset, and the
    // expectation has to go through P and not add (15, 5).
    KWMatrix44Tmpl<double> P;
    ASSERT_TRUE(current->getFourCornerMatrixForAttribute(&P, state, 4));
    EXPECT_FALSE(isIdentity(P));
    // P takes the typographic box onto its pinned corners.
    const KWVector3<double> pinnedCorner = mapped(P, boxCorner(scaledTypo, 2), 0.0);
    EXPECT_NEAR(pinnedCorner.x, boxCorner(scaledTypo, 2).x + 15.0, 1e-6);
    EXPECT_NEAR(pinnedCorner.y, boxCorner(scaledTypo, 2).y + 5.0, 1e-6);
    current->getTransformMatrix(M, params, true, true, 0.0, 0.0, nullptr);
    current->getTransformedAndFourCornerPinnedTypographicCorners(params, quad);
    for (int i = 0; i < 4; ++i) {
        // The order matters: divide the box, pin it with P, then apply the glyph's transform. A
        // perspective pin does not commute with scaling.
        const KWVector3<double> p = mapped(P, boxCorner(divided, i), 0.0);
        expected[i] = M.transform(p);
    }
    expectQuad(quad, expected, "scale affects layout");

    // A plain translation pin keeps the sums visible: every divided corner moves by (3, -2).
    for (std::uint32_t i = 0; i < 4; ++i)
        style.getFourCornerChannel(TXTextStyle::kFace).setCorner(i, kCMTimeZero, 3.0, -2.0);
    current->getTransformedAndFourCornerPinnedTypographicCorners(params, quad);
    for (int i = 0; i < 4; ++i) {
        KWVector2<double> c = boxCorner(divided, i);
        c.x += 3.0, c.y -= 2.0;
        expected[i] = mapped(M, c, 0.0);
    }
    expectQuad(quad, expected, "translation, scale affects layout");

    // 3-D, extruded 8 towards the viewer: the corners sit on the front face, z = 8.
    affects->setValue(kCMTimeZero, 0.0);
    style.getScaleChannel().getX().setValue(kCMTimeZero, 1.0);
    style.getScaleChannel().getY().setValue(kCMTimeZero, 1.0);
    style.set3D(true);
    QV3DExtrusionProperties& extrusion = style.getExtrusionProperties();
    extrusion.getDepthChannel().setValue(kCMTimeZero, 8.0);
    extrusion.getDirectionChannel().setValue(kCMTimeZero, 1.0);
    // With both profiles at 0 and direction 1, the front face lies exactly at the depth, 8.
    extrusion.getFrontProfileChannel().setValue(kCMTimeZero, 0.0);
    extrusion.getBackProfileChannel().setValue(kCMTimeZero, 0.0);
    layer->doLayout(state);
    current = &first();
    ASSERT_TRUE(layer->is3D());
    ASSERT_FALSE(layer->scaleAffectsLayout());
    double front = 0.0, back = 0.0;
    current->getFacePositionsInLocalSpace(kCMTimeZero, &front, &back);
    ASSERT_EQ(front, 8.0) << "extrusion direction 1 puts the front face at the depth";
    const KWRect<double> typo3D = current->getTypographicBounds();
    current->getTransformMatrix(M, params, true, true, 0.0, 0.0, nullptr);
    current->getTransformedAndFourCornerPinnedTypographicCorners(params, quad);
    for (int i = 0; i < 4; ++i) {
        KWVector2<double> c = boxCorner(typo3D, i);
        c.x += 3.0, c.y -= 2.0;
        // The pin acts within the glyph plane; the corner is then placed at z = 8 before the
        // glyph's transform is applied.
        expected[i] = mapped(M, c, 8.0);
    }
    expectQuad(quad, expected, "3-D");
}

} // namespace txtextobjectfourcorner_test
