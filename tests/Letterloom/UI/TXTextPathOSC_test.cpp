// The canvas control of text on a path: which channel it edits for each
// path shape, the ellipse, rectangle and wave it draws and their handles,
// picking and dragging the wave's points (also far from the origin),
// adding control points, flipping their normals and the point menu.

#include "TextToolFixture.h"
#include "support/GLBlendChecks.h"
#include "support/GLRecorder.h"
#include "../../Talvex/CompositorObject/ElementTestSupport.h"

#include <Letterloom/UI/TXTextPathOSC.h>

#include <Letterloom/TXTextInput.h>

#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <handlewick/HKMotionPathBase.h>
#include <handlewick/HKOnScreenControl.h>
#include <handlewick/HKPicking.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>
#include <paramlink/QVSplinePath.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <ui/Menu.h>
#include <ui/Responder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace txtextpathosc_test {

class TXTextPathOSCTest : public texttooltest::TextToolFixture {
protected:
    void SetUp() override
    {
        TextToolFixture::SetUp();
        click(0, 0);
        type("Path");
        layer = tool->text();
        ASSERT_NE(layer, nullptr);
        layer->setLayoutMethod(2);
        endEvent();
        undo().removeAllActions();
        std::string why;
        ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
        gl = Rasterine::makeSharedContext();
        ASSERT_TRUE(gl->makeCurrent());
        HKSetPickMode(HKPickMode::cpu);
    }
    void TearDown() override
    {
        HKSetPickMode(HKPickMode::automatic);
        control.reset();
        if (gl) {
            Rasterine::Context::clearCurrent();
            gl.reset();
        }
        TextToolFixture::TearDown();
    }
    void make(unsigned shape)
    {
        layer->setPathShape(shape);
        control = std::make_unique<TXTextPathOSC>(viewer.get(), viewer.get(), nullptr, layer->getRootChannel());
        control->setNewObjectDelegateForSceneNode(layer);
        control->setViewerView(viewer.get());
    }
    QVChannel2D& pair(QVChannelBase* channel)
    {
        auto* c = dynamic_cast<QVChannel2D*>(channel);
        EXPECT_NE(c, nullptr);
        return *c;
    }
    QVChannelDouble& real(QVChannelBase* channel)
    {
        auto* c = dynamic_cast<QVChannelDouble*>(channel);
        EXPECT_NE(c, nullptr);
        return *c;
    }
    /// The film point of a point of the layer's space, through the layer's
    /// transform and the viewer's world-to-film transform.
    KWVector2<double> film(double x, double y)
    {
        QVRenderState state = viewer->renderState() ? *viewer->renderState() : QVRenderState();
        KWMatrix44Tmpl<double> local, toFilm;
        layer->getTransformMatrix(&local, state);
        viewer->getWorldToFilm(toFilm);
        const KWMatrix44Tmpl<double> m = toFilm * local;
        const double w = m(3, 0) * x + m(3, 1) * y + m(3, 3);
        return {(m(0, 0) * x + m(0, 1) * y + m(0, 3)) / w, (m(1, 0) * x + m(1, 1) * y + m(1, 3)) / w};
    }
    std::vector<QVKeyframe> keys(QVChannel& component) { return component.getCurve()->getKeyframes(); }

    TXTextInput* layer = nullptr;
    std::unique_ptr<TXTextPathOSC> control;
    std::shared_ptr<Rasterine::Context> gl;
};

TEST_F(TXTextPathOSCTest, TheOpenCurveEditsTheLinePathAndEveryOtherShapeTheLoopPath)
{
    for (unsigned shape = 0; shape <= 5; ++shape) {
        make(shape);
        ASSERT_NE(control->getPosition(), nullptr) << shape;
        EXPECT_EQ(control->getShape(), static_cast<int>(shape));
        EXPECT_EQ(control->getPosition()->getID(), shape == 0 ? TXTextLayout::kLinePathID : TXTextLayout::kLoopPathID)
            << shape;
        EXPECT_EQ(control->getPosition(), TXTextPathOSC::positionChannelFor(*layer, static_cast<int>(shape)));
    }
    // A shape changed elsewhere is followed at the next draw.
    make(0);
    layer->setPathShape(3);
    control->draw();
    EXPECT_EQ(control->getPosition(), TXTextPathOSC::positionChannelFor(*layer, 3));
}

