#include <handlewick/HKAnimationPath.h>
#include <handlewick/HKCPUPickRecorder.h>
#include <handlewick/HKChannelPositionGeneratorOSC.h>
#include <handlewick/HKDistort.h>
#include <handlewick/HKMotionPath.h>
#include <handlewick/HKMove3DOSC.h>
#include <handlewick/HKParametricMotionPath.h>
#include <handlewick/HKRotate3DOSC.h>
#include <handlewick/HKScale3DOSC.h>
#include <handlewick/HKOnScreenControl.h>
#include <handlewick/HKPicking.h>
#include <handlewick/HKPoof.h>
#include <handlewick/HKTextTexture.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Event.h>
#include <ui/ImagePainting.h>
#include <ui-offscreen/Offscreen.h>

#include "support/GLBlendChecks.h"
#include "support/GLRecorder.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <memory>
#include <vector>

using namespace Rasterine::GLenums;

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\n";
}

// In these tests the view delegate is the drawing space itself (the
// framework's real view delegate lives above this kit).
class HKViewDelegate : public HKDrawingSpace {
public:
    double zoom = 1.0, panX = 0.0, panY = 0.0;
    int width = 200, height = 100;
    double scale = 1.0;

    void filmToViewGLMatrix(double out[16]) override
    {
        // film (0, 0) at the view centre plus the pan, scaled by the zoom
        for (int i = 0; i < 16; ++i)
            out[i] = (i % 5 == 0) ? 1.0 : 0.0;
        out[0] = out[5] = zoom;
        out[12] = width * 0.5 + panX;
        out[13] = height * 0.5 + panY;
    }
    int drawingPixelWidth() override { return width; }
    int drawingPixelHeight() override { return height; }
    double drawingBackingScale() override { return scale; }
    ui::View* drawingView() override { return nullptr; }
    void eventToViewPixels(const ui::Event& e, double& x, double& y) override
    {
        x = e.locationInWindow.x;
        y = e.locationInWindow.y;
    }
};

namespace {

HKDrawingSpace* resolve(HKViewDelegate* view) { return view; }

/// A control that draws what its test gives it.
class ScriptedControl : public HKOnScreenControl {
public:
    ScriptedControl(HKViewDelegate* view, bool filmSpace) : HKOnScreenControl(nullptr, view, nullptr, nullptr)
    {
        _drawInFilmSpace = filmSpace;
    }
    std::function<void(Rasterine::GL&)> body;
    bool closest = true;
    void draw() override
    {
        Rasterine::GL gl;
        if (body)
            body(gl);
    }
    bool isActivePartClosestObjectPicked() override { return closest; }
};

void quad(Rasterine::GL& gl, double x0, double y0, double x1, double y1, double z = 0.0)
{
    gl.begin(kQuads);
    gl.vertex3d(x0, y0, z);
    gl.vertex3d(x1, y0, z);
    gl.vertex3d(x1, y1, z);
    gl.vertex3d(x0, y1, z);
    gl.end();
}

ui::Event at(double x, double y)
{
    ui::Event e;
    e.type = ui::EventType::mouseMoved;
    e.locationInWindow = ui::Point{x, y};
    return e;
}

class HandlewickTest : public plexa::test::GLContextTest {
protected:
    void SetUp() override
    {
        plexa::test::GLContextTest::SetUp();
        Rasterine::GL gl;
        _target = std::make_unique<plexa::test::OffscreenTarget>(gl, view.width, view.height);
        _target->bind(gl);
        HKSetDrawingSpaceResolver(&resolve);
        HKSetPickMode(HKPickMode::automatic);
    }
    void TearDown() override
    {
        HKSetPickMode(HKPickMode::automatic);
        if (Rasterine::currentContext())
            _target.reset();
        plexa::test::GLContextTest::TearDown();
    }

    std::int32_t pickWith(HKOnScreenControl& c, double x, double y, HKPickMode mode)
    {
        HKSetPickMode(mode);
        const std::int32_t part = c.hitCheck(at(x, y));
        HKSetPickMode(HKPickMode::automatic);
        return part;
    }

    HKViewDelegate view;
    std::unique_ptr<plexa::test::OffscreenTarget> _target;
};

} // namespace

TEST_F(HandlewickTest, SelectionPickingAndTheCPURecorderAgreeOverAGrid)
{
    ScriptedControl control(&view, true);
    control.body = [](Rasterine::GL& gl) {
        HKOnScreenControl::loadName(1);
        quad(gl, -80, -40, -20, 40);   // left block
        HKOnScreenControl::loadName(2);
        quad(gl, 0, -10, 60, 10);      // a bar right of the centre
        HKOnScreenControl::loadName(3);
        gl.begin(kLines);              // a vertical line at film x = 70
        gl.vertex2d(70, -45);
        gl.vertex2d(70, 45);
        gl.end();
        HKOnScreenControl::loadName(4);
        gl.begin(kLineLoop);           // an outline round (−5 .. 5, 25 .. 35)
        gl.vertex2d(-5, 25);
        gl.vertex2d(5, 25);
        gl.vertex2d(5, 35);
        gl.vertex2d(-5, 35);
        gl.end();
    };
    int named = 0;
    for (double y = 2; y < view.height; y += 7)
        for (double x = 2; x < view.width; x += 7) {
            const std::int32_t gl = pickWith(control, x, y, HKPickMode::gl);
            const std::int32_t cpu = pickWith(control, x, y, HKPickMode::cpu);
            ASSERT_EQ(gl, cpu) << "at view pixel (" << x << ", " << y << ")";
            named += gl != 0;
        }
    EXPECT_GT(named, 40);
    // Known places: view = film + (100, 50).
    for (HKPickMode mode : {HKPickMode::gl, HKPickMode::cpu}) {
        EXPECT_EQ(pickWith(control, 50, 50, mode), 1);
        EXPECT_EQ(pickWith(control, 130, 50, mode), 2);
        EXPECT_EQ(pickWith(control, 171, 80, mode), 3);  // 1 pixel off the line: inside the 4-pixel box
        EXPECT_EQ(pickWith(control, 174, 80, mode), 0);  // 4 pixels off: outside
        EXPECT_EQ(pickWith(control, 100, 80, mode), 0);  // inside the outline, on no edge
        EXPECT_EQ(pickWith(control, 105, 80, mode), 4);  // on its right edge
        EXPECT_EQ(pickWith(control, 190, 5, mode), 0);
    }
    EXPECT_EQ(control.getActivePart(), 0);
}

TEST_F(HandlewickTest, OfSeveralHitsTheNearestInDepthWinsUnlessTheControlSaysOtherwise)
{
    ScriptedControl control(&view, false); // view pixels
    control.body = [](Rasterine::GL& gl) {
        HKOnScreenControl::loadName(7);
        quad(gl, 10, 10, 90, 90, -100.0); // nearer (ortho looks down −z: larger z is nearer)
        HKOnScreenControl::loadName(9);
        quad(gl, 10, 10, 90, 90, -500.0);
        HKOnScreenControl::loadName(0); // unnamed drawing names no part
        quad(gl, 0, 0, 200, 100, 900.0);
    };
    for (HKPickMode mode : {HKPickMode::gl, HKPickMode::cpu}) {
        control.closest = true;
        EXPECT_EQ(pickWith(control, 50, 50, mode), 7);
        control.closest = false; // the last named hit
        EXPECT_EQ(pickWith(control, 50, 50, mode), 9);
        EXPECT_EQ(pickWith(control, 150, 50, mode), 0);
    }
}

