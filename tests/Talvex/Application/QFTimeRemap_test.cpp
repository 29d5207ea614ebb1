/*
 * Tests the mapping between a time in a clip ("component") and a time in the source it plays
 * ("plexa"), in both directions. The source has an intro, a middle and an outro: the intro and
 * outro run at normal speed, while the middle is either stretched to fill what the clip leaves or
 * repeated as a loop, with the loop number carried in the time's epoch. A table of configurations
 * drives the main test; the later ones cover going backwards, switching sections by channel and
 * clips with nothing to stretch.
 */
#include <Talvex/Application/QFTimeRemap.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelBool.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qftimeremaptest {

namespace {

// Rounds to the nearest thirtieth of a second. The conversion truncates toward zero, so half a
// tick is added with the sign of s: 3.5 becomes 105.5 and then 105/30, and -2 becomes -60.5 and
// then -60/30.
CMTime seconds(double s) { return CMTimeMake(static_cast<CMTimeValue>(s * 30 + (s < 0 ? -0.5 : 0.5)), 30); }

std::string text(const CMTime& t)
{
    return std::to_string(CMTimeGetSeconds(t)) + " epoch " + std::to_string(t.epoch);
}

// CMTimeCompare takes the epoch into account, so 2 s in loop 0 and 2 s in loop 1 count as
// different. The timescale does not matter: 15/30 equals 1/2.
void expectTime(const CMTime& expected, const CMTime& actual, const std::string& what)
{
    EXPECT_EQ(CMTimeCompare(expected, actual), 0) << what << ": expected " << text(expected) << ", got " << text(actual);
}

struct Forward {
    double component; // seconds after the clip's start
    double plexa;
    // Number of the loop pass; 0 when not looping.
    std::int64_t epoch;
    // Clip seconds per source second: 2 means the middle is stretched to twice its length.
    double ratio;
};

struct Config {
    const char* name;
    double intro, scaleable, outro;
    bool loop, introOptional, outroOptional;
    std::vector<Forward> forward;
    // Valid source range, which leaves out hidden sections: with a hidden 1 s intro and a 5 s
    // middle it starts at 1 and lasts 5.
    double validStart, validDuration;
};

QFTimeRemap makeRemap(const Config& c)
{
    QFTimeRemap remap;
    remap.setIntroDuration(seconds(c.intro));
    remap.setScaleableDuration(seconds(c.scaleable));
    remap.setOutroDuration(seconds(c.outro));
    remap.setIsLoop(c.loop);
    remap.setIsIntroOptional(c.introOptional);
    remap.setIsOutroOptional(c.outroOptional);
    return remap;
}

const std::vector<Config>& configs()
{
    // The clip is 10 s long in each row. With intro and outro of 1 s, the 5 s middle fills 8 s, so
    // clip time 5 maps to 1 + 4 * 5/8 = 3.5 with ratio 8/5. Looping with a 1 s intro, clip time 7
    // is 6 s into the loops, which is pass 1 plus 1 s, so it maps to 2 with epoch 1.
    static const std::vector<Config> table = {
        {"loop, no intro", 0, 5, 0, true, false, false,
         {{2, 2, 0, 1}, {5, 0, 1, 1}, {7, 2, 1, 1}, {13, 3, 2, 1}}, 0, 5},
        {"loop, intro", 1, 5, 0, true, false, false,
         {{2, 2, 0, 1}, {5, 5, 0, 1}, {7, 2, 1, 1}, {13, 3, 2, 1}}, 0, 6},
        {"intro and outro", 1, 5, 1, false, false, false,
         {{0.5, 0.5, 0, 1}, {5, 3.5, 0, 8.0 / 5}, {9, 6, 0, 1}, {9.5, 6.5, 0, 1}}, 0, 7},
        {"optional, no outro", 0, 5, 0, false, true, true,
         {{1, 0.5, 0, 2}, {2, 1, 0, 2}, {5, 2.5, 0, 2}, {10, 5, 0, 2}}, 0, 5},
        {"optional, hidden outro", 0, 5, 1, false, true, true,
         {{1, 0.5, 0, 2}, {2, 1, 0, 2}, {5, 2.5, 0, 2}, {10, 5, 0, 2}}, 0, 5},
        {"hidden intro", 1, 5, 0, false, true, false, {{4, 3, 0, 2}}, 1, 5},
    };
    return table;
}

} // namespace

