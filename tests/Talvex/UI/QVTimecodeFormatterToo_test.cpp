// Time fields: the kit's timecode formatter, the application's formatter
// that follows the time-display preferences, and the time display's
// formatter that counts from the project's start timecode.

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVTimecodeFormatterToo.h>
#include <Talvex/UI/QVYtTimecodeFormatter.h>

#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace qvtimecodeformattertoo_test {

// Steps from a default timecode to the given frame at the given rate and drop-frame setting. The
// default of 30 fps without dropping keeps the sums below simple: 30 frames make a second, 1800 a
// minute.
WGVideoTimecode frameAt(std::int64_t frame, CMTime frameDuration = CMTimeMake(1, 30), bool drop = false)
{
    WGVideoTimecode t;
    t.frameDuration = frameDuration;
    t.dropFrame = drop;
    return t.atFrame(frame);
}

TEST(WGTimecodeFormatter, WritesAndReadsTimecodeAndFrames)
{
    // At the NTSC rate with drop-frame counting, minute 0 holds frames 0 to 1799, so frame 1800
    // takes the label ;02. Ten minutes hold 10 * 1800 - 9 * 2 = 17982 frames, since nine of the
    // ten minutes skip two labels.
    const CMTime ntsc = CMTimeMake(1001, 30000);
    const struct {
        std::int64_t frame;
        CMTime duration;
        bool drop;
        const char* text;
    } cases[] = {{0, CMTimeMake(1, 30), false, "00:00:00:00"},
                 {35, CMTimeMake(1, 30), false, "00:00:01:05"},
                 {180024, CMTimeMake(1, 25), false, "02:00:00:24"},
                 {1800, ntsc, true, "00:01:00;02"},    // the first two numbers of the minute are skipped
                 {17982, ntsc, true, "00:10:00;00"},   // not in every tenth minute
                 {1799, ntsc, true, "00:00:59;29"},
                 {-35, CMTimeMake(1, 30), false, "-00:00:01:05"}};
    for (const auto& c : cases) {
        WGTimecodeFormatter f;
        const WGVideoTimecode t = frameAt(c.frame, c.duration, c.drop);
        EXPECT_EQ(f.stringForObjectValue(t), c.text) << c.frame;
        // The text names no frame rate, so the formatter needs the prototype before it reads:
        // "02:00:00:24" is 7200 * 25 + 24 = 180024 at 25 fps but would be 216024 at 30.
        f.setDefaultObjectPrototype(frameAt(0, c.duration, c.drop));
        std::optional<WGVideoTimecode> back;
        ASSERT_TRUE(f.getObjectValue(back, c.text, nullptr)) << c.text;
        EXPECT_EQ(back->frameNumber(), c.frame) << c.text;
        // The switch comes after the read because the table's texts are timecodes. In this format
        // the plain frame count is written, so dropped labels no longer matter and frame 1800
        // reads "1800".
        f.setTimecodeFormat(WGTimecodeFormatter::kFramesFormat);
        EXPECT_EQ(f.stringForObjectValue(t), std::to_string(c.frame));
    }
}

TEST(WGTimecodeFormatter, ReadsPackedDigitsRelativeEntriesAndBounds)
{
    WGTimecodeFormatter f;
    // Digits without separators are split into pairs from the right: "105" is 1:05, or 30 + 5 = 35
    // frames, and "10000" is 1:00:00, one minute. Surrounding spaces are ignored.
    f.setSMPTEStringInterpretation(true);
    std::optional<WGVideoTimecode> v;
    const struct {
        const char* text;
        std::int64_t frame;
    } cases[] = {{"105", 35}, {"1:05", 35}, {"  10000  ", 30 * 60}, {"5", 5}};
    for (const auto& c : cases) {
        ASSERT_TRUE(f.getObjectValue(v, c.text, nullptr)) << c.text;
        EXPECT_EQ(v->frameNumber(), c.frame) << c.text;
        EXPECT_FALSE(f.wasDelta());
    }
    // A leading sign makes the entry relative to this timecode. Reading does not move it: "-1:00"
    // after "+10" gives 100 - 30 = 70, not 80.
    f.setCurrentTimecode(frameAt(100));
    ASSERT_TRUE(f.getObjectValue(v, "+10", nullptr));
    EXPECT_EQ(v->frameNumber(), 110);
    EXPECT_TRUE(f.wasDelta());
    ASSERT_TRUE(f.getObjectValue(v, "-1:00", nullptr));
    EXPECT_EQ(v->frameNumber(), 70);
    // A time outside the bounds is still read successfully but is moved to the nearer bound. The
    // maximum, 432000 frames, is four hours at 30 fps.
    f.setMinimum(frameAt(1));
    f.setMaximum(frameAt(432000));
    ASSERT_TRUE(f.getObjectValue(v, "0", nullptr));
    EXPECT_EQ(v->frameNumber(), 1) << "clamped to the smallest";
    ASSERT_TRUE(f.getObjectValue(v, "9999:00:00:00", nullptr));
    EXPECT_EQ(v->frameNumber(), 432000) << "clamped to the largest";
    std::string error;
    // Malformed text, unlike an out-of-range time, makes the read return false: nothing typed,
    // letters, five fields, or a number with a letter after it.
    for (const char* bad : {"", "abc", "1:2:3:4:5", "12x"})
        EXPECT_FALSE(f.getObjectValue(v, bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
}

// Gives the tests their own preferences store in a fresh temporary folder, so that a display mode
// or first frame number set in one test cannot reach the next.
class QVTimecodeFormatterTooTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // string, and it holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "qvtimecode-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        _defaults = std::make_unique<rt::UserDefaults>(_folder + "/prefs");
    }
    void TearDown() override
    {
        // The store is destroyed before its folder is deleted, so its destructor does not run
        // against a missing path. Formatters that refer to it are locals of the test body and are
        // gone by then.
        _defaults.reset();
        std::filesystem::remove_all(_folder);
    }
    // Selects frame-number display, which is the false value of the mode preference; true selects
    // timecode. The frame at position 0 is then shown as first.
    void frames(std::int64_t first)
    {
        _defaults->setBool(QVTimecodeFormatterToo::TimeDisplayModePreferenceKey, false);
        _defaults->setInteger(QVTimecodeFormatterToo::FirstFrameNumberPreferenceKey, first);
    }
    std::string _folder;
    std::unique_ptr<rt::UserDefaults> _defaults;
};

