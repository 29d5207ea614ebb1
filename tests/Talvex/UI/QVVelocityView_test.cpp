// The velocity dial: its snaps, the 2D and 3D gestures as its controller
// hears them (one begin/end each), the constraints of the modifier keys,
// the refusal to edit without a positive maximum or radius, and its
// pictures on the GL path.

#include "../../support/GLTestContext.h"
#include "../../support/GoldenImage.h"

#include <Talvex/UI/QVVelocityView.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <ui/Event.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace velocityview_test {

/// Records what the view reports.
class Recorder final : public QVVelocityController {
public:
    // One record type serves all three callbacks, so the order of the vector is the order of the
    // gesture. The fields v and once carry meaning for kind 'v' alone.
    struct Call {
        char kind; // 'b' begin, 'v' value, 'e' end
        KWVector3<double> v;
        bool once = false;
    };
    // Copies the vector out of the pointer during the call, so the record does not depend on how
    // long the caller keeps it. The pointer must not be null.
    void setVelocity(const KWVector3<double>* v, bool isOnce) override { calls.push_back({'v', *v, isOnce}); }
    void beginChanges() override { calls.push_back({'b', {}, false}); }
    void endChanges() override { calls.push_back({'e', {}, false}); }
    // Joins the kinds in the order heard, so a whole gesture compares as one string: a 2D press,
    // one drag and a release read "bvvve".
    std::string kinds() const
    {
        std::string s;
        for (const Call& c : calls)
            s += c.kind;
        return s;
    }
    // Searches from the back because a finished gesture ends in 'e', behind its last value.
    // Without a value it falls back to the first call, so at least one call must have been
    // recorded.
    const Call& lastValue() const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->kind == 'v')
                return *it;
        return calls.front();
    }
    std::vector<Call> calls;
};

class VelocityViewTest : public ::testing::Test {
protected:
    // The view has its centre at (60, 60) and a radius of 56, so with a maximum of 100 one point
    // of drag is worth 100 / 56, about 1.79, units of velocity. Tests that compare the whole
    // string of kinds rely on this setup reporting nothing.
    VelocityViewTest() : view(ui::Rect(0, 0, 120, 120))
    {
        view.setController(&recorder);
        view.setMaxValue(100);
    }
    /// An event at p (view coordinates, y up from the centre's origin).
    ui::Event at(double x, double y, ui::ModifierFlags flags = 0)
    {
        // Events carry window coordinates, so the point goes through the view's own conversion,
        // and the tests need not know how the two systems relate.
        ui::Event e;
        e.locationInWindow = view.convertToWindow(ui::Point{x, y});
        e.modifierFlags = flags;
        return e;
    }
    ui::Event fromCenter(double dx, double dy, ui::ModifierFlags flags = 0)
    {
        ui::Point c = view.centerPoint();
        return at(c.x + dx, c.y + dy, flags);
    }

    // Declared before the view so that it is destroyed after it: the view has been given the
    // recorder's address.
    Recorder recorder;
    QVVelocityView view;
};

// snap2D changes s in place but chooses the axis or diagonal from the offset d. In the last case d
// is (40, 30): mostly x, and 30 is more than half of 40, so y takes x's length and (20, 5) becomes
// (20, 20). Judged on s itself, 5 is less than half of 20 and the answer would have been (20, 0).
TEST(QVVelocityViewSnap, TheTwoDimensionalSnapFollowsThePointersOffset)
{
    struct Case {
        double sx, sy, dx, dy, wantX, wantY;
    } cases[] = {
        {30, 10, 30, 10, 30, 0},    // mostly x, y small: onto the x axis
        {30, 20, 30, 20, 30, 30},   // mostly x, y more than half: the diagonal
        {30, -20, 30, -20, 30, -30}, // below: the diagonal downwards
        {10, 30, 10, 30, 0, 30},    // mostly y, x small: onto the y axis
        {-20, 30, -20, 30, -30, 30}, // mostly y, x more than half, left
        {25, 25, 25, 25, 25, 25},   // a tie counts as mostly y
        {20, 5, 40, 30, 20, 20},    // judged on the offset, not on s
    };
    for (const Case& c : cases) {
        // Working copies, because snap2D writes its answer into its first two arguments and the
        // case must keep its input for the failure message.
        double sx = c.sx, sy = c.sy;
        QVVelocityView::snap2D(sx, sy, c.dx, c.dy);
        EXPECT_DOUBLE_EQ(sx, c.wantX) << c.sx << ", " << c.sy;
        EXPECT_DOUBLE_EQ(sy, c.wantY) << c.sx << ", " << c.sy;
    }
}

