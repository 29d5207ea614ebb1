// Media facts, information lines, kind icons, the bounded thumbnail cache
// and the one thumbnail reader of file-system entries.

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibThumbnail.h>
#include <Talvex/Library/QVLibraryAVPlayer.h>
#include <Talvex/Library/QVLibWorkspaceIcons.h>

#include "../../platform/runtime/fixtures/TempFolder.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <footloom/FLClip.h>

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using FSEntry = QVFileSystemLibEntry;

std::shared_ptr<QVLibraryIcon> iconOfSize(int width, int height)
{
    // The pixels are never drawn, because the tests look only at identity and size. At four bytes
    // a pixel, a 10 × 10 icon weighs 400 bytes in the cache.
    auto icon = std::make_shared<QVLibraryIcon>();
    icon->bitmap = std::make_shared<KWBitmap>(width, height, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    icon->width = width;
    icon->height = height;
    return icon;
}

TEST(QVFileSystemLibEntryMedia, AudioOnlyFactsGiveTheirDurationAndLines)
{
    FSEntry tone(nullptr, "tone.wav", QVLibraryEntry::kLeaf);
    tone.setCodecNames("PCM", "");
    tone.setAudioFacts(1, 2, 441000, 44100, 2);
    EXPECT_EQ(tone.getDuration(), 441000u) << "sample frames without a picture";
    EXPECT_DOUBLE_EQ(tone.getFrameRate(), 44100);
    EXPECT_EQ(tone.getDurationAsString(), "00:10.0");
    EXPECT_EQ(tone.getDescriptionLine1(), "tone.wav");
    EXPECT_EQ(tone.getDescriptionLine2(), "PCM");
    EXPECT_EQ(tone.getDescriptionLine3(), "16-bit Stereo");
    EXPECT_EQ(tone.getDescriptionLine4(), "44.10 kHz");
    EXPECT_EQ(tone.getDescriptionLine5(), "00:00:10.0") << "always with hours";

    const struct {
        // Bytes times eight is the bit depth, so 3 gives "24-bit", and 0 leaves the depth out.
        // Only one and two channels have names of their own; 0 and 6 both read as "Multichannel".
        std::uint32_t channels, bytes;
        const char* line3;
    } channelCases[] = {{1, 0, "Mono"}, {1, 3, "24-bit Mono"}, {2, 0, "Stereo"}, {6, 2, "16-bit Multichannel"},
                        {0, 0, "Multichannel"}};
    for (const auto& c : channelCases) {
        tone.setAudioFacts(1, c.channels, 441000, 44100, c.bytes);
        EXPECT_EQ(tone.getDescriptionLine3(), c.line3) << c.channels << " channels, " << c.bytes << " bytes";
    }

    const struct {
        // The second row is 3725.5 seconds: one hour, two minutes and 5.5 seconds. The short form
        // leaves the hours out only when there are none, so both texts agree there. No samples at
        // a valid rate is a real length of zero, while a zero, negative, infinite or NaN rate
        // gives no text at all.
        std::uint64_t samples;
        double rate;
        const char* shortText;
        const char* longText;
    } durations[] = {{441000, 44100, "00:10.0", "00:00:10.0"},
                     {48000ull * 3725 + 24000, 48000, "01:02:05.5", "01:02:05.5"},
                     {0, 48000, "00:00.0", "00:00:00.0"},
                     {1000, 0, "", ""},
                     {1000, -44100, "", ""},
                     {1000, std::numeric_limits<double>::infinity(), "", ""},
                     {1000, std::numeric_limits<double>::quiet_NaN(), "", ""}};
    for (const auto& d : durations) {
        EXPECT_EQ(FSEntry::audioDurationText(d.samples, d.rate, false), d.shortText) << d.samples << " at " << d.rate;
        EXPECT_EQ(FSEntry::audioDurationText(d.samples, d.rate, true), d.longText) << d.samples << " at " << d.rate;
    }

    // An entry that was never given facts answers zero and empty lines, not a formatted zero
    // length.
    FSEntry nothing(nullptr, "data.bin", QVLibraryEntry::kLeaf);
    EXPECT_EQ(nothing.getDuration(), 0u);
    EXPECT_EQ(nothing.getDurationAsString(), "");
    for (const std::string& line : {nothing.getDescriptionLine2(), nothing.getDescriptionLine3(),
                                    nothing.getDescriptionLine4(), nothing.getDescriptionLine5()})
        EXPECT_EQ(line, "");
}

TEST(QVFileSystemLibEntryMedia, PictureFactsGiveTheirLines)
{
    FSEntry movie(nullptr, "shot.mov", QVLibraryEntry::kLeaf);
    // Width, height, frames a second and frame count: 250 frames at 25 make 10 seconds.
    movie.setMediaFacts(1920, 1080, 25, 250);
    movie.setCodecNames("H.264", "Millions of Colors");
    EXPECT_EQ(movie.getDuration(), 250u);
    EXPECT_EQ(movie.getDescriptionLine2(), "H.264");
    EXPECT_EQ(movie.getDescriptionLine3(), "Millions of Colors");
    EXPECT_EQ(movie.getDescriptionLine4(), "1920 x 1080");
    EXPECT_EQ(movie.getDescriptionLine5(), QVLibraryEntry::durationText(250, 25) + " @ 25 fps");
    // A movie with sound still counts its frames.
    movie.setAudioFacts(1, 2, 480000, 48000, 2);
    // The sound also lasts 10 seconds but has 480000 sample frames, so 250 shows that the
    // picture's count wins over the sound's.
    EXPECT_EQ(movie.getDuration(), 250u);
    EXPECT_DOUBLE_EQ(movie.getFrameRate(), 25);

    // One frame: no rate line; with sound, the sound's length.
    FSEntry still(nullptr, "logo.png", QVLibraryEntry::kLeaf);
    still.setMediaFacts(100, 50, 0, 1);
    EXPECT_EQ(still.getDescriptionLine4(), "100 x 50");
    EXPECT_EQ(still.getDescriptionLine5(), "");
    still.setAudioFacts(1, 1, 441000, 44100, 2);
    EXPECT_EQ(still.getDescriptionLine5(), "00:00:10.0");
}

TEST(QVFileSystemLibEntryMedia, KindsComeFromTheDesktopsFileNamePatterns)
{
    using Kind = QVLibWorkspaceIcons::Kind;
    // No files are made for these names: the kind follows from the name and the folder flag passed
    // beside it. The upper-case endings check that case does not matter.
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {{"clip.mov", Kind::movie}, {"CLIP.MP4", Kind::movie}, {"frame.png", Kind::still},
                 {"frame.JPG", Kind::still}, {"plate.exr", Kind::still}, {"tone.wav", Kind::audio},
                 {"song.mp3", Kind::audio},  {"notes.txt", Kind::text},  {"letter.rtf", Kind::text},
                 {"archive.zip", Kind::document}, {"no-extension", Kind::document}};
    for (const auto& c : cases)
        EXPECT_EQ(QVLibWorkspaceIcons::kindForPath(std::string("/x/") + c.name, false), c.kind)
            << c.name << " is " << QVLibWorkspaceIcons::mimeTypeForName(c.name);
    // The flag decides before the name does, otherwise this folder would count as a movie.
    EXPECT_EQ(QVLibWorkspaceIcons::kindForPath("/x/Stills.mov", true), Kind::folder) << "a folder whatever its name";
    EXPECT_EQ(QVLibWorkspaceIcons::mimeTypeForName("clip.mov"), "video/quicktime");
    EXPECT_EQ(QVLibWorkspaceIcons::kindForMimeType("inode/directory"), Kind::folder);
}

TEST(QVFileSystemLibEntryMedia, SmallIconsFollowTheFactsOrTheKind)
{
    std::vector<std::string> asked;
    // The loader notes each name it is asked for and always delivers, so a test can tell which
    // icon an entry chose without any image files.
    QVLibraryEntry::setIconLoader([&](const std::string& name) {
        asked.push_back(name);
        return iconOfSize(1, 1);
    });
    // resetIcons makes the entry choose anew; without it an icon kept from before the facts
    // changed could answer and the loader would hear nothing. The last name asked for is taken as
    // the choice, and an empty string means that no icon came or none was asked for.
    const auto smallIconName = [&](FSEntry& entry, bool finderIcons) {
        asked.clear();
        entry.resetIcons();
        return entry.getSmallPreviewIcon(16, 16, finderIcons) && !asked.empty() ? asked.back() : std::string();
    };
    FSEntry still(nullptr, "logo.png", QVLibraryEntry::kLeaf);
    still.setMediaFacts(100, 50, 0, 1);
    EXPECT_EQ(smallIconName(still, false), "M_Library_Image_Icon");
    EXPECT_EQ(smallIconName(still, true), "M_Workspace_Still_Icon") << "the list asks for kind icons";
    FSEntry movie(nullptr, "shot.mov", QVLibraryEntry::kLeaf);
    movie.setMediaFacts(640, 480, 25, 50);
    EXPECT_EQ(smallIconName(movie, false), "M_Library_Movie_Icon");
    // The same entry gains sound, so its icon has to change from the plain movie to the movie with
    // audio.
    movie.setAudioFacts(1, 2, 96000, 48000, 2);
    EXPECT_EQ(smallIconName(movie, false), "M_Library_MovieWithAudio_Icon");
    FSEntry tone(nullptr, "tone.wav", QVLibraryEntry::kLeaf);
    tone.setAudioFacts(1, 2, 96000, 48000, 2);
    EXPECT_EQ(smallIconName(tone, false), "M_Library_Audio_Icon");
    EXPECT_EQ(smallIconName(tone, true), "M_Workspace_Audio_Icon");
    FSEntry unread(nullptr, "notes.txt", QVLibraryEntry::kLeaf);
    EXPECT_EQ(smallIconName(unread, false), "M_Workspace_Text_Icon") << "no facts yet: the kind";
    FSEntry folder(nullptr, "Stills", QVLibraryEntry::kFolder);
    asked.clear();
    ASSERT_TRUE(folder.getSmallPreviewIcon(16, 16, true));
    // This check accepts the folder icon anywhere among the names asked for, not only as the last
    // one.
    EXPECT_NE(std::find(asked.begin(), asked.end(), "M_Library_Folder_Icon"), asked.end()) << "the folder icon";
    // A volume is also a folder, so the volume flag has to be considered first for its own icon to
    // show.
    FSEntry volume(nullptr, "Disk", QVLibraryEntry::kFolder | QVLibraryEntry::kVolume);
    EXPECT_EQ(smallIconName(volume, true), "M_Workspace_Volume_Icon");
    // The loader is shared by all entries and refers to the local list `asked`, so it has to be
    // taken out before that list goes.
    QVLibraryEntry::setIconLoader(nullptr);
}

TEST(QVFileSystemLibEntryMedia, TheThumbnailCacheDropsTheLeastRecentlyUsedBeyondItsLimit)
{
    // The cache is shared by the whole process, so the byte counts below hold only if it starts
    // empty.
    QVLibThumbnail::clearCache();
    // 10 × 10 × 4 bytes a picture; room for three.
    QVLibThumbnail::setCacheLimit(1200);
    for (const char* key : {"/a", "/b", "/c"})
        QVLibThumbnail::store(key, iconOfSize(10, 10), nullptr);
    EXPECT_EQ(QVLibThumbnail::cachedBytes(), 1200u);
    // Looking a picture up counts as using it. From oldest to newest the order turns from a, b, c
    // into b, c, a, so storing /d, which would bring the total to 1600 bytes, pushes out /b and
    // not /a.
    ASSERT_TRUE(QVLibThumbnail::cached("/a")) << "used: the newest now";
    QVLibThumbnail::store("/d", iconOfSize(10, 10), nullptr);
    EXPECT_FALSE(QVLibThumbnail::cached("/b")) << "the least recently used went";
    EXPECT_TRUE(QVLibThumbnail::cached("/a"));
    EXPECT_TRUE(QVLibThumbnail::cached("/c"));
    EXPECT_TRUE(QVLibThumbnail::cached("/d"));
    // Storing a key again replaces it without counting it twice.
    QVLibThumbnail::store("/d", iconOfSize(10, 10), nullptr);
    // The old picture's 400 bytes have to be taken off before the new ones are added; otherwise
    // the total would read 1600, or another picture would be dropped for nothing.
    EXPECT_EQ(QVLibThumbnail::cachedBytes(), 1200u);
    // One picture over the whole limit is kept alone.
    QVLibThumbnail::store("/big", iconOfSize(40, 40), nullptr);
    EXPECT_TRUE(QVLibThumbnail::cached("/big"));
    // 40 × 40 × 4 is 6400 bytes, well over the limit of 1200. Dropping stops at the newest
    // picture, so the total may exceed the limit while one picture is held.
    EXPECT_EQ(QVLibThumbnail::cachedBytes(), 6400u);
    EXPECT_FALSE(QVLibThumbnail::cached("/a"));
    // The limit outlives this test, so the default is put back for the tests that follow.
    QVLibThumbnail::setCacheLimit(QVLibThumbnail::kDefaultCacheLimit);
    QVLibThumbnail::clearCache();
    EXPECT_EQ(QVLibThumbnail::cachedBytes(), 0u);
}

// The entry's class operations over the cache: the picture and the facts
// stored under one key, none under another; making the cache twice is one.
TEST(QVFileSystemLibEntryMedia, TheEntrysThumbnailCachesAnswerThePictureAndItsFactsByPath)
{
    QVLibThumbnail::clearCache();
    QVLibraryEntry::maybeInitThumbnailCache();
    QVLibraryEntry::maybeInitThumbnailCache();
    EXPECT_EQ(QVLibThumbnail::cachedBytes(), 0u);
    const auto picture = iconOfSize(4, 3);
    const auto facts = std::make_shared<const QVLibThumbnailInfo>(4, 3, 25.0, 50, "Millions", 1.0, "H.264", 0, 0, 0,
                                                                  0.0, 0, "", false);
    QVLibThumbnail::store("/lib/shot.mov", picture, facts);
    // Comparing the pointers shows that the very objects stored come back, not equal copies.
    EXPECT_EQ(QVLibraryEntry::getThumbnailCache("/lib/shot.mov"), picture);
    EXPECT_EQ(QVLibraryEntry::getThumbnailInfoCache("/lib/shot.mov"), facts);
    EXPECT_EQ(QVLibraryEntry::getThumbnailCache("/lib/other.mov"), nullptr);
    EXPECT_EQ(QVLibraryEntry::getThumbnailInfoCache("/lib/other.mov"), nullptr);
    QVLibThumbnail::clearCache();
    EXPECT_EQ(QVLibraryEntry::getThumbnailCache("/lib/shot.mov"), nullptr);
}

// An owner that counts the refreshes the reader hands back.
class ThumbnailRefreshOwner : public QVLibraryOwner {
public:
    std::function<void()> thumbnailRefresh() override
    {
        // The refresh holds a weak reference to a token and a bare pointer to the owner, and uses
        // the pointer only while the token can still be locked. It therefore does not keep the
        // owner alive.
        return [alive = std::weak_ptr<int>(_alive), this] {
            if (alive.lock())
                ++refreshes;
        };
    }
    // Dropping the token makes the owner look gone to refreshes already handed out, while the
    // object stays and its count can still be read.
    void forget() { _alive.reset(); }
    // A plain int, which suffices as long as the refreshes run on the thread that reads it; the
    // tests run them by driving the main loop themselves.
    int refreshes = 0;

private:
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

// Writes an opaque picture of one colour. The data is PNG whatever the path is called, which later
// tests use to put a picture under a .dat or a .mov name.
void writePicture(const std::string& path, int width, int height)
{
    KWBitmap bitmap(width, height, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    auto* p = static_cast<unsigned char*>(bitmap.getData());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A row may be longer than width × 4 bytes, so rows are stepped by the bitmap's own
            // row length.
            unsigned char* q = p + y * bitmap.getBytesPerRow() + x * 4;
            q[0] = 200;
            q[1] = 40;
            q[2] = 20;
            q[3] = 255;
        }
    KWImageIO::writePNG(bitmap, KWURL(KWString(path)));
}

// Runs the thumbnail reader against a real folder of two pictures and a text file. The main loop
// turns only when a test drives it, so a test decides when a finished thumbnail is handed back.
class QVThumbnailReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loop has to be in place before an entry can start a reader, since the refresh comes
        // back through it.
        rt::MainLoop::install(&loop);
        QVLibThumbnail::clearCache();
        preferences = QVPreferenceManager::Instance();
        // The preference belongs to a shared instance, so its value is remembered here and put
        // back in TearDown.
        createdIcons = preferences->getLibraryCreateIcons();
        preferences->setLibraryCreateIcons(true);
        writePicture(temp / "Wide.png", 200, 100);
        writePicture(temp / "Tall.png", 30, 60);
        std::ofstream(temp / "notes.txt") << "text";
        root = FSEntry::buildTreeForPath(temp.path(), "Root", 0, &owner);
        ASSERT_TRUE(root);
        // These are plain pointers into the tree, valid only as long as root holds it.
        for (const auto& child : root->getDescendants())
            byName[child->getName()] = child.get();
        // The count also proves that the tree holds nothing besides the three files written above.
        ASSERT_EQ(byName.size(), 3u);
    }
    void TearDown() override
    {
        // The reader has to finish first: it may still be in its hook or storing its picture, and
        // the steps below take away the hook, the cache contents and the tree.
        FSEntry::waitForThumbnailThread();
        FSEntry::setThumbnailReaderHook(nullptr);
        preferences->setLibraryCreateIcons(createdIcons);
        QVLibThumbnail::clearCache();
        root.reset();
        rt::MainLoop::install(nullptr);
    }
    // Drives the loop until the owner heard of `count` thumbnails.
    bool refreshedTimes(int count)
    {
        // The number of passes is bounded, so a refresh that never comes fails the test and does
        // not hang it. Equality is asked for at the end, so having more refreshes than expected
        // fails too.
        for (int i = 0; i < 100000 && owner.refreshes < count; ++i)
            loop.runOnePass();
        return owner.refreshes == count;
    }

    rt::ManualLoop loop;
    rt::test::TempFolder temp;
    ThumbnailRefreshOwner owner;
    QVPreferenceManager* preferences = nullptr;
    bool createdIcons = true;
    FSEntry::Ref root;
    std::map<std::string, QVLibraryEntry*> byName;
};

