// Playing samples/hello in the real Qt window under an X server of the
// test's own, driven by keys: Space plays (the canvas shows the frames in
// order and the play line moves) and pauses; the loop button with a play
// range of 30 frames wraps; the Object menu adds a camera that Ctrl+Z takes
// back; and with nothing selected the Edit and Object menus grey what needs
// a selection (the opened menus against their goldens); F9 and Shift+F10
// open and close expose on the canvas; the RAM preview of the play range
// shows its last frame in the progress window and marks its frames in the
// timeline's ruler, two previews one after the other both render and mark
// their ranges, and playing afterwards shows the cached frames as they
// were rendered; a favourite of the menu bar reaches the window and, clicked
// in the window's own menu bar, goes into the project.
// The display timer ticks on the test's manual loop, one frame a tick.

#include "HelloWindowFixture.h"
#include "support/GoldenImage.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/RenderEngine/QVPlaybackScheduler.h>
#include <Talvex/RenderEngine/QVPlaybackSession.h>
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVEveryFramePlaybackClock.h>
#include <Talvex/RenderEngine/QVFrameSet.h>
#include <Talvex/RenderEngine/QVRamCacheManager.h>
#include <Talvex/RenderEngine/QVTimeStrategy.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVDropMenuManager.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVRamCacheProgressPanel.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/Viewer/QVExposeOverlay.h>
#include <Talvex/UI/QVDocumentWindowResponder.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel3D.h>
#include <widgetry/WGSegmentedControl.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>
#include <ui-offscreen/Offscreen.h>
#include <runtime/Interaction.h>
#include <ui-qt/QtBackend.h>
#include <ui/Menu.h>

#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace playbackwindow_test {

class PlaybackWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        prefs->setLimitFrameRate(false);
        prefs->setPlayMode(0);
        prefs->setRecordWhilePlayback(false);
    }
    void afterShown() override
    {
        application->setMainMenu(QVMakeMainMenu());
        canvas = controller->mainCanvasModule();
        ASSERT_NE(canvas, nullptr);
        viewer = canvas->activeView();
        ASSERT_NE(viewer, nullptr);
        canvas->setPlayMode(0);
        viewer->setFrameDisplayedHook([this](const CMTime& t) { shown.push_back(t); });
        settle();
        for (int i = 0; i < 50 && viewer->displayedFrameCount() == 0; ++i)
            settle();
        ASSERT_GT(viewer->displayedFrameCount(), 0u) << "the canvas never showed its first frame";
        shown.clear();
    }
    void beforeClosing() override
    {
        if (canvas)
            canvas->pause(nullptr);
        if (viewer)
            viewer->setFrameDisplayedHook({});
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(widget, static_cast<Qt::Key>(k), modifiers);
        settle();
    }
    /// One display tick after the frames ahead were rendered.
    void tick()
    {
        if (QVPlaybackSession* session = viewer->getPlaybackSession())
            session->getScheduler()->waitUntilIdle();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.advance(0.001);
        ui::qt::processEvents();
    }
    std::int64_t frameOf(const CMTime& t) const
    {
        const CMTime fd = scene->getFrameDuration();
        return CMTimeConvertScale(t, fd.timescale, kCMTimeRoundingMethod_Default).value / fd.value;
    }
    CMTime frames(std::int64_t n) const
    {
        return CMTimeMultiply(scene->getFrameDuration(), static_cast<std::int32_t>(n));
    }
    /// The item of the main menu's submenu `menu` with `command`.
    ui::MenuItem* menuItem(const std::string& menu, const std::string& command)
    {
        for (const auto& top : application->mainMenu()->items())
            if (top->title() == menu && top->submenu())
                for (const auto& item : top->submenu()->items())
                    if (item->command() == command)
                        return item.get();
        return nullptr;
    }

    QVCanvasModule* canvas = nullptr;
    QVGLViewer* viewer = nullptr;
    std::vector<CMTime> shown;
};

