// The timelines' media drawn offscreen against their goldens, each drawn
// again and again until every render or audio job it asked for has been
// reported through the view's ready hook and a further drawing asks for
// nothing: the image timeline of samples/media/layers.plxn (three layers
// in a group) in thumbnail modes 0, 1 and 2; the audio timeline of a sound
// made here (one second of a 1 kHz tone, one of silence); the canvas's mini
// timeline with two overlapping layers selected. Independently of the
// goldens: the layers' colours where the pictures are (and none in names-
// only mode), the waveform tall over the tone and flat over the silence,
// and the mini timeline's bar ends and overlap where its scale puts them.

#include "support/GoldenImage.h"
#include "support/InstalledApp.h"
#include "support/TimelinePreferences.h"
#include "support/WavFile.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVTimelineViewAudio.h>
#include <Talvex/UI/QVTimelineViewForViewer.h>
#include <Talvex/UI/QVTimelineViewImage.h>
#include <Talvex/UI/QVTimingControlModule.h>
#include <Talvex/UI/QVTimingCoordinator.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelFlags.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace timelinemediagoldens_test {

const std::string kGoldenDir = std::string(PLEXA_TEST_DATA_DIR "/Talvex/UI/");
const std::string kSamples = std::string(PLEXA_TEST_DATA_DIR "/../../samples/");
constexpr double kColumn = 200;
constexpr double kTimeArea = 500;
constexpr double kWidth = kColumn + 1 + kTimeArea + 15;
constexpr double kHeight = 330;

/// The part `r` (window coordinates) of a picture, as a bitmap.
std::shared_ptr<KWBitmap> crop(const ui::Image& image, const ui::Rect& r)
{
    const int x0 = static_cast<int>(std::lround(r.minX())), y0 = static_cast<int>(std::lround(r.minY()));
    const int w = std::min(static_cast<int>(std::lround(r.width())), image.pixelWidth() - x0);
    const int h = std::min(static_cast<int>(std::lround(r.height())), image.pixelHeight() - y0);
    auto bitmap = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    for (int y = 0; y < h; ++y)
        std::copy_n(image.row(y0 + y) + 4 * x0, 4 * w, bitmap->getRowAddress(y));
    return bitmap;
}

const std::uint8_t* pixel(const KWBitmap& b, int x, int y) { return b.getRowAddress(y) + 4 * x; }

/// One 16-bit mono second of a 1 kHz sine at half scale, then one of
/// silence, at 48 kHz.
void writeToneAndSilence(const std::string& path)
{
    constexpr int kRate = 48000;
    std::vector<std::int16_t> samples(2 * kRate, 0);
    for (int k = 0; k < kRate; ++k)
        samples[static_cast<std::size_t>(k)] =
            static_cast<std::int16_t>(std::lround(16383.0 * std::sin(2.0 * M_PI * 1000.0 * k / kRate)));
    plexa::test::writeWav(path, kRate, 1, samples);
}

class TimelineMediaGoldenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        plexa::test::resetTimelinePreferences();
        QVPreferenceManager::Instance()->setDisplayTimecode(false);
        QVPreferenceManager::Instance()->setFirstFrameNumber(0);
    }
    void TearDown() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        if (timing)
            timing->removeView();
        timing.reset();
        window.reset();
        app.setCurrentDoc(nullptr);
        document.reset();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        plexa::test::resetTimelinePreferences();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }

    /// The timing area of a read project in an offscreen window, its scene
    /// with a render manager (the thumbnails' renders need one).
    void openTimingArea(std::unique_ptr<QVObjCDocument> opened)
    {
        document = std::move(opened);
        scene = document->getDocument()->getScene();
        if (!scene->getRenderManager())
            scene->setRenderManager(new QVRenderManager(scene));
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, kWidth, kHeight));
        timing = std::make_shared<QVMainTimingModule>();
        for (QVProViewModule* m : std::initializer_list<QVProViewModule*>{
                 timing.get(), timing->timingControlModule(), timing->timelineModule(), timing->curveEditorModule()})
            m->setNSDocument(document.get());
        timing->view()->setFrame(ui::Rect(0, 0, kWidth, kHeight));
        timing->installView(*window->contentView());
        timing->setSplitViewDividerPositions(kColumn);
        timing->timelineModule()->setShowKeyframes(false);
        loop.runUntilIdle();
        timeline = timing->timelineModule();
    }
    std::unique_ptr<QVObjCDocument> read(const std::string& path)
    {
        auto d = std::make_unique<QVObjCDocument>();
        std::string why;
        EXPECT_TRUE(d->readFromURL(path, kQVProjectTypeIdentifier, &why)) << why;
        return d;
    }

    /// Draws the window until a drawing, once the render queue is idle and
    /// the main loop has run, brought no report through the hook and left
    /// no request waiting; `reports` counts the hook's calls, `waiting` tells
    /// whether some entry still waits. The last drawing.
    ui::Image drawUntilSettled(const int& reports, const std::function<bool()>& waiting, int rounds = 100)
    {
        ui::Image drawn;
        for (int i = 0; i < rounds; ++i) {
            const int before = reports;
            drawn = ui::offscreen::renderToImage(*window);
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            if (reports == before && !waiting())
                return ui::offscreen::renderToImage(*window);
        }
        ADD_FAILURE() << "the view kept asking for pictures after " << rounds << " drawings";
        return drawn;
    }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::Log::Sink sink;
    std::unique_ptr<QVObjCDocument> document;
    QVScene* scene = nullptr;
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVMainTimingModule> timing;
    QVTimelineModule* timeline = nullptr;
};

/// Pixels of a bar area near a layer's colour: orange (Left), blue (Right).
struct LayerColours {
    int orange = 0, blue = 0;
};
LayerColours coloursIn(const KWBitmap& b, int x0, int x1)
{
    LayerColours c;
    for (int y = 0; y < b.getHeight(); ++y)
        for (int x = std::max(0, x0); x < std::min(b.getWidth(), x1); ++x) {
            const std::uint8_t* p = pixel(b, x, y);
            if (p[0] > 180 && p[1] > 60 && p[1] < 190 && p[2] < 90)
                ++c.orange;
            if (p[2] > 150 && p[0] < 90 && p[2] > p[1] + 40)
                ++c.blue;
        }
    return c;
}

TEST_F(TimelineMediaGoldenTest, TheImageTimelineOfThreeLayersInEachThumbnailMode)
{
    openTimingArea(read(kSamples + "media/layers.plxn"));
    auto* image = dynamic_cast<QVTimelineViewImage*>(timeline->timelineView(0));
    ASSERT_NE(image, nullptr);
    QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
    // Rows at the largest zoom: bars tall enough for pictures.
    list.setZoomValue(QVTimelineLayerCoordinator::kMaxZoom);
    loop.runUntilIdle();
    int reports = 0;
    image->setImageReadyHook([&](std::uint32_t) { ++reports; });
    auto waiting = [&] {
        if (!image->processing().empty())
            return true;
        for (const auto& [key, entry] : image->images())
            if (entry.pending)
                return true;
        return false;
    };
    const ui::Rect area = image->convertRectToWindow(image->bounds());
    struct Mode {
        QVPreferenceManager::QVTimelineThumbnailMode mode;
        const char* golden;
    };
    const Mode modes[] = {{QVPreferenceManager::kQVTimelineThumbnailNone, "timeline-thumbnails-mode0.png"},
                          {QVPreferenceManager::kQVTimelineThumbnailFirstFrame, "timeline-thumbnails-mode1.png"},
                          {QVPreferenceManager::kQVTimelineThumbnailFilmstrip, "timeline-thumbnails-mode2.png"}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.golden);
        QVPreferenceManager::Instance()->setTimelineThumbnailMode(m.mode);
        image->setNeedsDisplay();
        const int before = reports;
        const ui::Image drawn = drawUntilSettled(reports, waiting);
        const std::shared_ptr<KWBitmap> picture = crop(drawn, area);
        // Where the layers' rows are: the pictures at each bar's start (and
        // along it in the filmstrip), none in names-only mode.
        const LayerColours first = coloursIn(*picture, 0, 60);
        const LayerColours rest = coloursIn(*picture, 120, picture->getWidth());
        if (m.mode == QVPreferenceManager::kQVTimelineThumbnailNone) {
            EXPECT_EQ(reports, before) << "no renders without pictures";
            EXPECT_EQ(first.orange + first.blue + rest.orange + rest.blue, 0);
        } else {
            EXPECT_GT(first.orange, 20);
            EXPECT_GT(first.blue, 20);
            if (m.mode == QVPreferenceManager::kQVTimelineThumbnailFilmstrip) {
                EXPECT_GT(rest.orange, 20) << "the filmstrip runs along the bar";
                EXPECT_GT(rest.blue, 20);
            } else {
                EXPECT_EQ(rest.orange + rest.blue, 0) << "one picture at the start only";
            }
        }
        plexa::test::expectGoldenImage(picture, kGoldenDir + m.golden, m.golden);
    }
    image->setImageReadyHook(nullptr);
}