TEST_F(QVTimecodeFormatterTooTest, FramesCountFromTheFirstFrameNumberExceptForDurations)
{
    frames(1);
    QVTimecodeFormatterToo f(*_defaults);
    EXPECT_EQ(f.timecodeFormat(), WGTimecodeFormatter::kFramesFormat);
    EXPECT_EQ(f.stringForObjectValue(frameAt(0)), "1");
    // Reading subtracts the first frame number, so "31" gives 31 - 1 = 30. "0" would give -1 and
    // ends at frame 0 instead.
    const struct {
        const char* text;
        std::int64_t frame;
    } cases[] = {{"1", 0}, {"0", 0}, {"31", 30}};
    std::optional<WGVideoTimecode> v;
    for (const auto& c : cases) {
        ASSERT_TRUE(f.getObjectValue(v, c.text, nullptr)) << c.text;
        EXPECT_EQ(v->frameNumber(), c.frame) << c.text;
    }
    // Subtracting the first frame number from "+5" as well would give 14.
    f.setCurrentTimecode(frameAt(10));
    ASSERT_TRUE(f.getObjectValue(v, "+5", nullptr));
    EXPECT_EQ(v->frameNumber(), 15) << "a relative entry is passed on unchanged";
    EXPECT_FALSE(f.getObjectValue(v, "", nullptr));

    // Counts notifications over the rest of the test: duration on, duration off, new first frame
    // number and new display mode make four.
    int changes = 0;
    f.addFormatChangedListener([&changes](WGTimecodeFormatter&) { ++changes; });
    f.setIsDuration(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.stringForObjectValue(frameAt(0)), "0") << "durations have no first-frame offset";
    ASSERT_TRUE(f.getObjectValue(v, "1", nullptr));
    EXPECT_EQ(v->frameNumber(), 1);

    // The preferences take effect at once on a formatter that exists.
    f.setIsDuration(false);
    _defaults->setInteger(QVTimecodeFormatterToo::FirstFrameNumberPreferenceKey, 100);
    EXPECT_EQ(f.stringForObjectValue(frameAt(0)), "100");
    EXPECT_EQ(changes, 3);
    // The first frame number is still 100 here, yet frame 35 is written as 1 second and 5 frames:
    // that offset does not apply to timecode.
    _defaults->setBool(QVTimecodeFormatterToo::TimeDisplayModePreferenceKey, true);
    EXPECT_EQ(f.timecodeFormat(), WGTimecodeFormatter::kTimecodeFormat);
    EXPECT_EQ(f.stringForObjectValue(frameAt(35)), "00:00:01:05");
    EXPECT_EQ(changes, 4) << "the new format is told once";
    _defaults->setBool(QVTimecodeFormatterToo::TimeDisplayModePreferenceKey, true);
    EXPECT_EQ(changes, 4) << "the same format tells nothing";
}

