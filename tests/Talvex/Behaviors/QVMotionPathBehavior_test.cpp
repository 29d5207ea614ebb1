/*
 * Tests the motion path behaviour by attaching it to an element over 60 frames and reading the
 * element's position channel back at chosen frames. A travelled share of the 59-frame span runs
 * through speed, loops, direction and offset, and then becomes a point on a spline, ellipse,
 * rectangle, wave or shape outline. A base fixture sets up the scene, element and behaviour; two
 * derived fixtures add outline shapes and further behaviours. Static functions of the curve node
 * are checked without a scene. The remaining tests cover default paths, copying, file formats,
 * cyclic references and channel visibility. Channels must be set before the position is read.
 */
#include "PathBehaviorTestKit.h"

#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/Behaviors/QVMotionPathCurveNode.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <kernwell/KWURL.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace qvmotionpathbehavior_test {
namespace {

using pathbehaviortest::frames;

// 60 frames: the last frame is frame 59, the travel span D 59 frames.
// Spline positions are read at path parameters of 1/262144: on the 1536
// pixel line that is within 0.006 pixels.
constexpr double kLineTolerance = 0.006;
constexpr double kPathFrames = 60;
// One less than the frame count, because travel is measured from the first frame to the last. Half
// the path is therefore reached at frame 29.5, not at frame 30.
constexpr double kPathSpan = 59;

// Holds one root element with one motion path behaviour, both reached through plain pointers.
// Tests that loop over cases keep using this same pair, so each case has to set every channel it
// depends on.
class QVMotionPathTest : public pathbehaviortest::BehaviorFixture {
protected:
    // Attaching is what fills in the default paths, so each test starts with an open path from 0
    // to 1536 already in place and needs no path of its own.
    void SetUp() override
    {
        element = make<QVElement>("QVImageElement_Factory", "Moved");
        scene().addRootNode(element);
        path = makeBehavior<QVMotionPathBehavior>("QVMotionPathBehavior_Factory");
        attach(element, path, 0, kPathFrames);
    }

    // Reads the finished channel value, with the behaviour's contribution included. Tests that
    // want the keyframes alone read getCurveValue on the channel instead.
    void position(const CMTime& t, double& x, double& y)
    {
        x = element->getPositionChannel().getX().getValueAsDouble(t);
        y = element->getPositionChannel().getY().getValueAsDouble(t);
    }
    // Takes fractional frames, so that exact shares of the span can be asked for: frame 14.75 is a
    // quarter of 59.
    double x(double frame) { return element->getPositionChannel().getX().getValueAsDouble(frames(frame)); }

    QVElement* element = nullptr;
    QVMotionPathBehavior* path = nullptr;
};

// Lists a curve's keys as (seconds, value) pairs. On a path channel the key time is not a moment
// in the scene but the path parameter, so control point 2 sits at 2 seconds. Whole seconds convert
// without rounding, which lets the tests compare these lists with ==.
std::vector<std::pair<double, double>> pathKeys(QVChannelDouble& channel)
{
    std::vector<std::pair<double, double>> out;
    for (const QVKeyframe& k : channel.getCurve()->getKeyframes()) {
        out.emplace_back(CMTimeGetSeconds(k.time), k.value);
    }
    return out;
}

} // namespace

TEST_F(QVMotionPathTest, channelTable)
{
    struct Row {
        std::uint32_t id;
        double defaultValue;
        // Bits that must be set. Further bits on the channel are accepted, and a row with 0
        // demands nothing of the flags.
        std::uint64_t flags;
    };
    const Row rows[] = {
        {207, 0, 0}, {205, 0, 0}, {214, 0, 0x10002}, {215, 0, 0}, {216, 100, 0}, {217, 1, 0}, {218, 0, 0},
        {221, 0, 0}, {211, 0, 0}, {220, 1, 0}, {219, 0, 0}, {202, 0, 0}, {209, 0, 0}, {208, 1, 0},
        {222, 0, 0}, {203, 0, 0xa}, {223, 0, 2},
    };
    QVChannelObjectRootBase* root = path->getRootChannel();
    for (const Row& row : rows) {
        QVChannelBase* channel = root->getChildWithID(row.id);
        // Stops the test here, since the next lines dereference the channel.
        ASSERT_NE(channel, nullptr) << row.id;
        EXPECT_EQ(channel->getFlags() & row.flags, row.flags) << row.id;
        // Channels that are not a QVChannel have no single default value to compare, so for them
        // only presence and flags are checked.
        if (auto* value = dynamic_cast<QVChannel*>(channel)) {
            EXPECT_DOUBLE_EQ(value->getDefaultValue(), row.defaultValue) << row.id;
        }
    }
    // In table order below the root.
    std::vector<std::uint32_t> order;
    for (QVChannelBase* child : root->getChildren()) {
        // The root may carry other children besides the table's, and those are left out of the
        // comparison of the order.
        if (child->getID() >= 200 && child->getID() <= 223) {
            order.push_back(child->getID());
        }
    }
    const std::vector<std::uint32_t> want = {207, 200, 206, 205, 212, 213, 214, 215, 216, 217, 218, 221,
                                             210, 211, 220, 219, 202, 204, 209, 208, 222, 203, 223};
    EXPECT_EQ(order, want);
    // Menu index and stored value part at the fifth entry: index 4 holds speed 5, because speed 4
    // is retired, and the custom speed 7 stands last, behind 8. Code that took the index for the
    // value would pick the wrong speed.
    EXPECT_EQ(path->getSpeedChannel().getTags(), (std::vector<std::int32_t>{0, 1, 2, 3, 5, 6, 8, 7}));
    EXPECT_EQ(path->getOpenPathChannel().getFlags() & ~std::uint64_t(0x1000 | kQVChannelFlagInHUD),
              0x28210002u); // a folder besides, offered in the HUD as every channel is made
    EXPECT_TRUE(path->getOpenPathChannel().getX().testFlag(0x20000));
    EXPECT_DOUBLE_EQ(path->getCircleRadiusChannel().getX().getDefaultValue(), 200);
    EXPECT_DOUBLE_EQ(path->getRectSizeChannel().getY().getDefaultValue(), 400);
    EXPECT_DOUBLE_EQ(path->getWaveDampingChannel().getMax(), 20);
    EXPECT_DOUBLE_EQ(path->getWavePhaseChannel().getDisplayScale(), 57.29577951308232);
    // Disabled, and with flag 0x10000 set further down: this is the state for a speed other than
    // custom. updateHiddenFlags turns both round once the custom speed is shown.
    EXPECT_FALSE(path->getCustomSpeedChannel().isEnabled());
    EXPECT_FALSE(path->getEndFrameOffsetChannel().testFlag(0x10));
    EXPECT_FALSE(path->getPathTypeChannel().testFlag(0x2));
    EXPECT_TRUE(path->getCustomSpeedChannel().testFlag(0x10000));
    EXPECT_EQ(path->getCustomSpeedChannel().getInterpolation(), 4u);
}

