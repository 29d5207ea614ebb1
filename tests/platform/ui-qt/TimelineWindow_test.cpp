// The timing area of samples/hello's project window in the real Qt back-end:
// the ruler moves the current time (and the canvas shows the frame), and the
// control strip's zoom buttons and slider change the timeline's scale.

#include "HelloWindowFixture.h"
#include "support/TimelinePreferences.h"

#include <handlewick/HKAnimationPath.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVCurrentFrameField.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/QVRovingTip.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineLayerList.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimelineViewMulti.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVGLViewerOSC.h>
#include <paneline/QVUIComponents.h>
#include <Talvex/UI/QVTimingControlModule.h>
#include <Talvex/UI/QVTimingVerticalSplitView.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeHelpers.h>
#include <pictora/RSNBRenderQueue.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTableView.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGSplitView.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace timelinewindow_test {

class TimelineWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        // The canvas's tools, for the edit tool's selection outline.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        plexa::test::resetTimelinePreferences();
        QVPreferenceManager::Instance()->setDisplayTimecode(true);
        QVPreferenceManager::Instance()->setFirstFrameNumber(0);
    }
    void afterShown() override
    {
        canvas = controller->mainCanvasModule();
        timeline = controller->mainTimelineModule();
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(timeline, nullptr);
        coordinator = timeline->timingCoordinator();
        ASSERT_NE(coordinator, nullptr);
        canvas->activeView()->setFrameDisplayedHook([this](const CMTime& t) { shown.push_back(t); });
        ASSERT_TRUE(waitForFrame(kCMTimeZero)) << "the first frame never reached the canvas";
    }
    void beforeClosing() override
    {
        if (canvas && canvas->activeView())
            canvas->activeView()->setFrameDisplayedHook({});
    }

    CMTime frames(std::int64_t n) const
    {
        return CMTimeMultiply(scene->getFrameDuration(), static_cast<std::int32_t>(n));
    }
    bool waitForFrame(const CMTime& t, int rounds = 100)
    {
        for (int i = 0; i < rounds; ++i) {
            for (const CMTime& s : shown)
                if (CMTimeCompare(s, t) == 0)
                    return true;
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        return false;
    }
    /// The frame the timeline puts under x of the ruler's bounds: the frame
    /// at or before x × seconds per pixel + half a frame.
    CMTime frameUnder(double x) const
    {
        const double fd = CMTimeGetSeconds(scene->getFrameDuration());
        const double seconds = x * CMTimeGetSeconds(coordinator->getSecondsPerPixel()) + fd / 2;
        return frames(static_cast<std::int64_t>(std::floor(seconds / fd + 1e-9)));
    }
    /// A point of the ruler, in the window, and the ruler's bounds x there.
    QPoint rulerPoint(double boundsX) const
    {
        QVTimeAxis& axis = *timeline->timeAxis();
        const ui::Point w = axis.convertToWindow({boundsX, axis.bounds().minY() + axis.bounds().height() / 2});
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)));
    }
    void moveTo(const QPoint& at)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        loop.runUntilIdle();
    }
    /// The ruler's bounds x of a window point.
    double boundsXOf(const QPoint& p) const
    {
        return timeline->timeAxis()->convertFromWindow({static_cast<double>(p.x()), static_cast<double>(p.y())}).x;
    }

    QVCanvasModule* canvas = nullptr;
    QVTimelineModule* timeline = nullptr;
    QVTimingCoordinator* coordinator = nullptr;
    std::vector<CMTime> shown;
};

TEST_F(TimelineWindowTest, PressingTheRulerMovesTheCurrentTimeToTheFrameUnderIt)
{
    ASSERT_GT(coordinator->getPixelsPerSecond(), 0) << "the timeline has a scale once shown";
    QVTimeAxis& axis = *timeline->timeAxis();
    const QPoint at = rulerPoint(axis.bounds().minX() + axis.bounds().width() * 0.4);
    const CMTime expected = frameUnder(boundsXOf(at));
    ASSERT_GT(CMTimeCompare(expected, kCMTimeZero), 0);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    loop.runUntilIdle();
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), expected), 0)
        << CMTimeGetSeconds(scene->getCurrentTime()) << " s, not " << CMTimeGetSeconds(expected);
    ASSERT_TRUE(waitForFrame(expected)) << "the canvas never showed the frame";
}

