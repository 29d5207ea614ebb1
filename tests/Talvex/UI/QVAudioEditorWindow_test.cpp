// The audio editor's window over samples/media/tone.plxn (an audio layer
// with its master track and one track, tone.wav, over the whole 10 s
// scene), offscreen: the track shown follows the selection, in the track's
// own time; a drag of the bar's body slips the sound (reversed, so that in
// the track's time the bar follows the pointer), a drag of an end
// trims the track, each one undo step; the master track is drawn but takes
// no press; the Window menu's item opens one editor per document; the zoom
// control at the bottom zooms the editor's own coordinator; the waveform
// under the bar shows the shown track in its own time and is built again
// for a new zoom.

#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Audio/QVAudioWaveform.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVAudioEditorWindow.h>
#include <Talvex/UI/QVYtCurveEditorAudioDelegate.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <Talvex/UI/QVZoomScroller.h>
#include <Talvex/UI/QVDocumentWindowResponder.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVTimelineViewForAudioEditor.h>
#include <Talvex/UI/QVTimingCoordinator.h>

#include <cmtime/CMTimeHelpers.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGSlider.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace audioeditorwindow_test {

constexpr std::uint32_t kToneTrack = 10005;
constexpr std::uint32_t kToneMaster = 10007;

class AudioEditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        std::string why;
        document = std::make_unique<QVObjCDocument>();
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/tone.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        doc = document->getDocument();
        scene = doc->getScene();
        track = dynamic_cast<QVSceneNode*>(scene->getObject(kToneTrack));
        master = dynamic_cast<QVSceneNode*>(scene->getObject(kToneMaster));
        ASSERT_NE(track, nullptr);
        ASSERT_NE(master, nullptr);
        app.setCurrentDoc(doc);
        editor = std::make_unique<QVAudioEditorWindow>(document.get());
        editor->show();
        loop.runUntilIdle();
        view = editor->timeline();
        coordinator = editor->timingCoordinator();
    }
    void TearDown() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        editor.reset();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        app.setCurrentDoc(nullptr);
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }

    QVChannelObjectRoot* rootOf(QVSceneNode* node) const
    {
        return dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel());
    }
    void select(std::initializer_list<QVSceneNode*> nodes)
    {
        scene->clearSelection();
        for (QVSceneNode* node : nodes)
            scene->selectObject(node, true, false);
        doc->postNotification(0x20);
        loop.runUntilIdle();
    }
    /// The track's bar in the window's coordinates.
    ui::Rect barInWindow()
    {
        view->reloadData();
        QVTimelineRow* row = view->getRow(0);
        if (!row || row->bars().empty())
            return ui::Rect();
        return view->convertRectToWindow(
            row->barRectFrom(row->bars().front(), view->rectOfRow(0), view->getPixelsPerSecond()));
    }
    /// Pixels across the middle of the timeline's part of the window in the
    /// audio bars' green (the track background is a dark grey).
    int barPixels()
    {
        const ui::Image image = ui::offscreen::renderToImage(*editor->window());
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            ui::offscreen::writePNG(image, std::string(dir) + "/audio-editor-" + std::to_string(++shots) + ".png");
        const ui::Rect area = view->convertRectToWindow(view->bounds());
        const int y = static_cast<int>(area.minY() + area.height() / 2);
        int count = 0;
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const std::uint8_t* p = image.row(y) + 4 * x;
            if (p[1] > 90 && p[1] > p[0] + 8 && p[1] > p[2])
                ++count;
        }
        return count;
    }
    void mouse(ui::EventType type, ui::Point p, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = p;
        e.clickCount = 1;
        e.modifierFlags = flags;
        if (type == ui::EventType::leftMouseDown)
            view->mouseDown(e);
        else if (type == ui::EventType::leftMouseDragged)
            view->mouseDragged(e);
        else
            view->mouseUp(e);
        loop.runUntilIdle();
    }
    /// A press at `from`, a drag in steps of 5 points to `to`, the release.
    void drag(ui::Point from, ui::Point to, ui::ModifierFlags flags = 0)
    {
        mouse(ui::EventType::leftMouseDown, from, flags);
        const int steps = static_cast<int>(std::ceil(std::abs(to.x - from.x) / 5));
        for (int i = 1; i <= steps; ++i) {
            mouse(ui::EventType::leftMouseDragged,
                  ui::Point{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}, flags);
        }
        mouse(ui::EventType::leftMouseUp, to, flags);
        doc->getUndoManager()->closeEventGroup();
    }
    double frameOf(const CMTime& t) const { return CMTimeGetSeconds(t) * 30; }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::Log::Sink sink;
    std::unique_ptr<QVObjCDocument> document;
    QVDocument* doc = nullptr;
    QVScene* scene = nullptr;
    QVSceneNode* track = nullptr;
    QVSceneNode* master = nullptr;
    std::unique_ptr<QVAudioEditorWindow> editor;
    QVTimelineViewForAudioEditor* view = nullptr;
    QVTimingCoordinator* coordinator = nullptr;
    int shots = 0;
};