TEST_F(TXTextPathOSCTest, TheEllipseAndTheRectangleStartAtTheOriginWithTheirHandlesOnTheRight)
{
    make(2);
    pair(control->getRadiusChan()).setValue(kCMTimeZero, 100, 50);
    std::vector<KWVector3<double>> s;
    EXPECT_FALSE(control->localSamples(kCMTimeZero, s));
    ASSERT_EQ(s.size(), 361u);
    const struct {
        std::size_t i;
        double x, y;
    } onCircle[] = {{0, 0, 0}, {90, 100, 50}, {180, 200, 0}, {270, 100, -50}, {360, 0, 0}};
    for (const auto& p : onCircle) {
        EXPECT_NEAR(s[p.i].x, p.x, 1e-9) << p.i;
        EXPECT_NEAR(s[p.i].y, p.y, 1e-9) << p.i;
    }
    using H = TXTextPathOSC::Handle;
    const std::vector<H> circle = control->handlesAt(kCMTimeZero);
    const H expectedCircle[] = {{9, 8, 100, 50}, {9, 4, 200, 50}, {9, 7, 200, 0}, {9, 5, 200, -50}, {9, 9, 100, -50}};
    ASSERT_EQ(circle.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(circle[i].part, expectedCircle[i].part);
        EXPECT_EQ(circle[i].index, expectedCircle[i].index);
        EXPECT_DOUBLE_EQ(circle[i].x, expectedCircle[i].x);
        EXPECT_DOUBLE_EQ(circle[i].y, expectedCircle[i].y);
    }

    make(3);
    pair(control->getRectSizeChan()).setValue(kCMTimeZero, 400, 200);
    EXPECT_FALSE(control->localSamples(kCMTimeZero, s));
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s.front(), KWVector3<double>(0, 0, 0));
    EXPECT_EQ(s.back(), KWVector3<double>(0, 0, 0));
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& p : s) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(maxX, 400);
    EXPECT_EQ(minY, -100);
    EXPECT_EQ(maxY, 100);
    const std::vector<H> rect = control->handlesAt(kCMTimeZero);
    ASSERT_EQ(rect.size(), 5u);
    EXPECT_EQ(rect[0].part, 10);
    EXPECT_DOUBLE_EQ(rect[1].x, 400);
    EXPECT_DOUBLE_EQ(rect[1].y, 100);
    EXPECT_DOUBLE_EQ(rect[4].x, 200);
    EXPECT_DOUBLE_EQ(rect[4].y, -100);

    // Dragging the top right handle of the ellipse sets both radii.
    control->moveSelected({9, 4}, 300, 80, 0);
    make(2);
    double rx = 0, ry = 0;
    pair(control->getRadiusChan()).getValue(kCMTimeZero, rx, ry);
    EXPECT_DOUBLE_EQ(rx, 150);
    EXPECT_DOUBLE_EQ(ry, 80);
}

// A circle's or rectangle's handle is picked within a square reaching 3
// view units to each side of it (the view shows the film at one unit a
// point here), and not beyond: the pointer's own pick region reaches half
// its side further.
TEST_F(TXTextPathOSCTest, AShapesHandleIsPickedWithinThreeUnitsOfIt)
{
    viewer->getViewerState()->setOSCOptions(2 | 4);
    const double r = 3.0 + HKPicking::kPickRegionPoints / 2;
    struct Offset {
        double dx, dy;
        bool picked;
    } offsets[] = {{0, 0, true},          {r - 0.5, 0, true},      {-(r - 0.5), r - 0.5, true},
                   {0, -(r - 0.5), true}, {r + 0.5, 0, false},     {0, r + 0.5, false},
                   {-(r + 0.5), -1, false}, {2, -(r + 0.5), false}};
    for (const unsigned shape : {2u, 3u}) {
        SCOPED_TRACE(shape);
        make(shape);
        if (shape == 2)
            pair(control->getRadiusChan()).setValue(kCMTimeZero, 100, 50);
        else
            pair(control->getRectSizeChan()).setValue(kCMTimeZero, 200, 100);
        control->draw();
        // The top right handle (2rx, ry) or (w, h/2): clear of the outline.
        const KWVector2<double> handle = film(200, 50);
        for (const Offset& o : offsets) {
            SCOPED_TRACE(::testing::Message() << o.dx << ", " << o.dy);
            const TXTextPathOSC::Item item = TXTextPathOSC::itemOfPickName(static_cast<unsigned>(
                control->hitCheck(at(ui::EventType::leftMouseDown, handle.x + o.dx, handle.y + o.dy))));
            const TXTextPathOSC::Item expected{shape == 2 ? TXTextPathOSC::kCircleHandlePart : TXTextPathOSC::kRectHandlePart, 4};
            EXPECT_EQ(item == expected, o.picked);
        }
    }
}

TEST_F(TXTextPathOSCTest, TheWavesDampingShrinksOrGrowsItTowardsTheEndPoint)
{
    make(4);
    constexpr double A = 50;
    pair(control->getStartPointChan()).setValue(kCMTimeZero, 0, 0);
    pair(control->getEndPointChan()).setValue(kCMTimeZero, 400, 0);
    real(control->getWaveAmplitudeChan()).setValue(kCMTimeZero, A);
    real(control->getWaveFrequencyChan()).setValue(kCMTimeZero, 1.0);
    // A phase of a quarter turn puts a crest at both ends.
    dynamic_cast<QVChannel*>(control->getWavePhaseChan())->setValue(kCMTimeZero, std::numbers::pi / 2);
    const struct {
        double damping, atStart, atEnd;
    } cases[] = {{-2, A * std::exp(-2.0), A}, {2, A, A * std::exp(-2.0)}, {0, A, A}};
    for (const auto& c : cases) {
        real(control->getWaveDampingChan()).setValue(kCMTimeZero, c.damping);
        std::vector<KWVector3<double>> s;
        control->localSamples(kCMTimeZero, s);
        ASSERT_EQ(s.size(), 361u);
        EXPECT_NEAR(s.front().y, c.atStart, 1e-9) << c.damping;
        EXPECT_NEAR(s.back().y, c.atEnd, 1e-9) << c.damping;
        EXPECT_NEAR(s.back().x, 400, 1e-9);
    }
    // Start and end together: no wave.
    pair(control->getEndPointChan()).setValue(kCMTimeZero, 0, 0);
    std::vector<KWVector3<double>> none;
    control->localSamples(kCMTimeZero, none);
    EXPECT_TRUE(none.empty());
}

