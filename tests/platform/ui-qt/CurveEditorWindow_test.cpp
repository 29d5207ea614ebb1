// The curve editor in the real Qt window of samples/hello, under an X server
// of the test's own: shown from the View menu under the timeline, the
// title's Position X keyframe dragged up with the toolkit's mouse events
// moves its value (as `plexa values` reads it) and Ctrl+Z puts it back; a
// marker Shift-clicked into the editor's marker strip, dragged along it,
// double-clicked into the marker info panel, renamed there with OK, and the
// renaming undone; a marker Shift-clicked into the timeline's own strip,
// drawn there and in the editor's; a channel row dragged out of the
// editor's list with the toolkit's own drag, refused by the curves while an
// automatic set is shown and added to a custom set there; and the window
// with the curve editor shown against its golden.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVPreferenceManager.h>

#include "support/GoldenImage.h"

#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/QVCurrentFrameField.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVMarkerInfoPanel.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>
#include <ui/Window.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVTimingMarkers.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <Talvex/UI/state/QVCurveEditorState.h>
#include <widgetry/WGSegmentedControl.h>
#include <Talvex/Undo/QVPasteList.h>
#include <runtime/Pasteboard.h>
#include <splinery/QVCurveEditorChannelList.h>
#include <splinery/QVCurveSet.h>
#include <splinery/QVTimingMoveController.h>
#include <paneline/QVUIComponents.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPointingDevice>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace curveeditorwindow_test {

class CurveEditorWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        // The window's golden shows the timeline's bars without pictures.
        QVPreferenceManager::Instance()->setTimelineThumbnailMode(QVPreferenceManager::kQVTimelineThumbnailNone);
    }
    void afterShown() override
    {
        application->setMainMenu(QVMakeMainMenu());
        // The undo records find their objects in the current document, as
        // the application's document controller makes the window's.
        app.setCurrentDoc(document->getDocument());
    }
    void TearDown() override
    {
        app.setCurrentDoc(nullptr);
        QVMarkerInfoPanel::setRunner(nullptr);
        QVMarkerInfoPanel::modalHook() = nullptr;
        HelloWindowFixture::TearDown();
    }
    QAction* viewAction(const QString& startsWith)
    {
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        if (!bar)
            return nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == "View" && a->menu()) {
                emit a->menu()->aboutToShow();
                for (QAction* item : a->menu()->actions())
                    if (item->text().startsWith(startsWith))
                        return item;
            }
        return nullptr;
    }
    QVSceneNode* root(const char* name)
    {
        for (QVSceneNode* node : scene->getRootNodes())
            if (node && node->getName() == KWString(name))
                return node;
        return nullptr;
    }
    QVChannel* channelAt(QVChannelBase* from, std::initializer_list<const char*> path)
    {
        QVChannelBase* at = from;
        for (const char* part : path) {
            auto* folder = dynamic_cast<QVChannelFolder*>(at);
            at = nullptr;
            if (folder)
                for (QVChannelBase* child : folder->getChildren())
                    if (child && child->getName() == KWString(part))
                        at = child;
        }
        return dynamic_cast<QVChannel*>(at);
    }
    /// A point of a view in the top-level widget's coordinates (under the
    /// menu bar).
    QPoint inWindow(const ui::View& view, ui::Point p) const
    {
        const ui::Point w = view.convertToWindow(p);
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        const int below = bar && bar->isVisible() ? bar->height() : 0;
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + below);
    }
    void press(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(widget, Qt::LeftButton, modifiers, at);
    }
    void moveTo(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(widget, &move);
    }
    void release(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseRelease(widget, Qt::LeftButton, modifiers, at);
        settle();
    }
    /// Edit ▸ Undo.
    void undo()
    {
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        ASSERT_NE(bar, nullptr);
        for (QAction* a : bar->actions())
            if (a->text() == "Edit" && a->menu()) {
                emit a->menu()->aboutToShow();
                for (QAction* item : a->menu()->actions())
                    if (item->text().startsWith("Undo")) {
                        ASSERT_TRUE(item->isEnabled()) << item->text().toStdString();
                        item->trigger();
                    }
            }
        settle();
    }
    QVCurveEditorModule* showCurveEditor()
    {
        QVCurveEditorModule* curves = controller->mainCurveEditorModule();
        EXPECT_NE(curves, nullptr);
        QAction* show = viewAction("Show Curve Editor");
        EXPECT_NE(show, nullptr);
        if (!curves || !show)
            return nullptr;
        show->trigger();
        settle();
        ui::qt::waitUntilDrawn(*window);
        settle();
        return curves;
    }
};

