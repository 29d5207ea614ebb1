// The analysis sheet in a real window: a point tracker analyses a small
// drawn clip while a stand-in for the playing viewer hands it frames from a
// display timer in the modal-panel mode, inside the sheet's modal run of the
// Qt main loop; the sheet's Stop button, clicked with QTest, ends the
// session. The sheet's screenshot is checked against what it must show:
// the progress bar filled to the analysed fraction of the range.

#include "support/QtWindowFixture.h"
#include "support/InstalledApp.h"

#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/QVTrackerAppSpecific.h>
#include <Behaviors/Tracking/UI/QVTrackerPlexaViewerDelegate.h>
#include <Behaviors/Tracking/UI/QVTrackerSheetController.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVFactories.h>
#include <runtime/MainLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui-qt/QtMainLoop.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGProgressIndicator.h>

#include <QtCore/QEventLoop>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Runs one tracking session on a 40-frame scene, then checks the keys it recorded and the pixels
// of its progress bar. StillGlue answers the tracker's image requests, CountingTracker counts
// session ends, and the fixture supplies the loops, the document and two layers. Control nests:
// the event loop in runUntilDone runs the posted function, which starts playing; the timer
// callback renders frames, grabs the picture, clicks and later pauses; then the posted function
// quits the event loop. Locals captured by reference carry the results out to the checks.
constexpr int kW = 96, kH = 64;

/// Frames of value noise; the pattern tracker follows a still picture.
class StillGlue : public QVTrackerAppSpecific {
public:
    void cleanup(QVTracker*, QVChanSceneNodeRef*) override {}
    void notify(QVChanSceneNodeRef*, bool) override {}
    KWRect<double> getImageBounds(const CMTime&, QVChanSceneNodeRef*) override
    {
        // Centred on the origin: x runs from -48 to 48 and y from -32 to 32.
        return KWRect<double>(-kW / 2, -kH / 2, kW, kH);
    }
    std::shared_ptr<KWBitmap> getImage(const CMTime&, QVChanSceneNodeRef*, KWRect<double>& bounds,
                                       const KWRect<double>& region, KWRect<double>& visible,
                                       KWPixelFormat::ChannelOrder, const KWColorSpaceHandle&) override
    {
        // The whole frame is handed back whatever region was asked for, and bounds tells the
        // caller so. getImageBounds ignores both of its arguments, hence the null.
        bounds = getImageBounds(kCMTimeZero, nullptr);
        visible = region;
        // Built on the first request and shared by later ones, so time has no effect on the
        // pixels. A caller that wrote into the bitmap would change the later frames too.
        if (!_frame) {
            _frame = std::make_shared<KWBitmap>(kW, kH, KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB());
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    unsigned char* p = _frame->getRowAddress(y) + x * 4;
                    p[0] = 255;
                    // The grey stays within 128 ± 100, so 28 to 228, and fits a byte without
                    // wrapping. The x term inside the cosine slants the pattern.
                    p[1] = p[2] = p[3] =
                        static_cast<unsigned char>(128 + 100 * std::sin(x * 0.37) * std::cos(y * 0.29 + x * 0.05));
                }
        }
        return _frame;
    }
    std::shared_ptr<KWBitmap> getSubImage(const CMTime&, QVChanSceneNodeRef*, KWRect<double>&, const KWRect<double>&,
                                          KWRect<double>&, KWPixelFormat::ChannelOrder,
                                          const KWColorSpaceHandle&) override
    {
        return nullptr;
    }
    bool isImageFlipped() override { return true; }
    std::int32_t getSourceFieldDominance(QVChanSceneNodeRef*) override { return 0; }
    void setSupportInterlacedTracking(bool) override {}
    double getSourceAspectRatio(QVChanSceneNodeRef*) override { return 1.0; }
    void update(QVChanSceneNodeRef**, const CMTime&) override {}
    void init(QVTracker*, QVChanSceneNodeRef*, const CMTime&, bool) override {}
    void finalize(QVTracker*, QVChanSceneNodeRef*) override {}
    void moveObject(QVChannelFolder*, QVChanSceneNodeRef*, const CMTime&, double, double) override {}
    void moveObject4Corner(QVChannelFolder*, QVChanSceneNodeRef*, const CMTime&, int, double, double) override {}
    void dumpImage(const std::shared_ptr<KWBitmap>&) override {}