TEST_F(TimelineWindowTest, DraggingAlongTheRulerScrubs)
{
    QVTimeAxis& axis = *timeline->timeAxis();
    const QPoint from = rulerPoint(axis.bounds().minX() + 60);
    const QPoint mid = rulerPoint(axis.bounds().minX() + 200);
    const QPoint to = rulerPoint(axis.bounds().minX() + 340);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    moveTo(mid);
    const CMTime atMid = scene->getCurrentTime();
    EXPECT_EQ(CMTimeCompare(atMid, frameUnder(boundsXOf(mid))), 0) << "the time follows the drag";
    moveTo(to);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    loop.runUntilIdle();
    const CMTime end = frameUnder(boundsXOf(to));
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), end), 0);
    ASSERT_TRUE(waitForFrame(end)) << "the canvas never showed the last frame of the scrub";
}

TEST_F(TimelineWindowTest, TheZoomButtonsAndSliderChangeTheScale)
{
    QVTimingControlModule& strip = *controller->mainTimingControlModule();
    const double zoom = coordinator->getZoom();
    ASSERT_NEAR(zoom, 1.0, 1e-6) << "the whole project on display";
    const double pps = coordinator->getPixelsPerSecond();
    const auto click = [this](const ui::View& view) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(view, view.bounds()));
        loop.runUntilIdle();
    };
    // The zoom is the share of the total range on display; the total range
    // keeps 43 pixels' worth of time either side of the scene, so it follows
    // the scale, and a step of 0.1 lands within a hundredth of it.
    click(*strip.zoomInButton());
    const double in = coordinator->getZoom();
    EXPECT_NEAR(in, zoom - 0.1, 0.01);
    EXPECT_GT(coordinator->getPixelsPerSecond(), pps * 1.05);
    const double ppsIn = coordinator->getPixelsPerSecond();
    click(*strip.zoomInButton());
    EXPECT_NEAR(coordinator->getZoom(), in - 0.1, 0.01);
    EXPECT_GT(coordinator->getPixelsPerSecond(), ppsIn);
    click(*strip.zoomOutButton());
    click(*strip.zoomOutButton());
    click(*strip.zoomOutButton());
    EXPECT_LE(coordinator->getZoom(), 1.0 + 1e-6) << "never beyond the whole range";
    EXPECT_NEAR(coordinator->getPixelsPerSecond(), pps, pps * 0.01);

    // The slider reads min + (max − zoom): a press at its middle zooms to
    // about min + max − the value there.
    WGSlider& slider = *strip.zoomSlider();
    click(slider);
    const double value = slider.doubleValue();
    EXPECT_NEAR(coordinator->getZoom(), slider.minValue() + slider.maxValue() - value, 0.03);
    EXPECT_LT(coordinator->getZoom(), 0.9);
    EXPECT_GT(coordinator->getPixelsPerSecond(), pps);
}

