// Text on a path over DejaVu Sans: each glyph's place and turn on an
// ellipse, a rectangle, a damped wave, the default open and closed splines
// and a shape layer's outline, held to positions worked out here from the
// shapes' own geometry (a circle's arc, a rectangle's sides, the wave's
// formula measured by fine steps) and the glyphs' places on their line.

#include "TextLayerFixture.h"
#include "../Talvex/CompositorObject/ElementTestSupport.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>
#include <paramlink/QVSplinePath.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace txtextlayoutpath_test {

constexpr double kPi = std::numbers::pi;

/// The angle a − b folded into (−π, π].
double angleBetween(double a, double b)
{
    double d = std::fmod(a - b, 2 * kPi);
    if (d > kPi)
        d -= 2 * kPi;
    if (d <= -kPi)
        d += 2 * kPi;
    return d;
}

/// A glyph's place on its line before the path takes it, its line advance
/// (kerning and tracking included) and its own width w, which centres it on
/// the path: its padded bitmap's width (scaled where scale affects layout).
struct LineGlyph {
    double x = 0.0, y = 0.0, advance = 0.0, w = 0.0;
};

/// Where a glyph is expected: its origin and its turn about z.
struct Placed {
    double x = 0.0, y = 0.0, rz = 0.0;
};

/// A 200 × 200 square from the origin, up, right, down and left (clockwise,
/// as closed shapes run).
constexpr double kSquare[4][2] = {{0, 0}, {0, 200}, {200, 200}, {200, 0}};

class TXTextLayoutPathTest : public txtest::TextLayerFixture {
protected:
    /// The square as a shape layer of the current document's scene, and a
    /// path layer of "Square" in the same scene (where its reference finds
    /// the shape) set to follow the shape's outline.
    void layerOnASquare(QVRotoshape*& shape, TXTextLayout*& layer)
    {
        QVDocument& document = currentDocument();
        shape = dynamic_cast<QVRotoshape*>(
            _app.createSceneNode(elementtest::classOf("QVRotoshape_Factory"), KWString("Square"), 0));
        ASSERT_NE(shape, nullptr);
        document.getScene()->addRootNode(shape);
        for (std::size_t i = 0; i < 4; ++i)
            shape->addVertex(i, kSquare[i][0], kSquare[i][1]);
        shape->closeCurve();
        layer = pathLayer(u"Square", 24.0, 5).release();
        document.getScene()->addRootNode(layer);
        auto* ref =
            dynamic_cast<QVChanObjectRefWithPicker*>(layer->getObjectFolder().getDescendant(TXTextLayout::kShapeRefID));
        ASSERT_NE(ref, nullptr);
        ref->setNode(shape);
    }

    /// A layer of `text` in DejaVu Sans at `size`, laid out on its line;
    /// the glyphs' line places are kept, then the layer goes on the path.
    std::unique_ptr<TXTextLayout> pathLayer(const char16_t* text, double size, int shape, bool vertical = false)
    {
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(text, "DejaVuSans", size);
        if (vertical) {
            layer->getDirectionChannel().setValue(kCMTimeZero, 1.0);
            relayOut(*layer);
        }
        line.clear();
        for (const auto& glyph : layer->getTextObjects()) {
            const KWVector3<double> p = glyph->getPosition(kCMTimeZero);
            line.push_back({p.x, p.y, glyph->advance, glyph->getAdvanceWidth(kCMTimeZero)});
        }
        set(*layer, TXTextLayout::kPathShapeID, shape);
        layer->setLayoutMethod(TXTextLayout::kLayoutPath);
        layer->doLayout(QVRenderState(kCMTimeZero));
        return layer;
    }

    static void set(TXTextLayout& layer, std::uint32_t id, double value)
    {
        auto* channel = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(id));
        ASSERT_NE(channel, nullptr) << id;
        channel->setValue(kCMTimeZero, value);
    }
    static void set2D(TXTextLayout& layer, std::uint32_t id, double x, double y)
    {
        auto* channel = dynamic_cast<QVChannel2D*>(layer.getObjectFolder().getDescendant(id));
        ASSERT_NE(channel, nullptr) << id;
        channel->getX().setValue(kCMTimeZero, x);
        channel->getY().setValue(kCMTimeZero, y);
    }
    static void relayOut(TXTextLayout& layer)
    {
        layer.invalidateLayout();
        layer.doLayout(QVRenderState(kCMTimeZero));
    }
    /// Lays a layer already laid out in a line out again on a circle of
    /// `radius` (path shape 2).
    static void moveOntoACircle(TXTextLayout& layer, double radius)
    {
        set(layer, TXTextLayout::kPathShapeID, 2);
        set2D(layer, TXTextLayout::kCircleRadiusID, radius, radius);
        layer.setLayoutMethod(TXTextLayout::kLayoutPath);
        relayOut(layer);
    }

    static Placed placed(const TXTextLayout& layer, std::size_t i)
    {
        const TXTextObject& glyph = *layer.getTextObjects()[i];
        const KWVector3<double> p = glyph.getPosition(kCMTimeZero);
        double rz = 0.0;
        glyph.getPathRotation(kCMTimeZero, nullptr, nullptr, &rz);
        return {p.x, p.y, rz};
    }

    /// The glyphs that show ink (not spaces).
    std::vector<std::size_t> inked(const TXTextLayout& layer) const
    {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < layer.getTextObjects().size(); ++i)
            if (layer.getTextObjects()[i]->uniChar != u' ')
                out.push_back(i);
        return out;
    }

    std::vector<LineGlyph> line;
};

/// A circle of radius r through the origin, centred at (r, 0), run through
/// its top first: the glyph's centre at arc c = leading edge + half its
/// width, its origin half its width back along the tangent there, its line
/// offset across the path.
Placed onCircle(double r, double d, const LineGlyph& g, bool align, bool inside)
{
    const double s = align ? g.w / 2 : 0.0;
    const double c = inside ? d - s : d + s;
    const double theta = c / r;
    const double px = r - r * std::cos(theta), py = r * std::sin(theta);
    double tx = std::sin(theta), ty = std::cos(theta);
    const double k = inside ? -s : s;
    Placed out{px - k * tx, py - k * ty, 0.0};
    if (inside)
        tx = -tx, ty = -ty;
    out.rz = std::atan2(ty, tx);
    out.x -= g.y * std::sin(out.rz);
    out.y += g.y * std::cos(out.rz);
    return out;
}

