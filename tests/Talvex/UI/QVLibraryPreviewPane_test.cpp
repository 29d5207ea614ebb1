// The library's preview pane: the kinds of preview, the delayed start only
// while the window is key, playing to the end and again, the sound switch,
// live previews and stopping when the window stops being key.
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Library/QVLibraryAVPlayer.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/CompositorObject/QVFootageViewerWindow.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVLibraryPreviewCtrl.h>
#include <Talvex/UI/QVMovieViewToo.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVLibraryThumbnailScrollView.h>
#include <Talvex/UI/QVListContentsViews.h>

#include "support/LibraryModuleFixture.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVFactories.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/Trash.h>
#include <runtime/UserDefaults.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Gesture.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>

#include <Talvex/UI/QVLibraryOutlineView.h>
#include <ui/Menu.h>
#include <widgetry/WGOutlineView.h>
#include <widgetry/WGTableColumn.h>
#include <widgetry/WGTextField.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGTextField.h>

#include <widgetry/WGWindow.h>

#include <ui/NibRegistry.h>
#include <widgetry/WGImageView.h>

#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

/// An entry whose preview a test chooses.
class QVPreviewTestEntry : public QVLibraryEntry {
public:
    // The type given here is what the pane turns into its preview mode: the tests expect type 1 to
    // show a still, type 2 to play a movie, and types 3 and 4 to ask for a live controller. Option
    // bit 1 makes a movie start by itself after the delay; with options 0 a test has to call
    // togglePlay.
    QVPreviewTestEntry(std::int32_t type, std::uint32_t options, std::string movie = {})
        : QVLibraryEntry(nullptr, "Preview Test"), type(type), options(options), movie(std::move(movie))
    {
    }
    std::int32_t getPreviewType() override { return type; }
    std::uint32_t getPreviewOptions() override { return options; }
    std::optional<std::string> getPreviewMovie() override
    {
        // An entry built without a movie path answers with no value instead of an empty path, so
        // such an entry has no movie at all.
        return movie.empty() ? std::nullopt : std::optional<std::string>(movie);
    }
    std::shared_ptr<QVLibraryPreviewCtrl> getPreviewController() override { return controller; }
    std::shared_ptr<QVLibraryAVPlayer> previewAVPlayer() override
    {
        // Counted before the file is looked at, so a request that ends in a null player still
        // counts. That is how a test tells "asked and had none" (1) from "was not asked" (0).
        ++playersAsked;
        return playerFile.empty() ? nullptr : QVLibraryAVPlayer::playerForFile(playerFile);
    }
    bool isSequence() const override { return sequence; }
    std::string getDescriptionLine2() override { return "line two"; }

    /// The file the entry's player plays (none when empty).
    std::string playerFile;
    bool sequence = false;
    int playersAsked = 0;

    std::int32_t type;
    std::uint32_t options;
    std::string movie;
    // Shared with the test, which keeps its own reference and can go on reading the controller's
    // state after the module has let it go.
    std::shared_ptr<QVLibraryPreviewCtrl> controller;
};

/// A live preview that only counts.
class QVPreviewTestCtrl : public QVLibraryPreviewCtrl {
public:
    // With neither node nor scene there is nothing to render. The overrides below replace the
    // playback of the base class, so no timer is needed and the state is two plain fields.
    QVPreviewTestCtrl() : QVLibraryPreviewCtrl(nullptr, nullptr) {}
    // Flips the flag without going through stopPlaying, so a pause made this way does not raise
    // the stop count. The live preview test relies on that difference.
    void togglePlay(void*) override { playing = !playing; }
    void stopPlaying() override
    {
        playing = false;
        ++stops;
    }
    bool isPlaying() const override { return playing; }
    bool playing = false;
    int stops = 0;
};

// Puts the library module into a key window and prepares a short numbered sequence of pictures.
// The module, the temporary folder, the defaults and the manual loop come from the base fixture;
// time passes when a test advances the loop, so delays and playback are exact and need no real
// waiting.
class QVLibraryPreviewPaneTest : public plexatest::LibraryModuleFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below use its module and its temporary folder.
        LibraryModuleFixture::SetUp();
        module->view()->setFrame(ui::Rect(0, 0, 400, 700));
        // The module judges whether it may start playing by the window its view is in, so the view
        // has to hang in a real window, and that window has to be key, before a preview is shown.
        window.contentView()->addSubview(module->view());
        application.makeKey(&window);
        // Eight frames of a sequence, frame n red n × 20.
        for (int n = 1; n <= 8; ++n) {
            KWBitmap bitmap(2, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x) {
                    // The red byte identifies a frame: frame 1 is 20, frame 3 is 60, frame 8 is
                    // 160. Tests read the first byte of the player's current image to learn which
                    // frame is shown. The largest value, 8 × 20, still fits in a byte.
                    const unsigned char px[4] = {static_cast<unsigned char>(n * 20), 0, 0, 255};
                    std::memcpy(bitmap.getRowAddress(y) + 4 * x, px, 4);
                }
            KWImageIO::writePNG(bitmap, KWURL(KWString(temp / ("clip" + std::to_string(n) + ".png"))));
        }
        // One path with a number range stands for the eight files clip1.png to clip8.png, played
        // as one movie. Naming a single file, such as clip3.png, gives a still picture of that
        // frame instead.
        movie = temp / "clip[1-8].png";
    }
    void TearDown() override
    {
        // Taken out of the window before the base fixture tears down. The window is a member of
        // this class and lives until the fixture object is destroyed, which is later than
        // TearDown.
        module->view()->removeFromSuperview();
        LibraryModuleFixture::TearDown();
    }
    QVMovieViewToo& player() { return *module->previewMovieView(); }
    bool showsPause() { return module->previewPlayButtonView()->showsPauseButton(); }

    // The order of these members matters: the application refers to the backend and both windows
    // refer to the application. Members are destroyed in reverse, so the windows go first and the
    // backend last.
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 500, 800)};
    // Exists to take the key state away from the window that holds the module.
    ui::Window other{application, ui::Rect(600, 0, 200, 200)};
    std::string movie;
};

// Runs the same selection twice, with the module's window key and not key. The delay is counted
// down in both cases; the key state decides what happens when it ends.
TEST_F(QVLibraryPreviewPaneTest, AMovieStartsThreeTenthsOfASecondAfterSelectionOnlyWhileTheWindowIsKey)
{
    // Option 1 asks for the start without a click, which is why togglePlay is not called in this
    // test.
    QVPreviewTestEntry entry(2, 1, movie);
    struct Case {
        bool key;
        bool plays;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        application.makeKey(c.key ? &window : &other);
        module->showEntryPreview(&entry, false);
        EXPECT_EQ(module->previewMode(), 2);
        EXPECT_TRUE(module->selectedObjectHasPlayablePreview());
        EXPECT_FALSE(module->playAudioButton()->isHidden());
        EXPECT_EQ(module->previewLine(2), "line two");
        EXPECT_TRUE(module->hasDelayedPreviewStart());
        // 0.25 s is short of the 0.3 s delay and the further 0.1 s makes 0.35 s, so the two checks
        // stand on either side of the moment the start is due.
        loop.advance(0.25);
        EXPECT_FALSE(player().isPlaying()) << c.key;
        loop.advance(0.1);
        // The waiting start is used up in both cases. A window that is not key gets no later
        // attempt from it: the player stays still, the play symbol stays and no play check runs.
        EXPECT_FALSE(module->hasDelayedPreviewStart());
        EXPECT_EQ(player().isPlaying(), c.plays) << c.key;
        EXPECT_EQ(showsPause(), c.plays) << c.key;
        EXPECT_EQ(module->hasPlayCheckTimer(), c.plays) << c.key;
        // Ends the first case's playback, so the second case begins with a still player and cannot
        // pass or fail because of the first.
        module->stopPreviewPlaying();
        EXPECT_FALSE(player().isPlaying());
    }
}