TEST_F(HandlewickTest, FilmSpaceFollowsTheZoomAndPanAndTheBackingScaleIsSetWhileDrawing)
{
    view.zoom = 2.0;
    view.panX = -30.0;
    float seenScale = 0.0f;
    view.scale = 2.0;
    ScriptedControl control(&view, true);
    control.body = [&](Rasterine::GL& gl) {
        seenScale = HKGetBackingScaleFactor();
        HKOnScreenControl::loadName(5);
        quad(gl, 10, -5, 20, 5); // view x = 70 + 2 · (10 .. 20) = 90 .. 110
    };
    for (HKPickMode mode : {HKPickMode::gl, HKPickMode::cpu}) {
        EXPECT_EQ(pickWith(control, 100, 50, mode), 5);
        EXPECT_EQ(pickWith(control, 80, 50, mode), 0);
    }
    EXPECT_FLOAT_EQ(seenScale, 2.0f);
    EXPECT_FLOAT_EQ(HKGetBackingScaleFactor(), 1.0f); // restored after the pass
    // Rendering goes through the same space.
    seenScale = 0.0f;
    control.renderWithDrawProperties(nullptr);
    EXPECT_FLOAT_EQ(seenScale, 2.0f);
}

TEST_F(HandlewickTest, TheCPURecorderAnswersSelectionModeWithoutAContext)
{
    ScriptedControl control(&view, false);
    bool selecting = false;
    control.body = [&](Rasterine::GL& gl) {
        selecting = HKIsSelecting();
        HKOnScreenControl::loadName(3);
        quad(gl, 0, 0, 10, 10);
    };
    Rasterine::Context::clearCurrent();
    EXPECT_EQ(control.hitCheck(at(5, 5)), 3); // automatic: no context, the CPU recorder
    EXPECT_TRUE(selecting);
    EXPECT_EQ(control.getActivePart(), 3);
    EXPECT_FALSE(HKIsSelecting());
    context().makeCurrent();
}

TEST_F(HandlewickTest, AFullSelectionBufferLosesTheLaterHitsButNotTheEarlierOnes)
{
    ScriptedControl control(&view, false);
    control.body = [](Rasterine::GL& gl) {
        for (unsigned i = 1; i <= 200; ++i) { // 200 records of 4 words > 512
            HKOnScreenControl::loadName(i);
            quad(gl, 0, 0, 200, 100, -static_cast<double>(i));
        }
    };
    for (HKPickMode mode : {HKPickMode::gl, HKPickMode::cpu}) {
        HKSetPickMode(mode);
        Rasterine::GL gl;
        const std::vector<HKPicking::Hit> hits =
            HKPicking::pickHits(control, 50, 50, mode == HKPickMode::cpu);
        HKSetPickMode(HKPickMode::automatic);
        ASSERT_EQ(hits.size(), 128u); // 512 / 4
        EXPECT_EQ(hits.front().names.back(), 1u);
        EXPECT_EQ(hits.back().names.back(), 128u);
    }
}

TEST(HandlewickText, AStringBecomesATextureSizedToItsText)
{
    ui::offscreen::startGui(); // the back-end that paints into images
    ASSERT_TRUE(ui::canPaintIntoImage());
    ui::TextAttributes attrs;
    attrs.font.size = 11;
    attrs.color = ui::Color{1, 1, 1, 1};
    std::unique_ptr<RSDrawableTexture> short1 = HKMakeTextureFromString("10", attrs, 1.0);
    std::unique_ptr<RSDrawableTexture> long1 = HKMakeTextureFromString("1000000", attrs, 1.0);
    std::unique_ptr<RSDrawableTexture> long2 = HKMakeTextureFromString("1000000", attrs, 2.0);
    EXPECT_EQ(short1->width(), 512);
    EXPECT_EQ(short1->height(), 256);
    EXPECT_GT(short1->usedWidth(), 4);
    EXPECT_GT(long1->usedWidth(), short1->usedWidth() * 2);
    EXPECT_NEAR(long2->usedWidth(), 2 * long1->usedWidth(), 4);
    int opaque = 0;
    for (std::size_t i = 3; i < long1->pixels().size(); i += 4)
        opaque += long1->pixels()[i] > 128;
    EXPECT_GT(opaque, 20);
    // Growing for a long text.
    std::unique_ptr<RSDrawableTexture> huge = HKMakeTextureFromString(std::string(200, 'W'), attrs, 1.0);
    EXPECT_GT(huge->width(), 512);
    EXPECT_EQ(huge->usedWidth() <= huge->width(), true);
}

TEST(HandlewickPoof, APuffFadesOutOverAThirdOfASecondAndIsRecorded)
{
    HKClearRecordedPoofs();
    HKPoofAtViewLocation(12, 34, nullptr, true);
    const std::vector<HKPoofRecord> poofs = HKRecordedPoofs();
    ASSERT_EQ(poofs.size(), 1u);
    EXPECT_EQ(poofs[0].x, 12);
    EXPECT_EQ(poofs[0].y, 34);
    EXPECT_DOUBLE_EQ(HKPoofOpacityAt(0.0), 1.0);
    EXPECT_DOUBLE_EQ(HKPoofOpacityAt(0.15), 0.5);
    EXPECT_DOUBLE_EQ(HKPoofOpacityAt(0.3), 0.0);
    EXPECT_DOUBLE_EQ(HKPoofOpacityAt(1.0), 0.0);
    EXPECT_LT(HKPoofRadiusAt(0.0), HKPoofRadiusAt(0.3));
}

TEST_F(HandlewickTest, TheContextAttributesAreTheBlendAndDepthStateControlsExpect)
{
    Rasterine::GL gl;
    gl.enable(Rasterine::GLenums::kDepthTest);
    gl.disable(Rasterine::GLenums::kBlend);
    HKSetBackingScaleFactor(2.0f);
    HKSetContextAttributes();
    HKSetBackingScaleFactor(1.0f);
    EXPECT_TRUE(gl.isEnabled(Rasterine::GLenums::kBlend));
    EXPECT_FALSE(gl.isEnabled(Rasterine::GLenums::kDepthTest));
    EXPECT_FALSE(gl.isEnabled(Rasterine::GLenums::kLineSmooth));
    int src = 0, dst = 0;
    gl.getIntegerv(Rasterine::GLenums::kBlendSrcRGB, &src);
    gl.getIntegerv(Rasterine::GLenums::kBlendDstRGB, &dst);
    EXPECT_EQ(src, static_cast<int>(Rasterine::GLenums::kSrcAlpha));
    EXPECT_EQ(dst, static_cast<int>(Rasterine::GLenums::kOneMinusSrcAlpha));
    float width = 0;
    gl.getFloatv(Rasterine::GLenums::kLineWidth, &width);
    EXPECT_FLOAT_EQ(width, 2.0f);
}

// ---- the kit's ready-made controls ----