TEST_F(QVMotionPathTest, defaultPathsOfA1920By1080Project)
{
    // 1536 is 0.8 × 1920, so the default line depends on the project width. Other tests rely on
    // this number for their expected positions.
    EXPECT_EQ(pathKeys(path->getOpenPathChannel().getX()), (std::vector<std::pair<double, double>>{{0, 0}, {1, 1536}}));
    EXPECT_EQ(pathKeys(path->getOpenPathChannel().getY()), (std::vector<std::pair<double, double>>{{0, 0}, {1, 0}}));
    QVChannelPosition3D& closed = path->getClosedPathChannel();
    // 405 is 0.375 × 1080. The closed path starts at the object and reaches its far side at x =
    // 810, so it lies wholly to the right of the object instead of being centred on it.
    const double r = 405;
    const double want[][2] = {{0, 0}, {r, r}, {2 * r, 0}, {r, -r}, {0, 0}};
    // Five points for four segments: parameter 4 repeats the point at parameter 0, which is what
    // closes the path.
    for (int p = 0; p <= 4; ++p) {
        const CMTime t = CMTimeMake(p, 1);
        EXPECT_NEAR(closed.getX().getCurveValue(t), want[p][0], 1e-9) << p;
        EXPECT_NEAR(closed.getY().getCurveValue(t), want[p][1], 1e-9) << p;
        EXPECT_NEAR(closed.getZ().getCurveValue(t), 0, 1e-9) << p;
    }
    // The nodes went onto the position (after the simulation node every
    // transform channel carries).
    EXPECT_EQ(element->getPositionChannel().getX().getNumberOfCurveProcessingNodes(), 2u);
    // Z gets a node as well, although the default paths are flat.
    EXPECT_EQ(element->getPositionChannel().getZ().getNumberOfCurveProcessingNodes(), 2u);
}

TEST_F(QVMotionPathTest, noDefaultPathsWhileReadingAndKeptPathsOnReattach)
{
    auto* other = makeBehavior<QVMotionPathBehavior>("QVMotionPathBehavior_Factory");
    // The loading state has to cover the attach call, because that is when default keys would be
    // written. While a file is read, the paths come from the file, and default keys would mix with
    // them.
    scene().setIsLoading(true);
    attach(element, other, 0, kPathFrames);
    scene().setIsLoading(false);
    EXPECT_EQ(other->getOpenPathChannel().getX().getNumberOfKeyframes(), 0u);
    EXPECT_EQ(other->getClosedPathChannel().getX().getNumberOfKeyframes(), 0u);

    // A key already exists at parameter 1, so this changes its value and the path still has two
    // keys. Attaching again must not put 1536 back over the edit.
    path->getOpenPathChannel().getX().getCurve()->setKeyframe(CMTimeMake(1, 1), 99);
    element->removeBehavior(path);
    attach(element, path, 0, kPathFrames);
    EXPECT_EQ(pathKeys(path->getOpenPathChannel().getX()), (std::vector<std::pair<double, double>>{{0, 0}, {1, 99}}));
}

TEST_F(QVMotionPathTest, openLineAtConstantSpeed)
{
    // Start, a quarter, the end; past the end the object stays there.
    EXPECT_NEAR(x(0), 0, 1e-9);
    // Frame 14.75 of 59 is a quarter of the travel, which puts the object at 384 pixels.
    EXPECT_NEAR(x(kPathSpan / 4), 1536 / 4.0, 1e-6);
    EXPECT_NEAR(x(kPathSpan), 1536, 1e-6);
    // Frame 70 lies beyond the behaviour's 60 frames, yet the object keeps its final position and
    // does not jump back to 0.
    EXPECT_NEAR(x(kPathFrames + 10), 1536, 1e-6);
    // The keyframed position is added.
    element->getPositionChannel().getX().setInitialValue(100);
    EXPECT_NEAR(x(kPathSpan / 2), 100 + 768, 1e-6);
}

TEST_F(QVMotionPathTest, closedPathQuarterOfItsLength)
{
    path->getPathShapeChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kShapeClosedSpline);
    const double length = path->getClosedPathChannel().getLength(kCMTimeZero);
    // A lower bound of 1620: any closed curve that reaches x = 810 and returns must be longer than
    // twice that width.
    EXPECT_GT(length, 2 * 405 * 2);
    double px = 0;
    double py = 0;
    position(kCMTimeZero, px, py);
    EXPECT_NEAR(px, 0, 1e-9);
    EXPECT_NEAR(py, 0, 1e-9);
    // A quarter of the length lies at the parameter of a quarter of it.
    double p = 0;
    double qx = 0;
    double qy = 0;
    double qz = 0;
    // Turns a distance along the path into the curve parameter p. The two are not proportional on
    // a curved path, so reading the curve at parameter 1 for a quarter of the length would rest on
    // the symmetry of this particular path.
    ASSERT_TRUE(path->getClosedPathChannel().getPositionReparametrizedWithRange(kCMTimeZero, length / 4, qx, qy, qz, p));
    position(frames(kPathSpan / 4), px, py);
    // The expected point is read on the same 1/262144 grid of parameters as the behaviour uses, so
    // rounding shifts both sides alike and the tight tolerance can hold.
    EXPECT_NEAR(px, path->getClosedPathChannel().getX().getCurveValue(CMTimeMakeWithSeconds(p, 262144)), 1e-6);
    EXPECT_NEAR(py, path->getClosedPathChannel().getY().getCurveValue(CMTimeMakeWithSeconds(p, 262144)), 1e-6);
    // The whole path ends where it started.
    position(frames(kPathSpan), px, py);
    EXPECT_NEAR(px, 0, 1e-6);
    EXPECT_NEAR(py, 0, 1e-6);
}

TEST_F(QVMotionPathTest, circleWithPixelAspectTwo)
{
    // With pixels twice as wide as high, the default radius of 200 spans only 100 units in x. The
    // full width is then 200 and not 400, while y keeps its 200.
    scene().getSettings().pixelAspectRatio = 2;
    path->getPathShapeChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kShapeEllipse);
    const double want[][2] = {{0, 0}, {100, 200}, {200, 0}, {100, -200}};
    for (int q = 0; q < 4; ++q) {
        double px = 0;
        double py = 0;
        // The time scale of 120 represents the quarters exactly: 14.75 frames at 30 per second are
        // 59/120 s.
        position(CMTimeMake(59 * q, 120), px, py); // q quarters of D = 59/30 s
        EXPECT_NEAR(px, want[q][0], 1e-6) << q;
        EXPECT_NEAR(py, want[q][1], 1e-6) << q;
    }
}