TEST_F(TimelineWindowTest, ClickingABarSelectsItsLayerEverywhereShiftAddsAndEmptySpaceClears)
{
    QVTimelineViewMulti& view = *timeline->timelineView(0);
    QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
    auto* layers = dynamic_cast<QVLayerListModule*>(
        controller->mainLayerAudioContainerModule()->moduleWithIdentifier("QVLayerList"));
    ASSERT_NE(layers, nullptr);
    // The rows of the two groups and the point in the middle of each one's
    // bar (its header strip, a little below the row's top).
    const auto rowOf = [&list](const char* name) -> long {
        for (long r = 0; r < list.numberOfRows(); ++r)
            if (QVChannelObjectRoot* root = list.rootAtRow(r))
                if (auto* node = dynamic_cast<QVSceneNode*>(root->getManipulator()))
                    if (node->getName() == KWString(name))
                        return r;
        return -1;
    };
    const auto barPoint = [&](long row) {
        const ui::Rect r = view.rectOfRow(static_cast<int>(row));
        const ui::Rect b = view.bounds();
        const ui::Point w = view.convertToWindow({b.minX() + b.width() * 0.5, r.minY() + 8});
        return QPoint(static_cast<int>(w.x), static_cast<int>(w.y));
    };
    const long titleRow = rowOf("Title"), backgroundRow = rowOf("Background");
    ASSERT_GE(titleRow, 0);
    ASSERT_GE(backgroundRow, 0);
    auto* title = dynamic_cast<QVSceneNode*>(list.rootAtRow(titleRow)->getManipulator());
    auto* background = dynamic_cast<QVSceneNode*>(list.rootAtRow(backgroundRow)->getManipulator());
    scene->clearSelection();
    document->getDocument()->postNotification(0x20);
    loop.runUntilIdle();
    // The edit tool outlines the selection on the canvas.
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    loop.runUntilIdle();
    QVGLViewer* viewer = canvas->activeView();
    const auto selectedRowsOf = [](auto& table) { return table.selectedRowIndexes().size(); };
    // The selection's own controls (a keyframed position also shows its
    // animation path beside them).
    const auto selectionControls = [&] {
        std::size_t n = 0;
        for (HKOnScreenControl* c : viewer->onScreenControls())
            n += dynamic_cast<HKAnimationPath*>(c) ? 0 : 1;
        return n;
    };

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, barPoint(titleRow));
    loop.runUntilIdle();
    EXPECT_TRUE(title->isSelected());
    EXPECT_FALSE(background->isSelected());
    EXPECT_EQ(selectedRowsOf(*layers->outlineView()), 1u) << "the layers list follows";
    EXPECT_EQ(selectedRowsOf(*list.layerList()), 1u) << "the timeline's list follows";
    EXPECT_EQ(selectionControls(), 1u) << "the canvas outlines the selection";

    QTest::mouseClick(widget, Qt::LeftButton, Qt::ShiftModifier, barPoint(backgroundRow));
    loop.runUntilIdle();
    EXPECT_TRUE(title->isSelected());
    EXPECT_TRUE(background->isSelected());
    EXPECT_EQ(selectedRowsOf(*layers->outlineView()), 2u);
    EXPECT_EQ(selectionControls(), 2u);

    // Past the end of the scene on the title's row (the 43-point margin
    // after the last frame): empty timeline space.
    const ui::Rect b = view.bounds();
    const ui::Rect titleRect = view.rectOfRow(static_cast<int>(titleRow));
    const ui::Point w = view.convertToWindow({b.maxX() - 10, titleRect.minY() + 8});
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(w.x), static_cast<int>(w.y)));
    loop.runUntilIdle();
    EXPECT_FALSE(title->isSelected());
    EXPECT_FALSE(background->isSelected());
    EXPECT_EQ(selectedRowsOf(*layers->outlineView()), 0u);
    EXPECT_TRUE(viewer->onScreenControls().empty());
}