// The path, its control polygon and the wave's dotted line are drawn in
// see-through colours: blended over the canvas (which draws its controls
// with blending off), in a saved group that leaves blending off after.
TEST_F(TXTextPathOSCTest, ThePathsSeeThroughLinesBlendAndTheControlLeavesBlendingOff)
{
    for (const unsigned shape : {0u, 4u}) {
        SCOPED_TRACE(shape);
        make(shape);
        if (shape == 4) {
            pair(control->getStartPointChan()).setValue(kCMTimeZero, 0, 0);
            pair(control->getEndPointChan()).setValue(kCMTimeZero, 300, 0);
            real(control->getWaveAmplitudeChan()).setValue(kCMTimeZero, 40);
        }
        plexa::test::GLRecorder recorder;
        control->draw();
        EXPECT_GE(plexa::test::expectSeeThroughBlendedAndRestored(recorder), 1u);
        if (shape == 4) {
            bool dots = false;
            for (const plexa::test::BlendReplay::Primitive& p : plexa::test::replayBlend(recorder).seeThrough())
                dots = dots || (p.mode == Rasterine::GLenums::kLines && p.alpha > 0.85f && p.alpha < 0.95f);
            EXPECT_TRUE(dots) << "the dotted line between the wave's ends, in the kit's stroke colour";
        }
    }
}

// The wave's ends are joined by a dotted line one backing pixel wide:
// dashes of two pixels on and two off along the line from the start to the
// end, in the kit's stroke colour, blended.
TEST_F(TXTextPathOSCTest, TheWavesDottedLineIsTwoPixelsOnAndTwoOff)
{
    make(4);
    pair(control->getStartPointChan()).setValue(kCMTimeZero, 0, 0);
    pair(control->getEndPointChan()).setValue(kCMTimeZero, 300, 0);
    real(control->getWaveAmplitudeChan()).setValue(kCMTimeZero, 40);
    HKDrawingSpace* space = HKDrawingSpaceOf(viewer.get());
    ASSERT_NE(space, nullptr);
    double m[16];
    space->filmToViewGLMatrix(m);
    const double pixels = std::hypot(m[0], m[1]);
    ASSERT_GT(pixels, 0.0);
    const double backing = HKGetBackingScaleFactor();
    plexa::test::GLRecorder recorder;
    control->draw();
    const std::vector<plexa::test::GLRecorder::Primitive> drawn = recorder.primitives();
    const plexa::test::BlendReplay replay = plexa::test::replayBlend(recorder);
    ASSERT_EQ(replay.primitives.size(), drawn.size());
    const plexa::test::GLRecorder::Primitive* dots = nullptr;
    std::size_t dotsIndex = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i].mode == Rasterine::GLenums::kLines && std::abs(replay.primitives[i].alpha - 0.9) < 1e-6) {
            EXPECT_TRUE(replay.primitives[i].blend);
            dots = &drawn[i];
            dotsIndex = i;
        }
    }
    ASSERT_NE(dots, nullptr) << "the dotted line in the kit's stroke colour (alpha 0.9)";
    const std::vector<plexa::test::GLRecorder::Call>& v = dots->vertices;
    ASSERT_GE(v.size(), 8u);
    ASSERT_EQ(v.size() % 2, 0u);
    // In view pixels: every dash but the last two long, each starting four
    // after the one before, all on one line.
    const auto at = [&](std::size_t i) { return KWVector2<double>(v[i].args[0], v[i].args[1]); };
    const KWVector2<double> first = at(0), direction = at(v.size() - 1) - first;
    const double length = std::hypot(direction.x, direction.y);
    ASSERT_GT(length, 0.0);
    for (std::size_t i = 0; i + 2 < v.size(); i += 2) {
        const KWVector2<double> a = at(i), b = at(i + 1), next = at(i + 2);
        EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y) * pixels, 2.0 * backing, 1e-6) << i / 2;
        EXPECT_NEAR(std::hypot(next.x - a.x, next.y - a.y) * pixels, 4.0 * backing, 1e-6) << i / 2;
        const double across = ((a.x - first.x) * direction.y - (a.y - first.y) * direction.x) / length;
        EXPECT_NEAR(across, 0.0, 1e-6) << i / 2;
    }
    // The line width the dashes are drawn with: one backing pixel.
    double width = -1;
    std::size_t begins = 0;
    for (const plexa::test::GLRecorder::Call& c : recorder.calls()) {
        if (c.name == "lineWidth")
            width = c.args[0];
        if (c.name == "begin" && begins++ == dotsIndex)
            break;
    }
    EXPECT_EQ(width, backing);
}

// The path's lines are drawn a backing pixel wide (the kit's path leaves
// the width at the backing scale); the control gives the line state it
// found back, so what draws after it on a display of backing scale 2 keeps
// its own width.
TEST_F(TXTextPathOSCTest, DrawingGivesTheLineWidthItFoundBackOnADisplayOfBackingScaleTwo)
{
    namespace GLe = Rasterine::GLenums;
    const float savedScale = HKGetBackingScaleFactor();
    HKSetBackingScaleFactor(2.0f);
    for (const unsigned shape : {0u, 2u, 4u}) {
        SCOPED_TRACE(shape);
        make(shape);
        if (shape == 4) {
            pair(control->getStartPointChan()).setValue(kCMTimeZero, 0, 0);
            pair(control->getEndPointChan()).setValue(kCMTimeZero, 300, 0);
            real(control->getWaveAmplitudeChan()).setValue(kCMTimeZero, 40);
        }
        // The recorded calls: the lines are drawn two pixels wide.
        {
            plexa::test::GLRecorder recorder;
            control->draw();
            bool wide = false;
            for (const plexa::test::GLRecorder::Call& c : recorder.calls())
                wide = wide || (c.name == "lineWidth" && c.args.at(0) == 2.0);
            EXPECT_TRUE(wide) << "lines a backing pixel wide";
        }
        // The real context: the width it had before is the width after.
        Rasterine::GL calls;
        calls.lineWidth(3.0f);
        control->draw();
        float width = 0;
        calls.getFloatv(GLe::kLineWidth, &width);
        EXPECT_EQ(width, 3.0f);
        calls.lineWidth(1.0f);
    }
    HKSetBackingScaleFactor(savedScale);
}