TEST_F(QVMotionPathTest, rectangleQuarterIsTheTopMiddle)
{
    path->getPathShapeChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kShapeRectangle);
    path->getRectSizeChannel().getX().setValue(kCMTimeZero, 400);
    path->getRectSizeChannel().getY().setValue(kCMTimeZero, 200);
    double px = 0;
    double py = 0;
    // The perimeter is 1200, so a quarter is 300: 100 up the left side, then 200 along the top,
    // ending at (200, 100).
    position(CMTimeMake(59, 120), px, py);
    EXPECT_NEAR(px, 200, 1e-6);
    EXPECT_NEAR(py, 100, 1e-6);
    // Reverse walks the other way round: a quarter back is the bottom middle.
    path->getPathDirectionChannel().setValue(kCMTimeZero, 1);
    position(CMTimeMake(59, 120), px, py);
    EXPECT_NEAR(px, 200, 1e-6);
    EXPECT_NEAR(py, -100, 1e-6);
}

TEST(QVMotionPathCurveNodeMath, rectangleWalk)
{
    struct Case {
        // q is the distance walked along the perimeter, in the units of the size, not a share of
        // it.
        double q, x, y;
    };
    // 400 × 200 from the middle of the left side: up, right, down, left.
    const Case cases[] = {{0, 0, 0},      {100, 0, 100},  {300, 200, 100}, {500, 400, 100},
                          {600, 400, 0},  {700, 400, -100}, {900, 200, -100}, {1100, 0, -100},
                          {1150, 0, -50}, {1200, 0, 0}};
    // The cases hit all four corners (100, 500, 700, 1100), where the walk changes sides, and the
    // full 1200, which must land on the start again. At 1150 the walk is 50 up the last stretch
    // from the lower left corner, so y is -50.
    for (const Case& c : cases) {
        // No case expects -1, so an output that the function leaves unwritten makes the check
        // fail.
        double x = -1;
        double y = -1;
        QVMotionPathCurveNode::rectanglePoint(c.q, 400, 200, x, y);
        EXPECT_NEAR(x, c.x, 1e-12) << c.q;
        EXPECT_NEAR(y, c.y, 1e-12) << c.q;
    }
}

TEST_F(QVMotionPathTest, loopsAndEndConditions)
{
    struct Case {
        std::uint32_t loops;
        bool pingPong;
        // 0 eases each loop by itself; 1 eases the whole behaviour and cuts the loops from the
        // result.
        std::uint32_t mode;
        double frame;
        double want; // share of the line
    };
    // For two ping-pong loops, frame 44.25 is three quarters of 59, which is 1.5 passes: the
    // second pass runs backwards and is half done, so the share is 0.5. For two repeats, the last
    // frame is exactly 2 passes and must give 1, the end of the second run, and not 0, the start
    // of a third.
    const Case cases[] = {
        // Ping-pong once: forwards over the behaviour, back at the start on
        // the last frame.
        {1, true, 0, 0, 0},
        {1, true, 0, 29.5, 0.5},
        {1, true, 0, 58, 58 / kPathSpan},
        {1, true, 0, kPathSpan, 0},
        // Twice: the end at the middle frame, the start on the last.
        {2, true, 0, 29.5, 1},
        {2, true, 0, 14.75, 0.5},
        {2, true, 0, 44.25, 0.5},
        {2, true, 0, kPathSpan, 0},
        // Repeat twice: two runs from the start.
        {2, false, 0, 14.75, 0.5},
        {2, false, 0, 44.25, 0.5},
        {2, false, 0, kPathSpan, 1},
        // No loops: the start until the last frame.
        {0, false, 0, 0, 0},
        {0, false, 0, 30, 0},
        {0, false, 0, 58, 0},
        {0, false, 0, kPathSpan, 1},
        // Loops cut from the eased time (mode 1) at constant speed are the
        // same runs.
        {2, false, 1, 14.75, 0.5},
    };
    // The cases share one behaviour, so loops, end condition and mode are written anew for each.
    for (const Case& c : cases) {
        path->getFrequencyChannel().setValue(kCMTimeZero, c.loops);
        path->getEndConditionChannel().setValue(kCMTimeZero, c.pingPong ? 1 : 0);
        path->getFrequencyModeChannel().setValue(kCMTimeZero, c.mode);
        EXPECT_NEAR(x(c.frame), 1536 * c.want, kLineTolerance)
            << c.loops << " loops, ping-pong " << c.pingPong << ", mode " << c.mode << ", frame " << c.frame;
    }
}

TEST_F(QVMotionPathTest, easingPerLoopOrOverTheWholeBehaviour)
{
    path->getSpeedChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kSpeedEaseInOut);
    path->getFrequencyChannel().setValue(kCMTimeZero, 2);
    // Mode 0: each half eases over the whole path: the middle of a loop is
    // the middle of the path.
    EXPECT_NEAR(x(14.75), 768, 1e-6);
    // At constant speed two loops would have covered 6/59 of the line by frame 3, about 156
    // pixels. An eased start must lag behind that.
    EXPECT_LT(x(3), 1536 * 6 / kPathSpan);
    // Mode 1: one ease over the behaviour, the path travelled twice.
    path->getFrequencyModeChannel().setValue(kCMTimeZero, 1);
    EXPECT_NEAR(x(14.75), 384, 1e-6); // eased to an eighth, twice round: a quarter
    EXPECT_LT(x(3), 1536 * 6 / kPathSpan);
}

TEST_F(QVMotionPathTest, endFrameOffsets)
{
    // The samples are taken first with the offset untouched and serve as the reference for the
    // changed settings below.
    const double at[] = {0, 10, 30, 58, kPathSpan};
    std::vector<double> zero;
    for (double f : at) {
        zero.push_back(x(f));
    }
    // An offset of 1 must give the same motion as the default at every sampled frame.
    path->getEndFrameOffsetChannel().setValue(kCMTimeZero, 1);
    for (std::size_t i = 0; i < std::size(at); ++i) {
        EXPECT_NEAR(x(at[i]), zero[i], 1e-9) << at[i];
    }
    path->getEndFrameOffsetChannel().setValue(kCMTimeZero, 2);
    // With an offset of 2, the last frame shows the share 58/59, about 1510 pixels, instead of the
    // full 1536. Frame 30 in the middle stays where it was, so the offset acts at the end and does
    // not rescale the motion.
    EXPECT_NEAR(x(kPathSpan), 1536 * 58 / kPathSpan, kLineTolerance);
    EXPECT_NEAR(x(30), zero[2], 1e-9);
}

TEST_F(QVMotionPathTest, customSpeedHalfWhateverTheLoops)
{
    path->getSpeedChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kSpeedCustom);
    // The custom speed value is itself the share of the path: 0.5 puts the object at 768 whatever
    // the time. The three loops and the ping-pong set below must not be applied on top of it.
    path->getCustomSpeedChannel().setInitialValue(0.5);
    path->getFrequencyChannel().setValue(kCMTimeZero, 3);
    path->getEndConditionChannel().setValue(kCMTimeZero, 1);
    for (double f : {0.0, 17.0, 40.0, kPathSpan}) {
        EXPECT_NEAR(x(f), 768, 1e-6) << f;
    }
}