// In a window that shows its menu bar, dragging the title's bar along the
// timeline shows the drag's tip centred on the pointer and standing on the
// top of the row the drag started on, as the screen shows them.
TEST_F(TimelineWindowTest, ABarsDragTipStandsOnItsRowAtThePointerBelowTheMenuBar)
{
    application->setMainMenu(QVMakeMainMenu());
    settle();
    const int bar = widget->height() - static_cast<int>(window->contentView()->bounds().height());
    ASSERT_GT(bar, 0) << "the window shows its menu bar";
    QVTimelineViewMulti& view = *timeline->timelineView(0);
    QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
    long titleRow = -1;
    for (long r = 0; r < list.numberOfRows() && titleRow < 0; ++r)
        if (QVChannelObjectRoot* root = list.rootAtRow(r))
            if (auto* node = dynamic_cast<QVSceneNode*>(root->getManipulator()))
                if (node->getName() == KWString("Title"))
                    titleRow = r;
    ASSERT_GE(titleRow, 0);
    const ui::Rect row = view.rectOfRow(static_cast<int>(titleRow));
    const ui::Rect b = view.bounds();
    const ui::Point w = view.convertToWindow({b.minX() + b.width() * 0.5, row.minY() + 8});
    const QPoint from(static_cast<int>(w.x), static_cast<int>(w.y) + bar);
    const double rowTop = view.convertToWindow(row.origin).y + bar;

    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    loop.runUntilIdle();
    const QPoint to = from + QPoint(40, 0);
    moveTo(from + QPoint(20, 0));
    moveTo(to);
    ASSERT_TRUE(QVRovingTip::isTipUp()) << "the drag shows its tip";
    EXPECT_FALSE(QVHUDRovingTip::isTipUp()) << "the plain tip, not the canvas's";
    EXPECT_EQ(QVRovingTip::tipOwner(), static_cast<const void*>(static_cast<QVTimelineView*>(&view)));
    QVRovingTip* shown = QVRovingTip::sharedTip();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->window(), nullptr);
    EXPECT_EQ(shown->move(), 0) << "placed by the drag, not by the pointer";
    EXPECT_FALSE(shown->text().empty());
    EXPECT_EQ(shown->textBackground(), (ui::Color{1, 0.96, 0.77, 1})) << "the pale yellow label";
    QWidget* tipWidget = ui::qt::widgetOf(*shown->window());
    ASSERT_NE(tipWidget, nullptr);
    EXPECT_NEAR(tipWidget->windowOpacity(), 0.8, 1e-2) << "the tip's window is translucent";
    ASSERT_NE(tipWidget->windowHandle(), nullptr) << "a window of its own on the screen";
    EXPECT_NEAR(tipWidget->windowHandle()->opacity(), 0.8, 1e-2) << "the window system is given the opacity";
    // The tip's window on the screen (y down).
    const ui::Rect tip = shown->window()->frame();
    const ui::Size size = QVRovingTip::tipSize(shown->text());
    // The tip's window is made integral around the text's size.
    EXPECT_NEAR(tip.width(), size.width, 1) << "sized to its text";
    EXPECT_NEAR(tip.height(), size.height, 1);
    EXPECT_NEAR(tip.minX() + tip.width() / 2, widget->mapToGlobal(to).x(), 1.5) << "centred on the pointer";
    EXPECT_NEAR(tip.maxY(), widget->mapToGlobal(QPoint(to.x(), static_cast<int>(std::lround(rowTop)))).y(), 1.5)
        << "standing on the row's top";
    // The whole screen: the tip is a window of its own. The label inside it
    // is the solid pale yellow (the window's opacity is the window
    // system's to apply; this one has no compositor).
    settle();
    const QImage label = tipWidget->grab().toImage();
    const QColor ground = label.pixelColor(3, label.height() / 2);
    EXPECT_NEAR(ground.red(), 255, 2);
    EXPECT_NEAR(ground.green(), 245, 2);
    EXPECT_NEAR(ground.blue(), 196, 2);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString((std::filesystem::temp_directory_path() / "timeline-drag-tip-window.png").string()),
        "PNG");
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    loop.runUntilIdle();
    application->setMainMenu(nullptr);
}

/// One item of a pop-up menu as the window showed it.
struct ShownItem {
    QString text;
    bool enabled = false;
    bool checked = false;
};

// A right click on the ruler pops up its menu: the time display ticked as
// the preference stands, zooming and the play range enabled while the play
// range has a length; Show Frames switches the preference, and the next
// menu ticks it.
TEST_F(TimelineWindowTest, ARightClickOnTheRulerOffersItsMenuWhoseShowFramesSwitchesTheDisplay)
{
    ASSERT_TRUE(QVPreferenceManager::Instance()->getDisplayTimecode());
    ASSERT_NE(CMTimeCompare(scene->getPlayRange().duration, kCMTimeZero), 0) << "samples/hello has a play range";
    QVTimeAxis& axis = *timeline->timeAxis();
    const QPoint at = rulerPoint(axis.bounds().minX() + axis.bounds().width() * 0.5);
    const auto popUp = [&](const QString& choose) {
        std::vector<ShownItem> items;
        QTimer::singleShot(0, widget, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                items.push_back({action->text(), action->isEnabled(), action->isChecked()});
                if (action->text() == choose)
                    chosen = action;
            }
            if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
                menu->grab().save(QString::fromStdString(std::string(dir) + "/ruler-menu.png"));
            if (!chosen) {
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, at);
        loop.runUntilIdle();
        ui::qt::processEvents();
        return items;
    };

    const std::vector<ShownItem> first = popUp("Show Frames");
    ASSERT_EQ(first.size(), 5u) << "no menu, or not the ruler's";
    EXPECT_EQ(first[0].text, "Show Timecode");
    EXPECT_TRUE(first[0].checked) << "item 0 stands for timecode display, which is on";
    EXPECT_EQ(first[1].text, "Show Frames");
    EXPECT_FALSE(first[1].checked);
    EXPECT_TRUE(first[3].enabled) << "zoom to the play range: the play range has a length";
    EXPECT_TRUE(first[4].enabled) << "reset the play range";
    EXPECT_FALSE(QVPreferenceManager::Instance()->getDisplayTimecode()) << "Show Frames was chosen";

    const std::vector<ShownItem> second = popUp(QString());
    ASSERT_EQ(second.size(), 5u);
    EXPECT_FALSE(second[0].checked);
    EXPECT_TRUE(second[1].checked) << "frames are shown now";
}