TEST_F(QVThumbnailReaderTest, OneReaderForTwoRequestsAndTheSecondThumbnailOnALaterRefresh)
{
    QVLibraryEntry& wide = *byName["Wide.png"];
    QVLibraryEntry& tall = *byName["Tall.png"];
    // The first reader waits until both files were shown.
    std::promise<void> release;
    // A shared future can be copied, as a callable kept in a std::function must be, and waited on
    // more than once. The second reader passes the hook at once because the promise is already
    // kept by then.
    std::shared_future<void> released = release.get_future().share();
    FSEntry::setThumbnailReaderHook([released] { released.wait(); });
    // The count runs on for the whole process, so only differences from this value mean anything.
    const std::uint64_t started = FSEntry::thumbnailReadersStarted();

    // The first display starts the reader and returns at once with an icon to show meanwhile.
    QVLibraryIconRef standBy = wide.getIcon(64, 64);
    ASSERT_TRUE(standBy && standBy->bitmap) << "the kind icon shows at once";
    EXPECT_FALSE(wide.getFlags() & QVLibraryEntry::kRealThumbnail);
    EXPECT_TRUE(FSEntry::isThumbnailReaderRunning());
    // The reader is still held in the hook, so this request meets a running one. It is not queued,
    // which is why Tall.png has to be asked for again further down.
    ASSERT_TRUE(tall.getIcon(64, 64));
    EXPECT_EQ(FSEntry::thumbnailReadersStarted(), started + 1) << "one reader at a time; the second ask is dropped";
    // The release has to come before the wait, because waiting for a reader still held in its hook
    // would never end.
    release.set_value();
    FSEntry::waitForThumbnailThread();
    EXPECT_FALSE(FSEntry::isThumbnailReaderRunning());
    // The reader has finished, but the loop has not made a pass since, so the owner cannot have
    // heard yet.
    EXPECT_EQ(owner.refreshes, 0) << "handed back on the main loop only";
    ASSERT_TRUE(refreshedTimes(1));

    QVLibraryIconRef thumbnail = wide.getIcon(64, 64);
    ASSERT_TRUE(thumbnail && thumbnail->bitmap);
    EXPECT_NE(thumbnail->bitmap, standBy->bitmap);
    // 200 × 100 is enlarged 1.44 times, until its width reaches 288. The tall picture below, 30 ×
    // 60, grows 3.5 times until its height reaches 210, so the proportions are kept in both.
    EXPECT_EQ(thumbnail->bitmap->getWidth(), 288);
    EXPECT_EQ(thumbnail->bitmap->getHeight(), 144);
    EXPECT_TRUE(wide.getFlags() & QVLibraryEntry::kRealThumbnail);
    // The icon's own size is the size to show it at, apart from its bitmap's: 288 × 144 pixels
    // shown in a 64 × 64 space give 64 × 32.
    EXPECT_DOUBLE_EQ(thumbnail->width, 64);
    EXPECT_DOUBLE_EQ(thumbnail->height, 32) << "shown at the picture's aspect";
    auto& wideFile = static_cast<FSEntry&>(wide);
    EXPECT_EQ(wideFile.getWidth(), 200u) << "the facts came with it";
    EXPECT_EQ(wideFile.getDescriptionLine4(), "200 x 100");
    // The same object comes back, so a further display neither reads the file again nor makes a
    // new icon.
    EXPECT_EQ(wide.getIcon(64, 64), thumbnail) << "kept now";

    // The second file asks again on its next display and gets its own.
    ASSERT_TRUE(tall.getIcon(64, 64));
    // Exactly one more reader started: Wide.png already has its thumbnail and no longer asks.
    EXPECT_EQ(FSEntry::thumbnailReadersStarted(), started + 2);
    FSEntry::waitForThumbnailThread();
    ASSERT_TRUE(refreshedTimes(2));
    QVLibraryIconRef second = tall.getIcon(64, 64);
    ASSERT_TRUE(second && second->bitmap);
    EXPECT_EQ(second->bitmap->getWidth(), 105);
    EXPECT_EQ(second->bitmap->getHeight(), 210);

    // A text file shows its kind icon and starts no reader.
    ASSERT_TRUE(byName["notes.txt"]->getIcon(64, 64));
    EXPECT_EQ(FSEntry::thumbnailReadersStarted(), started + 2);
}