TEST_F(TXTextLayoutPathTest, GlyphsOnACircleStandAtTheirArcAndTurnWithIt)
{
    constexpr double kRadius = 150.0;
    const double circumference = 2 * kPi * kRadius;
    struct Row {
        const char* name;
        bool align;
        bool inside;
        double offset; // share of the path
        bool wrap;
    };
    const Row rows[] = {
        {"aligned", true, false, 0.0, true},
        {"not aligned: no turn", false, false, 0.0, true},
        {"a quarter on", true, false, 0.25, true},
        {"inside: from the end, backwards, turned over", true, true, 0.0, true},
        {"150 % without wrap still lies on the circle", true, false, 1.5, false},
        {"backwards past the start wraps", true, false, -0.1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TXTextLayout> layer = pathLayer(u"Round about", 24.0, 2);
        set2D(*layer, TXTextLayout::kCircleRadiusID, kRadius, kRadius);
        set(*layer, TXTextLayout::kPathAlignToPathID, row.align ? 1.0 : 0.0);
        set(*layer, TXTextLayout::kPathInsidePathID, row.inside ? 1.0 : 0.0);
        set(*layer, TXTextLayout::kPathOffsetID, row.offset);
        set(*layer, TXTextLayout::kPathWrapAroundID, row.wrap ? 1.0 : 0.0);
        relayOut(*layer);
        EXPECT_NEAR(layer->getPathLength(kCMTimeZero), circumference, 1e-3);
        for (std::size_t i : inked(*layer)) {
            SCOPED_TRACE(i);
            double d = row.offset * circumference + line[i].x;
            if (row.inside)
                d = circumference - d;
            const Placed want = onCircle(kRadius, d, line[i], row.align, row.inside);
            const Placed got = placed(*layer, i);
            EXPECT_NEAR(got.x, want.x, 0.05);
            EXPECT_NEAR(got.y, want.y, 0.05);
            EXPECT_NEAR(angleBetween(got.rz, row.align ? want.rz : 0.0), 0.0, 1e-3);
        }
    }
}

// A style scaled by 2 in x. Where scale affects layout, the line is set at the
// scale and the glyph's width that centres it on the path is its padded
// bitmap's width times the format scale and the margin scale, taken once;
// where it does not, the line and the width are the unscaled ones.
TEST_F(TXTextLayoutPathTest, OnACircleAScaledGlyphIsCentredByItsScaledWidthOnce)
{
    constexpr double kRadius = 150.0;
    const std::unique_ptr<TXTextLayout> plain = laidOutLayer(u"Round about", "DejaVuSans", 24.0);
    // Without scale in the layout, a glyph's width is its bitmap's own.
    set(*plain, TXTextLayout::kScaleAffectsLayoutID, 0.0);
    relayOut(*plain);
    for (const bool switchOn : {true, false}) {
        SCOPED_TRACE(switchOn ? "switch on" : "switch off");
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"Round about", "DejaVuSans", 24.0);
        layer->getStyleList().front()->getScaleChannel().getX().setValue(kCMTimeZero, 2.0);
        set(*layer, TXTextLayout::kScaleAffectsLayoutID, switchOn ? 1.0 : 0.0);
        relayOut(*layer);
        line.clear();
        const double k = switchOn ? 2.0 : 1.0;
        const double widthScale = switchOn ? 2.0 * layer->getXMarginScale() : 1.0;
        for (std::size_t i = 0; i < layer->getTextObjects().size(); ++i) {
            const TXTextObject& glyph = *layer->getTextObjects()[i];
            TXTextObject& unscaled = *plain->getTextObjects()[i];
            const KWVector3<double> p = glyph.getPosition(kCMTimeZero);
            EXPECT_NEAR(glyph.advance, k * unscaled.advance, 1e-6) << i;
            EXPECT_NEAR(p.x, k * unscaled.getPosition(kCMTimeZero).x, 1e-6) << i;
            line.push_back({p.x, p.y, k * unscaled.advance, widthScale * unscaled.getAdvanceWidth(kCMTimeZero)});
        }
        moveOntoACircle(*layer, kRadius);
        for (std::size_t i : inked(*layer)) {
            SCOPED_TRACE(i);
            const Placed want = onCircle(kRadius, line[i].x, line[i], true, false);
            const Placed got = placed(*layer, i);
            EXPECT_NEAR(got.x, want.x, 0.05);
            EXPECT_NEAR(got.y, want.y, 0.05);
            EXPECT_NEAR(angleBetween(got.rz, want.rz), 0.0, 1e-3);
        }
    }
}

// Tracking spaces the glyphs apart on their line but does not widen them:
// on a circle each glyph is centred by its own width, not by its line
// advance (which carries the tracking after it, none after the last), so
// it turns to the tangent at its leading edge plus half its width and
// stands there on the circle. On a rectangle with one side mirrored, the
// glyph is moved on along its side by its width, not its advance.
TEST_F(TXTextLayoutPathTest, TrackingMovesGlyphsOnThePathWithoutWideningThem)
{
    constexpr double kRadius = 150.0;
    constexpr double kW = 400.0, kH = 200.0;
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"Round about", "DejaVuSans", 24.0);
    // 100 % of the size after each character; the paragraphs set again
    // with it.
    set(*layer, TXTextLayout::kTrackingID, 1.0);
    layer->setAllParagraphsDirty();
    relayOut(*layer);
    line.clear();
    double widest = 0.0;
    for (const auto& glyph : layer->getTextObjects()) {
        const KWVector3<double> p = glyph->getPosition(kCMTimeZero);
        line.push_back({p.x, p.y, glyph->advance, glyph->getAdvanceWidth(kCMTimeZero)});
        widest = std::max(widest, glyph->advance - line.back().w);
    }
    // Half a pixel between width and advance turns a glyph by more than
    // 1e-3 on this circle and moves it by more than 0.05.
    ASSERT_GT(widest, 20.0) << "tracking widens the line advances";

    moveOntoACircle(*layer, kRadius);
    for (std::size_t i : inked(*layer)) {
        SCOPED_TRACE(i);
        const LineGlyph& g = line[i];
        // The centre on the circle at arc x + w/2; the leading edge half the
        // width back along the tangent there.
        const double theta = (g.x + g.w / 2) / kRadius;
        const double tx = std::sin(theta), ty = std::cos(theta);
        const double ex = kRadius - kRadius * std::cos(theta) - g.w / 2 * tx;
        const double ey = kRadius * std::sin(theta) - g.w / 2 * ty;
        const double rz = std::atan2(ty, tx);
        const Placed got = placed(*layer, i);
        EXPECT_NEAR(got.x, ex - g.y * std::sin(rz), 0.05);
        EXPECT_NEAR(got.y, ey + g.y * std::cos(rz), 0.05);
        EXPECT_NEAR(angleBetween(got.rz, rz), 0.0, 1e-3);
    }

    // The rectangle 400 × 200 with its width mirrored: each glyph's place on
    // the side its centre falls on, moved on by w along that side, then x
    // and the direction's y negated.
    set(*layer, TXTextLayout::kPathShapeID, 3);
    set2D(*layer, TXTextLayout::kRectSizeID, -kW, kH);
    relayOut(*layer);
    int onTop = 0;
    for (std::size_t i : inked(*layer)) {
        SCOPED_TRACE(i);
        const LineGlyph& g = line[i];
        const double d = g.x, c = d + g.w / 2;
        double x = 0, y = 0, tx = 0, ty = 0;
        if (c <= kH / 2)
            x = 0, y = d, tx = 0, ty = 1;
        else if (c <= kW + kH / 2)
            x = d - kH / 2, y = kH / 2, tx = 1, ty = 0, ++onTop;
        else
            FAIL() << "the text is shorter than the left side and the top";
        x += g.w * tx, y += g.w * ty;
        x = -x, ty = -ty;
        const double rz = std::atan2(ty, tx);
        const Placed got = placed(*layer, i);
        EXPECT_NEAR(got.x, x - g.y * std::sin(rz), 1e-9);
        EXPECT_NEAR(got.y, y + g.y * std::cos(rz), 1e-9);
        EXPECT_NEAR(angleBetween(got.rz, rz), 0.0, 1e-12);
    }
    EXPECT_GT(onTop, 3);
}