TEST_F(PlaybackWindowTest, SpacePlaysTheFramesInOrderAndPauses)
{
    ASSERT_TRUE(CMTimeCompare(scene->getCurrentTime(), kCMTimeZero) == 0);
    key(Qt::Key_Space);
    ASSERT_TRUE(canvas->isPlaying()) << "Space plays";
    EXPECT_TRUE(controller->mainToolbarModule()->playControl()->isSelectedForSegment(0));
    for (int i = 0; i < 8; ++i)
        tick();
    // Every frame in order (a frame may be drawn twice when a render of the
    // current frame finishes as playback starts).
    std::vector<std::int64_t> order;
    for (const CMTime& t : shown)
        if (order.empty() || order.back() != frameOf(t))
            order.push_back(frameOf(t));
    ASSERT_GE(order.size(), 6u);
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], static_cast<std::int64_t>(i)) << "frame " << i;
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(frameOf(shown.back()))), 0) << "the play line follows";
    const std::string timeText = controller->mainToolbarModule()->timeScrubber()->stringValue();

    key(Qt::Key_Space);
    EXPECT_FALSE(canvas->isPlaying()) << "Space pauses";
    EXPECT_FALSE(controller->mainToolbarModule()->playControl()->isSelectedForSegment(0));
    const std::size_t paused = shown.size();
    const CMTime pausedAt = scene->getCurrentTime();
    for (int i = 0; i < 4; ++i) {
        tick();
        settle();
    }
    // The paused frame may be drawn again; the play line stays.
    for (std::size_t i = paused; i < shown.size(); ++i)
        EXPECT_EQ(CMTimeCompare(shown[i], pausedAt), 0) << "a frame after the pause";
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), pausedAt), 0);
    EXPECT_NE(timeText, "00:00:00:00");
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/playback-paused.png");
}

TEST_F(PlaybackWindowTest, TheLoopButtonWrapsAPlayRangeOfThirtyFrames)
{
    scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(30)));
    WGSegmentedControl* loopButton = controller->mainToolbarModule()->loopControl();
    ASSERT_NE(loopButton, nullptr);
    // The button's own action, as its click sends it.
    controller->mainToolbarModule()->loop(loopButton);
    settle();
    EXPECT_TRUE(loopButton->isSelectedForSegment(0));
    ASSERT_EQ(canvas->getPlayMode(), 1) << "the loop button loops";
    key(Qt::Key_Space);
    ASSERT_TRUE(canvas->isPlaying());
    for (int i = 0; i < 36 && shown.size() < 34; ++i)
        tick();
    ASSERT_GE(shown.size(), 34u);
    EXPECT_EQ(frameOf(shown[29]), 29);
    EXPECT_EQ(frameOf(shown[30]), 0) << "after frame 29 the range starts over";
    EXPECT_GE(viewer->getPlaybackLoopCount(), 1);
    EXPECT_EQ(frameOf(shown[33]), 3);
    EXPECT_TRUE(canvas->isPlaying());
    key(Qt::Key_Space);
}

TEST_F(PlaybackWindowTest, TheObjectMenuAddsACameraAndUndoTakesItBack)
{
    auto cameras = [this] {
        int n = 0;
        for (QVSceneNode* node : scene->getRootNodes())
            n += dynamic_cast<QVCamera*>(node) ? 1 : 0;
        return n;
    };
    // The project's groups are 2D: the question is answered "Keep 2D".
    rt::ScriptedInteraction interaction;
    interaction.queueQuestionAnswer(rt::kQuestionSecondChoice);
    rt::Interaction::install(&interaction);
    struct Restore {
        ~Restore() { rt::Interaction::install(nullptr); }
    } restore;
    const int before = cameras();
    ui::MenuItem* add = menuItem("Object", "addCamera:");
    ASSERT_NE(add, nullptr);
    application->updateMenus();
    ASSERT_TRUE(add->isEnabled());
    ASSERT_TRUE(application->sendAction(add->command(), add->target(), add));
    settle();
    EXPECT_EQ(cameras(), before + 1);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cameras(), before) << "Ctrl+Z takes the camera back";
}