TEST_F(QVMotionPathTest, singleFrameBehaviourHasArrived)
{
    // Duration − one frame is 0: the whole path, not a division by zero.
    path->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frames(1)), true);
    for (std::uint32_t mode : {0u, 1u}) {
        for (std::uint32_t speed : {0u, 1u, 5u, 6u}) {
            path->getFrequencyModeChannel().setValue(kCMTimeZero, mode);
            path->getSpeedChannel().setValue(kCMTimeZero, speed);
            const double v = x(0);
            // Checked apart from the value so that a NaN or an infinity from a division by the
            // span is reported as such.
            EXPECT_TRUE(std::isfinite(v)) << mode << " " << speed;
            EXPECT_NEAR(v, 1536, 1e-6) << mode << " " << speed;
        }
    }
    // The arguments are speed, legacy easing, elapsed time, span and frame duration, the last
    // three in seconds. A zero span, or a negative one as in the next line, gives exactly 1, hence
    // the comparison without a tolerance.
    EXPECT_EQ(QVMotionPathCurveNode::speedFraction(0, false, 0, 0, 1.0 / 30), 1);
    EXPECT_EQ(QVMotionPathCurveNode::speedFraction(3, true, 0, -1, 1.0 / 30), 1);
}

TEST(QVMotionPathCurveNodeMath, speedsEaseWhereTheyShould)
{
    const double fd = 1.0 / 30;
    const double span = 59 * fd;
    // The legacy curves may take another course in between, but must share the properties checked
    // here: the ends, the symmetric middle of speed 3 and the direction of the ease.
    for (bool legacy : {false, true}) {
        // Ease in starts slowly, ease out ends slowly, both legacy or not.
        EXPECT_LT(QVMotionPathCurveNode::speedFraction(1, legacy, 0.1 * span, span, fd), 0.1) << legacy;
        EXPECT_GT(QVMotionPathCurveNode::speedFraction(2, legacy, 0.9 * span, span, fd), 0.9) << legacy;
        EXPECT_NEAR(QVMotionPathCurveNode::speedFraction(3, legacy, 0.5 * span, span, fd), 0.5, 1e-12) << legacy;
        // Speeds 4 and 7 are left out: 4 is retired and 7 takes its share from the custom curve,
        // so the rule of 0 at the start and 1 at the end does not apply to them.
        for (std::uint32_t s : {0u, 1u, 2u, 3u, 5u, 6u, 8u}) {
            EXPECT_NEAR(QVMotionPathCurveNode::speedFraction(s, legacy, 0, span, fd), 0, 1e-12) << s;
            EXPECT_NEAR(QVMotionPathCurveNode::speedFraction(s, legacy, span, span, fd), 1, 1e-12) << s;
        }
    }
    // Halfway, speed 5 has covered a quarter (0.5²) and speed 6 three quarters (1 − 0.5²), so the
    // two mirror each other.
    EXPECT_NEAR(QVMotionPathCurveNode::speedFraction(5, false, 0.5 * span, span, fd), 0.25, 1e-12);
    EXPECT_NEAR(QVMotionPathCurveNode::speedFraction(6, false, 0.5 * span, span, fd), 0.75, 1e-12);
    // The retired speed has no progress of its own and yields 0 even halfway. Reading a format 4
    // file replaces it with constant speed.
    EXPECT_EQ(QVMotionPathCurveNode::speedFraction(4, false, 0.5 * span, span, fd), 0);
}

TEST_F(QVMotionPathTest, waveAndItsDefaultEndPoint)
{
    scene().getSettings().pixelAspectRatio = 0.9;
    path->getPathShapeChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kShapeWave);
    path->setShape();
    // setShape supplies an end point 400 square pixels away; at an aspect of 0.9 that is about
    // 444.4 units.
    EXPECT_NEAR(path->getWaveEndChannel().getX().getValueAsDouble(kCMTimeZero), 400 / 0.9, 1e-9);
    path->getWaveEndChannel().getX().setValue(kCMTimeZero, 300);
    // The second call finds an end point already chosen and must keep it at 300 instead of writing
    // the default again.
    path->setShape();
    EXPECT_NEAR(path->getWaveEndChannel().getX().getValueAsDouble(kCMTimeZero), 300, 1e-9);
    // Along the axis from the object to the end point; the start is on the
    // axis (phase 0) and so is the end (one whole wave).
    double px = 0;
    double py = 0;
    position(kCMTimeZero, px, py);
    EXPECT_NEAR(px, 0, 1e-6);
    EXPECT_NEAR(py, 0, 1e-6);
    position(frames(kPathSpan), px, py);
    EXPECT_NEAR(px, 300, 1e-6);
    EXPECT_NEAR(py, 0, 1e-6);
    // An end point at the object: no length, no movement.
    path->getWaveEndChannel().setPosition(kCMTimeZero, 0, 0);
    position(frames(20), px, py);
    EXPECT_NEAR(px, 0, 1e-12);
    EXPECT_NEAR(py, 0, 1e-12);
}

TEST_F(QVMotionPathTest, disabledOrSwitchedOffLeavesThePosition)
{
    path->getRootChannel()->enable(false, false);
    // Compared exactly: with the behaviour off, the untouched position of 0 has to come through
    // with nothing added.
    EXPECT_EQ(x(30), 0);
    // Switching the root channel on again is enough to restore the motion; the behaviour stays
    // attached all the while.
    path->getRootChannel()->enable(true, false);
    EXPECT_GT(x(30), 0);
}

TEST_F(QVMotionPathTest, copiesKeepChannelsAndAssignmentChecksTheClass)
{
    path->getSpeedChannel().setValue(kCMTimeZero, 5);
    path->getFrequencyChannel().setValue(kCMTimeZero, 3);
    QVMotionPathBehavior copy(*path, 0);
    // A channel created twice or left out by the copy constructor would show in the number of
    // children.
    EXPECT_EQ(copy.getRootChannel()->getNumberOfChildren(), path->getRootChannel()->getNumberOfChildren());
    EXPECT_EQ(copy.getSpeedChannel().getValueAsInt(kCMTimeZero), 5);
    EXPECT_EQ(copy.getFrequencyChannel().getValueAsInt(kCMTimeZero), 3);
    EXPECT_EQ(pathKeys(copy.getOpenPathChannel().getX()), pathKeys(path->getOpenPathChannel().getX()));
    // The menu's tags have to come along with the copy, or its entries would lose their link to
    // the speed values.
    EXPECT_EQ(copy.getSpeedChannel().getTags().size(), 8u);

    auto* other = makeBehavior<QVMotionPathBehavior>("QVMotionPathBehavior_Factory");
    // Assigning through the base class reference checks that the call still reaches the motion
    // path's own assignment and carries its channels over.
    QVBehavior& target = *other;
    target = *path;
    EXPECT_EQ(other->getFrequencyChannel().getValueAsInt(kCMTimeZero), 3);
    // This behaviour was not attached to any node, so the test itself has to delete it.
    delete other;

    QVBehavior* shape = makeBehavior<QVBehavior>("QVShapeBehavior_Factory");
    // A behaviour of another class has none of these channels to take over. The assignment refuses
    // it with the exception a failed reference cast throws.
    EXPECT_THROW(*path = *shape, std::bad_cast);
    delete shape;
}