private:
    std::shared_ptr<KWBitmap> _frame;
};

class CountingTracker : public QVTracewiseTracker {
public:
    using QVTracewiseTracker::QVTracewiseTracker;
    void endTrackingSession(const CMTime& t) override
    {
        // Counted before the base class acts, so a repeated call shows up even if the base has
        // nothing left to end.
        ++ends;
        QVTracewiseTracker::endTrackingSession(t);
    }
    int ends = 0;
};

class TrackerSheetWindowTest : public uitest::QtWindowFixture {
protected:
    // The loop and the backend come before the application, which is built on references to both.
    // The frame rate is set before the frame duration is read, since fd times everything in the
    // test.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startToolkit());
        loop = std::make_unique<ui::qt::QtMainLoop>();
        backend = std::make_unique<ui::qt::QtBackend>();
        application = std::make_unique<ui::Application>(*backend, *loop);
        plexatest::installApp(app, previousApp);
        document = std::make_unique<QVDocument>(false);
        QVScene& scene = *document->getScene();
        scene.getSettings().setFrameRate(30, false);
        fd = scene.getFrameDuration();
        // 40 frames at 30 a second, numbered 0 to 39, last 4/3 of a second.
        const KWTimeRange range(kCMTimeZero, CMTimeMultiply(fd, 40));
        scene.setTimeRange(range);
        scene.setPlayRange(range);
        KWUUID layerClass;
        for (const QVFactoryRow& row : QVBuiltInFactoryRows())
            if (std::string(row.factoryName) == "QVLayer_Factory")
                layerClass = row.classID;
        owner = dynamic_cast<QVLayer*>(app.createSceneNode(layerClass, KWString("Owner"), 0));
        footage = dynamic_cast<QVLayer*>(app.createSceneNode(layerClass, KWString("Footage"), 0));
        scene.addRootNodeBefore(owner, nullptr);
        scene.addRootNodeBefore(footage, nullptr);
        owner->setTimeExtent(range);
        footage->setTimeExtent(range);
    }
    void TearDown() override
    {
        // The document goes first, while the application objects are still there; the toolkit
        // objects then go in the reverse order of their making.
        document.reset();
        theApp = previousApp;
        application.reset();
        backend.reset();
        loop.reset();
    }
    // Blocks until something calls quit, so the work that will call it must be posted beforehand.
    // quit refers to the local event loop and is therefore emptied before that loop goes out of
    // scope.
    void runUntilDone()
    {
        QEventLoop events;
        quit = [&events] { events.quit(); };
        events.exec();
        quit = nullptr;
    }

    std::unique_ptr<ui::qt::QtMainLoop> loop;
    std::unique_ptr<ui::qt::QtBackend> backend;
    std::unique_ptr<ui::Application> application;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::unique_ptr<QVDocument> document;
    QVLayer* owner = nullptr;
    QVLayer* footage = nullptr;
    CMTime fd = kCMTimeZero;
    std::function<void()> quit;
};