TEST_F(QVLibraryPreviewPaneTest, DescriptionLinesShowTheHeaderAndLabelLooksShortenedInTheMiddle)
{
    // No text gives no styled text, which differs from an empty string. The pane uses the same
    // distinction for a line it has nothing to put on.
    EXPECT_FALSE(QVLibraryModule::truncatedString(std::nullopt, 0));
    // The second argument picks the look: 0 is the heavier header, 1 the lighter label. Both are
    // left-aligned and shortened in the middle.
    const auto header = QVLibraryModule::truncatedString(std::string("Name"), 0);
    const auto label = QVLibraryModule::truncatedString(std::string("Text"), 1);
    ASSERT_TRUE(header && label);
    EXPECT_EQ(header->text, "Name");
    EXPECT_GT(header->font.weight, label->font.weight);
    EXPECT_EQ(header->alignment, ui::TextAlignment::left);
    EXPECT_EQ(label->alignment, ui::TextAlignment::left);
    EXPECT_TRUE(header->truncatesInMiddle && label->truncatesInMiddle);

    // Widths in characters (the ellipsis is one).
    const auto characters = [](const std::string& text) {
        double n = 0;
        // Counts UTF-8 characters by skipping continuation bytes, those whose top two bits are 10.
        // For é, stored as C3 A9, C3 counts and A9 does not, so the result is 1; the three bytes
        // of the ellipsis count as 1 as well.
        for (unsigned char c : text)
            n += (c & 0xC0) != 0x80 ? 1 : 0;
        return n;
    };
    struct Case {
        const char* text;
        double width;
        const char* shown;
    };
    // The ellipsis takes its width first and the rest is shared out, an odd character going to the
    // tail. Width 5 leaves 4, two on each side; width 4 leaves 3, one in front and two behind. At
    // width 1 or 0 the ellipsis alone remains, even where it is wider than the space. The é row
    // shows that a cut falls between characters and not inside their bytes.
    const Case cases[] = {
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghij", 5, "ab\xE2\x80\xA6ij"},
        {"abcdefghij", 4, "a\xE2\x80\xA6ij"},
        {"abcdefghij", 1, "\xE2\x80\xA6"},
        {"abcdefghij", 0, "\xE2\x80\xA6"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xE2\x80\xA6\xC3\xA9"},
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVLibraryModule::truncatedInMiddle(c.text, c.width, characters), c.shown) << c.text << " " << c.width;

    // Over several lines: broken between words, the rest cut in the middle
    // on the last line; a word wider than a line cut on a line of its own.
    struct Wrap {
        const char* text;
        double width;
        int lines;
        std::vector<std::string> shown;
    };
    // A line may be filled exactly: "turns the" is 9 characters at width 9. With two lines of 10,
    // "object about its axis" is left for the second; the ellipsis leaves 9 characters, 4 in front
    // and 5 behind, the space before "axis" among them. Two spaces in a row make no empty line.
    // The literal before "about" is split because a and b are hex digits and would be read as part
    // of the \xA6 escape.
    const Wrap wraps[] = {
        {"turns the object", 20, 3, {"turns the object"}},
        {"turns the object", 9, 3, {"turns the", "object"}},
        {"turns the object about its axis", 10, 2, {"turns the", "obje\xE2\x80\xA6 axis"}},
        {"turns the object about", 10, 1, {"turn\xE2\x80\xA6" "about"}},
        {"abcdefghijklmn op", 5, 3, {"ab\xE2\x80\xA6mn", "op"}},
        {"a  b", 1, 3, {"a", "b"}},
    };
    for (const Wrap& w : wraps)
        EXPECT_EQ(QVLibraryModule::wrappedInLines(w.text, w.width, w.lines, characters), w.shown)
            << w.text << " " << w.width << " " << w.lines;

    // The pane: the header's look on line 1, the label's below; without an
    // entry the italic label and empty lines.
    QVPreviewTestEntry entry(0, 0);
    module->showEntryPreview(&entry, false);
    ASSERT_TRUE(module->previewLineText(1) && module->previewLineText(2));
    EXPECT_EQ(module->previewLineText(1)->text, "Preview Test");
    EXPECT_EQ(module->previewLineText(1)->font.weight, header->font.weight);
    EXPECT_EQ(module->previewLineText(2)->font.weight, label->font.weight);
    EXPECT_FALSE(module->previewLineText(3));
    module->showEntryPreview(nullptr, true);
    ASSERT_TRUE(module->previewLineText(1));
    EXPECT_TRUE(module->previewLineText(1)->font.italic);
    EXPECT_EQ(module->previewLine(1), "Multiple Selected");
    EXPECT_FALSE(module->previewLineText(2));
}

// The first entry would start by itself and the second would not, so playback after the switch
// could come from nothing but the first entry's start having outlived its selection.
TEST_F(QVLibraryPreviewPaneTest, SelectingAnotherEntryWithinTheDelayCancelsTheStart)
{
    QVPreviewTestEntry first(2, 1, movie);
    QVPreviewTestEntry second(2, 0, movie);
    module->showEntryPreview(&first, false);
    // 0.2 s lies inside the 0.3 s delay, so the first start is still waiting when the second entry
    // is shown. The later advance of 1.0 s goes well past the moment it was due.
    loop.advance(0.2);
    module->showEntryPreview(&second, false);
    EXPECT_FALSE(module->hasDelayedPreviewStart());
    loop.advance(1.0);
    EXPECT_FALSE(player().isPlaying());
    EXPECT_FALSE(showsPause());
}

TEST_F(QVLibraryPreviewPaneTest, AMovieAtItsEndShowsPlayAndStartsAgainFromTheBeginning)
{
    QVPreviewTestEntry entry(2, 0, movie);
    module->showEntryPreview(&entry, false);
    // The entry has options 0, so nothing starts by itself and the test presses play.
    module->togglePlay(nullptr);
    ASSERT_TRUE(player().isPlaying());
    // The length is read from the player and checked to be above zero, since a clip of no length
    // would make the run to the end below meaningless.
    const double length = CMTimeGetSeconds(player().duration());
    ASSERT_GT(length, 0);
    loop.advance(length + 1.0);
    EXPECT_FALSE(player().isPlaying());
    EXPECT_TRUE(player().isAtEnd());
    EXPECT_FALSE(showsPause());
    EXPECT_FALSE(module->hasPlayCheckTimer());
    // 160 is frame 8: the player rests on its last picture at the end and does not jump back or go
    // blank. The next togglePlay rewinds before it plays, which shows as 20, frame 1.
    EXPECT_EQ(static_cast<int>(player().currentImage().data()[0]), 160);
    module->togglePlay(nullptr);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_TRUE(showsPause());
    EXPECT_EQ(static_cast<int>(player().currentImage().data()[0]), 20);
    // Pause and play again.
    module->togglePlay(nullptr);
    EXPECT_FALSE(player().isPlaying());
    EXPECT_FALSE(module->hasPlayCheckTimer());
}

// An entry with a player plays its player's clip, which says itself when it
// stops (no play check); at its end play starts again from the beginning. A
// sequence always plays its movie, and an entry without a player its movie.
TEST_F(QVLibraryPreviewPaneTest, AnEntrysPlayerIsPlayedInsteadOfItsMovieAndStartsAgainAtItsEnd)
{
    // The entry's movie is the single picture clip3.png, red 60, while its player has the whole
    // sequence. The two sources can therefore be told apart by colour: the 20 read below can come
    // from the player's first frame but not from the movie.
    const std::string other = temp / "clip3.png";
    QVPreviewTestEntry entry(2, 0, other);
    entry.playerFile = movie;
    module->showEntryPreview(&entry, false);
    ASSERT_EQ(module->previewMode(), 2);
    ASSERT_NE(module->playerLayer(), nullptr);
    EXPECT_EQ(player().clip(), module->playerLayer()->item()) << "the player's own clip, not a second opening";
    // The player is followed while it plays and not before: the first togglePlay turns the
    // observation on. The change of its rate then brings the play symbol back at the end, with no
    // play check timer in between.
    EXPECT_FALSE(module->isObservingPlayer());
    EXPECT_EQ(static_cast<int>(player().currentImage().data()[0]), 20);

    module->togglePlay(nullptr);
    ASSERT_TRUE(player().isPlaying());
    EXPECT_TRUE(showsPause());
    EXPECT_TRUE(module->isObservingPlayer());
    EXPECT_FALSE(module->hasPlayCheckTimer()) << "the player's rate is followed instead";
    loop.advance(CMTimeGetSeconds(player().duration()) + 1.0);
    EXPECT_FALSE(player().isPlaying());
    EXPECT_TRUE(player().isAtEnd());
    EXPECT_FALSE(showsPause()) << "the rate's change shows the play symbol";
    EXPECT_EQ(static_cast<int>(player().currentImage().data()[0]), 160);
    module->togglePlay(nullptr);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_EQ(static_cast<int>(player().currentImage().data()[0]), 20) << "again from the beginning";
    module->togglePlay(nullptr);
    EXPECT_FALSE(player().isPlaying());
    EXPECT_FALSE(showsPause());

    // The sound switch governs the player as it does the movie.
    WGButton& sound = *module->playAudioButton();
    // The steps below flip the switch by clicking, so they depend on it starting in the on state.
    ASSERT_EQ(sound.state(), WGButton::kOnState);
    sound.performClick();
    // Started with the switch off, so the muting has to be applied when playback starts. The click
    // that follows has to reach a player that is already running.
    module->togglePlay(nullptr);
    EXPECT_TRUE(player().isMuted()) << "muted with the switch off";
    sound.performClick();
    EXPECT_FALSE(player().isMuted());
    module->togglePlay(nullptr);

    // Another entry: the player goes with its observation.
    QVPreviewTestEntry still(1, 0);
    module->showEntryPreview(&still, false);
    EXPECT_EQ(module->playerLayer(), nullptr);
    EXPECT_FALSE(module->isObservingPlayer());

    // A sequence is never asked for a player; an entry without one plays
    // its movie.
    struct Case {
        bool sequence;
        std::string playerFile;
        int asked;
    };
    // The first case offers a player file that would work and still expects 0 requests, because
    // being a sequence is decided before the player is asked for. The second is asked once, gets
    // null and falls back to the movie. Both end on clip3.png with the play check timer, the sign
    // of the movie path.
    for (const Case& c : {Case{true, movie, 0}, Case{false, std::string(), 1}}) {
        QVPreviewTestEntry plays(2, 0, other);
        plays.sequence = c.sequence;
        plays.playerFile = c.playerFile;
        module->showEntryPreview(&plays, false);
        EXPECT_EQ(plays.playersAsked, c.asked) << c.sequence;
        EXPECT_EQ(module->playerLayer(), nullptr) << c.sequence;
        EXPECT_EQ(player().url().getPath().toUTF8(), other) << c.sequence;
        module->togglePlay(nullptr);
        EXPECT_TRUE(module->hasPlayCheckTimer()) << "the movie is checked while it plays";
        module->togglePlay(nullptr);
    }
}

TEST_F(QVLibraryPreviewPaneTest, TheSoundSwitchMutesThePlayingMovieAndIsRemembered)
{
    // Options 0 keeps the movie still until togglePlay, so the switch can be turned off before the
    // first start.
    QVPreviewTestEntry entry(2, 0, movie);
    module->showEntryPreview(&entry, false);
    WGButton& sound = *module->playAudioButton();
    EXPECT_EQ(sound.state(), WGButton::kOnState);
    // Off: the movie plays muted.
    sound.performClick();
    EXPECT_EQ(sound.state(), WGButton::kOffState);
    // The choice is written to the defaults at the click itself, under a key made by the module,
    // and not when playback starts or the window closes.
    EXPECT_FALSE(defaults->boolForKey(module->makePrefsName("PlayAudio")));
    module->togglePlay(nullptr);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_TRUE(player().isMuted());
    // On again while it plays.
    sound.performClick();
    EXPECT_FALSE(player().isMuted());
    EXPECT_TRUE(defaults->boolForKey(module->makePrefsName("PlayAudio")));
    EXPECT_TRUE(player().isPlaying());
}

TEST_F(QVLibraryPreviewPaneTest, LivePreviewsPlayThroughTheirControllerAndWithoutOneTheIconStandsIn)
{
    // Type 3 asks for a live preview, but this entry's controller is null. The mode falls back to
    // 1, a still, and togglePlay then has nothing to act on.
    QVPreviewTestEntry without(3, 0);
    module->showEntryPreview(&without, false);
    EXPECT_EQ(module->previewMode(), 1);
    EXPECT_FALSE(module->selectedObjectHasPlayablePreview());
    EXPECT_EQ(module->customPreviewController(), nullptr);
    module->togglePlay(nullptr);
    EXPECT_FALSE(showsPause());

    QVPreviewTestEntry live(4, 0);
    auto controller = std::make_shared<QVPreviewTestCtrl>();
    live.controller = controller;
    module->showEntryPreview(&live, false);
    EXPECT_EQ(module->previewMode(), 4);
    EXPECT_EQ(module->customPreviewController(), controller.get());
    EXPECT_TRUE(module->playAudioButton()->isHidden());
    // The module drives the controller through its virtual methods, and the play button follows
    // what isPlaying answers.
    module->togglePreviewPlayback(nullptr);
    EXPECT_TRUE(controller->playing);
    EXPECT_TRUE(showsPause());
    // The window stops being key: playback stops.
    application.makeKey(&other);
    EXPECT_FALSE(controller->playing);
    EXPECT_FALSE(showsPause());
    // A new preview stops the old one and lets its controller go.
    application.makeKey(&window);
    module->togglePreviewPlayback(nullptr);
    module->showEntryPreview(nullptr, false);
    EXPECT_FALSE(controller->playing);
    // Playback was halted twice, by the loss of the key state and by the new selection, yet one
    // stop was counted. So one of the two halts came through stopPlaying and the other through
    // togglePlay, which does not count.
    EXPECT_EQ(controller->stops, 1);
    EXPECT_EQ(module->customPreviewController(), nullptr);
    EXPECT_EQ(module->previewMode(), 0);
    EXPECT_FALSE(module->hasSelection());
}

TEST_F(QVLibraryPreviewPaneTest, ThePicturesTakeThePlaceholdersFrameAndALivePreviewLiesUnderThePlayButton)
{
    EXPECT_EQ(module->defaultModuleNibName(), "QVLibraryModule");
    EXPECT_TRUE(ui::NibRegistry::contains(module->defaultModuleNibName()));
    QVPreviewBackgroundView* pane = module->previewView();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(module->dummyImageView(), nullptr);
    EXPECT_TRUE(module->dummyImageView()->isHidden());
    EXPECT_EQ(module->dummyImageView()->superview(), pane);
    // The hidden placeholder is the one source of the layout: the movie view, the play button and
    // a live preview's view all take its frame.
    const ui::Rect place = module->dummyImageView()->frame();
    EXPECT_GT(place.width(), 0);
    EXPECT_GT(place.height(), 0);
    EXPECT_EQ(module->previewMovieView()->frame(), place);
    EXPECT_EQ(module->previewPlayButtonView()->frame(), place);
    // Gives a view's position among the pane's subviews, or -1 when it is not one of them. A
    // higher index is drawn later and so lies on top, which lets the checks below compare the
    // stacking order.
    auto indexIn = [pane](const ui::View* view) {
        const auto& views = pane->subviews();
        for (std::size_t i = 0; i < views.size(); ++i)
            if (views[i].get() == view)
                return static_cast<long>(i);
        return -1L;
    };

    QVPreviewTestEntry live(4, 0);
    auto controller = std::make_shared<QVPreviewTestCtrl>();
    live.controller = controller;
    module->showEntryPreview(&live, false);
    // A plain pointer is enough because the local controller keeps the view alive, also past the
    // end of the test where the pane has already let it go.
    ui::View* shown = controller->view().get();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->superview(), pane);
    EXPECT_EQ(shown->frame(), place);
    EXPECT_EQ(indexIn(shown) + 1, indexIn(module->previewPlayButtonView())) << "directly below the play button";
    EXPECT_GT(indexIn(module->playAudioButton()), indexIn(module->previewPlayButtonView()));
    // Resized, the pane lays its pictures out again over the placeholder.
    pane->setFrame(ui::Rect(pane->frame().minX(), pane->frame().minY(), pane->frame().width(), 60));
    // A pane 60 high leaves 48 for the pictures, 12 less than its own height. The other views are
    // compared with the placeholder again, because matching it once at setup would not show that
    // they follow a resize.
    EXPECT_EQ(module->dummyImageView()->frame().height(), 48);
    EXPECT_EQ(shown->frame(), module->dummyImageView()->frame());
    EXPECT_EQ(module->previewMovieView()->frame(), module->dummyImageView()->frame());
    module->showEntryPreview(nullptr, false);
    EXPECT_EQ(shown->superview(), nullptr) << "the live preview goes with its entry";
}

} // namespace