TEST(QVVelocityViewSnap, TheThreeDimensionalSnapGoesToAnAxisOrADiagonal)
{
    const double r2 = 1 / std::sqrt(2.0), r3 = 1 / std::sqrt(3.0);
    struct Case {
        KWVector3<double> in, want;
    } cases[] = {
        {{0.6, 0.6, 0.53}, {r3, r3, r3}},
        {{0.9, 0.3, 0.1}, {1, 0, 0}},
        {{0.9, 0.6, 0.1}, {r2, r2, 0}},
        {{-0.9, -0.6, 0.1}, {-r2, -r2, 0}},
        {{0.1, 0.2, -0.95}, {0, 0, -1}},
        {{0.1, 0.8, 0.5}, {0, r2, r2}},
        {{-0.5, -0.5, -0.5}, {-r3, -r3, -r3}},
    };
    for (const Case& c : cases) {
        KWVector3<double> got = QVVelocityView::snap3D(c.in);
        EXPECT_NEAR(got.x, c.want.x, 1e-12) << c.in.x << ", " << c.in.y << ", " << c.in.z;
        EXPECT_NEAR(got.y, c.want.y, 1e-12) << c.in.x << ", " << c.in.y << ", " << c.in.z;
        EXPECT_NEAR(got.z, c.want.z, 1e-12) << c.in.x << ", " << c.in.y << ", " << c.in.z;
    }
}

TEST(QVVelocityViewSnap, TiesBetweenEqualMagnitudesFollowAFixedOrder)
{
    // Magnitudes are passed apart from the vector, so the sign of each
    // component stays its own; the answer is the component set last.
    struct Case {
        const char* what;
        KWVector3<double> in, want;
        // Index of the component set last, with 0 for x, 1 for y and 2 for z. In these cases it is
        // the one ranked smallest, which ends up as 0.
        int last;
    } cases[] = {
        {"z beats an equal x", {-0.8, 0.5, 0.8}, {-0.8, 0, 0.8}, 1},
        {"z beats an equal y", {0.1, 0.7, -0.7}, {0, 0.7, -0.7}, 0},
        {"x beats an equal y", {0.9, -0.9, 0.2}, {0.9, -0.9, 0}, 2},
        {"y and z equal below x: y is the smallest", {0.9, 0.6, -0.6}, {0.9, 0, -0.9}, 1},
        {"x and z equal below y: x is the smallest", {0.6, -0.9, 0.6}, {0, -0.9, 0.9}, 0},
        {"x and y equal below z: y is the smallest", {-0.6, 0.6, 0.9}, {-0.9, 0, 0.9}, 1},
        {"twice the middle not above the largest", {0.2, 0.4, 0.8}, {0, 0, 0.8}, 0},
        {"just above half the largest", {0.401, 0.2, 0.8}, {0.8, 0, 0.8}, 1},
    };
    for (const Case& c : cases) {
        KWVector3<double> v = c.in;
        // The magnitudes are built as a separate vector before the call, since v is overwritten by
        // it. For (0.401, 0.2, 0.8), twice 0.401 is 0.802, above 0.8, so x is raised to 0.8; with
        // a middle value of exactly 0.4 it would be cleared. The result is not normalised, which
        // is why exact comparison works below.
        const int last = processXorYVector(KWVector3<double>(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)), v);
        EXPECT_EQ(v.x, c.want.x) << c.what;
        EXPECT_EQ(v.y, c.want.y) << c.what;
        EXPECT_EQ(v.z, c.want.z) << c.what;
        EXPECT_EQ(last, c.last) << c.what;
    }
}

TEST_F(VelocityViewTest, TheGeometryIsTheBoundsCentreAndAnIntegerRadius)
{
    EXPECT_DOUBLE_EQ(view.centerPoint().x, 60);
    EXPECT_DOUBLE_EQ(view.centerPoint().y, 60);
    EXPECT_DOUBLE_EQ(view.radius(), 56);
    // The shorter side decides: half of 80 less 4 points is 36, and the width of 101 has no say.
    QVVelocityView odd(ui::Rect(0, 0, 101, 80));
    EXPECT_DOUBLE_EQ(odd.radius(), 36);
}

