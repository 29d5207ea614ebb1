// The frame-count formatter of time fields and ruler labels: frames,
// timecode and seconds, the rate's timecode base, relative and absolute
// entries, the minimum, and the scene's start timecode.

#include "QVTimingTestSupport.h"

#include <Talvex/UI/QVTimecodeFormatter.h>

#include <kernwell/KWTimecode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace qvtimecodeformatter_test {

using qvtimingtest::TimingPreferencesTest;

/// A formatter whose current document is the test's (or none).
class DocumentFormatter : public QVTimecodeFormatter {
public:
    explicit DocumentFormatter(QVDocument* document = nullptr) : _document(document) {}
    QVDocument* qv_currentQVDocument() const override { return _document; }

private:
    // Borrowed pointer: the class neither creates nor deletes the document, so a test keeps its
    // document alive for as long as it uses the formatter.
    QVDocument* _document;
};

std::string text(const QVTimecodeFormatter& f, std::optional<double> value)
{
    return f.stringForObjectValue(value).value_or("<none>");
}

double read(QVTimecodeFormatter& f, const std::string& entry)
{
    std::optional<double> value;
    EXPECT_TRUE(f.getObjectValue(value, entry, nullptr)) << entry;
    // A refused entry reads as NaN. NaN equals nothing, itself included, so the caller's EXPECT_EQ
    // on the number fails along with the check above.
    return value.value_or(std::nan(""));
}

class QVTimecodeFormatterTest : public TimingPreferencesTest {};

TEST_F(QVTimecodeFormatterTest, FramesCountFromTheFirstFrameNumberExceptForDurations)
{
    DocumentFormatter f;
    EXPECT_EQ(text(f, 0.0), "1");
    EXPECT_EQ(read(f, "1"), 0.0);
    EXPECT_FALSE(f.wasDelta());
    // 2.9 is cut to 2 and the first frame number 1 is added, giving 3; rounding would have given
    // 4.
    EXPECT_EQ(text(f, 2.9), "3") << "a fractional count is truncated";
    EXPECT_EQ(text(f, std::nullopt), "") << "no number, no text";

    // Durations leave the first frame number out in both directions, so 0 shows as "0" and "0"
    // reads back as 0 frames.
    f.setIsDuration(true);
    EXPECT_EQ(text(f, 0.0), "0");
    EXPECT_EQ(read(f, "0"), 0.0);

    // 0.75 truncates to 0, so frame 0 shows as "0". Rounded, it would become 1 and could not be
    // told from the setting used above.
    prefs().setFirstFrameNumber(0.75);
    DocumentFormatter g;
    EXPECT_EQ(g.firstFrameNumber(), 0) << "the preference is truncated";
    EXPECT_EQ(text(g, 0.0), "0");
}

TEST_F(QVTimecodeFormatterTest, TheDisplayModeFollowsTheOverrideThenThePreferenceWithADocument)
{
    auto document = makeDocument();
    DocumentFormatter without;
    DocumentFormatter with(document.get());
    EXPECT_EQ(with.displayMode(), QVTimecodeFormatter::kDisplayModeFrames);
    prefs().setDisplayTimecode(true);
    EXPECT_EQ(with.displayMode(), QVTimecodeFormatter::kDisplayModeTimecode);
    EXPECT_EQ(without.displayMode(), QVTimecodeFormatter::kDisplayModeFrames) << "no document, no timecode";
    with.setOverrideMode(QVTimecodeFormatter::kDisplayModeSeconds);
    EXPECT_EQ(with.displayMode(), QVTimecodeFormatter::kDisplayModeSeconds);
    // 7 is none of the modes used here. The formatter answers with an empty optional, so a caller
    // has to cope with getting no text.
    with.setOverrideMode(7);
    EXPECT_FALSE(with.stringForObjectValue(3.0).has_value()) << "an unknown mode formats as no string";
}