namespace {

/// A gizmo frame at the origin with the world's axes, one world unit per
/// view pixel, seen from +z (view pixel = world x, y + (100, 50)).
HKTransformFrame gizmoFrame()
{
    HKTransformFrame info;
    info.worldToView(0, 3) = 100;
    info.worldToView(1, 3) = 50;
    return info;
}

KWRay3<double> downZ(double x, double y) { return KWRay3<double>({x, y, 500.0}, {0.0, 0.0, -1.0}); }

/// Keeps what the kit's hooks were told.
class ScriptedCorners : public HKDistort {
public:
    explicit ScriptedCorners(HKViewDelegate* view) : HKDistort(nullptr, view, nullptr, nullptr) {}
    KWVector2<double> corners[4] = {{-20, -10}, {20, -10}, {20, 10}, {-20, 10}};
    int ended = 0;
    bool getCorners(KWVector2<double> out[4]) override
    {
        for (int i = 0; i < 4; ++i)
            out[i] = corners[i];
        return true;
    }
    void moveCorner(std::int32_t part, const KWVector2<double>& to) override { corners[part - 1] = to; }
    void endCornerMove(std::int32_t) override { ++ended; }
};

class ScriptedPositions : public HKChannelPositionGeneratorOSC {
public:
    explicit ScriptedPositions(HKViewDelegate* view) : HKChannelPositionGeneratorOSC(nullptr, view, nullptr, nullptr)
    {
        addPosition(nullptr);
        addPosition(nullptr);
    }
    // Stored in a space of twice the film's size, about the same origin.
    KWVector2<double> stored[2] = {{-60, 0}, {60, 20}};
    KWVector2<double> generatorToFilm(const KWVector2<double>& p) override { return {p.x / 2, p.y / 2}; }
    KWVector2<double> filmToGenerator(const KWVector2<double>& p) override { return {p.x * 2, p.y * 2}; }
    bool getGeneratorPoint(int i, KWVector2<double>& p) override
    {
        p = stored[i];
        return true;
    }
    void setGeneratorPoint(int i, const KWVector2<double>& p) override { stored[i] = p; }
};

class ScriptedPath : public HKMotionPath {
public:
    explicit ScriptedPath(HKViewDelegate* view) : HKMotionPath(nullptr, view, nullptr, nullptr) {}
    int answer = 0;
    int builds = 0;
    int getShape() override { return 5; } // the outline of a shape
    int getShapeSamples(std::vector<double>& x, std::vector<double>& y, std::vector<double>&,
                        std::vector<double>&) override
    {
        ++builds;
        x = {-40, 0, 40};
        y = {0, 20, 0};
        return answer;
    }
    KWVector3<double> calculateOwnerOffset() override { return {10, 0, 0}; }
    void applyObjectTransform(double* x, double*, double*) override { *x *= 2; }
};

class ScriptedKeys : public HKAnimationPath {
public:
    explicit ScriptedKeys(HKViewDelegate* view) : HKAnimationPath(nullptr, view, nullptr, nullptr) {}
    KWVector3<double> keys[2] = {{-40, 0, 0}, {40, 0, 0}};
    double movedX = 0, movedY = 0;
    bool getAnimationSamples(std::vector<KWVector3<double>>& samples, std::vector<KWVector3<double>>& k) override
    {
        samples = {keys[0], keys[1]};
        k = {keys[0], keys[1]};
        return true;
    }
    std::vector<int> moved;
    void moveKeyframe(int index, double dx, double dy) override
    {
        movedX = dx, movedY = dy;
        moved.push_back(index);
    }
};

ui::Event pressAt(ui::EventType type, double x, double y)
{
    ui::Event e = at(x, y);
    e.type = type;
    e.clickCount = type == ui::EventType::leftMouseDown ? 1 : 0;
    return e;
}

} // namespace