TEST_F(TXTextLayoutPathTest, VerticalTextRunsDownThePathTurnedAQuarterMore)
{
    constexpr double kRadius = 150.0;
    // On the default line path, which runs down from the origin, each
    // glyph stays where its vertical line puts it, unturned: those places
    // are the glyphs' line places.
    std::unique_ptr<TXTextLayout> layer = pathLayer(u"Up", 24.0, 0, true);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Placed p = placed(*layer, i);
        EXPECT_NEAR(angleBetween(p.rz, 0.0), 0.0, 1e-6) << i;
        line[i] = {p.x, p.y, layer->getTextObjects()[i]->advance, layer->getTextObjects()[i]->getAdvanceWidth(kCMTimeZero)};
    }
    ASSERT_EQ(line.size(), 2u);
    EXPECT_LT(line[1].y, line[0].y) << "vertical text runs down";
    set(*layer, TXTextLayout::kPathShapeID, 2);
    set2D(*layer, TXTextLayout::kCircleRadiusID, kRadius, kRadius);
    relayOut(*layer);
    for (std::size_t i : inked(*layer)) {
        const LineGlyph& g = line[i];
        // Along the path by −y; the line offset x goes across along the
        // turned glyph's x axis.
        Placed want = onCircle(kRadius, -g.y, LineGlyph{0.0, 0.0, g.advance, g.w}, true, false);
        want.rz += kPi / 2;
        want.x += g.x * std::cos(want.rz);
        want.y += g.x * std::sin(want.rz);
        const Placed got = placed(*layer, i);
        EXPECT_NEAR(got.x, want.x, 0.05) << i;
        EXPECT_NEAR(got.y, want.y, 0.05) << i;
        EXPECT_NEAR(angleBetween(got.rz, want.rz), 0.0, 1e-3) << i;
    }
}