TEST_F(QVThumbnailReaderTest, WithoutCreatedIconsNoReaderStartsAndAGoneOwnerHearsNothing)
{
    preferences->setLibraryCreateIcons(false);
    const std::uint64_t started = FSEntry::thumbnailReadersStarted();
    // An icon is still returned with the preference off; only the reading is left out.
    ASSERT_TRUE(byName["Wide.png"]->getIcon(64, 64));
    EXPECT_EQ(FSEntry::thumbnailReadersStarted(), started) << "kind icons only";
    EXPECT_FALSE(FSEntry::isThumbnailReaderRunning());

    preferences->setLibraryCreateIcons(true);
    ASSERT_TRUE(byName["Wide.png"]->getIcon(64, 64));
    EXPECT_EQ(FSEntry::thumbnailReadersStarted(), started + 1);
    // The order of this call and the reader's end does not matter: a refresh runs only in a loop
    // pass, and none is made before the loop below.
    owner.forget();
    FSEntry::waitForThumbnailThread();
    // No event can be waited for when nothing should happen, so a fixed number of passes gives a
    // posted refresh ample chance to run.
    for (int i = 0; i < 100; ++i)
        loop.runOnePass();
    EXPECT_EQ(owner.refreshes, 0) << "the refresh holds no strong reference";
    // Thumbnails are kept under the entry's absolute path, so a later display can find this one
    // although no owner was told.
    EXPECT_TRUE(QVLibThumbnail::cached(*byName["Wide.png"]->getAbsolutePath(true))) << "yet the picture is kept";
}

} // namespace

