// The waveform behind the curve editor's curves, offscreen: a sound made
// here (one second of a 1 kHz tone, one second of silence) imported into a
// new project, the editor's audio switched on. With nothing selected it
// shows the master's mix; choosing the track from the pop-up shows the
// track; the no-audio item hides it. Drawn against its golden, and checked
// apart from the golden: tall over the tone, flat over the silence, one
// column per point of the view; the scene's markers are drawn over it in
// their light colours.

#include "support/GoldenImage.h"
#include "support/InstalledApp.h"
#include "support/WavFile.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Audio/QVAudioWaveform.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/UI/QVYtCurveEditorAudioDelegate.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/Channels/QVChannelSceneNode.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <widgetry/WGPopUpButton.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace curveeditorwaveform_test {

const std::string kCurveWaveGoldenDir = std::string(PLEXA_TEST_DATA_DIR "/Talvex/UI/");
constexpr double kViewWidth = 400;
constexpr double kViewHeight = 160;

/// One 16-bit mono second of a 1 kHz sine at half scale, then one of
/// silence, at 48 kHz.
void writeCurveToneAndSilence(const std::string& path)
{
    constexpr int kRate = 48000;
    std::vector<std::int16_t> samples(2 * kRate, 0);
    for (int k = 0; k < kRate; ++k)
        samples[static_cast<std::size_t>(k)] =
            static_cast<std::int16_t>(std::lround(16383.0 * std::sin(2.0 * M_PI * 1000.0 * k / kRate)));
    plexa::test::writeWav(path, kRate, 1, samples);
}

class CurveEditorWaveformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        // A folder of this run's own: runs side by side never read a sound
        // another is writing.
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-curve-waveform-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        const std::string wav = (std::filesystem::path(folder) / "tone-and-silence.wav").string();
        writeCurveToneAndSilence(wav);
        document = std::make_unique<QVObjCDocument>();
        QVDocument& d = *document->getDocument();
        app.setCurrentDoc(&d);
        d.import({wav}, nullptr, KWVector2<float>(0.0f, 0.0f), true,
                 QVDocument::kImportVisualAndAudio | QVDocument::kImportNoSequenceSearch, kCMTimeZero, nullptr);
        scene = d.getScene();
        for (auto it = scene->begin_t<QVAudioTrack>(); it != scene->end_t<QVAudioTrack>(); ++it)
            if (*it && !track)
                track = *it;
        ASSERT_NE(track, nullptr) << "the sound was imported as a track";
        scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)));
        scene->clearSelection();
        // The jobs need a render manager, as in a window.
        if (!scene->getRenderManager())
            scene->setRenderManager(new QVRenderManager(scene));
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, kViewWidth, kViewHeight));
        delegate = std::make_unique<QVYtCurveEditorAppDelegate>(&d);
        controller = std::make_unique<QVYtCurveEditorCtrl>(delegate.get());
        view = std::make_shared<QVYtCurveEditorView>(ui::Rect(0, 0, kViewWidth, kViewHeight));
        window->contentView()->addSubview(view);
        controller->setView(view.get());
        controller->setUp();
        view->setDisplayRange(KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)));
        audio = controller->audioDelegate();
    }
    void TearDown() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        if (controller)
            controller->setView(nullptr);
        if (view)
            view->setController(nullptr);
        window.reset();
        view.reset();
        controller.reset();
        delegate.reset();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        app.setCurrentDoc(nullptr);
        document.reset();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    /// Draws until a drawing starts no build, the jobs have all reported and
    /// the main loop has taken what they handed over; the last drawing.
    ui::Image drawUntilBuilt(int rounds = 100)
    {
        ui::Image drawn;
        for (int i = 0; i < rounds; ++i) {
            const bool due = view->audioWaveform()->isRebuildDue();
            drawn = ui::offscreen::renderToImage(*window);
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            if (!due && !view->audioWaveform()->isRebuildDue() && view->audioWaveform()->getWaveBuffer())
                return ui::offscreen::renderToImage(*window);
        }
        ADD_FAILURE() << "no waveform after " << rounds << " drawings";
        return drawn;
    }

    /// Rows of column x where the waveform's green lies over the background.
    static int greenRows(const ui::Image& image, int x)
    {
        int rows = 0;
        for (int y = 0; y < image.pixelHeight(); ++y) {
            const std::uint8_t* p = image.row(y) + 4 * x;
            if (p[1] > p[0] + 15 && p[1] > p[2] + 8)
                ++rows;
        }
        return rows;
    }
    static std::shared_ptr<KWBitmap> bitmapOf(const ui::Image& image)
    {
        auto bitmap = std::make_shared<KWBitmap>(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8,
                                                 KWColorSpaceCache::sRGB());
        for (int y = 0; y < image.pixelHeight(); ++y)
            std::copy_n(image.row(y), 4 * image.pixelWidth(), bitmap->getRowAddress(y));
        return bitmap;
    }
    ui::MenuItem* itemTagged(long tag)
    {
        ui::Menu* menu = audio->getAudioTrackMenu();
        if (!menu)
            return nullptr;
        for (const std::shared_ptr<ui::MenuItem>& item : menu->items())
            if (!item->isSeparator() && !item->command().empty() && item->tag() == tag)
                return item.get();
        return nullptr;
    }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::Log::Sink sink;
    std::unique_ptr<QVObjCDocument> document;
    /// This run's folder of the sound (removed at the end).
    std::string folder;
    QVScene* scene = nullptr;
    QVAudioTrack* track = nullptr;
    std::unique_ptr<ui::Window> window;
    std::unique_ptr<QVYtCurveEditorAppDelegate> delegate;
    std::unique_ptr<QVYtCurveEditorCtrl> controller;
    std::shared_ptr<QVYtCurveEditorView> view;
    QVYtCurveEditorAudioDelegate* audio = nullptr;
};