TEST_F(QVTimecodeFormatterTest, TheRateChoosesTheTimecodeBase)
{
    const struct {
        double rate;
        // 29.97 gives drop-frame with or without this flag, while 30.0 gives it only when the flag
        // is set.
        bool ntsc;
        KWTimecodeMode mode;
    } cases[] = {
        {29.97, false, KWTimecodeMode::thirtyDropFrame()},
        {29.97, true, KWTimecodeMode::thirtyDropFrame()},
        {30.0, false, KWTimecodeMode::thirtyNonDropFrame().withFps(30)},
        {30.0, true, KWTimecodeMode::thirtyDropFrame()},
        {23.976, false, KWTimecodeMode::thirtyNonDropFrame().withFps(24)},
        {59.94, false, KWTimecodeMode::sixtyDropFrame()},
        {60.0, false, KWTimecodeMode::sixtyNonDropFrame().withFps(60)},
        {25.0, false, KWTimecodeMode::thirtyNonDropFrame().withFps(25)},
        {50.0, false, KWTimecodeMode::thirtyNonDropFrame().withFps(50)},
    };
    for (const auto& c : cases) {
        // A new formatter for each row, so the rate set for one row cannot influence the next.
        DocumentFormatter f;
        f.setFrameRate(c.rate, c.ntsc);
        EXPECT_EQ(f.getTimecodeMode(), c.mode) << c.rate << (c.ntsc ? " ntsc" : "");
    }
    DocumentFormatter f;
    f.setFrameRate(29.97, false);
    // 29.97 is kept as the nominal rate 30 plus the NTSC flag, so getFrameRate does not return the
    // number that was passed in.
    EXPECT_EQ(f.getFrameRate(), 30.0);
    EXPECT_TRUE(f.getIsNTSC());
    f.setFrameRate(25.0, false);
    EXPECT_EQ(f.getFrameRate(), 25.0);
    EXPECT_FALSE(f.getIsNTSC());
}

TEST_F(QVTimecodeFormatterTest, TheSceneRateIsFollowedUntilARateIsSet)
{
    auto document = makeDocument(25.0);
    DocumentFormatter f(document.get());
    EXPECT_EQ(f.getFrameRate(), 25.0);
    f.setOverrideMode(QVTimecodeFormatter::kDisplayModeTimecode);
    // 26 frames at 25 a second are one second and one frame. The first frame number, 1 here, is
    // not added in timecode.
    EXPECT_EQ(text(f, 26.0), "00:00:01:01");
    // An explicit rate wins over the scene's 25 from here on: 31 frames are now one second of 30
    // and one frame.
    f.setFrameRate(30.0, false);
    EXPECT_EQ(text(f, 31.0), "00:00:01:01");
}

TEST_F(QVTimecodeFormatterTest, TypedSeparatorsReadAsTimecodeUnlessStrict)
{
    DocumentFormatter f;
    EXPECT_EQ(read(f, "1:00"), 30.0) << "one second at the formatter's 30 fps";
    f.setUseStrictInterpretation(true);
    // Strict reading ends at the colon and leaves 1; less the first frame number 1 that is 0.
    EXPECT_EQ(read(f, "1:00"), 0.0) << "read as the frame number 1";
    EXPECT_EQ(read(f, "12abc"), 11.0) << "reading stops at the first other character";
    // 0 less the first frame number is -1, which the minimum then raises to 0.
    EXPECT_EQ(read(f, "abc"), 0.0) << "no digits read as 0, then the minimum holds";
}

TEST_F(QVTimecodeFormatterTest, RelativeEntriesApplyToTheCurrentTime)
{
    // With a first frame number of 0 a typed number equals its frame, so the table shows the
    // arithmetic alone.
    prefs().setFirstFrameNumber(0);
    auto document = makeDocument();
    document->getScene()->setCurrentTime(CMTimeMake(50, 30));
    DocumentFormatter f(document.get());
    f.setUseSceneTimes(true);
    const struct {
        const char* entry;
        double value;
        bool delta;
    } cases[] = {
        {"10+", 60, true}, {"+10", 60, true}, {"-10", 40, true}, {"10-", 40, true},
        {"5-3", 45, true},  // the last character is taken as the sign's place
        {"=25", 25, false}, {"25=", 25, false}, {"25", 25, false},
        {"+1:00", 80, true},
    };
    // The base is frame 50: "+10" gives 60, and "+1:00" adds 30 frames of timecode to give 80.
    // "5-3" counts as 5 with a minus, so 50 - 5 = 45.
    for (const auto& c : cases) {
        EXPECT_EQ(read(f, c.entry), c.value) << c.entry;
        EXPECT_EQ(f.wasDelta(), c.delta) << c.entry;
    }
    f.setIsDuration(true);
    // The scene is 300 frames long, so the sum is 310 and not 60, which the current time would
    // give.
    EXPECT_EQ(read(f, "+10"), 310.0) << "a duration's entry applies to the scene's duration";

    DocumentFormatter offsetOnly(document.get());
    EXPECT_EQ(read(offsetOnly, "+10"), 10.0) << "without scene times the offset alone comes back";
    // The "+10" just read left the flag set; it stays so until it is reset or another entry is
    // read.
    offsetOnly.resetWasDelta();
    EXPECT_FALSE(offsetOnly.wasDelta());
    offsetOnly.setCanDoMath(false);
    EXPECT_EQ(read(offsetOnly, "=25"), 0.0) << "without arithmetic the sign is not cut off";
}

