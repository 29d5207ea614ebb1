// Wriggle and Randomize on a layer's position: the neutral start of every
// apply mode, the range of the noise, seeds and copies, Link on a folder,
// Randomize's defaults, the cache against edits and other extra numbers,
// the channel numbers, and settings driven far past their ranges.

#include "ParameterTestKit.h"

#include <Behaviors/Parameter/QVRandomizeBehavior.h>

#include <kernwell/KWRandom.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelSeed.h>

#include <cmath>

namespace bhparamtest {
namespace {

class WriggleTest : public ParameterFixture {
protected:
    QVWriggleBehavior* wriggle(QVChannelBase* target = nullptr, double frames = 300)
    {
        return attach<QVWriggleBehavior>(QVWriggleBehavior_Factory::_instance, 0, frames, target);
    }
};

TEST_F(WriggleTest, EveryModeStartsAtTheParameterAndStaysInItsRange)
{
    positionX()->setValue(kCMTimeZero, 7.0);
    QVWriggleBehavior* b = wriggle();
    // Octave weights 1, 0.5, 0.25, ...: their sum bounds the noise.
    const double weights = 2 - std::ldexp(1.0, -9);
    struct Case {
        const char* what;
        int mode;
        double low, high;
    };
    const double amount = b->getOffsetChannel()->getValueAsDouble(kCMTimeZero);
    const Case cases[] = {
        {"add", 0, 7 + amount * (1 - weights) / 2, 7 + amount * (1 + weights) / 2},
        {"subtract", 1, 7 - amount * (1 + weights) / 2, 7 - amount * (1 - weights) / 2},
        {"multiply", 2, 7 * (1 - weights) / 2, 7 * (1 + weights) / 2},
        {"add and subtract", 3, 7 - amount * weights, 7 + amount * weights},
    };
    for (const Case& c : cases) {
        b->getApplyModeChannel()->setValue(kCMTimeZero, c.mode);
        EXPECT_EQ(x(0), 7.0) << c.what;
        bool moved = false;
        for (int f = 1; f < 300; f += 3) {
            const double v = x(f);
            EXPECT_GE(v, c.low - 1e-9) << c.what << " " << f;
            EXPECT_LE(v, c.high + 1e-9) << c.what << " " << f;
            moved = moved || v != 7.0;
        }
        EXPECT_TRUE(moved) << c.what;
    }
    b->getApplyModeChannel()->setValue(kCMTimeZero, 9);
    EXPECT_EQ(x(40), 7.0);
    // After the extent the parameter's own value.
    b->getApplyModeChannel()->setValue(kCMTimeZero, 0);
    EXPECT_EQ(x(300), 7.0);
}

TEST_F(WriggleTest, OneOctaveIsTheBlendedLatticeHashes)
{
    QVWriggleBehavior* b = wriggle();
    b->getOctavesChannel()->setValue(kCMTimeZero, 1);
    b->getSeedChannel()->setValue(kCMTimeZero, 1234); // a plain target: the seed as it stands
    // X = 2 × elapsed seconds; frequency 1: lattice points every half second.
    for (double seconds : {0.5, 1.0, 1.25, 3.7}) {
        const double y = 2 * seconds;
        const double u = std::trunc(y);
        const double t = y - u;
        const double left = KWRandom::hashTEALattice(std::int32_t(u), 0, 1234);
        const double right = KWRandom::hashTEALattice(std::int32_t(u) + 1, 0, 1234);
        const double blend = (1 - std::cos(M_PI * t)) / 2;
        const double s = left * (1 - blend) + right * blend;
        EXPECT_NEAR(positionX()->getValueAsDouble(CMTimeMakeWithSeconds(seconds, 153600)), 100 * (s + 1) / 2, 1e-9)
            << seconds;
    }
}

TEST_F(WriggleTest, SeedsCopiesAndLink)
{
    QVWriggleBehavior* a = wriggle();
    const std::uint32_t seed = a->getSeedChannel()->getValueAsUint(kCMTimeZero);
    EXPECT_EQ(seed, a->getRootChannel()->getID());
    std::vector<double> first;
    for (int f = 5; f < 100; f += 10)
        first.push_back(x(f));
    // Again, and in a copy put in its place: the same values.
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(x(5 + 10.0 * i), first[i]);
    auto* copy = dynamic_cast<QVWriggleBehavior*>(QVWriggleBehavior_Factory::_instance->createBehaviorCopy(a, 2));
    layer()->removeBehavior(a);
    delete a;
    copy->addToChannel(positionX());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(x(5 + 10.0 * i), first[i]);
    // Another behaviour made separately has another seed.
    QVWriggleBehavior* other = wriggle(posY());
    EXPECT_NE(other->getSeedChannel()->getValueAsUint(kCMTimeZero), seed);
    layer()->removeBehavior(copy);
    delete copy;
    layer()->removeBehavior(other);
    delete other;

    // On the position folder: X and Y move apart, or alike with Link.
    QVWriggleBehavior* folder = wriggle(&layer()->getPositionChannel());
    bool differ = false;
    for (int f = 5; f < 100; f += 10)
        differ = differ || x(f) != posY()->getValueAsDouble(frame(f));
    EXPECT_TRUE(differ);
    folder->getLinkChannel()->setValue(kCMTimeZero, 1);
    for (int f = 5; f < 100; f += 10)
        EXPECT_EQ(x(f), posY()->getValueAsDouble(frame(f))) << f;
}

TEST_F(WriggleTest, ChannelNumbersTellSubChannelsApart)
{
    QVWriggleBehavior* plain = wriggle();
    EXPECT_EQ(plain->channelNumberFor(positionX()), positionX()->getID());
    layer()->removeBehavior(plain);
    delete plain;
    QVChannelFolder& position = layer()->getPositionChannel();
    QVWriggleBehavior* folder = wriggle(&position);
    EXPECT_EQ(folder->channelNumberFor(positionX()), positionX()->getID());
    EXPECT_EQ(folder->channelNumberFor(posY()), posY()->getID());
    // A target two levels up: the member's parent counts ×100.
    QVChannelFolder* transform = position.getParent();
    ASSERT_NE(transform, nullptr);
    layer()->removeBehavior(folder);
    delete folder;
    QVWriggleBehavior* outer = wriggle(transform);
    EXPECT_EQ(outer->channelNumberFor(positionX()), positionX()->getID() + 100u * position.getID());
}

TEST_F(WriggleTest, RandomizeHasItsOwnDefaults)
{
    auto* r = attach<QVRandomizeBehavior>(QVRandomizeBehavior_Factory::_instance, 0, 300);
    EXPECT_EQ(r->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 10.0);
    EXPECT_EQ(r->getFrequencyChannel()->getValueAsDouble(kCMTimeZero), 10.0);
    EXPECT_EQ(r->getFrequencyChannel()->getSliderMax(), 20.0);
    EXPECT_TRUE(r->getPhaseChannel()->testFlag(kQVChannelFlagHidden));
    EXPECT_EQ(x(0), 0.0);
    // Ten times the frequency: more lattice points pass in a second.
    int turns = 0;
    double a = x(1), b = x(2);
    for (int f = 3; f < 60; ++f) {
        const double c = x(f);
        turns += (b - a) * (c - b) < 0;
        a = b;
        b = c;
    }
    EXPECT_GT(turns, 10);
}

TEST_F(WriggleTest, EditsAndOtherExtraNumbersAreNeverServedFromTheCache)
{
    QVWriggleBehavior* b = wriggle();
    const double before = x(30);
    b->getOffsetChannel()->setValue(kCMTimeZero, 50);
    EXPECT_NEAR(x(30), before / 2, 1e-9);
    // A solve whose result is stored after an edit: the edit wins.
    const unsigned index = positionX()->getID();
    const CMTime t = frame(40);
    const double stored = b->solveNode(index, t, 0, 0.0);
    b->dirty();
    b->getOffsetChannel()->setValue(kCMTimeZero, 25);
    EXPECT_NEAR(b->solveNode(index, t, 0, 0.0), stored / 2, 1e-9);
    // Another extra number and another input are computed afresh.
    EXPECT_NEAR(b->solveNode(index, t, 3, 0.0), stored / 2, 1e-9);
    EXPECT_NEAR(b->solveNode(index, t, 3, 1.0), 1 + stored / 2, 1e-9);
    EXPECT_NEAR(b->solveNode(index, t, 0, 0.0), stored / 2, 1e-9);
    const std::uint64_t count = b->dirtyCount();
    b->dirty();
    EXPECT_EQ(b->dirtyCount(), count + 1);
    EXPECT_FALSE(b->canAffectObjects());
}

TEST_F(WriggleTest, SettingsPastTheirRangesStayCheap)
{
    QVWriggleBehavior* b = wriggle();
    // 10^9 octaves are read as the 20 the channel allows.
    b->getOctavesChannel()->setMax(1e12);
    b->getOctavesChannel()->setValue(kCMTimeZero, 1e9);
    const double many = x(50);
    b->getOctavesChannel()->setValue(kCMTimeZero, 20);
    EXPECT_EQ(x(50), many);
    // Below 1 the neutral value.
    b->getOctavesChannel()->setMin(-5);
    b->getOctavesChannel()->setValue(kCMTimeZero, 0.5);
    EXPECT_NEAR(x(50), 100 * 0.5, 1e-12);
    // Frequency Step 10 with 20 octaves passes 2^32 at once: still finite.
    b->getOctavesChannel()->setValue(kCMTimeZero, 20);
    b->getFrequencyStepChannel()->setValue(kCMTimeZero, 10);
    for (double f : {1.0, 77.0, 299.0})
        EXPECT_TRUE(std::isfinite(x(f))) << f;
}

} // namespace
} // namespace bhparamtest