TEST_F(TXTextPathOSCTest, AWavePointIsPickedByItsIndexAndDraggedWithThePixelAspectRatio)
{
    make(4);
    // Far from the origin and below it: the handle's coordinates are no
    // part of its name.
    pair(control->getStartPointChan()).setValue(kCMTimeZero, 4800, -3000);
    pair(control->getEndPointChan()).setValue(kCMTimeZero, 5000, -3000);
    layer->setTranslation(-5000 + 60, 3000 + 20, 0, kCMTimeZero);
    const KWVector2<double> end = film(5000, -3000);
    ASSERT_NEAR(end.x, 60, 1e-6);
    ASSERT_NEAR(end.y, 20, 1e-6);
    control->draw();
    control->mouseDown(at(ui::EventType::leftMouseDown, end.x, end.y));
    ASSERT_EQ(control->getSelection().size(), 1u);
    EXPECT_EQ(control->getSelection().front(), (TXTextPathOSC::Item{TXTextPathOSC::kWaveEndPart, 1}));
    ASSERT_EQ(control->drawnHandles().size(), 2u);
    EXPECT_EQ(control->drawnHandles()[1].x, 5000);
    EXPECT_EQ(control->drawnHandles()[1].y, -3000);

    const KWVector2<double> to = film(5040, -3030);
    control->mouseDragged(at(ui::EventType::leftMouseDragged, to.x, to.y));
    control->mouseUp(at(ui::EventType::leftMouseUp, to.x, to.y));
    double x = 0, y = 0;
    pair(control->getEndPointChan()).getValue(kCMTimeZero, x, y);
    EXPECT_NEAR(x, 5040 * control->getPixelAspectRatio(), 1e-3);
    EXPECT_NEAR(y, -3030, 1e-3);
    EXPECT_TRUE(layer->isTextPathModified());
    endEvent();
    EXPECT_EQ(undo().undoCount(), 1u);

    // With a pixel aspect ratio of 2 the end channel takes twice the x.
    scene()->getSettings().pixelAspectRatio = 2.0;
    control->moveSelected({TXTextPathOSC::kWaveEndPart, 1}, 100, 30, 0);
    pair(control->getEndPointChan()).getValue(kCMTimeZero, x, y);
    EXPECT_DOUBLE_EQ(x, 200);
    EXPECT_DOUBLE_EQ(y, 30);
}

TEST_F(TXTextPathOSCTest, DraggingAHandleKeepsOnlyTheMostRecentTimesGlyphValues)
{
    make(4);
    pair(control->getStartPointChan()).setValue(kCMTimeZero, 0, 0);
    pair(control->getEndPointChan()).setValue(kCMTimeZero, 200, 0);
    TXTimeGlyphPropertiesMap& map = *layer->timeGlyphPropertiesMap();
    for (int i = 0; i < 5; ++i) {
        map.setHash(CMTimeMake(i, 30), KWHash128(0, 0, 0, static_cast<std::uint32_t>(i + 1)));
        map.setPosition(CMTimeMake(i, 30), 0, {double(i), 0, 0});
    }
    ASSERT_EQ(map.recency().size(), 5u);
    control->draw();
    const KWVector2<double> end = film(200, 0);
    control->mouseDown(at(ui::EventType::leftMouseDown, end.x, end.y));
    control->mouseDragged(at(ui::EventType::leftMouseDragged, end.x + 10, end.y));
    control->mouseUp(at(ui::EventType::leftMouseUp, end.x + 10, end.y));
    ASSERT_EQ(map.recency().size(), 1u);
    EXPECT_EQ(CMTimeCompare(map.recency().front(), CMTimeMake(4, 30)), 0);
    // Its values stay readable but its hash goes: the next pass at that
    // time lays the glyphs out again.
    EXPECT_EQ(map.getHash(CMTimeMake(4, 30)), KWHash128());
    EXPECT_TRUE(map.hasGlyphMap(CMTimeMake(4, 30)));
    EXPECT_FALSE(map.hasGlyphMap(CMTimeMake(0, 30)));
    EXPECT_EQ(map.getHash(CMTimeMake(0, 30)), KWHash128());
}

TEST_F(TXTextPathOSCTest, AddingAControlPointMovesTheLayerAtTimeZeroAndInsertsAKeyElsewhere)
{
    make(0);
    ASSERT_GE(layer->getPathNumberOfVertices(), 2u);
    QVChannelPosition3D& path = *control->getPositionChannel();
    const std::size_t before = keys(path.getX()).size();
    const double vx = keys(path.getX()).front().value, vy = keys(path.getY()).front().value;
    double tx = 0, ty = 0, tz = 0;
    layer->getTranslation(&tx, &ty, &tz, kCMTimeZero);

    std::uint64_t hx = 99, hy = 99, hz = 99;
    control->addVertexAtTime(kCMTimeZero, 30, 40, 0, &hx, &hy, &hz);
    EXPECT_EQ(keys(path.getX()).size(), before);
    // No key made, none handed back.
    EXPECT_EQ(hx, 0u);
    EXPECT_EQ(hy, 0u);
    EXPECT_EQ(hz, 0u);
    double nx = 0, ny = 0, nz = 0;
    layer->getTranslation(&nx, &ny, &nz, kCMTimeZero);
    EXPECT_DOUBLE_EQ(nx, 30 - vx + tx);
    EXPECT_DOUBLE_EQ(ny, 40 - vy + ty);

    // The point clicked on the curve at parameter 0.5.
    double px = 0, py = 0, pz = 0;
    path.getSplinePath()->getPoint(0.5, px, py, pz);
    control->addVertexAtTime(CMTimeMakeWithSeconds(0.5, 262144), px, py, pz, &hx, &hy, &hz);
    ASSERT_EQ(keys(path.getX()).size(), before + 1);
    const QVKeyframe x1 = keys(path.getX())[1], y1 = keys(path.getY())[1], z1 = keys(path.getZ())[1];
    // The new point's keys are handed back.
    EXPECT_EQ(hx, x1.handle);
    EXPECT_EQ(hy, y1.handle);
    EXPECT_EQ(hz, z1.handle);
    EXPECT_EQ(x1.normal, 0.0);
    EXPECT_EQ(y1.normal, 1.0);
    EXPECT_EQ(z1.normal, 0.0);
    // The new point lies where it was put; every point stays at the
    // parameter of its place.
    EXPECT_DOUBLE_EQ(x1.value, px);
    EXPECT_DOUBLE_EQ(y1.value, py);
    for (std::size_t i = 0; i < keys(path.getX()).size(); ++i)
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(keys(path.getX())[i].time), static_cast<double>(i));
}

