// Random motion on layers of a 30 fps scene: the same path under any order
// of evaluation and from several threads, different paths for two objects
// with one seed, the octave weights, the lattice at large coordinates, and
// the state-array form keyed by body IDs, the seed without a node, and
// copies and assignments.

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulatedObject.h>

#include <kernwell/KWRandom.h>
#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelSeed.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <thread>
#include <typeinfo>
#include <vector>

namespace bhbrowniantest {
namespace {

using namespace simtest;

class Body : public QVSimulatedObject {
public:
    explicit Body(std::uint32_t id) : _id(id) {}
    std::uint32_t getID() const override { return _id; }
    bool simulationIsObjectAlive(const CMTime&) const override { return true; }

private:
    std::uint32_t _id;
};

class BrownianTest : public SimulationFixture {
protected:
    BrownianTest() : _bundle(&_app) { layer()->setTimeExtent(KWTimeRange(frame(0), frame(300))); }

    QVBrownianBehavior* wander(QVSceneNode* node)
    {
        auto* b = dynamic_cast<QVBrownianBehavior*>(
            QVBrownianBehavior_Factory::_instance->createBehavior(KWString("Random Motion"), 0));
        node->addBehavior(b, nullptr);
        b->getSeedChannel()->setValue(kCMTimeZero, 1234.0);
        simulator(node)->flushCache(true);
        return b;
    }
    std::vector<double> path(QVSceneNode* node, const std::vector<int>& frames)
    {
        std::vector<double> xs;
        for (int f : frames)
            xs.push_back(positionX(node)->getValueAsDouble(frame(f)) * 1e6 + posY(node)->getValueAsDouble(frame(f)));
        return xs;
    }