namespace {

// Reduces a menu to a list of numbers that can be compared in one step. Separators become 99,
// which works as long as no item in these tests carries that tag. Order is kept, so the list also
// checks where the groups are divided.
std::vector<long> libraryThemeMenuTags(const ui::Menu& menu)
{
    std::vector<long> tags;
    for (const auto& item : menu.items())
        tags.push_back(item->isSeparator() ? 99 : item->tag());
    return tags;
}

TEST_F(QVLibraryPreviewPaneTest, ThemesMatchWithoutCaseOnlyUserThemesAreRemovedAndTheUserFileFollows)
{
    // A template with one place for the items. The file lambda below replaces its two characters
    // %s with the string elements; the names go in as they are, so they must be plain text without
    // XML markup characters.
    const std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>%s</array></plist>\n";
    auto file = [&](std::initializer_list<const char*> names) {
        std::string items;
        for (const char* n : names)
            items += std::string("<string>") + n + "</string>";
        std::string text = plist;
        text.replace(text.find("%s"), 2, items);
        return text;
    };
    temp.write("bundle/themes", file({"Sports", "Wedding"}));
    temp.write("user/themes", file({"Mine"}));
    module->loadThemes();
    // The bundle's themes come first and the user's after them. The menu tags follow from this:
    // global themes count from 0, so Sports is 0 and Wedding 1, while user themes count from
    // kThemeTagUser.
    EXPECT_EQ(module->themes(), (std::vector<std::string>{"Sports", "Wedding", "Mine"}));
    module->refreshThemePopup();
    const long U = QVLibraryModule::kThemeTagUser;
    // Tag -1 is the choice of all themes and -2 the new-theme command. The remove command, -3, is
    // not listed yet because no user theme is chosen.
    EXPECT_EQ(libraryThemeMenuTags(*module->themeMenu()), (std::vector<long>{-1, 99, 0, 1, U, 99, -2}));
    EXPECT_EQ(module->selectedThemeTag(), -1);

    // A user theme chosen: its item selected and the remove item offered.
    module->setTheme(U);
    // Choosing a theme sets three things that have to agree: the module's current theme, the view
    // filter that decides which entries are listed, and the selected menu item.
    EXPECT_EQ(module->currentTheme(), std::optional<std::string>("Mine"));
    EXPECT_EQ(module->getViewFilter().getTheme(), "Mine");
    EXPECT_EQ(module->selectedThemeTag(), U);
    EXPECT_EQ(libraryThemeMenuTags(*module->themeMenu()), (std::vector<long>{-1, 99, 0, 1, U, 99, -2, -3}));
    EXPECT_NE(module->themePopupLabel().find(": Mine"), std::string::npos);
    // A global theme has no remove item.
    module->setTheme(1);
    EXPECT_EQ(module->currentTheme(), std::optional<std::string>("Wedding"));
    EXPECT_EQ(libraryThemeMenuTags(*module->themeMenu()).back(), -2);
    // Called with the global theme Wedding chosen. A global theme is not the user's to remove, so
    // the call changes nothing and the user list keeps Mine.
    module->removeTheme();
    EXPECT_EQ(module->userThemes(), (std::vector<std::string>{"Mine"}));

    struct Case {
        const char* typed;
        std::optional<std::string> current;
        std::vector<std::string> user;
    };
    // The rows build on each other: Travel, added by the third, is still in the list in the
    // fourth. A name that matches a known theme without regard to case selects it in its stored
    // spelling and adds nothing, so "SPORTS" becomes "Sports" and the user list stays at one.
    const Case cases[] = {
        {"SPORTS", "Sports", {"Mine"}},        // a global theme, whatever its case
        {"mine", "Mine", {"Mine"}},            // a user theme
        {"Travel", "Travel", {"Mine", "Travel"}}, // a new one, written to the user file
        {"", std::nullopt, {"Mine", "Travel"}}, // nothing: no filter
    };
    for (const Case& c : cases) {
        module->newThemePanelOK(c.typed);
        EXPECT_EQ(module->currentTheme(), c.current) << c.typed;
        EXPECT_EQ(module->userThemes(), c.user) << c.typed;
        EXPECT_EQ(module->getViewFilter().getTheme(), c.current.value_or("")) << c.typed;
    }
    // The user file holds the new theme; removing it writes the file again.
    module->loadThemes();
    EXPECT_EQ(module->userThemes(), (std::vector<std::string>{"Mine", "Travel"}));
    // The lower-case name finds the stored Travel, so no second theme is made, and removeTheme
    // then takes that one away and clears the choice. Loading again afterwards reads the files,
    // which shows that the removal reached the user file and left the global themes alone.
    module->newThemePanelOK("travel");
    module->removeTheme();
    EXPECT_FALSE(module->currentTheme());
    module->loadThemes();
    EXPECT_EQ(module->userThemes(), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(module->globalThemes(), (std::vector<std::string>{"Sports", "Wedding"}));
}

TEST_F(QVLibraryPreviewPaneTest, TheThemePopUpShowsTheChoiceAndItsNewThemePanelAddsAUserTheme)
{
    temp.write("bundle/themes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
                                "<string>Sports</string></array></plist>\n");
    temp.write("user/themes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
                              "<string>Mine</string></array></plist>\n");
    module->loadThemes();
    module->refreshThemePopup();
    WGPopUpButton* popup = module->themePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->menu(), module->themeMenu());
    EXPECT_EQ(popup->cell().shownTitle(), module->themePopupLabel());
    EXPECT_NE(popup->cell().shownTitle().find(": All Themes"), std::string::npos) << popup->cell().shownTitle();
    // Goes through the steps of a real choice: open, choose, close. The shared pointer is needed
    // because choosing a theme replaces the pop-up's menu, and the old menu and its item must live
    // until closed has run. A fatal assertion in here leaves the lambda and not the whole test.
    auto choose = [&](const std::string& title) {
        const std::shared_ptr<ui::Menu> menu = popup->menu();
        ui::MenuItem* item = menu->itemWithTitle(title);
        ASSERT_NE(item, nullptr) << title;
        menu->opened();
        menu->chosen(item);
        menu->closed();
    };
    // A theme chosen from the pop-up filters the library; the menu it was
    // chosen from is replaced.
    choose("Mine");
    EXPECT_EQ(module->currentTheme(), std::optional<std::string>("Mine"));
    EXPECT_EQ(popup->menu(), module->themeMenu());
    EXPECT_NE(popup->cell().shownTitle().find(": Mine"), std::string::npos) << popup->cell().shownTitle();
    // Checked first because the next line uses the index to fetch the item, and a pop-up with no
    // selection has no valid index.
    ASSERT_GE(popup->indexOfSelectedItem(), 0);
    EXPECT_EQ(popup->itemAtIndex(popup->indexOfSelectedItem())->tag(), QVLibraryModule::kThemeTagUser);

    // The new-theme panel: Cancel changes nothing, OK adds the typed theme.
    struct Case {
        bool ok;
        const char* typed;
        std::optional<std::string> current;
        std::vector<std::string> user;
    };
    // The cases run in this order on one state: Cancel leaves Mine chosen, OK then adds Travel,
    // and "SPORTS" selects the global theme without adding a third user theme.
    for (const Case& c : {Case{false, "Travel", "Mine", {"Mine"}}, Case{true, "Travel", "Travel", {"Mine", "Travel"}},
                          Case{true, "SPORTS", "Sports", {"Mine", "Travel"}}}) {
        SCOPED_TRACE(c.typed);
        // A marker that the panel's field would not hold by itself. If the posted block does not
        // run, the marker stays and the check after the panel fails.
        std::string shown = "unset";
        // Posted before the panel is opened because choosing the command runs the panel and
        // returns once it is closed. The block runs from inside the panel's own loop, and its
        // references to these locals stay valid since they outlive the call.
        loop.post([&] {
            ASSERT_TRUE(module->isNewThemePanelRunning());
            shown = module->newThemeNameField()->stringValue();
            module->newThemeNameField()->setStringValue(c.typed);
            if (c.ok)
                module->newThemePanelOK();
            else
                module->newThemePanelCancel();
        });
        choose("New Theme…");
        EXPECT_FALSE(module->isNewThemePanelRunning());
        EXPECT_EQ(shown, "") << "the panel opens empty";
        EXPECT_EQ(module->currentTheme(), c.current);
        EXPECT_EQ(module->userThemes(), c.user);
        EXPECT_NE(popup->cell().shownTitle().find(": " + c.current.value_or("")), std::string::npos)
            << popup->cell().shownTitle();
    }
    module->loadThemes();
    EXPECT_EQ(module->userThemes(), (std::vector<std::string>{"Mine", "Travel"})) << "written to the user file";
    // Remove from the pop-up: only a user theme offers it.
    choose("Travel");
    choose("Remove Theme");
    EXPECT_FALSE(module->currentTheme());
    EXPECT_EQ(module->userThemes(), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(popup->menu()->itemWithTitle("Remove Theme"), nullptr);
}

} // namespace

namespace {

TEST(QVLibraryDividerTest, TheDividerKeepsFiveCategoryRowsRoomForTheViewsAndCatchesAtThreeIconRows)
{
    // The icon view's limits follow from these numbers. The top limit is 5 × 18 + 1 = 91. The
    // bottom limit for one row is 500 - 100 - 3 = 397, and the catch for three rows lies at 500 -
    // 300 - 3 = 197.
    QVLibraryModule::DividerMeasures icons;
    icons.height = 500;
    icons.thickness = 1;
    icons.categoryCellHeight = 18;
    icons.iconCellHeight = 100;
    // Copied from the icon measures, so height, thickness and category rows are the same. The icon
    // height stays set but has no effect in list mode: the lower limit is 500 - (17 + 3 × 19 + 15)
    // - 3 = 408 and not 397.
    QVLibraryModule::DividerMeasures list = icons;
    list.listView = true;
    list.listHeaderHeight = 17;
    list.listRowHeight = 19;
    list.listScrollerHeight = 15;
    struct Case {
        const QVLibraryModule::DividerMeasures* m;
        double proposed;
        double position;
    };
    // The catch reaches less than 15 to either side of 197: 183 and 211.9 are pulled in, while 182
    // and 212, exactly 15 away, are left alone. Outside it, positions are rounded to whole
    // numbers, 300.4 down to 300 and 300.5 up to 301, and both limits win over the proposed value.
    const Case cases[] = {
        {&icons, 50, 91},   // five category rows and the divider
        {&icons, 182, 182}, // just outside the catch
        {&icons, 183, 197}, // caught: room for three rows of icons
        {&icons, 211.9, 197},
        {&icons, 212, 212},
        {&icons, 300.4, 300},
        {&icons, 300.5, 301},
        {&icons, 450, 397}, // one row of icons stays
        {&list, 190, 190},  // no catch in the list
        {&list, 450, 408},  // header, three rows, the scroller
        {&list, 10, 91},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVLibraryModule::constrainDividerPosition(c.proposed, *c.m), c.position)
            << c.proposed << (c.m->listView ? " list" : " icons");
}

/// An entry that records how its description is set.
class QVDescribedTestEntry : public QVLibraryEntry {
public:
    QVDescribedTestEntry() : QVLibraryEntry(nullptr, "Described") { setDisplayName("Described Item"); }
    // Keeps the caller's modifyFile flag for the test but hands false to the base class, so the
    // text is stored in the entry while no file is written.
    bool setDescription(const std::string& text, bool modifyFile) override
    {
        writes.push_back(modifyFile);
        return QVLibraryEntry::setDescription(text, false);
    }
    // Makes the description the pane's second line, so an edit can be seen there.
    std::string getDescriptionLine2() override { return getDescription(); }
    std::vector<bool> writes;
};

TEST_F(QVLibraryPreviewPaneTest, TheDescriptionPanelWritesTheEditedTextAndThePaneShowsItsLines)
{
    QVDescribedTestEntry entry;
    entry.setDescription("old text", false);
    // Setting the starting text was itself recorded; without this the first case would find one
    // write too many.
    entry.writes.clear();
    module->showEntryPreview(&entry, false);
    struct Case {
        bool ok;
        std::string description;
    };
    // Cancel comes first, so the old text is still there for the second case to find in the field.
    // The list of writes is not cleared in between: Cancel must add nothing, and OK exactly one
    // write that asks for the file to be changed.
    for (const Case& c : {Case{false, "old text"}, Case{true, "First line\nSecond line"}}) {
        SCOPED_TRACE(c.ok);
        std::string title, shown;
        // The command below does not return until the panel is closed, so the block that fills in
        // and closes the panel has to be waiting in the loop beforehand.
        loop.post([&] {
            ASSERT_TRUE(module->isDescriptionPanelRunning());
            EXPECT_EQ(module->descriptionEntry(), &entry);
            title = module->descriptionPanel()->title();
            shown = module->descriptionTextField()->stringValue();
            module->descriptionTextField()->setStringValue("First line\nSecond line");
            if (c.ok)
                module->descriptionPanelOK();
            else
                module->descriptionPanelCancel();
        });
        // Through the context menu's command, with the entry as the item's object.
        ui::MenuItem item("Edit", "editDescription:");
        item.setRepresentedObject(&entry);
        EXPECT_TRUE(module->performLibraryCommand("editDescription:", &item));
        EXPECT_FALSE(module->isDescriptionPanelRunning());
        // The panel holds its entry while it runs and lets it go on closing, which is why the
        // entry is compared inside the posted block.
        EXPECT_EQ(module->descriptionEntry(), nullptr);
        EXPECT_EQ(title, "Described Item");
        EXPECT_EQ(shown, "old text");
        EXPECT_EQ(entry.getDescription(), c.description);
        EXPECT_EQ(entry.writes, c.ok ? std::vector<bool>{true} : std::vector<bool>{});
    }
    EXPECT_EQ(module->previewLine(1), entry.getDescriptionLine1());
    // showEntryPreview was not called again after the edit, so the module itself has refreshed the
    // line for the entry it is showing.
    EXPECT_EQ(module->previewLine(2), "First line\nSecond line");

    // The panel is a dialog's panel with the keyboard in its field: what is
    // typed there is written when OK is pressed while still typing.
    bool keyboard = false, dialog = false;
    loop.post([&] {
        ui::Window* panel = module->descriptionPanel();
        dialog = dynamic_cast<WGPanel*>(panel) != nullptr && panel->isPanel();
        // The field is converted to its Responder base before the comparison, so both sides are
        // pointers to the same kind of object.
        keyboard = panel->firstResponder() == static_cast<ui::Responder*>(&*module->descriptionTextField());
        // Sent as key events to the panel and not with setStringValue, so the letters go through
        // the field that has the keyboard. The result is "New" alone, which means the first letter
        // replaced the two lines the field opened with.
        for (const char* typed : {"N", "e", "w"}) {
            ui::Event e;
            e.type = ui::EventType::keyDown;
            e.characters = e.charactersIgnoringModifiers = typed;
            panel->sendEvent(e);
        }
        // The field is still being edited at this point. OK has to take over the text typed so far
        // before it reads the field, or the old description would be written back.
        module->descriptionPanelOK();
    });
    ui::MenuItem again("Edit", "editDescription:");
    again.setRepresentedObject(&entry);
    EXPECT_TRUE(module->performLibraryCommand("editDescription:", &again));
    EXPECT_TRUE(dialog);
    EXPECT_TRUE(keyboard) << "the field has the keyboard";
    EXPECT_EQ(entry.getDescription(), "New");
}

TEST_F(QVLibraryPreviewPaneTest, TheMusicColumnsComeAndGoAndNameKeepsItsWidth)
{
    WGOutlineView& list = *module->outlineView();
    // Reads the column identifiers afresh on each call, in display order, so the checks cover both
    // which columns there are and where the added ones go.
    auto identifiers = [&list] {
        std::vector<std::string> ids;
        for (const auto& column : list.tableColumns())
            ids.push_back(column->identifier());
        return ids;
    };
    const std::vector<std::string> plain = identifiers();
    ASSERT_EQ(plain, (std::vector<std::string>{"Name", "Date", "Size", "Duration"}));
    module->hideTunevaultColumns(); // nothing to take away
    EXPECT_EQ(identifiers(), plain);
    module->showTunevaultColumns();
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"Name", "Date", "Size", "Duration", "Artist", "Album"}));
    module->showTunevaultColumns(); // once only
    EXPECT_EQ(identifiers().size(), 6u);
    // This width is set while the music columns are shown. It has to survive hiding them and the
    // change to 150 made in between, and return when they are shown again.
    list.tableColumnWithIdentifier("Name")->setWidth(201);
    // Size is not one of the columns taken away, yet hiding them resets the sort to Name
    // ascending. Both the column and the direction are set to something else first, so that the
    // reset can be seen.
    module->setSortIsDescending(true);
    module->setSortColumn("Size");
    module->hideTunevaultColumns();
    EXPECT_EQ(identifiers(), plain);
    EXPECT_EQ(module->sortColumn(), "Name");
    EXPECT_FALSE(module->sortIsDescending());
    list.tableColumnWithIdentifier("Name")->setWidth(150);
    module->showTunevaultColumns();
    EXPECT_DOUBLE_EQ(list.tableColumnWithIdentifier("Name")->width(), 201);
}