namespace bhparamtest {
namespace {

TEST_F(WriggleTest, OffsetScalesFromADoubleChannelsSpanAtFirst)
{
    auto* b = dynamic_cast<QVWriggleBehavior*>(QVWriggleBehavior_Factory::_instance->createBehavior(KWString("W"), 0));
    std::unique_ptr<QVBehavior> owned(b);
    EXPECT_EQ(b->getSliderRange(), 100.0);
    b->conformToChannel(sliderChannel(0, 200), true);
    EXPECT_EQ(b->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 200.0);
    EXPECT_EQ(b->getSliderRange(), 200.0);
    // An angle: a full turn on the slider, the amount in the angle's units.
    b->conformToChannel(sliderChannel(-bhparam::kFloatMax, bhparam::kFloatMax, bhparam::kDegreesScale), true);
    EXPECT_NEAR(b->getOffsetChannel()->getSliderMax(), 2 * M_PI, 1e-12);
}

TEST_F(WriggleTest, AStoredOffsetIsKeptOnLoad)
{
    QVWriggleBehavior* b = wriggle();
    b->getOffsetChannel()->setValue(kCMTimeZero, 30);
    std::string text = save(*_document);
    QVDocument& kept = read(text);
    QVWriggleBehavior* stored = nullptr;
    for (QVSceneNode* node : kept.getScene()->getRootNodes())
        for (QVBehavior* behavior : node->getBehaviors())
            if (auto* w = dynamic_cast<QVWriggleBehavior*>(behavior))
                stored = w;
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 30.0);
    EXPECT_FALSE(stored->isOffsetFromFile());
}

} // namespace
} // namespace bhparamtest