TEST_F(QVMotionPathTest, fileRoundTripsAndFormatFourConversions)
{
    path->getPathShapeChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kShapeClosedSpline);
    // Three loops differ both from the default of 1 and from the 2 that the format 4 conversion
    // writes, so a value that was lost and one that was converted can be told apart.
    path->getFrequencyChannel().setValue(kCMTimeZero, 3);
    {
        // The current format keeps the values and the paths as they are.
        const std::string xml = pathbehaviortest::writeBehavior(*path, 5);
        auto* read = makeBehavior<QVMotionPathBehavior>("QVMotionPathBehavior_Factory");
        ASSERT_TRUE(pathbehaviortest::readBehavior(*read, xml)) << xml;
        EXPECT_EQ(read->getFrequencyChannel().getValueAsInt(kCMTimeZero), 3);
        EXPECT_EQ(read->getPathShapeChannel().getValueAsInt(kCMTimeZero), 1);
        EXPECT_EQ(pathKeys(read->getClosedPathChannel().getX()), pathKeys(path->getClosedPathChannel().getX()));
        EXPECT_EQ(read->getLegacyEasingChannel().getValueAsInt(kCMTimeZero), 0);
        const std::string again = pathbehaviortest::writeBehavior(*read, 5);
        // Compares the parameters alone, leaving out the text in front of them. Were there no
        // parameter in the text, substr would throw and the test would fail.
        EXPECT_EQ(again.substr(again.find("<parameter")), xml.substr(xml.find("<parameter")));
        delete read;
    }
    {
        // Format 4: the legacy easing, and the retired speed 4 reads as
        // constant speed, ping-pong, two loops.
        path->getSpeedChannel().setValue(kCMTimeZero, 4);
        std::string xml = pathbehaviortest::writeBehavior(*path, 4);
        // Files of that format have no legacy-easing channel.
        const std::size_t at = xml.find("id=\"223\"");
        ASSERT_NE(at, std::string::npos);
        // Cuts the tag containing the id, from the nearest '<' before it to the next '>' after it.
        // This fits a channel written as a single self-closing tag; one with content would leave
        // its body and end tag behind.
        const std::size_t from = xml.rfind('<', at);
        xml.erase(from, xml.find('>', at) + 1 - from);
        auto* read = makeBehavior<QVMotionPathBehavior>("QVMotionPathBehavior_Factory");
        ASSERT_TRUE(pathbehaviortest::readBehavior(*read, xml)) << xml;
        // With the channel missing from the file, the reader has to choose the legacy easing
        // itself, although a new behaviour has it off.
        EXPECT_EQ(read->getLegacyEasingChannel().getValueAsInt(kCMTimeZero), 1);
        EXPECT_EQ(read->getSpeedChannel().getValueAsInt(kCMTimeZero), 0);
        EXPECT_EQ(read->getEndConditionChannel().getValueAsInt(kCMTimeZero), 1);
        // The conversion wins over what the file says: 3 loops were written, but speed 4 stood for
        // there and back twice.
        EXPECT_EQ(read->getFrequencyChannel().getValueAsInt(kCMTimeZero), 2);
        delete read;
    }
}

TEST_F(QVMotionPathTest, theSampleProjectMovesItsElementRoundTheClosedPath)
{
    QVDocument sample(false);
    const std::string file = std::string(PLEXA_TEST_DATA_DIR "/../../samples/behaviours/motion-path.plxn");
    ASSERT_TRUE(sample.open(KWURL(KWString(file)))) << file;
    // The number is the element's object ID in the sample file, so the two have to be changed
    // together.
    auto* dot = dynamic_cast<QVElement*>(sample.getScene()->getObject(10006));
    ASSERT_NE(dot, nullptr);
    const QVChannelDouble& x = dot->getPositionChannel().getX();
    const QVChannelDouble& y = dot->getPositionChannel().getY();
    // Twice round in 10 s, easing each time: on the far side after 2.5 s,
    // back at the start on the last frame.
    EXPECT_NEAR(x.getValueAsDouble(kCMTimeZero), 0, 1e-6);
    EXPECT_NEAR(y.getValueAsDouble(kCMTimeZero), 0, 1e-6);
    // Each round takes about 5 s, so 2.5 s is the far side, 810 = 2 × 405. Measured against the
    // 299 frames of travel, frame 75 is 0.5017 of a round, slightly past that point, which is why
    // the tolerance is half a pixel.
    EXPECT_NEAR(x.getValueAsDouble(CMTimeMake(75, 30)), 810, 0.5);
    EXPECT_NEAR(x.getValueAsDouble(CMTimeMake(299, 30)), 0, 1e-3);
    EXPECT_NEAR(y.getValueAsDouble(CMTimeMake(299, 30)), 0, 1e-3);
}

// --- Shape outlines ---------------------------------------------------------------

namespace {

class QVMotionPathOutlineTest : public QVMotionPathTest {
protected:
    // A shape through the given vertices, the path's outline.
    QVRotoshape* outline(std::initializer_list<std::pair<double, double>> vertices, bool closed)
    {
        // Each call adds a new shape to the scene and points the behaviour at it. Shapes from
        // earlier calls stay in the scene but are no longer referenced.
        auto* shape = make<QVRotoshape>("QVRotoshape_Factory", "Outline");
        scene().addRootNode(shape);
        std::size_t i = 0;
        for (const auto& [vx, vy] : vertices) {
            shape->addVertex(i++, vx, vy);
        }
        shape->getClosedChannel().setValue(kCMTimeZero, closed ? 1.0 : 0.0);
        path->getPathShapeChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kShapeOutline);
        path->getShapeRefChannel().setNode(shape);
        return shape;
    }
    // The share is of the 59-frame travel, so 0.25 is read at frame 14.75 and 1 on the last frame.
    void at(double share, double& px, double& py, double& pz)
    {
        const CMTime t = frames(kPathSpan * share);
        position(t, px, py);
        pz = element->getPositionChannel().getZ().getValueAsDouble(t);
    }
};

} // namespace