TEST_F(AudioEditorWindowTest, TheEditorShowsTheSelectedTrackInItsOwnTimeOverItsOwnCoordinator)
{
    ASSERT_NE(editor->window(), nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->window()->title(), "Audio Editor");
    ASSERT_NE(coordinator, nullptr);
    EXPECT_EQ(coordinator->masterView(), static_cast<QVTimingView*>(view)) << "the timeline's width sets the scale";
    EXPECT_EQ(editor->ruler()->timingCoordinator(), coordinator);
    EXPECT_NEAR(coordinator->getPixelsPerSecond() * 10, view->bounds().width() - 1, 1.0)
        << "the whole 10 s scene in view";

    // The track selected: one row, the track, in its own time.
    select({track});
    EXPECT_EQ(view->numberOfRows(), 1);
    EXPECT_EQ(view->rootAtRow(0), rootOf(track));
    const int oneTrack = barPixels();
    EXPECT_GT(oneTrack, 100) << "the track's bar is drawn";

    const CMTime two = CMTimeMake(2, 1);
    rootOf(track)->setTimeOffset(two);
    scene->setCurrentTime(CMTimeMake(3, 1));
    doc->postNotification(0x1000 | 0x2);
    loop.runUntilIdle();
    EXPECT_EQ(CMTimeCompare(view->getDisplayRange().start,
                            KW_CMTimeSaferAdd(coordinator->getDisplayRange().start, two)),
              0)
        << "the display starts 2 s after the coordinator's";
    EXPECT_EQ(CMTimeCompare(view->getCurrentTime(), CMTimeMake(5, 1)), 0) << "the current time 2 s later";

    // None selected: the master track's bar, but no row to press on.
    select({});
    EXPECT_EQ(view->numberOfRows(), 0);
    EXPECT_EQ(view->rootAtRow(0), rootOf(master));
    EXPECT_EQ(CMTimeCompare(view->getCurrentTime(), CMTimeMake(3, 1)), 0) << "the master has no offset";
    EXPECT_GT(barPixels(), 100) << "the master track's bar is drawn";

    // Two selected: nothing at all.
    select({track, master});
    EXPECT_EQ(view->numberOfRows(), 0);
    EXPECT_EQ(view->rootAtRow(0), nullptr);
    EXPECT_LT(barPixels(), oneTrack / 4) << "no bar";
}

TEST_F(AudioEditorWindowTest, DraggingTheBodySlipsTheSoundAndDraggingAnEndTrimsEachOneUndoStep)
{
    // One second of the track from 2 s inside its two seconds of sound
    // (from 1.5 s): half a second of room to slip either way.
    QVChannelObjectRoot* root = rootOf(track);
    root->setTimeExtent(KWTimeRange(CMTimeMake(60, 30), CMTimeMake(30, 30)));
    root->setTimeOffset(CMTimeMake(45, 30));
    doc->postNotification(0x1000);
    select({track});
    rt::UndoManager& undo = *doc->getUndoManager();
    undo.removeAllActions();
    const double spp = CMTimeGetSeconds(coordinator->getSecondsPerPixel());
    ASSERT_GT(spp, 0);
    const double pointsPerFrame = 1.0 / 30 / spp;

    ui::Rect bar = barInWindow();
    ASSERT_GT(bar.width(), 60) << "the bar is there to press on";
    const KWTimeRange extent = root->getTimeExtent();
    const CMTime offset = root->getTimeOffset();
    // 12 frames' worth of points to the left: the bar stays in the scene
    // and the slip is reversed, so that in the editor's own time (the
    // track's) the bar moves with the pointer over its sound: the sound
    // starts 12 frames later.
    const ui::Point body{(bar.minX() + bar.width() / 2), (bar.minY() + bar.height() / 2)};
    drag(body, ui::Point{body.x - 12 * pointsPerFrame, body.y});
    EXPECT_EQ(root->getTimeExtent(), extent) << "the bar stays";
    EXPECT_NEAR(frameOf(root->getTimeOffset()) - frameOf(offset), 12, 1.0) << "the reversed slip";
    EXPECT_EQ(undo.undoCount(), 1u);
    undo.undo();
    EXPECT_EQ(CMTimeCompare(root->getTimeOffset(), offset), 0) << "undone";
    EXPECT_EQ(root->getTimeExtent(), extent);

    // Option on the body (the base's slip mode): no drag at all.
    bar = barInWindow();
    drag(ui::Point{(bar.minX() + bar.width() / 2), (bar.minY() + bar.height() / 2)}, ui::Point{(bar.minX() + bar.width() / 2) - 12 * pointsPerFrame, (bar.minY() + bar.height() / 2)},
         ui::kOptionKeyMask);
    EXPECT_EQ(CMTimeCompare(root->getTimeOffset(), offset), 0);
    EXPECT_EQ(root->getTimeExtent(), extent);

    // The right end dragged 10 frames left trims the track there.
    undo.removeAllActions();
    bar = barInWindow();
    const ui::Point end{bar.maxX() - 2, (bar.minY() + bar.height() / 2)};
    drag(end, ui::Point{end.x - 10 * pointsPerFrame, end.y});
    EXPECT_EQ(CMTimeCompare(root->getTimeExtent().start, extent.start), 0) << "the start stays";
    EXPECT_NEAR(frameOf(root->getTimeExtent().duration), frameOf(extent.duration) - 10, 1.0) << "trimmed";
    EXPECT_EQ(undo.undoCount(), 1u);
}