TEST_F(PlaybackWindowTest, WithNothingSelectedTheMenusGreyWhatNeedsASelection)
{
    scene->clearSelection();
    settle();
    application->updateMenus();
    struct Case {
        const char* menu;
        const char* command;
        bool enabled;
    };
    const Case cases[] = {
        {"Edit", "cut:", false},          {"Edit", "copy:", false},          {"Edit", "delete:", false},
        {"Edit", "selectAll:", true},     {"Edit", "group:", false},         {"Edit", "bringToFront:", false},
        {"Object", "addCamera:", true},   {"Object", "addLight:", true},     {"Object", "enableObjects:", false},
        {"Object", "lockObjects:", false}, {"Object", "soloObjects:", false}, {"Object", "convertToMask:", false},
        {"Mark", "playForward:", true},   {"Mark", "record:", true},
        {"Object", "addClone:", false},   {"Object", "bakeObject:", false},  {"Object", "convertToBezier:", false},
        {"Object", "addImageMask:", false}, {"Object", "muteObjects:", false},
        {"Object", "addRig:", true},      {"Mark", "createMarker:", true},   {"Mark", "deleteMarker:", false},
        {"Mark", "editMarker:", false},   {"Mark", "nextKeyframe:", false},  {"Mark", "renderPlayRange:", true},
        {"Mark", "renderSelectedRange:", false}, {"Mark", "recordingOptions:", true},
    };
    for (const Case& c : cases) {
        ui::MenuItem* item = menuItem(c.menu, c.command);
        ASSERT_NE(item, nullptr) << c.command;
        EXPECT_EQ(item->isEnabled(), c.enabled) << c.menu << " " << c.command;
    }
    EXPECT_EQ(menuItem("Object", "convertToMask:")->title(), "Convert to Mask");
    ui::MenuItem* key = menuItem("Object", "addKeyframeToLastModified:");
    ASSERT_NE(key, nullptr);
    EXPECT_FALSE(key->isEnabled()) << "nothing changed yet";
    EXPECT_EQ(key->title(), "Add Keyframe");
}

// The Edit and Object menus opened from the bar with nothing selected, each
// against its golden (tests/data/ui/README.md says how they were made).
// Independently of the goldens: every row the tables enable has darker text
// than every row they grey.
TEST_F(PlaybackWindowTest, TheOpenedEditAndObjectMenusMatchTheirGoldens)
{
    scene->clearSelection();
    settle();
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr);
    for (const char* title : {"Edit", "Object"}) {
        SCOPED_TRACE(title);
        QAction* top = nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == QString::fromUtf8(title))
                top = a;
        ASSERT_TRUE(top && top->menu());
        QMenu* menu = top->menu();
        // The pointer away from the menu: no row shows hovered.
        QTest::mouseMove(widget, QPoint(widget->width() - 4, widget->height() - 4));
        menu->popup(bar->mapToGlobal(bar->actionGeometry(top).bottomLeft()));
        for (int i = 0; i < 200 && !menu->isVisible(); ++i)
            ui::qt::processEvents();
        ASSERT_TRUE(menu->isVisible());
        for (int i = 0; i < 5; ++i)
            ui::qt::processEvents();
        const QImage image = menu->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
        ASSERT_GT(image.width(), 50);
        const std::string name = std::string(title) == "Edit" ? "edit-menu-window.png" : "object-menu-window.png";
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            image.save(QString::fromStdString(std::string(dir) + "/" + name));

        // The darkest pixel of each item's row: enabled text is dark, greyed
        // text light, on the menu's light ground.
        const double scale = image.devicePixelRatio();
        int enabledLightest = 0, greyedDarkest = 255, enabledRows = 0, greyedRows = 0;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const QRect r = menu->actionGeometry(a);
            int darkest = 255;
            for (int y = static_cast<int>(r.top() * scale); y < static_cast<int>(r.bottom() * scale); ++y)
                for (int x = static_cast<int>(r.left() * scale); x < static_cast<int>(r.right() * scale); ++x) {
                    const QRgb p = image.pixel(x, y);
                    darkest = std::min(darkest, (qRed(p) * 3 + qGreen(p) * 6 + qBlue(p)) / 10);
                }
            if (a->isEnabled()) {
                enabledLightest = std::max(enabledLightest, darkest);
                ++enabledRows;
                EXPECT_LT(darkest, 110) << a->text().toStdString() << " reads as enabled";
            } else {
                greyedDarkest = std::min(greyedDarkest, darkest);
                ++greyedRows;
                EXPECT_GT(darkest, 110) << a->text().toStdString() << " reads as greyed";
            }
        }
        EXPECT_GT(enabledRows, 0);
        EXPECT_GT(greyedRows, 3) << "nothing selected greys the selection's commands";
        EXPECT_LT(enabledLightest, greyedDarkest) << "every enabled row darker than every greyed one";

        auto picture = std::make_shared<KWBitmap>(image.width(), image.height(), KWPixelFormat::kRGBA8,
                                                  KWColorSpaceCache::sRGB());
        for (int y = 0; y < image.height(); ++y)
            std::copy_n(image.constScanLine(y), 4 * image.width(), picture->getRowAddress(y));
        plexa::test::expectGoldenImage(picture, std::string(PLEXA_UI_TEST_DATA_DIR "/") + name,
                                       std::string("the ") + title + " menu of samples/hello with nothing selected");
        menu->hide();
        settle();
    }
}

