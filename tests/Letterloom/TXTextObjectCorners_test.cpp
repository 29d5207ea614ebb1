// A glyph's corners seen from outside it: in the layer's plane under the
// glyph's own position, turn and scale, through the full glyph transform,
// grown by the margin, and whether a rectangle on the film touches the
// glyph's face (pinned, or unpinned when the state leaves pinning out).

#include "TextLayerFixture.h"

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelQuad.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace txtextobjectcorners_test {

constexpr double kPi = std::numbers::pi;

class TXTextObjectCornersTest : public txtest::TextLayerFixture {
protected:
    /// An editable layer of `text` in DejaVu Sans 72 in a 640 × 360 scene,
    /// laid out at time 0.
    TXTextInput& layer(const char16_t* text)
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        scene->getSettings().width = 640;
        scene->getSettings().height = 360;
        scene->getSettings().pixelAspectRatio = 1.0;
        TXTextInput* l = TXTextInput::create(KWString("Text"), 0);
        scene->addRootNode(l);
        l->setText(kCMTimeZero, KWString(text));
        l->getStyleList().front()->setFont(KWString("DejaVuSans"));
        l->getStyleList().front()->setSize(72.0);
        l->doLayout(QVRenderState(kCMTimeZero));
        return *l;
    }
    static void setComponents(QVChannelBase& folderChannel, double x, double y, double z)
    {
        auto* folder = dynamic_cast<QVChannelFolder*>(&folderChannel);
        ASSERT_NE(folder, nullptr);
        const double values[] = {x, y, z};
        for (std::size_t i = 0; i < 3 && i < folder->getChildren().size(); ++i)
            if (auto* c = dynamic_cast<QVChannel*>(folder->getChild(i)))
                c->setValue(kCMTimeZero, values[i]);
    }
    /// A point of the glyph's space on the film, through the glyph's
    /// transform (which carries the layer's).
    static KWVector2<double> film(TXTextObject& g, const KWVector2<double>& p)
    {
        KWMatrix44Tmpl<double> m;
        g.getTransformMatrix(m, QVRenderParams{QVRenderState(kCMTimeZero)}, true, true, 0.0, 0.0, nullptr);
        const KWVector3<double> f =
            (g.layout->getScene()->calcWorldToFilmSpaceMatrixForCamera(nullptr) * m).transform({p.x, p.y, 0.0});
        return {f.x, f.y};
    }
    /// A square of side 2·r on the film about a point of the glyph's space.
    static KWRect<double> around(TXTextObject& g, const KWVector2<double>& p, double r)
    {
        const KWVector2<double> f = film(g, p);
        return {f.x - r, f.y - r, 2 * r, 2 * r};
    }
};

TEST_F(TXTextObjectCornersTest, TheSimpleTransformTurnsAboutZThenMovesToTheGlyph)
{
    TXTextInput& l = layer(u"AB");
    TXTextObject& b = *l.getTextObjects()[1];
    const KWVector3<double> at = l.getPosition(kCMTimeZero, b.index);
    ASSERT_GT(at.x, 1.0) << "B stands after A";
    const KWRect<double> unit(0, 0, 1, 1);
    const QVRenderState state(kCMTimeZero);
    struct Row {
        const char* name;
        double turn;
        double corners[4][2]; // before the move to the glyph
    };
    const Row rows[] = {
        {"no turn: the box itself", 0.0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"a quarter turn: corner 1 goes to (0, 1)", kPi / 2, {{0, 0}, {0, 1}, {-1, 1}, {-1, 0}}},
        {"a half turn", kPi, {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setComponents(b.styleRun->getStyle()->getRotation3DChannel(), 0.0, 0.0, row.turn);
        KWVector2<double> c[4];
        b.getTransformedImageCorners(unit, state, &c[0], &c[1], &c[2], &c[3]);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(c[i].x, at.x + row.corners[i][0], 1e-9) << i;
            EXPECT_NEAR(c[i].y, at.y + row.corners[i][1], 1e-9) << i;
        }
        // A matrix given goes last.
        KWMatrix44Tmpl<double> shift;
        shift.rightTranslate(5.0, -7.0, 0.0);
        KWVector2<double> d[4];
        b.getTransformedImageCorners(unit, state, &d[0], &d[1], &d[2], &d[3], &shift);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(d[i].x, c[i].x + 5.0, 1e-9) << i;
            EXPECT_NEAR(d[i].y, c[i].y - 7.0, 1e-9) << i;
        }
        // Typographic corners take the turn and the place but no scale.
        KWVector2<double> t[4];
        b.getTransformedTypographicCorners(kCMTimeZero, &t[0], &t[1], &t[2], &t[3]);
        KWVector2<double> r[4];
        b.getTransformedImageCorners(b.getTypographicBounds(), state, &r[0], &r[1], &r[2], &r[3]);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(t[i].x, r[i].x, 1e-9) << i;
            EXPECT_NEAR(t[i].y, r[i].y, 1e-9) << i;
        }
    }
    // An eighth of a turn: the bounds of the unit box are √2 wide and high,
    // corner 0 at the glyph.
    setComponents(b.styleRun->getStyle()->getRotation3DChannel(), 0.0, 0.0, kPi / 4);
    KWRect<double> bounds;
    b.getTransformedBounds(state, unit, bounds);
    EXPECT_NEAR(bounds.width, std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(bounds.height, std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(bounds.x, at.x - std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(bounds.y, at.y, 1e-9);
}

TEST_F(TXTextObjectCornersTest, QuadsGoThroughTheGlyphTransformAndTheMarginAddsTen)
{
    TXTextInput& l = layer(u"AB");
    TXTextObject& a = *l.getTextObjects()[0];
    const QVRenderParams params{QVRenderState(kCMTimeZero)};
    KWMatrix44Tmpl<double> m;
    a.getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);

    KWVector3<double> quad[4];
    a.getTransformedCorners(KWRect<double>(0, 0, 0, 0), params, quad);
    for (int i = 0; i < 4; ++i) {
        const KWVector3<double> origin = m.transform(KWVector3<double>(0, 0, 0));
        EXPECT_NEAR(quad[i].x, origin.x, 1e-9);
        EXPECT_NEAR(quad[i].y, origin.y, 1e-9);
    }
    const KWRect<double> image = a.getImageBounds(params.getRenderState());
    ASSERT_GT(image.width, 0.0);
    KWVector3<double> plain[4], grown[4];
    a.getTransformedImageCorners(params, plain, false);
    a.getTransformedImageCorners(params, grown, true);
    const double dx[4] = {-10, 10, 10, -10}, dy[4] = {-10, -10, 10, 10};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(grown[i].x - plain[i].x, dx[i], 1e-9) << i;
        EXPECT_NEAR(grown[i].y - plain[i].y, dy[i], 1e-9) << i;
    }
    const KWVector3<double> corner0 = m.transform(KWVector3<double>(image.x, image.y, 0));
    EXPECT_NEAR(plain[0].x, corner0.x, 1e-9);
    EXPECT_NEAR(plain[0].y, corner0.y, 1e-9);

    // The typographic box, unpinned, is the pinned-corners query's box.
    KWVector3<double> typographic[4], pinned[4];
    a.getTransformedTypographicCorners(params, typographic);
    a.getTransformedAndFourCornerPinnedTypographicCorners(params, pinned);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(typographic[i].x, pinned[i].x, 1e-9) << i;
        EXPECT_NEAR(typographic[i].y, pinned[i].y, 1e-9) << i;
    }
    // The box with styles holds the image box.
    KWVector3<double> styled[4];
    a.getTransformedImageCornersWithStyles(params, styled);
    EXPECT_LE(styled[0].x, plain[0].x + 1e-9);
    EXPECT_GE(styled[2].x, plain[2].x - 1e-9);
}