TEST_F(CurveEditorWindowTest, AKeyframeDraggedInTheCurveEditorMovesTheTitlesXAndUndoPutsItBack)
{
    settle();
    QVCurveEditorModule* curves = showCurveEditor();
    ASSERT_NE(curves, nullptr);
    EXPECT_TRUE(curves->isVisible());
    EXPECT_NE(viewAction("Hide Curve Editor"), nullptr) << "the item names what it will do";
    QVSceneNode* title = root("Title");
    ASSERT_NE(title, nullptr);
    QVChannel* x = channelAt(title->getRootChannel(), {"Properties", "Transform", "Position", "X"});
    ASSERT_NE(x, nullptr);
    ASSERT_GE(x->getNumberOfKeyframes(), 2u);
    curves->showChannelInCurveEditor(x);
    settle();
    QVYtCurveEditorView* view = curves->curveView();
    ASSERT_EQ(view->channels(), std::vector<QVChannel*>{x});
    ASSERT_GT(view->bounds().height(), 40);

    // The last key, dragged 30 points up.
    const std::uint64_t handle = x->getKeyframes().back();
    CMTime t;
    double before = 0;
    ASSERT_TRUE(x->getKeyframe(handle, t, before));
    const CMTime sceneTime = title->getRootChannel()->localToGlobalTime(t);
    const ui::Point k = view->worldToView(CMTimeGetSeconds(sceneTime), before);
    ASSERT_TRUE(view->bounds().contains(k)) << k.x << ", " << k.y;
    const QPoint from = inWindow(*view, k);
    const double unitsPerPoint = view->viewVolume().height / view->bounds().height();
    press(from);
    ASSERT_EQ(view->selection().size(), 1u) << "the key is taken";
    moveTo(from + QPoint(0, -15));
    moveTo(from + QPoint(0, -30));
    release(from + QPoint(0, -30));
    double after = 0;
    ASSERT_TRUE(x->getKeyframe(handle, t, after));
    const double expected = before + 30 * unitsPerPoint;
    EXPECT_NEAR(after, expected, 1e-6);
    EXPECT_NEAR(x->getValueAsDouble(t), after, 1e-6) << "the value at the key's time";

    undo();
    ASSERT_TRUE(x->getKeyframe(handle, t, after));
    EXPECT_NEAR(after, before, 1e-9);
}

TEST_F(CurveEditorWindowTest, AMarkerIsAddedDraggedRenamedInItsPanelAndUndone)
{
    settle();
    QVCurveEditorModule* curves = showCurveEditor();
    ASSERT_NE(curves, nullptr);
    QVTimingMarkers* strip = curves->markerStrip();
    QVTimeMarkerSet* markers = scene->getRootChannel()->getTimeMarkers();
    ASSERT_NE(markers, nullptr);
    ASSERT_TRUE(markers->empty());
    ASSERT_NE(strip->windowDocument(), nullptr);
    const CMTime frame = scene->getFrameDuration();
    auto xOfFrame = [&](int n) { return strip->pixelForTime(CMTimeMultiply(frame, n)); };
    auto frameOf = [&](const CMTime& time) { return std::lround(KW_CMTimeDivideToFloat64(time, frame)); };

    // Shift-click at frame 30.
    const QPoint at = inWindow(*strip, ui::Point{xOfFrame(30), 5});
    QTest::mouseClick(widget, Qt::LeftButton, Qt::ShiftModifier, at);
    settle();
    ASSERT_EQ(markers->size(), 1u);
    EXPECT_EQ(frameOf(markers->begin()->range.start), 30);

    // Dragged to frame 60.
    const QPoint to = inWindow(*strip, ui::Point{xOfFrame(60), 5});
    press(at);
    moveTo(at + (to - at) / 2);
    moveTo(to);
    release(to);
    ASSERT_EQ(markers->size(), 1u);
    EXPECT_EQ(frameOf(markers->begin()->range.start), 60);

    // A double click opens the info panel as a modal window of its own; the
    // name is typed into its name field and OK clicked, as a user would.
    int shown = 0;
    std::string shownStart;
    QVMarkerInfoPanel::modalHook() = [&](QVMarkerInfoPanel& panel) {
        ++shown;
        ui::Window* dialog = panel.panelWindow();
        QWidget* onScreen = nullptr;
        const QString title = QString::fromStdString(QVLocalizedUTF8("Marker Info Panel Project Title"));
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == title)
                onScreen = top;
        if (!dialog || !onScreen || !panel._labelField || !panel._okButton) {
            ADD_FAILURE() << "the project marker panel is not on the screen";
            if (panel._cancelButton)
                panel._cancelButton->performClick();
            return;
        }
        EXPECT_STREQ(panel.nibName(), "QVMarkerGlobalInfoPanel");
        shownStart = std::to_string(std::lround(panel._timeField->doubleValue()));
        ui::qt::waitUntilDrawn(*dialog);
        const int barHeight =
            onScreen->height() - static_cast<int>(std::lround(dialog->contentView()->bounds().height()));
        const auto centre = [&](const ui::View& v) {
            const ui::Point c = v.convertToWindow(ui::Point{v.bounds().width() / 2, v.bounds().height() / 2});
            return QPoint(static_cast<int>(std::lround(c.x)), static_cast<int>(std::lround(c.y)) + barHeight);
        };
        ASSERT_TRUE(dialog->makeFirstResponder(panel._labelField.get()));
        QTest::keyClicks(onScreen, "Intro");
        dialog->displayIfNeeded();
        ui::qt::waitUntilDrawn(*dialog);
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*dialog), std::string(dir) + "/marker-info-panel.png");
        QTest::mouseClick(onScreen, Qt::LeftButton, Qt::NoModifier, centre(*panel._okButton));
    };
    // The toolkit's double click: a click, then a second press that is the
    // double click, and its release.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, to);
    {
        QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(to), QPointF(widget->mapToGlobal(to)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &second);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(to), QPointF(widget->mapToGlobal(to)), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &up);
    }
    QVMarkerInfoPanel::modalHook() = nullptr;
    settle();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownStart, "60") << "the panel shows the marker's start in frames";
    EXPECT_EQ(QVMarkerInfoPanel::shared().panelWindow(), nullptr) << "the window goes when the run ends";
    ASSERT_EQ(markers->size(), 1u);
    EXPECT_EQ(markers->begin()->label.toUTF8(), "Intro");
    EXPECT_EQ(frameOf(markers->begin()->range.start), 60) << "a double click moves nothing";

    // Undone from the Edit menu: the name goes, the marker stays where it was
    // dragged (the marker strip's own tests undo the add and the move).
    undo();
    // The undo puts back a copy of the marker set: read it again.
    markers = scene->getRootChannel()->getTimeMarkers();
    ASSERT_NE(markers, nullptr);
    ASSERT_EQ(markers->size(), 1u);
    EXPECT_EQ(markers->begin()->label.toUTF8(), "");
    EXPECT_EQ(frameOf(markers->begin()->range.start), 60);
}