/// Pixels of two grabs of one size that differ by more than 12 in a channel.
std::size_t differingPixels(const ui::Image& a, const ui::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return std::numeric_limits<std::size_t>::max();
    std::size_t n = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const std::uint8_t* p = a.row(y) + 4 * x;
            const std::uint8_t* q = b.row(y) + 4 * x;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(q[c])) > 12) {
                    ++n;
                    break;
                }
        }
    return n;
}

// Expose from the keyboard in the real window: F9 shows every layer as a
// tile (the View menu's item checked), F9 again flies them back and closes
// it; Shift+F10 lists the objects at the current time.
TEST_F(PlaybackWindowTest, F9OpensExposeOnTheCanvasAndF9AgainClosesIt)
{
    double clock = 100.0;
    QVExposeOverlay::setClock([&] { return clock; });
    struct Restore {
        ~Restore() { QVExposeOverlay::setClock(nullptr); }
    } restore;
    const ui::Image before = ui::qt::grabWindow(*window);
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* command;
        std::uint32_t word;
        const char* shot;
    } rows[] = {
        {Qt::Key_F9, Qt::NoModifier, "enableExposeAllLayers:", 0x004, "expose-all-layers.png"},
        {Qt::Key_F10, Qt::ShiftModifier, "enableExposeObjects:", 0x102, "expose-objects.png"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        key(row.key, row.modifiers);
        auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
        ASSERT_NE(expose, nullptr) << "the key opens expose";
        EXPECT_TRUE(expose->isEnabled());
        EXPECT_TRUE(expose->anythingExposed());
        EXPECT_EQ(expose->flags(), row.word);
        application->updateMenus();
        ui::MenuItem* item = menuItem("View", row.command);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
        EXPECT_EQ(item->state(), ui::ControlState::on) << "checked while it shows";
        // The tiles fly in over 0.3 s of the overlay's clock.
        clock += 0.31;
        for (int i = 0; i < 10; ++i) {
            loop.advance(1.0 / 60);
            settle();
        }
        const ui::Image open = ui::qt::grabWindow(*window);
        EXPECT_GT(differingPixels(before, open), 2000u) << "the canvas shows the tiles";
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            ui::offscreen::writePNG(open, std::string(dir) + "/" + row.shot);

        key(row.key, row.modifiers);
        EXPECT_TRUE(expose->isDisabling()) << "the same key closes it";
        clock += 0.31;
        for (int i = 0; i < 200 && viewer->getExposeOverlay(); ++i) {
            loop.advance(1.0 / 60);
            settle();
        }
        EXPECT_EQ(viewer->getExposeOverlay(), nullptr);
        application->updateMenus();
        EXPECT_EQ(menuItem("View", row.command)->state(), ui::ControlState::off);
    }
}