TEST_F(TimelineMediaGoldenTest, TheAudioTimelineOfAToneAndASilence)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "plexa-timeline-goldens";
    std::filesystem::create_directories(folder);
    const std::string wav = (folder / "tone-and-silence.wav").string();
    writeToneAndSilence(wav);
    QVPreferenceManager::Instance()->setTimelineDisplayVideo(false);
    QVPreferenceManager::Instance()->setTimelineDisplayAudio(true);
    QVPreferenceManager::Instance()->setTimelineThumbnailMode(QVPreferenceManager::kQVTimelineThumbnailFirstFrame);
    auto built = std::make_unique<QVObjCDocument>();
    QVDocument& d = *built->getDocument();
    app.setCurrentDoc(&d);
    d.import({wav}, nullptr, KWVector2<float>(0.0f, 0.0f), true,
             QVDocument::kImportVisualAndAudio | QVDocument::kImportNoSequenceSearch, kCMTimeZero, nullptr);
    QVAudioTrack* track = nullptr;
    for (auto it = d.getScene()->begin_t<QVAudioTrack>(); it != d.getScene()->end_t<QVAudioTrack>(); ++it)
        if (*it && !track)
            track = *it;
    ASSERT_NE(track, nullptr) << "the sound was imported as a track";
    // The scene as long as the sound.
    d.getScene()->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)));
    openTimingArea(std::move(built));
    auto* audio = dynamic_cast<QVTimelineViewAudio*>(timeline->timelineView(1));
    ASSERT_NE(audio, nullptr) << "the audio timeline is shown";
    timeline->layerCoordinator(1)->setZoomValue(QVTimelineLayerCoordinator::kMaxZoom);
    loop.runUntilIdle();
    int reports = 0;
    audio->setImageReadyHook([&](std::uint32_t) { ++reports; });
    auto waiting = [&] {
        for (const auto& [key, entry] : audio->images())
            if (entry.pending)
                return true;
        return false;
    };
    audio->setNeedsDisplay();
    const ui::Image drawn = drawUntilSettled(reports, waiting);
    EXPECT_GT(reports, 0) << "chunks came back";
    const ui::Rect area = audio->convertRectToWindow(audio->bounds());
    const std::shared_ptr<KWBitmap> picture = crop(drawn, area);

    // The track's bar: the tone's half carries a tall waveform, the
    // silence's a line at most a pixel or two high. Green where the
    // waveform is drawn over the bar.
    QVTimingCoordinator* coordinator = timeline->timingCoordinator();
    const double pps = coordinator->getPixelsPerSecond();
    const double origin = std::floor(CMTimeGetSeconds(coordinator->getDisplayRange().start) * pps + 0.5 + 1e-7);
    auto greenRows = [&](double seconds) {
        const int x = static_cast<int>(std::floor(seconds * pps + 0.5) - origin);
        int rows = 0;
        for (int y = 0; y < picture->getHeight(); ++y) {
            const std::uint8_t* p = pixel(*picture, x, y);
            if (p[1] > p[0] + 25 && p[1] > p[2] + 15)
                ++rows;
        }
        return rows;
    };
    const int toneRows = greenRows(0.5), silenceRows = greenRows(1.5);
    EXPECT_GT(toneRows, 8) << "the tone's waveform";
    EXPECT_LE(silenceRows, 2) << "the silence's line";
    plexa::test::expectGoldenImage(picture, kGoldenDir + "timeline-waveform-tone.png", "the tone and the silence");
    audio->setImageReadyHook(nullptr);
}