// The pointer brought over a named marker of the editor's strip with no
// button down shows the marker's label in a box under it; moved off the
// strip, the box goes.
TEST_F(CurveEditorWindowTest, HoveringANamedMarkerShowsItsLabelUnderIt)
{
    settle();
    QVCurveEditorModule* curves = showCurveEditor();
    ASSERT_NE(curves, nullptr);
    QVTimingMarkers* strip = curves->markerStrip();
    QVTimeMarkerSet* markers = scene->getRootChannel()->getTimeMarkers();
    ASSERT_NE(markers, nullptr);
    const CMTime frame = scene->getFrameDuration();
    markers->insert(QVTimeMarker(KWTimeRange(CMTimeMultiply(frame, 30), kCMTimeZero), "Intro", "", 1,
                                 kQVMarkerStandard));
    strip->setNeedsDisplay();
    settle();
    ASSERT_NE(strip->trackingArea(), 0) << "the strip follows the pointer";
    const auto hover = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        settle();
    };
    const QPoint over = inWindow(*strip, ui::Point{strip->pixelForTime(CMTimeMultiply(frame, 30)), 5});
    hover(over - QPoint(40, 0));
    EXPECT_EQ(strip->markerInfoPopover(), nullptr) << "beside the marker";
    hover(over);
    ui::View* box = strip->markerInfoPopover();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(strip->hoverText(), "Intro");
    // The box fades in on the main loop's timer.
    auto* fading = dynamic_cast<QVMarkerInfoPopoverView*>(box);
    ASSERT_NE(fading, nullptr);
    EXPECT_LT(fading->opacity(), 1.0);
    const double fade = QVMarkerInfoPopoverView::kFadeSteps * QVMarkerInfoPopoverView::kFadeStepInterval;
    loop.advance(fade);
    settle();
    EXPECT_EQ(fading->opacity(), 1.0);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    const ui::Image grabbed = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(grabbed, std::string(dir) + "/marker-hover.png");
    // The box's middle, left of its text, shows its dark fill.
    const double scale = grabbed.pixelWidth() / std::max(1.0, static_cast<double>(widget->width()));
    const ui::Point inside = box->convertToWindow(ui::Point{2, box->bounds().height() / 2});
    const int px = static_cast<int>(std::lround(inside.x * scale));
    const int py = static_cast<int>(std::lround(inside.y * scale));
    ASSERT_TRUE(px >= 0 && py >= 0 && px < grabbed.pixelWidth() && py < grabbed.pixelHeight());
    const std::uint8_t* pixel = grabbed.row(py) + 4 * px;
    EXPECT_NEAR(pixel[0], 41, 6);
    EXPECT_NEAR(pixel[1], 41, 6);
    EXPECT_NEAR(pixel[2], 41, 6);
    hover(inWindow(*curves->curveView(), ui::Point{200, 60}));
    EXPECT_EQ(strip->markerInfoPopover(), nullptr) << "off the strip";
    // The old box fades out and then leaves the window.
    std::weak_ptr<QVMarkerInfoPopoverView> gone = fading->weak_from_this();
    EXPECT_FALSE(gone.expired()) << "still fading out";
    loop.advance(fade);
    settle();
    EXPECT_TRUE(gone.expired()) << "the box left the window";
}