TEST_F(TrackerSheetWindowTest, TheSheetShowsTheProgressAndItsStopButtonEndsTheSession)
{
    CountingTracker tracker(owner->getRootChannel(), 0, 203, 0);
    tracker.setGlue(std::make_unique<StillGlue>());
    tracker.setTrackerSource(footage);
    ASSERT_TRUE(tracker.beginTrackingSession(kCMTimeZero));
    QVTrackerPlexaViewerDelegate delegate(&tracker);

    // The next frame to render; after frame 9 has been rendered it is 10, and pause reports frame
    // - 1.
    int frame = 0;
    int shown = 0;
    bool sheetVisible = false;
    bool clicked = false;
    ui::Image shot;
    ui::Rect bar;
    // Also serves as a flag: pause empties it, so a non-null value means that the pause has not
    // happened yet.
    std::shared_ptr<rt::RunLoopTimer> display;
    const auto pause = [&] {
        display->invalidate();
        display.reset();
        delegate.viewerDidPause(CMTimeMultiply(fd, frame - 1));
    };
    // The viewer's display timer: every pass of the modal run.
    display = rt::RunLoopTimer::create(0, true, [&](rt::RunLoopTimer&) {
        // The frame limit ends the run after frame 39 even if the Stop click has no effect, so the
        // test fails on its checks and does not hang.
        if (delegate.viewerShouldPause() || frame > 39) {
            pause();
            return;
        }
        delegate.willRenderFrame(CMTimeMultiply(fd, frame));
        ++shown;
        ++frame;
        QVTrackerSheetController* sheet = delegate.sheet();
        // frame has already been advanced, so the last one rendered is frame 9 and the bar stands
        // at 9/40.
        if (frame == 10 && sheet && sheet->window()) {
            sheetVisible = sheet->window()->isVisible();
            sheet->window()->displayIfNeeded();
            // The picture is grabbed after the drawing has finished and before the click, so it
            // shows the sheet while the session is still running.
            ui::qt::waitUntilDrawn(*sheet->window());
            shot = ui::qt::grabWindow(*sheet->window());
            QWidget* widget = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->width() == 420)
                    widget = w;
            // A failure here leaves only this callback. Frames go on to the limit, and the check
            // on clicked fails as well.
            ASSERT_NE(widget, nullptr);
            bar = sheet->progressIndicator()->convertRectToWindow(sheet->progressIndicator()->bounds());
            const ui::Rect button = sheet->stopButton()->convertRectToWindow(sheet->stopButton()->bounds());
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                              QPoint(int(button.minX() + button.width() / 2), int(button.minY() + button.height() / 2)));
            clicked = true;
        }
    });
    loop->post([&] {
        // Added before playing starts, because the frames have to arrive while viewerWillPlay is
        // still running the sheet.
        loop->addTimer(display, rt::kDefaultMode | rt::kEventTrackingMode | rt::kModalPanelMode);
        delegate.viewerWillPlay(kCMTimeZero);
        // Covers a return from viewerWillPlay without a pause from the timer; otherwise the timer
        // would stay in the loop and the session would not be told of the pause.
        if (display)
            pause();
        quit();
    });
    runUntilDone();

    EXPECT_TRUE(sheetVisible);
    EXPECT_TRUE(clicked);
    // The click and the pause that follows must together end the session once, not once each.
    EXPECT_EQ(tracker.ends, 1);
    EXPECT_TRUE(tracker.isStopped());
    EXPECT_EQ(delegate.sheet(), nullptr);
    // Ten frames are out when the button is clicked; one more is allowed before the timer sees the
    // request to pause.
    EXPECT_GE(shown, 10);
    EXPECT_LE(shown, 11);
    // One key for each rendered frame, frame 0 included.
    EXPECT_EQ(tracker.getTrack(0)->result()->getX().getNumberOfKeyframes(), std::size_t(shown));

    // The picture is empty if the branch at frame 10 did not run; stopping here also keeps the
    // scale below from being zero.
    ASSERT_GT(shot.pixelWidth(), 0);
    const std::string written =
        (std::filesystem::temp_directory_path() / "tracker-sheet.png").string();
    ui::offscreen::writePNG(shot, written);
    // The bar is filled to the progress of the frame at 9 of the 40-frame
    // range, 22.5 %: its blue fill ends that far along it.
    const double scale = shot.pixelWidth() / 420.0;
    const int row = int((bar.minY() + bar.height() / 2) * scale);
    int firstBlue = -1, lastBlue = -1;
    for (int x = 0; x < shot.pixelWidth(); ++x) {
        const std::uint32_t p = shot.pixel(x, row);
        // Red is in the top byte, then green, then blue; the lowest byte is not looked at.
        const int r = int(p >> 24), g = int((p >> 16) & 0xFF), b = int((p >> 8) & 0xFF);
        if (b > 200 && r < 100 && g > 90 && g < 160) {
            if (firstBlue < 0)
                firstBlue = x;
            // Only the outermost blue pixels count, so a gap between them goes unnoticed.
            lastBlue = x;
        }
    }
    EXPECT_NEAR(firstBlue / scale, bar.minX(), 2.0) << "screenshot in " << written;
    // One is added because the fill ends at the right edge of its last pixel. A bar 200 points
    // wide would have to be blue for 45 of them, give or take 3.
    EXPECT_NEAR((lastBlue + 1) / scale, bar.minX() + 0.225 * bar.width(), 3.0) << "screenshot in " << written;
}

} // namespace