TEST(HandlewickGizmo, TheToolsSeeThroughPartsBlendOverTheCanvasAndGiveItsStateBack)
{
    // The canvas draws its controls with blending off and a window shows
    // the colours as written: the rotate tool's view ring and silhouette and
    // the move tool's plane squares must blend to show see-through.
    const HKTransformFrame info = gizmoFrame();
    const struct {
        const char* tool;
        std::function<void()> draw;
        std::size_t seeThrough;
    } cases[] = {
        {"rotate", [&] { HKRotate3DOSC::drawRotateParts(info, 0); }, 2},
        {"move", [&] { HKMove3DOSC::drawMoveParts(info, 0); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        plexa::test::GLRecorder recorder;
        c.draw();
        EXPECT_EQ(plexa::test::expectSeeThroughBlendedAndRestored(recorder), c.seeThrough);
        plexa::test::expectBlendedInSavedColourState(recorder);
    }
}

TEST(HandlewickGizmo, AMoveFollowsThePointersRayOntoItsAxisOrPlane)
{
    const HKTransformFrame info = gizmoFrame();
    struct Case {
        std::int32_t part;
        double x, y;
        bool met;
        KWVector3<double> point;
    } cases[] = {
        {HKMove3DOSC::kMoveX, 10, 5, true, {10, 0, 0}},  {HKMove3DOSC::kMoveY, 10, 5, true, {0, 5, 0}},
        {HKMove3DOSC::kMoveZ, 10, 5, false, {}},         {HKMove3DOSC::kMoveXY, 10, 5, true, {10, 5, 0}},
        {HKMove3DOSC::kMoveZX, 10, 5, false, {}},        {HKMove3DOSC::kMoveFree, -7, 3, true, {-7, 3, 0}},
        {HKRotate3DOSC::kRotateZ, 10, 5, false, {}},
    };
    for (const Case& c : cases) {
        KWVector3<double> p;
        ASSERT_EQ(HKMove3DOSC::dragPoint(c.part, info, downZ(c.x, c.y), p), c.met) << c.part;
        if (c.met) {
            EXPECT_NEAR(p.x, c.point.x, 1e-9) << c.part;
            EXPECT_NEAR(p.y, c.point.y, 1e-9) << c.part;
            EXPECT_NEAR(p.z, c.point.z, 1e-9) << c.part;
        }
    }
}

TEST(HandlewickGizmo, AMovesDeltaIsBetweenTheTwoRaysAndItsPartsArePickedInTheView)
{
    const HKTransformFrame info = gizmoFrame();
    struct Case {
        std::int32_t part;
        bool met;
        KWVector3<double> delta;
    } cases[] = {
        {HKMove3DOSC::kMoveX, true, {6, 0, 0}},     {HKMove3DOSC::kMoveY, true, {0, -2, 0}},
        {HKMove3DOSC::kMoveXY, true, {6, -2, 0}},   {HKMove3DOSC::kMoveFree, true, {6, -2, 0}},
        {HKMove3DOSC::kMoveZ, false, {}},           {HKMove3DOSC::kMoveZX, false, {}},
    };
    for (const Case& c : cases) {
        KWVector3<double> d(99, 99, 99);
        ASSERT_EQ(HKMove3DOSC::calcDelta(c.part, info, downZ(4, 5), downZ(10, 3), d), c.met) << c.part;
        const KWVector3<double> want = c.met ? c.delta : KWVector3<double>(99, 99, 99);
        EXPECT_NEAR(d.x, want.x, 1e-9) << c.part;
        EXPECT_NEAR(d.y, want.y, 1e-9) << c.part;
        EXPECT_NEAR(d.z, want.z, 1e-9) << c.part;
    }
    // The frame's centre is at view (100, 50); the arrows run 70 pixels
    // along +X and +Y (Z points at the eye and shows as the centre); the XY
    // square spans 16..30 pixels on both axes.
    const struct {
        double x, y;
        std::int32_t part;
    } picks[] = {{100, 50, HKMove3DOSC::kMoveFree}, {104, 53, HKMove3DOSC::kMoveFree}, {150, 51, HKMove3DOSC::kMoveX},
                 {170, 50, HKMove3DOSC::kMoveX},    {99, 110, HKMove3DOSC::kMoveY},    {123, 73, HKMove3DOSC::kMoveXY},
                 {150, 60, 0},                      {200, 50, 0},                      {60, 20, 0}};
    for (const auto& p : picks)
        EXPECT_EQ(HKMove3DOSC::partAtViewPoint(info, p.x, p.y), p.part) << p.x << ", " << p.y;
}

TEST(HandlewickGizmo, TheSphereIsMetInsideItsRadiusAndRingTurnsSnapToFortyFiveDegrees)
{
    HKTransformFrame info = gizmoFrame();
    EXPECT_TRUE(HKRotate3DOSC::hitsSphere(info, downZ(0, 0)));
    EXPECT_TRUE(HKRotate3DOSC::hitsSphere(info, downZ(89, 0)));
    EXPECT_FALSE(HKRotate3DOSC::hitsSphere(info, downZ(91, 0)));
    info.backingScale = 2; // 180 view pixels across the radius
    EXPECT_TRUE(HKRotate3DOSC::hitsSphere(info, downZ(0, 170)));
    info.backingScale = 1;

    const double quarter = std::numbers::pi / 2, eighth = std::numbers::pi / 4;
    struct Case {
        std::int32_t part;
        KWVector3<double> from, to;
        bool snap;
        KWVector3<double> axis;
        double angle;
    } cases[] = {
        {HKRotate3DOSC::kRotateZ, {90, 0, 0}, {0, 90, 0}, false, {0, 0, 1}, quarter},
        {HKRotate3DOSC::kRotateZ, {90, 0, 0}, {0, -90, 0}, false, {0, 0, 1}, -quarter},
        {HKRotate3DOSC::kRotateZ, {90, 0, 0}, {90 * std::cos(0.5236), 90 * std::sin(0.5236), 0}, true, {0, 0, 1}, eighth},
        {HKRotate3DOSC::kRotateZ, {90, 0, 0}, {90 * std::cos(0.35), 90 * std::sin(0.35), 0}, true, {0, 0, 1}, 0},
        {HKRotate3DOSC::kRotateView, {90, 0, 0}, {0, 90, 0}, true, {0, 0, 1}, quarter},
        {HKRotate3DOSC::kRotateFree, {0, 0, 90}, {90, 0, 0}, true, {0, 1, 0}, quarter},
    };
    for (const Case& c : cases) {
        KWVector3<double> axis;
        double angle = 0;
        ASSERT_TRUE(HKRotate3DOSC::turnBetween(c.part, info, c.from, c.to, c.snap, axis, angle)) << c.part;
        EXPECT_NEAR(angle, c.angle, 1e-9) << c.part;
        EXPECT_NEAR(axis.x, c.axis.x, 1e-9) << c.part;
        EXPECT_NEAR(axis.y, c.axis.y, 1e-9) << c.part;
        EXPECT_NEAR(axis.z, c.axis.z, 1e-9) << c.part;
    }
    // A free turn starts where the ray meets the ball, or its silhouette.
    KWVector3<double> p;
    ASSERT_TRUE(HKRotate3DOSC::dragPoint(HKRotate3DOSC::kRotateFree, info, downZ(0, 0), p));
    EXPECT_NEAR(p.z, 90, 1e-9);
    ASSERT_TRUE(HKRotate3DOSC::dragPoint(HKRotate3DOSC::kRotateFree, info, downZ(200, 0), p));
    EXPECT_NEAR(p.x, 90, 1e-9);
    EXPECT_NEAR(p.z, 0, 1e-9);
}

// A control that follows the drag itself. The move tool's increment runs
// along the arrow pressed, in the frame set at the press: with the frame
// the eye's own, X and Y follow the pointer and Z (along the view) gives
// nothing; with the frame turned a quarter about X the Z arrow lies across
// the view and Y along it. Parts that are no arrow give nothing. The
// rotate tool answers the turn since the previous step about the pressed
// ring, snapped over the whole turn, as a quaternion in the element's
// frame; two zero points end the turn.
TEST(HandlewickGizmo, AControlsOwnDragTakesTheArrowsIncrementAndTheRingsTurnStepByStep)
{
    KWMatrix44Tmpl<double> tilted; // frame to eye: a quarter about X
    tilted(1, 1) = 0, tilted(1, 2) = -1, tilted(2, 1) = 1, tilted(2, 2) = 0;
    const auto alongY = [](double x, double z) { return KWRay3<double>({x, 500.0, z}, {0.0, -1.0, 0.0}); };
    struct Case {
        const char* name;
        bool tilt;
        std::int32_t part;
        KWRay3<double> from, to;
        KWVector3<double> delta;
    } cases[] = {
        {"X", false, HKMove3DOSC::kMoveX, downZ(4, 5), downZ(10, 3), {6, 0, 0}},
        {"Y", false, HKMove3DOSC::kMoveY, downZ(4, 5), downZ(10, 3), {0, -2, 0}},
        {"Z along the view", false, HKMove3DOSC::kMoveZ, downZ(4, 5), downZ(10, 3), {0, 0, 0}},
        {"the centre", false, HKMove3DOSC::kMoveFree, downZ(4, 5), downZ(10, 3), {0, 0, 0}},
        {"a plane", false, HKMove3DOSC::kMoveXY, downZ(4, 5), downZ(10, 3), {0, 0, 0}},
        {"tilted Z", true, HKMove3DOSC::kMoveZ, alongY(1, 4), alongY(3, 10), {0, 0, 6}},
        {"tilted Y along the view", true, HKMove3DOSC::kMoveY, alongY(1, 4), alongY(3, 10), {0, 0, 0}},
    };
    HKMove3DOSC move(nullptr, nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        move.setDragDirection(c.tilt ? tilted : KWMatrix44Tmpl<double>(), c.part);
        const KWVector3<double> d = move.calcDelta(c.from, c.to, KWVector3<double>(0, 0, 0));
        EXPECT_NEAR(d.x, c.delta.x, 1e-9);
        EXPECT_NEAR(d.y, c.delta.y, 1e-9);
        EXPECT_NEAR(d.z, c.delta.z, 1e-9);
    }

    const HKTransformFrame info = gizmoFrame();
    HKRotate3DOSC rotate(nullptr, nullptr, nullptr, nullptr);
    const auto onRing = [](double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return downZ(90 * std::cos(a), 90 * std::sin(a));
    };
    const auto angleOf = [](const KWQuat<double>& q) { return 2 * std::acos(std::clamp(q.w, -1.0, 1.0)) * 180 / std::numbers::pi; };
    const KWMatrix44Tmpl<double> none;
    KWQuat<double> c;
    rotate.reset(KWVector3<double>(3, 4, 0), KWVector3<double>(90, 0, 0));
    ASSERT_TRUE(rotate.calcDelta(onRing(60), info, none, false, HKRotate3DOSC::kRotateZ, c));
    EXPECT_NEAR(angleOf(c), 60, 1e-9);
    EXPECT_NEAR(c.z, std::sin(std::numbers::pi / 6), 1e-9);
    ASSERT_TRUE(rotate.calcDelta(onRing(90), info, none, false, HKRotate3DOSC::kRotateZ, c));
    EXPECT_NEAR(angleOf(c), 30, 1e-9) << "since the previous step";
    // Snapped: 30° since the press gives 45°, 35° nothing more, 70° 45° more.
    rotate.reset(KWVector3<double>(3, 4, 0), KWVector3<double>(90, 0, 0));
    for (const auto& [at, step] : {std::pair{30.0, 45.0}, {35.0, 0.0}, {70.0, 45.0}}) {
        ASSERT_TRUE(rotate.calcDelta(onRing(at), info, none, true, HKRotate3DOSC::kRotateZ, c)) << at;
        EXPECT_NEAR(angleOf(c), step, 1e-6) << at;
    }
    // The element turned a quarter about X: the Z ring turns it about its own Y.
    rotate.reset(KWVector3<double>(3, 4, 0), KWVector3<double>(90, 0, 0));
    ASSERT_TRUE(rotate.calcDelta(onRing(90), info, tilted, false, HKRotate3DOSC::kRotateZ, c));
    EXPECT_NEAR(c.w, std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(c.x, 0, 1e-9);
    EXPECT_NEAR(c.y, std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(c.z, 0, 1e-9);
    EXPECT_FALSE(rotate.calcDelta(onRing(90), info, none, false, HKRotate3DOSC::kRotateFree, c)) << "no ring";
    rotate.reset(KWVector3<double>(0, 0, 0), KWVector3<double>(0, 0, 0));
    EXPECT_FALSE(rotate.calcDelta(onRing(120), info, none, false, HKRotate3DOSC::kRotateZ, c)) << "ended";
    EXPECT_EQ(c.w, 1.0);
}

namespace {

/// Another element's description of a frame: every operation asked of the
/// frame, so that nothing of it is copied as a frame.
class DescribedFrame final : public HKTransformInfo {
public:
    explicit DescribedFrame(const HKTransformFrame& f) : _f(f) {}
    KWVector3<double> getPosition() const override { return _f.getPosition(); }
    KWVector3<double> getRotation() const override { return _f.getRotation(); }
    KWVector3<double> getScale() const override { return _f.getScale(); }
    KWVector3<double> getPivot() const override { return _f.getPivot(); }
    void getLocalToWorld(KWMatrix44Tmpl<double>& m) const override { _f.getLocalToWorld(m); }
    void getLocalToParent(KWMatrix44Tmpl<double>& m) const override { _f.getLocalToParent(m); }
    void getParentToWorld(KWMatrix44Tmpl<double>& m) const override { _f.getParentToWorld(m); }
    void getWorldToFilm(KWMatrix44Tmpl<double>& m) const override { _f.getWorldToFilm(m); }
    void getFilmToView(KWMatrix44Tmpl<double>& m) const override { _f.getFilmToView(m); }
    void getWorldToView(KWMatrix44Tmpl<double>& m) const override { _f.getWorldToView(m); }
    void getWorldToLocal(KWMatrix44Tmpl<double>& m) const override { _f.getWorldToLocal(m); }
    void getWorldToParent(KWMatrix44Tmpl<double>& m) const override { _f.getWorldToParent(m); }
    void getParentToLocal(KWMatrix44Tmpl<double>& m) const override { _f.getParentToLocal(m); }
    void getWorldToEye(KWMatrix44Tmpl<double>& m) const override { _f.getWorldToEye(m); }
    KWRay3<double> getRay(const KWVector3<double>& p) const override { return _f.getRay(p); }

private:
    HKTransformFrame _f;
};

KWVector3<double> through(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p)
{
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    return KWVector3<double>((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / w,
                             (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / w,
                             (m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)) / w);
}

void expectNear(const KWVector3<double>& a, const KWVector3<double>& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

/// An element turned a quarter about Z standing at (10, 20, 30) with its
/// anchor (1, 2, 3), in a parent moved 100 along X, seen from (0, 0, 500)
/// down -Z, one world unit per view pixel, the world's origin at view
/// pixel (100, 50).
HKTransformFrame turnedFrame()
{
    HKTransformFrame f = gizmoFrame();
    f.position = KWVector3<double>(4, 5, 6);
    f.rotation = KWVector3<double>(0, 0, std::numbers::pi / 2);
    f.scale = KWVector3<double>(2, 3, 1);
    f.anchor = KWVector3<double>(1, 2, 3);
    f.centre = KWVector3<double>(10, 20, 30);
    f.axes[0] = KWVector3<double>(0, 1, 0);
    f.axes[1] = KWVector3<double>(-1, 0, 0);
    f.worldToParent(0, 3) = -100;
    f.eye = KWVector3<double>(0, 0, 500);
    return f;
}

} // namespace

// The kit's frame is a transform description: its values, its own space
// (its axes at its centre, the anchor there), its parent's, its view (the
// film is the view) and its eye, and the pointer's ray into its space.
TEST(HandlewickGizmo, AFrameAnswersEveryOperationOfTheTransformDescription)
{
    const HKTransformFrame f = turnedFrame();
    const HKTransformInfo& info = f;
    EXPECT_EQ(info.getPosition(), KWVector3<double>(4, 5, 6));
    EXPECT_EQ(info.getRotation(), KWVector3<double>(0, 0, std::numbers::pi / 2));
    EXPECT_EQ(info.getScale(), KWVector3<double>(2, 3, 1));
    EXPECT_EQ(info.getPivot(), KWVector3<double>(1, 2, 3));
    KWMatrix44Tmpl<double> m;
    info.getLocalToWorld(m);
    expectNear(through(m, {1, 2, 3}), {10, 20, 30}, "the anchor stands at the centre");
    expectNear(through(m, {2, 2, 3}), {10, 21, 30}, "local X is the world's Y");
    expectNear(through(m, {1, 2, 4}), {10, 20, 31}, "local Z is the world's Z");
    info.getLocalToParent(m);
    expectNear(through(m, {1, 2, 3}), {-90, 20, 30}, "local to parent");
    info.getParentToWorld(m);
    expectNear(through(m, {0, 0, 0}), {100, 0, 0}, "parent to world");
    info.getWorldToParent(m);
    expectNear(through(m, {100, 0, 0}), {0, 0, 0}, "world to parent");
    info.getWorldToLocal(m);
    expectNear(through(m, {10, 21, 30}), {2, 2, 3}, "world to local");
    info.getParentToLocal(m);
    expectNear(through(m, {-90, 20, 30}), {1, 2, 3}, "parent to local");
    info.getWorldToFilm(m);
    expectNear(through(m, {10, 20, 30}), {110, 70, 30}, "world to film: the view");
    info.getFilmToView(m);
    EXPECT_TRUE(m.isIdentity());
    info.getWorldToView(m);
    expectNear(through(m, {10, 20, 30}), {110, 70, 30}, "world to view");
    info.getWorldToEye(m);
    expectNear(through(m, {0, 0, 500}), {0, 0, 0}, "the eye at its origin");
    expectNear(through(m, {10, 20, 30}), {10, 20, -470}, "the centre before the eye");
    // The ray under the centre's view pixel runs down the world's -Z: in
    // the element's space through the anchor along its -Z.
    const KWRay3<double> ray = info.getRay({110, 70, 0});
    EXPECT_NEAR(ray.origin.x, 1, 1e-9);
    EXPECT_NEAR(ray.origin.y, 2, 1e-9);
    expectNear(ray.direction, {0, 0, -1}, "away from the eye");
}

// A frame made from another element's description finds the centre, the
// axes, the view, the parent, the eye and the pixel size in its answers;
// made from a frame it is that frame.
TEST(HandlewickGizmo, AFrameMadeFromADescriptionStandsWhereTheElementDoes)
{
    HKTransformFrame original = turnedFrame();
    original.pixelSize = 2.5;
    const HKTransformFrame f(DescribedFrame(original), 2.0);
    expectNear(f.centre, {10, 20, 30}, "centre");
    expectNear(f.axes[0], {0, 1, 0}, "X axis");
    expectNear(f.axes[1], {-1, 0, 0}, "Y axis");
    expectNear(f.axes[2], {0, 0, 1}, "Z axis");
    expectNear(f.eye, {0, 0, 500}, "eye");
    expectNear(f.eyeAxes[2], {0, 0, 1}, "the eye's backward axis");
    expectNear(f.anchor, {1, 2, 3}, "anchor");
    expectNear(f.scale, {2, 3, 1}, "scale");
    EXPECT_NEAR(f.worldToView(0, 3), 100, 1e-12);
    EXPECT_NEAR(f.worldToParent(0, 3), -100, 1e-12);
    EXPECT_NEAR(f.pixelSize, 1.0, 1e-12) << "measured through the view";
    EXPECT_EQ(f.backingScale, 2.0);
    const HKTransformFrame copy(static_cast<const HKTransformInfo&>(original), 2.0);
    EXPECT_EQ(copy.pixelSize, 2.5) << "a frame is copied as it stands";
    EXPECT_EQ(copy.backingScale, 1.0);
}

// The rotate tool follows a described element through its ray: the same
// turns as from the world ray and the frame, and with the element turned a
// quarter about X in world axes the Z ring turns it about its own Y.
TEST(HandlewickGizmo, TheRotateToolFollowsADescribedElementThroughItsRay)
{
    const DescribedFrame info(gizmoFrame());
    HKRotate3DOSC rotate(nullptr, nullptr, nullptr, nullptr);
    const auto onRing = [](double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return KWVector3<double>(100 + 90 * std::cos(a), 50 + 90 * std::sin(a), 0);
    };
    const auto angleOf = [](const KWQuat<double>& q) { return 2 * std::acos(std::clamp(q.w, -1.0, 1.0)) * 180 / std::numbers::pi; };
    const KWMatrix44Tmpl<double> none;
    KWQuat<double> c;
    rotate.reset(KWVector3<double>(3, 4, 0), KWVector3<double>(90, 0, 0));
    ASSERT_TRUE(rotate.calcDelta(onRing(60), info, none, false, HKRotate3DOSC::kRotateZ, c));
    EXPECT_NEAR(angleOf(c), 60, 1e-9);
    EXPECT_NEAR(c.z, std::sin(std::numbers::pi / 6), 1e-9);
    ASSERT_TRUE(rotate.calcDelta(onRing(90), info, none, false, HKRotate3DOSC::kRotateZ, c));
    EXPECT_NEAR(angleOf(c), 30, 1e-9) << "since the previous step";

    HKTransformFrame tiltedFrame = gizmoFrame();
    tiltedFrame.axes[1] = KWVector3<double>(0, 0, 1);
    tiltedFrame.axes[2] = KWVector3<double>(0, -1, 0);
    const DescribedFrame tilted(tiltedFrame);
    KWMatrix44Tmpl<double> toWorldAxes; // the element's frame in the world's axes
    toWorldAxes(1, 1) = 0, toWorldAxes(1, 2) = -1, toWorldAxes(2, 1) = 1, toWorldAxes(2, 2) = 0;
    const HKTransformFrame tool = HKRotate3DOSC::toolFrame(tilted, toWorldAxes);
    expectNear(tool.axes[0], {1, 0, 0}, "the tool's X in the world");
    expectNear(tool.axes[1], {0, 1, 0}, "the tool's Y in the world");
    expectNear(tool.axes[2], {0, 0, 1}, "the tool's Z in the world");
    rotate.reset(KWVector3<double>(3, 4, 0), KWVector3<double>(90, 0, 0));
    ASSERT_TRUE(rotate.calcDelta(onRing(90), tilted, toWorldAxes, false, HKRotate3DOSC::kRotateZ, c));
    EXPECT_NEAR(c.w, std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(c.x, 0, 1e-9);
    EXPECT_NEAR(c.y, std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(c.z, 0, 1e-9);
}

TEST(HandlewickGizmo, ScaleFactorsComeFromTheDragAlongTheAxisOrFromTheCentre)
{
    const HKTransformFrame info = gizmoFrame();
    struct Case {
        std::int32_t part;
        KWVector3<double> from, to, factors;
    } cases[] = {
        {HKScale3DImpl::kScaleX, {55, 0, 0}, {110, 0, 0}, {2, 1, 1}},
        {HKScale3DImpl::kScaleY, {0, 55, 0}, {0, 27.5, 0}, {1, 0.5, 1}},
        {HKScale3DImpl::kScaleZ, {0, 0, 55}, {0, 0, -55}, {1, 1, HKScale3DImpl::kMinimumFactor}},
        {HKScale3DImpl::kScaleUniform, {10, 0, 0}, {0, 20, 0}, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        KWVector3<double> f;
        ASSERT_TRUE(HKScale3DImpl::factors(c.part, info, c.from, c.to, f)) << c.part;
        EXPECT_NEAR(f.x, c.factors.x, 1e-9) << c.part;
        EXPECT_NEAR(f.y, c.factors.y, 1e-9) << c.part;
        EXPECT_NEAR(f.z, c.factors.z, 1e-9) << c.part;
    }
    KWVector3<double> f;
    EXPECT_FALSE(HKScale3DImpl::factors(HKScale3DImpl::kScaleX, info, {0, 0, 0}, {5, 0, 0}, f)) << "pressed on the centre";
    const KWVector3<double> h = HKScale3DImpl::handlePoint(HKScale3DImpl::kScaleY, info);
    EXPECT_NEAR(h.y, HKScale3DImpl::kHandleDistance, 1e-9);

    // The control applies the factors to the scale at the press.
    struct Kept : HKScale3DOSC {
        Kept() : HKScale3DOSC(nullptr, nullptr, nullptr, nullptr) {}
        KWVector3<double> written;
        bool getTransformInfo(HKTransformFrame& i) override
        {
            i = gizmoFrame();
            i.scale = KWVector3<double>(2, 3, 4);
            return true;
        }
        bool getViewRay(const ui::Event& e, KWRay3<double>& r) override
        {
            r = downZ(e.locationInWindow.x - 100, e.locationInWindow.y - 50);
            return true;
        }
        void setScale(const KWVector3<double>& s) override { written = s; }
    } gizmo;
    gizmo.setActivePart(HKScale3DImpl::kScaleX);
    gizmo.mouseDown(pressAt(ui::EventType::leftMouseDown, 155, 50));
    gizmo.mouseDragged(pressAt(ui::EventType::leftMouseDragged, 210, 80));
    EXPECT_NEAR(gizmo.written.x, 4, 1e-9);
    EXPECT_NEAR(gizmo.written.y, 3, 1e-9);
    gizmo.mouseUp(pressAt(ui::EventType::leftMouseUp, 210, 80));
    EXPECT_FALSE(gizmo.isScaling());
}

TEST(HandlewickGizmo, ParametricPathsAndShapeSamplesMakeTheDrawnPath)
{
    HKPathParameters p;
    std::vector<KWVector3<double>> samples;
    p.shape = 2, p.radiusX = 100, p.radiusY = 50;
    EXPECT_TRUE(HKParametricMotionPath::samplesFor(p, samples));
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(HKParametricMotionPath::kSampleCount));
    EXPECT_NEAR(samples[0].x, 100, 1e-9);
    EXPECT_NEAR(samples[HKParametricMotionPath::kSampleCount / 4].y, 50, 1e-9);
    p.shape = 3, p.width = 40, p.height = 20;
    EXPECT_TRUE(HKParametricMotionPath::samplesFor(p, samples));
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_NEAR(samples[2].x, 20, 1e-9);
    EXPECT_NEAR(samples[2].y, 10, 1e-9);
    // A wave of two whole cycles starts and ends on its line; damped, its
    // second crest is lower than its first.
    p.shape = 4, p.startX = 0, p.endX = 200, p.amplitude = 30, p.frequency = 2, p.damping = 1;
    EXPECT_FALSE(HKParametricMotionPath::samplesFor(p, samples));
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(HKParametricMotionPath::kSampleCount + 1));
    EXPECT_NEAR(samples.front().y, 0, 1e-9);
    EXPECT_NEAR(samples.back().x, 200, 1e-9);
    EXPECT_NEAR(samples.back().y, 0, 1e-6);
    EXPECT_GT(samples[16].y, samples[80].y);
    EXPECT_NEAR(samples[16].y, 30 * std::exp(-0.125), 1e-9);
    p.shape = 0;
    EXPECT_FALSE(HKParametricMotionPath::samplesFor(p, samples));
    EXPECT_TRUE(samples.empty());

    // Shape samples: one more than the X samples closes the path; the
    // object's transform, then the owner offset; rebuilt only when dirty.
    ScriptedPath path(nullptr);
    for (const auto& [answer, closed] : {std::pair{3, false}, std::pair{4, true}}) {
        path.answer = answer;
        path.setDirty(true);
        path.update();
        EXPECT_EQ(path.isPathClosed(), closed) << answer;
    }
    ASSERT_EQ(path.pathPoints().size(), 3u);
    EXPECT_NEAR(path.pathPoints()[0].x, -70, 1e-9);
    const int builds = path.builds;
    path.update();
    EXPECT_EQ(path.builds, builds);
    path.answer = 0;
    path.setDirty(true);
    path.update();
    EXPECT_TRUE(path.pathPoints().empty());
}

namespace {

/// A straight path across the view, half a film unit above the centre line.
class StraightPath : public HKMotionPathBase {
public:
    explicit StraightPath(HKViewDelegate* view) : HKMotionPathBase(nullptr, view, nullptr, nullptr) {}
    bool buildPathSamples(std::vector<KWVector3<double>>& samples) override
    {
        samples = {{-60, 0.5, 0}, {60, 0.5, 0}};
        return false;
    }
};

} // namespace

// A path brush draws its outline under its line: the line in the path's
// colour (a white texture takes it), the wider outline in black (a black
// texture); the plain brush draws the one line as before.
TEST_F(HandlewickTest, APathBrushDrawsItsBlackOutlineUnderTheLineInThePathsColour)
{
    Rasterine::GL gl;
    const auto drawn = [&](const HKOutlineBrush* brush) {
        gl.clearColor(0.5f, 0.5f, 0.5f, 1.0f);
        gl.clear(kColorBufferBit);
        gl.disable(kBlend);
        gl.matrixMode(kProjection);
        gl.loadIdentity();
        gl.ortho(0, view.width, 0, view.height, -1, 1);
        gl.matrixMode(kModelview);
        double m[16];
        view.filmToViewGLMatrix(m);
        gl.loadMatrixd(m);
        StraightPath path(&view);
        path.setPathColor(1.0f, 0.0f, 0.0f, 1.0f);
        path.setPathBrush(brush);
        path.draw();
        gl.loadIdentity();
        return _target->readRGBA(gl);
    };
    // Row r of column 100 (rows from the bottom): the line runs along row 50.
    const auto at = [&](const std::vector<float>& p, int row) {
        const float* c = &p[(std::size_t(row) * std::size_t(view.width) + 100) * 4];
        return std::array<int, 3>{int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)), int(std::lround(c[2] * 255))};
    };
    const std::array<int, 3> red{255, 0, 0}, black{0, 0, 0}, grey{128, 128, 128};
    const HKOutlineBrush outlined{1.0f, 5.0f, "playerOSCWhite", "playerOSCBlack"};
    const std::vector<float> withOutline = drawn(&outlined);
    EXPECT_EQ(at(withOutline, 50), red);
    EXPECT_EQ(at(withOutline, 52), black);
    EXPECT_EQ(at(withOutline, 48), black);
    EXPECT_EQ(at(withOutline, 55), grey);
    EXPECT_EQ(at(withOutline, 45), grey);
    const std::vector<float> plain = drawn(nullptr);
    EXPECT_EQ(at(plain, 50), red);
    EXPECT_EQ(at(plain, 48), grey);
    EXPECT_EQ(at(plain, 52), grey);

    // Sweeps select keyframes only while the path allows them.
    ScriptedKeys keys(&view);
    keys.update();
    EXPECT_TRUE(keys.allowsSweepSelection());
    EXPECT_EQ(keys.selectKeyframesInRect(50, 10, -50, -10), 2u);
    keys.setAllowsSweepSelection(false);
    EXPECT_EQ(keys.selectKeyframesInRect(50, 10, -50, -10), 0u);
    EXPECT_TRUE(keys.getSelection().empty());
    keys.setSamplingResolution(0);
    EXPECT_EQ(keys.samplingResolution(), 1);
}

// A brush that names colours of the kit's set draws its strips in them:
// with no path colour set, the line and its outline come out in the named
// colours as they stand; a set path colour tints them; a brush that names
// none draws in the path's grey.
TEST_F(HandlewickTest, APathBrushDrawsItsStripsInTheColoursItNames)
{
    Rasterine::GL gl;
    const auto drawn = [&](const HKOutlineBrush* brush, const float* colour) {
        gl.clearColor(0.5f, 0.5f, 0.5f, 1.0f);
        gl.clear(kColorBufferBit);
        gl.disable(kBlend);
        gl.matrixMode(kProjection);
        gl.loadIdentity();
        gl.ortho(0, view.width, 0, view.height, -1, 1);
        gl.matrixMode(kModelview);
        double m[16];
        view.filmToViewGLMatrix(m);
        gl.loadMatrixd(m);
        StraightPath path(&view);
        if (colour)
            path.setPathColor(colour[0], colour[1], colour[2], colour[3]);
        path.setPathBrush(brush);
        path.draw();
        gl.loadIdentity();
        return _target->readRGBA(gl);
    };
    // Row r of column 100 (rows from the bottom): the line runs along row 50.
    const auto at = [&](const std::vector<float>& p, int row) {
        const float* c = &p[(std::size_t(row) * std::size_t(view.width) + 100) * 4];
        return std::array<int, 3>{int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)), int(std::lround(c[2] * 255))};
    };
    const auto rgb = [](const char* name, const float* tint = nullptr) {
        const HKColor c = HKColorNamed(name);
        const float t[3] = {tint ? tint[0] : 1.0f, tint ? tint[1] : 1.0f, tint ? tint[2] : 1.0f};
        return std::array<int, 3>{int(std::lround(c.r * t[0] * 255)), int(std::lround(c.g * t[1] * 255)),
                                  int(std::lround(c.b * t[2] * 255))};
    };
    const std::array<int, 3> grey{128, 128, 128};
    const HKOutlineBrush named{1.0f, 5.0f, "playerOSCRed", "playerOSCRotateLineStrokeConstrained"};
    const std::vector<float> asNamed = drawn(&named, nullptr);
    EXPECT_EQ(at(asNamed, 50), rgb("playerOSCRed"));
    EXPECT_EQ(at(asNamed, 52), rgb("playerOSCRotateLineStrokeConstrained"));
    EXPECT_EQ(at(asNamed, 48), rgb("playerOSCRotateLineStrokeConstrained"));
    EXPECT_EQ(at(asNamed, 55), grey);
    const float half[4] = {0.5f, 1.0f, 0.5f, 1.0f};
    const std::vector<float> tinted = drawn(&named, half);
    EXPECT_EQ(at(tinted, 50), rgb("playerOSCRed", half));
    EXPECT_EQ(at(tinted, 52), rgb("playerOSCRotateLineStrokeConstrained", half));
    // A brush without named colours: the path's own grey.
    const HKOutlineBrush unnamed{1.0f, 5.0f, "", ""};
    const std::vector<float> plain = drawn(&unnamed, nullptr);
    const int g = int(std::lround(0.85 * 255));
    EXPECT_EQ(at(plain, 50), (std::array<int, 3>{g, g, g}));
    EXPECT_EQ(at(plain, 52), (std::array<int, 3>{g, g, g}));
}

TEST_F(HandlewickTest, KitControlsArePickedWhereTheyDrawAndDragInFilmSpace)
{
    view.zoom = 2.0; // film (x, y) at view (100 + 2x, 50 + 2y)
    for (HKPickMode mode : {HKPickMode::gl, HKPickMode::cpu}) {
        ScriptedCorners distort(&view);
        EXPECT_EQ(pickWith(distort, 100 + 2 * 20, 50 + 2 * 10, mode), HKDistort::kTopRight);
        EXPECT_EQ(pickWith(distort, 100 - 2 * 20, 50 - 2 * 10, mode), HKDistort::kBottomLeft);
        EXPECT_EQ(pickWith(distort, 100, 50, mode), 0);

        ScriptedPositions positions(&view);
        EXPECT_EQ(pickWith(positions, 100 + 2 * 30, 50 + 2 * 10, mode), 2) << "the stored point, halved";
        EXPECT_EQ(pickWith(positions, 100 - 2 * 30, 50, mode), 1);

        ScriptedPath path(&view);
        path.answer = 3;
        EXPECT_EQ(pickWith(path, 100 + 2 * (2 * 0 + 10), 50 + 2 * 20, mode), HKMotionPathBase::kPathPart);
        EXPECT_EQ(pickWith(path, 100, 50 - 40, mode), 0);

        ScriptedKeys keys(&view);
        EXPECT_EQ(pickWith(keys, 100 + 2 * 40, 50, mode), HKAnimationPath::kKeyframePartBase + 1);
        EXPECT_EQ(pickWith(keys, 100, 50, mode), HKMotionPathBase::kPathPart);
    }

    // Drags: pointer offsets in film units from the press.
    ScriptedCorners distort(&view);
    distort.hitCheck(at(140, 70));
    distort.mouseDown(pressAt(ui::EventType::leftMouseDown, 140, 70));
    distort.mouseDragged(pressAt(ui::EventType::leftMouseDragged, 150, 90));
    distort.mouseUp(pressAt(ui::EventType::leftMouseUp, 150, 90));
    EXPECT_NEAR(distort.corners[2].x, 25, 1e-9);
    EXPECT_NEAR(distort.corners[2].y, 20, 1e-9);
    EXPECT_EQ(distort.ended, 1);

    ScriptedPositions positions(&view);
    positions.hitCheck(at(160, 70));
    positions.mouseDown(pressAt(ui::EventType::leftMouseDown, 160, 70));
    EXPECT_TRUE(positions.isMoving());
    positions.mouseDragged(pressAt(ui::EventType::leftMouseDragged, 140, 70));
    positions.mouseUp(pressAt(ui::EventType::leftMouseUp, 140, 70));
    EXPECT_NEAR(positions.stored[1].x, 40, 1e-9) << "10 film units left, stored at twice that";
    EXPECT_NEAR(positions.stored[1].y, 20, 1e-9);
    EXPECT_FALSE(positions.isMoving());

    ScriptedKeys keys(&view);
    keys.hitCheck(at(180, 50));
    keys.mouseDown(pressAt(ui::EventType::leftMouseDown, 180, 50));
    EXPECT_EQ(keys.movingKeyframe(), 1);
    keys.mouseDragged(pressAt(ui::EventType::leftMouseDragged, 190, 44));
    keys.mouseUp(pressAt(ui::EventType::leftMouseUp, 190, 44));
    EXPECT_NEAR(keys.movedX, 5, 1e-9);
    EXPECT_NEAR(keys.movedY, -3, 1e-9);
    EXPECT_EQ(keys.movingKeyframe(), -1);

    // The keyframe selection: a press selects the key alone unless it is
    // selected already, extend toggles; a film rectangle replaces it; a
    // selection move hands every selected key the same offset.
    struct SelectCase {
        std::int32_t part;
        bool extend;
        std::vector<int> selection;
    } selects[] = {
        {HKAnimationPath::kKeyframePartBase + 1, false, {1}},
        {HKAnimationPath::kKeyframePartBase + 0, true, {1, 0}},
        {HKAnimationPath::kKeyframePartBase + 1, false, {1, 0}},
        {HKAnimationPath::kKeyframePartBase + 1, true, {0}},
        {HKAnimationPath::kKeyframePartBase + 5, false, {0}},
        {HKMotionPathBase::kPathPart, false, {0}},
    };
    for (const SelectCase& c : selects) {
        keys.selectKeyframeAtPart(c.part, c.extend);
        EXPECT_EQ(keys.getSelection(), c.selection) << c.part << " " << c.extend;
    }
    EXPECT_EQ(keys.selectKeyframesInRect(50, 10, -50, -10), 2u);
    EXPECT_EQ(keys.selectKeyframesInRect(0, 10, 50, -10), 1u);
    EXPECT_EQ(keys.getSelection(), std::vector<int>{1});
    EXPECT_EQ(keys.selectKeyframesInRect(50, 10, -50, -10), 2u);
    keys.moved.clear();
    keys.beginSelectionMove();
    EXPECT_TRUE(keys.isMovingSelection());
    keys.moveSelectionBy(std::nan(""), 1);
    EXPECT_TRUE(keys.moved.empty()) << "a non-finite offset moves nothing";
    keys.moveSelectionBy(7, -2);
    keys.endSelectionMove();
    EXPECT_FALSE(keys.isMovingSelection());
    EXPECT_EQ(keys.moved, (std::vector<int>{0, 1}));
    EXPECT_NEAR(keys.movedX, 7, 1e-9);
    EXPECT_NEAR(keys.movedY, -2, 1e-9);
    keys.clearSelection();
    keys.beginSelectionMove();
    EXPECT_FALSE(keys.isMovingSelection()) << "nothing selected, nothing to move";
}

namespace {

/// The move and rotate tools at the gizmo frame's centre, view (100, 50).
class FramedMove : public HKMove3DOSC {
public:
    explicit FramedMove(HKViewDelegate* view) : HKMove3DOSC(nullptr, view, nullptr, nullptr)
    {
        _drawInFilmSpace = false;
    }
    bool getTransformInfo(HKTransformFrame& info) override
    {
        info = gizmoFrame();
        return true;
    }
};

class FramedRotate : public HKRotate3DOSC {
public:
    explicit FramedRotate(HKViewDelegate* view) : HKRotate3DOSC(nullptr, view, nullptr, nullptr)
    {
        _drawInFilmSpace = false;
    }
    bool getTransformInfo(HKTransformFrame& info) override
    {
        info = gizmoFrame();
        return true;
    }
};

} // namespace

TEST_F(HandlewickTest, OnlyTheEnabledAxesOfTheMoveAndRotateToolsAreDrawnAndPicked)
{
    // The X arrow at (150, 51), the XY square at (123, 73), the Y arrow at
    // (99, 110).
    struct Case {
        bool x, y, z;
        std::int32_t xArrow, xySquare, yArrow;
    } cases[] = {
        {true, true, true, HKMove3DOSC::kMoveX, HKMove3DOSC::kMoveXY, HKMove3DOSC::kMoveY},
        {false, true, true, 0, 0, HKMove3DOSC::kMoveY},
        {true, false, true, HKMove3DOSC::kMoveX, 0, 0},
    };
    for (HKPickMode mode : {HKPickMode::gl, HKPickMode::cpu}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.x << c.y << c.z << (mode == HKPickMode::cpu ? " cpu" : " gl"));
            FramedMove move(&view);
            EXPECT_EQ(move.enabledAxes(), 7u) << "all three unless told";
            move.enableAxes(c.x, c.y, c.z);
            EXPECT_EQ(pickWith(move, 150, 51, mode), c.xArrow);
            EXPECT_EQ(pickWith(move, 123, 73, mode), c.xySquare);
            EXPECT_EQ(pickWith(move, 99, 110, mode), c.yArrow);
            EXPECT_EQ(pickWith(move, 100, 50, mode), HKMove3DOSC::kMoveFree) << "the centre stays";
        }
        // The X ring, seen edge on, runs up through the centre; 50 pixels
        // up lies nothing else.
        FramedRotate rotate(&view);
        EXPECT_EQ(pickWith(rotate, 100, 100, mode), HKRotate3DOSC::kRotateX);
        rotate.enableAxes(false, true, true);
        EXPECT_EQ(pickWith(rotate, 100, 100, mode), 0);
        EXPECT_EQ(pickWith(rotate, 150, 50, mode), HKRotate3DOSC::kRotateY) << "the Y ring stays";
    }
}