TEST_F(CurveEditorWindowTest, AMarkerShiftClickedIntoTheTimelinesStripIsAProjectMarkerOfBothStrips)
{
    settle();
    QVTimelineModule* timeline = controller->mainTimelineModule();
    ASSERT_NE(timeline, nullptr);
    QVTimingMarkers* strip = timeline->timingMarkers();
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(strip->window(), nullptr) << "the strip is in the window";
    ASSERT_GT(strip->frame().width(), 100);
    QVTimeMarkerSet* markers = scene->getRootChannel()->getTimeMarkers();
    ASSERT_NE(markers, nullptr);
    ASSERT_TRUE(markers->empty());
    const CMTime frame = scene->getFrameDuration();
    const QPoint at = inWindow(*strip, ui::Point{strip->pixelForTime(CMTimeMultiply(frame, 45)), 8});
    QTest::mouseClick(widget, Qt::LeftButton, Qt::ShiftModifier, at);
    settle();
    ASSERT_EQ(markers->size(), 1u);
    EXPECT_EQ(std::lround(KW_CMTimeDivideToFloat64(markers->begin()->range.start, frame)), 45);
    // Both strips draw it: the timeline's and, once shown, the editor's.
    QVCurveEditorModule* curves = showCurveEditor();
    ASSERT_NE(curves, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    const ui::Image grabbed = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(grabbed, std::string(dir) + "/timeline-marker-strip.png");
    // The grab is the window's content (without the menu bar), in its pixels.
    const double scale = grabbed.pixelWidth() / std::max(1.0, static_cast<double>(widget->width()));
    for (QVTimingMarkers* s : {strip, curves->markerStrip()}) {
        // The marker's picture stands at its time: some pixel of its column
        // in the strip is bright (the strips' background is a dark grey).
        const ui::Point top = s->convertToWindow(ui::Point{s->pixelForTime(markers->begin()->range.start), 0});
        bool drawn = false;
        for (int dy = 0; dy < static_cast<int>(s->frame().height()) && !drawn; ++dy)
            for (int dx = -2; dx <= 2 && !drawn; ++dx) {
                const int px = static_cast<int>(std::lround((top.x + dx) * scale));
                const int py = static_cast<int>(std::lround((top.y + dy) * scale));
                if (px < 0 || py < 0 || px >= grabbed.pixelWidth() || py >= grabbed.pixelHeight())
                    continue;
                const std::uint8_t* pixel = grabbed.row(py) + 4 * px;
                drawn = pixel[0] > 90 || pixel[1] > 90 || pixel[2] > 90;
            }
        EXPECT_TRUE(drawn) << (s == strip ? "the timeline's strip" : "the curve editor's strip");
    }
}

// The pointer resting on a project marker with a comment shows the comment
// as its tool tip; a right click on the marker pops up the marker menu,
// whose Delete Marker takes it away (Edit ▸ Undo brings it back), and a
// right click beside the markers the gutter menu, whose Add Marker adds one
// at the frame under the pointer.
TEST_F(CurveEditorWindowTest, AProjectMarkersCommentIsItsToolTipAndItsMenusDeleteAndAdd)
{
    settle();
    QVTimelineModule* timeline = controller->mainTimelineModule();
    ASSERT_NE(timeline, nullptr);
    QVTimingMarkers* strip = timeline->timingMarkers();
    ASSERT_NE(strip, nullptr);
    QVTimeMarkerSet* markers = scene->getRootChannel()->getTimeMarkers();
    ASSERT_NE(markers, nullptr);
    ASSERT_TRUE(markers->empty());
    const CMTime frame = scene->getFrameDuration();
    const auto frameOf = [&](const CMTime& t) { return std::lround(KW_CMTimeDivideToFloat64(t, frame)); };
    const auto pointAt = [&](int n) { return inWindow(*strip, ui::Point{strip->pixelForTime(CMTimeMultiply(frame, n)), 8}); };
    QTest::mouseClick(widget, Qt::LeftButton, Qt::ShiftModifier, pointAt(45));
    settle();
    ASSERT_EQ(markers->size(), 1u);
    QVTimeMarker commented = *markers->begin();
    markers->erase(markers->begin());
    commented.comment = KWString("Cut to the logo");
    markers->insert(commented);

    // Off the strip and back onto the marker: the strip takes the markers'
    // tips on entering; Qt asks for the tip once the pointer rests.
    const QPoint on = pointAt(45);
    const auto hover = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        settle();
    };
    hover(on + QPoint(0, static_cast<int>(strip->frame().height()) + 40));
    hover(on);
    QHelpEvent help(QEvent::ToolTip, on, widget->mapToGlobal(on));
    QCoreApplication::sendEvent(widget, &help);
    for (int i = 0; i < 200 && !QToolTip::isVisible(); ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string(), "Cut to the logo");
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/marker-tool-tip.png");
    QToolTip::hideText();

    const auto rightClick = [&](const QPoint& at, const QString& choose, const char* shot) {
        QStringList titles;
        QTimer::singleShot(0, widget, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                titles << action->text();
                if (action->text() == choose && action->isEnabled())
                    chosen = action;
            }
            if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
                menu->grab().save(QString::fromStdString(std::string(dir) + "/" + shot));
            if (!chosen) {
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, at);
        settle();
        return titles;
    };

    const QStringList onMarker = rightClick(on, "Delete Marker", "marker-menu.png");
    EXPECT_TRUE(onMarker.contains("Delete Marker")) << onMarker.join(", ").toStdString();
    EXPECT_TRUE(onMarker.contains("Delete All Markers")) << onMarker.join(", ").toStdString();
    EXPECT_FALSE(onMarker.contains("Add Marker")) << "the marker's own menu";
    EXPECT_TRUE(scene->getRootChannel()->getTimeMarkers()->empty()) << "Delete Marker took it";
    undo();
    markers = scene->getRootChannel()->getTimeMarkers();
    ASSERT_NE(markers, nullptr);
    ASSERT_EQ(markers->size(), 1u) << "Undo brings it back";
    EXPECT_EQ(frameOf(markers->begin()->range.start), 45);

    const QStringList beside = rightClick(pointAt(90), "Add Marker", "marker-gutter-menu.png");
    EXPECT_TRUE(beside.contains("Add Marker")) << beside.join(", ").toStdString();
    markers = scene->getRootChannel()->getTimeMarkers();
    ASSERT_EQ(markers->size(), 2u) << "Add Marker added one";
    EXPECT_EQ(frameOf(std::prev(markers->end())->range.start), 90);
}