/// The canvas's mini timeline over a document.
class MiniTimelineOf : public QVTimelineViewForViewer {
public:
    MiniTimelineOf(QVDocument* document, const ui::Rect& frame) : QVTimelineViewForViewer(frame), document(document) {}
    QVDocument* currentQVDocument() const override { return document; }
    QVDocument* document;
};

TEST_F(TimelineMediaGoldenTest, TheMiniTimelineWithTwoOverlappingSelectedLayers)
{
    document = read(kSamples + "media/layers.plxn");
    scene = document->getDocument()->getScene();
    QVSceneNode* left = nullptr;
    QVSceneNode* right = nullptr;
    for (auto it = scene->begin_t<QVSceneNode>(); it != scene->end_t<QVSceneNode>(); ++it) {
        if ((*it)->getName() == KWString("Left"))
            left = *it;
        if ((*it)->getName() == KWString("Right"))
            right = *it;
    }
    ASSERT_TRUE(left && right);
    // 10 s at 30 frames: Left 1–6 s, Right 4–9 s, overlapping 4–6 s.
    const CMTime fd = scene->getFrameDuration();
    auto frames = [&](int n) { return CMTimeMultiply(fd, n); };
    left->getRootChannel()->setTimeExtent(KWTimeRange(frames(30), frames(150)), true);
    right->getRootChannel()->setTimeExtent(KWTimeRange(frames(120), frames(150)), true);
    scene->clearSelection();
    scene->selectObject(left, false, false);
    scene->selectObject(right, true, false);
    constexpr double kMiniWidth = 301, kMiniHeight = 20;
    window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, kMiniWidth, kMiniHeight));
    auto mini = std::make_shared<MiniTimelineOf>(document->getDocument(), ui::Rect(0, 0, kMiniWidth, kMiniHeight));
    window->contentView()->addSubview(mini);
    mini->reloadData();
    loop.runUntilIdle();
    ASSERT_EQ(mini->numberOfRows(), 1);
    const ui::Image drawn = ui::offscreen::renderToImage(*window);
    const std::shared_ptr<KWBitmap> picture = crop(drawn, ui::Rect(0, 0, kMiniWidth, kMiniHeight));

    // One merged bar (both unselected here) with the overlap region 4–6 s:
    // 30 points a second over the 300 points of the scene.
    QVTimelineRow* row = mini->getRow(0);
    ASSERT_NE(row, nullptr);
    if (!row->isBuilt())
        row->buildout();
    ASSERT_EQ(row->bars().size(), 1u);
    ASSERT_NE(row->overlaps(), nullptr);
    ASSERT_EQ(row->overlaps()->size(), 1u);
    EXPECT_EQ(row->overlaps()->front().range, KWTimeRange(frames(120), frames(60)));
    EXPECT_DOUBLE_EQ(mini->getPixelsPerSecond(), 30.0);
    // On the picture, along the bar's middle: the well outside the bar
    // differs from the bar's body, whose ends lie at 30 and 270 within a
    // pixel; the overlap 120–180 differs from the plain bar beside it.
    const int y = static_cast<int>(kMiniHeight / 2);
    auto lum = [&](int x) {
        const std::uint8_t* p = pixel(*picture, x, y);
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    auto strongestEdgeNear = [&](int expected) {
        int best = expected;
        double change = -1;
        for (int x = expected - 3; x <= expected + 3; ++x)
            if (const double d = std::fabs(lum(x) - lum(x - 1)); d > change) {
                change = d;
                best = x;
            }
        return best;
    };
    EXPECT_LE(std::abs(strongestEdgeNear(30) - 30), 1) << "the bar's start";
    EXPECT_LE(std::abs(strongestEdgeNear(270) - 270), 1) << "the bar's end";
    EXPECT_GT(std::fabs(lum(150) - lum(90)), 4) << "the overlap is drawn apart from the bar";
    EXPECT_LE(std::abs(strongestEdgeNear(120) - 120), 1) << "the overlap's start";
    EXPECT_LE(std::abs(strongestEdgeNear(180) - 180), 1) << "the overlap's end";
    plexa::test::expectGoldenImage(picture, kGoldenDir + "mini-timeline-overlap.png", "the mini timeline");
    mini->removeFromSuperview();
}

} // namespace timelinemediagoldens_test