TEST_F(TXTextObjectCornersTest, ARectangleHitsAGlyphWhenItTouchesAnEdgeOfItsFace)
{
    TXTextInput& l = layer(u"M");
    TXTextObject& m = *l.getTextObjects()[0];
    const QVRenderState state(kCMTimeZero);
    KWVector2<double> c[4];
    m.getFourCornerPointsInObjectSpaceForAttribute(state, c, 0, true, true);
    const KWVector2<double> centre((c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2);
    ASSERT_GT(c[1].x - c[0].x, 20.0);
    struct Row {
        const char* name;
        KWRect<double> rect;
        bool hit;
    };
    const Row rows[] = {
        {"over the bottom-left corner", around(m, c[0], 2), true},
        {"across the top edge", around(m, {centre.x, c[3].y}, 2), true},
        {"across the right edge", around(m, {c[1].x, centre.y}, 2), true},
        {"wholly inside the face", around(m, centre, 2), false},
        {"far to the left", around(m, {c[0].x - 100, centre.y}, 2), false},
        {"holding the whole glyph", around(m, centre, 400), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m.hitCheck(row.rect, state, nullptr), row.hit);
    }
}

TEST_F(TXTextObjectCornersTest, APinnedFaceIsHitWhereItIsPinnedUnlessTheStateLeavesPinningOut)
{
    TXTextInput& l = layer(u"M");
    TXTextObject& m = *l.getTextObjects()[0];
    const QVRenderState state(kCMTimeZero);
    KWVector2<double> unpinned[4];
    m.getFourCornerPointsInObjectSpaceForAttribute(state, unpinned, 0, true, true);
    // The top right corner pinned 60 points further right.
    m.styleRun->getStyle()->getFourCornerChannel(TXTextStyle::kFace).setCorner(2, kCMTimeZero, 60.0, 0.0);
    KWVector2<double> pinned[4];
    m.getFourCornerPointsInObjectSpaceForAttribute(state, pinned, 0, true, true);
    ASSERT_NEAR(pinned[2].x - unpinned[2].x, 60.0, 1e-9);
    // Beyond the unpinned top right, where only the pinned corner reaches.
    const KWRect<double> pinnedCorner = around(m, pinned[2], 2);
    // The unpinned top right: inside the pinned quad, on the unpinned edge.
    const KWRect<double> unpinnedCorner = around(m, {unpinned[2].x, unpinned[2].y - 4}, 2);
    EXPECT_TRUE(m.hitCheck(pinnedCorner, state, nullptr));
    EXPECT_FALSE(m.hitCheck(unpinnedCorner, state, nullptr));

    QVRenderState unpinning(kCMTimeZero);
    unpinning.unpinnedElement = &l;
    EXPECT_FALSE(m.hitCheck(pinnedCorner, unpinning, nullptr));
    KWRect<double> styled;
    m.getImageBoundsWithStyles(&styled, unpinning);
    const KWRect<double> styledCorner = around(m, {styled.x + styled.width, styled.y + styled.height}, 2);
    EXPECT_TRUE(m.hitCheck(styledCorner, unpinning, nullptr));
    // Another element named leaves this glyph pinned.
    TXTextInput* other = TXTextInput::create(KWString("Other"), 0);
    l.getScene()->addRootNode(other);
    unpinning.unpinnedElement = other;
    EXPECT_TRUE(m.hitCheck(pinnedCorner, unpinning, nullptr));
}

} // namespace txtextobjectcorners_test