TEST_F(QVLibraryPreviewPaneTest, TheMusicCategoryShowsTheMusicColumnsAndOtherCategoriesHideThem)
{
    module->show(nullptr);
    WGOutlineView& list = *module->outlineView();
    // Both columns have to be there for a yes. The column count checked beside it catches the case
    // where one of the two stays behind.
    auto shown = [&list] { return list.tableColumnWithIdentifier("Artist") && list.tableColumnWithIdentifier("Album"); };
    struct Case {
        const char* category;
        bool music;
    };
    // Music comes up twice, so the columns are added again after a removal, and the list ends on
    // another category to check the sort that is left behind.
    for (const Case& c : {Case{"Music", true}, Case{"Content", false}, Case{"Music", true}, Case{"Behaviors", false}}) {
        ASSERT_TRUE(module->showCategory(c.category)) << c.category;
        EXPECT_EQ(shown(), c.music) << c.category;
        EXPECT_EQ(list.tableColumns().size(), c.music ? 6u : 4u) << c.category;
    }
    EXPECT_EQ(module->sortColumn(), "Name") << "leaving the music columns sorts by name";
}


/// The commands of a menu's items, "-" for a separator (a submenu's item
/// has none).
std::vector<std::string> libraryMenuCommands(const ui::Menu* menu)
{
    // A null menu gives an empty list, so a comparison with the expected commands fails in a
    // readable way instead of crashing.
    std::vector<std::string> commands;
    if (menu)
        for (const auto& item : menu->items())
            commands.push_back(item->isSeparator() ? "-" : item->command());
    return commands;
}