    BHBehaviorsBundle _bundle;
};

TEST_F(BrownianTest, OnePathWhateverTheOrderOrThread)
{
    wander(layer());
    std::vector<int> frames(60);
    std::iota(frames.begin(), frames.end(), 0);
    const std::vector<double> inOrder = path(layer(), frames);
    EXPECT_NE(inOrder[59], 0.0);

    struct Case {
        const char* what;
        std::vector<int> frames;
    };
    std::vector<int> reversed(frames.rbegin(), frames.rend());
    std::vector<int> shuffled = frames;
    std::mt19937 rng(7);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const Case& c : {Case{"reversed", reversed}, Case{"shuffled", shuffled}}) {
        simulator()->flushCache(true);
        const std::vector<double> got = path(layer(), c.frames);
        for (std::size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(got[i], inOrder[std::size_t(c.frames[i])]) << c.what << " frame " << c.frames[i];
    }
    // Four threads, each from an empty cache at its own frame.
    simulator()->flushCache(true);
    std::vector<double> seen(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { seen[std::size_t(i)] = path(layer(), {59 - 7 * i})[0]; });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(seen[std::size_t(i)], inOrder[std::size_t(59 - 7 * i)]) << i;
}

TEST_F(BrownianTest, TwoObjectsWithOneSeedMoveDifferently)
{
    QVLayer* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    other->setTimeExtent(KWTimeRange(frame(0), frame(300)));
    wander(layer());
    wander(other);
    EXPECT_NE(path(layer(), {30})[0], path(other, {30})[0]);
}

TEST_F(BrownianTest, TheForceAndItsTerms)
{
    QVBrownianBehavior* b = wander(layer());
    auto* node = dynamic_cast<QVTransformNode*>(layer());
    const auto forceAt = [&](const KWVector3<double>& v) {
        QVSimulationState s;
        s.time = frame(12);
        s.velocity = v;
        b->accumForces(&s, node);
        return s.force;
    };
    const double x = 2.0 * (12.0 / 30.0);
    const std::uint32_t seed = 1234u ^ node->getInstanceID();
    const KWVector3<double> f = forceAt({0, 0, 0});
    EXPECT_EQ(f.x, 15 * QVBrownianBehavior::Noise(x, 1, 0.5, seed));
    EXPECT_EQ(f.y, 15 * QVBrownianBehavior::Noise(x, 1, 0.5, ~seed));
    EXPECT_EQ(f.z, 0.0);
    b->getActiveAxesChannel()->setValue(kCMTimeZero, true, true, true);
    EXPECT_EQ(forceAt({0, 0, 0}).z, 15 * QVBrownianBehavior::Noise(x, 1, 0.5, seed + 511u));
    b->getMagnitudeChannel()->setValue(kCMTimeZero, 0.0);
    b->getDragChannel()->setValue(kCMTimeZero, 2.0);
    const KWVector3<double> dragOnly = forceAt({1, -2, 3});
    EXPECT_EQ(dragOnly.x, -2.0);
    EXPECT_EQ(dragOnly.y, 4.0);
    EXPECT_EQ(dragOnly.z, -6.0);
    // Outside its range: nothing, not even the drag.
    b->getRootChannel()->setTimeExtent(KWTimeRange(frame(20), frame(10)));
    const KWVector3<double> outside = forceAt({1, -2, 3});
    EXPECT_EQ(outside.x, 0.0);
    EXPECT_EQ(outside.y, 0.0);
}

TEST_F(BrownianTest, FrequencyAndNoisinessKeepToTheirHardRanges)
{
    // Frequency at least 0.01 (one step every 50 seconds at the slowest),
    // noisiness 0 to 1, whatever is typed or read.
    QVBrownianBehavior* b = wander(layer());
    struct Case {
        QVChannelDouble* channel;
        double set, read;
    };
    const Case cases[] = {
        {b->getFrequencyChannel(), 0, 0.01},   {b->getFrequencyChannel(), -3, 0.01},
        {b->getFrequencyChannel(), 2.5, 2.5},  {b->getNoisinessChannel(), 5, 1},
        {b->getNoisinessChannel(), -1, 0},     {b->getNoisinessChannel(), 0.25, 0.25},
    };
    for (const Case& c : cases) {
        c.channel->setValue(kCMTimeZero, c.set);
        EXPECT_DOUBLE_EQ(c.channel->getValueAsDouble(kCMTimeZero), c.read) << c.channel->getName().toUTF8() << " " << c.set;
    }
}

TEST_F(BrownianTest, TheNoiseTimeCountsTheRootChannelsTimeOffset)
{
    // x = 2 · seconds(T + the root channel's offset), at the state's time T.
    QVBrownianBehavior* b = wander(layer());
    auto* node = dynamic_cast<QVTransformNode*>(layer());
    const std::uint32_t seed = 1234u ^ node->getInstanceID();
    struct Case {
        double offsetFrames, x;
    };
    for (const Case& c : {Case{0, 2 * 12.0 / 30}, Case{15, 2 * 27.0 / 30}, Case{-6, 2 * 6.0 / 30}}) {
        b->getRootChannel()->setTimeOffset(frame(c.offsetFrames));
        QVSimulationState s;
        s.time = frame(12);
        b->accumForces(&s, node);
        EXPECT_EQ(s.force.x, 15 * QVBrownianBehavior::Noise(c.x, 1, 0.5, seed)) << c.offsetFrames;
        EXPECT_EQ(s.force.y, 15 * QVBrownianBehavior::Noise(c.x, 1, 0.5, ~seed)) << c.offsetFrames;
        EXPECT_NE(s.force.x, 0.0) << c.offsetFrames;
    }
    EXPECT_NE(QVBrownianBehavior::Noise(2 * 27.0 / 30, 1, 0.5, seed), QVBrownianBehavior::Noise(0.8, 1, 0.5, seed))
        << "the cases tell the offset from none";

    // A new behaviour's seed is its own instance ID.
    std::unique_ptr<QVBehavior> fresh(
        QVBrownianBehavior_Factory::_instance->createBehavior(KWString("Random Motion"), 0));
    auto* r = dynamic_cast<QVBrownianBehavior*>(fresh.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getSeedChannel()->getValueAsUint(kCMTimeZero), r->getInstanceID());
}

TEST_F(BrownianTest, AtTheSlowestFrequencyTheFirstOctaveStepsOncePerFiftySeconds)
{
    // Frequency asked as 0 is the hard minimum 0.01; with noisiness 0 only
    // the first octave counts, and 50 seconds (noise time 100) is exactly
    // one lattice step on.
    QVBrownianBehavior* b = wander(layer());
    auto* node = dynamic_cast<QVTransformNode*>(layer());
    const std::uint32_t seed = 1234u ^ node->getInstanceID();
    b->getFrequencyChannel()->setValue(kCMTimeZero, 0);
    b->getNoisinessChannel()->setValue(kCMTimeZero, 0);
    EXPECT_EQ(QVBrownianBehavior::Noise(100, 0.01, 0, seed), KWRandom::hashTEALattice(1, 0, seed));
    EXPECT_EQ(QVBrownianBehavior::Noise(0, 0.01, 0, seed), KWRandom::hashTEALattice(0, 0, seed));
    // 50 seconds on through the root channel's time offset (the behaviour
    // is active at the state's time).
    b->getRootChannel()->setTimeOffset(CMTimeMake(50, 1));
    QVSimulationState s;
    s.time = frame(0);
    b->accumForces(&s, node);
    EXPECT_EQ(s.force.x, 15 * KWRandom::hashTEALattice(1, 0, seed));
}

TEST_F(BrownianTest, OctavesAndTheLattice)
{
    // Persistence 0: the first octave alone, exactly the lattice value at
    // a lattice point and a blend between.
    EXPECT_EQ(QVBrownianBehavior::Noise(3.0, 1, 0, 99), KWRandom::hashTEALattice(3, 0, 99));
    const double mid = QVBrownianBehavior::Noise(3.5, 1, 0, 99);
    EXPECT_NEAR(mid, (KWRandom::hashTEALattice(3, 0, 99) + KWRandom::hashTEALattice(4, 0, 99)) / 2, 1e-12);
    // Between −1 and 0 the octave blends the values at 0 and 1.
    EXPECT_NEAR(QVBrownianBehavior::Noise(-0.5, 1, 0, 99), QVBrownianBehavior::Noise(0.5, 1, 0, 99), 1e-12);
    // Persistence 1 weights all ten equally: within ±10.
    double largest = 0;
    for (int i = 0; i < 200; ++i)
        largest = std::max(largest, std::abs(QVBrownianBehavior::Noise(i * 0.37, 1, 1, 5)));
    EXPECT_LE(largest, 10.0 + 1e-8);
    EXPECT_GT(largest, 1.0);
    // Past 2^31 the index wraps instead of overflowing; non-finite counts as 0.
    struct Case {
        double x;
    };
    for (const Case& c : {Case{3e9}, Case{-3e9}, Case{1e300}, Case{INFINITY}, Case{NAN}}) {
        const double n = QVBrownianBehavior::Noise(c.x, 1, 0.5, 1);
        EXPECT_TRUE(std::isfinite(n)) << c.x;
        EXPECT_LE(std::abs(n), 2.0 + 1e-8) << c.x;
    }
    EXPECT_EQ(QVBrownianBehavior::Noise(NAN, 1, 0, 1), KWRandom::hashTEALattice(0, 0, 1));
    const double big = 4294967296.0 + 7.0;
    EXPECT_EQ(QVBrownianBehavior::Noise(big, 1, 0, 1), KWRandom::hashTEALattice(7, 0, 1));
}

// At a point where every octave falls on the lattice the noise is the sum of
// the ten octaves' lattice values, each weighted by the persistence to its
// octave's power, the frequency doubling from one octave to the next.
TEST_F(BrownianTest, TheTenOctavesAddTheirLatticeValuesWeightedByThePersistence)
{
    struct Case {
        double x, frequency, persistence;
        std::uint32_t seed;
    };
    for (const Case& c : {Case{1, 1, 0.5, 7u}, Case{3, 1, 0.25, 99u}, Case{2, 0.5, 1, 1234u}, Case{1, 2, 0.75, 5u}}) {
        double expected = 0, weight = 1, frequency = c.frequency;
        for (int i = 0; i < 10; ++i) {
            expected += weight * KWRandom::hashTEALattice(static_cast<std::int32_t>(c.x * frequency), i, c.seed);
            frequency *= 2;
            weight *= c.persistence;
        }
        EXPECT_DOUBLE_EQ(QVBrownianBehavior::Noise(c.x, c.frequency, c.persistence, c.seed), expected)
            << "x " << c.x << ", frequency " << c.frequency << ", persistence " << c.persistence;
    }
}

// Without a node the seed is the Seed channel's value alone.
TEST_F(BrownianTest, WithoutANodeTheSeedIsTheSeedChannelAlone)
{
    QVBrownianBehavior* b = wander(layer());
    b->getActiveAxesChannel()->setValue(kCMTimeZero, true, true, true);
    QVSimulationState s;
    s.time = frame(12);
    b->accumForces(&s, nullptr);
    const double x = 2.0 * (12.0 / 30.0);
    EXPECT_EQ(s.force.x, 15 * QVBrownianBehavior::Noise(x, 1, 0.5, 1234u));
    EXPECT_EQ(s.force.y, 15 * QVBrownianBehavior::Noise(x, 1, 0.5, ~1234u));
    EXPECT_EQ(s.force.z, 15 * QVBrownianBehavior::Noise(x, 1, 0.5, 1234u + 511u));
    const std::uint32_t mixed = 1234u ^ layer()->getInstanceID();
    ASSERT_NE(mixed, 1234u);
    EXPECT_NE(s.force.x, 15 * QVBrownianBehavior::Noise(x, 1, 0.5, mixed)) << "the cases tell a node's ID from none";
}

// A copy and an assignment carry every own channel, the Seed and each of the
// three Active Axes switches included, and so push the same node the same way.
TEST_F(BrownianTest, CopiesAndAssignmentsCarryEveryChannel)
{
    QVBrownianBehavior* b = wander(layer());
    b->getMagnitudeChannel()->setValue(kCMTimeZero, 7.5);
    b->getFrequencyChannel()->setValue(kCMTimeZero, 0.3);
    b->getNoisinessChannel()->setValue(kCMTimeZero, 0.8);
    b->getDragChannel()->setValue(kCMTimeZero, 2.5);
    b->getActiveAxesChannel()->setValue(kCMTimeZero, false, true, true);
    b->getSeedChannel()->setValue(kCMTimeZero, 98765.0);
    auto* node = dynamic_cast<QVTransformNode*>(layer());
    const auto forceOf = [&](QVBrownianBehavior& u) {
        QVSimulationState s;
        s.time = frame(12);
        s.velocity = {1, -2, 3};
        u.accumForces(&s, node);
        return s.force;
    };
    const KWVector3<double> expected = forceOf(*b);
    const auto same = [&](QVBrownianBehavior& u, const char* what) {
        EXPECT_EQ(u.getMagnitudeChannel()->getValueAsDouble(kCMTimeZero), 7.5) << what;
        EXPECT_EQ(u.getFrequencyChannel()->getValueAsDouble(kCMTimeZero), 0.3) << what;
        EXPECT_EQ(u.getNoisinessChannel()->getValueAsDouble(kCMTimeZero), 0.8) << what;
        EXPECT_EQ(u.getDragChannel()->getValueAsDouble(kCMTimeZero), 2.5) << what;
        bool x = true, y = false, z = false;
        u.getActiveAxesChannel()->getValue(kCMTimeZero, x, y, z);
        EXPECT_FALSE(x) << what;
        EXPECT_TRUE(y) << what;
        EXPECT_TRUE(z) << what;
        EXPECT_EQ(u.getSeedChannel()->getValueAsUint(kCMTimeZero), 98765u) << what;
        const KWVector3<double> f = forceOf(u);
        EXPECT_EQ(f.x, 0.0) << what;
        EXPECT_EQ(f.y, expected.y) << what;
        EXPECT_EQ(f.z, expected.z) << what;
    };
    ASSERT_EQ(expected.x, 0.0);
    ASSERT_NE(expected.z, 0.0);

    auto* factory = QVBrownianBehavior_Factory::_instance;
    std::unique_ptr<QVBehavior> copy(factory->createBehaviorCopy(b, 0));
    auto* c = dynamic_cast<QVBrownianBehavior*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->getMagnitudeChannel(), b->getMagnitudeChannel());
    same(*c, "copy");

