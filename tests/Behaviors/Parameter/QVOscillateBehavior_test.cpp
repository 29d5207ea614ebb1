// Oscillate on position X: the four shapes at their quarter points, phase,
// Absolute, the start offset, an animated speed (continuous, equal keys,
// a later start, a speed far past its range), the amplitude's adaptation and
// the legacy timing of old project files.

#include "ParameterTestKit.h"

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>

#include <cmath>
#include <regex>

namespace bhparamtest {
namespace {

class OscillateTest : public ParameterFixture {
protected:
    QVOscillateBehavior* oscillate(double start = 0, double frames = 300)
    {
        auto* b = attach<QVOscillateBehavior>(QVOscillateBehavior_Factory::_instance, start, frames);
        b->getSpeedChannel()->setValue(kCMTimeZero, 60); // one cycle a second
        return b;
    }
    /// Position X at `s` seconds.
    double at(double s) { return positionX()->getValueAsDouble(CMTimeMakeWithSeconds(s, 153600)); }
};

TEST_F(OscillateTest, ShapesAtTheirQuarterPoints)
{
    QVOscillateBehavior* b = oscillate();
    struct Case {
        const char* what;
        int shape;
        double phase, seconds, want;
    };
    const double justAfter = 0.5 + 1.0 / 3000;
    const Case cases[] = {
        {"sine quarter", 0, 0, 0.25, 100},
        {"sine half", 0, 0, 0.5, 0},
        {"sine three quarters", 0, 0, 0.75, -100},
        {"square at half", 1, 0, 0.5, 100},
        {"square just after", 1, 0, justAfter, -100},
        {"sawtooth at half", 2, 0, 0.5, 100},
        {"sawtooth just after", 2, 0, justAfter, -100 + 2 * 100.0 / 3000},
        {"triangle quarter", 3, 0, 0.25, 100},
        {"triangle three quarters", 3, 0, 0.75, -100},
        {"phase pi: sine", 0, M_PI, 0.25, -100},
        {"phase pi: square", 1, M_PI, 0.25, -100},
        {"phase pi: triangle", 3, M_PI, 0.25, -100},
        {"unknown shape", 7, 0, 0.25, 0},
    };
    for (const Case& c : cases) {
        b->getWaveShapeChannel()->setValue(kCMTimeZero, c.shape);
        b->getPhaseChannel()->setValue(kCMTimeZero, c.phase);
        EXPECT_NEAR(at(c.seconds), c.want, 1e-3) << c.what;
    }
    EXPECT_EQ(b->getRangesPerCycle(), 4);
    b->getWaveShapeChannel()->setValue(kCMTimeZero, 2);
    EXPECT_EQ(b->getRangesPerCycle(), 2);
}

TEST_F(OscillateTest, AbsoluteAndTheStartOffset)
{
    QVOscillateBehavior* b = oscillate();
    b->getAbsoluteChannel()->setValue(kCMTimeZero, 1);
    EXPECT_NEAR(at(0.75), 100, 1e-6);
    b->getAmplitudeChannel()->setValue(kCMTimeZero, -100);
    EXPECT_NEAR(at(0.25), -100, 1e-6);
    EXPECT_NEAR(at(0.75), -100, 1e-6);
    b->getAbsoluteChannel()->setValue(kCMTimeZero, 0);
    b->getAmplitudeChannel()->setValue(kCMTimeZero, 100);
    b->getWaveShapeChannel()->setValue(kCMTimeZero, 1);
    b->getStartOffsetChannel()->setValue(kCMTimeZero, 10);
    for (double f : {0.0, 5.0, 9.0})
        EXPECT_NEAR(x(f), 100, 1e-9) << f;
    // The wave starts at frame 10: half a cycle later it turns over.
    EXPECT_NEAR(x(10 + 16), -100, 1e-9);
    // After the extent the input.
    EXPECT_EQ(x(300), 0.0);
}

TEST_F(OscillateTest, AnAnimatedSpeedSpeedsUpWithoutJumps)
{
    QVOscillateBehavior* b = oscillate();
    linearKeys(b->getSpeedChannel(), {{0, 60}, {300, 120}});
    double previous = x(0);
    double largest = 0;
    for (int i = 1; i < 2990; ++i) { // the extent's frames 0 to 299
        const double v = x(i / 10.0);
        largest = std::max(largest, std::fabs(v - previous));
        previous = v;
    }
    // At most 2 cycles a second: 100 × 2π × 2 × 1/300 s per tenth of a frame.
    EXPECT_LT(largest, 100 * 2 * M_PI * 2 / 300 * 1.05);
    // Two equal keys: the constant speed's wave within the steps' rounding.
    linearKeys(b->getSpeedChannel(), {{0, 60}, {300, 60}});
    for (double s : {0.1, 0.25, 1.3, 7.77})
        EXPECT_NEAR(at(s), 100 * std::sin(2 * M_PI * s), 1e-3) << s;
}

TEST_F(OscillateTest, ALaterStartGivesTheSameWave)
{
    QVOscillateBehavior* early = oscillate(0, 200);
    std::vector<double> reference;
    for (int f = 0; f < 150; f += 7)
        reference.push_back(x(f));
    early->getRootChannel()->setTimeExtent(KWTimeRange(frame(30), frame(200)), true);
    for (std::size_t i = 0; i < reference.size(); ++i)
        EXPECT_NEAR(x(30 + 7.0 * i), reference[i], 1e-6) << i;
    // With an animated speed too, the keys moved with the start.
    linearKeys(early->getSpeedChannel(), {{30, 30}, {230, 90}});
    std::vector<double> moved;
    for (int f = 0; f < 150; f += 7)
        moved.push_back(x(30 + f));
    early->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(200)), true);
    QVOscillateBehavior* again = oscillate(0, 200);
    layer()->removeBehavior(early);
    delete early;
    linearKeys(again->getSpeedChannel(), {{0, 30}, {200, 90}});
    for (std::size_t i = 0; i < moved.size(); ++i)
        EXPECT_NEAR(x(7.0 * i), moved[i], 1e-6) << i;
}