// The play range rendered into the RAM cache from the Mark menu: the
// progress window keeps the last frame as its picture and the close-when-done
// box checked, and the timeline's ruler marks the rendered frames with its
// band.
TEST_F(PlaybackWindowTest, ARamPreviewShowsItsLastFrameAndMarksTheRuler)
{
    QVCacheManager::Instance()->setImageCache(std::uint64_t(256) << 20);
    scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(30)));
    QVTimelineModule* timeline = controller->mainTimelineModule();
    ASSERT_NE(timeline, nullptr);
    ASSERT_NE(timeline->timeAxis(), nullptr);
    EXPECT_EQ(timeline->timeAxis()->getCacheDisplayManager(), canvas->cacheDisplayManager())
        << "the ruler shows the canvas's cache";
    settle();
    // The band's colours (the strip image's lower rows).
    const auto bandPixels = [](const ui::Image& image) {
        std::size_t n = 0;
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x) {
                const std::uint8_t* p = image.row(y) + 4 * x;
                n += std::abs(p[0] - 56) <= 6 && std::abs(p[1] - 168) <= 6 && std::abs(p[2] - 72) <= 6;
            }
        return n;
    };
    EXPECT_EQ(bandPixels(ui::qt::grabWindow(*window)), 0u) << "nothing cached yet";

    ui::MenuItem* render = menuItem("Mark", "renderPlayRange:");
    ASSERT_NE(render, nullptr);
    application->updateMenus();
    ASSERT_TRUE(render->isEnabled());
    ASSERT_TRUE(application->sendAction(render->command(), render->target(), render));
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    settle();

    QVFrameSet* cached = canvas->cacheDisplayManager()->getFrames();
    ASSERT_NE(cached, nullptr);
    ASSERT_EQ(cached->getRanges().size(), 1u);
    EXPECT_EQ(CMTimeCompare(cached->getRanges()[0].start, kCMTimeZero), 0);
    EXPECT_EQ(CMTimeCompare(cached->getRanges()[0].duration, frames(30)), 0) << "the 30 frames, not one more";
    const ui::Image shot = ui::qt::grabWindow(*window);
    // 30 of the ruler's 300 frames: a band some 85 points wide and 2 high.
    EXPECT_GT(bandPixels(shot), 100u) << "the ruler marks the cached frames";
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/ram-preview-ruler.png");

    QVRamCacheProgressPanel* panel = controller->keyResponder()->ramPreviewPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->closeWhenDone()) << "it closed by itself when done";
    const ui::Image& picture = panel->picture();
    ASSERT_FALSE(picture.isNull()) << "the last frame stays as the picture";
    EXPECT_EQ(picture.pixelWidth(), 160);
    EXPECT_EQ(picture.pixelHeight(), 90);
    // The last frame is hello's: not one colour.
    std::set<std::uint32_t> colours;
    for (int y = 0; y < picture.pixelHeight(); y += 3)
        for (int x = 0; x < picture.pixelWidth(); x += 3)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
    // Shown again to look at: the picture, the texts and the box.
    panel->show();
    ASSERT_NE(panel->window(), nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel->window()));
    settle();
    const ui::Image dialog = ui::qt::grabWindow(*panel->window());
    EXPECT_GT(dialog.pixelWidth(), 400);
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(dialog, std::string(dir) + "/ram-preview-progress.png");
    panel->hide();
    settle();
}