TEST_F(QVTimecodeFormatterTest, ReadingsAreHeldToTheMinimumUnlessItIsCleared)
{
    auto document = makeDocument();
    document->getScene()->setCurrentTime(CMTimeMake(50, 30));
    DocumentFormatter f(document.get());
    f.setUseSceneTimes(true);
    // 50 - 100 is -50, below the minimum of 0 that applies until a test sets another.
    EXPECT_EQ(read(f, "-100"), 0.0) << "a relative entry below zero";
    EXPECT_EQ(read(f, "0"), 0.0) << "frame 0 of the display is before the first frame";
    f.setMinimum(std::nullopt);
    EXPECT_TRUE(std::isnan(f.minimum()));
    EXPECT_EQ(read(f, "-100"), -50.0);
    EXPECT_EQ(read(f, "0"), -1.0);
    f.setMinimum(10.5);
    EXPECT_EQ(read(f, "3"), 10.0) << "an absolute entry is held to the truncated minimum";
    // 50 - 45 is 5, raised to the minimum as it was set, 10.5. The absolute "3" above went to the
    // truncated 10, so the two kinds of entry treat a fractional minimum differently.
    EXPECT_EQ(read(f, "-45"), 10.5);
    f.setMaximum(20);
    EXPECT_EQ(read(f, "40"), 39.0) << "the maximum is kept, not applied";
    EXPECT_EQ(f.maximum(), 20.0);
}

TEST_F(QVTimecodeFormatterTest, TheEditingTextShowsTheTypedOffset)
{
    DocumentFormatter f;
    // Called for its side effect: the formatter remembers that the entry was relative, and the
    // editing text below depends on that.
    read(f, "+10");
    ASSERT_TRUE(f.wasDelta());
    EXPECT_EQ(f.editingStringForObjectValue(10.0).value_or(""), "+10");
    EXPECT_EQ(f.editingStringForObjectValue(-5.0).value_or(""), "-5");
    f.setOverrideMode(QVTimecodeFormatter::kDisplayModeTimecode);
    // 40 frames at 30 a second are one second and ten frames; the sign comes from the value, not
    // from the entry typed.
    EXPECT_EQ(f.editingStringForObjectValue(40.0).value_or(""), "+00:00:01:10");
    EXPECT_EQ(f.editingStringForObjectValue(-40.0).value_or(""), "-00:00:01:10");
    read(f, "25");
    f.setOverrideMode(QVTimecodeFormatter::kDisplayModeFrames);
    EXPECT_EQ(f.editingStringForObjectValue(10.0).value_or(""), "11") << "after an absolute entry, as shown";
}

TEST_F(QVTimecodeFormatterTest, SecondsShowOneDecimalAndReadAtTheRate)
{
    DocumentFormatter f;
    f.setFrameRate(24.0, false);
    f.setOverrideMode(QVTimecodeFormatter::kDisplayModeSeconds);
    EXPECT_EQ(text(f, 36.0), "1.5");
    // One frame at 24 a second is about 0.04 s, which one decimal shows as 0.0, so seconds do not
    // tell neighbouring frames apart.
    EXPECT_EQ(text(f, 1.0), "0.0");
    EXPECT_EQ(read(f, "1.5"), 36.0);
}

TEST_F(QVTimecodeFormatterTest, TheStartTimecodeIsAddedAndTakenOffOnlyInTimecodeDisplay)
{
    prefs().setFirstFrameNumber(0);
    auto document = makeDocument();
    document->getScene()->getSettings().startTimecode = 108000; // one hour at 30 fps
    DocumentFormatter f(document.get());

    prefs().setDisplayTimecode(true);
    EXPECT_EQ(text(f, 0.0), "01:00:00:00");
    // 01:00:00:10 is frame 108010; taking off the start timecode of 108000 leaves frame 10.
    EXPECT_EQ(read(f, "01:00:00:10"), 10.0);
    f.setIsDuration(true);
    EXPECT_EQ(text(f, 10.0), "00:00:00:10") << "durations count from zero";
    f.setIsDuration(false);
    f.setUseSceneStartTimecode(false);
    EXPECT_EQ(text(f, 10.0), "00:00:00:10");
    f.setUseSceneStartTimecode(true);

    // Frames and seconds never show the start timecode, so typing back what
    // they show lands on that frame, not an hour before it.
    prefs().setDisplayTimecode(false);
    EXPECT_EQ(text(f, 100.0), "100");
    EXPECT_EQ(read(f, "100"), 100.0);
    f.setOverrideMode(QVTimecodeFormatter::kDisplayModeSeconds);
    EXPECT_EQ(text(f, 45.0), "1.5");
    EXPECT_EQ(read(f, "1.5"), 45.0);
}

} // namespace qvtimecodeformatter_test