// The press sends 'b' and a first value, the two drags a value apiece, and the release a final
// value before 'e'. Thus calls[1] is the press and calls[4] the release, the one marked as once.
TEST_F(VelocityViewTest, ATwoDimensionalDragIsOneBeginAndEndAroundItsValues)
{
    view.mouseDown(fromCenter(28, 0));
    view.mouseDragged(fromCenter(28, 28));
    view.mouseDragged(fromCenter(0, 28));
    view.mouseUp(fromCenter(0, 28));
    EXPECT_EQ(recorder.kinds(), "bvvvve");
    // 28 points of a 56-point radius is half the maximum.
    EXPECT_NEAR(recorder.calls[1].v.x, 50, 1e-9);
    EXPECT_NEAR(recorder.calls[1].v.y, 0, 1e-9);
    EXPECT_FALSE(recorder.calls[1].once);
    const Recorder::Call& last = recorder.calls[4];
    EXPECT_TRUE(last.once);
    EXPECT_NEAR(last.v.x, 0, 1e-9);
    EXPECT_NEAR(last.v.y, 50, 1e-9);
    EXPECT_NEAR(view.threeDSpeed(), 50, 1e-9);
    EXPECT_FALSE(view.isSettingSpeed());
}

TEST_F(VelocityViewTest, APressOutsideTheCircleOpensNoGesture)
{
    // Exactly 56 points out, so the edge itself already counts as outside. The later drag and
    // release are inside the circle and show that a refused press cannot be made good by moving
    // in.
    view.mouseDown(fromCenter(56, 0));
    view.mouseDragged(fromCenter(10, 10));
    view.mouseUp(fromCenter(10, 10));
    EXPECT_EQ(recorder.kinds(), "");
}

TEST_F(VelocityViewTest, ADragOutsideTheCircleStopsAtTheRadius)
{
    view.mouseDown(fromCenter(10, 0));
    // Twice the radius: unlimited, this would report 200 instead of the maximum of 100.
    view.mouseDragged(fromCenter(112, 0));
    EXPECT_NEAR(recorder.lastValue().v.x, 100, 1e-4);
    view.mouseUp(fromCenter(112, 0));
}

TEST_F(VelocityViewTest, OptionKeepsTheDirectionCommandTheLengthAndBothTogetherNeither)
{
    // The constraints take their direction and length from the velocity the view holds at the
    // press, so it is set before each of the three gestures; the one before has left a different
    // value behind.
    KWVector3<double> start(50, 0, 0); // 28 points along x
    view.setVelocity(&start);

    view.mouseDown(fromCenter(28, 0, ui::kOptionKeyMask));
    view.mouseDragged(fromCenter(0, 14, ui::kOptionKeyMask));
    // The pointer is 14 points out, and 14 / 56 of 100 is 25, laid along the x direction of the
    // start. The check comes before mouseUp because the release sends a further value, here
    // without the modifier.
    EXPECT_NEAR(recorder.lastValue().v.x, 25, 1e-4) << "the press's direction with the pointer's distance";
    EXPECT_NEAR(recorder.lastValue().v.y, 0, 1e-9);
    view.mouseUp(fromCenter(0, 14));

    view.setVelocity(&start);
    view.mouseDown(fromCenter(28, 0, ui::kCommandKeyMask));
    view.mouseDragged(fromCenter(0, 10, ui::kCommandKeyMask));
    EXPECT_NEAR(recorder.lastValue().v.x, 0, 1e-9);
    // The start's length of 28 points, worth 50, is turned towards +y; the pointer's own 10 points
    // would give about 17.9.
    EXPECT_NEAR(recorder.lastValue().v.y, 50, 1e-9) << "the press's length in the pointer's direction";
    view.mouseUp(fromCenter(0, 10));

    view.setVelocity(&start);
    const ui::ModifierFlags both = ui::kOptionKeyMask | ui::kCommandKeyMask;
    view.mouseDown(fromCenter(28, 0, both));
    view.mouseDragged(fromCenter(7, 14, both));
    // With both keys the pointer is followed as if neither were held: 7 / 56 and 14 / 56 of 100.
    EXPECT_NEAR(recorder.lastValue().v.x, 12.5, 1e-9);
    EXPECT_NEAR(recorder.lastValue().v.y, 25, 1e-9);
    view.mouseUp(fromCenter(7, 14, both));
    EXPECT_EQ(recorder.kinds(), "bvvvebvvvebvvve");
}