TEST_F(AudioEditorWindowTest, TheMasterTrackTakesNoPress)
{
    // Selected alone the master track is the editor's one row, and its bar
    // neither slips nor trims.
    select({master});
    ASSERT_EQ(view->rootAtRow(0), rootOf(master));
    rt::UndoManager& undo = *doc->getUndoManager();
    undo.removeAllActions();
    const KWTimeRange extent = rootOf(master)->getTimeExtent();
    const ui::Rect bar = barInWindow();
    ASSERT_GT(bar.width(), 60);
    drag(ui::Point{(bar.minX() + bar.width() / 2), (bar.minY() + bar.height() / 2)}, ui::Point{(bar.minX() + bar.width() / 2) + 40, (bar.minY() + bar.height() / 2)});
    drag(ui::Point{bar.maxX() - 2, (bar.minY() + bar.height() / 2)}, ui::Point{bar.maxX() - 60, (bar.minY() + bar.height() / 2)});
    EXPECT_EQ(rootOf(master)->getTimeExtent(), extent);
    EXPECT_EQ(undo.undoCount(), 0u) << "nothing was changed";
}

TEST_F(AudioEditorWindowTest, TheWindowMenuOpensOneEditorForTheDocument)
{
    editor.reset();
    std::shared_ptr<ui::Menu> menu = QVMakeMainMenu();
    bool listed = false;
    for (const auto& top : menu->items())
        if (top->submenu())
            for (const auto& item : top->submenu()->items())
                if (item->command() == "showAudioEditor:") {
                    listed = true;
                    EXPECT_EQ(item->title(), "Audio Editor");
                    EXPECT_EQ(top->title(), "Window");
                }
    EXPECT_TRUE(listed) << "Window > Audio Editor";

    QVDocumentWindowResponder responder(document.get());
    EXPECT_EQ(responder.audioEditor(), nullptr) << "made on the first request";
    ASSERT_TRUE(responder.validate("showAudioEditor:", nullptr));
    ASSERT_TRUE(responder.perform("showAudioEditor:", nullptr));
    QVAudioEditorWindow* opened = responder.audioEditor();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->window()->nextResponder(), &responder) << "Undo and Redo reach the document";
    // Closed and asked for again: the same editor comes back.
    opened->window()->close();
    EXPECT_FALSE(opened->isVisible());
    ASSERT_TRUE(responder.perform("showAudioEditor:", nullptr));
    EXPECT_EQ(responder.audioEditor(), opened);
    EXPECT_TRUE(opened->isVisible());
    // It follows the document: a selected track becomes its row.
    scene->clearSelection();
    scene->selectObject(track, true, false);
    doc->postNotification(0x20);
    loop.runUntilIdle();
    EXPECT_EQ(opened->timeline()->rootAtRow(0), rootOf(track));
}

} // namespace audioeditorwindow_test