// Render Play Range twice in a row from the Mark menu, the play range moved
// on between them: both previews run on the one shared manager (the time
// strategy stays, the clock is the second start's), the second renders its
// own frames, the ruler marks both ranges as one band, and the progress
// window's picture is the second range's last frame.
TEST_F(PlaybackWindowTest, TwoRamPreviewsOneAfterTheOtherRenderBothRanges)
{
    QVCacheManager::Instance()->setImageCache(std::uint64_t(256) << 20);
    ui::MenuItem* render = menuItem("Mark", "renderPlayRange:");
    ASSERT_NE(render, nullptr);
    QVRamCacheManager& manager = QVRamCacheManager::sharedInstance();
    std::shared_ptr<QVTimeStrategy> strategy;
    std::shared_ptr<QVEveryFramePlaybackClock> firstClock;
    std::vector<std::uint32_t> firstPicture;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        scene->setPlayRange(KWTimeRange(frames(30 * pass), frames(30)));
        application->updateMenus();
        ASSERT_TRUE(render->isEnabled());
        ASSERT_TRUE(application->sendAction(render->command(), render->target(), render));
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        settle();
        EXPECT_EQ(CMTimeCompare(manager.getEndTime(), frames(30 * pass + 29)), 0) << "the whole range fits";
        EXPECT_FALSE(manager.failed());
        QVRamCacheProgressPanel* panel = controller->keyResponder()->ramPreviewPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(manager.getController().getView(), panel);
        EXPECT_TRUE(panel->closeWhenDone());
        EXPECT_EQ(panel->remainingText(), "Finished") << "it ran to the end";
        const ui::Image& picture = panel->picture();
        ASSERT_FALSE(picture.isNull());
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < picture.pixelHeight(); ++y)
            for (int x = 0; x < picture.pixelWidth(); ++x)
                pixels.push_back(picture.pixel(x, y));
        if (pass == 0) {
            strategy = manager.getTimeStrategy();
            firstClock = manager.getPlaybackClock();
            firstPicture = pixels;
            ASSERT_NE(strategy, nullptr);
            ASSERT_NE(firstClock, nullptr);
        } else {
            EXPECT_EQ(manager.getTimeStrategy(), strategy) << "the time strategy stays";
            EXPECT_NE(manager.getPlaybackClock(), firstClock) << "a new clock";
            std::size_t differing = 0;
            for (std::size_t i = 0; i < std::min(pixels.size(), firstPicture.size()); ++i)
                differing += pixels[i] != firstPicture[i];
            EXPECT_GT(differing, 100u) << "frame 59 is shown, not frame 29";
        }
        EXPECT_EQ(application->keyWindow(), window.get()) << "the project window is key again";
    }
    QVFrameSet* cached = canvas->cacheDisplayManager()->getFrames();
    ASSERT_NE(cached, nullptr);
    ASSERT_EQ(cached->getRanges().size(), 1u);
    EXPECT_EQ(CMTimeCompare(cached->getRanges()[0].start, kCMTimeZero), 0);
    EXPECT_EQ(CMTimeCompare(cached->getRanges()[0].duration, frames(60)), 0) << "both ranges, not one frame more";
    const ui::Image shot = ui::qt::grabWindow(*window);
    // The ruler's band (the strip image's lower rows): 60 of its 300 frames,
    // some 175 points wide, where one range of 30 is some 87. Outside the
    // play range (the first preview's frames now) the ruler draws it dimmed.
    const auto near = [](const std::uint8_t* p, int r, int g, int b) {
        return std::abs(p[0] - r) <= 6 && std::abs(p[1] - g) <= 6 && std::abs(p[2] - b) <= 6;
    };
    std::size_t band = 0;
    int left = std::numeric_limits<int>::max(), right = -1;
    for (int y = 0; y < shot.pixelHeight(); ++y)
        for (int x = 0; x < shot.pixelWidth(); ++x) {
            const std::uint8_t* p = shot.row(y) + 4 * x;
            if (near(p, 56, 168, 72) || near(p, 38, 94, 46)) {
                ++band;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    EXPECT_GT(band, 100u);
    EXPECT_GT(right - left, 150) << "the ruler marks both ranges";
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/ram-preview-twice-ruler.png");
    QVRamCacheProgressPanel* panel = controller->keyResponder()->ramPreviewPanel();
    panel->show();
    ASSERT_NE(panel->window(), nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel->window()));
    settle();
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*panel->window()), std::string(dir) + "/ram-preview-twice-progress.png");
    panel->hide();
    settle();
}