TEST_F(VelocityViewTest, AShortVelocityAtThePressDisablesTheConstraintsForTheDrag)
{
    // Too short to supply a usable direction or length. Were Option still in force, the drag to
    // (0, 20) would be laid along x and leave y at 0, instead of the 35.7 expected below.
    KWVector3<double> tiny(1, 0, 0); // 0.56 points
    view.setVelocity(&tiny);
    view.mouseDown(fromCenter(10, 0, ui::kOptionKeyMask));
    view.mouseDragged(fromCenter(0, 20, ui::kOptionKeyMask));
    EXPECT_NEAR(recorder.lastValue().v.y, 20 * 100 / 56.0, 1e-9) << "the pointer is followed";
    view.mouseUp(fromCenter(0, 20));
}

TEST_F(VelocityViewTest, ShiftSnapsTheTwoDimensionalPress)
{
    // 5 is less than half of 28, so the press lands on the x axis, and the snap applies to the
    // value sent by the press itself without waiting for a drag.
    view.mouseDown(fromCenter(28, 5, ui::kShiftKeyMask));
    EXPECT_NEAR(recorder.lastValue().v.x, 50, 1e-9);
    EXPECT_NEAR(recorder.lastValue().v.y, 0, 1e-9);
    view.mouseUp(fromCenter(28, 5));
}

TEST_F(VelocityViewTest, WithoutAPositiveMaximumOrRadiusTheViewOpensNoGesture)
{
    QVVelocityView fresh(ui::Rect(0, 0, 120, 120));
    Recorder heard;
    fresh.setController(&heard);
    EXPECT_EQ(fresh.maxValue(), 0);
    // Zero, negative, not-a-number and infinite maxima all read back as 0, the value of a new
    // view, so one state stands for "no usable maximum".
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        fresh.setMaxValue(bad);
        EXPECT_EQ(fresh.maxValue(), 0) << bad;
    }
    ui::Event e;
    // Ten points right of the centre, well inside the circle, so the missing maximum is the sole
    // reason for the refusal.
    e.locationInWindow = fresh.convertToWindow(ui::Point{70, 60});
    fresh.mouseDown(e);
    fresh.mouseDragged(e);
    fresh.mouseUp(e);
    fresh.set3D(true);
    // Switching the mode can report a change of its own; clearing the record leaves just what the
    // 3D press and release send.
    heard.calls.clear();
    fresh.mouseDown(e);
    fresh.mouseUp(e);
    EXPECT_EQ(heard.kinds(), "");

    // A view whose half size is below 4 points has no positive radius.
    QVVelocityView tiny(ui::Rect(0, 0, 6, 6));
    tiny.setController(&heard);
    // A valid maximum, so that the radius alone stands in the way: half of 6 less 4 points is -1.
    tiny.setMaxValue(10);
    EXPECT_LE(tiny.radius(), 0);
    ui::Event t;
    t.locationInWindow = tiny.convertToWindow(ui::Point{3, 3});
    tiny.mouseDown(t);
    tiny.mouseUp(t);
    EXPECT_EQ(heard.kinds(), "");
    EXPECT_FALSE(tiny.canEdit());
}

// A zero velocity has no direction to show in 3D, so the switch sets +z and reports the change as
// a complete step. Going back to 2D drops z and scales the rest up to the old speed: (0, 30, 40)
// has length 50 and becomes (0, 50, 0), not (0, 30, 0).
TEST_F(VelocityViewTest, SwitchingAZeroVelocityToThreeDimensionsPointsAtTheViewer)
{
    view.set3D(true);
    EXPECT_EQ(recorder.kinds(), "bve");
    EXPECT_DOUBLE_EQ(view.direction().z, 1);
    EXPECT_TRUE(recorder.calls[1].once);
    view.set3D(true);
    EXPECT_EQ(recorder.kinds(), "bve") << "no change of mode, nothing reported";

    KWVector3<double> v(0, 30, 40);
    view.setVelocity(&v);
    recorder.calls.clear();
    view.set3D(false);
    EXPECT_EQ(recorder.kinds(), "bve");
    EXPECT_NEAR(recorder.calls[1].v.y, 50, 1e-9) << "the speed stays, the direction loses z";
    EXPECT_NEAR(recorder.calls[1].v.z, 0, 1e-12);
}