TEST_F(QVMotionPathOutlineTest, relativeOutlineSamples)
{
    element->getPositionChannel().getX().setInitialValue(1000);
    element->getPositionChannel().getY().setInitialValue(500);
    // With the transform off, the outline gives movement relative to its own starting point: the
    // vertex (10, 20) counts as (0, 0) and the result is added to the object's (1000, 500).
    path->getTransformChannel().setValue(kCMTimeZero, 0.0);
    struct Row {
        const char* name;
        bool closed;
        std::uint32_t speed;
        bool reverse;
        // A share of the path's length, added to the travelled share: 0.5 + 0.25 on the closed
        // square is 300 of 400, the corner at (0, 100).
        double offset;
        double share; // of the behaviour's travel
        double x, y;  // added to the object's position
    };
    // Square 100 × 100 from (10, 20): closed, 400 long; open, 300 long.
    // The open L (10, 20) → (110, 20) → (110, 320) is 400 long, its
    // vertices at the parameters 0, 1, 2.
    const Row rows[] = {
        {"closed start", true, 0, false, 0, 0, 0, 0},
        {"closed quarter", true, 0, false, 0, 0.25, 100, 0},
        {"closed three eighths", true, 0, false, 0, 0.375, 100, 50},
        {"closed end is the start", true, 0, false, 0, 1, 0, 0},
        {"closed reversed quarter", true, 0, true, 0, 0.25, 0, 100},
        {"closed offset half", true, 0, false, 0.5, 0.25, 0, 100},
        {"open constant half", false, 0, false, 0, 0.5, 100, 100},
        {"open natural half: the middle vertex", false, 8, false, 0, 0.5, 100, 0},
        {"open natural quarter", false, 8, false, 0, 0.25, 50, 0},
        {"open end", false, 0, false, 0, 1, 100, 300},
        {"open reversed start is the end", false, 0, true, 0, 0, 100, 300},
        {"open offset whole: the end", false, 0, false, 1, 0, 100, 300},
        {"open offset past whole wraps", false, 0, false, 1, 0.5, 100, 100},
    };
    // Constant speed measures length: half of the open L is 200, so 100 right and 100 up. Natural
    // speed 8 measures the parameter: half of 2 is vertex 1, at (100, 0). An open path with an
    // offset of 1 rests at its end at share 0, but at share 0.5 the sum of 1.5 wraps to 0.5.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both shapes start at (10, 20), so expected values in either case are measured from the
        // same vertex.
        QVRotoshape* shape = row.closed ? outline({{10, 20}, {110, 20}, {110, 120}, {10, 120}}, true)
                                        : outline({{10, 20}, {110, 20}, {110, 320}}, false);
        path->getSpeedChannel().setValue(kCMTimeZero, row.speed);
        path->getPathDirectionChannel().setValue(kCMTimeZero, row.reverse ? 1.0 : 0.0);
        path->getOffsetChannel().setValue(kCMTimeZero, row.offset);
        double px = 0;
        double py = 0;
        double pz = 0;
        at(row.share, px, py, pz);
        EXPECT_NEAR(px, 1000 + row.x, 1e-6);
        EXPECT_NEAR(py, 500 + row.y, 1e-6);
        EXPECT_NEAR(pz, 0, 1e-12);
        (void)shape;
    }
}

TEST_F(QVMotionPathOutlineTest, transformOnLandsOnTheOutline)
{
    // Must have no effect: with the transform on, the outline fixes the position and the object's
    // own 1000 is replaced, not added to.
    element->getPositionChannel().getX().setInitialValue(1000);
    QVRotoshape* shape = outline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
    shape->getPositionChannel().getX().setInitialValue(50);
    shape->getPositionChannel().getY().setInitialValue(-20);
    double px = 0;
    double py = 0;
    double pz = 0;
    at(0.25, px, py, pz);
    // A quarter of the square is its corner (100, 0), and the shape's own position of (50, -20)
    // moves that to (150, -20).
    EXPECT_NEAR(px, 150, 1e-6);
    EXPECT_NEAR(py, -20, 1e-6);
    EXPECT_NEAR(pz, 0, 1e-9);
}

TEST_F(QVMotionPathOutlineTest, transformOnInsideAMovedGroup)
{
    // The object sits in a group moved by (200, 30): it still lands on the
    // outline as the canvas shows it.
    QVRotoshape* shape = outline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
    auto* group = dynamic_cast<QVGroup*>(_app.createSceneNode(pathbehaviortest::classOf("QVGroup_Factory"), KWString("Group"), 0));
    ASSERT_NE(group, nullptr);
    // The element has to leave the scene's root before it goes into the group, so that it has one
    // parent at a time. Its behaviour stays attached throughout.
    scene().removeRootNode(element);
    scene().addRootNode(group);
    group->addDescendantAfter(element, nullptr);
    group->getPositionChannel().getX().setInitialValue(200);
    group->getPositionChannel().getY().setInitialValue(30);
    double px = 0;
    double py = 0;
    double pz = 0;
    at(0.25, px, py, pz);
    // The position channel is relative to the group. To appear at (100, 0) on the canvas, the
    // element needs the group's (200, 30) taken off, which gives (-100, -30).
    EXPECT_NEAR(px, 100 - 200, 1e-6);
    EXPECT_NEAR(py, 0 - 30, 1e-6);
    (void)shape;
}

TEST_F(QVMotionPathOutlineTest, noShapeLeavesThePosition)
{
    element->getPositionChannel().getX().setInitialValue(7);
    QVRotoshape* shape = outline({{0, 0}, {100, 0}}, false);
    // The path shape remains an outline while the reference is empty, so the behaviour has nothing
    // to follow and must leave the 7 exactly as it is.
    path->getShapeRefChannel().setNode(nullptr);
    double px = 0;
    double py = 0;
    double pz = 0;
    at(0.5, px, py, pz);
    EXPECT_EQ(px, 7);
    EXPECT_EQ(py, 0);
    // A shape of one vertex has no length either.
    shape->removeVertex(1);
    path->getShapeRefChannel().setNode(shape);
    at(0.5, px, py, pz);
    EXPECT_EQ(px, 7);
}
TEST_F(QVMotionPathTest, aTakenPathChannelBecomesTheOpenPathAsAParametricSpline)
{
    QVChannelPosition3D source(KWString("Drawn"), nullptr, 7, 0);
    source.getX().getCurve()->setKeyframe(CMTimeMake(0, 1), 10);
    source.getX().getCurve()->setKeyframe(CMTimeMake(1, 1), 20);
    source.getX().getCurve()->setKeyframe(CMTimeMake(2, 1), 30);
    source.getY().getCurve()->setKeyframe(CMTimeMake(0, 1), 5);
    source.getY().getCurve()->setKeyframe(CMTimeMake(2, 1), -5);
    // Each component gets one setting that does not suit a path: X discrete, Y not a spline, Z
    // linear. The checks below expect all of them to be replaced on the copy.
    source.getX().setDiscrete(true);
    source.getY().setIsSpline(false);
    source.getZ().setInterpolation(kQVInterpolationLinear);

    path->setPathChannel(&source);
    QVChannelPosition3D& open = path->getOpenPathChannel();
    // The channel object itself stays in place and takes over the contents. References held from
    // before the call, such as the root's child entry, remain valid.
    EXPECT_EQ(path->getRootChannel()->getChildWithID(QVMotionPathBehavior::kOpenPathID), &open);
    EXPECT_EQ(open.getID(), 200u);
    // Compared without a mask this time; against the 0x28210002 of the channel table, bit 0x20000
    // has been added.
    EXPECT_EQ(open.getFlags(), 0x28230002u);
    EXPECT_EQ(pathKeys(open.getX()), (std::vector<std::pair<double, double>>{{0, 10}, {1, 20}, {2, 30}}));
    // Y has no key at parameter 1 and gets none: keys are copied component by component and not
    // evened out between X and Y.
    EXPECT_EQ(pathKeys(open.getY()), (std::vector<std::pair<double, double>>{{0, 5}, {2, -5}}));
    EXPECT_TRUE(pathKeys(open.getZ()).empty());
    for (QVChannelDouble* component : {&open.getX(), &open.getY(), &open.getZ()}) {
        EXPECT_TRUE(component->isSpline()) << component->getID();
        EXPECT_FALSE(component->isDiscrete()) << component->getID();
        EXPECT_EQ(component->getInterpolation(), std::uint32_t(kQVInterpolationBezier)) << component->getID();
    }
    // The source is copied, not changed.
    EXPECT_EQ(source.getID(), 7u);
    EXPECT_TRUE(source.getX().isDiscrete());

    // Null is accepted and leaves the present path alone.
    path->setPathChannel(nullptr);
    EXPECT_EQ(pathKeys(open.getX()), (std::vector<std::pair<double, double>>{{0, 10}, {1, 20}, {2, 30}}));
}

