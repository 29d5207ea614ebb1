// The timelines' media in samples/hello's project window in the real Qt
// back-end: the image timeline's bars get pictures once their renders come
// back (the test waits for the view's image-ready hook between rounds of
// the render queue, never for a time), and dragging the end of the title's
// bar in the canvas's mini timeline trims it in one undo step.

#include "HelloWindowFixture.h"
#include "support/TimelinePreferences.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimelineViewForViewer.h>
#include <Talvex/UI/QVTimelineViewImage.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <paneline/QVUIComponents.h>

#include <cmtime/CMTimeHelpers.h>
#include <pictora/RSNBRenderQueue.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace timelinemediawindow_test {

class TimelineMediaWindowTest : public uitest::HelloWindowFixture {
protected:
    // Tall enough for the timing area to show a picture row whole.
    TimelineMediaWindowTest() { windowSize = ui::Size{1280, 1100}; }
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        plexa::test::resetTimelinePreferences();
        QVPreferenceManager::Instance()->setTimelineThumbnailMode(QVPreferenceManager::kQVTimelineThumbnailFirstFrame);
    }
    void afterShown() override
    {
        canvas = controller->mainCanvasModule();
        timeline = controller->mainTimelineModule();
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(timeline, nullptr);
        image = dynamic_cast<QVTimelineViewImage*>(timeline->timelineView(0));
        ASSERT_NE(image, nullptr) << "the video timeline draws pictures";
        canvas->setShowsMiniTimeline(true);
        mini = canvas->miniTimeline();
        ASSERT_NE(mini, nullptr);
        loop.runUntilIdle();
        ui::qt::processEvents();
        for (QVSceneNode* node : scene->getRootNodes())
            if (node->getName() == KWString("Title"))
                title = node;
        ASSERT_NE(title, nullptr);
        application->setMainMenu(QVMakeMainMenu());
    }

    /// Rounds of the render queue and the main loop until the condition
    /// holds (or the rounds run out).
    template <class Condition>
    bool pump(Condition done, int rounds = 200)
    {
        for (int i = 0; i < rounds && !done(); ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        return done();
    }
    QPoint windowPoint(ui::View& view, ui::Point p) const
    {
        const ui::Point w = view.convertToWindow(p);
        const QMenuBar* bar = ui::qt::menuBarOf(*window);
        const int menu = bar ? bar->height() : 0;
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + menu);
    }
    void moveTo(const QPoint& at)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        loop.runUntilIdle();
    }
    std::string shot(const char* name)
    {
        const std::string written = (std::filesystem::temp_directory_path() / name).string();
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), written);
        return written;
    }
    CMTime frames(std::int64_t n) const { return CMTimeMultiply(scene->getFrameDuration(), static_cast<std::int32_t>(n)); }
    std::int64_t frameOf(const CMTime& t) const
    {
        return std::llround(CMTimeGetSeconds(t) / CMTimeGetSeconds(scene->getFrameDuration()));
    }

    QVCanvasModule* canvas = nullptr;
    QVTimelineModule* timeline = nullptr;
    QVTimelineViewImage* image = nullptr;
    QVTimelineViewForViewer* mini = nullptr;
    QVSceneNode* title = nullptr;
};

TEST_F(TimelineMediaWindowTest, ThumbnailsAppearAfterTheirRenders)
{
    // Rows at the largest zoom: bars tall enough for pictures.
    timeline->layerCoordinator(0)->setZoomValue(QVTimelineLayerCoordinator::kMaxZoom);
    std::vector<std::uint32_t> ready;
    image->setImageReadyHook([&](std::uint32_t id) { ready.push_back(id); });
    image->forceDisplay();
    ASSERT_TRUE(pump([&] { return !ready.empty(); })) << "no render came back; screenshot " << shot("timeline-thumbs-none.png");
    // Drawn once more with the pictures in the cache: some entry is clean.
    image->forceDisplay();
    pump([] { return false; }, 3);
    const QVTimelinePicture* picture = nullptr;
    for (const auto& [key, entry] : image->images())
        if (!entry.stale && entry.image && !entry.image->image.isNull())
            picture = entry.image.get();
    ASSERT_NE(picture, nullptr) << "screenshot " << shot("timeline-thumbs.png");
    // The picture is the layer's (hello.png, a colour ramp), at most 56
    // pixels on its longer side: not an empty or black square.
    const std::string pictureFile = (std::filesystem::temp_directory_path() / "timeline-thumb-picture.png").string();
    ui::offscreen::writePNG(picture->image, pictureFile);
    EXPECT_LE(std::max(picture->image.pixelWidth(), picture->image.pixelHeight()), 56);
    int bright = 0;
    for (int y = 0; y < picture->image.pixelHeight(); ++y)
        for (int x = 0; x < picture->image.pixelWidth(); ++x) {
            const std::uint32_t p = picture->image.pixel(x, y);
            if (((p >> 24) & 0xFF) > 100 || ((p >> 16) & 0xFF) > 100 || ((p >> 8) & 0xFF) > 100)
                ++bright;
        }
    EXPECT_GT(bright, picture->image.pixelWidth() * picture->image.pixelHeight() / 2) << "picture in " << pictureFile;
    const std::string written = shot("timeline-thumbs.png");
    std::printf("timeline screenshot: %s\n", written.c_str());
}

TEST_F(TimelineMediaWindowTest, DraggingTheEndOfABarInTheMiniTimelineTrimsIt)
{
    title->select();
    canvas->notify(0x20);
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_EQ(mini->numberOfRows(), 1) << "the selected title has its bar";
    const KWTimeRange before = title->getRootChannel()->getTimeExtent();
    const double endX = mini->xForTime(KW_CMTimeSaferSubtract(before.getEnd(), frames(1)));
    const ui::Rect b = mini->bounds();
    const QPoint from = windowPoint(*mini, ui::Point{endX - 1, b.minY() + b.height() / 2});
    const QPoint to(from.x() - 40, from.y());
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    loop.runUntilIdle();
    moveTo(QPoint(from.x() - 20, from.y()));
    moveTo(to);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    loop.runUntilIdle();
    const KWTimeRange after = title->getRootChannel()->getTimeExtent();
    const std::string written = shot("mini-timeline-trim.png");
    EXPECT_EQ(after.start, before.start) << "the start stays; screenshot " << written;
    EXPECT_LT(frameOf(after.duration), frameOf(before.duration)) << "the end moved in; screenshot " << written;
    // One undo step puts it back.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    loop.runUntilIdle();
    EXPECT_EQ(title->getRootChannel()->getTimeExtent(), before);
}

} // namespace timelinemediawindow_test
