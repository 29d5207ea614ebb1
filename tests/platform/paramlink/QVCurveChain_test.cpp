/*
 * Exercises a chain of nodes that rework a curve's value one after another. Small nodes with
 * easily computed results stand in for real behaviours: some work sample by sample, one needs a
 * wider input than its output, one reads its input at another time. The tests cover order and
 * refusal, then ownership between chain, caller and snapshot holders, then values taken singly and
 * in batches. The last test edits curve and chain on one thread while four others evaluate them. A
 * node belongs to the chain once append or insert answers true, and to the caller again after
 * remove.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVCurveChain.h>
#include <paramlink/QVCurveData.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVCurveNodeParam.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using channeltest::wholeSec;

// in + k; counts its destructions when given a counter.
class CountedAddNode : public QVCurveNode {
public:
    explicit CountedAddNode(double k, std::atomic<int>* destroyed = nullptr) : _k(k), _destroyed(destroyed) {}
    // The counter is optional and not owned; it must outlive the node, which for a node in a chain
    // can be as late as the chain's end or the last snapshot's release.
    ~CountedAddNode() override
    {
        if (_destroyed)
            _destroyed->fetch_add(1);
    }
    // Overriding one overload hides the base's batch form, so the using-declaration brings it
    // back; the same holds for the nodes below.
    double solveNode(const CMTime&, double, double in) override { return in + _k; }
    using QVCurveNode::solveNode;
    // The clone gets no counter, so destroying clones never changes a test's count.
    QVCurveNode* cloneNode() const override { return new CountedAddNode(_k); }

private:
    double _k;
    std::atomic<int>* _destroyed;
};

// Makes order visible next to an add node: (5 + 1) · 2 is 12, while 5 · 2 + 1 is 11. It has no
// cloneNode, so it keeps the base's null answer.
class ScaleNode : public QVCurveNode {
public:
    explicit ScaleNode(double k) : _k(k) {}
    double solveNode(const CMTime&, double, double in) override { return in * _k; }
    using QVCurveNode::solveNode;

private:
    double _k;
};

// in + evalArg.
class ArgNode : public QVCurveNode {
public:
    double solveNode(const CMTime&, double evalArg, double in) override { return in + evalArg; }
    using QVCurveNode::solveNode;
};

// Mean of the input one step before, at and one step after each output
// sample: not point-to-point, so it needs a wider input than its output.
// With `owning` it allocates the input itself, as some behaviours do.
class AverageNode : public QVCurveNode {
public:
    explicit AverageNode(bool owning = false) : _owning(owning) {}
    bool isPointToPoint() const override { return false; }
    // For outputs at 1, 2, 3 s the input starts at 0 s and has 5 samples, 0 to 4 s. One step is
    // added on each side, so the count grows by two.
    void getNeededRange(QVCurveNodeParam* p) override
    {
        p->inputStart = CMTimeSubtract(p->outputStart, p->outputStep);
        p->inputStep = p->outputStep;
        p->inputCount = p->outputCount + 2;
        // Input sample i lies one step before output sample i, so the two do not share times.
        p->inputOnOutputTimes = false;
        // The node never frees this array, and ownsInput is what tells the caller that it was
        // allocated here. A null input leaves the storage to the caller, as solveNode reads
        // p.input without a check.
        p->input = _owning ? new double[p->inputCount] : nullptr;
        p->ownsInput = _owning;
    }
    void solveNode(QVCurveNodeParam& p) override
    {
        // input[i + 1] is the sample at the time of output i. The last read is input[outputCount +
        // 1], the final one of the outputCount + 2 asked for.
        for (std::uint32_t i = 0; i < p.outputCount; ++i)
            p.output[i] = (p.input[i] + p.input[i + 1] + p.input[i + 2]) / 3 + p.evalArg;
    }
    using QVCurveNode::solveNode;

private:
    bool _owning;
};

// Shows at t the input of 10 − t.
class MirrorNode : public QVCurveNode {
public:
    // The flag changes what the node reports, not what it computes, so the same mirror can be run
    // as either kind of node.
    explicit MirrorNode(bool pointToPoint = true) : _pointToPoint(pointToPoint) {}
    CMTime getNeededTime(const CMTime& t) override { return CMTimeSubtract(wholeSec(10), t); }
    bool isRemappingTime() const override { return true; }
    bool isPointToPoint() const override { return _pointToPoint; }

private:
    bool _pointToPoint;
};

// With values 0 and 10 the curve's value equals the time in seconds, which keeps expected results
// easy to read. The snapshot is shared and stays valid after the local curve is gone. Side 1 is
// the side after the last key.
std::shared_ptr<const QVCurveData> linearCurve(double v0, double v1, std::uint32_t after = kQVExtrapolationHold)
{
    QVCurveDouble curve;
    curve.setKeyframe(wholeSec(0), v0);
    curve.setKeyframe(wholeSec(10), v1);
    curve.setExtrapolation(after, 1);
    return curve.snapshot();
}

// A null upTo asks for the curve's own values with no node applied. The null passed for the times
// means that they are not wanted.
std::vector<double> samples(const QVCurveChain& chain, const QVCurveData& curve, const QVCurveNode* upTo,
                            std::int64_t start, std::int64_t step, std::uint32_t count, double evalArg = 0)
{
    std::vector<double> out(count);
    chain.getSamples(curve, upTo, wholeSec(start), wholeSec(step), count, nullptr, out.data(), evalArg);
    return out;
}

// Through the whole chain.
std::vector<double> samples(const QVCurveChain& chain, const QVCurveData& curve, std::int64_t start,
                            std::int64_t step, std::uint32_t count, double evalArg = 0)
{
    std::vector<double> out(count);
    chain.getSamples(curve, wholeSec(start), wholeSec(step), count, nullptr, out.data(), evalArg);
    return out;
}

// ---- Order ----------------------------------------------------------------

TEST(QVCurveChainOrder, AppendInsertRemoveDeleteEnumerate)
{
    QVCurveChain chain;
    auto* a = new CountedAddNode(1);
    auto* b = new CountedAddNode(2);
    auto* c = new CountedAddNode(3);
    auto* d = new CountedAddNode(4);
    EXPECT_TRUE(chain.append(a));
    EXPECT_TRUE(chain.append(b));
    // The list goes from a, b to a, c, b, and then d is put in front.
    EXPECT_TRUE(chain.insert(c, a));        // after a
    EXPECT_TRUE(chain.insert(d, nullptr));  // first
    EXPECT_EQ(chain.enumerate(), (std::vector<QVCurveNode*>{d, a, c, b}));
    EXPECT_EQ(chain.count(), 4u);
    EXPECT_EQ(chain.previous(c), a);
    EXPECT_EQ(chain.previous(d), nullptr);

    // Refused, and left to the caller: null, twice, after a stranger.
    CountedAddNode stranger(0);
    EXPECT_FALSE(chain.append(nullptr));
    EXPECT_FALSE(chain.append(a));
    EXPECT_FALSE(chain.insert(a, nullptr));
    // The refused insert leaves e with the test, which hands it over further down; until then
    // nothing else would free it.
    auto* e = new CountedAddNode(5);
    EXPECT_FALSE(chain.insert(e, &stranger));
    EXPECT_EQ(chain.previous(&stranger), nullptr);

    std::unique_ptr<QVCurveNode> removed(chain.remove(c));
    EXPECT_EQ(removed.get(), c);
    EXPECT_EQ(chain.remove(c), nullptr);
    EXPECT_TRUE(chain.deleteNode(d));
    // d has been destroyed by now, so the chain can compare this pointer but must not follow it.
    EXPECT_FALSE(chain.deleteNode(d));
    EXPECT_EQ(chain.enumerate(), (std::vector<QVCurveNode*>{a, b}));

    // A removed node may go back in.
    EXPECT_TRUE(chain.insert(removed.release(), b));
    EXPECT_EQ(chain.enumerate(), (std::vector<QVCurveNode*>{a, b, c}));
    EXPECT_TRUE(chain.insert(e, c));
    EXPECT_EQ(chain.count(), 4u);
    chain.clear();
    EXPECT_EQ(chain.count(), 0u);
}

TEST(QVCurveChainOwnership, RemoveHandsBackDeleteDestroys)
{
    // Declared before the chain's scope because the nodes still count into it while the chain is
    // being destroyed.
    std::atomic<int> destroyed{0};
    {
        QVCurveChain chain;
        auto* kept = new CountedAddNode(1, &destroyed);
        auto* deleted = new CountedAddNode(1, &destroyed);
        chain.append(kept);
        chain.append(deleted);
        chain.append(new CountedAddNode(1, &destroyed));

        // No snapshot is held yet, so remove returns without waiting.
        std::unique_ptr<QVCurveNode> back(chain.remove(kept));
        EXPECT_EQ(destroyed.load(), 0);

        // A reader's snapshot keeps a deleted node alive until it lets go.
        QVCurveChain::Snapshot reader = chain.snapshot();
        // deleteNode returns while the reader still holds the node, which remove would not do. The
        // destruction is merely put off until the snapshot is released.
        EXPECT_TRUE(chain.deleteNode(deleted));
        EXPECT_EQ(destroyed.load(), 0);
        reader.reset();
        EXPECT_EQ(destroyed.load(), 1);

        back.reset();
        EXPECT_EQ(destroyed.load(), 2);
    }
    // The chain deletes what it still holds.
    EXPECT_EQ(destroyed.load(), 3);
}

// remove hands out a plain pointer that its caller may delete at once, so it has to wait for
// snapshots that still reach the node.
TEST(QVCurveChainOwnership, RemoveWaitsUntilNoReaderHoldsTheNode)
{
    QVCurveChain chain;
    auto* node = new CountedAddNode(1);
    chain.append(node);
    QVCurveChain::Snapshot reader = chain.snapshot();

    std::atomic<bool> returned{false};
    // The removal needs its own thread: called here it would wait for a snapshot that this same
    // thread holds.
    std::thread remover([&] {
        delete chain.remove(node);
        returned = true;
    });
    // Gives the remover time to reach its wait. While the snapshot is held the flag must stay
    // false, however long the pause lasts.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    // Still usable by the reader.
    EXPECT_EQ(reader->nodes[0]->solveNode(wholeSec(0), 0, 1), 2);
    reader.reset();
    remover.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(chain.count(), 0u);
}

TEST(QVCurveChainOwnership, AssignClonesCopiesWhatCanBeCloned)
{
    QVCurveChain source;
    source.append(new CountedAddNode(1));
    source.append(new QVCurveNode);  // the base answers no clone
    source.append(new CountedAddNode(2));
    QVCurveChain copy;
    // This node must be gone after the assignment: 5 + 1 + 2 is 8, and with it the result would be
    // 108.
    copy.append(new CountedAddNode(100));
    copy.assignClones(source);
    // Three source nodes give two clones; the one that cannot be cloned is left out and does not
    // stop the copy.
    ASSERT_EQ(copy.count(), 2u);
    EXPECT_EQ(copy.evaluate(*linearCurve(0, 10), wholeSec(5), 0, nullptr), 5);
    EXPECT_EQ(copy.evaluate(*linearCurve(0, 10), wholeSec(5), 0), 8);
    EXPECT_EQ(copy.evaluate(*linearCurve(0, 10), wholeSec(5), 0, copy.enumerate()[1]), 8);
    EXPECT_NE(copy.enumerate()[0], source.enumerate()[0]);
}

// ---- Values ---------------------------------------------------------------

TEST(QVCurveChainValues, ThroughANodeInclusive)
{
    const auto curve = linearCurve(0, 10);
    QVCurveChain chain;
    auto* add = new CountedAddNode(1);
    auto* scale = new ScaleNode(2);
    chain.append(add);
    chain.append(scale);
    CountedAddNode stranger(100);

    struct Case {
        const QVCurveNode* upTo;
        double expected;
    };
    // At 5 s the curve gives 5, the first node makes it 6 and the second 12. A node that is not in
    // the chain acts as no stopping point, so all nodes apply and its own 100 is never added.
    for (const Case& c : std::vector<Case>{{nullptr, 5}, {add, 6}, {scale, 12}, {&stranger, 12}})
        EXPECT_EQ(chain.evaluate(*curve, wholeSec(5), 0, c.upTo), c.expected);
    EXPECT_EQ(chain.evaluate(*curve, wholeSec(5), 0), 12);
    // The curve gives 0, 5 and 10, and (v + 1) · 2 turns these into 2, 12 and 22.
    EXPECT_EQ(samples(chain, *curve, scale, 0, 5, 3), (std::vector<double>{2, 12, 22}));
    EXPECT_EQ(samples(chain, *curve, nullptr, 0, 5, 3), (std::vector<double>{0, 5, 10}));
}

TEST(QVCurveChainValues, EvalArgReachesEveryNode)
{
    const auto curve = linearCurve(0, 10);
    QVCurveChain chain;
    chain.append(new ArgNode);
    chain.append(new AverageNode);
    chain.append(new ArgNode);
    chain.setSampleStep(wholeSec(1));
    // 5 + 3 through the first node, + 3 in the average, + 3 at the end.
    EXPECT_EQ(chain.evaluate(*curve, wholeSec(5), 3), 14);
    // The curve gives 4 and 5, and each of the three nodes adds 3, so 9 is added to both.
    EXPECT_EQ(samples(chain, *curve, 4, 1, 2, 3), (std::vector<double>{13, 14}));
}

TEST(QVCurveChainValues, BatchThroughANodeThatIsNotPointToPoint)
{
    // A step: 0 until 2 s, then 6 (hold after the last key).
    QVCurveDouble step;
    // Set before the keys, because new keys take the curve's current code. On a linear segment the
    // value at 1 s would be 3 and the first average 3 instead of 2.
    step.setInterpolation(kQVInterpolationConstant);
    step.setKeyframe(wholeSec(0), 0);
    step.setKeyframe(wholeSec(2), 6);
    const auto curve = step.snapshot();

    // Both ways of providing the input buffer must give the same numbers.
    for (bool owning : {false, true}) {
        QVCurveChain chain;
        auto* average = new AverageNode(owning);
        chain.append(average);
        // Inputs at 0,1,2 → (0+0+6)/3; at 1,2,3 → (0+6+6)/3; at 2,3,4 → 6.
        EXPECT_EQ(samples(chain, *curve, 1, 1, 3), (std::vector<double>{2, 4, 6}));

        // A point-to-point node before it changes its input; one after, its output.
        chain.insert(new CountedAddNode(3), nullptr);
        chain.append(new ScaleNode(10));
        // The inputs are raised by 3, so the averages become 5, 7 and 9, and the last node
        // multiplies them by ten.
        EXPECT_EQ(samples(chain, *curve, 1, 1, 3), (std::vector<double>{50, 70, 90}));
        EXPECT_EQ(samples(chain, *curve, average, 1, 1, 3), (std::vector<double>{5, 7, 9}));

        // A single value is a batch of one at the chain's sample step.
        chain.setSampleStep(wholeSec(1));
        EXPECT_EQ(chain.evaluate(*curve, wholeSec(1), 0, average), 5);
    }
}

TEST(QVCurveChainValues, NeededRangePastTheLastKeyUsesTheExtrapolatedValue)
{
    // Keys (0, 0) and (10, 10); the average at 10 needs the value at 11.
    QVCurveChain chain;
    chain.append(new AverageNode);
    // Linear extrapolation gives 11 at 11 s, so the mean is (9 + 10 + 11) / 3 = 10.
    EXPECT_EQ(samples(chain, *linearCurve(0, 10, kQVExtrapolationLinear), 10, 1, 1),
              (std::vector<double>{10}));
    // Holding gives 10 at 11 s, so the mean is (9 + 10 + 10) / 3.
    EXPECT_DOUBLE_EQ(samples(chain, *linearCurve(0, 10, kQVExtrapolationHold), 10, 1, 1)[0], 29.0 / 3);
}

TEST(QVCurveChainValues, TimeRemappingNodesReadTheirInputAtTheNeededTime)
{
    const auto curve = linearCurve(0, 10);
    // A remapping node must read the same input times whether or not it calls itself
    // point-to-point.
    for (bool pointToPoint : {true, false}) {
        QVCurveChain chain;
        chain.append(new CountedAddNode(1));
        auto* mirror = new MirrorNode(pointToPoint);
        chain.append(mirror);
        chain.setSampleStep(wholeSec(1));
        // At 3 the mirror shows the value of 7 after the +1 node.
        EXPECT_EQ(chain.evaluate(*curve, wholeSec(3), 0), 8);
        std::vector<CMTime> times(3);
        std::vector<double> values(3);
        chain.getSamples(*curve, mirror, wholeSec(0), wholeSec(2), 3, times.data(), values.data(), 0);
        // The outputs at 0, 2 and 4 s read the input at 10, 8 and 6 s, each raised by 1 in the
        // node before.
        EXPECT_EQ(values, (std::vector<double>{11, 9, 7}));
        // The reported times are those of the output, not the remapped ones.
        EXPECT_EQ(times, (std::vector<CMTime>{wholeSec(0), wholeSec(2), wholeSec(4)}));
    }
}

// ---- The base node --------------------------------------------------------

TEST(QVCurveNodeDefaults, PassThroughAndEmptyAnswers)
{
    QVCurveNode node;
    EXPECT_EQ(node.solveNode(wholeSec(1), 0, 4.5), 4.5);
    EXPECT_EQ(node.getUForValue(3), 0);
    EXPECT_EQ(node.getNeededTime(CMTimeMake(7, 3)), CMTimeMake(7, 3));
    EXPECT_EQ(node.cloneNode(), nullptr);
    // The two nodes are alike in state, so compare tells objects apart and not their contents.
    EXPECT_EQ(node.compare(&node), 0);
    QVCurveNode other;
    EXPECT_NE(node.compare(&other), 0);
    EXPECT_TRUE(node.isPointToPoint());
    EXPECT_FALSE(node.isRemappingTime());
    EXPECT_FALSE(node.isPassThrough());
    EXPECT_EQ(node.getDefaultValue(), 0);
    EXPECT_EQ(node.getInitialValue(), 0);
    EXPECT_EQ(node.getCurrentRange(), kCMTimeZero);
    EXPECT_EQ(node.getMaxValueU(), kCMTimeZero);
    EXPECT_EQ(node.getMinValueU(), kCMTimeZero);

    double buffer[3] = {1, 2, 3};
    QVCurveNodeParam p;
    p.outputStart = wholeSec(0);
    p.outputStep = wholeSec(1);
    p.outputCount = 3;
    p.output = buffer;
    // Starts as the opposite of the expected answer, so that getNeededRange has to set it.
    p.inputOnOutputTimes = false;
    node.getNeededRange(&p);
    // The base node works in place: its input is the output buffer.
    EXPECT_EQ(p.input, buffer);
    EXPECT_EQ(p.inputCount, 3u);
    EXPECT_EQ(p.inputStart, wholeSec(0));
    EXPECT_EQ(p.inputStep, wholeSec(1));
    EXPECT_TRUE(p.inputOnOutputTimes);

    // The batch form applies the point form sample by sample.
    CountedAddNode add(10);
    // Input and output are the same array here, so each sample has to be read before its own
    // result is written.
    add.solveNode(p);
    EXPECT_EQ((std::vector<double>(buffer, buffer + 3)), (std::vector<double>{11, 12, 13}));
}

// ---- Threads --------------------------------------------------------------

TEST(QVCurveChainThreads, ReadersEvaluateWhileTheMainThreadEdits)
{
    // Every state the main thread publishes gives 5 or 10 at t = 5: the last
    // key is 10 or 20 and every node passes the value through (the average
    // of a straight line is the line).
    QVCurveDouble curve;
    // Exact comparison works in the readers because the averages are whole numbers: (4 + 5 + 6) /
    // 3 is 5 and (8 + 10 + 12) / 3 is 10.
    curve.setKeyframe(wholeSec(0), 0);
    curve.setKeyframe(wholeSec(10), 10);
    QVCurveChain chain;
    chain.setSampleStep(wholeSec(1));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> evaluations{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
            while (!stop.load()) {
                // A fresh snapshot each round keeps one set of keys for the whole evaluation while
                // the main thread replaces the last key.
                const auto data = curve.snapshot();
                double v = 0;
                // Even readers ask for single values and odd ones for batches, so both paths run
                // against the edits.
                if (r % 2 == 0) {
                    v = chain.evaluate(*data, wholeSec(5), 0);
                } else {
                    double out[2];
                    chain.getSamples(*data, wholeSec(5), wholeSec(1), 2, nullptr, out, 0);
                    v = out[0];
                }
                if (v != 5 && v != 10)
                    wrong.fetch_add(1);
                evaluations.fetch_add(1);
            }
        });
    }

    // Counts the two add nodes of each round; the average nodes carry no counter.
    std::atomic<int> destroyed{0};
    for (int i = 0; i < 300; ++i) {
        curve.setKeyframe(wholeSec(10), i % 2 ? 20 : 10);
        auto* a = new CountedAddNode(0, &destroyed);
        auto* average = new AverageNode(i % 3 == 0);
        chain.append(a);
        chain.insert(average, nullptr);
        // This node stays behind when the round ends, so the chain grows by one each time until it
        // is cleared.
        chain.insert(new CountedAddNode(0, &destroyed), a);
        // Alternates the removal that waits for readers with the one that does not; both must
        // destroy the node once.
        if (i % 2)
            delete chain.remove(a);
        else
            chain.deleteNode(a);
        chain.deleteNode(average);
        if (chain.count() > 6)
            chain.clear();
    }
    // The edits may be over before the readers have done much, so wait until enough evaluations
    // have been checked.
    while (evaluations.load() < 200)
        std::this_thread::yield();
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // The readers have been joined and hold no snapshots, so this destroys the remaining nodes
    // before the count: 300 rounds of two make 600.
    chain.clear();
    EXPECT_EQ(destroyed.load(), 600);
}

}  // namespace