TEST_F(QVTimecodeFormatterTooTest, PaddingAndTheSecondaryColourRange)
{
    frames(0);
    QVTimecodeFormatterToo f(*_defaults);
    f.setMinimumDigits(4);
    using Range = std::pair<std::size_t, std::size_t>;
    // Ranges are a start position and a length; npos with length 0 means that no part of the text
    // is secondary.
    const Range none{std::string::npos, 0};
    EXPECT_EQ(f.stringForObjectValue(frameAt(7)), "0007");
    // The secondary range covers the padding, here the three zeros before the 7. A number that
    // already fills the minimum width has none.
    EXPECT_EQ(f.secondaryColorRange(frameAt(7)), Range(0, 3));
    EXPECT_EQ(f.stringForObjectValue(frameAt(12345)), "12345");
    EXPECT_EQ(f.secondaryColorRange(frameAt(12345)), none);
    EXPECT_EQ(f.substringRangeForSegmentWithTag(2, frameAt(7)), Range(0, 4)) << "a padded number is one segment";
    // A width of 30 would need 29 zeros before the 7; the limit on zeros leaves 21 characters.
    f.setMinimumDigits(30);
    EXPECT_EQ(f.stringForObjectValue(frameAt(7)), std::string(20, '0') + "7") << "at most 20 zeros";
    EXPECT_EQ(f.secondaryColorRange(std::nullopt), none);

    _defaults->setBool(QVTimecodeFormatterToo::TimeDisplayModePreferenceKey, true);
    f.setMinimumDigits(0);
    EXPECT_EQ(f.secondaryColorRange(frameAt(35)), Range(0, 7)) << "00:00:01:05 up to the digit 1";
    EXPECT_EQ(f.secondaryColorRange(frameAt(0)), Range(0, 11)) << "a zero timecode is wholly secondary";
    // In timecode the tag picks one field: characters 9 and 10 of "00:00:01:05" are the frames,
    // "05".
    EXPECT_EQ(f.substringRangeForSegmentWithTag(3, frameAt(35)), Range(9, 2));
}

TEST_F(QVTimecodeFormatterTooTest, TheTimeDisplayCountsFromTheStartTimecode)
{
    _defaults->setBool(QVTimecodeFormatterToo::TimeDisplayModePreferenceKey, true);
    // The formatter is given a plain pointer to the document, so the document is declared first
    // and outlives it.
    QVDocument document(false);
    document.getScene()->getSettings().startTimecode = 100;
    QVYtTimecodeFormatter f(*_defaults);
    const WGVideoTimecode zero = frameAt(0);
    EXPECT_EQ(f.stringForObjectValue(zero), "00:00:00:00") << "without a document";
    f.setDocument(&document);
    EXPECT_EQ(f.stringForObjectValue(zero), "00:00:03:10") << "frame 100 at 30 fps";
    f.setIsDuration(true);
    EXPECT_EQ(f.stringForObjectValue(zero), "00:00:00:00") << "durations count from 0";
    f.setIsDuration(false);
    _defaults->setBool(QVTimecodeFormatterToo::TimeDisplayModePreferenceKey, false);
    EXPECT_EQ(f.stringForObjectValue(zero), "0") << "frame numbers have no start timecode";
}

TEST_F(QVTimecodeFormatterTooTest, TypingBackWhatTheDisplayShowsGivesThatTime)
{
    _defaults->setBool(QVTimecodeFormatterToo::TimeDisplayModePreferenceKey, true);
    QVDocument document(false);
    document.getScene()->getSettings().startTimecode = 100;
    QVYtTimecodeFormatter f(*_defaults);
    f.setDocument(&document);
    f.setDefaultObjectPrototype(frameAt(0));
    // The bounds are project frames, not displayed times. The start timecode must be subtracted
    // before clamping: "00:00:13:09" is frame 399 on the display and 299 in the project, whereas
    // clamping first would give 299 - 100 = 199.
    f.setMinimum(frameAt(0));
    f.setMaximum(frameAt(299));
    f.setCurrentTimecode(frameAt(5));
    const auto read = [&f](const char* text) {
        std::optional<WGVideoTimecode> value;
        EXPECT_TRUE(f.getObjectValue(value, text, nullptr)) << text;
        // -1 lies outside the expected frames, so a failed read also fails the comparison at the
        // caller.
        return value ? value->frameNumber() : -1;
    };
    const struct {
        const char* text;
        std::int64_t frame;
    } cases[] = {
        {"00:00:03:10", 0},   // the display of frame 0
        {"00:00:04:00", 20},
        {"00:00:13:09", 299}, // the last frame, as shown
        {"00:00:20:00", 299}, // past it: the last frame
        {"00:00:01:00", 0},   // before the start timecode: the first frame
        {"+10", 15},          // relative to the current time
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.text), c.frame) << c.text;
    EXPECT_EQ(f.stringForObjectValue(frameAt(read("00:00:04:00"))), "00:00:04:00") << "a round trip";
    // Reading with a start timecode must leave the caller's settings untouched, or repeated
    // entries would drift.
    EXPECT_EQ(f.maximum()->frameNumber(), 299) << "the bounds stay as they were";
    EXPECT_EQ(f.currentTimecode()->frameNumber(), 5);

    // Durations and frame numbers read as they are.
    f.setIsDuration(true);
    // Four seconds are 120 frames here, against 20 above, because no start timecode is subtracted
    // from a duration.
    EXPECT_EQ(read("00:00:04:00"), 120);
    f.setIsDuration(false);
    _defaults->setBool(QVTimecodeFormatterToo::TimeDisplayModePreferenceKey, false);
    EXPECT_EQ(read("120"), 120);
}

} // namespace qvtimecodeformattertoo_test
