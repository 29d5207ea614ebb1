// The glyph control's shared functions: Euler angles of a rotation (a
// quarter turn about Y gives 90°, never no angle), the glyph objects of a
// grapheme cluster, and a glyph's glyph-map index; controls made and asked
// while render threads lay the layer out.

#include "../TextLayerFixture.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/UI/TXGlyphOSC.h>
#include <Letterloom/UI/TXGlyphOSCObjectDelegate.h>
#include <Letterloom/UI/TXGlyphScale3D.h>

#include <cmtime/CMTime.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWPlane.h>
#include <kernwell/KWPtr.h>

#include <gtest/gtest.h>
#include <ui/Event.h>

#include <algorithm>
#include <cmath>
#include <latch>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace txglyphoscobjectdelegate_test {

class GlyphOSCObjectDelegateTest : public txtest::TextLayerFixture {};

KWQuat<double> about(double ax, double ay, double az, double degrees)
{
    const double half = degrees * std::numbers::pi / 360;
    return KWQuat<double>(std::cos(half), ax * std::sin(half), ay * std::sin(half), az * std::sin(half));
}

TEST_F(GlyphOSCObjectDelegateTest, EulerAnglesOfSingleAxisTurnsIncludingAQuarterTurnAboutY)
{
    struct Case {
        KWQuat<double> q;
        double x, y, z; // degrees
    };
    const Case cases[] = {
        {KWQuat<double>(1, 0, 0, 0), 0, 0, 0},
        {about(1, 0, 0, 30), 30, 0, 0},
        {about(0, 1, 0, 20), 0, 20, 0},
        {about(0, 0, 1, 45), 0, 0, 45},
        {about(0, 1, 0, 90), 0, 90, 0},
        {about(0, 1, 0, -90), 0, -90, 0},
        // Rounding past 1: 2wy of this quarter turn is 1 + 2.2e-16.
        {KWQuat<double>(std::sqrt(0.5) + 1e-16, 0, std::sqrt(0.5) + 1e-16, 0), 0, 90, 0},
    };
    const double toDegrees = 180 / std::numbers::pi;
    for (const Case& c : cases) {
        const KWVector3<double> e = quaternionToEulerXYZ(c.q);
        ASSERT_FALSE(std::isnan(e.x) || std::isnan(e.y) || std::isnan(e.z));
        EXPECT_NEAR(e.x * toDegrees, c.x, 1e-6);
        EXPECT_NEAR(e.y * toDegrees, c.y, 1e-6);
        EXPECT_NEAR(e.z * toDegrees, c.z, 1e-6);
    }
}

TEST_F(GlyphOSCObjectDelegateTest, AClusterGivesItsGlyphsInCharacterOrderAndAGlyphItsMapIndex)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"HOUSE", "DejaVuSans", 100);
    ASSERT_EQ(layer->getTextObjects().size(), 5u);
    TXComposedCharacter cluster;
    cluster.location = 1;
    cluster.length = 3;
    const auto glyphs = GetTextObjectsInGraphemeCluster(*layer, cluster);
    ASSERT_EQ(glyphs.size(), 3u);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_EQ(glyphs[i]->charIndex, 1 + i);
        EXPECT_EQ(GetGlyphMapIndexForTextObject(*glyphs[i]), 1 + i);
    }
    cluster.location = 7; // past the text
    cluster.length = 2;
    EXPECT_TRUE(GetTextObjectsInGraphemeCluster(*layer, cluster).empty());
}

// The point of a glyph's box the 3D scale handles keep fixed: (x min,
// y min, z max) to start with, each face and handle choosing per axis.
TEST_F(GlyphOSCObjectDelegateTest, TheScaleHandlesAnchorAtTheBoxEndsTheirFaceAndHandleChoose)
{
    const KWBox<double> box(-1, 2, -3, 4, -5, 6); // x, y, z: min, max
    struct Case {
        int face, handle;
        const char* ends; // x, y, z: '-' min, '+' max
    };
    const Case cases[] = {
        {0, 0, "--+"}, {0, 1, "+++"}, {0, 2, "-++"}, {0, 4, "+-+"}, {0, 8, "+-+"},
        {1, 2, "+++"}, {1, 3, "+-+"}, {1, 6, "+-+"},
        {2, 1, "+--"}, {2, 2, "---"}, {2, 5, "---"},
        {3, 3, "---"}, {3, 4, "+--"}, {3, 7, "---"},
        {4, 1, "-+-"}, {4, 4, "---"}, {4, 8, "---"},
        {5, 0, "+-+"}, {5, 2, "++-"}, {5, 3, "+--"}, {5, 6, "+--"},
        // Out of range: the start, but face 5 keeps x max.
        {0, -1, "--+"}, {6, 1, "--+"}, {-1, 0, "--+"}, {2, 9, "--+"}, {5, -1, "+-+"}, {5, 9, "+-+"},
    };
    for (const Case& c : cases) {
        const KWVector3<double> a = TXGlyphScale3D::AnchorForFace(box, c.face, c.handle);
        const std::string got = {a.x == box.maxX ? '+' : '-', a.y == box.maxY ? '+' : '-',
                                 a.z == box.maxZ ? '+' : '-'};
        EXPECT_EQ(got, c.ends) << "face " << c.face << " handle " << c.handle;
    }
}