TEST_F(CurveEditorWaveformTest, TheMastersWaveformLiesBehindTheCurvesTallOverTheToneAndFlatOverTheSilence)
{
    const ui::Image before = ui::offscreen::renderToImage(*window);
    EXPECT_EQ(greenRows(before, 100), 0) << "no waveform while audio is off";

    controller->showHideAudio(true);
    ASSERT_NE(audio->getMasterTrackID(), 0u);
    EXPECT_EQ(audio->getCurrAudioTrackID(), audio->getMasterTrackID()) << "nothing selected: the master's mix";
    const ui::Image drawn = drawUntilBuilt();

    // One column per point; x = seconds × 200 points per second.
    const std::shared_ptr<const QVAudioWaveformData> data = view->audioWaveform()->getWaveBuffer();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->getColumns(), static_cast<std::uint32_t>(kViewWidth));
    const int tone = greenRows(drawn, 100), silence = greenRows(drawn, 300);
    EXPECT_GT(tone, 20) << "the tone's band";
    EXPECT_LE(silence, 2) << "the silence's line";
    plexa::test::expectGoldenImage(bitmapOf(drawn), kCurveWaveGoldenDir + "curve-waveform-tone.png",
                                   "the curve view's master waveform");
}

TEST_F(CurveEditorWaveformTest, TheTrackChosenInThePopUpIsShownAndNoAudioHidesTheWaveform)
{
    controller->showHideAudio(true);
    drawUntilBuilt();
    // The track from the pop-up: a build of its own.
    ui::MenuItem* trackItem = itemTagged(static_cast<long>(track->getObjectID()));
    ASSERT_NE(trackItem, nullptr);
    audio->menuSetTrackID(trackItem);
    EXPECT_EQ(audio->getCurrTrackID(), track->getObjectID());
    EXPECT_TRUE(view->audioWaveform()->isRebuildDue()) << "another track is built again";
    const ui::Image shown = drawUntilBuilt();
    EXPECT_GT(greenRows(shown, 100), 20);
    EXPECT_LE(greenRows(shown, 300), 2);

    // No audio: nothing drawn, the switch off in the project.
    ui::MenuItem* none = itemTagged(QVYtCurveEditorAudioDelegate::kNoAudioTag);
    ASSERT_NE(none, nullptr);
    audio->hideAudio(none);
    EXPECT_FALSE(view->showAudio());
    const ui::Image hidden = ui::offscreen::renderToImage(*window);
    EXPECT_EQ(greenRows(hidden, 100), 0);
}

TEST_F(CurveEditorWaveformTest, ARangeChangeBuildsTheWaveformForTheNewRange)
{
    controller->showHideAudio(true);
    drawUntilBuilt();
    // Half a second from 0.25 s: the tone over the whole view.
    view->setDisplayRange(KWTimeRange(CMTimeMake(1, 4), CMTimeMake(1, 2)));
    controller->notify(0x1000);
    EXPECT_TRUE(view->audioWaveform()->isRebuildDue());
    const ui::Image zoomed = drawUntilBuilt();
    EXPECT_GT(greenRows(zoomed, 50), 20);
    EXPECT_GT(greenRows(zoomed, 350), 20) << "0.6875 s is still the tone";
}