TEST_F(TXTextLayoutPathTest, TheRectangleIsWalkedUpFromTheMiddleOfItsLeftSide)
{
    std::unique_ptr<TXTextLayout> layer = pathLayer(u"A", 24.0, 3);
    set2D(*layer, TXTextLayout::kRectSizeID, 400.0, 200.0);
    EXPECT_DOUBLE_EQ(layer->getPathLength(kCMTimeZero), 1200.0);
    struct Row {
        const char* name;
        double width, height;
        double d;
        bool inside;
        Placed want;
    };
    // Centre distance = d + 10 (half the 20 advance) picks the side; the
    // place is worked from d on that side's line.
    const Row rows[] = {
        {"left side, upper half", 400, 200, 50, false, {0, 50, kPi / 2}},
        {"top", 400, 200, 150, false, {50, 100, 0}},
        {"right side, going down", 400, 200, 520, false, {400, 80, -kPi / 2}},
        {"bottom, going left", 400, 200, 720, false, {380, -100, kPi}},
        {"left side, lower half", 400, 200, 1150, false, {0, -50, kPi / 2}},
        {"past the perimeter wraps", 400, 200, 1250, false, {0, 50, kPi / 2}},
        {"before the start wraps", 400, 200, -1050, false, {50, 100, 0}},
        {"the centre past the corner picks the top", 400, 200, 105, false, {5, 100, 0}},
        {"inside: the centre at d − 10 stays on the left", 400, 200, 105, true, {0, 105, -kPi / 2}},
        {"inside turns the glyph over", 400, 200, 150, true, {50, 100, kPi}},
        // One size mirrored: moved on by the advance, then x and the
        // tangent's y negated.
        {"a mirrored width", -400, 200, 150, false, {-70, 100, 0}},
        {"both mirrored: not moved on", -400, -200, 150, false, {-50, -100, kPi}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set2D(*layer, TXTextLayout::kRectSizeID, row.width, row.height);
        KWVector3<double> position, up{0, 1, 0};
        double rx = 1.0, ry = 1.0, rz = 0.0;
        layer->getPathPosition(row.d, 20.0, kCMTimeZero, row.inside, position, rx, ry, rz, false, up);
        EXPECT_NEAR(position.x, row.want.x, 1e-9);
        EXPECT_NEAR(position.y, row.want.y, 1e-9);
        EXPECT_EQ(position.z, 0.0);
        EXPECT_EQ(rx, 0.0);
        EXPECT_EQ(ry, 0.0);
        EXPECT_NEAR(angleBetween(rz, row.want.rz), 0.0, 1e-12);
    }
    // A rectangle of no size puts every glyph at its start.
    set2D(*layer, TXTextLayout::kRectSizeID, 0.0, 0.0);
    KWVector3<double> position, up{0, 1, 0};
    double rx = 0, ry = 0, rz = 0;
    layer->getPathPosition(75.0, 20.0, kCMTimeZero, false, position, rx, ry, rz, false, up);
    EXPECT_EQ(position.x, 0.0);
    EXPECT_EQ(position.y, 0.0);
}

/// The damped wave y = A e^(−D v) sin(φ + 2π F v) over a baseline of
/// length `length` along x, measured in fine steps: the point at arc length
/// c and the direction there.
Placed onWave(double amplitude, double frequency, double damping, double length, double c)
{
    constexpr int kSteps = 200000;
    auto at = [&](double v, double& x, double& y) {
        x = v * length;
        y = amplitude * std::exp(-v * std::fabs(damping)) * std::sin(2 * kPi * frequency * v);
    };
    double px = 0, py = 0, walked = 0;
    at(0, px, py);
    for (int i = 1; i <= kSteps; ++i) {
        double x = 0, y = 0;
        at(static_cast<double>(i) / kSteps, x, y);
        const double step = std::hypot(x - px, y - py);
        if (walked + step >= c) {
            const double f = (c - walked) / step;
            return {px + f * (x - px), py + f * (y - py), std::atan2(y - py, x - px)};
        }
        walked += step;
        px = x, py = y;
    }
    return {px, py, 0.0};
}

TEST_F(TXTextLayoutPathTest, GlyphsFollowADampedWave)
{
    std::unique_ptr<TXTextLayout> layer = pathLayer(u"Wavy line", 24.0, 4);
    set(*layer, TXTextLayout::kWaveAmplitudeID, 40.0);
    set(*layer, TXTextLayout::kWaveFrequencyID, 1.5);
    set(*layer, TXTextLayout::kWaveDampingID, 0.7);
    set2D(*layer, TXTextLayout::kWaveStartID, -100.0, 0.0);
    set2D(*layer, TXTextLayout::kWaveEndID, 300.0, 0.0);
    relayOut(*layer);
    for (std::size_t i : inked(*layer)) {
        SCOPED_TRACE(i);
        const LineGlyph& g = line[i];
        const double s = g.w / 2;
        const Placed centre = onWave(40.0, 1.5, 0.7, 400.0, g.x + s);
        const Placed got = placed(*layer, i);
        // The origin half its width back along the direction at the centre.
        EXPECT_NEAR(got.x, -100.0 + centre.x - s * std::cos(got.rz), 0.5);
        EXPECT_NEAR(got.y, centre.y - s * std::sin(got.rz), 0.5);
        EXPECT_NEAR(angleBetween(got.rz, centre.rz), 0.0, 0.02);
    }
    // Past its end the text goes on along the baseline, the wave repeated.
    set(*layer, TXTextLayout::kPathOffsetID, 1.0);
    set(*layer, TXTextLayout::kPathWrapAroundID, 0.0);
    relayOut(*layer);
    const double length = layer->getPathLength(kCMTimeZero);
    const std::size_t first = inked(*layer).front();
    const Placed centre = onWave(40.0, 1.5, 0.7, 400.0, line[first].x + line[first].w / 2);
    const Placed got = placed(*layer, first);
    EXPECT_GT(length, 400.0);
    EXPECT_NEAR(got.x + line[first].w / 2 * std::cos(got.rz), -100.0 + 400.0 + centre.x, 0.5);
}

TEST_F(TXTextLayoutPathTest, AWaveOfNoLengthGivesFinitePlaces)
{
    struct Row {
        const char* name;
        double sx, sy, ex, ey, amplitude;
    };
    const Row rows[] = {
        {"start on the end", 50, 50, 50, 50, 100},
        {"no amplitude on no baseline", 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TXTextLayout> layer = pathLayer(u"Flat", 24.0, 4);
        set2D(*layer, TXTextLayout::kWaveStartID, row.sx, row.sy);
        set2D(*layer, TXTextLayout::kWaveEndID, row.ex, row.ey);
        set(*layer, TXTextLayout::kWaveAmplitudeID, row.amplitude);
        relayOut(*layer);
        for (std::size_t i = 0; i < layer->getTextObjects().size(); ++i) {
            const Placed got = placed(*layer, i);
            EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.rz)) << i;
        }
    }
}

TEST_F(TXTextLayoutPathTest, TheDefaultOpenSplineIsTheTextsOwnLine)
{
    for (const bool align : {true, false}) {
        SCOPED_TRACE(align ? "aligned" : "not aligned");
        std::unique_ptr<TXTextLayout> layer = pathLayer(u"Straight on", 24.0, 0);
        set(*layer, TXTextLayout::kPathAlignToPathID, align ? 1.0 : 0.0);
        relayOut(*layer);
        // A line as long as the text, from its start: three control points.
        EXPECT_EQ(layer->getPathNumberOfVertices(), 3u);
        double width = 0.0;
        for (const LineGlyph& g : line)
            width = std::max(width, g.x + g.advance);
        EXPECT_NEAR(layer->getPathLength(kCMTimeZero), width, 1.0);
        for (std::size_t i : inked(*layer)) {
            const Placed got = placed(*layer, i);
            // Aligned: the centre's point less half the width along the
            // tangent, the leading edge. Not aligned: the centre's point.
            const double want = line[i].x + (align ? 0.0 : line[i].w / 2);
            EXPECT_NEAR(got.x, want, 0.01) << i;
            EXPECT_NEAR(got.y, line[i].y, 0.01) << i;
            EXPECT_NEAR(got.rz, 0.0, 1e-6) << i;
        }
    }
}

// Switching to the path method fits the active path to the text there and
// then (not at the next layout) and marks the path as modified; a path that
// has its points already stays as it is.
TEST_F(TXTextLayoutPathTest, SwitchingToThePathMethodFitsTheActivePathAtOnce)
{
    for (const int shape : {0, 1}) {
        SCOPED_TRACE(shape);
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"Straight on", "DejaVuSans", 24.0);
        set(*layer, TXTextLayout::kPathShapeID, shape);
        KWRect<double> bounds;
        layer->getTypographicBounds(&bounds, QVRenderState(kCMTimeZero), true, false);
        ASSERT_GT(bounds.width, 50.0);
        ASSERT_FALSE(layer->isPathInitialized());
        ASSERT_FALSE(layer->isTextPathModified());
        layer->setLayoutMethod(TXTextLayout::kLayoutPath);
        EXPECT_TRUE(layer->isPathInitialized());
        EXPECT_TRUE(layer->isTextPathModified());

        // Points set already: the path and the mark stay.
        layer->setTextPathModified(false);
        layer->setLayoutMethod(TXTextLayout::kLayoutType);
        layer->setLayoutMethod(TXTextLayout::kLayoutPath);
        EXPECT_FALSE(layer->isTextPathModified());
    }
    // The line is as long as the text.
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"Straight on", "DejaVuSans", 24.0);
    KWRect<double> bounds;
    layer->getTypographicBounds(&bounds, QVRenderState(kCMTimeZero), true, false);
    layer->setLayoutMethod(TXTextLayout::kLayoutPath);
    EXPECT_NEAR(layer->getPathLength(kCMTimeZero), bounds.width, 1e-6);
}