TEST_F(TXTextPathOSCTest, FlippingAPointsNormalTwiceGivesItBackAndThePointMenuEndsWithTheFlip)
{
    make(0);
    ASSERT_GE(layer->getPathNumberOfVertices(), 2u);
    control->addVertexAtTime(CMTimeMakeWithSeconds(0.5, 262144), 0, 0, 0);
    QVChannelPosition3D& path = *control->getPositionChannel();
    control->setSelection({{TXTextPathOSC::kControlPointPart, 1}});
    control->flipPointNormal();
    EXPECT_EQ(keys(path.getY())[1].normal, -1.0);
    EXPECT_EQ(keys(path.getX())[1].normal, 0.0);

    const std::shared_ptr<ui::Menu> menu = control->buildPointMenu();
    ASSERT_GE(menu->items().size(), 2u);
    const auto& items = menu->items();
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());
    const ui::MenuItem& flip = *items.back();
    EXPECT_EQ(flip.title(), "Flip Normal");
    EXPECT_EQ(flip.command(), "flipPointNormal:");
    EXPECT_TRUE(flip.isEnabled());
    ASSERT_NE(flip.target(), nullptr);
    EXPECT_TRUE(flip.target()->perform(flip.command(), nullptr));
    EXPECT_EQ(keys(path.getY())[1].normal, 1.0);
    // Handed back, the menu's flip item is enabled whatever it was.
    menu->items().back()->setEnabled(false);
    EXPECT_TRUE(control->returnPointMenu(menu)->items().back()->isEnabled());
}

// The curve menu, opened on the path between two points, flips the
// binormal of the segment under it in one undo step; undo and redo flip it
// back and again, and the segments beside it keep theirs.
TEST_F(TXTextPathOSCTest, TheCurveMenuFlipsTheBinormalOfTheSegmentItWasOpenedOn)
{
    make(0);
    ASSERT_GE(layer->getPathNumberOfVertices(), 2u);
    QVChannelPosition3D& path = *control->getPositionChannel();
    ASSERT_GE(path.getX().getNumberOfKeyframes(), 2u);
    double px = 0, py = 0, pz = 0;
    path.getSplinePath()->getPoint(0.5, px, py, pz);
    const KWVector2<double> on = film(px, py);
    double u = -1;
    ASSERT_TRUE(control->getParameterU(on.x, on.y, u));
    EXPECT_NEAR(u, 0.5, 1e-3);

    control->draw();
    const std::shared_ptr<ui::Menu> menu = control->menuForEvent(at(ui::EventType::rightMouseDown, on.x, on.y));
    ASSERT_NE(menu, nullptr) << "the path is under the pointer";
    ASSERT_GE(menu->items().size(), 2u);
    const auto& items = menu->items();
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());
    const ui::MenuItem& flip = *items.back();
    EXPECT_EQ(flip.title(), "Flip Normal");
    EXPECT_EQ(flip.command(), "flipCurveNormal:");
    ASSERT_NE(flip.target(), nullptr);
    const auto binormalZ = [&](double at) {
        double x = 0, y = 0, z = 0;
        path.getBinormals(CMTimeMakeWithSeconds(at, 262144), x, y, z);
        return z;
    };
    ASSERT_EQ(binormalZ(0.5), 1.0);
    EXPECT_TRUE(flip.target()->perform(flip.command(), nullptr));
    EXPECT_EQ(binormalZ(0.5), -1.0);
    endEvent();
    EXPECT_EQ(undo().undoCount(), 1u);
    EXPECT_EQ(undo().undoActionName(), "Add Vertex");
    undo().undo();
    EXPECT_EQ(binormalZ(0.5), 1.0);
    undo().redo();
    EXPECT_EQ(binormalZ(0.5), -1.0);
    if (path.getX().getNumberOfKeyframes() > 2) {
        EXPECT_EQ(binormalZ(1.5), 1.0);
    }
    // Handed back, the curve menu's flip item is enabled whatever it was.
    menu->items().back()->setEnabled(false);
    EXPECT_TRUE(control->returnCurveMenu(menu)->items().back()->isEnabled());
    // A rectangle's path has no curve parameter: no curve menu.
    make(3);
    EXPECT_FALSE(control->getParameterU(on.x, on.y, u));
}