TEST_F(CurveEditorWaveformTest, TheAudioPopUpShowsTheTrackMenuAndItsChoicesSwitchTheWaveform)
{
    auto button = std::make_shared<WGPopUpButton>(ui::Rect(0, 0, 160, 16));
    controller->setWaveformListButton(button);
    ASSERT_EQ(button->menu(), audio->audioTrackMenu()) << "the track menu";
    // Off: the no-audio item selected; the face, the master, the track, a
    // separator and no audio.
    ASSERT_EQ(button->numberOfItems(), 5);
    ASSERT_NE(button->itemAtIndex(button->indexOfSelectedItem()), nullptr);
    EXPECT_EQ(button->itemAtIndex(button->indexOfSelectedItem())->tag(), QVYtCurveEditorAudioDelegate::kNoAudioTag);

    // Choosing the track: shown, its item selected.
    int trackIndex = -1;
    for (int i = 0; i < button->numberOfItems(); ++i)
        if (ui::MenuItem* item = button->itemAtIndex(i);
            item && !item->command().empty() && item->tag() == static_cast<long>(track->getObjectID()))
            trackIndex = i;
    ASSERT_GE(trackIndex, 0);
    button->selectItemAtIndex(trackIndex);
    button->sendAction();
    EXPECT_TRUE(view->showAudio());
    EXPECT_EQ(audio->getCurrTrackID(), track->getObjectID());
    EXPECT_EQ(button->indexOfSelectedItem(), trackIndex) << "the menu built again, the track's item selected";
    const ui::Image shown = drawUntilBuilt();
    EXPECT_GT(greenRows(shown, 100), 20);

    // No audio from the pop-up.
    button->selectItemAtIndex(button->numberOfItems() - 1);
    button->sendAction();
    EXPECT_FALSE(view->showAudio());
    EXPECT_EQ(button->itemAtIndex(button->indexOfSelectedItem())->tag(), QVYtCurveEditorAudioDelegate::kNoAudioTag);
    controller->setWaveformListButton(nullptr);
}

TEST_F(CurveEditorWaveformTest, TheScenesMarkersAreDrawnAsLinesInTheirLightColours)
{
    controller->showHideAudio(true);
    const ui::Image plain = drawUntilBuilt();
    // A red marker at 1.315 s and a blue one (11 mod 9 = 2) at 0.655 s:
    // columns 263 and 131 at 200 points per second.
    QVTimeMarkerSet* markers = scene->getRootChannel()->getTimeMarkers();
    ASSERT_NE(markers, nullptr);
    QVTimeMarker red, blue;
    red.range = KWTimeRange(CMTimeMake(263, 200), kCMTimeZero);
    red.color = 0;
    blue.range = KWTimeRange(CMTimeMake(131, 200), kCMTimeZero);
    blue.color = 11;
    markers->insert(red);
    markers->insert(blue);
    const ui::Image marked = ui::offscreen::renderToImage(*window);
    // Near the top edge, away from the waveform's band.
    auto at = [](const ui::Image& image, int x) {
        const std::uint8_t* p = image.row(6) + 4 * x;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const struct {
        int x;
        int towards; // the channel the marker's colour raises most
        int index;   // its colour
        const char* what;
    } cases[] = {{263, 0, 0, "the red marker"}, {131, 2, 2, "the blue marker"}};
    for (const auto& c : cases) {
        const std::vector<int> before = at(plain, c.x), after = at(marked, c.x);
        const int raised = after[c.towards] - before[c.towards];
        EXPECT_GT(raised, 8) << c.what << " shows";
        for (int k = 0; k < 3; ++k) {
            if (k != c.towards) {
                EXPECT_GT(raised, after[k] - before[k]) << c.what << ": in its own colour";
            }
        }
        // A light line: blended over the background, short of the full colour.
        const std::optional<ui::Color> full = QVTimingMarkerColors::color(c.index);
        ASSERT_TRUE(full);
        const double channel[3] = {full->red, full->green, full->blue};
        EXPECT_LT(after[c.towards], std::lround(255 * channel[c.towards]) - 20) << c.what << " is the light variant";
    }
    EXPECT_EQ(at(marked, 197), at(plain, 197)) << "no line between the markers";
}

} // namespace curveeditorwaveform_test