// Any method value past the last acts as the path method; text without
// width gets a path of 300.
TEST_F(TXTextLayoutPathTest, OtherMethodValuesActAsThePathAndTextWithoutWidthGetsADefaultPath)
{
    // A method value past the last acts as the path method.
    std::unique_ptr<TXTextLayout> other = laidOutLayer(u"Straight on", "DejaVuSans", 24.0);
    ASSERT_FALSE(other->isPathInitialized());
    other->setLayoutMethod(7);
    EXPECT_TRUE(other->isPathInitialized());
    EXPECT_TRUE(other->isTextPathModified());

    std::unique_ptr<TXTextLayout> blank = laidOutLayer(u"\n", "DejaVuSans", 24.0);
    KWRect<double> none;
    blank->getTypographicBounds(&none, QVRenderState(kCMTimeZero), true, false);
    ASSERT_LT(std::abs(none.width), 1e-7);
    blank->setLayoutMethod(TXTextLayout::kLayoutPath);
    EXPECT_NEAR(blank->getPathLength(kCMTimeZero), 300.0, 1e-6);
}

// The path layout itself runs for the path method only: under any other
// method value it neither builds the splines nor moves a glyph, even when
// called directly (as text input does); under the path method the same
// call carries the glyphs onto the circle.
TEST_F(TXTextLayoutPathTest, ThePathLayoutLeavesGlyphsAloneUnderAnyOtherMethod)
{
    for (const int method : {0, 1, 3, 4, 7, 2}) {
        SCOPED_TRACE(method);
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"Round about", "DejaVuSans", 24.0);
        set(*layer, TXTextLayout::kPathShapeID, 2);
        set2D(*layer, TXTextLayout::kCircleRadiusID, 150.0, 150.0);
        set(*layer, TXTextLayout::kLayoutMethodID, method);
        ASSERT_EQ(layer->getLayoutMethod(), method);
        ASSERT_FALSE(layer->isPathInitialized());
        std::vector<KWVector3<double>> before;
        for (const auto& glyph : layer->getTextObjects())
            before.push_back(glyph->getPosition(kCMTimeZero));
        layer->performLayoutWithPath(kCMTimeZero);
        double moved = 0.0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const KWVector3<double> p = layer->getTextObjects()[i]->getPosition(kCMTimeZero);
            moved = std::max({moved, std::fabs(p.x - before[i].x), std::fabs(p.y - before[i].y),
                              std::fabs(p.z - before[i].z)});
        }
        if (method == TXTextLayout::kLayoutPath) {
            EXPECT_TRUE(layer->isPathInitialized());
            EXPECT_GT(moved, 10.0) << "on the path the glyphs leave their line";
        } else {
            EXPECT_FALSE(layer->isPathInitialized());
            EXPECT_EQ(moved, 0.0);
        }
    }
}

// On the path a glyph answers its path rotation; once the layer is
// flattened only the turn about z is kept.
TEST_F(TXTextLayoutPathTest, AFlattenedPathLayerKeepsOnlyTheTurnAboutZ)
{
    std::unique_ptr<TXTextLayout> layer = pathLayer(u"Flat", 24.0, 0);
    TXTextObject& glyph = *layer->getTextObjects()[1];
    glyph.setPathRotation(kCMTimeZero, 0.3, 0.4, 0.5);
    struct Row {
        double flatten, x, y;
    };
    for (const Row& row : {Row{0, 0.3, 0.4}, Row{1, 0, 0}}) {
        SCOPED_TRACE(row.flatten);
        set(*layer, TXTextLayout::kFlattenID, row.flatten);
        ASSERT_EQ(layer->isFlattened(), row.flatten != 0);
        double x = -1, y = -1, z = -1;
        glyph.getPathRotation(kCMTimeZero, &x, &y, &z);
        EXPECT_DOUBLE_EQ(x, row.x);
        EXPECT_DOUBLE_EQ(y, row.y);
        EXPECT_DOUBLE_EQ(z, 0.5);
    }
}

// Switching to the path method fits a path that has no points to the text
// as the path method lays it out: a paragraph wrapped in a narrow box runs
// along a line as long as the text's own line, every glyph where the type
// method puts it; vertical text runs down its line in reading order, every
// glyph on the path.
TEST_F(TXTextLayoutPathTest, SwitchingFromAWrappedParagraphOrVerticalTextFitsThePathToTheTextAlongIt)
{
    const char16_t* text = u"Straight on and on and on to the end";
    const std::unique_ptr<TXTextLayout> plain = laidOutLayer(text, "DejaVuSans", 24.0);
    KWRect<double> own;
    plain->getTypographicBounds(&own, QVRenderState(kCMTimeZero), true, false);

    std::unique_ptr<TXTextLayout> wrapped = laidOutLayer(text, "DejaVuSans", 24.0);
    wrapped->setLayoutMethod(TXTextLayout::kLayoutParagraph);
    wrapped->setParagraphBounds(KWRect<double>(0, -300, 120, 300));
    relayOut(*wrapped);
    KWRect<double> box;
    wrapped->getTypographicBounds(&box, QVRenderState(kCMTimeZero), true, false);
    ASSERT_LT(box.width, 0.5 * own.width) << "the paragraph wraps";
    wrapped->setLayoutMethod(TXTextLayout::kLayoutPath);
    wrapped->doLayout(QVRenderState(kCMTimeZero));
    EXPECT_NEAR(wrapped->getPathLength(kCMTimeZero), own.width, 1e-6);
    ASSERT_EQ(wrapped->getTextObjects().size(), plain->getTextObjects().size());
    for (std::size_t i = 0; i < plain->getTextObjects().size(); ++i) {
        const KWVector3<double> want = plain->getTextObjects()[i]->getPosition(kCMTimeZero);
        const KWVector3<double> got = wrapped->getTextObjects()[i]->getPosition(kCMTimeZero);
        EXPECT_NEAR(got.x, want.x, 0.01) << i;
        EXPECT_NEAR(got.y, 0.0, 0.01) << i;
    }

    std::unique_ptr<TXTextLayout> vertical = laidOutLayer(text, "DejaVuSans", 24.0);
    vertical->getDirectionChannel().setValue(kCMTimeZero, 1.0);
    relayOut(*vertical);
    vertical->setLayoutMethod(TXTextLayout::kLayoutPath);
    vertical->doLayout(QVRenderState(kCMTimeZero));
    const double length = vertical->getPathLength(kCMTimeZero);
    double above = 1.0;
    for (std::size_t i = 0; i < vertical->getTextObjects().size(); ++i) {
        const KWVector3<double> p = vertical->getTextObjects()[i]->getPosition(kCMTimeZero);
        EXPECT_NEAR(p.x, 0.0, 0.01) << i;
        EXPECT_LT(p.y, above) << i << ": in reading order down the line";
        EXPECT_GT(p.y, -length) << i << ": on the path";
        above = p.y;
    }
}