// The viewer's control mode: the handles are drawn (and picked) with the
// handles bit, the path with the lines bit.
TEST_F(TXTextPathOSCTest, TheViewersControlModeShowsTheHandlesAndThePath)
{
    make(0);
    ASSERT_GE(layer->getPathNumberOfVertices(), 2u);
    QVChannelPosition3D& path = *control->getPositionChannel();
    double px = 0, py = 0, pz = 0;
    path.getSplinePath()->getPoint(0, px, py, pz);
    const KWVector2<double> point = film(px, py);
    path.getSplinePath()->getPoint(0.5, px, py, pz);
    const KWVector2<double> between = film(px, py);
    struct Case {
        std::uint32_t options;
        bool handles, lines;
    } cases[] = {{2 | 4, true, true}, {2, true, false}, {4, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        viewer->getViewerState()->setOSCOptions(c.options);
        control->draw();
        EXPECT_EQ(!control->drawnHandles().empty(), c.handles);
        const TXTextPathOSC::Item handle =
            TXTextPathOSC::itemOfPickName(static_cast<unsigned>(control->hitCheck(at(ui::EventType::leftMouseDown, point.x, point.y))));
        EXPECT_EQ(handle.part == TXTextPathOSC::kControlPointPart, c.handles);
        EXPECT_EQ(control->hitCheck(at(ui::EventType::leftMouseDown, between.x, between.y)) == HKMotionPathBase::kPathPart,
                  c.lines);
    }
    // The ellipse's handles go with its outline, the lines bit.
    make(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        viewer->getViewerState()->setOSCOptions(c.options);
        control->draw();
        EXPECT_EQ(!control->drawnHandles().empty(), c.lines);
    }
}

// A handle drag moves the handle by the pointer's move from the press (not
// to the pointer).
TEST_F(TXTextPathOSCTest, AHandleDragFollowsThePointersMoveFromThePress)
{
    make(4);
    pair(control->getStartPointChan()).setValue(kCMTimeZero, 0, 0);
    pair(control->getEndPointChan()).setValue(kCMTimeZero, 200, 0);
    control->draw();
    const KWVector2<double> end = film(200, 0);
    // A release marks the path as edited, a click without a move as well.
    layer->setTextPathModified(false);
    control->mouseDown(at(ui::EventType::leftMouseDown, end.x + 2, end.y + 1));
    control->mouseUp(at(ui::EventType::leftMouseUp, end.x + 2, end.y + 1));
    EXPECT_TRUE(layer->isTextPathModified());
    // Pressed 2 units off the handle's centre.
    control->mouseDown(at(ui::EventType::leftMouseDown, end.x + 2, end.y + 1));
    ASSERT_EQ(control->getSelection().size(), 1u);
    const KWVector2<double> to = film(230, 20);
    control->mouseDragged(at(ui::EventType::leftMouseDragged, to.x + 2, to.y + 1, 1, ui::kCommandKeyMask));
    control->mouseUp(at(ui::EventType::leftMouseUp, to.x + 2, to.y + 1));
    double x = 0, y = 0;
    pair(control->getEndPointChan()).getValue(kCMTimeZero, x, y);
    EXPECT_NEAR(x, 230 * control->getPixelAspectRatio(), 1e-3);
    EXPECT_NEAR(y, 20, 1e-3);
}

TEST_F(TXTextPathOSCTest, ThePathLayersControlReportsItsPointSelectionToTheTool)
{
    layer->setPathShape(0);
    std::vector<HKOnScreenControl*> controls;
    tool->updateOnScreenControls(controls);
    ASSERT_NE(tool->currentTextPathControl(), nullptr);
    EXPECT_FALSE(tool->textPathSelected());
    tool->currentTextPathControl()->setSelection({{TXTextPathOSC::kControlPointPart, 0}});
    EXPECT_TRUE(tool->textPathSelected());
    tool->clearTextPathSelection();
    EXPECT_FALSE(tool->textPathSelected());
    // Nothing selected in the scene: no point selection counts.
    tool->currentTextPathControl()->setSelection({{TXTextPathOSC::kControlPointPart, 0}});
    scene()->clearSelection();
    EXPECT_FALSE(tool->textPathSelected());
    scene()->selectObject(layer, false, false);
    EXPECT_TRUE(tool->textPathSelected());
    layer->setLayoutMethod(0);
    EXPECT_EQ(tool->currentTextPathControl(), nullptr);
}

// A press on the path's line and a drag move the whole path, one undo step;
// with Shift the move keeps to the axis of its first move until Shift is
// let go.
TEST_F(TXTextPathOSCTest, DraggingThePathsLineMovesTheWholePathAndShiftKeepsToOneAxis)
{
    make(0);
    ASSERT_GE(layer->getPathNumberOfVertices(), 2u);
    QVChannelPosition3D& path = *control->getPositionChannel();
    const auto points = [&] {
        std::vector<std::pair<double, double>> out;
        const std::vector<QVKeyframe> xs = keys(path.getX()), ys = keys(path.getY());
        for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
            out.emplace_back(xs[i].value, ys[i].value);
        return out;
    };
    const std::vector<std::pair<double, double>> start = points();
    double px = 0, py = 0, pz = 0;
    path.getSplinePath()->getPoint(0.5, px, py, pz);
    control->draw();
    const KWVector2<double> press = film(px, py);
    control->mouseDown(at(ui::EventType::leftMouseDown, press.x, press.y));
    EXPECT_TRUE(control->isTranslatingPath());
    EXPECT_TRUE(control->getSelection().empty());

    struct Step {
        double dx, dy;
        bool shift;
        double wantX, wantY;
        int axis;
    } steps[] = {
        {30, 20, false, 30, 20, 0},  // free
        {40, 5, true, 40, 0, 1},     // Shift: the first move is mostly across
        {5, 40, true, 5, 0, 1},      // the axis is kept
        {5, 40, false, 5, 40, 0},    // Shift let go
        {-3, -25, true, 0, -25, 2},  // chosen again, now up and down
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.dx * 1000 + st.dy);
        const KWVector2<double> to = film(px + st.dx, py + st.dy);
        control->mouseDragged(at(ui::EventType::leftMouseDragged, to.x, to.y, 1, st.shift ? ui::kShiftKeyMask : 0));
        EXPECT_EQ(control->constrainedAxis(), st.axis);
        const std::vector<std::pair<double, double>> now = points();
        ASSERT_EQ(now.size(), start.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_NEAR(now[i].first, start[i].first + st.wantX, 1e-6) << i;
            EXPECT_NEAR(now[i].second, start[i].second + st.wantY, 1e-6) << i;
        }
    }
    control->mouseUp(at(ui::EventType::leftMouseUp, press.x, press.y));
    EXPECT_FALSE(control->isTranslatingPath());
    EXPECT_TRUE(layer->isTextPathModified());
    endEvent();
    EXPECT_EQ(undo().undoCount(), 1u);
    undo().undo();
    const std::vector<std::pair<double, double>> back = points();
    ASSERT_EQ(back.size(), start.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_NEAR(back[i].first, start[i].first, 1e-9) << i;
        EXPECT_NEAR(back[i].second, start[i].second, 1e-9) << i;
    }
}