// The control asks for the anchor of its active handle: against the box it
// is given, or the glyph's own volume; its scale tool never scales
// incrementally.
TEST_F(GlyphOSCObjectDelegateTest, TheScaleControlAnchorsItsActiveHandleOnTheGivenBoxOrTheGlyphsVolume)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"HOUSE", "DejaVuSans", 100);
    ASSERT_FALSE(layer->getTextObjects().empty());
    const TXTextObject& glyph = *layer->getTextObjects().front();
    KWBox<double> volume;
    glyph.getBoundingVolumeForOSC(volume, kCMTimeZero);
    ASSERT_FALSE(volume.isEmpty());

    TXGlyphScale3D control(nullptr, nullptr, nullptr, nullptr);
    const KWBox<double> given(10, 20, 30, 40, 50, 60);
    struct Case {
        std::int32_t part;
        int face;
        bool useGiven;
        KWVector3<double> expected;
    };
    const Case cases[] = {
        {HKScale3DImpl::kScaleX, 0, true, {20, 40, 60}},               // face 0, handle 1
        {HKScale3DImpl::kScaleY, 0, true, {10, 40, 60}},               // face 0, handle 2
        {HKScale3DImpl::kScaleUniform, 0, true, {10, 30, 60}},         // face 0, handle 0
        {0, -1, true, {10, 30, 60}},                                   // nothing active
        {HKScale3DImpl::kScaleX, 0, false, {volume.maxX, volume.maxY, volume.maxZ}},
    };
    for (const Case& c : cases) {
        control.setActivePart(c.part);
        EXPECT_EQ(control.activeFace(), c.face);
        double x = 0, y = 0, z = 0;
        control.getAnchor(&x, &y, &z, glyph, c.useGiven ? &given : nullptr);
        EXPECT_EQ(x, c.expected.x) << c.part;
        EXPECT_EQ(y, c.expected.y) << c.part;
        EXPECT_EQ(z, c.expected.z) << c.part;
    }

    const std::unique_ptr<TXGlyphScale3DImpl> impl = TXGlyphScale3D::makeNewScale3DImpl();
    const std::unique_ptr<HKScale3DOSC> tool = impl->makeNewScale3DTool(nullptr, nullptr, nullptr, nullptr);
    const auto* glyphTool = dynamic_cast<const TXGlyphScale3DOSC*>(tool.get());
    ASSERT_NE(glyphTool, nullptr);
    EXPECT_FALSE(glyphTool->scaleIncrementally());
}

// The object the glyph control edits: a text layer, or nothing.
struct GlyphOSCTestObject final : HKObjectDelegate {
    QVObjectManipulator* object = nullptr;
    QVObjectManipulator* getObjectManipulator() override { return object; }
    QVSceneNode* getSceneNode() override { return nullptr; }
    QVChannelBase* getChannel() override { return nullptr; }
};

