// Stop, Negate and Reverse on position X rising from 0 to 100 over frames 0
// to 100: the hold, Stop's batch form and its reduced needed ranges (also
// read on a node whose behaviours are switched off), the sign flip, and the
// mirrored time.

#include "ParameterTestKit.h"

namespace bhparamtest {
namespace {

class RemapTest : public ParameterFixture {
protected:
    RemapTest() { linearKeys(positionX(), {{0, 0}, {100, 100}}); }

    /// Stop's batch form asked directly, its input read from the chain
    /// before its node, as a caller of the batch form would.
    std::vector<double> stopBatch(QVStopBehavior* b, double first, std::uint32_t count, QVCurveNodeParam* seen = nullptr)
    {
        std::vector<double> out(count, -1);
        QVCurveNodeParam p;
        p.outputStart = p.inputStart = frame(first);
        p.outputStep = p.inputStep = frame(1);
        p.outputCount = p.inputCount = count;
        p.output = p.input = out.data();
        b->getNeededRange(0, &p);
        if (seen)
            *seen = p;
        std::unique_ptr<double[]> owned(p.ownsInput ? p.input : nullptr);
        QVCurveNode* node = bhparam::nodeOf(*b, positionX(), positionX()->getID());
        EXPECT_NE(node, nullptr);
        CMTime t = p.inputStart;
        for (std::uint32_t i = 0; i < p.inputCount; ++i) {
            p.input[i] = positionX()->getCurveValueForNode(t, positionX()->getCurveChain().previous(node));
            t = CMTimeAdd(t, p.inputStep);
        }
        b->solveNode(positionX()->getID(), p);
        return out;
    }
};

TEST_F(RemapTest, StopHoldsTheValueAtItsStart)
{
    auto* b = attach<QVStopBehavior>(QVStopBehavior_Factory::_instance, 40, 20);
    struct Case {
        double frame, want;
    };
    for (const Case& c : {Case{39, 39}, Case{40, 40}, Case{41, 40}, Case{59, 40}, Case{60, 60}, Case{80, 80}})
        EXPECT_NEAR(x(c.frame), c.want, 1e-9) << c.frame;
    // Exactly at the start the incoming value of that time.
    EXPECT_NEAR(x(40), 40, 1e-9);

    // The batch form over frames 0 to 100 runs past the last frame: the
    // whole range is asked for and the held value comes from the chain.
    QVCurveNodeParam seen;
    std::vector<double> all = stopBatch(b, 0, 101, &seen);
    EXPECT_EQ(seen.inputCount, 101u);
    for (std::uint32_t i = 0; i <= 100; ++i)
        EXPECT_NEAR(all[i], i > 40 && i < 60 ? 40.0 : double(i), 1e-9) << i;
    // A batch after the start asks one sample, at the start.
    std::vector<double> later = stopBatch(b, 45, 5, &seen);
    EXPECT_EQ(seen.inputCount, 1u);
    EXPECT_EQ(seen.inputStart, frame(40));
    for (double v : later)
        EXPECT_NEAR(v, 40, 1e-9);
    // A batch from before the start up to the last frame asks only the
    // samples up to the start.
    std::vector<double> across = stopBatch(b, 30, 30, &seen);
    EXPECT_EQ(seen.inputCount, 11u);
    for (std::uint32_t i = 0; i < 30; ++i)
        EXPECT_NEAR(across[i], i + 30 > 40 ? 40.0 : double(i + 30), 1e-9) << i;
    // The chain's own batch agrees with the point form.
    const std::vector<double> batch = batchX(30, 40);
    for (std::uint32_t i = 0; i < batch.size(); ++i)
        EXPECT_NEAR(batch[i], x(30 + i), 1e-9) << 30 + i;
}

TEST_F(RemapTest, StopNeverReadsPastItsInput)
{
    auto* b = attach<QVStopBehavior>(QVStopBehavior_Factory::_instance, 40, 20);
    // A reduced request solved after the node's behaviours went off: the
    // solve stays within the one input sample it was given.
    std::vector<double> out(5, -1);
    QVCurveNodeParam p;
    p.outputStart = p.inputStart = frame(45);
    p.outputStep = p.inputStep = frame(1);
    p.outputCount = p.inputCount = 5;
    p.output = p.input = out.data();
    b->getNeededRange(0, &p);
    ASSERT_EQ(p.inputCount, 1u);
    std::unique_ptr<double[]> owned(p.input);
    p.input[0] = 40;
    layer()->setFlags(layer()->getFlags() | kQVSceneNodeBehaviorsOff);
    b->solveNode(0, p);
    for (double v : out)
        EXPECT_EQ(v, 40.0);
    // With behaviours off nothing is reduced, and a zero step neither.
    QVCurveNodeParam q;
    q.outputStart = q.inputStart = frame(45);
    q.outputCount = q.inputCount = 5;
    q.output = q.input = out.data();
    q.outputStep = q.inputStep = frame(1);
    b->getNeededRange(0, &q);
    EXPECT_EQ(q.input, q.output);
    layer()->setFlags(layer()->getFlags() & ~kQVSceneNodeBehaviorsOff);
    q.outputStep = q.inputStep = kCMTimeZero;
    b->getNeededRange(0, &q);
    EXPECT_EQ(q.input, q.output);
    EXPECT_EQ(q.inputCount, 5u);
}

TEST_F(RemapTest, NegateFlipsTheSignInsideItsExtent)
{
    QVChannel* y = posY();
    y->setValue(kCMTimeZero, 5.0);
    attach<QVNegateBehavior>(QVNegateBehavior_Factory::_instance, 10, 10, y);
    EXPECT_EQ(y->getValueAsDouble(frame(9)), 5.0);
    EXPECT_EQ(y->getValueAsDouble(frame(10)), -5.0);
    EXPECT_EQ(y->getValueAsDouble(frame(20)), 5.0);
    y->setValue(kCMTimeZero, 0.0);
    EXPECT_TRUE(std::signbit(y->getValueAsDouble(frame(15))));
    EXPECT_FALSE(std::signbit(y->getValueAsDouble(frame(25))));
}

TEST_F(RemapTest, ReverseMirrorsTimeOverItsExtent)
{
    attach<QVReverseBehavior>(QVReverseBehavior_Factory::_instance, 10, 10);
    struct Case {
        double frame, want;
    };
    for (const Case& c : {Case{9, 9}, Case{10, 19}, Case{15, 14}, Case{19, 10}, Case{20, 20}})
        EXPECT_NEAR(x(c.frame), c.want, 1e-9) << c.frame;
    const std::vector<double> batch = batchX(5, 20);
    for (std::uint32_t i = 0; i < batch.size(); ++i)
        EXPECT_NEAR(batch[i], x(5 + i), 1e-9) << 5 + i;
}

} // namespace
} // namespace bhparamtest

namespace bhparamtest {
namespace {

TEST_F(RemapTest, AnUnattachedStopHoldsTheInputNearestItsStart)
{
    std::unique_ptr<QVBehavior> owned(QVStopBehavior_Factory::_instance->createBehavior(KWString("S"), 0));
    auto* b = dynamic_cast<QVStopBehavior*>(owned.get());
    b->getRootChannel()->setTimeExtent(KWTimeRange(frame(2), frame(5)), true);
    std::vector<double> in{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<double> out(10, -1);
    QVCurveNodeParam p;
    p.outputStart = p.inputStart = kCMTimeZero;
    p.outputStep = p.inputStep = frame(1);
    p.outputCount = p.inputCount = 10;
    p.output = out.data();
    p.input = in.data();
    b->solveNode(0, p);
    // No scene, so no frame duration: the behaviour is active from its start
    // to start + duration inclusive, and holds after frame 2 up to frame 7.
    const std::vector<double> want{0, 1, 2, 2, 2, 2, 2, 2, 8, 9};
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(out[i], want[i]) << i;
}

} // namespace
} // namespace bhparamtest