// A Shift drag of a handle keeps to one axis; a control point's move can
// leave the path's first point where it is.
TEST_F(TXTextPathOSCTest, AShiftDragOfAHandleKeepsToOneAxisAndTheFirstPointCanStay)
{
    make(4);
    pair(control->getStartPointChan()).setValue(kCMTimeZero, 0, 0);
    pair(control->getEndPointChan()).setValue(kCMTimeZero, 200, 0);
    control->draw();
    const KWVector2<double> end = film(200, 0);
    control->mouseDown(at(ui::EventType::leftMouseDown, end.x, end.y));
    ASSERT_EQ(control->getSelection().size(), 1u);
    EXPECT_FALSE(control->isTranslatingPath());
    const KWVector2<double> to = film(230, 12);
    // Command keeps snapping out of it.
    control->mouseDragged(at(ui::EventType::leftMouseDragged, to.x, to.y, 1, ui::kShiftKeyMask | ui::kCommandKeyMask));
    control->mouseUp(at(ui::EventType::leftMouseUp, to.x, to.y));
    double x = 0, y = 0;
    pair(control->getEndPointChan()).getValue(kCMTimeZero, x, y);
    EXPECT_NEAR(x, 230, 1e-3);
    EXPECT_NEAR(y, 0, 1e-9);

    make(0);
    ASSERT_GE(layer->getPathNumberOfVertices(), 2u);
    QVChannelPosition3D& path = *control->getPositionChannel();
    const double x0 = keys(path.getX()).front().value;
    control->moveSelected({TXTextPathOSC::kControlPointPart, 0}, x0 + 50, 7, 0, true);
    EXPECT_DOUBLE_EQ(keys(path.getX()).front().value, x0);
    control->moveSelected({TXTextPathOSC::kControlPointPart, 0}, x0 + 50, 7, 0, false);
    EXPECT_DOUBLE_EQ(keys(path.getX()).front().value, x0 + 50);
    EXPECT_DOUBLE_EQ(keys(path.getY()).front().value, 7);
}

// The wave's handles: where their channels put them in the layer's space
// (x over the pixel aspect ratio), turned along the drawn path at its start
// and its end.
TEST_F(TXTextPathOSCTest, TheWavesHandlesSitOverThePixelAspectAndTurnWithThePath)
{
    make(4);
    real(control->getWaveAmplitudeChan()).setValue(kCMTimeZero, 0.0);
    pair(control->getStartPointChan()).setValue(kCMTimeZero, 0, 0);
    pair(control->getEndPointChan()).setValue(kCMTimeZero, 0, 200);
    control->draw();
    const KWVector2<double> a = film(0, 0), b = film(0, 200);
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    ASSERT_GT(length, 0);
    for (const bool atEnd : {false, true}) {
        const KWVector3<double> d = control->directionAtStartOrEndOfPath(atEnd);
        EXPECT_NEAR(d.x, (b.x - a.x) / length, 1e-6) << atEnd;
        EXPECT_NEAR(d.y, (b.y - a.y) / length, 1e-6) << atEnd;
    }
    // A full wave leaves its start across the baseline and comes back in
    // the same way: both ends turn the same, off the baseline.
    real(control->getWaveAmplitudeChan()).setValue(kCMTimeZero, 50.0);
    control->setDirty(true);
    const KWVector3<double> s = control->directionAtStartOrEndOfPath(false), e = control->directionAtStartOrEndOfPath(true);
    EXPECT_NEAR(s.x, e.x, 1e-3);
    EXPECT_NEAR(s.y, e.y, 1e-3);
    EXPECT_GT(std::fabs(s.x * (b.y - a.y) - s.y * (b.x - a.x)) / length, 0.5);

    scene()->getSettings().pixelAspectRatio = 2.0;
    pair(control->getEndPointChan()).setValue(kCMTimeZero, 300, 40);
    const std::vector<TXTextPathOSC::Handle> handles = control->handlesAt(kCMTimeZero);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_DOUBLE_EQ(handles[1].x, 150);
    EXPECT_DOUBLE_EQ(handles[1].y, 40);
    double x = 300, y = 40, z = 0;
    control->inverseConvertPoint(&x, &y, &z);
    control->convertPoint(&x, &y, &z);
    EXPECT_DOUBLE_EQ(x, 300);
    EXPECT_DOUBLE_EQ(y, 40);
    scene()->getSettings().pixelAspectRatio = 1.0;

    // A path drawn through fewer than two points has no direction of its
    // own.
    make(0);
    for (QVChannel* c : {static_cast<QVChannel*>(&control->getPositionChannel()->getX())})
        c->getCurve()->deleteAllKeyframes();
    control->setDirty(true);
    const KWVector3<double> none = control->directionAtStartOrEndOfPath(false);
    EXPECT_EQ(none.x, 1.0);
    EXPECT_EQ(none.y, 0.0);
}