// Playing after a RAM preview: the project window is key again (Home and
// Space reach it), the frames come out of the cache (bitmaps, where the
// canvas asks for textures when it renders) and the canvas shows each as it
// showed the same frame rendered before the preview: upright, not black,
// not the previous frame.
TEST_F(PlaybackWindowTest, PlayingAfterARamPreviewShowsTheCachedFramesAsRendered)
{
    QVCacheManager::Instance()->setImageCache(std::uint64_t(256) << 20);
    scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(30)));
    const ui::Rect box = viewer->convertRectToWindow(viewer->bounds());
    // The info bar along the canvas's foot shows the rate the frames came
    // at, which follows the clock: its rows are left out of the comparison.
    constexpr int kInfoBarRows = 20;
    const auto canvasOf = [&](const ui::Image& image) {
        std::vector<std::uint8_t> pixels;
        for (int y = std::max(0, int(box.minY())); y < std::min(image.pixelHeight(), int(box.maxY()) - kInfoBarRows); ++y)
            for (int x = std::max(0, int(box.minX())); x < std::min(image.pixelWidth(), int(box.maxX())); ++x)
                pixels.insert(pixels.end(), image.row(y) + 4 * x, image.row(y) + 4 * x + 3);
        return pixels;
    };
    // The canvas at each frame shown while playing from the start, until
    // frame `last` was shown; whether that frame came as a bitmap.
    struct Shot {
        std::vector<std::uint8_t> pixels;
        bool bitmap = false;
    };
    const auto play = [&](std::int64_t last, const char* shotName) {
        std::map<std::int64_t, Shot> shots;
        shown.clear();
        key(Qt::Key_Home);
        EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), kCMTimeZero), 0) << "Home goes to the start";
        settle();
        shown.clear();
        key(Qt::Key_Space);
        EXPECT_TRUE(canvas->isPlaying());
        for (int i = 0; i < 60 && (shown.empty() || frameOf(shown.back()) < last); ++i) {
            const std::size_t before = shown.size();
            tick();
            if (shown.size() == before)
                continue;
            const std::int64_t f = frameOf(shown.back());
            const ui::Image grabbed = ui::qt::grabWindow(*window);
            shots[f] = Shot{canvasOf(grabbed), viewer->getRenderBitmap() != nullptr};
            if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"); dir && f == last / 2)
                ui::offscreen::writePNG(grabbed, std::string(dir) + "/" + shotName);
        }
        key(Qt::Key_Space);
        EXPECT_FALSE(canvas->isPlaying());
        settle();
        return shots;
    };
    const auto differing = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        std::size_t n = 0;
        for (std::size_t i = 0; i + 2 < std::min(a.size(), b.size()); i += 3)
            n += std::abs(a[i] - b[i]) > 6 || std::abs(a[i + 1] - b[i + 1]) > 6 || std::abs(a[i + 2] - b[i + 2]) > 6;
        return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) / 3;
    };
    const std::int64_t last = 12;
    const std::map<std::int64_t, Shot> rendered = play(last, "ram-preview-rendered-frame.png");
    ASSERT_TRUE(rendered.count(last)) << "the first pass reached frame " << last;
    ASSERT_GT(differing(rendered.at(1).pixels, rendered.at(last).pixels), 200u) << "hello moves in these frames";

    ui::MenuItem* render = menuItem("Mark", "renderPlayRange:");
    ASSERT_NE(render, nullptr);
    application->updateMenus();
    ASSERT_TRUE(application->sendAction(render->command(), render->target(), render));
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    settle();
    ASSERT_EQ(canvas->cacheDisplayManager()->getFrames()->getRanges().size(), 1u) << "the play range is cached";
    EXPECT_EQ(application->keyWindow(), window.get()) << "the project window is key again, for its keys";

    const std::map<std::int64_t, Shot> cached = play(last, "ram-preview-cached-frame.png");
    ASSERT_TRUE(cached.count(last)) << "the second pass reached frame " << last;
    std::size_t fromCache = 0;
    for (const auto& [f, shot] : cached) {
        if (f == 0 || !rendered.count(f))
            continue;
        fromCache += shot.bitmap;
        EXPECT_LT(differing(shot.pixels, rendered.at(f).pixels), 40u) << "frame " << f << " as rendered";
        if (rendered.count(f - 1)) {
            EXPECT_GT(differing(shot.pixels, rendered.at(f - 1).pixels), 20u) << "frame " << f << " is not stale";
        }
    }
    EXPECT_GE(fromCache, std::size_t(last - 2)) << "the frames came from the cache";
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/ram-preview-played.png");
}