QVLibraryEntry* libraryEntryAt(QVLibraryModule& module, const std::string& path)
{
    // The path is followed from the root by folder names as they are on disk, "Content.localized"
    // and not the shown name "Content". The result is null when there is no such entry, which the
    // tests check before they use it.
    return QVLibraryModuleBase::getEntryForPath(path, module.getRootEntry(), false);
}

TEST_F(QVLibraryPreviewPaneTest, TheContextMenuFollowsKindsThemesReadOnlyFilesAndOpenProjects)
{
    // The bundle spells the theme "Calm" while one of the files below says "calm", so the menu has
    // to compare them without case and show the listed spelling.
    temp.write("bundle/themes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
                                "<string>Calm</string><string>Sports</string></array></plist>\n");
    module->loadThemes();
    const std::string content = temp / "user/Content.localized";
    temp.write("user/Content.localized/Quiet.plxl", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                    "<qvml version=\"5.10\">\n\t<theme>calm</theme>\n</qvml>\n");
    temp.write("user/Content.localized/Match.plxl", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                    "<qvml version=\"5.10\">\n\t<theme>Sports</theme>\n</qvml>\n");
    temp.write("user/Content.localized/Open.plxn", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                   "<qvml version=\"5.10\">\n\t<scene>\n\t</scene>\n</qvml>\n");
    // The files were written after the tree was built, so the folder is read again and its
    // contents forced in before anything looks for them.
    module->reReadDirectoryContents(*libraryEntryAt(*module, "Content.localized"));
    libraryEntryAt(*module, "Content.localized")->forceReadOfContents();
    module->setTopEntryByPath("Content", true);
    // Cast because the media facts set further down belong to file entries and not to the general
    // entry class.
    auto* tall = dynamic_cast<QVFileSystemLibEntry*>(libraryEntryAt(*module, "Content.localized/Stills/Tall.png"));
    ASSERT_NE(tall, nullptr);
    ASSERT_NE(libraryEntryAt(*module, "Content.localized/Open.plxn"), nullptr);
    EXPECT_TRUE(libraryEntryAt(*module, "Content.localized/Open.plxn")->getFlags() & QVLibraryEntry::kDocumentFile);
    const std::string openProject = content + "/Open.plxn";
    // The check is installed for the whole class and refers to a local string of this test. It is
    // taken out again at the end, before that string is gone.
    QVLibraryEntry::setOpenDocumentCheck([&](const std::string& path) { return path == openProject; });

    // The empty command is the theme item, which has a submenu and no command of its own.
    const std::vector<std::string> editable{"showInFinder:", "-", "editDescription:", "renameEntry:", "", "-",
                                            "moveToTrash:"};
    struct Case {
        const char* what;
        std::vector<const char*> selection;
        std::uint32_t frames; // of Tall.png; 0 leaves its facts unread
        std::vector<std::string> commands;
        const char* checkedTheme; // in the theme submenu, or none
    };
    // The same picture file serves as still and as movie: its frame count, 1 or 250, decides
    // between the two open commands. Two selected entries lose the commands meant for one,
    // renaming and describing. A read-only file keeps just the commands that change nothing, and
    // an open project can be renamed but not moved to the Trash. Entries of different themes leave
    // the submenu without a check mark.
    const Case cases[] = {
        {"a still", {"Content.localized/Stills/Tall.png"}, 1,
         {"showInViewer:", "openInPreview:", "showInFinder:", "-", "renameEntry:", "-", "moveToTrash:"}, nullptr},
        {"a movie", {"Content.localized/Stills/Tall.png"}, 250,
         {"showInViewer:", "openInQuickTime:", "showInFinder:", "-", "renameEntry:", "-", "moveToTrash:"}, nullptr},
        {"a library object", {"Content.localized/Match.plxl"}, 0, editable, "Sports"},
        {"themes differing in case", {"Content.localized/Described.plxl", "Content.localized/Quiet.plxl"}, 0,
         {"showInFinder:", "-", "", "moveToTrash:"}, "Calm"},
        {"different themes", {"Content.localized/Described.plxl", "Content.localized/Match.plxl"}, 0,
         {"showInFinder:", "-", "", "moveToTrash:"}, nullptr},
        {"a read-only file", {"Content.localized/Bundled.txt"}, 0,
         {"showInViewer:", "openInQuickTime:", "showInFinder:"}, nullptr},
        {"an open project", {"Content.localized/Open.plxn"}, 0,
         {"showInFinder:", "-", "editDescription:", "renameEntry:", ""}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.frames) {
            tall->setMediaFacts(40, 80, c.frames > 1 ? 25 : 0, c.frames);
        }
        // Selections add up, so the one from the case before is cleared first. The count checked
        // after the loop shows that each path selected one entry and nothing was left over.
        module->deselectAll();
        for (const char* path : c.selection) {
            QVLibraryEntry* entry = libraryEntryAt(*module, path);
            ASSERT_NE(entry, nullptr) << path;
            entry->select();
        }
        ASSERT_EQ(module->getSelectedEntries().size(), c.selection.size());
        const std::shared_ptr<ui::Menu> menu = module->menuForSelection(module->commandTarget());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(libraryMenuCommands(menu.get()), c.commands);
        for (const auto& item : menu->items()) {
            if (!item->submenu()) {
                continue;
            }
            // All checked titles are collected, not just the first, so a second check mark would
            // make the comparison fail too.
            std::vector<std::string> checked;
            for (const auto& theme : item->submenu()->items())
                if (theme->state() == ui::ControlState::on)
                    checked.push_back(theme->title());
            EXPECT_EQ(checked, c.checkedTheme ? std::vector<std::string>{c.checkedTheme} : std::vector<std::string>{});
        }
    }
    QVLibraryEntry::setOpenDocumentCheck(nullptr);
}