// A time typed while a keyframe of the curve editor is selected opens the
// timing move pop-up with the typed sign; five frames entered there move
// the key five frames later, and Edit ▸ Undo puts it back.
TEST_F(CurveEditorWindowTest, ATimeTypedWithAKeySelectedMovesItThroughTheTimingPopUp)
{
    settle();
    QVCurveEditorModule* curves = showCurveEditor();
    ASSERT_NE(curves, nullptr);
    QVSceneNode* title = root("Title");
    ASSERT_NE(title, nullptr);
    QVChannel* x = channelAt(title->getRootChannel(), {"Properties", "Transform", "Position", "X"});
    ASSERT_NE(x, nullptr);
    curves->showChannelInCurveEditor(x);
    settle();
    QVYtCurveEditorView* view = curves->curveView();
    const std::uint64_t handle = x->getKeyframes().back();
    CMTime before;
    double value = 0;
    ASSERT_TRUE(x->getKeyframe(handle, before, value));
    const CMTime sceneTime = title->getRootChannel()->localToGlobalTime(before);
    const QPoint at = inWindow(*view, view->worldToView(CMTimeGetSeconds(sceneTime), value));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    ASSERT_EQ(view->selection().size(), 1u) << "the key is selected";

    std::string started;
    int opened = 0;
    QVTimingMoveController::modalHook() = [&](QVTimingMoveController& popUp) {
        ++opened;
        started = popUp.text();
        popUp.insertText("5");
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            if (ui::Window* w = ui::Application::shared()->keyWindow()) {
                w->displayIfNeeded();
                ui::qt::waitUntilDrawn(*w);
                ui::offscreen::writePNG(ui::qt::grabWindow(*w), std::string(dir) + "/curve-timing-move.png");
            }
        popUp.confirm();
    };
    QTest::keyClick(widget, '+');
    settle();
    QVTimingMoveController::modalHook() = nullptr;
    EXPECT_EQ(opened, 1) << "the pop-up opens";
    EXPECT_EQ(started, "+") << "with the typed character";
    CMTime after;
    ASSERT_TRUE(x->getKeyframe(handle, after, value));
    const CMTime frame = scene->getFrameDuration();
    EXPECT_EQ(std::lround(KW_CMTimeDivideToFloat64(KW_CMTimeSaferSubtract(after, before), frame)), 5);
    undo();
    ASSERT_TRUE(x->getKeyframe(handle, after, value));
    EXPECT_EQ(CMTimeCompare(after, before), 0) << "Undo puts it back";
}