// A favourite of the menu bar's Favorites menu, sent without a target as
// its items are, reaches the window's responder, which validates it by the
// library's rule (a current project); the menu's own Show Favorites item is
// enabled. (What the library then pastes is tested offscreen.)
TEST_F(PlaybackWindowTest, AFavouriteFromTheMenuBarReachesTheWindowsResponder)
{
    application->updateMenus();
    ui::MenuItem* show = menuItem("Favorites", "showLibraryFavoritesMenuCategory:");
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->isEnabled());
    std::string path = std::string(PLEXA_UI_TEST_DATA_DIR "/../../../") + "samples/hello/hello.png";
    ui::MenuItem favourite("picture", "performFavoriteMenuItem:");
    favourite.setRepresentedObject(&path);
    ASSERT_NE(controller->keyResponder()->libraryModule(), nullptr);
    EXPECT_EQ(application->targetForAction(favourite.command(), nullptr), controller->keyResponder())
        << "the window's responder takes it";
    ASSERT_NE(theApp, nullptr);
    theApp->setCurrentDoc(nullptr);
    EXPECT_FALSE(controller->keyResponder()->validate(favourite.command(), &favourite)) << "no current project";
    // The window's project is the current one, as when its window became key.
    theApp->setCurrentDoc(document->getDocument());
    struct Restore {
        ~Restore() { theApp->setCurrentDoc(nullptr); }
    } restore;
    EXPECT_TRUE(controller->keyResponder()->validate(favourite.command(), &favourite));
    EXPECT_TRUE(application->sendAction(favourite.command(), nullptr, &favourite));
    settle();
}

// The same through the window's own menu bar, as `plexa open` sets it up
// (the drop-choice menu handed to the drag manager first): the Favorites
// menu opened with a click and the favourite clicked puts the picture into
// the project, as media and as a layer, in one undo step.
TEST_F(PlaybackWindowTest, AFavouriteClickedInTheMenuBarGoesIntoTheProject)
{
    QVDropMenuManager::manager().installAsDragManagerPresenter();
    struct Uninstall {
        ~Uninstall() { QVDragManager::dragManager().setDropMenuPresenter({}); }
    } uninstall;
    std::string path = std::string(PLEXA_UI_TEST_DATA_DIR "/../../../") + "samples/hello/hello.png";
    ui::Menu* main = application->mainMenu();
    ASSERT_NE(main, nullptr);
    ui::MenuItem* holder = main->itemWithTag(QVLibraryModule::kFavoritesMenuTag);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->submenu(), nullptr);
    // As the library lists its favourites folder: no target, the file's path.
    auto favourite = std::make_shared<ui::MenuItem>("dropshadow-picture", "performFavoriteMenuItem:");
    favourite->setRepresentedObject(&path);
    holder->submenu()->addItem(favourite);
    theApp->setCurrentDoc(document->getDocument());
    struct Restore {
        ~Restore() { theApp->setCurrentDoc(nullptr); }
    } restore;
    document->getDocument()->setUndoRegistered(true);
    const auto count = [this] {
        std::pair<int, int> n{0, 0};
        for (QVObjectManipulator* node : scene->getNodeMap().getAllNodes()) {
            n.first += dynamic_cast<QVFootage*>(node) != nullptr;
            n.second += dynamic_cast<QVImageElement*>(node) != nullptr;
        }
        return n;
    };
    const std::pair<int, int> before = count();

    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr);
    QAction* favorites = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && a->text().toStdString() == holder->title())
            favorites = a;
    ASSERT_NE(favorites, nullptr) << "the bar has the Favorites menu";
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(favorites).center());
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the Favorites menu opens";
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
        if (a->text().toStdString() == favourite->title())
            item = a;
    ASSERT_NE(item, nullptr) << "the favourite is listed";
    ASSERT_TRUE(item->isEnabled()) << "and enabled";
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    for (int i = 0; i < 20 && count() == before; ++i)
        settle();
    const std::pair<int, int> after = count();
    EXPECT_EQ(after.first, before.first + 1) << "the picture is the project's media";
    EXPECT_EQ(after.second, before.second + 1) << "and a layer of it";
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(count().second, before.second) << "one undo step takes the layer back";
}

} // namespace playbackwindow_test