TEST_F(VelocityViewTest, AThreeDimensionalDragTurnsTheDirectionAndIsOneStep)
{
    KWVector3<double> v(0, 0, 50);
    // The mode is switched before the velocity is set, because the switch itself reports and may
    // set the direction. Clearing the calls afterwards leaves the drag alone in the record.
    view.set3D(true);
    view.setVelocity(&v);
    recorder.calls.clear();
    view.mouseDown(fromCenter(0, 0));
    EXPECT_EQ(recorder.kinds(), "b") << "nothing sent before the first move without Shift";
    // The press at the centre stands for the point of the sphere nearest the viewer. 28 points is
    // half the radius, and the sine of 30° is one half, so direction z falls to about 0.866.
    view.mouseDragged(fromCenter(28, 0));
    // Turning (0, 0, R) to (R/2, 0, √3 R/2) turns the direction by 30°.
    EXPECT_NEAR(view.direction().x, 0.5, 1e-9);
    EXPECT_NEAR(view.direction().z, std::sqrt(3.0) / 2, 1e-9);
    // Outside the circle no turn, but the value is still reported.
    view.mouseDragged(fromCenter(80, 0));
    EXPECT_NEAR(view.direction().x, 0.5, 1e-9);
    view.mouseUp(fromCenter(80, 0));
    EXPECT_EQ(recorder.kinds(), "bvvve");
    EXPECT_TRUE(recorder.calls[3].once);
    // Turning leaves the speed alone: the release still reports a vector of length 50.
    EXPECT_NEAR(recorder.calls[3].v.length(), 50, 1e-9);
}

TEST_F(VelocityViewTest, ShiftOnAThreeDimensionalPressSnapsAtOnce)
{
    // Not of unit length, but the snap works on the direction: twice 0.6 is above 0.9, so the
    // press moves it to the diagonal between x and y. Unlike a press without Shift, this one sends
    // a value straight away.
    KWVector3<double> v(0.9, 0.6, 0.1);
    view.set3D(true);
    view.setVelocity(&v);
    recorder.calls.clear();
    view.mouseDown(fromCenter(0, 0, ui::kShiftKeyMask));
    EXPECT_EQ(recorder.kinds(), "bv");
    EXPECT_NEAR(view.direction().x, view.direction().y, 1e-12);
    EXPECT_EQ(view.direction().z, 0);
    view.mouseUp(fromCenter(0, 0));
}

TEST_F(VelocityViewTest, SetVelocityKeepsTheDirectionForANearZeroValue)
{
    KWVector3<double> v(3, 4, 0);
    view.setVelocity(&v);
    EXPECT_DOUBLE_EQ(view.threeDSpeed(), 5);
    // Below the view's threshold the speed becomes exactly 0 and the direction stays at (0.6, 0.8,
    // 0). Normalising this vector instead would turn the arrow to (1, 0, 0), and a later change of
    // speed alone would then point the wrong way.
    KWVector3<double> zero(1e-9, 0, 0);
    view.setVelocity(&zero);
    EXPECT_EQ(view.threeDSpeed(), 0);
    EXPECT_DOUBLE_EQ(view.direction().x, 0.6);
    view.setVelocity(nullptr);
    EXPECT_DOUBLE_EQ(view.direction().y, 0.8);
    view.setVelocityFromSpeed(7);
    EXPECT_DOUBLE_EQ(view.threeDSpeed(), 7);
    EXPECT_EQ(recorder.kinds(), "") << "showing a value never reports one";
}

// --- Pictures -------------------------------------------------------------------------