// Digits typed over the curves with no key selected go to the window's
// current-frame field; Return there moves the current time to the frame.
TEST_F(CurveEditorWindowTest, DigitsTypedOverTheCurvesWithNoKeySelectedGoToTheCurrentFrameField)
{
    settle();
    QVCurveEditorModule* curves = showCurveEditor();
    ASSERT_NE(curves, nullptr);
    QVTimelineModule* timeline = controller->mainTimelineModule();
    ASSERT_NE(timeline, nullptr);
    QVCurrentFrameField* field = timeline->currentFrameField();
    ASSERT_NE(field, nullptr);
    QVYtCurveEditorView* view = curves->curveView();
    // A click on empty curve space: nothing selected, the curves take the keys.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, inWindow(*view, ui::Point{view->bounds().width() - 20, 20}));
    settle();
    ASSERT_TRUE(view->selection().empty());
    QTest::keyClicks(widget, "40");
    settle();
    EXPECT_TRUE(field->isEditing()) << "the field took the digits";
    EXPECT_EQ(field->stringValue(), "40");
    QTest::keyClick(widget, Qt::Key_Return);
    settle();
    const int first = static_cast<int>(QVPreferenceManager::Instance()->getFirstFrameNumber());
    const CMTime frame = scene->getFrameDuration();
    EXPECT_EQ(std::lround(KW_CMTimeDivideToFloat64(scene->getCurrentTime(), frame)), 40 - first)
        << "frame 40 as the time display numbers frames";
}

// A right click on a keyframe of the curve editor pops up the keyframe
// menu; its Delete Keyframes removes that key, and Edit ▸ Undo puts it back.
TEST_F(CurveEditorWindowTest, DeleteKeyframesFromTheCurvesKeyframeMenuRemovesTheKeyAndUndoPutsItBack)
{
    settle();
    QVCurveEditorModule* curves = showCurveEditor();
    ASSERT_NE(curves, nullptr);
    QVSceneNode* title = root("Title");
    ASSERT_NE(title, nullptr);
    QVChannel* x = channelAt(title->getRootChannel(), {"Properties", "Transform", "Position", "X"});
    ASSERT_NE(x, nullptr);
    const std::size_t keys = x->getNumberOfKeyframes();
    ASSERT_GE(keys, 2u);
    curves->showChannelInCurveEditor(x);
    settle();
    QVYtCurveEditorView* view = curves->curveView();
    const std::uint64_t handle = x->getKeyframes().back();
    CMTime t;
    double value = 0;
    ASSERT_TRUE(x->getKeyframe(handle, t, value));
    const QPoint at =
        inWindow(*view, view->worldToView(CMTimeGetSeconds(title->getRootChannel()->localToGlobalTime(t)), value));
    QStringList titles;
    QTimer::singleShot(0, widget, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            titles << action->text();
            if (action->text() == "Delete Keyframes" && action->isEnabled())
                chosen = action;
        }
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            menu->grab().save(QString::fromStdString(std::string(dir) + "/curve-keyframe-menu.png"));
        if (!chosen) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, at);
    settle();
    EXPECT_TRUE(titles.contains("Delete Keyframes")) << titles.join(", ").toStdString();
    EXPECT_EQ(x->getNumberOfKeyframes(), keys - 1) << "the key under the pointer went";
    undo();
    EXPECT_EQ(x->getNumberOfKeyframes(), keys) << "Undo puts it back";
}

// A right click on the swatch of a channel's row in the editor's list pops
// up the channel menu; its Reset Channel takes the channel's animation away
// as one step, which Edit ▸ Undo puts back.
TEST_F(CurveEditorWindowTest, ResetChannelFromTheListsChannelMenuClearsItsKeysAndUndoPutsThemBack)
{
    settle();
    QVCurveEditorModule* curves = showCurveEditor();
    ASSERT_NE(curves, nullptr);
    QVSceneNode* title = root("Title");
    ASSERT_NE(title, nullptr);
    QVChannel* x = channelAt(title->getRootChannel(), {"Properties", "Transform", "Position", "X"});
    ASSERT_NE(x, nullptr);
    const std::size_t keys = x->getNumberOfKeyframes();
    ASSERT_GE(keys, 2u);
    curves->showChannelInCurveEditor(x);
    settle();
    QVCurveEditorChannelList* list = curves->channelList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->channelOfRow(0), x);
    const QPoint swatch = inWindow(*list, ui::Point{list->bounds().minX() + 9, QVCurveEditorChannelList::kRowHeight / 2});
    QStringList titles;
    QTimer::singleShot(0, widget, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            titles << action->text();
            if (action->text() == "Reset Channel" && action->isEnabled())
                chosen = action;
        }
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            menu->grab().save(QString::fromStdString(std::string(dir) + "/curve-channel-menu.png"));
        if (!chosen) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, swatch);
    settle();
    EXPECT_EQ(titles, QStringList{"Reset Channel"});
    EXPECT_EQ(x->getNumberOfKeyframes(), 0u) << "the animation went";
    undo();
    EXPECT_EQ(x->getNumberOfKeyframes(), keys) << "Undo puts it back";
}

