// Average on position X: the window across a step, a ramp kept inside the
// extent, the clamping near the extent's start, a fractional window, the
// point and batch forms agreeing, and a window driven far past its range.

#include "ParameterTestKit.h"

namespace bhparamtest {
namespace {

class AverageTest : public ParameterFixture {
protected:
    QVAverageBehavior* average(double window, double start, double frames)
    {
        auto* b = attach<QVAverageBehavior>(QVAverageBehavior_Factory::_instance, start, frames);
        b->getWindowChannel()->setValue(kCMTimeZero, window);
        return b;
    }
};

TEST_F(AverageTest, AveragesAStepOverTheWindow)
{
    linearKeys(positionX(), {{0, 0}, {49, 0}, {50, 10}, {101, 10}});
    average(2, 0, 101);
    struct Case {
        double frame, want;
    };
    for (const Case& c : {Case{47, 0}, Case{48, 2}, Case{49, 4}, Case{50, 6}, Case{51, 8}, Case{52, 10}})
        EXPECT_NEAR(x(c.frame), c.want, 1e-9) << c.frame;
    // Both forms agree sample for sample.
    const std::vector<double> batch = batchX(40, 20);
    for (std::uint32_t i = 0; i < batch.size(); ++i)
        EXPECT_NEAR(batch[i], x(40 + i), 1e-9) << 40 + i;
}

TEST_F(AverageTest, KeepsARampInsideAndClampsNearTheEnds)
{
    linearKeys(positionX(), {{0, 0}, {200, 200}});
    average(10, 20, 81); // frames 20 to 100
    EXPECT_NEAR(x(50), 50, 1e-9);
    EXPECT_NEAR(x(85), 85, 1e-9);
    // The first frame inside: eleven times itself and the ten after it.
    EXPECT_NEAR(x(20), (11 * 20.0 + 255) / 21, 1e-9);
    // The last: ten before it and itself eleven times.
    EXPECT_NEAR(x(100), (11 * 100.0 + 945) / 21, 1e-9);
    // Outside the extent the input exactly.
    for (double f : {19.0, 101.0})
        EXPECT_EQ(x(f), positionX()->getCurveValueForNode(frame(f), nullptr)) << f;
    const std::vector<double> batch = batchX(10, 100);
    for (std::uint32_t i = 0; i < batch.size(); ++i)
        EXPECT_NEAR(batch[i], x(10 + i), 1e-9) << 10 + i;
}

TEST_F(AverageTest, AFractionalWindowShiftsItsSamples)
{
    linearKeys(positionX(), {{0, 0}, {200, 200}});
    // 2.7 frames: five samples from 2.7 frames before, so 0.3 frame late.
    QVAverageBehavior* b = average(2.7, 0, 200);
    EXPECT_NEAR(x(50), 50.3, 1e-9);
    // Window 0: the nearest input sample.
    b->getWindowChannel()->setValue(kCMTimeZero, 0);
    EXPECT_NEAR(x(50), 50, 1e-9);
}

TEST_F(AverageTest, WindowsPastTheirRangeAreHeldAndDisabledOnesPassThrough)
{
    linearKeys(positionX(), {{0, 0}, {200, 200}});
    QVAverageBehavior* b = average(1e9, 0, 201);
    // Held to 100 frames: near the middle the ramp's clamped window.
    EXPECT_TRUE(std::isfinite(x(100)));
    EXPECT_NEAR(x(100), 100, 1e-9);
    b->getWindowChannel()->setValue(kCMTimeZero, 100);
    const double at100 = x(5);
    b->getWindowChannel()->setValue(kCMTimeZero, 1e9);
    EXPECT_EQ(x(5), at100);
    b->getRootChannel()->disable(false);
    EXPECT_EQ(x(5), 5.0);
    // Served in place: the request is not widened.
    QVCurveNodeParam p;
    p.outputStart = p.inputStart = frame(5);
    p.outputStep = p.inputStep = frame(1);
    p.outputCount = p.inputCount = 3;
    double buffer[3] = {1, 2, 3};
    p.output = p.input = buffer;
    b->getNeededRange(0, &p);
    EXPECT_EQ(p.input, p.output);
    EXPECT_FALSE(p.ownsInput);
}

} // namespace
} // namespace bhparamtest

namespace bhparamtest {
namespace {

TEST_F(AverageTest, WithoutASceneItIsServedInPlace)
{
    std::unique_ptr<QVBehavior> owned(QVAverageBehavior_Factory::_instance->createBehavior(KWString("A"), 0));
    auto* b = dynamic_cast<QVAverageBehavior*>(owned.get());
    QVCurveNodeParam p;
    p.outputStep = p.inputStep = frame(1);
    p.outputCount = p.inputCount = 4;
    double buffer[4] = {1, 2, 3, 4};
    p.output = p.input = buffer;
    b->getNeededRange(0, &p);
    EXPECT_EQ(p.input, p.output);
    EXPECT_FALSE(p.ownsInput);
    b->solveNode(0, p);
    EXPECT_EQ(buffer[3], 4.0);
}

} // namespace
} // namespace bhparamtest