// Resetting the path folder of a layer in no scene fits the paths again to
// the text at time zero at once, not at the next layout.
TEST_F(TXTextLayoutPathTest, ResettingThePathFolderFitsThePathsToTheText)
{
    std::unique_ptr<TXTextLayout> layer = pathLayer(u"Straight on", 24.0, 0);
    ASSERT_EQ(layer->getScene(), nullptr);
    double width = 0.0;
    for (const LineGlyph& g : line)
        width = std::max(width, g.x + g.advance);
    ASSERT_GT(width, 50.0);
    layer->getPathFolder().reset();
    EXPECT_TRUE(layer->isPathInitialized());
    EXPECT_EQ(layer->getPathNumberOfVertices(), 3u);
    EXPECT_NEAR(layer->getPathLength(kCMTimeZero), width, 1.0);
}

// The default open path is its two ends with its middle put on as a Bezier
// point; a flipped binormal of one of its segments turns the glyphs whose
// centres lie on that segment over about the path (their up onto the other
// side, their direction kept), in place; the other segment's glyphs and
// every place stay as they were.
TEST_F(TXTextLayoutPathTest, AFlippedBinormalTurnsTheGlyphsOfItsSegmentOver)
{
    std::unique_ptr<TXTextLayout> layer = pathLayer(u"Over and out", 24.0, 0);
    auto* line3D = dynamic_cast<QVChannelPosition3D*>(layer->getObjectFolder().getDescendant(TXTextLayout::kLinePathID));
    ASSERT_NE(line3D, nullptr);
    QVChannelPosition3D& path = *line3D;
    const std::vector<QVKeyframe> keys = path.getX().getCurve()->getKeyframes();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1].interpolation, 4u);
    EXPECT_NEAR(keys[1].value, (keys[0].value + keys[2].value) / 2, 1e-9);
    EXPECT_NEAR(keys[1].outTangentTime, 1.0 / 3.0, 1e-9);
    EXPECT_NEAR(keys[1].outTangentValue, (keys[2].value - keys[0].value) / 6, 1e-9);

    const auto turnOf = [&](std::size_t i) {
        double rx = 0, ry = 0, rz = 0;
        layer->getTextObjects()[i]->getPathRotation(kCMTimeZero, &rx, &ry, &rz);
        KWMatrix44Tmpl<double> m;
        m.setTransformation(0, 0, 0, rx, ry, rz, 1, 1, 1, 0, 0, 0, 0, 0, 1.0, kScaleRotateTranslate,
                            kRotationOrderZXY);
        return m;
    };
    std::vector<Placed> before;
    for (std::size_t i = 0; i < layer->getTextObjects().size(); ++i)
        before.push_back(placed(*layer, i));
    // The segment from point 0 to point 1 flipped.
    path.setBinormals(CMTimeMakeWithSeconds(0.5, 262144), 0.0, 0.0, -1.0);
    relayOut(*layer);
    const double middle = path.getSplinePath()->getLength() / 2;
    int flipped = 0, kept = 0;
    for (std::size_t i : inked(*layer)) {
        SCOPED_TRACE(i);
        const Placed got = placed(*layer, i);
        EXPECT_NEAR(got.x, before[i].x, 1e-6);
        EXPECT_NEAR(got.y, before[i].y, 1e-6);
        const KWMatrix44Tmpl<double> m = turnOf(i);
        const bool first = line[i].x + line[i].w / 2 < middle;
        // The glyph's x axis along the path either way, its y axis up or,
        // turned over, down; its z axis with it.
        EXPECT_NEAR(m(0, 0), 1.0, 1e-6);
        EXPECT_NEAR(m(1, 0), 0.0, 1e-6);
        EXPECT_NEAR(m(1, 1), first ? -1.0 : 1.0, 1e-6);
        EXPECT_NEAR(m(2, 2), first ? -1.0 : 1.0, 1e-6);
        (first ? flipped : kept) += 1;
    }
    EXPECT_GT(flipped, 0);
    EXPECT_GT(kept, 0);
    // Flipped back, the glyphs stand as before.
    path.setBinormals(CMTimeMakeWithSeconds(0.5, 262144), 0.0, 0.0, 1.0);
    relayOut(*layer);
    for (std::size_t i : inked(*layer))
        EXPECT_NEAR(turnOf(i)(1, 1), 1.0, 1e-9) << i;
}

TEST_F(TXTextLayoutPathTest, OnTheDefaultLoopTheLeadingEdgesLieOnTheCircle)
{
    std::unique_ptr<TXTextLayout> layer = pathLayer(u"All the way round", 24.0, 1);
    EXPECT_EQ(layer->getPathNumberOfVertices(), 5u) << "four points and the closing one";
    // No scene: the loop takes the smaller side of a 640 × 480 frame.
    const double r = 0.75 * 480 * 0.5;
    // Four Bezier quarters with arms 0.5468 r: within 0.3 % of the circle.
    EXPECT_NEAR(layer->getPathLength(kCMTimeZero), 2 * kPi * r, 2 * kPi * r * 3e-3);
    for (std::size_t i : inked(*layer)) {
        SCOPED_TRACE(i);
        const Placed got = placed(*layer, i);
        EXPECT_NEAR(std::hypot(got.x - r, got.y), r, 0.003 * r);
        // Turned to the tangent at the glyph's centre.
        const double centreTheta = (line[i].x + line[i].w / 2) / r;
        EXPECT_NEAR(angleBetween(got.rz, std::atan2(std::cos(centreTheta), std::sin(centreTheta))), 0.0, 0.01);
    }
    // Emptied, the line path is built again at the next layout.
    set(*layer, TXTextLayout::kPathShapeID, 0);
    layer->deletePathKeypoints();
    EXPECT_FALSE(layer->isPathInitialized());
    relayOut(*layer);
    EXPECT_TRUE(layer->isPathInitialized());
    EXPECT_EQ(layer->getPathNumberOfVertices(), 3u);
}