// A Ctrl+Alt drag along the ruler selects the frames from the pressed one
// to the one under the release, both included, as the timeline's time range
// selection; a plain press on the ruler clears it again.
TEST_F(TimelineWindowTest, ACtrlAltDragAlongTheRulerSelectsATimeRangeAndAPlainPressClearsIt)
{
    QVTimeAxis& axis = *timeline->timeAxis();
    const QPoint from = rulerPoint(axis.bounds().minX() + 300);
    const QPoint to = rulerPoint(axis.bounds().minX() + 120);
    const CMTime a = frameUnder(boundsXOf(from));
    const CMTime b = frameUnder(boundsXOf(to));
    ASSERT_LT(CMTimeCompare(b, a), 0);
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
    // The run loop turns between the steps, as it does under a hand.
    QTest::mousePress(widget, Qt::LeftButton, both, from);
    loop.runUntilIdle();
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(widget->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     both);
    QCoreApplication::sendEvent(widget, &move);
    loop.runUntilIdle();
    QTest::mouseRelease(widget, Qt::LeftButton, both, to);
    loop.runUntilIdle();
    const KWTimeRange* range = timeline->getTimeRangeSelection();
    ASSERT_NE(range, nullptr) << "no time range selection";
    EXPECT_EQ(CMTimeCompare(range->start, b), 0) << CMTimeGetSeconds(range->start);
    EXPECT_EQ(CMTimeCompare(range->duration, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(a, b), frames(1))), 0)
        << CMTimeGetSeconds(range->duration);
    window->displayIfNeeded();
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/ruler-range-selection.png");

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, rulerPoint(axis.bounds().minX() + 200));
    loop.runUntilIdle();
    EXPECT_EQ(timeline->getTimeRangeSelection(), nullptr) << "a plain press clears the selection";
}

// A click on the current-frame field and a frame typed there with Return
// move the current time to that frame (the canvas shows it); Escape drops
// an entry and leaves the time where it was.
TEST_F(TimelineWindowTest, AFrameTypedIntoTheCurrentFrameFieldMovesTheCurrentTime)
{
    QVPreferenceManager::Instance()->setDisplayTimecode(false);
    QVCurrentFrameField* field = timeline->currentFrameField();
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->window(), nullptr) << "the field is in the window";
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*field, field->bounds()));
    loop.runUntilIdle();
    QTest::keyClicks(widget, "45");
    loop.runUntilIdle();
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->stringValue(), "45") << "the field shows what is typed";
    window->displayIfNeeded();
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/current-frame-typing.png");
    QTest::keyClick(widget, Qt::Key_Return);
    loop.runUntilIdle();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(45)), 0) << CMTimeGetSeconds(scene->getCurrentTime());
    ASSERT_TRUE(waitForFrame(frames(45))) << "the canvas never showed the frame";

    QTest::keyClicks(widget, "90");
    QTest::keyClick(widget, Qt::Key_Escape);
    loop.runUntilIdle();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(45)), 0) << "Escape dropped the entry";
}

// Dragging the divider between the layer lists and the timelines moves both
// sides together: the window holds its drawing while the splits lay them
// out, and shows them in the next paint; the lists and the timelines each
// keep at least 240 points.
TEST_F(TimelineWindowTest, DraggingTheDividerBetweenListsAndTimelinesMovesBothInOnePaint)
{
    WGSplitView& split = *timeline->splitView();
    const double width = split.bounds().width();
    ASSERT_GT(width, 700);
    const auto at = [&](double x) {
        const ui::Point w = split.convertToWindow({x, split.bounds().minY() + split.bounds().height() / 2});
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)));
    };
    const auto drag = [&](double from, double to) {
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at(from));
        loop.runUntilIdle();
        const QPoint p = at(to);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        const bool held = window->updatesHeld();
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, p);
        settle();
        return held;
    };
    settle();
    const double before = timeline->dividerPosition();
    struct Case {
        const char* what;
        double to, expected;
    };
    const Case cases[] = {
        {"80 points to the right", before + 80, before + 80},
        {"past the timelines' least width", width - 100, width - 240},
        {"past the lists' least width", 100, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double from = timeline->dividerPosition();
        EXPECT_TRUE(drag(from, c.to)) << "the window held its drawing while the splits moved";
        EXPECT_FALSE(window->updatesHeld()) << "the next paint showed them";
        EXPECT_NEAR(timeline->dividerPosition(), c.expected, 1);
        EXPECT_NEAR(timeline->leftSplit()->frame().width(), c.expected, 1) << "the lists end at the divider";
        EXPECT_NEAR(timeline->rightSplit()->frame().minX(), c.expected + split.dividerThickness(), 1)
            << "the timelines start after it";
        ASSERT_NE(timeline->layerCoordinator(0), nullptr);
        EXPECT_NEAR(timeline->layerCoordinator(0)->view()->frame().width(), c.expected, 1);
    }
    drag(timeline->dividerPosition(), before + 80);
    window->displayIfNeeded();
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-divider-dragged.png");
}

