/*
 * Checks how numbered picture files are grouped into one sequence and played as a clip. The
 * FLSequence tests work on path strings: getSequenceName folds a folder listing into a name such
 * as shot_[0001-0003].png, parse splits a single file name, and isMatch goes the other way, from
 * the bracketed name to a file. The FLSequenceClip tests write real PNGs into a temporary folder,
 * open a bracketed name and ask for frames by time. There a time becomes a frame index through the
 * clip's frame rate, and the index picks the file.
 */
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <footloom/FLSequence.h>
#include <footloom/FLSequenceClip.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <kernwell/KWBitmap.h>

#include <support/ImageFixtures.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using rt::test::TempFolder;

// The test creates none of these paths, so the answer has to come from the strings in folder. An
// empty answer means that the file has no neighbour to form a run with.
TEST(FLSequence, NamesTheLargestRunHoldingTheFile)
{
    // The long numbers sit around the largest 64-bit value, 18446744073709551615. The x pair lies
    // above it and cannot be held, while the n pair ends exactly on it, where adding one to look
    // for the next frame would wrap to 0.
    const std::vector<std::string> folder = {
        "/s/shot_0001.png", "/s/shot_0002.png", "/s/shot_0003.png", "/s/shot_0005.png", "/s/shot_0006.png",
        "/s/shot_0007.png", "/s/shot_0008.png", "/s/shot_0001.tif", "/s/shot_0002.tif", "/s/other_0004.png",
        "/s/a9.png", "/s/a10.png", "/s/a11.png", "/s/b09.png", "/s/b10.png", "/s/lone_12.png",
        "/s/take12_v1.exr", "/s/take13_v1.exr", "/s/take14_v2.exr", "/s/x99999999999999999999.png",
        "/s/x100000000000000000000.png", "/s/n18446744073709551614.png", "/s/n18446744073709551615.png",
        "/s/frame007", "/s/frame008", "/t/shot_0004.png"};
    // Padding decides who joins: b09 and b10 are both two digits wide, so that run crosses from 9
    // to 10, while a9 is one digit wide and stays out of a[10-11].
    const struct {
        const char* file;
        const char* sequence;
    } cases[] = {
        {"/s/shot_0002.png", "/s/shot_[0001-0003].png"}, // the gap at 4 ends the run
        {"/s/shot_0006.png", "/s/shot_[0005-0008].png"},
        {"/s/shot_0001.tif", "/s/shot_[0001-0002].tif"}, // another extension, its own sequence
        {"/s/other_0004.png", ""},                       // a single file
        {"/s/a10.png", "/s/a[10-11].png"},              // mixed padding: a9 has one digit
        {"/s/a9.png", ""},
        {"/s/b09.png", "/s/b[09-10].png"},
        {"/s/lone_12.png", ""},
        {"/s/x99999999999999999999.png", ""},                         // beyond 64 bits: no number
        {"/s/n18446744073709551614.png", "/s/n[18446744073709551614-18446744073709551615].png"},
        {"/s/frame007", "/s/frame[007-008]"},
        {"/t/shot_0004.png", ""}, // another folder
        {"/s/readme.txt", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FLSequence::getSequenceName(folder, c.file), c.sequence) << c.file;
    // The number is the last digit run: "take12_v1" and "take13_v1" have the
    // prefixes "take12_v" and "take13_v", so they are no sequence.
    EXPECT_EQ(FLSequence::getSequenceName(folder, "/s/take12_v1.exr"), "");
    // The folder is cut off, and what is left is split around its last digit run, so 12 stays in
    // the prefix and 1 is the number.
    const std::optional<FLSequence::FrameName> f = FLSequence::parse("/s/take12_v1.exr");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->prefix, "take12_v");
    EXPECT_EQ(f->number, 1u);
    EXPECT_EQ(f->extension, ".exr");
    // digits keeps the width that the value 42 has lost; without it 0042 could not be told from
    // 42.
    const std::optional<FLSequence::FrameName> g = FLSequence::parse("/s/shot_0042_final.tif");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->prefix, "shot_");
    EXPECT_EQ(g->number, 42u);
    EXPECT_EQ(g->digits, 4u);
    EXPECT_EQ(g->suffix, "_final");
    // A name without digits gives an empty optional, so the result has to be tested before its
    // fields are read.
    EXPECT_FALSE(FLSequence::parse("/s/readme.txt"));
}