TEST_F(OscillateTest, AHugeAnimatedSpeedEndsItsWalk)
{
    QVOscillateBehavior* b = oscillate(0, 3000);
    linearKeys(b->getSpeedChannel(), {{0, 1e9}, {3000, 1e9 + 1}});
    for (double f : {1.0, 100.0, 2999.0}) {
        const double v = x(f);
        EXPECT_TRUE(std::isfinite(v)) << f;
        EXPECT_LE(std::fabs(v), 100.0) << f;
    }
    // Speed 0 and below stand still or run backwards, also when animated.
    linearKeys(b->getSpeedChannel(), {{0, 0}, {3000, 0}});
    EXPECT_NEAR(x(100), 0, 1e-9);
}

TEST_F(OscillateTest, AmplitudeFollowsANewTargetUnlessItCameFromAFile)
{
    auto* b = dynamic_cast<QVOscillateBehavior*>(
        QVOscillateBehavior_Factory::_instance->createBehavior(KWString("O"), 0));
    std::unique_ptr<QVBehavior> owned(b);
    b->conformToChannel(sliderChannel(0, 100), true);
    EXPECT_EQ(b->getAmplitudeChannel()->getValueAsDouble(kCMTimeZero), 100.0);
    b->conformToChannel(sliderChannel(0, 200), true);
    EXPECT_EQ(b->getAmplitudeChannel()->getValueAsDouble(kCMTimeZero), 200.0);
    // An unbounded angle: a full turn on the slider, the value scaled from
    // the old display scale to degrees.
    b->conformToChannel(sliderChannel(-bhparam::kFloatMax, bhparam::kFloatMax, bhparam::kDegreesScale), true);
    EXPECT_NEAR(b->getAmplitudeChannel()->getSliderMax(), 2 * M_PI, 1e-12);
    EXPECT_NEAR(b->getAmplitudeChannel()->getValueAsDouble(kCMTimeZero), 200 / bhparam::kDegreesScale, 1e-9);
}

TEST_F(OscillateTest, OldProjectsUseTheLegacyTimingAndKeepTheirAmplitude)
{
    QVOscillateBehavior* b = oscillate(0, 100);
    b->getAmplitudeChannel()->setValue(kCMTimeZero, 42);
    const std::string text = save(*_document);
    struct Case {
        const char* version;
        bool legacy;
    };
    // Files of those versions do not hold the hidden switch.
    const std::string withoutSwitch = std::regex_replace(text, std::regex("<parameter name=\"Hidden Channel\" id=\"207\"[^>]*/>"), "");
    ASSERT_NE(withoutSwitch, text);
    for (const Case& c : {Case{"5.6", true}, Case{"4.9", true}, Case{"5.7", false}}) {
        std::string old = withoutSwitch;
        const std::size_t at = old.find("<qvml version=\"");
        ASSERT_NE(at, std::string::npos);
        const std::size_t end = old.find('"', at + 15);
        old.replace(at + 15, end - at - 15, c.version);
        QVDocument& reopened = read(old);
        QVOscillateBehavior* read = nullptr;
        for (QVSceneNode* node : reopened.getScene()->getRootNodes())
            for (QVBehavior* behavior : node->getBehaviors())
                if (auto* o = dynamic_cast<QVOscillateBehavior*>(behavior))
                    read = o;
        ASSERT_NE(read, nullptr) << c.version;
        EXPECT_EQ(read->getHiddenChannel()->getValueAsDouble(kCMTimeZero) != 0, c.legacy) << c.version;
        EXPECT_EQ(read->getAmplitudeChannel()->getValueAsDouble(kCMTimeZero), 42.0) << c.version;
        EXPECT_FALSE(read->isAmplitudeFromFile()) << c.version;
        EXPECT_FALSE(read->isLoadedFromOldFile()) << c.version;
    }
}

} // namespace
} // namespace bhparamtest