TEST_F(CurveEditorWindowTest, AChannelRowDraggedWithTheToolkitLandsOnlyInACustomSet)
{
    settle();
    QVCurveEditorModule* curves = showCurveEditor();
    ASSERT_NE(curves, nullptr);
    QVSceneNode* title = root("Title");
    ASSERT_NE(title, nullptr);
    QVChannel* x = channelAt(title->getRootChannel(), {"Properties", "Transform", "Position", "X"});
    QVChannel* y = channelAt(title->getRootChannel(), {"Properties", "Transform", "Position", "Y"});
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    curves->showChannelInCurveEditor(x);
    curves->showChannelInCurveEditor(y);
    settle();
    QVYtCurveEditorView* view = curves->curveView();
    QVCurveEditorChannelList* list = curves->channelList();
    QVYtCurveEditorCtrl* editor = curves->curveEditor();
    ASSERT_EQ(view->channels(), (std::vector<QVChannel*>{x, y}));
    const std::shared_ptr<QVCurveSet> current = editor->selectedCurveSet();
    ASSERT_TRUE(current && !dynamic_cast<QVCurveSetMutable*>(current.get())) << "not a custom set";

    // Y's row (the second), from its name, onto the middle of the curves.
    const double rowY = QVCurveEditorChannelList::kRowHeight * 1.5;
    const QPoint from = inWindow(*list, ui::Point{list->bounds().width() / 2, rowY});
    const QPoint onCurves = inWindow(*view, ui::Point{view->bounds().width() / 2, view->bounds().height() / 2});

    // The current set is the editor's own: the curves refuse the drop.
    const ToolkitDrag refused = dragWithToolkit(widget, from, onCurves);
    settle();
    EXPECT_TRUE(refused.started) << "the row began the toolkit's drag";
    EXPECT_FALSE(refused.entered) << "no custom set to add to";
    EXPECT_EQ(current->channels(), (std::vector<QVChannel*>{x, y}));
    {
        // What the row wrote: one paste entry, Y's; Y picked in the editor.
        std::unique_ptr<QVPasteList> written = QVPasteList::CreateFromPasteboard(rt::Pasteboard::drag());
        ASSERT_TRUE(written);
        EXPECT_EQ(written->size(), 1u);
        EXPECT_EQ(editor->selectedListChannels(), std::vector<QVChannel*>{y});
    }

    // While it is dragged a custom set holding X is chosen: dropped on the
    // curves, Y joins it.
    std::shared_ptr<QVCurveSet> mine;
    const ToolkitDrag landed = dragWithToolkit(widget, from, onCurves, [&] {
        mine = editor->newCurveSet(KWString("Mine"));
        editor->appendChannelToCurveSet(x, mine.get());
    });
    settle();
    ASSERT_TRUE(mine);
    EXPECT_TRUE(landed.started);
    EXPECT_TRUE(landed.entered) << "a custom set takes the channel";
    EXPECT_EQ(mine->channels(), (std::vector<QVChannel*>{x, y}));
    EXPECT_EQ(editor->selectedCurveSet(), mine);
    EXPECT_EQ(view->channels(), (std::vector<QVChannel*>{x, y})) << "the curves show the set";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/curve-list-drag.png");
}

// A sideways wheel over the curves scrolls the timeline's time: the
// coordinator's display range moves by seconds-per-pixel × −20 × dx and the
// curves follow it; an upward one pans the values and leaves the time.
TEST_F(CurveEditorWindowTest, ASidewaysWheelOverTheCurvesScrollsTheTimelinesTime)
{
    settle();
    QVCurveEditorModule* curves = showCurveEditor();
    ASSERT_NE(curves, nullptr);
    QVTimelineModule* timeline = controller->mainTimelineModule();
    ASSERT_NE(timeline, nullptr);
    QVTimingCoordinator* coordinator = timeline->timingCoordinator();
    ASSERT_NE(coordinator, nullptr);
    QVSceneNode* title = root("Title");
    ASSERT_NE(title, nullptr);
    QVChannel* x = channelAt(title->getRootChannel(), {"Properties", "Transform", "Position", "X"});
    ASSERT_NE(x, nullptr);
    curves->showChannelInCurveEditor(x);
    settle();
    const CMTime frame = scene->getFrameDuration();
    coordinator->setDisplayRange(KWTimeRange(CMTimeMultiply(frame, 30), CMTimeMultiply(frame, 60)));
    settle();
    QVYtCurveEditorView* view = curves->curveView();
    const double start = CMTimeGetSeconds(coordinator->getDisplayRange().start);
    const double spp = CMTimeGetSeconds(coordinator->getSecondsPerPixel());
    ASSERT_GT(spp, 0);
    const double top = view->viewVolume().top;

    // Three pixels to the left: the time moves 60 pixels' worth later.
    const ui::Rect b = view->bounds();
    const QPointF at = QPointF(inWindow(*view, ui::Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2}));
    QWheelEvent sideways(at, widget->mapToGlobal(at), QPoint(-3, 0), QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &sideways);
    settle();
    EXPECT_NEAR(CMTimeGetSeconds(coordinator->getDisplayRange().start), start + 60 * spp, 1e-3);
    EXPECT_NEAR(view->viewVolume().x, CMTimeGetSeconds(coordinator->getDisplayRange().start), 1e-6)
        << "the curves follow";
    EXPECT_DOUBLE_EQ(view->viewVolume().top, top);

    const double moved = CMTimeGetSeconds(coordinator->getDisplayRange().start);
    QWheelEvent up(at, widget->mapToGlobal(at), QPoint(0, 12), QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &up);
    settle();
    EXPECT_NEAR(CMTimeGetSeconds(coordinator->getDisplayRange().start), moved, 1e-9);
    EXPECT_NE(view->viewVolume().top, top) << "the values pan";
    ui::qt::waitUntilDrawn(*window);
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/curve-wheel.png");
}

