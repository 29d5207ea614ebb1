// Playing samples/hello in the real Qt window under an X server of the
// test's own, driven by keys and the mouse: Space plays (the canvas shows
// the frames in order and the play line moves) and pauses; the loop button
// with a play range of 30 frames wraps; with Record on, a drag on the title
// while playing records its position as keyframes, which the saved file
// holds; the Object menu adds a camera that Ctrl+Z takes back; and with
// nothing selected the Edit and Object menus grey what needs a selection.
// The display timer ticks on the test's manual loop, one frame a tick.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/RenderEngine/QVPlaybackScheduler.h>
#include <Talvex/RenderEngine/QVPlaybackSession.h>
#include <Talvex/UI/QVCanvasModule.h>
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
#include <kernwell/KWURL.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Menu.h>

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace playbackwindow_test {

namespace fs = std::filesystem;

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
    void TearDown() override
    {
        HelloWindowFixture::TearDown();
        std::error_code ignored;
        if (!folder.empty())
            fs::remove_all(folder, ignored);
    }

    void settle()
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        ui::qt::processEvents();
        loop.runUntilIdle();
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
    QVSceneNode* root(const char* name)
    {
        for (QVSceneNode* node : scene->getRootNodes())
            if (node && node->getRootChannel()->getName() == KWString(name))
                return node;
        return nullptr;
    }
    QPoint windowPointOfView(double vx, double vy) const
    {
        const double backing = viewer->backingScale() > 0 ? viewer->backingScale() : 1.0;
        const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
        return QPoint(static_cast<int>(r.minX() + vx / backing), static_cast<int>(r.maxY() - vy / backing));
    }
    /// `plexa values` of the title's X over frames [from, to] (keyframed values, as text).
    static std::string titleValues(const std::string& file, std::int64_t from, std::int64_t to)
    {
        const std::string command = std::string("'") + PLEXA_PROGRAM + "' values '" + file +
                                    "' Title Properties/Transform/Position/X --from " + std::to_string(from) +
                                    " --to " + std::to_string(to) + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return "";
        std::string output;
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        return pclose(pipe) == 0 ? output : "failed: " + output;
    }
    void move(const QPoint& at)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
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
    std::string folder;
};

TEST_F(PlaybackWindowTest, SpacePlaysTheFramesInOrderAndPauses)
{
    ASSERT_TRUE(CMTimeCompare(scene->getCurrentTime(), kCMTimeZero) == 0);
    key(Qt::Key_Space);
    ASSERT_TRUE(canvas->isPlaying()) << "Space plays";
    EXPECT_TRUE(controller->mainToolbarModule()->playControl()->isSelectedForSegment(0));
    for (int i = 0; i < 8; ++i)
        tick();
    ASSERT_GE(shown.size(), 6u);
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(frameOf(shown[i]), static_cast<std::int64_t>(i)) << "frame " << i;
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(frameOf(shown.back()))), 0) << "the play line follows";
    const std::string timeText = controller->mainToolbarModule()->timeScrubber()->stringValue();

    key(Qt::Key_Space);
    EXPECT_FALSE(canvas->isPlaying()) << "Space pauses";
    EXPECT_FALSE(controller->mainToolbarModule()->playControl()->isSelectedForSegment(0));
    const std::size_t paused = shown.size();
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ(shown.size(), paused);
    EXPECT_NE(timeText, "00:00:00:00");
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/playback-paused.png");
}

TEST_F(PlaybackWindowTest, TheLoopButtonWrapsAPlayRangeOfThirtyFrames)
{
    scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(30)));
    WGSegmentedControl* loopButton = controller->mainToolbarModule()->loopControl();
    ASSERT_NE(loopButton, nullptr);
    const QPoint at = centreOf(*loopButton, loopButton->bounds());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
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