TEST_F(TXTextLayoutPathTest, FaceCameraStopsTheTurnOnlyForNewLayers)
{
    constexpr double kRadius = 100.0;
    struct Row {
        double version;
        bool faceCamera;
        bool turns;
    };
    const Row rows[] = {{5.0, false, true}, {5.0, true, false}, {3.0, true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "version " << row.version << " face camera " << row.faceCamera);
        std::unique_ptr<TXTextLayout> layer = pathLayer(u"Face", 24.0, 2);
        set2D(*layer, TXTextLayout::kCircleRadiusID, kRadius, kRadius);
        layer->getVersionChannel().setValue(kCMTimeZero, row.version);
        set(*layer, TXTextLayout::kFaceCameraID, row.faceCamera ? 1.0 : 0.0);
        relayOut(*layer);
        const std::size_t last = inked(*layer).back();
        const Placed want = onCircle(kRadius, line[last].x, line[last], row.turns, false);
        const Placed got = placed(*layer, last);
        EXPECT_NEAR(got.x, want.x, 0.05);
        EXPECT_NEAR(got.y, want.y, 0.05);
        EXPECT_NEAR(angleBetween(got.rz, row.turns ? want.rz : 0.0), 0.0, 1e-3);
    }
}

TEST_F(TXTextLayoutPathTest, ASecondLineRunsBesideTheFirst)
{
    constexpr double kRadius = 200.0;
    std::unique_ptr<TXTextLayout> layer = pathLayer(u"One\nTwo", 24.0, 2);
    set2D(*layer, TXTextLayout::kCircleRadiusID, kRadius, kRadius);
    relayOut(*layer);
    bool secondLine = false;
    for (std::size_t i : inked(*layer)) {
        if (line[i].y < -1.0)
            secondLine = true;
        const Placed want = onCircle(kRadius, line[i].x, line[i], true, false);
        const Placed got = placed(*layer, i);
        EXPECT_NEAR(got.x, want.x, 0.05) << i;
        EXPECT_NEAR(got.y, want.y, 0.05) << i;
    }
    EXPECT_TRUE(secondLine) << "the second line sits below the first";
}

