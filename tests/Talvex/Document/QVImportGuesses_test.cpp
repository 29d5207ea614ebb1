/*
 * Checks the guesses made about media before an import: the menu for choosing a layer, whether the
 * audio is simple, whether there is a picture and whether it is a 360 one, and which paths can be
 * selected. The first two tests build clips in memory and compare the answers with tables. The
 * third uses real files in the temporary folder, which it removes at the end.
 */
#include <Talvex/Document/QVImportGuesses.h>

#include <footloom/FLTestClip.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

FLLayerDescription layer(const std::string& name, std::uint32_t flags = 0)
{
    FLLayerDescription d;
    d.name = name;
    d.flags = flags;
    return d;
}

} // namespace

TEST(QVImportGuesses, PickLayerMenuListsGroupsBeforeTheirMembersIndented)
{
    // Bottom to top: Back, [outer: Red, [inner: Hidden]], Top.
    FLTestClip clip;
    clip.setVideo(8, 6);
    // Layers run from bottom to top, with a group's start marker below its members and its named
    // end above them. The menu goes the other way, and tags are positions counted from 1. A group
    // takes the tag of its start marker: Inner ends at index 5, but its marker is at index 3, so
    // its tag is 4.
    clip.setLayers({layer("Back"), layer("</Layer group>", FLLayerDescription::kGroupStart), layer("Red"),
        layer("</Layer group>", FLLayerDescription::kGroupStart), layer("Hidden", FLLayerDescription::kHidden),
        layer("Inner", FLLayerDescription::kGroupEnd), layer("Outer", FLLayerDescription::kGroupEnd), layer("Top")});
    const std::vector<QVImportGuesses::LayerItem> menu = QVImportGuesses::pickLayerMenu(clip, "Merged", "All");
    const struct {
        const char* title;
        std::int32_t tag;
        bool separator;
    } want[] = {
        {"Merged", 0, false}, {"All", -1, false}, {"", 0, true}, {"Top", 8, false}, {"Outer", 2, false},
        {"    Inner", 4, false}, {"        Hidden", 5, false}, {"    Red", 3, false}, {"Back", 1, false},
    };
    // Has to stop the test on a mismatch, because the loop indexes want by the size of menu.
    ASSERT_EQ(menu.size(), std::size(want));
    for (std::size_t i = 0; i < menu.size(); ++i) {
        EXPECT_EQ(menu[i].title, want[i].title) << i;
        EXPECT_EQ(menu[i].tag, want[i].tag) << i;
        EXPECT_EQ(menu[i].separator, want[i].separator) << i;
    }
    // A closing layer with no group open takes its own index.
    FLTestClip stray;
    stray.setVideo(4, 4);
    // Lost is at index 1 and gets tag 2. No start marker closes the group further down, so A below
    // it is still indented. With the three fixed rows that makes five.
    stray.setLayers({layer("A"), layer("Lost", FLLayerDescription::kGroupEnd)});
    const std::vector<QVImportGuesses::LayerItem> strayMenu = QVImportGuesses::pickLayerMenu(stray, "M", "A");
    ASSERT_EQ(strayMenu.size(), 5u);
    EXPECT_EQ(strayMenu[3].title, "Lost");
    EXPECT_EQ(strayMenu[3].tag, 2);
    EXPECT_EQ(strayMenu[4].title, "    A");
}

TEST(QVImportGuesses, AudioTracksAnd360Guesses)
{
    auto stereo = [] {
        FLTestClip::AudioTrack t;
        t.channels = {{"Left", 1}, {"Right", 2}};
        return t;
    };
    auto clipWith = [](std::vector<FLTestClip::AudioTrack> tracks, std::uint32_t w, std::uint32_t h) {
        auto c = std::make_shared<FLTestClip>();
        // A width of 0 leaves the clip without a picture, for the cases about audio alone.
        if (w)
            c->setVideo(w, h);
        c->setAudioTracks(std::move(tracks));
        return c;
    };
    FLTestClip::AudioTrack surround;
    surround.channels = {{"L", 1}, {"R", 2}, {"C", 3}};
    // A still's file does not say the shape of its pixels: square ones.
    const std::shared_ptr<FLTestClip> unsaid = clipWith({}, 200, 100);
    unsaid->setPixelAspectRatio(0.0);
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<FLClip>> clips;
        bool guess360;
        bool simple, picture, is360;
    };
    // Audio counts as simple with no track or with one stereo track. For 360 the picture has to be
    // 2:1 and guessing has to be on: 200 by 100 passes, 1920 by 1080 does not. The null clip is
    // passed over, and the 4 by 4 clip after it still supplies the picture.
    const Case cases[] = {
        {"nothing", {}, false, true, false, false},
        {"one stereo track", {clipWith({stereo()}, 0, 0)}, false, true, false, false},
        {"two tracks", {clipWith({stereo(), stereo()}, 0, 0)}, false, false, false, false},
        {"three channels", {clipWith({surround}, 0, 0)}, false, false, false, false},
        {"picture 2:1, no guessing", {clipWith({}, 200, 100)}, false, true, true, false},
        {"picture 2:1, guessing", {clipWith({}, 200, 100)}, true, true, true, true},
        {"picture 16:9, guessing", {clipWith({}, 1920, 1080)}, true, true, true, false},
        {"picture 2:1 that does not say its pixels' shape, guessing", {unsaid}, true, true, true, true},
        {"a file that did not open", {nullptr, clipWith({stereo()}, 4, 4)}, true, true, true, false},
    };
    for (const Case& c : cases) {
        const QVImportGuesses::MediaGuess g = QVImportGuesses::guessMedia(c.clips, c.guess360);
        EXPECT_EQ(g.simpleAudio, c.simple) << c.name;
        EXPECT_EQ(g.hasPicture, c.picture) << c.name;
        EXPECT_EQ(g.is360, c.is360) << c.name;
    }
}

TEST(QVImportGuesses, FilesThePanelLetsTheUserChoose)
{
    const std::string folder = ::testing::TempDir();
    EXPECT_TRUE(QVImportGuesses::isSelectable(folder));
    // The ending is in capitals, so this also checks that letter case does not matter.
    const std::string notes = folder + "/plexa-guesses-notes.TXT";
    std::FILE* f = std::fopen(notes.c_str(), "w");
    std::fputs("words", f);
    std::fclose(f);
    EXPECT_TRUE(QVImportGuesses::isSelectable(notes));
    const std::string junk = folder + "/plexa-guesses-junk.bin";
    f = std::fopen(junk.c_str(), "w");
    std::fputs("no media here", f);
    std::fclose(f);
    EXPECT_FALSE(QVImportGuesses::isSelectable(junk));
    std::remove(notes.c_str());
    std::remove(junk.c_str());
}