// The images every control shares: the point images of slots 0, 3 and 4 at
// one and two pixels per point, the other slots empty, the shapes' handle
// texture installed in each control.
TEST_F(TXTextPathOSCTest, ThePointImagesAndTheHandleTextureAreSharedByEveryControl)
{
    make(2);
    for (const int slot : {0, 3, 4}) {
        SCOPED_TRACE(slot);
        const std::shared_ptr<HKKeyframeAsset> asset = TXTextPathOSC::getVertexAsset(slot);
        ASSERT_NE(asset, nullptr);
        ASSERT_NE(asset->normal, nullptr);
        ASSERT_NE(asset->selected, nullptr);
        EXPECT_EQ(asset->normal->width(), 9);
        EXPECT_TRUE(asset->selected->hasLevel2x());
        EXPECT_NE(asset->normal->level(0).rgba, asset->selected->level(0).rgba);
    }
    for (const int slot : {1, 2, 5, -1, 6})
        EXPECT_EQ(TXTextPathOSC::getVertexAsset(slot), nullptr) << slot;
    EXPECT_EQ(TXTextPathOSC::getVertexAsset(0), TXTextPathOSC::getVertexAsset(0));
    ASSERT_NE(control->handlesTexture(), nullptr);
    EXPECT_EQ(control->handlesTexture()->width(), 7);
    TXTextPathOSC other(viewer.get(), viewer.get(), nullptr, layer->getRootChannel());
    EXPECT_EQ(other.handlesTexture(), control->handlesTexture());
}

// With points of the path selected a press on the control leaves the text's
// selection (the canvas's text tool selects none); without, it stays.
TEST_F(TXTextPathOSCTest, APressWithPathPointsSelectedLeavesTheTextsSelection)
{
    viewer->setCurrentTool(tool, true);
    tool->doubleClick(layer);
    ASSERT_EQ(tool->text(), layer);
    make(0);
    control->draw();
    const KWVector2<double> away = film(5000, 5000);
    for (const bool pointsSelected : {false, true}) {
        SCOPED_TRACE(pointsSelected);
        layer->setSelection(0, 3);
        control->setSelection(pointsSelected ? std::vector<TXTextPathOSC::Item>{{TXTextPathOSC::kControlPointPart, 0}}
                                             : std::vector<TXTextPathOSC::Item>{});
        control->mouseDown(at(ui::EventType::leftMouseDown, away.x, away.y));
        control->mouseUp(at(ui::EventType::leftMouseUp, away.x, away.y));
        EXPECT_EQ(layer->getSelectionRange().empty(), pointsSelected);
    }
}

// The outline of the shape layer a geometry path follows: in the scene
// through the shape's own transform when the path follows it, else in the
// shape's own space; one more than the samples for a closed shape; none
// without a shape.
TEST_F(TXTextPathOSCTest, TheShapesOutlineSamplesFollowItsTransformWhenThePathDoes)
{
    make(5);
    std::vector<double> x, y, z, t;
    EXPECT_EQ(control->getShapeSamplesX(x, y, z, t), 0);
    auto* shape = dynamic_cast<QVRotoshape*>(
        _app.createSceneNode(elementtest::classOf("QVRotoshape_Factory"), KWString("Square"), 0));
    ASSERT_NE(shape, nullptr);
    scene()->addRootNode(shape);
    const double vertices[4][2] = {{0, 0}, {0, 200}, {200, 200}, {200, 0}};
    for (std::size_t i = 0; i < 4; ++i)
        shape->addVertex(i, vertices[i][0], vertices[i][1]);
    shape->closeCurve();
    shape->getPositionChannel().getX().setInitialValue(50.0);
    shape->getPositionChannel().getY().setInitialValue(-20.0);
    auto* ref = dynamic_cast<QVChanObjectRefWithPicker*>(control->getGeometryChan());
    ASSERT_NE(ref, nullptr);
    ref->setNode(shape);
    auto* follow = dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(TXTextLayout::kPathAlignToShapeID));
    ASSERT_NE(follow, nullptr);
    for (const bool followShape : {false, true}) {
        SCOPED_TRACE(followShape);
        follow->setValue(kCMTimeZero, followShape ? 1.0 : 0.0);
        x.clear(), y.clear(), z.clear(), t.clear();
        const int count = control->getShapeSamplesX(x, y, z, t);
        ASSERT_GE(x.size(), 4u);
        EXPECT_EQ(count, static_cast<int>(x.size()) + 1) << "closed";
        EXPECT_EQ(control->getShapeSamples(x, y, z, t), count);
        const double minX = *std::min_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(count - 1));
        const double minY = *std::min_element(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(count - 1));
        EXPECT_NEAR(minX, followShape ? 50.0 : 0.0, 1e-6);
        EXPECT_NEAR(minY, followShape ? -20.0 : 0.0, 1e-6);
        EXPECT_TRUE(t.empty());
    }
}

} // namespace txtextpathosc_test