    std::unique_ptr<QVBehavior> made(factory->createBehavior(KWString("Random Motion"), 0));
    auto* assigned = dynamic_cast<QVBrownianBehavior*>(made.get());
    ASSERT_NE(assigned, nullptr);
    ASSERT_NE(assigned->getSeedChannel()->getValueAsUint(kCMTimeZero), 98765u);
    *assigned = static_cast<const QVBehavior&>(*b);
    same(*assigned, "assigned");

    std::unique_ptr<QVBehavior> other(
        QVThrowBehavior_Factory::_instance->createBehavior(QVThrowBehavior_Factory::_instance->description(), 0));
    EXPECT_THROW(*assigned = *other, std::bad_cast);
}

TEST_F(BrownianTest, TheArrayFormKeysEachBodyByItsID)
{
    QVBrownianBehavior* b = wander(layer());
    Body first(11), second(12);
    QVSimStateArray array(3);
    array.time = frame(9);
    array.elements[0].userObject = &first;
    array.elements[1].userObject = &second;
    array.elements[2].userObject = &first;
    b->accumForces(&array, nullptr);
    const double x = 2.0 * (9.0 / 30.0);
    EXPECT_EQ(array.elements[0].force.x, 15 * QVBrownianBehavior::Noise(x, 1, 0.5, 1234u ^ 11u));
    EXPECT_NE(array.elements[0].force.x, array.elements[1].force.x);
    EXPECT_EQ(array.elements[0].force.x, array.elements[2].force.x);
    for (QVSimStateElement& e : array.elements)
        e.userObject = nullptr;
    QVSimStateArray empty(0);
    b->accumForces(&empty, nullptr);
}

} // namespace
} // namespace bhbrowniantest