// The timeline's layer list hears the document through the timeline module:
// a group made from the menu, renamed in the list and deleted shows there,
// and so does each undo; the list rebuilds once for each scene word the
// module passes on, never once more from the document itself.
TEST_F(TimelineWindowTest, TheTimelinesLayerListFollowsAGroupMadeRenamedAndDeletedAndEachUndoOnce)
{
    QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
    QVTimelineLayerList& rows = *list.layerList();
    std::vector<std::uint32_t> words;
    timeline->notificationDelivered = [&words](std::uint32_t flags) { words.push_back(flags); };
    const auto names = [&rows] {
        std::multiset<std::string> out;
        for (long r = 0; r < rows.numberOfRows(); ++r)
            if (auto* w = dynamic_cast<QVLayerNodeWrapper*>(rows.itemAtRow(r)))
                out.insert(w->nodeName().toUTF8());
        return out;
    };
    const auto rowNamed = [&rows](const std::string& name) -> long {
        for (long r = 0; r < rows.numberOfRows(); ++r)
            if (auto* w = dynamic_cast<QVLayerNodeWrapper*>(rows.itemAtRow(r)))
                if (w->nodeName().toUTF8() == name)
                    return r;
        return -1;
    };
    const auto nameCell = [&rows](long r) {
        const ui::Rect cell = rows.convertRectToWindow(rows.frameOfCellAtColumn(rows.columnWithIdentifier("Name"), r));
        return QPoint(static_cast<int>(cell.minX() + 40), static_cast<int>(cell.minY() + cell.height() / 2));
    };
    // One user step: the module passes the document's words on, and the
    // list rebuilds once for each word that changes the scene's structure.
    const auto step = [&](const char* what, const std::function<void()>& act) {
        SCOPED_TRACE(what);
        settle();
        words.clear();
        const int before = list.rebuildCount();
        act();
        settle();
        EXPECT_FALSE(words.empty()) << "the module passed the document's words on";
        const auto structural = std::count_if(words.begin(), words.end(),
                                              [](std::uint32_t f) { return (f & kQVNotifySceneChange) != 0; });
        EXPECT_EQ(list.rebuildCount() - before, structural) << "one rebuild per word";
    };
    scene->clearSelection();
    document->getDocument()->postNotification(0x20);
    settle();
    const std::multiset<std::string> start = names();
    ASSERT_FALSE(start.empty());

    step("a group made from the menu", [&] { ASSERT_TRUE(application->sendAction("createLayer:", nullptr, nullptr)); });
    std::multiset<std::string> made = names();
    ASSERT_EQ(made.size(), start.size() + 1) << "the new group has its row";
    std::string group;
    for (const std::string& n : made)
        if (made.count(n) > start.count(n))
            group = n;
    ASSERT_FALSE(group.empty());
    ASSERT_EQ(start.count("Logo"), 0u);

    step("the group renamed in the timeline's list", [&] {
        const long r = rowNamed(group);
        ASSERT_GE(r, 0);
        QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, nameCell(r));
        loop.runUntilIdle();
        ASSERT_TRUE(rows.isEditingName());
        QTest::keyClicks(widget, "Logo");
        QTest::keyClick(widget, Qt::Key_Return);
        loop.runUntilIdle();
    });
    EXPECT_FALSE(rows.isEditingName());
    EXPECT_GE(rowNamed("Logo"), 0) << "the row shows the new name";
    EXPECT_EQ(names().size(), made.size());
    window->displayIfNeeded();
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-list-renamed.png");

    step("the group deleted", [&] {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, nameCell(rowNamed("Logo")));
        loop.runUntilIdle();
        ASSERT_TRUE(application->sendAction("delete:", nullptr, nullptr));
    });
    EXPECT_EQ(rowNamed("Logo"), -1);
    EXPECT_EQ(names(), start);

    step("the delete undone", [&] { ASSERT_TRUE(application->sendAction("undo:", nullptr, nullptr)); });
    EXPECT_GE(rowNamed("Logo"), 0) << "the group is back";
    EXPECT_EQ(names().size(), made.size());
    step("the rename undone", [&] { ASSERT_TRUE(application->sendAction("undo:", nullptr, nullptr)); });
    EXPECT_EQ(rowNamed("Logo"), -1);
    EXPECT_EQ(names(), made) << "the group has its first name again";
    window->displayIfNeeded();
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-list-rename-undone.png");
    step("the group's making undone", [&] { ASSERT_TRUE(application->sendAction("undo:", nullptr, nullptr)); });
    EXPECT_EQ(names(), start);
    timeline->notificationDelivered = nullptr;
}