TEST_F(QVLibraryPreviewPaneTest, TheContextMenusEditDescriptionReachesThePanelThroughTheViewItIsSentTo)
{
    module->setTopEntryByPath("Content", true);
    module->deselectAll();
    QVLibraryEntry* described = libraryEntryAt(*module, "Content.localized/Described.plxl");
    ASSERT_NE(described, nullptr);
    described->select();
    const std::shared_ptr<ui::Menu> menu = module->menuForSelection(module->commandTarget());
    ASSERT_NE(menu, nullptr);
    // The item belongs to the menu, which the shared pointer above keeps alive until the test
    // ends.
    ui::MenuItem* edit = nullptr;
    for (const auto& item : menu->items())
        if (item->command() == "editDescription:")
            edit = item.get();
    ASSERT_NE(edit, nullptr);
    // As the window sends a chosen item: to its target, enabled by it.
    ASSERT_NE(edit->target(), nullptr);
    // Validation comes before sending, as it does for a real menu: a target that does not enable
    // the command would leave the item grey and out of reach.
    EXPECT_TRUE(application.validateAction(edit->command(), edit->target(), edit));
    std::string title;
    // Filled in while the panel runs, since the module forgets the entry when the panel closes and
    // it could not be asked for afterwards.
    QVLibraryEntry* edited = nullptr;
    loop.post([&] {
        ASSERT_TRUE(module->isDescriptionPanelRunning());
        title = module->descriptionPanel()->title();
        edited = module->descriptionEntry();
        module->descriptionPanelCancel();
    });
    EXPECT_TRUE(application.sendAction(edit->command(), edit->target(), edit));
    EXPECT_EQ(edited, described);
    EXPECT_EQ(title, described->getDisplayName());
    EXPECT_FALSE(module->isDescriptionPanelRunning());
}

