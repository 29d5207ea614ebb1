// The project window in a real Qt window under an X server of the test's
// own: the toolkit's mouse and key events drive the toolbar's time display
// and the layer/audio pane's tabs.

#include "support/QtWindowFixture.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVInspectorSegmentedControl.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>

#include <cmtime/CMTime.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <widgetry/WGSegmentedControl.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace projectwindow_test {

// Opens a project window in a real Qt window and checks what mouse and key events do to the
// scene's time and to the tabs. SetUp builds upwards from the main loop, backend and application
// to the window, document and controller; TearDown drops the controller first and the backend
// last, while the loop is still installed. Tests aim at widget in window coordinates and read the
// results from the scene or the modules.
class ProjectWindowTest : public uitest::QtWindowFixture {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        // A failed ASSERT inside startToolkit returns from that method alone; the wrapper makes
        // SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(startToolkit());
        app.noUI = true;
        // Kept for TearDown, which puts it back so that the global doesn't point at this fixture's
        // app after the test.
        previousApp = theApp;
        theApp = &app;
        QVPreferenceManager::Instance()->setDisplayTimecode(true);
        backend = std::make_unique<ui::qt::QtBackend>();
        application = std::make_unique<ui::Application>(*backend, loop);
        window = std::make_unique<ui::Window>(*application, ui::Rect(0, 0, 1280, 800));
        document = std::make_unique<QVObjCDocument>();
        controller = std::make_unique<QVProjectWindowController>(document.get());
        controller->showInWindow(*window);
        window->show();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
        widget = ui::qt::widgetOf(*window);
        ASSERT_NE(widget, nullptr);
        scene = document->getDocument()->getScene();
        // frames() multiplies the scene's frame duration, so scene has to be set before this line.
        scene->setTimeRange(KWTimeRange(kCMTimeZero, frames(scene->getSettings().duration)));
        controller->mainToolbarModule()->setTimeScrubberMaxAndMin();
        loop.runUntilIdle();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at a failed assertion, and then there may be no
        // controller yet.
        if (controller)
            controller->close();
        controller.reset();
        window.reset();
        document.reset();
        application.reset();
        backend.reset();
        // Runs what the destruction left queued, before the loop is uninstalled.
        loop.runUntilIdle();
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
    }
    // CMTimeMultiply takes a 32-bit factor, so n must fit in one.
    CMTime frames(std::int64_t n) const { return CMTimeMultiply(scene->getFrameDuration(), static_cast<std::int32_t>(n)); }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        // The moves are built by hand to carry the held left button: Qt describes a move during a
        // drag with no changed button and LeftButton among the held ones. A drag of 40 points
        // sends moves at 20 and 40.
        for (const QPoint& at : {from + (to - from) / 2, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
        loop.runUntilIdle();
    }

    rt::ManualLoop loop;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::unique_ptr<ui::qt::QtBackend> backend;
    std::unique_ptr<ui::Application> application;
    std::unique_ptr<ui::Window> window;
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<QVProjectWindowController> controller;
    // widget and scene are borrowed from the window and the document and are not valid after
    // TearDown resets those.
    QWidget* widget = nullptr;
    QVScene* scene = nullptr;
};

TEST_F(ProjectWindowTest, DragsOnTheTimeDisplayScrubAndATypedFrameMovesThere)
{
    WGSegmentedScrubber* display = controller->mainToolbarModule()->timeScrubber();
    const ui::Rect r = display->convertRectToWindow(display->bounds());
    const QPoint from(static_cast<int>(r.minX()) + 20, static_cast<int>(r.minY()) + 10);
    // Four points a frame at normal speed.
    drag(from, from + QPoint(40, 0));
    // 40 points at four a frame are 10 frames. CMTimeCompare gives 0 for equal times even when
    // their timescales differ.
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(10)), 0);
    // 8 points back are 2 frames, and 10 - 2 = 8.
    drag(from, from + QPoint(-8, 0));
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(8)), 0) << "from where the drag began";

    // Typed keys go to the first responder, so the display has to be it before the digits are
    // sent.
    window->makeFirstResponder(display);
    QTest::keyClicks(widget, "102");
    EXPECT_TRUE(display->isEditing());
    QTest::keyClick(widget, Qt::Key_Return);
    loop.runUntilIdle();
    EXPECT_FALSE(display->isEditing());
    // The last two digits are frames and the 1 before them is a second: at 30 frames a second, 30
    // + 2 = 32.
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(32)), 0) << "1:02 in packed timecode";
    EXPECT_EQ(display->stringValue(), "00:00:01:02");
}

TEST_F(ProjectWindowTest, AClickOnATabShowsItsPane)
{
    QVLayerAudioContainerModule* tabs = controller->mainLayerAudioContainerModule();
    QVInspectorSegmentedControl* control = tabs->tabSegmentControl();
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->segmentCount(), 3);
    EXPECT_TRUE(tabs->isSubmoduleVisibleAtIndex(0));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*control, control->rectForSegment(2)));
    loop.runUntilIdle();
    EXPECT_TRUE(tabs->isSubmoduleVisibleAtIndex(2));
    EXPECT_FALSE(tabs->isSubmoduleVisibleAtIndex(0));
    EXPECT_EQ(control->selectedSegment(), 2);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*control, control->rectForSegment(0)));
    // Checked without running the loop, so the pane must have changed by the time the click
    // returns.
    EXPECT_TRUE(tabs->isSubmoduleVisibleAtIndex(0));
}

} // namespace projectwindow_test