// The toolbar over the channel list: a click with the toolkit's mouse on
// its snapping segment switches the snapping of dragged keys on (the project
// keeps it), a second click switches it off.
TEST_F(CurveEditorWindowTest, TheToolbarsSnappingSegmentClickedWithTheMouseSwitchesSnapping)
{
    settle();
    QVCurveEditorModule* curves = showCurveEditor();
    ASSERT_NE(curves, nullptr);
    WGSegmentedControl* controls = curves->curveEditor()->curveControls();
    ASSERT_NE(controls, nullptr);
    ASSERT_FALSE(controls->isHiddenOrHasHiddenAncestor());
    QVCurveEditorState* state = document->getDocument()->getCurveEditorState();
    ASSERT_NE(state, nullptr);
    const bool was = state->getSnapping();
    const ui::Rect r = controls->rectForSegment(3);
    const QPoint at = inWindow(*controls, ui::Point{r.minX() + r.width() / 2, r.minY() + r.height() / 2});
    for (bool expected : {!was, was}) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
        settle();
        EXPECT_EQ(state->getSnapping(), expected);
        EXPECT_EQ(curves->curveView()->snapCursor(), expected);
        EXPECT_EQ(controls->isSelectedForSegment(3), expected);
        if (expected) {
            ui::qt::waitUntilDrawn(*window);
            if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
                ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/curve-snapping-on.png");
        }
    }
}

// A pinch of the trackpad over the curves (the toolkit's native zoom
// gesture) zooms the time the timeline shares: the zoom factor set is the
// one read before less half the magnification (the factor read back is the
// scroller's knob, which also counts the gutters, so the range is compared
// with the one that factor gives) and the curves follow.
TEST_F(CurveEditorWindowTest, APinchOverTheCurvesZoomsTheTimelinesTime)
{
    settle();
    QVCurveEditorModule* curves = showCurveEditor();
    ASSERT_NE(curves, nullptr);
    QVTimingCoordinator* coordinator = controller->mainTimelineModule()->timingCoordinator();
    ASSERT_NE(coordinator, nullptr);
    coordinator->setZoomFactor(0.5);
    settle();
    QVYtCurveEditorView* view = curves->curveView();
    const ui::Rect b = view->bounds();
    const QPointF at = QPointF(inWindow(*view, ui::Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2}));
    const double before = coordinator->getZoomFactor();
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              widget->mapToGlobal(at), 0.2, QPointF());
    QCoreApplication::sendEvent(widget, &pinch);
    settle();
    EXPECT_LT(coordinator->getZoomFactor(), before);
    const KWTimeRange pinched = coordinator->getDisplayRange();
    EXPECT_NEAR(view->viewVolume().width, CMTimeGetSeconds(coordinator->getDisplayRange().duration), 1e-6)
        << "the curves follow";
    coordinator->setZoomFactor(before - 0.1);
    EXPECT_EQ(coordinator->getDisplayRange(), pinched) << "the range of the factor less half the pinch";
}

TEST_F(CurveEditorWindowTest, TheWindowWithTheCurveEditorShownMatchesItsGolden)
{
    settle();
    QVSceneNode* title = root("Title");
    ASSERT_NE(title, nullptr);
    scene->selectObject(title, false, false);
    settle();
    QVCurveEditorModule* curves = showCurveEditor();
    ASSERT_NE(curves, nullptr);
    QVChannel* x = channelAt(title->getRootChannel(), {"Properties", "Transform", "Position", "X"});
    curves->showChannelInCurveEditor(x);
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    const ui::Image grabbed = ui::qt::grabWindow(*window);
    auto bitmap = std::make_shared<KWBitmap>(grabbed.pixelWidth(), grabbed.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < grabbed.pixelHeight(); ++y)
        std::copy_n(grabbed.row(y), 4 * grabbed.pixelWidth(), bitmap->getRowAddress(y));
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_UI_TEST_DATA_DIR "/curves-window.png"),
                                   "the window with the curve editor");
}

} // namespace curveeditorwindow_test