TEST_F(TXTextLayoutPathTest, GlyphsFollowAShapeLayersOutline)
{
    QVRotoshape* shape = nullptr;
    TXTextLayout* layer = nullptr;
    ASSERT_NO_FATAL_FAILURE(layerOnASquare(shape, layer));
    // The shape moved: followed with "Align To Shape", else the outline is
    // taken from its start in the layer's own space.
    shape->getPositionChannel().getX().setInitialValue(50.0);
    shape->getPositionChannel().getY().setInitialValue(-20.0);
    set(*layer, TXTextLayout::kPathOffsetID, 0.95);
    for (const bool followShape : {false, true}) {
        SCOPED_TRACE(followShape ? "following the shape" : "from the outline's start");
        set(*layer, TXTextLayout::kPathAlignToShapeID, followShape ? 1.0 : 0.0);
        relayOut(*layer);
        EXPECT_NEAR(layer->getPathLength(kCMTimeZero), 800.0, 1e-6);
        int wrapped = 0;
        for (std::size_t i : inked(*layer)) {
            SCOPED_TRACE(i);
            // Centre distance on the perimeter from the first vertex; the
            // side it falls on gives the point and the direction.
            const double s = line[i].w / 2;
            const double c = std::fmod(0.95 * 800.0 + line[i].x + s, 800.0);
            const int side = static_cast<int>(c / 200.0);
            const double along = c - side * 200.0;
            const double dirs[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
            const double px = kSquare[side][0] + along * dirs[side][0] + (followShape ? 50.0 : 0.0);
            const double py = kSquare[side][1] + along * dirs[side][1] + (followShape ? -20.0 : 0.0);
            const Placed got = placed(*layer, i);
            EXPECT_NEAR(got.x, px - s * dirs[side][0], 1e-6);
            EXPECT_NEAR(got.y, py - s * dirs[side][1], 1e-6);
            EXPECT_NEAR(angleBetween(got.rz, std::atan2(dirs[side][1], dirs[side][0])), 0.0, 1e-9);
            wrapped += side == 0;
        }
        EXPECT_GT(wrapped, 0) << "the text runs on past the outline's start";
    }
}

TEST_F(TXTextLayoutPathTest, ATiltedShapeIsMeasuredFlatWithItsScaleAndShear)
{
    QVRotoshape* shape = nullptr;
    TXTextLayout* layer = nullptr;
    ASSERT_NO_FATAL_FAILURE(layerOnASquare(shape, layer));
    set(*layer, TXTextLayout::kPathAlignToShapeID, 1.0);

    // Tilted about x, the square is measured as it lies before the tilt: its
    // scale counts, and a change of scale is measured again at once.
    shape->getRotationChannel().getX().setValue(kCMTimeZero, 0.6, false);
    struct Row {
        double scaleX, length;
    };
    for (const Row& row : {Row{1, 800}, Row{2, 1200}, Row{3, 1600}, Row{1, 800}}) {
        SCOPED_TRACE(row.scaleX);
        shape->getScaleChannel().getX().setValue(kCMTimeZero, row.scaleX, false);
        relayOut(*layer);
        EXPECT_NEAR(layer->getPathLength(kCMTimeZero), row.length, 1e-6);
    }

    // Sheared too: the flat matrix is the shape's transform with its
    // decomposed rotation replaced by the z turn alone, which keeps the
    // shear (and scale and pixel aspect) however they were composed.
    shape->getShearChannel().getX().setValue(kCMTimeZero, 0.4, false);
    const QVRenderState state(kCMTimeZero);
    QVRenderState unflattened(state);
    unflattened.setIncludeFlattenTransform(false);
    KWMatrix44Tmpl<double> full;
    shape->getTransformMatrix(&full, unflattened);
    KWMatrix44Parameters<double> parts;
    parts.rotationOrder = kRotationOrderZXY;
    ASSERT_TRUE(full.getTransformation(parts));
    ASSERT_GT(std::abs(parts.rotationX), 0.1);
    KWMatrix44Tmpl<double> rotation, turn, flat;
    rotation.rightRotate(parts.rotationX, parts.rotationY, parts.rotationZ, kRotationOrderZXY);
    turn.rightRotate(0.0, 0.0, parts.rotationZ, kRotationOrderZXY);
    KWMatrix44Tmpl<double> inverse;
    ASSERT_TRUE(inverse.invert(rotation, 1e-12));
    flat = full * inverse * turn;
    const double expected = shape->getReparametrizedContourLength(state, true, &flat);
    relayOut(*layer);
    EXPECT_NEAR(layer->getPathLength(kCMTimeZero), expected, 1e-6);
    EXPECT_GT(std::abs(expected - 800.0), 1.0) << "the shear changes the outline's length";
}

// A path's orientation at a distance: the glyph's x axis onto the path's
// direction there, its y axis onto the binormal crossed with it; inside
// turns it round; a path of fewer than two points answers nothing.
TEST_F(TXTextLayoutPathTest, ThePathsOrientationFollowsItsDirectionAndBinormal)
{
    std::unique_ptr<TXTextLayout> layer = pathLayer(u"ab", 24.0, 0);
    auto* line3D = dynamic_cast<QVChannelPosition3D*>(layer->getObjectFolder().getDescendant(TXTextLayout::kLinePathID));
    ASSERT_NE(line3D, nullptr);
    QVChannelPosition3D& path = *line3D;
    QVChannel* components[3] = {&path.getX(), &path.getY(), &path.getZ()};
    for (QVChannel* c : components)
        c->getCurve()->deleteAllKeyframes();
    path.reparametrizeChannel();
    const CMTime middle = CMTimeMakeWithSeconds(0.5, 262144);
    KWVector3<double> up{7, 8, 9}, tangent{7, 8, 9};
    double rx = 5, ry = 5, rz = 5;
    EXPECT_FALSE(path.getOrientations(middle, 10, true, up, false, rx, ry, rz, &tangent));
    EXPECT_EQ(rz, 5);
    EXPECT_EQ(up.x, 7);
    EXPECT_EQ(tangent.x, 7);

    // One straight segment at 45 degrees, (0, 0) to (100, 100).
    for (QVChannel* c : components)
        c->setParametric(true);
    for (int i = 0; i < 2; ++i) {
        path.getX().getCurve()->setKeyframe(CMTimeMakeWithSeconds(i, 262144), 100.0 * i);
        path.getY().getCurve()->setKeyframe(CMTimeMakeWithSeconds(i, 262144), 100.0 * i);
        path.getZ().getCurve()->setKeyframe(CMTimeMakeWithSeconds(i, 262144), 0.0);
    }
    path.reparametrizeChannel();
    const double r = std::sqrt(0.5);
    struct Case {
        const char* name;
        double bz;
        bool inside, alignToText;
        KWVector3<double> x, y; // where the glyph's x and y axes go
    } cases[] = {
        {"along", 1, false, true, {r, r, 0}, {-r, r, 0}},
        {"inside", 1, true, true, {-r, -r, 0}, {r, -r, 0}},
        {"flipped binormal", -1, false, true, {r, r, 0}, {r, -r, 0}},
        {"up left alone", 1, false, false, {r, r, 0}, {-r, r, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path.setBinormals(middle, 0, 0, c.bz);
        up = {0, 1, 0};
        tangent = {};
        rx = ry = rz = 0;
        ASSERT_TRUE(path.getOrientations(middle, 50, c.alignToText, up, c.inside, rx, ry, rz, &tangent));
        // The direction is handed back before inside turns it.
        EXPECT_NEAR(tangent.x, r, 1e-9);
        EXPECT_NEAR(tangent.y, r, 1e-9);
        EXPECT_NEAR(tangent.z, 0, 1e-9);
        KWMatrix44Tmpl<double> m;
        m.setTransformation(0, 0, 0, rx, ry, rz, 1, 1, 1, 0, 0, 0, 0, 0, 1.0, kScaleRotateTranslate,
                            kRotationOrderZXY);
        EXPECT_NEAR(m(0, 0), c.x.x, 1e-9);
        EXPECT_NEAR(m(1, 0), c.x.y, 1e-9);
        EXPECT_NEAR(m(2, 0), c.x.z, 1e-9);
        EXPECT_NEAR(m(0, 1), c.y.x, 1e-9);
        EXPECT_NEAR(m(1, 1), c.y.y, 1e-9);
        EXPECT_NEAR(m(2, 1), c.y.z, 1e-9);
        const KWVector3<double> wantUp = c.alignToText ? c.y : KWVector3<double>{0, 1, 0};
        EXPECT_NEAR(up.x, wantUp.x, 1e-9);
        EXPECT_NEAR(up.y, wantUp.y, 1e-9);
        EXPECT_NEAR(up.z, wantUp.z, 1e-9);
    }
}

// The default paths are parametric: one smooth curve through their points,
// whose new points are Bezier keys; made plain again, a channel's new keys
// are linear.
TEST_F(TXTextLayoutPathTest, TheDefaultPathsAreParametricSplines)
{
    std::unique_ptr<TXTextLayout> layer = pathLayer(u"Round", 24.0, 1);
    ASSERT_GE(layer->getPathNumberOfVertices(), 2u);
    for (const std::uint32_t id : {TXTextLayout::kLinePathID, TXTextLayout::kLoopPathID}) {
        SCOPED_TRACE(id);
        auto* path = dynamic_cast<QVChannelPosition3D*>(layer->getObjectFolder().getDescendant(id));
        ASSERT_NE(path, nullptr);
        for (QVChannel* c : {static_cast<QVChannel*>(&path->getX()), static_cast<QVChannel*>(&path->getY()),
                             static_cast<QVChannel*>(&path->getZ())}) {
            EXPECT_TRUE(c->isSpline());
            EXPECT_FALSE(c->isDiscrete());
            EXPECT_EQ(c->getInterpolation(), kQVInterpolationBezier);
        }
    }
    QVChannelDouble plain(KWString("plain"), nullptr, 1, 0);
    plain.setParametric(true);
    plain.getCurve()->setKeyframe(kCMTimeZero, 1.0);
    plain.setParametric(false);
    EXPECT_FALSE(plain.isSpline());
    EXPECT_EQ(plain.getInterpolation(), kQVInterpolationLinear);
    const std::uint64_t later = plain.getCurve()->setKeyframe(CMTimeMakeWithSeconds(1, 262144), 2.0);
    const std::vector<QVKeyframe> keys = plain.getCurve()->getKeyframes();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].interpolation, kQVInterpolationBezier) << "a key keeps its own interpolation";
    EXPECT_EQ(keys[1].handle, later);
    EXPECT_EQ(keys[1].interpolation, kQVInterpolationLinear);
}

} // namespace txtextlayoutpath_test