// A range drawn along the ruler covers every row. A Ctrl (Command) press on
// one row's part of it takes that row out: the ruler no longer shows the
// range, for it covers the rows still in it only, and those rows keep it
// (and show it), so the timeline's edit commands act on what is shown.
TEST_F(TimelineWindowTest, ACtrlPressOnARowTakesItOutOfTheRulersRangeWhichTheOtherRowsKeep)
{
    QVTimeAxis& axis = *timeline->timeAxis();
    QVTimelineViewMulti& view = *timeline->timelineView(0);
    QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
    ASSERT_GE(list.numberOfRows(), 2);
    const QPoint from = rulerPoint(axis.bounds().minX() + 120);
    const QPoint to = rulerPoint(axis.bounds().minX() + 300);
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
    QTest::mousePress(widget, Qt::LeftButton, both, from);
    loop.runUntilIdle();
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(widget->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     both);
    QCoreApplication::sendEvent(widget, &move);
    loop.runUntilIdle();
    QTest::mouseRelease(widget, Qt::LeftButton, both, to);
    settle();
    ASSERT_NE(timeline->getTimeRangeSelection(), nullptr);
    const KWTimeRange drawn = *timeline->getTimeRangeSelection();
    ASSERT_NE(axis.selectedRange(), nullptr) << "the ruler shows the range it drew";
    for (long r = 0; r < list.numberOfRows(); ++r) {
        EXPECT_TRUE(view.isRootRangeSelected(list.rootAtRow(r))) << "row " << r << " is in the ruler's range";
    }

    // The title's row, below the project's.
    long title = -1;
    for (long r = 0; r < list.numberOfRows() && title < 0; ++r)
        if (QVChannelObjectRoot* root = list.rootAtRow(r))
            if (auto* node = dynamic_cast<QVSceneNode*>(root->getManipulator()))
                if (node->getName() == KWString("Title"))
                    title = r;
    ASSERT_GE(title, 0);
    const ui::Rect part =
        view.rangeSelectRectFor(view.rectOfRow(static_cast<int>(title)), view.getPixelsPerSecond());
    const ui::Point w = view.convertToWindow({part.minX() + part.width() / 2, part.minY() + part.height() / 2});
    QTest::mouseClick(widget, Qt::LeftButton, Qt::ControlModifier,
                      QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y))));
    settle();
    EXPECT_EQ(axis.selectedRange(), nullptr) << "the ruler no longer shows it";
    const KWTimeRange* kept = timeline->getTimeRangeSelection();
    ASSERT_NE(kept, nullptr) << "the rows still in it keep the range";
    EXPECT_EQ(CMTimeCompare(kept->start, drawn.start), 0);
    EXPECT_EQ(CMTimeCompare(kept->duration, drawn.duration), 0);
    for (long r = 0; r < list.numberOfRows(); ++r) {
        EXPECT_EQ(view.isRootRangeSelected(list.rootAtRow(r)), r != title)
            << "row " << r << (r == title ? " (pressed) is out" : " stays in");
    }
    window->displayIfNeeded();
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/timeline-row-out-of-range.png");
}

} // namespace timelinewindow_test