// Made for a layer whose glyph selection is empty, the control selects the
// focused glyph alone and keeps its frame; a layer without glyphs keeps an
// empty selection; without a text layer the layer questions answer nothing.
TEST_F(GlyphOSCObjectDelegateTest, AGlyphControlStartsOnTheFocusedGlyphAndAnswersItsHooks)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"HOUSE", "DejaVuSans", 100);
    ASSERT_TRUE(layer->getGlyphSelection().empty());
    GlyphOSCTestObject object;
    object.object = layer.get();
    TXGlyphOSC control(nullptr, nullptr, &object, nullptr);
    ASSERT_EQ(layer->getGlyphSelection().size(), 1u);
    EXPECT_EQ(layer->getGlyphSelection().front(), layer->getFocusedGlyph());
    EXPECT_EQ(control.glyphSelectionCopy().size(), 1u);
    EXPECT_EQ(control.currentGlyphOffset(), layer->getFocusedGlyph());
    EXPECT_EQ(control.getGlyphSelectionSize(), 1u);
    const auto glyph = layer->getTextObjectWithIndex(static_cast<unsigned>(layer->getFocusedGlyph()));
    ASSERT_TRUE(glyph);
    ASSERT_EQ(control.startBounds().count(GetGlyphMapIndexForTextObject(*glyph)), 1u);
    EXPECT_EQ(control.startBounds().at(GetGlyphMapIndexForTextObject(*glyph)).width,
              glyph->getTypographicBounds().width);
    EXPECT_TRUE(control.moveTool() && control.rotateTool() && control.scale3D());
    EXPECT_TRUE(control.draggingAxisDefault() == KWVector3<double>(1, 1, 1));
    EXPECT_TRUE(control.drawMultipleSelectionBoxes()); // mode 0 outside a scene
    EXPECT_EQ(control.menuForEvent(ui::Event{}), nullptr);

    // The four-corner channel by attribute: 2 outline, 3 glow, 4 drop shadow, else the face.
    ASSERT_NE(glyph->styleRun, nullptr);
    const std::shared_ptr<TXTextStyle>& style = glyph->styleRun->style;
    const struct {
        unsigned attribute;
        int index;
    } corners[] = {{0, TXTextStyle::kFace},    {1, TXTextStyle::kFace},       {2, TXTextStyle::kOutline},
                   {3, TXTextStyle::kGlow},    {4, TXTextStyle::kDropShadow}, {9, TXTextStyle::kFace}};
    for (const auto& c : corners)
        EXPECT_EQ(control.getFourCornerChannel(&style, c.attribute), &style->getFourCornerChannel(c.index))
            << c.attribute;
    EXPECT_EQ(control.getScaleChannel(&style), &style->getScaleChannel());
    EXPECT_EQ(control.getOffsetChannel(&style), &style->getOffsetChannel());

    // notify: flag 8 (done) wins over 4 (in progress); neither keeps the mark.
    const struct {
        std::uint32_t flags;
        bool before, after;
    } notes[] = {{0x4, false, true}, {0xC, true, false}, {0x8, true, false}, {0x1, true, true}, {0x0, false, false}};
    for (const auto& n : notes) {
        control.notify(n.before ? 0x4 : 0x8);
        control.notify(n.flags);
        EXPECT_EQ(control.isChanDelta(), n.after) << n.flags;
    }

    std::unique_ptr<TXTextLayout> empty = laidOutLayer(u"", "DejaVuSans", 100);
    object.object = empty.get();
    TXGlyphOSC none(nullptr, nullptr, &object, nullptr);
    EXPECT_TRUE(empty->getGlyphSelection().empty());
    EXPECT_EQ(none.glyphSelectionCopy().size(), 0u);

    object.object = nullptr;
    TXGlyphOSC nothing(nullptr, nullptr, &object, nullptr);
    EXPECT_EQ(nothing.getGlyphSelectionSize(), 0u);
    EXPECT_FALSE(nothing.scaleAffectsLayout());
    EXPECT_EQ(nothing.getElement(), nullptr);
}

struct GlyphOSCAnchorProbe final : TXGlyphOSC {
    using TXGlyphOSC::TXGlyphOSC;
    void setStartBounds(std::uint32_t k, const KWRect<double>& r) { (*_textObjectStartBounds)[k] = r; }
};

