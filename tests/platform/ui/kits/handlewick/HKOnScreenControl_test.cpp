#include <handlewick/HKCPUPickRecorder.h>
#include <handlewick/HKOnScreenControl.h>
#include <handlewick/HKPicking.h>
#include <handlewick/HKPoof.h>
#include <handlewick/HKTextTexture.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Event.h>
#include <ui/ImagePainting.h>
#include <ui-offscreen/Offscreen.h>

#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <functional>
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
    gl.enable(0x0B71);
    gl.disable(0x0BE2);
    HKSetBackingScaleFactor(2.0f);
    HKSetContextAttributes();
    HKSetBackingScaleFactor(1.0f);
    EXPECT_TRUE(gl.isEnabled(0x0BE2));
    EXPECT_FALSE(gl.isEnabled(0x0B71));
    EXPECT_FALSE(gl.isEnabled(0x0B20));
    int src = 0, dst = 0;
    gl.getIntegerv(0x80C9, &src); // GL_BLEND_SRC_RGB
    gl.getIntegerv(0x80C8, &dst); // GL_BLEND_DST_RGB
    EXPECT_EQ(src, 0x0302);
    EXPECT_EQ(dst, 0x0303);
    float width = 0;
    gl.getFloatv(0x0B21, &width);
    EXPECT_FLOAT_EQ(width, 2.0f);
}