TEST_F(QVLibraryPreviewPaneTest, RenamingAndTrashingTellEveryLibraryToLookAtItsFoldersAgain)
{
    // A second library, as another window's, listening for the notice.
    QVLibraryModule other;
    // The second library uses the same defaults and builds its own tree with its own entries. It
    // listens for the activation notice once its view is installed and shown, which is checked
    // before anything depends on it.
    other.setDefaults(defaults.get());
    other.buildTree();
    ui::View parent(ui::Rect(0, 0, 400, 700));
    other.view()->setFrame(ui::Rect(0, 0, 400, 700));
    other.installView(parent);
    other.show(nullptr);
    ASSERT_TRUE(other.observesActivation());
    int notices = 0;
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    // Listens for the same notice as the second library and counts it. The notice has to carry no
    // object, which is how it is told apart here from one sent by an application.
    const auto token = center.addObserver(ui::Application::kDidBecomeActive, nullptr,
                                          [&](const rt::Notification& note) {
                                              EXPECT_EQ(note.object, nullptr);
                                              ++notices;
                                          });
    // The other library's folder counts as changed whenever it looks.
    auto stale = [&] { libraryEntryAt(other, "Content.localized")->dirty(); };
    // Looks the folder up again each time and keeps no pointer to it, because a notice may make
    // the other library read its tree anew.
    auto otherHas = [&](const char* name) {
        QVLibraryEntry* folder = libraryEntryAt(other, "Content.localized");
        return folder && folder->findDescendant(name, false, 0) != nullptr;
    };
    ASSERT_TRUE(otherHas("readme.rtf"));

    // A rename in the list: the notice follows once the edit is over.
    QVLibraryEntry* readme = libraryEntryAt(*module, "Content.localized/readme.rtf");
    ASSERT_NE(readme, nullptr);
    EXPECT_TRUE(module->renameEntryTo(*readme, "renamed.rtf"));
    EXPECT_TRUE(std::filesystem::exists(temp / "user/Content.localized/renamed.rtf"));
    // The rename has already happened on disk, but the notice is put off to the loop. Sent at
    // once, it could make libraries rebuild their lists while the edit of the row is still going
    // on.
    EXPECT_EQ(notices, 0) << "not inside the edit";
    stale();
    loop.runUntilIdle();
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(otherHas("renamed.rtf"));
    EXPECT_FALSE(otherHas("readme.rtf"));

    // Moving the selection to the Trash.
    rt::FreedesktopTrash trash(temp / "Trash");
    rt::TrashScope trashScope(trash);
    module->setTopEntryByPath("Content", true);
    module->deselectAll();
    QVLibraryEntry* notes = libraryEntryAt(*module, "Content.localized/notes.txt");
    ASSERT_NE(notes, nullptr);
    notes->select();
    stale();
    ASSERT_TRUE(otherHas("notes.txt"));
    EXPECT_TRUE(module->deleteSelected());
    EXPECT_FALSE(std::filesystem::exists(temp / "user/Content.localized/notes.txt"));
    // The loop was not run in between: unlike the rename, moving to the Trash sends its notice
    // before deleteSelected returns.
    EXPECT_EQ(notices, 2);
    EXPECT_FALSE(otherHas("notes.txt")) << "the other library no longer lists the trashed file";
    // The observer refers to the local counter, and the second module's view sits in a local
    // parent. Both ties are undone here, while everything they point to still exists.
    center.removeObserver(token);
    other.removeView();
}