// A project preset of a picture's size gives its pixel aspect ratio, and a
// sequence also its frame rate; other sizes keep their own facts, and so do
// presets with unusable values.
TEST(QVFileSystemLibEntryMedia, AProjectPresetOfThePicturesSizeGivesItsPixelAspectRatio)
{
    const QVFileSystemLibEntry::ProjectPresetLookup saved = QVFileSystemLibEntry::getProjectPresetLookup();
    struct Restore {
        QVFileSystemLibEntry::ProjectPresetLookup lookup;
        // The lookup is shared by all entries, so the destructor puts the former one back however
        // the test is left.
        ~Restore() { QVFileSystemLibEntry::setProjectPresetLookup(lookup); }
    } restore{saved};
    QVFileSystemLibEntry::setProjectPresetLookup(
        [](double width, double height, QVFileSystemLibEntry::PresetFacts& facts) {
            // The lookup answers whether a preset of this size exists and fills in its facts only
            // then.
            if (width == 720 && height == 480) {
                facts.pixelAspectRatio = 0.9;
                facts.frameRate = 29.97;
                return true;
            }
            if (width == 640 && height == 480) {
                // This preset matches by size but carries a negative aspect and a rate that is no
                // number. The entry has to reject each value and keep 1 and 24, even though the
                // lookup answered true.
                facts.pixelAspectRatio = -1;
                facts.frameRate = std::nan("");
                return true;
            }
            return false;
        });
    struct Case {
        std::uint32_t flags, width, height;
        double aspect, rate;
    };
    // Each row sets a rate of 24. At 720 × 480 both entries take the aspect 0.9, but only the
    // sequence takes 29.97. The last row has no picture, so its 24 is passed over for the sound's
    // rate, which was never set and is 0.
    for (const Case& c : {Case{QVLibraryEntry::kLeaf, 720, 480, 0.9, 24},
                          Case{QVLibraryEntry::kLeaf | QVLibraryEntry::kSequence, 720, 480, 0.9, 29.97},
                          Case{QVLibraryEntry::kLeaf | QVLibraryEntry::kSequence, 1920, 1080, 1, 24},
                          Case{QVLibraryEntry::kLeaf | QVLibraryEntry::kSequence, 640, 480, 1, 24},
                          Case{QVLibraryEntry::kLeaf, 0, 0, 1, 0}}) { // no picture: no preset, the sound's rate
        FSEntry entry(nullptr, "shot", c.flags);
        entry.setMediaFacts(c.width, c.height, 24, 48);
        entry.applyProjectPreset();
        EXPECT_DOUBLE_EQ(entry.getPixelAspectRatio(), c.aspect) << c.width << " " << c.flags;
        EXPECT_DOUBLE_EQ(entry.getFrameRate(), c.rate) << c.width << " " << c.flags;
    }
}