class VelocityViewPictureTest : public plexa::test::GLContextTest {
protected:
    /// The view drawn at 120 × 120 into an offscreen target, rows from the top.
    std::shared_ptr<KWBitmap> draw(QVVelocityView& view)
    {
        Rasterine::GL gl;
        plexa::test::OffscreenTarget target(gl, 120, 120);
        target.bind(gl);
        view.renderFrame(120, 120);
        // Must be read while the target is still bound. The rows arrive bottom first, so the loop
        // below stores row 0 as row 119 of the bitmap.
        std::vector<float> rgba = target.readRGBA(gl);
        Rasterine::Framebuffer::unbind(gl);
        auto bitmap = std::make_shared<KWBitmap>(120, 120, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        for (int y = 0; y < 120; ++y) {
            unsigned char* row = bitmap->getRowAddress(119 - y);
            // Clamping comes before the conversion because a component slightly above 1 would wrap
            // around in a byte: 1.01 gives 258, which would be stored as 2.
            for (int x = 0; x < 120; ++x)
                for (int k = 0; k < 4; ++k)
                    row[4 * x + k] = static_cast<unsigned char>(
                        std::lround(std::clamp(rgba[(std::size_t(y) * 120 + x) * 4 + k], 0.0f, 1.0f) * 255.0f));
        }
        return bitmap;
    }
    /// The pixel at (x, y) of the view (y up), as 0-255 components.
    static std::vector<int> pixel(const KWBitmap& b, int x, int y)
    {
        // The same flip as in draw, so tests can name pixels in the view's upward coordinates: y =
        // 60 is bitmap row 59.
        const unsigned char* row = b.getRowAddress(119 - y);
        return {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
    }
    static std::string golden(const char* name) { return std::string(PLEXA_TEST_DATA_DIR "/Talvex/UI/") + name; }
};

TEST_F(VelocityViewPictureTest, TheFlatArrowAtFortyFiveDegreesAndTheCrossOfATinySpeed)
{
    QVVelocityView view(ui::Rect(0, 0, 120, 120));
    view.setMaxValue(100);
    // About 84.9 long, which is 47.5 points on the dial. The pixel sampled at (20, 20) from the
    // centre is 28.3 points out and so falls on the arrow.
    KWVector3<double> v(60, 60, 0);
    view.setVelocity(&v);
    std::shared_ptr<KWBitmap> arrow = draw(view);
    // On the diagonal, half way out, the arrow's body (blue) covers the grid.
    std::vector<int> body = pixel(*arrow, 60 + 20, 60 + 20);
    EXPECT_GT(body[2], body[0] + 60) << "blue body at the arrow's middle";
    // The mirror point on the other diagonal shows only the grey disc.
    std::vector<int> disc = pixel(*arrow, 60 - 20, 60 + 24);
    EXPECT_NEAR(disc[0], disc[2], 2) << "grey grid there";
    // Outside the circle nothing is drawn.
    EXPECT_EQ(pixel(*arrow, 1, 1)[3], 0);
    plexa::test::expectGoldenImage(arrow, golden("velocity-2d-45.png"), "2D arrow at 45 degrees");

    KWVector3<double> slow(0.1, 0, 0); // 0.056 points
    view.setVelocity(&slow);
    std::shared_ptr<KWBitmap> cross = draw(view);
    // The horizontal arm lies on the line between two pixel rows: one of them holds it.
    std::vector<int> above = pixel(*cross, 60 + 3, 60), below = pixel(*cross, 60 + 3, 59);
    // Grey has equal red and blue, so the surplus of blue singles out the cross from the disc
    // whatever its brightness. Taking the larger of the two rows keeps the check independent of
    // which one the rasteriser fills.
    EXPECT_GT(std::max(above[2] - above[0], below[2] - below[0]), 40)
        << "the cross's arm in the light gradient colour";
    std::vector<int> empty = pixel(*cross, 60 + 20, 60 + 24);
    EXPECT_NEAR(empty[0], empty[2], 2) << "no arrow";
    plexa::test::expectGoldenImage(cross, golden("velocity-2d-cross.png"), "2D cross of a tiny speed");
}

TEST_F(VelocityViewPictureTest, TheSolidArrowAndItsSphereWhileTurning)
{
    QVVelocityView view(ui::Rect(0, 0, 120, 120));
    view.setMaxValue(100);
    view.set3D(true);
    KWVector3<double> v(50, 0, 0);
    view.setVelocity(&v);
    std::shared_ptr<KWBitmap> solid = draw(view);
    // The shaft along +x, lit blue.
    std::vector<int> shaft = pixel(*solid, 60 + 20, 60);
    EXPECT_GT(shaft[2], shaft[0] + 60) << "blue arrow along +x";
    std::vector<int> left = pixel(*solid, 60 - 20, 60);
    EXPECT_LT(left[0], left[2] + 20) << "nothing of the arrow to the left";
    plexa::test::expectGoldenImage(solid, golden("velocity-3d.png"), "3D arrow");

    ui::Event e;
    e.locationInWindow = view.convertToWindow(ui::Point{60, 60});
    view.mouseDown(e);
    // Drawn between press and release because the sphere is shown while the gesture is open. A
    // press at the centre without Shift turns nothing, so the arrow is the same as in the first
    // picture.
    std::shared_ptr<KWBitmap> turning = draw(view);
    view.mouseUp(e);
    plexa::test::expectGoldenImage(turning, golden("velocity-3d-turning.png"), "3D arrow with its sphere");
}

} // namespace velocityview_test