TEST(FLSequence, IsMatchAcceptsExactlyTheSequencesFrames)
{
    // Both ends of the range count. A false row can have a number that fits: shot_001 is frame 1
    // but three digits wide, and shot_0002_x has text after the digits that the sequence name
    // lacks.
    const struct {
        const char* path;
        bool match;
    } cases[] = {
        {"/s/shot_0001.png", true}, {"/s/shot_0003.png", true}, {"/s/shot_0004.png", false},
        {"/s/shot_0000.png", false}, {"/s/shot_001.png", false}, {"/s/shot_0002.tif", false},
        {"/t/shot_0002.png", false}, {"/s/shot_0002_x.png", false}, {"/s/Shot_0002.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FLSequence::isMatch("/s/shot_[0001-0003].png", c.path), c.match) << c.path;
    // A range that runs backwards holds nothing, not even the 2 between its ends. A plain file
    // name is no sequence, so it does not match even itself.
    EXPECT_FALSE(FLSequence::isMatch("/s/shot_[0003-0001].png", "/s/shot_0002.png"));
    EXPECT_FALSE(FLSequence::isMatch("/s/shot_0002.png", "/s/shot_0002.png"));
    EXPECT_TRUE(FLSequence::isMatch("/s/frame[007-008]", "/s/frame008"));
    // Brackets of the name's own beside the range (the second found by fuzzing).
    EXPECT_TRUE(FLSequence::isMatch("/s/take[2]_[1-3].png", "/s/take[2]_2.png"));
    // Here the digits lead and the name's own brackets follow, the reverse of take[2]_[1-3], so
    // neither the first nor the last bracket can simply be taken for the range. The listing is
    // also out of order, 9 before 8.
    const std::vector<std::string> bracketed = {"9p[[", "8p[["};
    const std::string name = FLSequence::getSequenceName(bracketed, bracketed.front());
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(FLSequence::isMatch(name, "9p[[")) << name;
    EXPECT_FALSE(FLSequence::isMatch(name, "7p[[")) << name;
}

TEST(FLSequenceClip, FramesAtTheCallersRateAndAMissingFrameFailsAlone)
{
    TempFolder temp;
    // Frames 1, 2, 3 and 5 of a PNG sequence; 4 is missing, 6 has another size.
    for (int n : {1, 2, 3, 5})
        imagefixtures::writePNG16(temp / ("f_0" + std::to_string(n) + ".png"), 6, 4, 3);
    imagefixtures::writePNG16(temp / "f_06.png", 7, 4, 3);
    std::vector<std::string> folder;
    for (int n : {1, 2, 3, 5, 6})
        folder.push_back(temp / ("f_0" + std::to_string(n) + ".png"));
    // The hole at 4 splits the listing into 1-3 and 5-6. The other size of f_06.png plays no part
    // in the grouping.
    EXPECT_EQ(FLSequence::getSequenceName(folder, temp / "f_02.png"), temp / "f_[01-03].png");
    EXPECT_EQ(FLSequence::getSequenceName(folder, temp / "f_05.png"), temp / "f_[05-06].png");

    std::shared_ptr<FLClip> clip;
    std::string reason;
    // The name spans the hole on purpose: opening succeeds although f_04.png does not exist.
    ASSERT_EQ(FLMediaManager::getInstance().open(KWURL(KWString::fromUTF8(temp / "f_[01-06].png")), clip, nullptr,
                  true, &reason),
        kFLNoErr)
        << reason;
    auto sequence = std::dynamic_pointer_cast<FLSequenceClip>(clip);
    ASSERT_TRUE(sequence);
    // Six comes from the range 01-06, not from the five files on disk.
    EXPECT_EQ(sequence->getFrameCount(), 6u);
    EXPECT_EQ(sequence->getWidth(), 6u);
    EXPECT_EQ(sequence->getFormatName(), "PNG");
    EXPECT_DOUBLE_EQ(sequence->getFrameRate(), 30.0);
    // Neither zero nor NaN gives a frame a usable duration, so both are refused by the return
    // value.
    EXPECT_FALSE(sequence->setFrameRate(0.0));
    EXPECT_FALSE(sequence->setFrameRate(std::nan("")));
    ASSERT_TRUE(sequence->setFrameRate(25.0));
    // At 25 frames a second, index is the time times 25, held to 0 through 5: -3/25 gives 0, and
    // 99 s would be frame 2475 but gives 5. Indices start at 0 and files at 1, so index 3 is the
    // missing f_04 and index 5 is f_06 with its other size.
    const struct {
        CMTime time;
        std::uint64_t index;
        std::int32_t code;
    } table[] = {
        {CMTimeMake(0, 25), 0, kFLNoErr}, {CMTimeMake(1, 25), 1, kFLNoErr}, {CMTimeMake(2, 25), 2, kFLNoErr},
        {CMTimeMake(3, 25), 3, kFLErrFileNotFound}, {CMTimeMake(4, 25), 4, kFLNoErr},
        {CMTimeMake(5, 25), 5, kFLErrBadData}, {CMTimeMake(-3, 25), 0, kFLNoErr}, {CMTimeMake(99, 1), 5, kFLErrBadData},
    };
    // All rows use the same clip, so index 4 succeeding right after index 3 shows that a failed
    // frame does not spoil the next.
    for (const auto& row : table) {
        EXPECT_EQ(sequence->frameIndexAt(row.time), row.index) << row.time.value;
        std::shared_ptr<KWBitmap> b;
        EXPECT_EQ(sequence->getFrameAsBitmap(row.time, FLFrameRequest{}, b), row.code) << row.time.value;
        if (row.code != kFLNoErr) {
            EXPECT_NE(sequence->getLastError().find("f_0" + std::to_string(row.index + 1)), std::string::npos)
                << sequence->getLastError();
        }
    }
    // 29.97 frames a second: frame 3 starts at 3 × 1001 / 30000 s.
    ASSERT_TRUE(sequence->setFrameRate(30000.0 / 1001.0));
    // The rate went in as a rounded double, yet the duration must be exactly 1001/30000.
    EXPECT_EQ(CMTimeCompare(sequence->getFrameDuration(), CMTimeMake(1001, 30000)), 0);
    EXPECT_EQ(sequence->frameIndexAt(CMTimeMake(3 * 1001, 30000)), 3u);
    // One tick earlier is 3002 / 1001, about 2.999: the index is cut down, not rounded to the
    // nearest.
    EXPECT_EQ(sequence->frameIndexAt(CMTimeMake(3 * 1001 - 1, 30000)), 2u);

    const std::optional<FLReader> reader =
        FLMediaManager::getInstance().findReader(KWURL(KWString::fromUTF8(temp / "f_[01-06].png")));
    ASSERT_TRUE(reader);
    // A bracketed name counts as a still here, although the clip it opens has six frames.
    EXPECT_FALSE(reader->isMovie());
    EXPECT_TRUE(reader->isStill());
}

TEST(FLSequenceClip, ListedFilesAreItsFramesInListOrder)
{
    TempFolder temp;
    // A sequence whose first file is broken: the clip stands on the files that open.
    imagefixtures::writePNG16(temp / "r_02.png", 6, 4, 3);
    imagefixtures::writePNG16(temp / "r_03.png", 6, 4, 3);
    const KWURL url(KWString::fromUTF8(temp / "r_[01-03].png"));
    std::shared_ptr<FLSequenceClip> clip;
    std::string reason;
    // An empty list gives no clip, even though r_02.png and r_03.png exist.
    EXPECT_EQ(FLSequenceClip::openFiles(url, {}, FLMediaLimits{}, clip, &reason), kFLErrFileNotFound);
    EXPECT_FALSE(clip);
    const std::vector<std::string> files = {temp / "r_02.png", temp / "r_03.png"};
    ASSERT_EQ(FLSequenceClip::openFiles(url, files, FLMediaLimits{}, clip, &reason), kFLNoErr) << reason;
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->getFrameCount(), 2u);
    EXPECT_EQ(clip->getWidth(), 6u);
    EXPECT_EQ(clip->getHeight(), 4u);
    // Frame 0 is r_02.png: with a list, the index is the position in it and not an offset from the
    // 01 in the name.
    EXPECT_EQ(clip->getFrameURL(0).getPath().toUTF8(), files[0]);
    EXPECT_EQ(clip->getFrameURL(1).getPath().toUTF8(), files[1]);
    for (int frame : {0, 1}) {
        std::shared_ptr<KWBitmap> b;
        EXPECT_EQ(clip->getFrameAsBitmap(CMTimeMake(frame, 30), FLFrameRequest{}, b), kFLNoErr) << frame;
        EXPECT_TRUE(b) << frame;
    }
    // Nine seconds at 30 frames a second would be frame 270; it is held to the last index, 1.
    EXPECT_EQ(clip->frameIndexAt(CMTimeMake(9, 1)), 1u);
    // A listed first file that does not open is the clip's error.
    EXPECT_NE(FLSequenceClip::openFiles(url, {temp / "r_01.png"}, FLMediaLimits{}, clip, &reason), kFLNoErr);
    // clip still held the good clip from above, so a failed open has to clear it.
    EXPECT_FALSE(clip);
}