TEST(QFTimeRemapTest, InitialValues)
{
    QFTimeRemap remap;
    expectTime(CMTimeMake(0, 30), remap.getIntroDuration(), "intro");
    // The compare above would accept zero at another timescale, so the timescale is checked on its
    // own.
    EXPECT_EQ(remap.getIntroDuration().timescale, 30);
    EXPECT_EQ(remap.getOutroDuration().timescale, 30);
    EXPECT_EQ(remap.getScaleableDuration().timescale, 30);
    EXPECT_FALSE(remap.isIntroOptional() || remap.isOutroOptional() || remap.isLoop() ||
                 remap.isStartTimeAligned() || remap.isEndTimeAligned());
    EXPECT_FALSE(remap.shouldShowIntro());
    EXPECT_FALSE(remap.shouldShowOutro());
}

// Every configuration at clip starts 0 s and 100 s, with both alignment
// flags off and on (they change nothing): the forward table, the valid range
// and the round trip of every half second of the clip.
TEST(QFTimeRemapTest, ConversionsByConfiguration)
{
    for (const Config& c : configs())
        for (double start : {0.0, 100.0})
            for (bool aligned : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(start) + (aligned ? ", aligned" : ""));
                QFTimeRemap remap = makeRemap(c);
                remap.setIsStartTimeAligned(aligned);
                remap.setIsEndTimeAligned(aligned);
                const CMTimeRange clip = CMTimeRangeMake(seconds(start), seconds(10));
                for (const Forward& f : c.forward) {
                    // Starts invalid, so a conversion that fails to set the ratio is noticed.
                    CMTime ratio = kCMTimeInvalid;
                    const CMTime t = remap.plexaTimeFromComponentTime(seconds(start + f.component), clip, &ratio);
                    CMTime expected = seconds(f.plexa);
                    expected.epoch = f.epoch;
                    expectTime(expected, t, "at " + std::to_string(f.component));
                    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(ratio), f.ratio) << f.component;
                    // An unscaled section must report exactly 1/1, not merely an equal fraction
                    // such as 30/30.
                    if (f.ratio == 1) {
                        EXPECT_EQ(ratio.value, 1);
                        EXPECT_EQ(ratio.timescale, 1);
                    }
                }
                const CMTimeRange valid = remap.getValidPlexaRange();
                expectTime(seconds(c.validStart), valid.start, "valid start");
                expectTime(seconds(c.validDuration), valid.duration, "valid duration");
                // Steps of 15/30 s run from the clip's start to 9.5 s; the clip's end is left out.
                for (int step = 0; step < 20; ++step) {
                    const CMTime t = KW_CMTimeSaferAdd(clip.start, CMTimeMake(15 * step, 30));
                    // The epoch of the forward result goes into the backward call; without it a
                    // looped time could not tell its pass.
                    const CMTime back = remap.componentTimeFromPlexaTime(remap.plexaTimeFromComponentTime(t, clip), clip);
                    expectTime(t, back, "round trip of step " + std::to_string(step));
                }
            }
}

TEST(QFTimeRemapTest, LoopRoundTripAndIntroBackwards)
{
    QFTimeRemap loop;
    loop.setIsLoop(true);
    loop.setScaleableDuration(seconds(5));
    for (double start : {0.0, 100.0}) {
        const CMTimeRange clip = CMTimeRangeMake(seconds(start), seconds(10));
        // 60/30 with epoch 1 is 2 s into the second pass of a 5 s loop: 1 * 5 + 2 = 7 s after the
        // clip's start.
        expectTime(seconds(start + 7), loop.componentTimeFromPlexaTime(CMTimeMakeWithEpoch(60, 30, 1), clip), "loop");
    }
    QFTimeRemap sections;
    sections.setIntroDuration(seconds(1));
    sections.setScaleableDuration(seconds(5));
    sections.setOutroDuration(seconds(1));
    const CMTimeRange clip = CMTimeRangeMake(seconds(100), seconds(10));
    // 3.5 lies 2.5 s into the middle, stretched by 8/5 to 4 s; with the 1 s intro that is 5 s
    // after the start. The outro starts at 6 in the source and 9 in the clip, so 6.5 maps to 9.5.
    expectTime(seconds(105), sections.componentTimeFromPlexaTime(seconds(3.5), clip), "middle");
    expectTime(seconds(109.5), sections.componentTimeFromPlexaTime(seconds(6.5), clip), "outro");
}

