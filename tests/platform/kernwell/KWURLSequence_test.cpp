/*
 * Checks how a path with a bracketed frame range is recognised and then expanded into the URLs of
 * single frames. One test runs a table of paths through the four sequence queries, the other asks
 * for frames by index.
 */
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

TEST(KWURLSequence, RecognisesTheBracketedFrameRange)
{
    struct Case {
        const char* path;
        bool sequence;
        long start, end, length;
    };
    // Both ends must be plain digits, the bracket must close and the end may not lie below the
    // start; otherwise all three numbers are 0. Length counts both ends: 10 to 12 gives 3.
    const Case cases[] = {
        {"/shots/take[001-120].png", true, 1, 120, 120},
        {"/shots/take[7-7].tif", true, 7, 7, 1},
        {"take[10-12]", true, 10, 12, 3},
        {"/shots/take[120-001].png", false, 0, 0, 0},
        {"/shots/take001.png", false, 0, 0, 0},
        {"/shots/take[a-b].png", false, 0, 0, 0},
        {"/shots/take[-5].png", false, 0, 0, 0},
        {"/shots/take[1-2.png", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const KWURL url{KWString(c.path)};
        EXPECT_EQ(url.isSequence(), c.sequence) << c.path;
        EXPECT_EQ(url.getSequenceStart(), c.start) << c.path;
        EXPECT_EQ(url.getSequenceEnd(), c.end) << c.path;
        EXPECT_EQ(url.getSequenceLength(), c.length) << c.path;
    }
}

TEST(KWURLSequence, FrameURLsKeepTheStartsZeroPadding)
{
    const KWURL url{KWString("/shots/take[098-101].png")};
    // The index counts from the range's start, so index 2 of 098-101 is frame 100, and index 4
    // would be 102, past the end.
    EXPECT_EQ(url.getURLforIndex(0).getPath().toUTF8(), "/shots/take098.png");
    EXPECT_EQ(url.getURLforIndex(2).getPath().toUTF8(), "/shots/take100.png");
    EXPECT_EQ(url.getURLforIndex(3).getPath().toUTF8(), "/shots/take101.png");
    EXPECT_TRUE(url.getURLforIndex(4).isEmpty());
    EXPECT_TRUE(url.getURLforIndex(-1).isEmpty());
    EXPECT_EQ(KWURL(KWString("seq[1-3].exr")).getURLforIndex(1).getPath().toUTF8(), "seq2.exr");
    EXPECT_TRUE(KWURL(KWString("/shots/take.png")).getURLforIndex(0).isEmpty());
}
