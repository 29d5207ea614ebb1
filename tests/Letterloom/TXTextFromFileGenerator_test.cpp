// The text-from-file generator and its file-loading base: lines split at
// every newline, the seven speeds, the seeded shuffle, reloads on a new
// modification time, the missing-file text, files refused for their kind
// or size (a FIFO, a device, a huge file) and relative paths compared
// exactly.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextFromFileGenerator.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/KWTimeRange.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelSeed.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace txtextfromfilegenerator_test {

// Time of frame n at 30 frames a second, so frame(10) is a third of a second. The tests count
// extents and render times in these frames.
CMTime frame(int n) { return CMTimeMake(n, 30); }

// Turns the lines into UTF-16 strings, so that a test can compare them with u"" literals in one
// EXPECT_EQ.
std::vector<std::u16string> texts(const std::vector<KWString>& lines)
{
    std::vector<std::u16string> out;
    for (const KWString& line : lines)
        out.push_back(line.utf16());
    return out;
}

// Drives the generator without rendering: make() builds one through the factory, a test gives it a
// URL, and at() asks for the string of one time.
class TXTextFromFileGeneratorTest : public txtest::TextLayerFixture {
protected:
    // The node comes from the application's factory and is checked by a cast to the generator's
    // type. Whatever the cast refuses is deleted here, since nothing else holds it yet. On success
    // the caller owns the node, whose extent is the given number of frames starting at zero.
    std::unique_ptr<TXTextFromFileGenerator> make(int frames)
    {
        QVSceneNode* node = theApp->createSceneNode(TXTextFromFileGenerator::kFactoryID, KWString("File"), 0);
        auto* generator = dynamic_cast<TXTextFromFileGenerator*>(node);
        EXPECT_NE(generator, nullptr);
        if (!generator) {
            delete node;
            return nullptr;
        }
        generator->setTimeExtent(KWTimeRange(kCMTimeZero, frame(frames)), true);
        return std::unique_ptr<TXTextFromFileGenerator>(generator);
    }
    // Calls generateString directly with parameters that carry the time alone, so the answer does
    // not pass through layout or the layer's stored string.
    static std::u16string at(TXTextFromFileGenerator& generator, const CMTime& t)
    {
        KWString out;
        QVRenderParams params;
        params.setTime(t);
        generator.generateString(out, params);
        return out.utf16();
    }
    // Leaves out the newline after the last line. A closing newline would add an empty line, and
    // numbered(10) would then give eleven lines for ten frames.
    static std::string numbered(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "line " + std::to_string(i) + (i + 1 < count ? "\n" : "");
        return text;
    }
    // Sets access and modification time to the same whole second. With fixed times a test need not
    // wait for the clock to tell two writes of a file apart.
    static void setModificationTime(const std::string& path, long seconds)
    {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
};

TEST_F(TXTextFromFileGeneratorTest, LinesSplitAtEveryNewlineCharacter)
{
    // Each newline character ends a line by itself, so n of them give n + 1 lines. "\r\n" counts
    // as two and leaves an empty line between, "a\n" ends with an empty line, and an empty text is
    // still one empty line.
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {u"a\r\nb", {u"a", u"", u"b"}},
        {u"", {u""}},
        {u"a\n", {u"a", u""}},
        {u"a\rb\u2028c\u0085d\u2029e\u000Bf\u000Cg", {u"a", u"b", u"c", u"d", u"e", u"f", u"g"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(TXTextFromFileGenerator::splitLines(KWString(c.text))), c.lines);
}

TEST_F(TXTextFromFileGeneratorTest, TenLinesOverTenFramesShowOneLineAFrame)
{
    const std::string path = writeFile("ten.txt", numbered(10));
    auto generator = make(10);
    // An empty URL is turned down with false, while the real path below is accepted and loaded by
    // setURL itself, with no separate loadFile call.
    EXPECT_FALSE(generator->setURL(KWURL(KWString(""))));
    ASSERT_TRUE(generator->setURL(KWURL(KWString(path))));
    EXPECT_TRUE(generator->isLoaded());
    // Ten lines over ten frames pair frame k with line k. The digit is built from '0' + k, which
    // works for a single digit, so a longer file would need another way to spell the number.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(at(*generator, frame(k)), u"line " + std::u16string(1, char16_t(u'0' + k))) << k;
    // The extent runs from frame 0 up to but not including frame 10, so this time lies just
    // outside it and gives an empty string, not the last line held.
    EXPECT_EQ(at(*generator, frame(10)), u"") << "past the last frame";
}

TEST_F(TXTextFromFileGeneratorTest, WindowsLineEndsShowAnEmptyLineAfterEveryLine)
{
    const std::string path = writeFile("crlf.txt", "one\r\ntwo\r\nthree");
    auto generator = make(5);
    ASSERT_TRUE(generator->setURL(KWURL(KWString(path))));
    // Two "\r\n" pairs are four newline characters, which makes five lines, one for each of the
    // five frames below.
    EXPECT_EQ(texts(generator->getLines()), (std::vector<std::u16string>{u"one", u"", u"two", u"", u"three"}));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(at(*generator, frame(k)), generator->getLines()[k].utf16());
}

TEST_F(TXTextFromFileGeneratorTest, SpeedCurves)
{
    // One call of lineIndex: speed picks the curve, Z is the position along the extent, N the
    // number of lines, and C the value that speed 6 uses in place of Z. The result is an index
    // from 0 to N - 1.
    struct Case {
        int speed;
        double Z;
        std::uint32_t N;
        double C;
        bool eased;
        std::uint32_t expected;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {0, 0.35, 10, 0, true, 4},      // floor(3.5 + 0.5 + 1e-7)
        {0, 0.34, 10, 0, true, 3},
        {4, 0.3, 10, 0, true, 1},       // slow start: floor(0.9 + 0.5)
        {4, 0.9, 10, 0, true, 8},
        {5, 0.1, 10, 0, true, 2},       // fast start: floor(1.9 + 0.5)
        {5, 0.7, 10, 0, true, 9},
        {6, 0.0, 10, 0.5, true, 5},
        {6, 0.0, 10, 1e300, true, 9},   // saturates, then the last line
        {6, 0.0, 10, -1e300, true, 0},
        {6, 0.0, 10, nan, true, 0},
        {0, nan, 10, 0, true, 0},
        {1, 0.5, 10, 0, false, 3},      // (1 − cos(π·5/9·0.5))·9 = 3.21… + 0.5
        {2, 0.5, 10, 0, false, 7},      // sin(π·5/9·0.5)·9 = 6.90… + 0.5
        {3, 0.5, 10, 0, false, 5},
        {1, 1.0, 10, 0, true, 9},       // eased curves end on the last line
        {2, 0.0, 10, 0, true, 0},
        {9, 0.5, 10, 0, true, 0},       // no such speed
    };
    // The loops after the table pass Z as C too, so speed 6 is covered. With one line, speed 0 at
    // Z = 0.99 comes to floor(0.99 + 0.5) = 1, past the single index 0, so the result has to be
    // held to N - 1.
    for (const Case& c : cases)
        EXPECT_EQ(TXTextFromFileGenerator::lineIndex(c.speed, c.Z, c.N, c.C, c.eased), c.expected)
            << "speed " << c.speed << " Z " << c.Z << " C " << c.C;
    // A one-line file shows its line at every speed.
    for (int speed = 0; speed <= 6; ++speed)
        for (bool eased : {false, true})
            for (double Z : {0.0, 0.5, 0.99})
                EXPECT_EQ(TXTextFromFileGenerator::lineIndex(speed, Z, 1, Z, eased), 0u) << speed;
}

TEST_F(TXTextFromFileGeneratorTest, TheShuffleFollowsTheCLibrarysSeededSequence)
{
    // Compares the generator's shuffle with one driven by lrand48. Projects keep a seed, not the
    // order, so another sequence would rearrange the lines for the same seed.
    for (std::uint32_t seed : {0u, 1u, 12345u}) {
        // The same procedure on the C library's own generator.
        std::vector<std::uint32_t> expected(8);
        // Starts from the identity order, which the swaps below then shuffle in place.
        for (std::uint32_t i = 0; i < 8; ++i)
            expected[i] = i;
        ::srand48(static_cast<long>(seed));
        // Walks forward and swaps entry i with one of entries 0 to i. The modulus is i + 1, so an
        // entry may also stay where it is. Walking backwards or drawing once more would use the
        // same numbers for a different order.
        for (std::uint32_t i = 1; i < 8; ++i)
            std::swap(expected[i], expected[static_cast<std::uint32_t>(::lrand48()) % (i + 1)]);
        EXPECT_EQ(TXTextFromFileGenerator::permutation(8, seed), expected) << seed;
    }
    // Written-out orders for two seeds, so the check does not rest on the loop above alone.
    EXPECT_EQ(TXTextFromFileGenerator::permutation(8, 0), (std::vector<std::uint32_t>{1, 7, 5, 2, 0, 3, 4, 6}));
    EXPECT_EQ(TXTextFromFileGenerator::permutation(8, 1), (std::vector<std::uint32_t>{4, 5, 6, 2, 7, 3, 0, 1}));

    const std::string path = writeFile("shuffled.txt", numbered(8));
    auto generator = make(8);
    ASSERT_TRUE(generator->setURL(KWURL(KWString(path))));
    // The shuffle is off until this channel is set. The seed channel then picks the order, here
    // the one for seed 1.
    generator->getRandomChannel()->setValue(kCMTimeZero, 1.0);
    generator->getRandomSeedChannel()->setValue(kCMTimeZero, 1.0);
    const std::vector<std::uint32_t> order = TXTextFromFileGenerator::permutation(8, 1);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(at(*generator, frame(k)), generator->getLines()[order[k]].utf16()) << k;
}

TEST_F(TXTextFromFileGeneratorTest, AMissingFileShowsItsTextAndAChangedFileIsReadAgain)
{
    const std::string path = writeFile("changing.txt", "first\nsecond");
    // A known old time, so that the second write further down surely differs from it.
    setModificationTime(path, 1000000);
    auto generator = make(2);
    ASSERT_TRUE(generator->setURL(KWURL(KWString(path))));
    EXPECT_EQ(at(*generator, frame(0)), u"first");

    std::filesystem::rename(path, path + ".away");
    // The file is looked for again at each request, so its loss shows at once although its lines
    // were already loaded. The expected text goes through the same localized lookup, so the test
    // does not depend on the language.
    EXPECT_EQ(at(*generator, frame(0)), QVLocalizedString(KWString("Text From File Generator Missing File")).utf16());
    KWString missing;
    // Besides answering true, the call fills in the path of the file that is gone.
    EXPECT_TRUE(generator->isMissingFile(missing));
    EXPECT_EQ(missing.toUTF8(), path);
    // Renaming keeps the modification time, so the file comes back with the time it had when first
    // read, and its lines must show again.
    std::filesystem::rename(path + ".away", path);
    EXPECT_EQ(at(*generator, frame(1)), u"second");
    EXPECT_FALSE(generator->isMissingFile(missing));

    writeFile("changing.txt", "edited\nagain");
    // The new time is what marks the file as changed. No setURL or loadFile call follows, so the
    // request for a string has to notice it and read the file again.
    setModificationTime(path, 2000000);
    EXPECT_EQ(at(*generator, frame(0)), u"edited");
}

TEST_F(TXTextFromFileGeneratorTest, AFifoADeviceAndAHugeFileAreRefusedOnceAndShowNothing)
{
    const std::string fifo = _folder + "/lines.fifo";
    // Opening a FIFO for reading normally waits for a writer, and none comes here. The kind of
    // file must be checked without such an open, or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = _folder + "/huge.txt";
    {
        // Creates the empty file, since resize_file needs an existing one. The inner block closes
        // the stream before the size changes.
        std::ofstream out(huge);
    }
    // One byte more than 8 MiB, 8388609 bytes, without writing that much data from the test.
    std::filesystem::resize_file(huge, (std::uintmax_t(8) << 20) + 1);
    for (const std::string& path : {fifo, std::string("/dev/zero"), huge}) {
        auto generator = make(4);
        testing::internal::CaptureStderr();
        // The URL is accepted even though its file is refused: setURL answers true while isLoaded
        // stays false and no lines are kept.
        EXPECT_TRUE(generator->setURL(KWURL(KWString(path)))) << path;
        generator->loadFile();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(generator->isLoaded()) << path;
        EXPECT_TRUE(generator->getLines().empty()) << path;
        EXPECT_EQ(at(*generator, frame(0)), u"") << path;
        std::size_t count = 0;
        // Counts how often the path appears in the output of both load attempts. Inside this loop
        // the variable hides the fixture's at().
        for (std::size_t at = said.find(path); at != std::string::npos; at = said.find(path, at + 1))
            ++count;
        // At most once, not exactly once, because an earlier generator in the same process may
        // already have reported the path.
        EXPECT_LE(count, 1u) << said;
        // Named once in the process, whichever generator read it first.
        testing::internal::CaptureStderr();
        generator->loadFile();
        EXPECT_EQ(testing::internal::GetCapturedStderr().find(path), std::string::npos);
    }
}

TEST_F(TXTextFromFileGeneratorTest, RelativePathsShareFoldersComparedExactly)
{
    struct Case {
        const char* project;
        const char* file;
        const char* relative;
    };
    // The project's last part is dropped, the leading folders in common are skipped, and each
    // folder left over becomes "..". From /Users/a/b/c to /Users/a/x.txt two folders remain, b and
    // c, which gives "../../x.txt". Paths that share nothing but the root give an empty string.
    const Case cases[] = {
        {"/Users/a/Projects/p.plxn", "/Users/a/Texts/list.txt", "../Texts/list.txt"},
        {"/Volumes/X/p.plxn", "/Users/a/t.txt", ""},               // only the root in common
        {"/Users/a/texts/p.plxn", "/Users/a/Texts/l.txt", "../Texts/l.txt"},  // case tells folders apart
        {"/Users/A/p.plxn", "/Users/a/l.txt", "../a/l.txt"},  // "/Users" is common
        {"/Users/a/p.plxn", "/Users/a/l.txt", "l.txt"},
        {"/Users/a/b/c/p.plxn", "/Users/a/x.txt", "../../x.txt"},
        {"/Users/a/b", "/Users/a/b/c.txt", "b/c.txt"},            // a project named like the folder
        {"rel/p.plxn", "rel/t.txt", "t.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXFileLoadingGenerator::relativePath(c.project, c.file), c.relative) << c.project << " " << c.file;
}

TEST_F(TXTextFromFileGeneratorTest, TheGeneratorsScopeNamesItsTwoElements)
{
    struct Case {
        std::uint32_t tag;
        const char* name;
    };
    for (const Case& c : {Case{1, "pathURL"}, Case{2, "relativeURL"}}) {
        const KWScope* byTag = KWScope::findElement(TXFileLoadingGeneratorScope, c.tag);
        ASSERT_NE(byTag, nullptr) << c.name;
        EXPECT_STREQ(byTag->name, c.name);
        // Lookup by name must return the very same element as lookup by tag, not an equal copy.
        EXPECT_EQ(KWScope::findElement(TXFileLoadingGeneratorScope, std::string_view(c.name)), byTag);
    }
    EXPECT_EQ(KWScope::findElement(TXFileLoadingGeneratorScope, 3u), nullptr);
}

TEST_F(TXTextFromFileGeneratorTest, PathsWithSpacesGoThroughPercentEscapes)
{
    // Both characters need escaping: a space may not stand in a URL, and a bare "#" would start a
    // fragment and cut the path short.
    const std::string path = "/Users/a/My Texts/list #1.txt";
    const std::string url = TXFileLoadingGenerator::fileURLString(path);
    EXPECT_EQ(url, "file:///Users/a/My%20Texts/list%20%231.txt");
    EXPECT_EQ(TXFileLoadingGenerator::pathFromURLString(url), path);
    // Text without a scheme is decoded as well, so relative paths pass through the same function
    // and stay relative.
    EXPECT_EQ(TXFileLoadingGenerator::pathFromURLString("../My%20Texts/a.txt"), "../My Texts/a.txt");
    // An escape cut off at the end makes the whole result empty, and no partly decoded path is
    // returned. "%00" gets the same answer, since a zero byte would end the path early in C calls.
    EXPECT_EQ(TXFileLoadingGenerator::pathFromURLString("a%2"), "");
    EXPECT_EQ(TXFileLoadingGenerator::pathFromURLString("a%00b"), "");
}

TEST_F(TXTextFromFileGeneratorTest, InsertionKeysCustomSpeedOverTheExtentAndThePreviewNeedsNoFile)
{
    QVDocument& document = currentDocument();
    QVScene* scene = document.getScene();
    ASSERT_NE(scene, nullptr);
    auto generator = make(10);
    generator->didAddToScene(scene);
    // Read after the insertion, because adding a generator to a scene can change the extent that
    // make() set.
    const KWTimeRange extent = generator->getTimeExtent();
    // The end of the extent is exclusive, so the last visible frame starts one frame duration
    // earlier. An extent of ten frames from zero ends at frame 10 and shows frame 9 last.
    const CMTime last = CMTimeSubtract(CMTimeAdd(extent.start, extent.duration), scene->getFrameDuration());
    EXPECT_TRUE(generator->getCustomSpeedChannel()->hasKeypointAt(extent.start));
    EXPECT_TRUE(generator->getCustomSpeedChannel()->hasKeypointAt(last));
    EXPECT_DOUBLE_EQ(generator->getCustomSpeedChannel()->getValueAsDouble(last), 1.0);
    // Taken out again before the generator is destroyed at the end of the test, so the scene is
    // not left with a node that is gone.
    generator->willRemoveFromScene(scene);

    // The caller owns the preview node. It has three lines of its own although no URL was ever
    // set.
    std::unique_ptr<QVSceneNode> preview(generator->getPreviewSceneNode());
    auto* shown = dynamic_cast<TXTextFromFileGenerator*>(preview.get());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isPreview());
    EXPECT_EQ(shown->getLines().size(), 3u);
}

} // namespace txtextfromfilegenerator_test