TEST_F(PlaybackWindowTest, ADragWhilePlayingWithRecordOnRecordsThePosition)
{
    std::string pattern = (fs::temp_directory_path() / "playback-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    QVPreferenceManager::Instance()->setRecordWhilePlayback(true);
    scene->setFlag(0x1);
    auto* title = dynamic_cast<QVElement*>(root("Title"));
    ASSERT_NE(title, nullptr);
    scene->selectObject(title, false, false);
    canvas->record(nullptr);
    ASSERT_TRUE(scene->getSettings().getAnimateFlag()) << "Record is on";
    settle();

    // The title's centre on the screen.
    KWRect<double> b(0, 0, -1, -1);
    title->getBounds(&b, *viewer->renderState());
    KWMatrix44Tmpl<double> worldToView, local;
    viewer->getWorldToView(worldToView);
    title->getTransformMatrix(&local, *viewer->renderState());
    const KWMatrix44Tmpl<double> m = worldToView * local;
    const double cx = b.x + b.width / 2, cy = b.y + b.height / 2;
    const double w = m(3, 0) * cx + m(3, 1) * cy + m(3, 3);
    const QPoint from = windowPointOfView((m(0, 0) * cx + m(0, 1) * cy + m(0, 3)) / w,
                                          (m(1, 0) * cx + m(1, 1) * cy + m(1, 3)) / w);

    key(Qt::Key_Space);
    ASSERT_TRUE(canvas->isPlaying());
    tick();
    tick();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    settle();
    QPoint at = from;
    const std::int64_t firstDragged = frameOf(scene->getCurrentTime());
    for (int step = 0; step < 12; ++step) {
        at += QPoint(5, 0);
        move(at);
        settle();
        tick();
    }
    const std::int64_t lastDragged = frameOf(scene->getCurrentTime());
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    key(Qt::Key_Space);
    ASSERT_FALSE(canvas->isPlaying());
    ASSERT_GT(lastDragged, firstDragged);

    auto* x = dynamic_cast<QVChannel*>(title->getPositionChannel().getChildren().at(0));
    ASSERT_NE(x, nullptr);
    std::vector<std::int64_t> keys;
    for (std::uint64_t handle : x->getKeyframes()) {
        CMTime t;
        double v = 0;
        x->getKeyframe(handle, t, v);
        keys.push_back(frameOf(x->localToGlobalTime(t)));
    }
    const auto inside = std::count_if(keys.begin(), keys.end(),
                                      [&](std::int64_t k) { return k >= firstDragged && k <= lastDragged + 5; });
    EXPECT_GE(inside, 2) << "keys lie in the dragged frames";
    EXPECT_LT(inside, lastDragged - firstDragged + 6) << "the keys were thinned";

    // Saved, and read back by the command line with the dragged values.
    const std::string sample = PLEXA_UI_TEST_DATA_DIR "/../../../samples/hello/hello.plxn";
    const std::string saved = folder + "/recorded.plxn";
    fs::copy_file(fs::path(sample).parent_path() / "hello.png", fs::path(folder) / "hello.png");
    ASSERT_TRUE(document->getDocument()->save(KWURL(KWString(saved)), KWURL(KWString(sample))));
    const std::string recorded = titleValues(saved, firstDragged + 1, lastDragged);
    const std::string original = titleValues(sample, firstDragged + 1, lastDragged);
    ASSERT_EQ(recorded.rfind("failed", 0), std::string::npos) << recorded;
    ASSERT_EQ(original.rfind("failed", 0), std::string::npos) << original;
    EXPECT_NE(recorded, original) << recorded;
}

TEST_F(PlaybackWindowTest, TheObjectMenuAddsACameraAndUndoTakesItBack)
{
    auto cameras = [this] {
        int n = 0;
        for (QVSceneNode* node : scene->getRootNodes())
            n += dynamic_cast<QVCamera*>(node) ? 1 : 0;
        return n;
    };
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
    };
    for (const Case& c : cases) {
        ui::MenuItem* item = menuItem(c.menu, c.command);
        ASSERT_NE(item, nullptr) << c.command;
        EXPECT_EQ(item->isEnabled(), c.enabled) << c.menu << " " << c.command;
    }
    EXPECT_EQ(menuItem("Object", "convertToMask:")->title(), "Convert to Mask");
}

} // namespace playbackwindow_test