namespace audioeditorwindow_test {

TEST_F(AudioEditorWindowTest, TheZoomControlUnderTheWaveformZoomsTheEditorsOwnCoordinator)
{
    // Top to bottom: the ruler, the bar's row, the waveform, the zoom control.
    QVYtCurveEditorView* waveform = editor->waveform();
    ASSERT_NE(waveform, nullptr);
    const ui::Rect bar = view->convertRectToWindow(view->bounds());
    const ui::Rect wave = waveform->convertRectToWindow(waveform->bounds());
    const ui::Rect slider = editor->zoomSlider()->convertRectToWindow(editor->zoomSlider()->bounds());
    EXPECT_NEAR(wave.minY(), bar.maxY(), 0.5) << "the waveform under the bar";
    EXPECT_NEAR(wave.height(), QVAudioEditorWindow::kWaveformHeight, 0.5);
    EXPECT_GE(slider.minY(), wave.maxY()) << "the zoom control under the waveform";
    EXPECT_FALSE(waveform->showInCurveEditor()) << "the waveform's audio-editor mode";
    EXPECT_EQ(waveform->timingCoordinator(), coordinator);
    EXPECT_EQ(coordinator->horizontalZoomSlider(), editor->zoomSlider());
    EXPECT_EQ(coordinator->horizontalZoomScroller(), editor->zoomScroller());

    struct Step {
        const char* what;
        std::function<void()> act;
        int direction; // +1 closer, -1 farther
    };
    const Step steps[] = {
        {"zoom in", [&] { editor->zoomInButton()->performClick(); }, +1},
        {"zoom in again", [&] { editor->zoomInButton()->performClick(); }, +1},
        {"zoom out", [&] { editor->zoomOutButton()->performClick(); }, -1},
        {"the slider to its closest end",
         [&] {
             WGSlider* s = editor->zoomSlider();
             s->setDoubleValue(s->maxValue());
             s->sendAction();
         },
         +1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const double before = coordinator->getPixelsPerSecond();
        step.act();
        loop.runUntilIdle();
        const double after = coordinator->getPixelsPerSecond();
        if (step.direction > 0)
            EXPECT_GT(after, before * 1.01);
        else
            EXPECT_LT(after, before / 1.01);
        EXPECT_TRUE(waveform->audioWaveform()->isRebuildDue() || !waveform->waveformScene())
            << "the waveform follows the zoom";
    }
}

TEST_F(AudioEditorWindowTest, TheWaveformUnderTheBarShowsTheSelectedTrackInItsOwnTime)
{
    // The jobs need a render manager, as in the application.
    if (!scene->getRenderManager())
        scene->setRenderManager(new QVRenderManager(scene));
    QVYtCurveEditorView* waveform = editor->waveform();
    QVYtCurveEditorAudioDelegate* audio = editor->waveformController()->audioDelegate();
    const CMTime two = CMTimeMake(2, 1);
    rootOf(track)->setTimeOffset(two);
    select({track});
    EXPECT_EQ(audio->getCurrTrackID(), kToneTrack) << "the selected track";
    EXPECT_TRUE(waveform->audioWaveform()->isRebuildDue());

    // Drawn until the build has reported.
    auto drawUntilBuilt = [&] {
        for (int i = 0; i < 100; ++i) {
            const bool due = waveform->audioWaveform()->isRebuildDue();
            ui::offscreen::renderToImage(*editor->window());
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            if (!due && !waveform->audioWaveform()->isRebuildDue() && waveform->audioWaveform()->getWaveBuffer())
                return ui::offscreen::renderToImage(*editor->window());
        }
        ADD_FAILURE() << "no waveform";
        return ui::offscreen::renderToImage(*editor->window());
    };
    const ui::Image drawn = drawUntilBuilt();
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(drawn, std::string(dir) + "/audio-editor-waveform.png");
    const std::shared_ptr<const QVAudioWaveformData> data = waveform->audioWaveform()->getWaveBuffer();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->getColumns(), static_cast<std::uint32_t>(waveform->bounds().width())) << "a column a point";
    EXPECT_EQ(data->channels, 2u) << "the track's own channels";
    // The curves' time is the track's: the coordinator's moved by its offset.
    EXPECT_EQ(CMTimeCompare(waveform->displayRange().start,
                            KW_CMTimeSaferAdd(coordinator->getDisplayRange().start, two)),
              0);
    // Green where the sound is, in the waveform's part of the window.
    const ui::Rect area = waveform->convertRectToWindow(waveform->bounds());
    int green = 0;
    for (int y = static_cast<int>(area.minY()); y < static_cast<int>(area.maxY()); ++y)
        for (int x = static_cast<int>(area.minX()); x < static_cast<int>(area.minX() + 60); ++x) {
            const std::uint8_t* p = drawn.row(y) + 4 * x;
            if (p[1] > p[0] + 15 && p[1] > p[2] + 8)
                ++green;
        }
    EXPECT_GT(green, 200) << "the tone's waveform at the start";

    // A zoom builds it again for the new range.
    editor->zoomInButton()->performClick();
    loop.runUntilIdle();
    EXPECT_TRUE(waveform->audioWaveform()->isRebuildDue());
    drawUntilBuilt();
    EXPECT_TRUE(waveform->audioWaveform()->getWaveBuffer());

    // Two selected: no track, no waveform.
    select({track, master});
    EXPECT_EQ(audio->getCurrAudioTrackID(), 0u);
    ui::offscreen::renderToImage(*editor->window());
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    EXPECT_FALSE(waveform->audioWaveform()->getWaveBuffer());
}

} // namespace audioeditorwindow_test