namespace {

// Writes `bytes` to a file of its own.
void writeBytes(const std::string& path, const std::string& bytes)
{
    // The file is closed at the end of the statement, so it can be read as soon as this returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

// A file's type comes from what its first bytes say it is, then from its
// name; folders and missing paths have their own answers.
TEST(QVFileSystemLibEntryMedia, TheTypeOfAFileComesFromItsContentThenItsName)
{
    rt::test::TempFolder temp;
    // PNG data under an ending that says nothing about pictures, so only the content can give the
    // type.
    writePicture(temp / "picture.dat", 4, 4);
    // The explicit length keeps the zero bytes, at which a string built from the bare literal
    // would stop.
    writeBytes(temp / "render.bin", std::string("\x76\x2f\x31\x01\x02\x00\x00\x00", 8));
    writeBytes(temp / "photo.bin", std::string("\xff\xd8\xff\xe0", 4));
    writeBytes(temp / "scan.raw", std::string("II*\0", 4));
    // The content matches no known mark, so the ending has to decide.
    writeBytes(temp / "named.exr", "not the file's mark");
    writeBytes(temp / "notes.txt", "text");
    writeBytes(temp / "blob.unknownextension", "x");
    // Content comes before name, and a file that neither identifies is plain data. missing.png
    // gets an empty type in spite of its known ending, so a name alone is not enough without a
    // file behind it.
    const struct {
        std::string path;
        const char* type;
    } cases[] = {
        {temp / "picture.dat", "public.png"},
        {temp / "render.bin", "com.ilm.openexr-image"},
        {temp / "photo.bin", "public.jpeg"},
        {temp / "scan.raw", "public.tiff"},
        {temp / "named.exr", "com.ilm.openexr-image"},
        {temp / "notes.txt", "public.plain-text"},
        {temp / "blob.unknownextension", "public.data"},
        {temp.path(), "public.folder"},
        {temp / "missing.png", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FSEntry::getUTTypeForURL(c.path), c.type) << c.path;
}

// A still is read whole into the thumbnail box with the media library's
// facts; what the image service cannot read gives nothing and empty facts.
TEST(QVFileSystemLibEntryMedia, AStillIsReadIntoTheThumbnailBoxWithItsFacts)
{
    rt::test::TempFolder temp;
    writePicture(temp / "Wide.png", 200, 100);
    {
        KWBitmap grey(30, 60, KWPixelFormat::kGray8, KWColorSpaceCache::sRGB());
        // Filling whole rows by the row length covers whatever lies past the 30 pixels as well.
        std::fill_n(static_cast<unsigned char*>(grey.getData()), grey.getBytesPerRow() * 60, 128);
        KWImageIO::writePNG(grey, KWURL(KWString(temp / "Grey.png")));
    }
    writeBytes(temp / "notes.txt", "text");

    // Starting from values that no result should have shows that the call really writes its
    // outputs.
    std::uint32_t width = 7, height = 7;
    std::string codec = "old", depth = "old";
    QVLibraryIconRef wide = FSEntry::readGIImage(temp / "Wide.png", width, height, codec, depth);
    ASSERT_TRUE(wide && wide->bitmap);
    EXPECT_EQ(wide->bitmap->getWidth(), 288);
    EXPECT_EQ(wide->bitmap->getHeight(), 144);
    EXPECT_EQ(width, 200u);
    EXPECT_EQ(height, 100u);
    EXPECT_FALSE(depth.empty()) << "the media library names its depth";
    const auto* pixel = static_cast<const unsigned char*>(wide->bitmap->getData());
    // The picture has one colour throughout, so enlarging cannot mix in another, and the first
    // pixel stands for all. The tolerance of 2 leaves room for rounding on the way.
    EXPECT_NEAR(pixel[0], 200, 2);
    EXPECT_NEAR(pixel[1], 40, 2);

    // A grey picture too (its pixels as the media library converts them).
    QVLibraryIconRef grey = FSEntry::readGIImage(temp / "Grey.png", width, height, codec, depth);
    ASSERT_TRUE(grey && grey->bitmap);
    EXPECT_EQ(grey->bitmap->getWidth(), 105);
    EXPECT_EQ(grey->bitmap->getHeight(), 210);
    EXPECT_EQ(width, 30u);

    // The outputs still hold the grey picture's values, such as 30 and 60, so a failed read has to
    // clear them and not just leave them alone.
    EXPECT_FALSE(FSEntry::readGIImage(temp / "notes.txt", width, height, codec, depth));
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    EXPECT_TRUE(codec.empty());
    EXPECT_TRUE(depth.empty());
}

// The stand-in and reference movies of a sequence: the files that open as
// movies, in order; the others are left out.
TEST(QVFileSystemLibEntryMedia, ReferenceMoviesHoldTheFilesThatOpenInOrder)
{
    rt::test::TempFolder temp;
    writePicture(temp / "take1.png", 8, 8);
    // The file exists but does not open as a movie. take4.png is never written at all, so the two
    // sequences below cover a damaged member and a missing one.
    writeBytes(temp / "take2.png", "damaged");
    writePicture(temp / "take3.png", 8, 8);
    writePicture(temp / "take5.png", 8, 8);
    writePicture(temp / "Still.png", 8, 8);
    const std::string sequence = temp / "take[1-3].png";
    using Files = std::vector<std::string>;
    // The brackets stand for the numbers 1 to 3. take2.png does not open and is passed over, and
    // the rest keep their order.
    EXPECT_EQ(FSEntry::createReferenceMovie(sequence), (Files{temp / "take1.png", temp / "take3.png"}));
    EXPECT_EQ(FSEntry::createPlaceholderMovie(sequence), Files{temp / "take1.png"});
    // A sequence whose first file is missing has no stand-in.
    EXPECT_TRUE(FSEntry::createPlaceholderMovie(temp / "take[4-5].png").empty());
    EXPECT_EQ(FSEntry::createReferenceMovie(temp / "take[4-5].png"), Files{temp / "take5.png"});
    // One file is its own movie.
    EXPECT_EQ(FSEntry::createReferenceMovie(temp / "Still.png"), Files{temp / "Still.png"});
    // A single damaged file leaves an empty list.
    EXPECT_TRUE(FSEntry::createReferenceMovie(temp / "take2.png").empty());

    // The preview's movie: the file when the media library reads it, else
    // the stand-in of what of it opens; none when nothing does.
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::optional<std::string> movie;
    };
    const Case cases[] = {
        {"Still.png", 0, temp / "Still.png"},
        {"take[1-3].png", QVLibraryEntry::kSequence, temp / "take[1-3].png"},
        {"take[4-5].png", QVLibraryEntry::kSequence, std::nullopt},
        {"take2.png", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        FSEntry entry(nullptr, temp / c.name, QVLibraryEntry::kLeaf | c.flags);
        EXPECT_EQ(entry.getPreviewMovie(), c.movie) << c.name;
    }
    // A package that is no movie itself previews the "render.mov" it holds;
    // without one it has no movie.
    std::filesystem::create_directories(temp / "Take.vuve");
    std::filesystem::create_directories(temp / "Empty.vuve");
    // The name has to be render.mov, but the content is a PNG: what counts is that the media
    // library opens it.
    writePicture(temp / "Take.vuve/render.mov", 8, 8);
    FSEntry package(nullptr, temp / "Take.vuve", QVLibraryEntry::kLeaf | QVLibraryEntry::kPackage);
    EXPECT_EQ(package.getPreviewMovie(), std::optional<std::string>(temp / "Take.vuve/render.mov"));
    FSEntry empty(nullptr, temp / "Empty.vuve", QVLibraryEntry::kLeaf | QVLibraryEntry::kPackage);
    EXPECT_EQ(empty.getPreviewMovie(), std::nullopt);
}

// The preview's player: a movie and a sound file each give one over their
// opened clip (with the entry's facts refreshed); a library object file and
// a text file give none.
TEST(QVFileSystemLibEntryMedia, MoviesAndSoundsGiveThePreviewAPlayerAndOtherFilesNone)
{
    rt::test::TempFolder temp;
    const std::string media = PLEXA_TEST_DATA_DIR "/../../samples/media/";
    // Working on copies keeps the samples untouched and lets the tree hold just the four files of
    // this test.
    std::filesystem::copy_file(media + "count24.mov", temp / "count24.mov");
    std::filesystem::copy_file(media + "tone.wav", temp / "tone.wav");
    writeBytes(temp / "Logo.plxl", "<?xml version=\"1.0\"?>\n<plexa/>\n");
    writeBytes(temp / "notes.txt", "text");
    // The tree is built without an owner, so nobody is told of changes; the player does not need
    // one.
    FSEntry::Ref root = FSEntry::buildTreeForPath(temp.path(), "Root", 0, nullptr);
    ASSERT_TRUE(root);
    std::map<std::string, QVLibraryEntry*> byName;
    for (const auto& child : root->getDescendants())
        byName[child->getName()] = child.get();
    // The text after the assertion is put together only when it fails, so the names are gathered
    // just for the message.
    ASSERT_EQ(byName.size(), 4u) << [&] {
        std::string names;
        for (const auto& [name, entry] : byName)
            names += name + " ";
        return names;
    }();

    struct Case {
        const char* name;
        bool player, video, sound;
    };
    for (const Case& c : {Case{"count24.mov", true, true, false}, Case{"tone.wav", true, false, true},
                          Case{"Logo.plxl", false, false, false}, Case{"notes.txt", false, false, false}}) {
        // at() throws for a name the tree lacks, where the subscript would add an empty pointer
        // and the next line would follow it.
        QVLibraryEntry* entry = byName.at(c.name);
        const std::shared_ptr<QVLibraryAVPlayer> player = entry->previewAVPlayer();
        ASSERT_EQ(player != nullptr, c.player) << c.name;
        // The files without a player have been fully checked by the assertion above, and nothing
        // below applies to them.
        if (!player)
            continue;
        EXPECT_EQ(player->path(), temp / c.name);
        ASSERT_NE(player->item(), nullptr);
        // Picture and sound are checked apart, so a player that claims both for every file would
        // fail on either sample.
        EXPECT_EQ(player->hasVideo(), c.video) << c.name;
        EXPECT_EQ(player->hasSound(), c.sound) << c.name;
        EXPECT_GT(entry->getDuration(), 0u) << c.name << ": the facts are read with the player";
    }
    // This movie has a picture, so 48 counts its frames.
    EXPECT_EQ(byName.at("count24.mov")->getDuration(), 48u);
    // The base entry has no player.
    QVLibraryEntry plain(nullptr, "Plain");
    EXPECT_EQ(plain.previewAVPlayer(), nullptr);
}