// A frame handle scales about the opposite side of the glyph's start
// bounds; the 3D tools' arrows and rings give their axis.
TEST_F(GlyphOSCObjectDelegateTest, HandlesScaleAboutTheOppositeSideAndToolPartsGiveTheirAxis)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"HOUSE", "DejaVuSans", 100);
    GlyphOSCTestObject object;
    object.object = layer.get();
    GlyphOSCAnchorProbe control(nullptr, nullptr, &object, nullptr);
    TXTextObject& glyph = *layer->getTextObjects().at(2);
    control.setStartBounds(GetGlyphMapIndexForTextObject(glyph), KWRect<double>(10, 20, 30, 40));
    const double kUnset = -7;
    const struct {
        std::int32_t part;
        double x, y;
    } anchors[] = {{1, 40, 20}, {2, 0, 20}, {3, 10, 20},   {4, 10, 0},          {5, 10, 60},
                   {6, 0, 60},  {7, 40, 60}, {8, 40, 0}, {9, kUnset, kUnset}, {0, kUnset, kUnset}};
    for (const auto& a : anchors) {
        control.setMActivePart(a.part);
        double x = kUnset, y = kUnset, z = kUnset;
        control.getAnchor(&x, &y, &z, glyph, false);
        EXPECT_EQ(x, a.x) << a.part;
        EXPECT_EQ(y, a.y) << a.part;
        EXPECT_EQ(z, kUnset) << a.part;
    }

    const struct {
        std::int32_t part;
        KWVector3<double> axis;
    } axes[] = {{103, {1, 0, 0}}, {202, {1, 0, 0}}, {104, {0, 1, 0}}, {203, {0, 1, 0}},
                {105, {0, 0, 1}}, {204, {0, 0, 1}}, {102, {1, 1, 1}}, {4, {1, 1, 1}}};
    for (const auto& a : axes) {
        control.setActivePart(a.part);
        const KWVector3<double> axis = control.getDraggingAxis();
        EXPECT_TRUE(axis.x == a.axis.x && axis.y == a.axis.y && axis.z == a.axis.z) << a.part;
    }

    // A glyph never seen before gets an empty start box, the same entry each time.
    const TXTextObject& other = *layer->getTextObjects().at(4);
    KWBox<double>& box = control.startBox(other);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(&control.startBox(other), &box);
}

struct GlyphOSCFactorProbe final : TXGlyphOSC {
    using TXGlyphOSC::TXGlyphOSC;
    void setStart(const KWRect<double>& bounds, double px, double py)
    {
        *_startBounds = bounds;
        _startPivotX = px, _startPivotY = py;
        *_thisTextObjectStartTransformMatrix = KWMatrix44Tmpl<double>();
    }
    void setPointer(double x, double y) { _mouseX = x, _mouseY = y; }
};

// A handle's scale factors from the pointer in the glyph's start space:
// the opposite side fixed, with Option the pivot; past the fixed side the
// factor turns negative; Shift makes a corner's factors the larger
// magnitude and an edge middle's both alike.
TEST_F(GlyphOSCObjectDelegateTest, AHandlesFactorsComeFromThePointerAndItsFixedSide)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"HOUSE", "DejaVuSans", 100);
    GlyphOSCTestObject object;
    object.object = layer.get();
    GlyphOSCFactorProbe control(nullptr, nullptr, &object, nullptr);
    control.setStart(KWRect<double>(0, 0, 10, 20), 5, 10);
    TXTextObject& glyph = *layer->getTextObjects().at(0);
    const struct {
        std::int32_t part;
        double x, y;
        bool option, shift;
        double sx, sy;
    } cases[] = {
        {4, 15, 10, false, false, 1.5, 1},  // right middle: the left side stays
        {4, 15, 10, true, false, 2, 1},     // with Option about the pivot: (15 − 5) / (10 − 5)
        {7, 15, 30, false, false, -0.5, -0.5}, // bottom left past the top right corner: mirrored
        {3, 12, -10, false, true, 1.2, -1.2},  // corner with Shift: the larger magnitude, signs kept
        {6, 5, 4, false, true, 0.8, 0.8},      // bottom middle with Shift: sx follows sy
        {8, -5, 0, false, true, 1.5, 1.5},     // left middle with Shift: sy follows sx
        {2, 5, 20, false, false, 1, 1},        // the top middle at its start: no change
    };
    for (const auto& c : cases) {
        control.setMActivePart(c.part);
        control.setPointer(c.x, c.y);
        double sx = 0, sy = 0;
        control.handleScaleFactors(glyph, c.option, c.shift, sx, sy);
        EXPECT_NEAR(sx, c.sx, 1e-9) << c.part << " " << c.x << " " << c.y;
        EXPECT_NEAR(sy, c.sy, 1e-9) << c.part << " " << c.x << " " << c.y;
    }
}