TEST(QFTimeRemapTest, EnableChannelsSwitchOptionalSections)
{
    QVChannelBool introOn(true, "Intro", nullptr, 1, 0);
    QVChannelBool outroOff(false, "Outro", nullptr, 2, 0);
    QFTimeRemap remap;
    remap.setIntroDuration(seconds(1));
    remap.setScaleableDuration(seconds(5));
    remap.setOutroDuration(seconds(1));
    remap.setIsIntroOptional(true);
    remap.setIsOutroOptional(true);
    // An optional section without an enable channel counts as hidden.
    EXPECT_FALSE(remap.shouldShowIntro());
    remap.setBuildEnableChannels(&introOn, &outroOff);
    EXPECT_TRUE(remap.shouldShowIntro());
    EXPECT_FALSE(remap.shouldShowOutro());
    const CMTimeRange clip = CMTimeRangeMake(kCMTimeZero, seconds(10));
    // Intro shown, outro hidden: the middle fills the other 9 s.
    CMTime ratio;
    expectTime(seconds(0.5), remap.plexaTimeFromComponentTime(seconds(0.5), clip, &ratio), "intro");
    // The middle starts at 1 s and 4.5 of its 9 clip seconds have passed, which gives 1 + 2.5 =
    // 3.5.
    expectTime(seconds(1 + 5 * 4.5 / 9), remap.plexaTimeFromComponentTime(seconds(5.5), clip, &ratio), "middle");
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(ratio), 9.0 / 5);
    // The remap is not told of the change, so it has to read the channel's current value when
    // asked.
    outroOff.setValue(kCMTimeZero, 1.0);
    EXPECT_TRUE(remap.shouldShowOutro());
}

// Nothing to scale: the middle maps to its start both ways, with ratio 1.
TEST(QFTimeRemapTest, EmptyMiddleOrClipMapsToSectionStart)
{
    struct Case {
        const char* name;
        double intro, scaleable, outro, clip;
        bool loop;
        // component and back are seconds after the clip's start at 50 s, while plexa is a plain
        // source time.
        double component, plexa, back;
    };
    // Each row leaves no middle to stretch, or no clip time for it. With a 3 s outro in a 2 s clip
    // the room for the middle would be -1 s, so the time must stay at the section start instead of
    // being scaled by a negative length.
    const Case cases[] = {
        {"empty middle", 1, 0, 1, 10, false, 5, 1, 1},
        {"empty middle, no sections", 0, 0, 0, 10, false, 5, 0, 0},
        {"clip as long as the intro, time past its end", 2, 5, 0, 2, false, 3, 2, 2},
        {"clip shorter than the outro, time before its start", 0, 5, 3, 2, false, -2, 0, 0},
        {"empty clip", 0, 5, 0, 0, false, 0, 0, 0},
        {"loop with an empty middle", 1, 0, 0, 10, true, 5, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFTimeRemap remap;
        remap.setIntroDuration(seconds(c.intro));
        remap.setScaleableDuration(seconds(c.scaleable));
        remap.setOutroDuration(seconds(c.outro));
        remap.setIsLoop(c.loop);
        const CMTimeRange clip = CMTimeRangeMake(seconds(50), seconds(c.clip));
        CMTime ratio = kCMTimeInvalid;
        const CMTime t = remap.plexaTimeFromComponentTime(seconds(50 + c.component), clip, &ratio);
        // Dividing by an empty length could yield an invalid or indefinite time, so the result
        // must be numeric before it is compared.
        ASSERT_TRUE(CMTIME_IS_NUMERIC(t));
        expectTime(seconds(c.plexa), t, "forward");
        EXPECT_EQ(CMTimeCompare(ratio, CMTimeMake(1, 1)), 0);
        const CMTime back = remap.componentTimeFromPlexaTime(seconds(c.plexa), clip);
        ASSERT_TRUE(CMTIME_IS_NUMERIC(back));
        expectTime(seconds(50 + c.back), back, "back");
    }
}

} // namespace qftimeremaptest