TEST_F(QVMotionPathTest, resettingTheBehaviourGivesTheDefaultPathsBack)
{
    QVChannelPosition3D& open = path->getOpenPathChannel();
    QVChannelPosition3D& closed = path->getClosedPathChannel();
    using Keys = std::vector<std::pair<double, double>>;
    const Keys openX = pathKeys(open.getX());
    const Keys openY = pathKeys(open.getY());
    const Keys closedX = pathKeys(closed.getX());
    const Keys closedY = pathKeys(closed.getY());
    const Keys closedZ = pathKeys(closed.getZ());
    ASSERT_EQ(openX, (Keys{{0, 0}, {1, 1536}}));
    ASSERT_GE(closedX.size(), 4u);
    // Between the points, where the tangents shape the ellipse.
    const CMTime between = CMTimeMake(1, 2);
    const double closedXBetween = closed.getX().getCurveValue(between);
    const double closedYBetween = closed.getY().getCurveValue(between);

    QVChannelPosition3D drawn(KWString("Drawn"), nullptr, 7, 0);
    drawn.getX().getCurve()->setKeyframe(CMTimeMake(0, 1), 10);
    drawn.getX().getCurve()->setKeyframe(CMTimeMake(3, 1), 40);
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"keys moved",
         [&] {
             open.getX().getCurve()->setKeyframe(CMTimeMake(1, 1), 99);
             closed.getY().getCurve()->setKeyframe(CMTimeMake(2, 1), 7);
         }},
        {"keys deleted",
         [&] {
             for (QVChannelDouble* c : {&open.getX(), &open.getY(), &open.getZ(), &closed.getX(), &closed.getY(),
                                        &closed.getZ()})
                 c->getCurve()->deleteAllKeyframes();
         }},
        {"an open path taken from elsewhere", [&] { path->setPathChannel(&drawn); }},
    };
    // The cases run one after another on the same behaviour, so each one starts from the defaults
    // that the previous reset restored.
    for (const Case& c : cases) {
        c.change();
        // Makes sure that the change took hold, as otherwise the reset would have nothing to
        // prove. Each case alters the open X, the closed Y or both, so these two lists suffice.
        ASSERT_FALSE(pathKeys(open.getX()) == openX && pathKeys(closed.getY()) == closedY) << c.what << ": unchanged";
        path->getRootChannel()->reset();
        EXPECT_EQ(pathKeys(open.getX()), openX) << c.what;
        EXPECT_EQ(pathKeys(open.getY()), openY) << c.what;
        EXPECT_EQ(pathKeys(closed.getX()), closedX) << c.what;
        EXPECT_EQ(pathKeys(closed.getY()), closedY) << c.what;
        EXPECT_EQ(pathKeys(closed.getZ()), closedZ) << c.what;
        EXPECT_NEAR(closed.getX().getCurveValue(between), closedXBetween, 1e-9) << c.what;
        EXPECT_NEAR(closed.getY().getCurveValue(between), closedYBetween, 1e-9) << c.what;
    }
}

} // namespace qvmotionpathbehavior_test

namespace qvmotionpathbehavior_test {
namespace {

/// Motion paths of their own on other objects of the scene.
class QVMotionPathSetUpTest : public QVMotionPathTest {
protected:
    // Attaches a behaviour of the same 60 frames to the given node, which should already be where
    // the test wants it in the scene.
    QVMotionPathBehavior* pathOn(QVSceneNode* node)
    {
        auto* made = makeBehavior<QVMotionPathBehavior>("QVMotionPathBehavior_Factory");
        attach(node, made, 0, kPathFrames);
        return made;
    }
    // The shape is not yet in the scene: the caller adds it to the root or to a group, since the
    // tests differ in exactly that.
    QVRotoshape* shape(const char* name)
    {
        auto* made = make<QVRotoshape>("QVRotoshape_Factory", name);
        made->addVertex(0, 0, 0);
        made->addVertex(1, 100, 0);
        made->addVertex(2, 100, 100);
        return made;
    }
};

} // namespace

TEST_F(QVMotionPathSetUpTest, aNewPathShapeIsSeenByTheCycleTest)
{
    // Two shapes, each moved along the other's outline: each depends on the
    // other's motion, which depends on its own. Only the outline shape reads
    // the reference, and no notice tells of a new shape.
    QVRotoshape* first = shape("First");
    QVRotoshape* second = shape("Second");
    scene().addRootNode(first);
    scene().addRootNode(second);
    QVMotionPathBehavior* b = pathOn(first);
    QVMotionPathBehavior* back = pathOn(second);
    // Both references are in place before any path shape is changed, so in the loop below the
    // shape channel is the one thing that decides whether there is a cycle.
    b->getShapeRefChannel().setInitialValue(second->getInstanceID());
    back->getShapeRefChannel().setInitialValue(first->getInstanceID());
    // This half of the circle stays closed for the whole test; only the first behaviour's shape
    // varies.
    back->getPathShapeChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kShapeOutline);
    struct Step {
        std::int32_t shape;
        bool cyclic;
    };
    // The cyclic step stands between two that are not, so the answer has to follow the channel in
    // both directions and cannot be remembered from the last query.
    for (const Step& step : {Step{QVMotionPathBehavior::kShapeOpenSpline, false},
                             Step{QVMotionPathBehavior::kShapeOutline, true},
                             Step{QVMotionPathBehavior::kShapeEllipse, false}}) {
        b->getPathShapeChannel().setValue(kCMTimeZero, step.shape);
        EXPECT_EQ(b->isEvalCyclic(), step.cyclic) << step.shape;
        // Neither shape lies inside the other, so the dependence is cyclic without being a
        // containment.
        EXPECT_FALSE(b->isGeometryRecursive()) << step.shape;
    }
}