// A pinch over the icon view resizes the icons by half its magnification
// on the slider's scale, and the footer's slider follows; its two end
// buttons give the smallest and the largest icons and move it to its ends.
TEST_F(QVLibraryPreviewPaneTest, APinchOverTheIconsAndTheSlidersEndButtonsMoveTheSliderAndTheIconSize)
{
    module->setThumbnailSize(64);
    // The argument is not the mode that getViewMode returns: 0 switches to the icons, reported as
    // mode 1. The call with 1 near the end switches to the list.
    module->changeViewMode(0);
    ASSERT_EQ(module->getViewMode(), 1);
    QVLibraryThumbnailScrollView* icons = module->thumbnailScrollView();
    ASSERT_NE(icons, nullptr);
    ASSERT_EQ(icons->window(), &window);
    QVListContentsViews* footer = module->contentsViews();
    ASSERT_NE(footer, nullptr);
    // The slider runs from 0 to 1 and shows the size's place on it.
    EXPECT_DOUBLE_EQ(footer->zoomSlider->minValue(), 0);
    EXPECT_DOUBLE_EQ(footer->zoomSlider->maxValue(), 1);
    // Setting the value moves the slider, and its action is then called by hand as a drag would
    // do. Sizes run from 32 to 128, so the middle is 32 + 0.5 × 96 = 80.
    footer->zoomSlider->setDoubleValue(0.5);
    ASSERT_TRUE(footer->zoomSlider->action());
    footer->zoomSlider->action()(*footer->zoomSlider);
    EXPECT_EQ(module->getThumbnailSize(), 80) << "the slider's middle";
    module->setThumbnailSize(64);
    // The gesture goes to the window, which finds the view under it, so the centre of the icon
    // view is worked out in window coordinates.
    const ui::Rect r = icons->convertRectToWindow(icons->bounds());
    ui::Event pinch;
    pinch.locationInWindow = ui::Point{r.minX() + r.width() / 2, r.minY() + r.height() / 2};
    // Each pinch starts from the size the one before has left. From 1/3, +0.5 gives 7/12 and 32 +
    // 56 = 88; then -0.25 takes off 1/8, giving 11/24 and 32 + 44 = 76. The pinches of 4 and -9
    // would overshoot and stop at the ends, 128 and 32.
    struct Case {
        double magnification;
        int size;
        double slider;
    };
    // 64 stands at 1/3 of the slider: +0.5 moves it by 0.25.
    for (const Case& c : {Case{0.5, 88, 7.0 / 12}, Case{-0.25, 76, 11.0 / 24}, Case{4, 128, 1}, Case{-9, 32, 0}}) {
        SCOPED_TRACE(c.magnification);
        pinch.magnification = c.magnification;
        EXPECT_TRUE(ui::sendGestureEvent(window, ui::GestureType::magnify, pinch));
        EXPECT_EQ(module->getThumbnailSize(), c.size);
        EXPECT_NEAR(footer->zoomSlider->doubleValue(), c.slider, 1e-9);
    }
    footer->zoomMaxButton->sendAction();
    EXPECT_EQ(module->getThumbnailSize(), 128);
    EXPECT_DOUBLE_EQ(footer->zoomSlider->doubleValue(), 1);
    footer->zoomMinButton->sendAction();
    EXPECT_EQ(module->getThumbnailSize(), 32);
    EXPECT_DOUBLE_EQ(footer->zoomSlider->doubleValue(), 0);
    // In the list there are no icons to resize.
    module->changeViewMode(1);
    // The same pinch that enlarged the icons before. In the list the size has to stay at 32, so a
    // later return to the icons finds it unchanged.
    pinch.magnification = 0.5;
    ui::sendGestureEvent(window, ui::GestureType::magnify, pinch);
    EXPECT_EQ(module->getThumbnailSize(), 32);
}

// A change found in the library's folders rebuilds the favourites menu of
// the menu bar and tells of the library's new contents.
TEST_F(QVLibraryPreviewPaneTest, AChangeFoundInTheFoldersRebuildsTheFavouritesMenuAndTellsOfIt)
{
    // The favourites are placed in a submenu of the application's menu bar, so the menu bar has to
    // exist before buildFavoritesMenu is called.
    application.setMainMenu(QVMakeMainMenu());
    // A folder shown (without one the tree's build tells of the contents too).
    module->setTopEntryByPath("Content", true);
    ASSERT_NE(module->getTopEntry(), nullptr);
    QVLibraryEntry* favourites = libraryEntryAt(*module, "Favorites Menu.localized");
    ASSERT_NE(favourites, nullptr);
    favourites->numberOfDescendants(); // read, as the views read it
    module->buildFavoritesMenu();
    ui::MenuItem* holder = application.mainMenu()->itemWithTag(QVLibraryModule::kFavoritesMenuTag);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->submenu(), nullptr);
    // The starting count matters: the folder is still empty, so the separator and the file found
    // further down must both come from the rebuild.
    EXPECT_EQ(holder->submenu()->items().size(), 1u) << "the menu bar's own item only";
    int told = 0;
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    const auto token =
        center.addObserver(QVLibraryContentsChangedNotification, nullptr, [&](const rt::Notification&) { ++told; });

    const std::string folder = temp / "user/Favorites Menu.localized";
    // The stream is a temporary and is closed at the end of this statement, so the file is
    // complete before the folder is looked at.
    std::ofstream(folder + "/notes.txt") << "favourite";
    // The folder's date is moved on by 10 s. The file may have been added within the same clock
    // step as the last reading, and the folder would then look unchanged.
    std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) + std::chrono::seconds(10));
    module->didModifyEntries();
    EXPECT_EQ(told, 1);
    std::vector<std::string> titles;
    for (const auto& item : holder->submenu()->items())
        titles.push_back(item->isSeparator() ? "-" : item->title());
    // The menu bar's own item stays first, followed by a separator and the new file. The rebuild
    // therefore replaces what comes after that item and leaves the item in place.
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[1], "-");
    EXPECT_EQ(titles[2], "notes.txt");
    // Nothing changed: nothing rebuilt, nothing told.
    module->didModifyEntries();
    EXPECT_EQ(told, 1);
    center.removeObserver(token);
}

} // namespace

namespace {

// Opening a file in the media viewer cancels a preview start still waiting
// after the selection; library objects, folders and entries that are no
// files open nothing and leave it waiting.
TEST_F(QVLibraryPreviewPaneTest, TheViewerOpensAFileAndCancelsThePreviewWaitingToStart)
{
    auto at = [this](const std::string& path) {
        return QVLibraryModuleBase::getEntryForPath(path, module->getRootEntry(), false);
    };
    QVLibraryEntry* still = at("Content.localized/Stills/Tall.png");
    QVLibraryEntry* object = at("Content.localized/Logo.plxl");
    QVLibraryEntry* folder = at("Content.localized/Stills");
    ASSERT_NE(still, nullptr);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(folder, nullptr);
    QVPreviewTestEntry entry(2, 1, movie);
    // Counts the open viewers that show this path. A count and not a yes or no, so that a second
    // window for the same file would be noticed.
    const auto viewersOf = [](const std::string& path) {
        int n = 0;
        for (QVFootageViewerWindow* viewer : QVFootageViewerWindow::activeViewers())
            if (viewer->getURL().getPath().toUTF8() == path)
                ++n;
        return n;
    };
    // The cast gives the three pointers one common type, which the list in the loop needs. Each
    // turn shows the preview again, so a start is waiting anew when the viewer is asked for.
    for (QVLibraryEntry* none : {static_cast<QVLibraryEntry*>(&entry), object, folder}) {
        module->showEntryPreview(&entry, false);
        ASSERT_TRUE(module->hasDelayedPreviewStart());
        module->showEntryInViewer(none);
        EXPECT_TRUE(module->hasDelayedPreviewStart()) << none->getName();
        EXPECT_EQ(viewersOf(none->getAbsolutePath(true).value_or("")), 0) << none->getName();
        // Cancels the start by hand, so the next turn's check for a waiting start sees its own and
        // not one left from this turn.
        module->abortDelayedPreviewPlaying();
    }
    module->showEntryPreview(&entry, false);
    ASSERT_TRUE(module->hasDelayedPreviewStart());
    module->showEntryInViewer(still);
    EXPECT_FALSE(module->hasDelayedPreviewStart());
    // 0.5 s is past the 0.3 s delay, so a start that was merely hidden from hasDelayedPreviewStart
    // would show up here as playback.
    loop.advance(0.5);
    EXPECT_FALSE(player().isPlaying()) << "the preview did not start";
    const std::string path = still->getAbsolutePath(true).value_or("");
    EXPECT_EQ(viewersOf(path), 1);
    for (QVFootageViewerWindow* viewer : QVFootageViewerWindow::activeViewers())
        if (viewer->getURL().getPath().toUTF8() == path)
            viewer->windowWillClose();
    // Closing takes the viewer off the list of active viewers, which all tests in the process
    // share, so none stays behind for the next one.
    EXPECT_EQ(viewersOf(path), 0);
}

} // namespace