// The near plane cuts a glyph's outline in the glyph's own space: checked
// in world space, where the camera's plane lies, through the glyph's matrix.
TEST_F(GlyphOSCObjectDelegateTest, TheNearPlaneCutsAGlyphOutlineCrossingIt)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"HOUSE", "DejaVuSans", 100);
    GlyphOSCTestObject object;
    object.object = layer.get();
    TXGlyphOSC control(nullptr, nullptr, &object, nullptr);
    const TXTextObject& glyph = *layer->getTextObjects().at(1);
    const QVRenderState state(kCMTimeZero);
    const std::vector<KWVector2<double>> square = {{-5000, -50}, {5000, -50}, {5000, 50}, {-5000, 50}};

    // Without a camera every edge is whole and visible.
    std::vector<KWVector2<double>> edges;
    std::vector<bool> visible;
    control.clipOutline(glyph, nullptr, state, square.data(), 4, edges, visible);
    ASSERT_EQ(visible, std::vector<bool>(4, true));
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(edges[2 * i] == square[i]);
        EXPECT_TRUE(edges[2 * i + 1] == square[(i + 1) % 4]);
    }

    // A camera turned a quarter about Y: its near plane stands across the glyph's x axis.
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setRotation(KWQuat<double>(std::sqrt(0.5), 0, std::sqrt(0.5), 0));
    KWPlane<double> plane;
    ASSERT_TRUE(camera->getNearClip(&plane));
    KWMatrix44Tmpl<double> m;
    control.getTransformMatrix(m, glyph, QVRenderParams(state), false);
    const auto distance = [&](const KWVector2<double>& p) {
        double w[4];
        for (int r = 0; r < 4; ++r)
            w[r] = m(r, 0) * p.x + m(r, 1) * p.y + m(r, 3);
        const KWVector3<double> world(w[0] / w[3], w[1] / w[3], w[2] / w[3]);
        return plane.normal.dot(world - plane.point) / plane.normal.length();
    };
    control.clipOutline(glyph, camera.get(), state, square.data(), 4, edges, visible);
    ASSERT_EQ(visible.size(), 4u);
    ASSERT_EQ(edges.size(), 8u);
    // One side edge is wholly in front, the other wholly behind; the long
    // edges cross and end on the plane.
    const bool rightKept = distance(square[1]) > 0;
    EXPECT_NE(rightKept, distance(square[0]) > 0);
    EXPECT_EQ(visible[1], rightKept);
    EXPECT_EQ(visible[3], !rightKept);
    for (std::size_t i : {std::size_t(0), std::size_t(2)}) {
        ASSERT_TRUE(visible[i]);
        EXPECT_GE(distance(edges[2 * i]), -1e-6);
        EXPECT_GE(distance(edges[2 * i + 1]), -1e-6);
        EXPECT_NEAR(std::min(std::abs(distance(edges[2 * i])), std::abs(distance(edges[2 * i + 1]))), 0, 1e-6);
    }

    std::vector<bool> pointsVisible;
    control.clipPoints(glyph, camera.get(), state, {{-5000, 0, 0}, {5000, 0, 0}}, pointsVisible);
    EXPECT_EQ(pointsVisible, (std::vector<bool>{!rightKept, rightKept}));
}

// A glyph control is made for a text layer with glyphs that neither
// scrolls nor crawls.
TEST_F(GlyphOSCObjectDelegateTest, TheGlyphControlRefusesScrollAndCrawlLayersAndLayersWithoutGlyphs)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"HOUSE", "DejaVuSans", 100);
    const struct {
        int method;
        bool valid;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, false}};
    for (const auto& c : cases) {
        layer->setLayoutMethod(c.method);
        EXPECT_EQ(TXGlyphOSC::validate(layer->getRootChannel()), c.valid) << c.method;
    }
    std::unique_ptr<TXTextLayout> empty = laidOutLayer(u"", "DejaVuSans", 100);
    EXPECT_FALSE(TXGlyphOSC::validate(empty->getRootChannel()));
}

// Render threads lay the layer out again and again (as each frame's render
// does) while the canvas asks whether a glyph control fits the layer and
// makes one: the control reads the glyphs the last layout left under the
// layer's lock, so every answer is the one an idle layer gives.
TEST_F(GlyphOSCObjectDelegateTest, ControlsAreMadeAndAskedWhileRenderThreadsLayTheLayerOut)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"HOUSE and\nGARDEN", "DejaVuSans", 60);
    GlyphOSCTestObject object;
    object.object = layer.get();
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
    int refused = 0, unselected = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (!TXGlyphOSC::validate(layer->getRootChannel()))
            ++refused;
        layer->clearGlyphSelection();
        TXGlyphOSC control(nullptr, nullptr, &object, nullptr);
        if (control.getGlyphSelectionSize() != 1)
            ++unselected;
    }
    for (std::thread& t : renderers)
        t.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(unselected, 0);
}

} // namespace txglyphoscobjectdelegate_test