TEST_F(QVMotionPathSetUpTest, anOutlineInsideTheMovedGroupIsCyclicUntilTheSceneChanges)
{
    auto* group = make<QVGroup>("QVGroup_Factory", "Group");
    scene().addRootNode(group);
    QVRotoshape* inside = shape("Inside");
    group->addDescendantAfter(inside, nullptr);
    QVRotoshape* outside = shape("Outside");
    scene().addRootNode(outside);
    QVMotionPathBehavior* b = pathOn(group);
    b->getPathShapeChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kShapeOutline);

    b->getShapeRefChannel().setNode(outside);
    EXPECT_FALSE(b->isGeometryRecursive());
    // The scene's change notice drops references to shapes inside the moved node. One outside it
    // must survive.
    scene().sceneDidChange();
    EXPECT_EQ(b->getShapeRefChannel().getNode(), outside) << "a shape elsewhere stays";

    b->getShapeRefChannel().setNode(inside);
    // The group would be moved along the outline of a shape that it carries along itself, so the
    // path would shift with every movement.
    EXPECT_TRUE(b->isGeometryRecursive());
    EXPECT_TRUE(b->isEvalCyclic());
    scene().sceneDidChange();
    // Dropping the reference is what ends the cycle: the path shape is still an outline, but no
    // longer depends on anything.
    EXPECT_EQ(b->getShapeRefChannel().getNode(), nullptr);
    EXPECT_FALSE(b->isEvalCyclic());
}

TEST_F(QVMotionPathSetUpTest, thePathIsDrawnFromThePositionWithoutItAtTheTime)
{
    QVChannelDouble& x = element->getPositionChannel().getX();
    x.getCurve()->setKeyframe(frames(0), 0);
    x.getCurve()->setKeyframe(frames(30), 300);
    const CMTime t = frames(15);
    const double underneath = x.getCurveValue(t);
    // The value at time 0 is 0, so the two kinds of expectation below can be told apart only if
    // the position at frame 15 is clearly different.
    ASSERT_GT(underneath, 1.0);

    struct Case {
        const char* what;
        std::int32_t speed;
        std::int32_t shape;
        std::int32_t direction;
        double expected;
    };
    const Case cases[] = {
        // From the chain below this behaviour, at t.
        {"open spline backwards", QVMotionPathBehavior::kSpeedConstant, QVMotionPathBehavior::kShapeOpenSpline, 1,
         underneath},
        {"wave backwards", QVMotionPathBehavior::kSpeedConstant, QVMotionPathBehavior::kShapeWave, 1, underneath},
        // From the node at time 0.
        {"open spline forwards", QVMotionPathBehavior::kSpeedConstant, QVMotionPathBehavior::kShapeOpenSpline, 0,
         x.getCurveValue(kCMTimeZero)},
    };
    for (const Case& c : cases) {
        path->getSpeedChannel().setValue(kCMTimeZero, c.speed);
        path->getPathShapeChannel().setValue(kCMTimeZero, c.shape);
        path->getPathDirectionChannel().setValue(kCMTimeZero, c.direction);
        // Starts away from the expected 0, so an output left unwritten is noticed.
        double px = -1, py = -1, pz = -1;
        path->getInitialTranslation(t, &px, &py, &pz);
        EXPECT_NEAR(px, c.expected, 1e-9) << c.what;
        EXPECT_NEAR(py, 0, 1e-9) << c.what;
        EXPECT_NEAR(pz, 0, 1e-9) << c.what;
        // Callers may pass null for coordinates they do not need; the call merely has to return.
        path->getInitialTranslation(t, nullptr, nullptr, nullptr);
    }
}

TEST_F(QVMotionPathSetUpTest, behavioursShownTogetherShowTheCustomSpeedUnlessAllAgreeOnAnother)
{
    QVElement* second = make<QVElement>("QVImageElement_Factory", "Second");
    QVElement* third = make<QVElement>("QVImageElement_Factory", "Third");
    scene().addRootNode(second);
    scene().addRootNode(third);
    std::vector<QVMotionPathBehavior*> shown = {path, pathOn(second), pathOn(third)};
    QVBehaviorPtrList list(shown.begin(), shown.end());
    struct Case {
        const char* what;
        std::int32_t speeds[3];
        bool custom;
    };
    const Case cases[] = {
        {"all constant", {0, 0, 0}, false},
        {"two custom, one constant", {7, 7, 0}, true},
        {"all ease in", {1, 1, 1}, false},
        {"all custom", {7, 7, 7}, true},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < shown.size(); ++i)
            shown[i]->getSpeedChannel().setValue(kCMTimeZero, c.speeds[i]);
        // A single call on one behaviour updates all behaviours in the list, which the loop below
        // checks one by one.
        path->updateHiddenFlags(list);
        for (QVMotionPathBehavior* b : shown) {
            QVChannelPercent& custom = b->getCustomSpeedChannel();
            EXPECT_EQ(custom.isEnabled(), c.custom) << c.what;
            EXPECT_EQ(custom.testFlag(0x10000), !c.custom) << c.what;
            if (c.custom) {
                // The default ramp: 0 at the start, 100 % on the last frame.
                ASSERT_EQ(custom.getNumberOfKeyframes(), 2u) << c.what;
                EXPECT_NEAR(custom.getCurveValue(frames(0)), 0, 1e-9) << c.what;
                EXPECT_NEAR(custom.getCurveValue(frames(kPathSpan)), 1, 1e-9) << c.what;
            }
        }
    }
}

TEST_F(QVMotionPathSetUpTest, pathsReadWithoutZGetAFlatZAtTheXControlPoints)
{
    QVChannelPosition3D& open = path->getOpenPathChannel();
    // Imitates a path from a file that knew X and Y alone: no Z keys at all, with a third control
    // point in X.
    open.getZ().getCurve()->deleteAllKeyframes();
    open.getX().getCurve()->setKeyframe(CMTimeMake(2, 1), 50);
    // Both channels are given flag 0x2 by hand, so that the call below has something to clear or
    // to keep.
    path->getPathTypeChannel().setFlag(0x2);
    path->getEndFrameOffsetChannel().setFlag(0x2);
    path->sceneNodeDidLoad();
    EXPECT_EQ(pathKeys(open.getZ()), (std::vector<std::pair<double, double>>{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_FALSE(path->getPathTypeChannel().testFlag(0x2));
    EXPECT_TRUE(path->getEndFrameOffsetChannel().testFlag(0x2)) << "still at its default";
    // A value other than the default has to remain visible, so the next load step must clear the
    // flag.
    path->getEndFrameOffsetChannel().setValue(kCMTimeZero, 3);
    path->sceneNodeDidLoad();
    EXPECT_FALSE(path->getEndFrameOffsetChannel().testFlag(0x2));
    // The second call finds keys in Z and must neither add to them nor replace them.
    EXPECT_EQ(open.getZ().getNumberOfKeyframes(), 3u) << "a Z with keys stays";
}

} // namespace qvmotionpathbehavior_test
