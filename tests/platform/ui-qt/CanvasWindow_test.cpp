// The canvas module of samples/hello in a real Qt window (its viewers draw
// in native GL child windows) under an X server of the test's own, rendering on the real
// render queue: key commands, the zoom and layout pop-ups' items, the scroll
// wheel and scrubbing the toolbar's time display. Every wait is on the
// viewer's "frame displayed" hook, run by the main loop's own posts.

#include "HelloWindowFixture.h"
#include "support/StoredHUDPlace.h"
#include "support/WindowPictures.h"
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWBitmap.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWURL.h>
#include "support/GoldenImage.h"
#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/Camera/QVCameraBehavior.h>
#include <Behaviors/Camera/QVFramingBehavior.h>
#include <Behaviors/Camera/UI/QVFramingOSC.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasInfoBarView.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/Viewer/QVCompassOverlay.h>
#include <Talvex/Viewer/QVExposeOverlay.h>
#include <Talvex/Viewer/QVObjectHighlightOverlay.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/Viewer/QVCameraOptionsOverlay.h>
#include <Talvex/Viewer/QVCameraOverlay.h>
#include <Talvex/Viewer/QVInsetViewOverlay.h>

#include "support/XvfbServer.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/RenderEngine/QVPlaybackScheduler.h>
#include <Talvex/RenderEngine/QVPlaybackSession.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneIterator.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Channels/QVChannelFont.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Viewer/OnScreenControls/QVExtendaOnscreenControl.h>
#include <extenda/FxPlugIn.h>
#include <Talvex/UI/QVBehaviorInspectorController.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/UI/QVFontController.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/UI/QVFontFamilyPopUpController.h>
#include <Talvex/Fonts/QVFontManager.h>
#include <Talvex/UI/QVTypefacePopUpController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <extenda/ADNAddonry.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/YNBuildContext.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVProjectHUDCtlr.h>
#include <Talvex/CompositorObject/QVOrthoCamera.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Vantrix/VxAnimCamera.h>
#include <Talvex/UI/QVProjectPropertiesCtlr.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <paneline/QVKitViews.h>
#include <widgetry/WGTextField.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/UI/QVRenderQualityController.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVCanvasView.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVMagnifyTool.h>
#include <Talvex/Viewer/Tools/QVEditTool.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Contourkit/QVShape.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVChannelFolder.h>
#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/Viewer/QVRulersOverlay.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVTransformOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVDropShadowOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVMotionPathOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVPlexaRotoOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVShapeOSC.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVBSplineMaskToolOptions.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <Talvex/UI/QVMaskToolOptions.h>
#include <Talvex/UI/QVBSplineToolOptions.h>
#include <Talvex/UI/QVBezierMaskToolOptions.h>
#include <Talvex/UI/QVBezierToolOptions.h>
#include <Talvex/UI/QVCircleToolOptions.h>
#include <Talvex/UI/QVFreehandMaskToolOptions.h>
#include <Talvex/Viewer/Tools/QVFreeHandSplineTool.h>
#include <Talvex/UI/QVLineToolOptions.h>
#include <Talvex/UI/QVMaskCircleToolOptions.h>
#include <Talvex/UI/QVMaskRectToolOptions.h>
#include <Talvex/UI/QVRectToolOptions.h>
#include <runtime/UserDefaults.h>
#include <typeinfo>
#include <filesystem>
#include <paramlink/QVChannelUint32.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/Tools/QVEyeDropperTool.h>
#include <runtime/UndoManager.h>
#include <handlewick/HKAnimationPath.h>
#include <handlewick/HKOnScreenControl.h>
#include <paneline/QVUIComponents.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVFactories.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <widgetry/WGSegmentedControl.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QAccessible>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <array>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace canvaswindow_test {

using plexa::test::bitmapOf;

class CanvasWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        QVPreferenceManager::Instance()->setDisplayTimecode(true);
        QVPreferenceManager::Instance()->setFirstFrameNumber(0);
    }
    void afterShown() override
    {
        canvas = controller->mainCanvasModule();
        ASSERT_NE(canvas, nullptr);
        watch(canvas->activeView());
        ASSERT_TRUE(waitForFrame(kCMTimeZero)) << "the first frame never reached the canvas";
    }
    void beforeClosing() override
    {
        if (canvas)
            for (QVGLViewer* viewer : canvas->viewers())
                viewer->setFrameDisplayedHook({});
    }

    CMTime frames(std::int64_t n) const { return CMTimeMultiply(scene->getFrameDuration(), static_cast<std::int32_t>(n)); }

    void watch(QVGLViewer* viewer)
    {
        ASSERT_NE(viewer, nullptr);
        viewer->setFrameDisplayedHook([this](const CMTime& t) { shown.push_back(t); });
    }

    /// Runs the render queue, the main loop's posts and the toolkit's events
    /// until a watched viewer reports the frame at `t` displayed (a bounded
    /// number of rounds: every round finishes what was queued).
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

    /// The widget holding the viewer's GL surface, at the viewer's frame.
    QWidget* glWidgetOf(QVGLViewer* viewer) const
    {
        const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
        for (QWidget* gl : widget->findChildren<QWidget*>())
            if (gl->objectName() == QLatin1String("GLView") && gl->isVisible() &&
                gl->geometry() == QRectF(r.minX(), r.minY(), r.width(), r.height()).toAlignedRect())
                return gl;
        return nullptr;
    }

    QPoint centreInWindow(const ui::View& view) const
    {
        const ui::Rect r = view.convertRectToWindow(view.bounds());
        return QPoint(static_cast<int>(r.minX() + r.width() / 2), static_cast<int>(r.minY() + r.height() / 2));
    }

    /// The film point at the viewer's centre.
    static KWVector2<float> filmAtCentre(QVGLViewer& viewer)
    {
        const KWRect<double> bounds = viewer.getPixelBounds();
        return viewer.viewToFilmCoords(static_cast<float>(bounds.width * 0.5), static_cast<float>(bounds.height * 0.5));
    }

    /// Chooses a pop-up menu's item as the pop-up does: its command goes
    /// along the window's responder chain.
    bool choose(ui::Menu* menu, long tag)
    {
        ui::MenuItem* item = menu ? menu->itemWithTag(tag) : nullptr;
        if (!item)
            return false;
        const bool done = application->sendAction(item->command(), item->target(), item);
        loop.runUntilIdle();
        return done;
    }

    /// Opens the Render Quality window from the canvas's menu, picks the
    /// preset there and presses OK; answers the window once the canvas drew
    /// again.
    ui::Image okQualityWindowWith(int preset)
    {
        QVGLViewer* viewer = canvas->activeView();
        ui::MenuItem* custom = nullptr;
        for (const auto& item : canvas->viewMenu()->items())
            if (item->command() == "setCustomRenderQuality:")
                custom = item.get();
        EXPECT_NE(custom, nullptr);
        if (!custom)
            return ui::Image();
        const std::uint64_t framesBefore = viewer->displayedFrameCount();
        bool clicked = false;
        loop.post([&] {
            QVRenderQualityController* dialog = QVRenderQualityController::runningDialog();
            ASSERT_NE(dialog, nullptr);
            ui::Window* w = dialog->window();
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(ui::qt::waitUntilDrawn(*w));
            QWidget* shown = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->windowTitle() == "Render Quality")
                    shown = top;
            ASSERT_NE(shown, nullptr) << "the Render Quality window is not on the screen";
            ASSERT_TRUE(QVRenderQualityController::selectItemWithTag(*dialog->_qualityPopUp, preset));
            dialog->_qualityPopUp->sendAction();
            EXPECT_EQ(dialog->quality(), preset);
            const int barHeight = shown->height() - static_cast<int>(w->contentView()->bounds().height());
            const ui::View& ok = *dialog->_okButton;
            QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centreOf(ok, ok.bounds()) + QPoint(0, barHeight));
            clicked = true;
        });
        EXPECT_TRUE(application->sendAction(custom->command(), custom->target(), custom));
        EXPECT_TRUE(clicked);
        EXPECT_EQ(QVRenderQualityController::runningDialog(), nullptr) << "the window ended";
        for (std::uint32_t i = 0; i < 4; ++i) {
            QVViewerState* state = document->getDocument()->getViewerState(i);
            EXPECT_TRUE(state && state->getRenderQuality() == static_cast<std::uint32_t>(preset)) << i;
        }
        for (int i = 0; i < 100 && viewer->displayedFrameCount() == framesBefore; ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        EXPECT_GT(viewer->displayedFrameCount(), framesBefore) << "the canvas never drew again";
        // A frame asked for before the change may be the first to show: wait
        // until nothing more is drawn or queued, so the last frame shown is
        // the one at the new settings.
        for (int i = 0, still = 0; i < 200 && still < 2; ++i) {
            const std::uint64_t shownBefore = viewer->displayedFrameCount();
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
            still = viewer->displayedFrameCount() == shownBefore && viewer->displayQueueEmpty() ? still + 1 : 0;
        }
        // Where the closed window stood, the window draws itself again.
        widget->repaint();
        ui::qt::processEvents();
        EXPECT_TRUE(ui::qt::waitUntilDrawn(*window));
        return ui::qt::grabWindow(*window);
    }

    QVCanvasModule* canvas = nullptr;
    std::vector<CMTime> shown;
};

TEST_F(CanvasWindowTest, TheZoomKeyCommandsZoomAboutTheViewCentre)
{
    // The document's key commands: Control-= and Control-- (Command on a
    // keyboard that has it) send the canvas's keep-centred zooms.
    auto menu = std::make_shared<ui::Menu>("View");
    menu->addItem("Zoom In", "zoomInKeepCentered", "=", ui::kCommandKeyMask);
    menu->addItem("Zoom Out", "zoomOutKeepCentered", "-", ui::kCommandKeyMask);
    application->setMainMenu(menu);

    QVGLViewer* viewer = canvas->activeView();
    // A press on the viewer gives it the keyboard.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreInWindow(*viewer));
    loop.runUntilIdle();
    ASSERT_EQ(window->firstResponder(), viewer);

    const KWVector2<float> before = filmAtCentre(*viewer);
    ASSERT_EQ(viewer->getZoom(), 1.0);
    QTest::keyClick(widget, Qt::Key_Equal, Qt::ControlModifier);
    loop.runUntilIdle();
    EXPECT_EQ(viewer->getZoom(), 2.0);
    KWVector2<float> after = filmAtCentre(*viewer);
    EXPECT_NEAR(after.x, before.x, 0.5) << "the film point at the centre stays there";
    EXPECT_NEAR(after.y, before.y, 0.5);

    QTest::keyClick(widget, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Minus, Qt::ControlModifier);
    loop.runUntilIdle();
    EXPECT_NEAR(viewer->getZoom(), 2.0 / 3.0, 1e-12) << "out from 2: 1, then 2/3";
    after = filmAtCentre(*viewer);
    EXPECT_NEAR(after.x, before.x, 1.0);
    EXPECT_NEAR(after.y, before.y, 1.0);
    application->setMainMenu(nullptr);
}

TEST_F(CanvasWindowTest, TheZoomPopUpsFiftyPercentItemHalvesTheZoom)
{
    QVGLViewer* viewer = canvas->activeView();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreInWindow(*viewer));
    loop.runUntilIdle();
    ASSERT_TRUE(choose(canvas->zoomMenu(), 50));
    EXPECT_EQ(viewer->getZoom(), 0.5);
    EXPECT_EQ(canvas->getZoom(), 0.5);
    canvas->updateZoomPopup();
    ASSERT_NE(canvas->zoomPopUpSelection(), nullptr);
    EXPECT_EQ(canvas->zoomPopUpSelection()->tag(), 50);
}

TEST_F(CanvasWindowTest, FiftyPercentChosenFromTheHeadersZoomPopUpHalvesTheZoomAndTitlesThePopUp)
{
    QVGLViewer* viewer = canvas->activeView();
    WGPopUpButton* zoom = canvas->zoomPopUpControl();
    ASSERT_NE(zoom, nullptr);
    ASSERT_NE(viewer->getZoom(), 0.5);
    // The header bar lies over the canvas, the canvas right under it.
    const ui::Rect header = canvas->moduleHeaderAccessoryView()->convertRectToWindow(
        canvas->moduleHeaderAccessoryView()->bounds());
    const ui::Rect view = viewer->convertRectToWindow(viewer->bounds());
    EXPECT_EQ(view.minY(), header.maxY());
    QStringList titles;
    bool chose = false;
    // The menu is up once the press is handled: the next round of events
    // reads it and chooses 50 % with the pointer.
    QTimer::singleShot(0, widget, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        for (QAction* action : popup->actions())
            if (!action->isSeparator() && action->isVisible())
                titles << action->text();
        for (QAction* action : popup->actions())
            if (action->text() == "50%") {
                QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(action).center());
                chose = true;
                return;
            }
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreInWindow(*zoom));
    for (int i = 0; i < 20 && !chose; ++i)
        settle();
    settle();
    ASSERT_TRUE(chose) << "no zoom menu with a 50% item: " << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains("Fit")) << titles.join(", ").toStdString();
    EXPECT_FALSE(titles.contains("")) << "the custom item is hidden while an item matches";
    EXPECT_EQ(viewer->getZoom(), 0.5);
    EXPECT_EQ(zoom->cell().shownTitle(), "50%");
    // The window shows the new title over the canvas.
    viewer->postRedisplay();
    settle();
    widget->repaint();
    ui::qt::processEvents();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image shot = ui::qt::grabWindow(*window);
    KWImageIO::writePNG(*bitmapOf(shot), KWURL(KWString::fromUTF8("/tmp/canvas-header-zoom-window.png")));
    // The header's ground under the pop-ups and the canvas's grey under it.
    const double scale = shot.pixelWidth() / window->contentView()->bounds().width();
    auto pixel = [&](double x, double y) {
        return shot.row(static_cast<int>(y * scale))[4 * static_cast<int>(x * scale)];
    };
    EXPECT_NEAR(pixel(header.maxX() / 2, header.minY() + 3), 43, 2) << "the header bar's ground";
    EXPECT_NEAR(pixel(view.minX() + 2, view.minY() + 2), 31, 2) << "the canvas's ground";
    // The title is drawn: light pixels inside the zoom pop-up.
    const ui::Rect z = zoom->convertRectToWindow(zoom->bounds());
    int light = 0;
    for (double y = z.minY(); y < z.maxY(); ++y)
        for (double x = z.minX(); x < z.maxX(); ++x)
            light += pixel(x, y) > 150;
    EXPECT_GT(light, 10) << "the pop-up's title";
}

TEST_F(CanvasWindowTest, AWheelEventOnTheViewPansByTheDeltasTimesTheZoom)
{
    QVGLViewer* viewer = canvas->activeView();
    QWidget* gl = glWidgetOf(viewer);
    ASSERT_NE(gl, nullptr) << "the viewer has no GL widget of its size";
    const double zoom = viewer->getZoom();
    const double panX = viewer->getPanX();
    const double panY = viewer->getPanY();
    // A precise (pixel) scroll of 30 right and 12 up over the view. The
    // server delivers a real wheel event past the GL view's surface (it
    // takes no input) to the window's widget; a synthesised one goes to its
    // receiver only, so it is sent where the real one ends.
    const QPointF at = QPointF(gl->geometry().center());
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(30, 12), QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
    loop.runUntilIdle();
    EXPECT_EQ(viewer->getPanX(), panX + 30 * zoom);
    EXPECT_EQ(viewer->getPanY(), panY - 12 * zoom);
}

// A key event has no place of its own: the viewer places it where the
// pointer is, as a mouse event there would be, below the window's menu bar
// and wherever the window has been moved to.
TEST_F(CanvasWindowTest, AKeyEventIsPlacedWhereThePointerIsOverTheView)
{
    QVGLViewer* viewer = canvas->activeView();
    QWidget* gl = glWidgetOf(viewer);
    ASSERT_NE(gl, nullptr) << "the viewer has no GL widget of its size";
    application->setMainMenu(QVMakeMainMenu());
    loop.runUntilIdle();
    const QMenuBar* bar = widget->findChild<QMenuBar*>();
    ASSERT_TRUE(bar && bar->isVisible() && bar->height() > 0) << "the document window shows its menu bar";
    widget->move(widget->pos() + QPoint(23, 31));
    loop.runUntilIdle();
    const QPoint offset(17, -9);
    QCursor::setPos(gl->mapToGlobal(gl->rect().center() + offset));
    ASSERT_EQ(gl->mapFromGlobal(QCursor::pos()), gl->rect().center() + offset) << "the server took the pointer";
    ui::Event key;
    key.type = ui::EventType::keyDown;
    const KWVector2<float> p = viewer->viewCoords2DForEvent(&key);
    // GL pixels of the view, y up from its bottom edge.
    const QPoint c = gl->rect().center() + offset;
    EXPECT_NEAR(p.x, c.x(), 1.0);
    EXPECT_NEAR(p.y, gl->height() - c.y(), 1.0);
}

// The canvas's View menu Out Of Gamut item in the real window: chosen, it
// sets the view's overlay option 17 and view mode 10 and the canvas draws a
// new frame, with no overlay added (its marks come from the view mode's
// stage); chosen again, both go back and the canvas draws again.
TEST_F(CanvasWindowTest, TheViewMenusOutOfGamutItemSwitchesViewModeTenAndTheCanvasRendersAgain)
{
    QVGLViewer* viewer = canvas->activeView();
    QVViewerState* state = viewer->getViewerState();
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->getOverlayOptions() & 0x20000u, 0u);
    const std::size_t overlays = viewer->overlays().size();
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        const std::uint64_t before = viewer->displayedFrameCount();
        ASSERT_TRUE(choose(canvas->viewMenu(), 17));
        EXPECT_EQ((state->getOverlayOptions() & 0x20000u) != 0, on);
        EXPECT_EQ(state->getViewMode(), on ? 10u : 0u);
        for (int i = 0; i < 100 && viewer->displayedFrameCount() == before; ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        EXPECT_GT(viewer->displayedFrameCount(), before) << "the canvas renders again";
        EXPECT_EQ(viewer->overlays().size(), overlays) << "no overlay of its own";
    }
}

TEST_F(CanvasWindowTest, TheLayoutPopUpSwitchesToTheQuadAndEveryViewerShowsAFrame)
{
    QVGLViewer* viewer = canvas->activeView();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreInWindow(*viewer));
    loop.runUntilIdle();
    shown.clear();
    ASSERT_TRUE(choose(canvas->subviewMenu(), 7));
    ASSERT_EQ(canvas->viewers().size(), 4u);
    EXPECT_EQ(canvas->getSubViewLayout(), 7);
    EXPECT_EQ(document->getDocument()->getCanvasState()->getLayout(), 7u);
    for (QVGLViewer* v : canvas->viewers())
        if (v != viewer)
            watch(v);
    // Each of the four shows the current frame.
    for (int i = 0; i < 100; ++i) {
        bool all = true;
        for (QVGLViewer* v : canvas->viewers())
            all = all && v->displayedFrameCount() > 0;
        if (all)
            break;
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        ui::qt::processEvents();
    }
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    for (QVGLViewer* v : canvas->viewers()) {
        EXPECT_GT(v->displayedFrameCount(), 0u);
        EXPECT_NE(glWidgetOf(v), nullptr) << "each viewer of the quad draws in a GL widget of its own size";
    }
}

// Making the real window larger: the viewer hears the window's resize,
// asks for a render of the larger view, and shows it. A single pane has no
// border; in the quad the active pane's border is the yellow outline one
// pixel in.
TEST_F(CanvasWindowTest, AWindowMadeLargerRendersTheLargerViewAndOnlyASplitCanvasDrawsPaneBorders)
{
    QVGLViewer* viewer = canvas->activeView();
    const auto yellow = [](const ui::Image& image, int x, int y) {
        const std::uint8_t* p = image.row(y) + 4 * x;
        return p[0] >= 250 && std::abs(p[1] - 228) <= 3 && p[2] <= 5;
    };
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Rect before = viewer->convertRectToWindow(viewer->bounds());
    const ui::Image single = ui::qt::grabWindow(*window);
    EXPECT_FALSE(yellow(single, static_cast<int>(before.minX()) + 1,
                        static_cast<int>(before.minY() + before.height() / 2)))
        << "a single pane draws no border";

    const auto rendersBefore = viewer->postCounts().renders;
    const std::uint64_t framesBefore = viewer->displayedFrameCount();
    widget->resize(widget->width() + 240, widget->height() + 120);
    for (int i = 0; i < 100 && viewer->displayedFrameCount() == framesBefore; ++i) {
        ui::qt::processEvents();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
    }
    const ui::Rect after = viewer->convertRectToWindow(viewer->bounds());
    EXPECT_GT(after.width(), before.width());
    EXPECT_GT(viewer->postCounts().renders, rendersBefore) << "the larger view asked for a render";
    EXPECT_GT(viewer->displayedFrameCount(), framesBefore) << "and showed it";
    EXPECT_EQ(viewer->getWidth(), static_cast<float>(viewer->getPixelBounds().width));

    ASSERT_TRUE(choose(canvas->subviewMenu(), 7));
    ASSERT_EQ(canvas->viewers().size(), 4u);
    for (int i = 0; i < 50; ++i) {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        ui::qt::processEvents();
    }
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image quad = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(quad, std::string(dir) + "/canvas-quad-borders.png");
    QVGLViewer* active = canvas->activeView();
    for (QVGLViewer* v : canvas->viewers()) {
        const ui::Rect r = v->convertRectToWindow(v->bounds());
        const int midY = static_cast<int>(r.minY() + r.height() / 2);
        // The outline's left side runs along x = 1, the boundary of the
        // first two pixel columns: the GL lights one of them.
        const int x0 = static_cast<int>(r.minX());
        EXPECT_EQ(yellow(quad, x0, midY) || yellow(quad, x0 + 1, midY), v == active)
            << "only the active pane's left edge is yellow";
        EXPECT_FALSE(yellow(quad, x0 + 2, midY)) << "the outline is one pixel wide";
    }
}

// A window made narrow (at 1024 points wide the canvas column keeps about a
// third of them): the header's pop-ups narrow and stand side by side inside
// the bar, none covering another's title.
TEST_F(CanvasWindowTest, ANarrowCanvasKeepsTheHeadersPopUpsApart)
{
    for (const double canvasWidth : {325.0, 300.0}) {
        SCOPED_TRACE(canvasWidth);
        const int narrower = static_cast<int>(std::lround(canvas->view()->frame().width() - canvasWidth));
        widget->resize(widget->width() - narrower, widget->height());
        for (int i = 0; i < 20 && std::abs(canvas->view()->frame().width() - canvasWidth) > 0.5; ++i) {
            ui::qt::processEvents();
            loop.runUntilIdle();
        }
        ASSERT_NEAR(canvas->view()->frame().width(), canvasWidth, 0.5);
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/canvas-narrow-header-" +
                                                                    std::to_string(int(canvasWidth)) + ".png");
        const ui::Rect bar = canvas->view()->convertRectToWindow(canvas->view()->bounds());
        std::vector<ui::Rect> frames;
        for (WGPopUpButton* popUp : {canvas->zoomPopUpControl(), canvas->viewModePopUpControl(),
                                     canvas->resolutionPopUpControl(), canvas->subviewPopUpControl(),
                                     canvas->viewPopUpControl()}) {
            const ui::Rect f = popUp->convertRectToWindow(popUp->bounds());
            EXPECT_GE(f.minX(), bar.minX());
            EXPECT_LE(f.maxX(), bar.maxX());
            EXPECT_GE(f.width(), 40) << popUp->titleOfSelectedItem();
            for (const ui::Rect& other : frames) {
                EXPECT_TRUE(f.intersection(other).isEmpty()) << popUp->titleOfSelectedItem() << " covers another";
            }
            frames.push_back(f);
        }
    }
}

// Side by side: a press on the edge between the two viewers takes the
// divider, and dragging it 40 points to the right widens the left viewer
// and narrows the right one by as much.
TEST_F(CanvasWindowTest, DraggingTheDividerBetweenTwoViewersResizesBoth)
{
    QVGLViewer* viewer = canvas->activeView();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreInWindow(*viewer));
    loop.runUntilIdle();
    ASSERT_TRUE(choose(canvas->subviewMenu(), 2));
    ASSERT_EQ(canvas->viewers().size(), 2u);
    QVGLViewer* left = canvas->viewers()[0];
    QVGLViewer* right = canvas->viewers()[1];
    settle();
    const ui::Rect leftFrame = left->frame(), rightFrame = right->frame();
    ASSERT_EQ(leftFrame.maxX(), rightFrame.minX());
    const ui::Rect l = left->convertRectToWindow(left->bounds());
    const QPoint from(static_cast<int>(l.maxX()), static_cast<int>(l.minY() + l.height() / 2));
    const QPoint to = from + QPoint(40, 0);
    QVGLViewer* activeBefore = canvas->activeView();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_EQ(canvas->activeView(), activeBefore) << "a press on the divider activates neither viewer";
    for (const QPoint& at : {from + QPoint(20, 0), to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    EXPECT_EQ(left->frame().width(), leftFrame.width() + 40);
    EXPECT_EQ(left->frame().minX(), leftFrame.minX());
    EXPECT_EQ(right->frame().width(), rightFrame.width() - 40);
    EXPECT_EQ(right->frame().minX(), left->frame().maxX());
    EXPECT_EQ(right->frame().maxX(), rightFrame.maxX());
    EXPECT_NE(glWidgetOf(left), nullptr) << "the left viewer's GL surface follows its new frame";
    EXPECT_NE(glWidgetOf(right), nullptr);
    EXPECT_EQ(canvas->activeView(), activeBefore) << "nor does the drag";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image shot = ui::qt::grabWindow(*window);
    KWImageIO::writePNG(*bitmapOf(shot), KWURL(KWString::fromUTF8("/tmp/canvas-divider-drag-window.png")));
    // A click inside the other viewer makes it the active one.
    QVGLViewer* other = activeBefore == left ? right : left;
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreInWindow(*other));
    loop.runUntilIdle();
    EXPECT_EQ(canvas->activeView(), other);
    EXPECT_EQ(window->firstResponder(), static_cast<ui::Responder*>(other));
}

TEST_F(CanvasWindowTest, ScrubbingTheTimeDisplayShowsTheNewFrameInTheCanvas)
{
    QVGLViewer* viewer = canvas->activeView();
    scene->setTimeRange(KWTimeRange(kCMTimeZero, frames(scene->getSettings().duration)));
    controller->mainToolbarModule()->setTimeScrubberMaxAndMin();
    loop.runUntilIdle();
    const std::uint64_t before = viewer->displayedFrameCount();

    WGSegmentedScrubber* display = controller->mainToolbarModule()->timeScrubber();
    const ui::Rect r = display->convertRectToWindow(display->bounds());
    const QPoint from(static_cast<int>(r.minX()) + 20, static_cast<int>(r.minY()) + 10);
    // Four points a frame: 48 points to frame 12.
    const QPoint to = from + QPoint(48, 0);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& at : {from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    loop.runUntilIdle();
    ASSERT_EQ(CMTimeCompare(scene->getCurrentTime(), frames(12)), 0);
    ASSERT_TRUE(waitForFrame(frames(12))) << "the canvas never showed frame 12";
    EXPECT_GT(viewer->displayedFrameCount(), before);
    EXPECT_EQ(CMTimeCompare(viewer->getCurrentTime(), frames(12)), 0);
}

// The canvas area of the window's grab holds `plexa render` of the frame
// where the film-to-view transform of the viewer's own zoom and pan puts it,
// on the canvas grey.
TEST_F(CanvasWindowTest, TheGrabShowsTheRenderedFrameWhereTheViewersTransformPutsIt)
{
    QVGLViewer* viewer = canvas->activeView();
    // The picture alone: the overlays (rulers, guides, safe zones) drawn
    // over it are hidden, as the View menu's Show Overlays does.
    QVViewerState* state = viewer->getViewerState();
    state->setOSCOptions(state->getOSCOptions() & ~0x10u);
    viewer->postRedisplay();
    settle();
    for (const int frame : {0, 150}) {
        SCOPED_TRACE(frame);
        if (frame != 0) {
            canvas->setCurrentTime(frames(frame));
            ASSERT_TRUE(waitForFrame(frames(frame))) << "the canvas never showed frame " << frame;
        }
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
        const ui::Image shown = ui::qt::grabWindow(*window);
        const ui::Image want = ui::offscreen::readPNG(std::string(PLEXA_UI_TEST_DATA_DIR) +
                                                      "/../Talvex/Viewer/hello-render-" + std::to_string(frame) + ".png");
        ASSERT_EQ(want.pixelWidth(), 640);
        ASSERT_EQ(want.pixelHeight(), 360);
        // Where the viewer's transform puts the frame's corners, in the
        // window's pixels (the view's y runs up from its bottom).
        const ui::Rect v = viewer->convertRectToWindow(viewer->bounds());
        const KWVector2<float> low = viewer->filmToViewCoords(KWVector2<float>(-320, -180));
        const KWVector2<float> high = viewer->filmToViewCoords(KWVector2<float>(320, 180));
        const int left = static_cast<int>(std::lround(v.minX() + low.x));
        const int top = static_cast<int>(std::lround(v.minY() + v.height() - high.y));
        EXPECT_NEAR(high.x - low.x, 640.0f, 1e-3f) << "zoom " << viewer->getZoom();
        int worst = 0;
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 640; ++x)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(shown.row(top + y)[4 * (left + x) + c] - want.row(y)[4 * x + c]));
        EXPECT_LE(worst, 2) << "frame at " << left << ", " << top;
        // Just outside each edge, the canvas grey.
        auto grey = [&](int x, int y) {
            const std::uint8_t* p = shown.row(y) + 4 * x;
            return std::abs(p[0] - 31) <= 1 && std::abs(p[1] - 31) <= 1 && std::abs(p[2] - 31) <= 1;
        };
        for (int y = top; y < top + 360; y += 7) {
            EXPECT_TRUE(grey(left - 1, y)) << y;
            EXPECT_TRUE(grey(left + 640, y)) << y;
        }
        for (int x = left; x < left + 640; x += 7) {
            EXPECT_TRUE(grey(x, top - 1)) << x;
            EXPECT_TRUE(grey(x, top + 360)) << x;
        }
    }
}

// The canvas menu's custom quality item opens the render quality window; a
// preset chosen there and OK (a QTest click) writes all four viewer states
// and the canvas draws the frame again (hello's first frame has nothing
// whose drawing differs between Best and Draft: its stills are drawn alike).
TEST_F(CanvasWindowTest, TheQualityWindowOkdWithDraftRedrawsTheCanvas)
{
    const ui::Image best = okQualityWindowWith(6);
    const ui::Image draft = okQualityWindowWith(0);
    if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS")) {
        ui::offscreen::writePNG(best, std::string(shot) + "/canvas-best-quality.png");
        ui::offscreen::writePNG(draft, std::string(shot) + "/canvas-draft-quality.png");
    }
    // The canvas renders at the draft settings now.
    EXPECT_EQ(canvas->getRenderQuality(), 0u);
}

/// samples/render/shapes.plxn in the window: curved and slanted shape edges,
/// which the draft preset draws without shape antialiasing.
class ShapesCanvasWindowTest : public CanvasWindowTest {
protected:
    std::string projectFile() const override { return "samples/render/shapes.plxn"; }
};

TEST_F(ShapesCanvasWindowTest, TheQualityWindowOkdWithPresetZeroChangesTheCanvasDrawing)
{
    const ui::Image best = okQualityWindowWith(6);
    const ui::Image draft = okQualityWindowWith(0);
    if (const char* dir = std::getenv("PLEXA_UI_SCREENSHOTS")) {
        ui::offscreen::writePNG(best, std::string(dir) + "/shapes-best-quality.png");
        ui::offscreen::writePNG(draft, std::string(dir) + "/shapes-draft-quality.png");
    }
    ASSERT_EQ(best.pixelWidth(), draft.pixelWidth());
    ASSERT_EQ(best.pixelHeight(), draft.pixelHeight());
    // Inside the canvas the shapes are drawn anew at the draft settings
    // (their edges without antialiasing).
    QVGLViewer* viewer = canvas->activeView();
    const double scale = best.pixelWidth() / double(windowSize.width);
    const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
    int changed = 0;
    for (int y = static_cast<int>(r.minY() * scale); y < std::min(best.pixelHeight(), static_cast<int>(r.maxY() * scale)); ++y)
        for (int x = static_cast<int>(r.minX() * scale); x < std::min(best.pixelWidth(), static_cast<int>(r.maxX() * scale)); ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(best.row(y)[4 * x + c] - draft.row(y)[4 * x + c]) > 24) {
                    ++changed;
                    break;
                }
    EXPECT_GT(changed, 50) << "the draft canvas draws the shapes as the best one did";
    EXPECT_EQ(canvas->getRenderQuality(), 0u);
}

/// A new project in the window.
class NewProjectCanvasWindowTest : public CanvasWindowTest {
protected:
    std::string projectFile() const override { return std::string(); }
};

// A new project's canvas shows depth of field off: its View pop-up, opened
// with the pointer, shows Depth of Field enabled and unchecked (Lighting
// and Shadows checked); chosen, the item turns the viewer's depth of field
// on and the pop-up shows it checked.
TEST_F(NewProjectCanvasWindowTest, TheViewPopUpOfANewProjectShowsDepthOfFieldUnchecked)
{
    QVViewerState* state = canvas->activeView()->getViewerState();
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->getShowDepthOfField());
    WGPopUpButton* view = canvas->viewPopUpControl();
    ASSERT_NE(view, nullptr);
    struct Shown {
        bool found = false, enabled = false, checked = false;
    };
    for (const bool chooseIt : {true, false}) {
        SCOPED_TRACE(chooseIt ? "first opening" : "after choosing it");
        std::map<QString, Shown> shown;
        bool opened = false;
        QTimer::singleShot(0, widget, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup)
                return;
            opened = true;
            QAction* depthOfField = nullptr;
            for (QAction* action : popup->actions()) {
                const QString title = action->text().section('\t', 0, 0);
                if (title == "Depth of Field" || title == "Lighting" || title == "Shadows")
                    shown[title] = Shown{true, action->isEnabled(), action->isChecked()};
                if (title == "Depth of Field")
                    depthOfField = action;
            }
            const QString dir = std::getenv("PLEXA_TEST_OUTPUT_DIR") ? std::getenv("PLEXA_TEST_OUTPUT_DIR") : "/tmp";
            popup->grab().save(dir + (chooseIt ? "/canvas-view-menu-new-project.png"
                                               : "/canvas-view-menu-depth-of-field-on.png"));
            if (chooseIt && depthOfField)
                QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier,
                                  popup->actionGeometry(depthOfField).center());
            else
                QTest::keyClick(popup, Qt::Key_Escape);
        });
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreInWindow(*view));
        for (int i = 0; i < 20 && !opened; ++i)
            settle();
        settle();
        ASSERT_TRUE(opened) << "the View pop-up did not open";
        ASSERT_TRUE(shown["Depth of Field"].found);
        EXPECT_TRUE(shown["Depth of Field"].enabled);
        EXPECT_EQ(shown["Depth of Field"].checked, !chooseIt);
        EXPECT_TRUE(shown["Lighting"].checked);
        EXPECT_TRUE(shown["Shadows"].checked);
        EXPECT_TRUE(state->getShowDepthOfField()) << "chosen on the first opening";
    }
}

namespace {

/// Pixels of light text (red above 150) in a window rectangle.
int lightPixelsIn(const ui::Image& image, const ui::Rect& r)
{
    int ink = 0;
    for (int y = std::max(0, static_cast<int>(r.minY())); y < std::min(image.pixelHeight(), static_cast<int>(r.maxY())); ++y)
        for (int x = std::max(0, static_cast<int>(r.minX())); x < std::min(image.pixelWidth(), static_cast<int>(r.maxX())); ++x)
            ink += image.row(y)[4 * x] > 150 ? 1 : 0;
    return ink;
}

/// Lets a window's drawing and the toolkit's events finish.
void settleWindow(ui::Window& window)
{
    for (int i = 0; i < 5; ++i)
        ui::qt::processEvents();
    (void)ui::qt::waitUntilDrawn(window);
}

} // namespace

// The project's panes beside the canvas: the duration typed into the
// properties pane's field (first responder of its own window) is held to
// the limit; the project HUD's colour well changes what the canvas shows
// around the layers.
TEST_F(CanvasWindowTest, TheProjectPanesDurationIsTypedAndTheHUDWellRecoloursTheCanvas)
{
    QVProjectNode* project = nullptr;
    for (QVSceneNode* node : *scene)
        if (auto* p = dynamic_cast<QVProjectNode*>(node))
            project = p;
    ASSERT_NE(project, nullptr);
    std::unique_ptr<QVProjectPropertiesCtlr> pane =
        QVAutoInspectorController::makeWithSceneNodes<QVProjectPropertiesCtlr>({project});
    ASSERT_NE(pane, nullptr);
    // The pane as the inspector shows it: its scroll view with the bricks,
    // in a window of its width.
    const int paneWidth = static_cast<int>(pane->sharedView()->frame().width());
    const double paneHeight = std::ceil(pane->keyView()->frame().height()) + 16;
    pane->sharedView()->setFrame(ui::Rect(0, 0, paneWidth, paneHeight));
    ui::Window paneWindow(*application, ui::Rect(700, 40, paneWidth, paneHeight));
    paneWindow.setBackgroundColor(ui::Color::white(0.18));
    paneWindow.setContentView(pane->sharedView());
    paneWindow.makeKeyAndOrderFront();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(paneWindow));
    QWidget* paneWidget = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->width() == paneWidth && w->height() == static_cast<int>(paneHeight))
            paneWidget = w;
    ASSERT_NE(paneWidget, nullptr);
    // Frames, whatever the preference says.
    pane->_pDurationFormatter->setOverrideMode(1);
    ASSERT_TRUE(paneWindow.makeFirstResponder(pane->_pDurationTF.get()));
    QTest::keyClicks(paneWidget, "500000");
    EXPECT_TRUE(pane->_pDurationTF->isEditing());
    EXPECT_EQ(pane->_pDurationTF->editText(), "500000");
    QTest::keyClick(paneWidget, Qt::Key_Return);
    loop.runUntilIdle();
    EXPECT_FALSE(pane->_pDurationTF->isEditing());
    EXPECT_EQ(pane->_pDurationTF->stringValue(), "432000");
    EXPECT_EQ(CMTimeCompare(scene->getTimeRange().duration, frames(432000)), 0);
    settleWindow(paneWindow);
    const ui::Image paneShot = ui::qt::grabWindow(paneWindow);
    if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(paneShot, std::string(shot) + "/project-pane-window.png");
    plexa::test::expectGoldenImage(bitmapOf(paneShot), std::string(PLEXA_UI_TEST_DATA_DIR "/project-pane-window.png"),
                                   "the project pane of samples/hello with the duration typed");
    {
        // Independently of the golden: the well shows hello's background
        // (0.1, 0.15, 0.3 in sRGB), the duration field its text.
        const ui::Rect well = pane->_pBackgroundColorWell->convertRectToWindow(pane->_pBackgroundColorWell->bounds());
        const std::uint8_t* px = paneShot.row(static_cast<int>(well.minY() + well.height() / 2)) +
                                 4 * static_cast<int>(well.minX() + well.width() / 2);
        EXPECT_NEAR(px[0], 26, 3);
        EXPECT_NEAR(px[1], 38, 3);
        EXPECT_NEAR(px[2], 77, 3);
        const ui::Rect duration = pane->_pDurationTF->convertRectToWindow(pane->_pDurationTF->bounds());
        EXPECT_GT(lightPixelsIn(paneShot, duration.insetBy(2, 3)), 10) << "the duration's text";
    }

    // The frame's corner shows the project's background; the HUD's well
    // makes it red in the next frame the canvas shows.
    QVGLViewer* viewer = canvas->activeView();
    const ui::Rect v = viewer->convertRectToWindow(viewer->bounds());
    const KWVector2<float> low = viewer->filmToViewCoords(KWVector2<float>(-320, -180));
    const KWVector2<float> high = viewer->filmToViewCoords(KWVector2<float>(320, 180));
    const int left = static_cast<int>(std::lround(v.minX() + low.x)) + 2;
    const int top = static_cast<int>(std::lround(v.minY() + v.height() - high.y)) + 2;
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image before = ui::qt::grabWindow(*window);
    const std::uint8_t* was = before.row(top) + 4 * left;
    EXPECT_NEAR(was[0], 26, 3);
    EXPECT_NEAR(was[2], 77, 3);
    auto hud = QVHUDController::make<QVProjectHUDCtlr>({project});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr); // builds the row
    ASSERT_NE(hud->colorWell(), nullptr);
    const std::uint64_t framesBefore = viewer->displayedFrameCount();
    hud->colorWell()->takeColor(ui::Color{1, 0, 0, 1});
    for (int i = 0; i < 100 && viewer->displayedFrameCount() == framesBefore; ++i) {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        ui::qt::processEvents();
    }
    ASSERT_GT(viewer->displayedFrameCount(), framesBefore) << "the canvas never showed the new background";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image after = ui::qt::grabWindow(*window);
    const std::uint8_t* now = after.row(top) + 4 * left;
    EXPECT_GE(now[0], 250);
    EXPECT_LE(now[1], 5);
    EXPECT_LE(now[2], 5);
    if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(after, std::string(shot) + "/project-hud-background.png");
    // One undo step puts the old background back.
    document->undoManager()->closeEventGroup();
    document->undoManager()->undo();
    EXPECT_NEAR(scene->getSettings().backgroundColor.getRed(), 0.1, 1e-3);
    hud.reset();
    paneWindow.orderOut();
}

namespace {

/// The font row below controller (depth first), or null.
QVFontController* fontControllerBelow(QVViewController& controller)
{
    if (auto* font = dynamic_cast<QVFontController*>(&controller))
        return font;
    for (const auto& child : controller.controllers())
        if (QVFontController* found = fontControllerBelow(*child))
            return found;
    return nullptr;
}

/// How many pixels of the frame's area differ by more than 8 in a component.
int changedPixels(const ui::Image& a, const ui::Image& b, const ui::Rect& area)
{
    int changed = 0;
    for (int y = static_cast<int>(area.minY()); y < static_cast<int>(area.maxY()); y += 2)
        for (int x = static_cast<int>(area.minX()); x < static_cast<int>(area.maxX()); x += 2)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.row(y)[4 * x + c] - b.row(y)[4 * x + c]) > 8) {
                    ++changed;
                    break;
                }
    return changed;
}

/// The font channel below folder (depth first), or null.
QVChannelFont* fontChannelBelow(QVChannelBase* channel)
{
    if (auto* font = dynamic_cast<QVChannelFont*>(channel))
        return font;
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel))
        for (QVChannelBase* child : folder->getChildren())
            if (QVChannelFont* found = fontChannelBelow(child))
                return found;
    return nullptr;
}

} // namespace

// A plug-in filter whose picture depends on its font parameter, on the
// title's image: the element's filters tab in a window of its own, its font
// row driven through the real menus. Each family the highlight passes over
// shows on the canvas while the menu is open; Escape keeps the last one; a
// typeface chosen in its menu changes the picture again and one undo step
// takes the choice back.
TEST_F(CanvasWindowTest, AFiltersFontRowOnItsTabPreviewsOnTheCanvasAndATypefaceChoiceIsOneUndoStep)
{
    ADNAddonry::sharedAddonry().reset();
    ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    // A channel's undo finds its object through the current document.
    app.setCurrentDoc(document->getDocument());
    // The filter goes on the title's image element.
    QVSceneNode* title = nullptr;
    for (auto it = scene->begin_all(); it != scene->end_all() && !title; ++it)
        if (auto* node = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it)))
            if (QVSceneNode* parent = node->getParent(); parent && parent->getName() == KWString("Title"))
                title = node;
    ASSERT_NE(title, nullptr);
    auto* filter = dynamic_cast<QVFxFilter*>(QVFxFilter_Factory::_instance->createEffect(
        KWString("FA87F771-C880-4003-8EA1-8FAD6058835C"), 0, 0, false));
    ASSERT_NE(filter, nullptr) << "the font tint filter";
    ASSERT_TRUE(title->addEffect(filter, nullptr));
    // Over the whole project, as the application's add-filter command
    // gives it (a new filter spans no time and so draws nothing).
    filter->getRootChannel()->setTimeExtent(scene->getTimeRange(), true);
    QVChannelFont* font = fontChannelBelow(filter->getRootChannel());
    ASSERT_NE(font, nullptr);
    QVGLViewer* viewer = canvas->activeView();
    const ui::Rect v = viewer->convertRectToWindow(viewer->bounds());
    const KWVector2<float> low = viewer->filmToViewCoords(KWVector2<float>(-320, -180));
    const KWVector2<float> high = viewer->filmToViewCoords(KWVector2<float>(320, 180));
    const ui::Rect frameArea(std::lround(v.minX() + low.x), std::lround(v.minY() + v.height() - high.y), 640, 360);
    // Every round finishes what was queued (renders, posts, the toolkit's
    // events).
    auto nextFrame = [&](int line) {
        SCOPED_TRACE(line);
        for (int i = 0; i < 10; ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        EXPECT_TRUE(ui::qt::waitUntilDrawn(*window));
        return ui::qt::grabWindow(*window);
    };
    // A change the canvas is waiting for: rounds until the frame area
    // differs from `before` (the redraw may come a round or more after the
    // renders are idle on a loaded machine), at most 100 rounds.
    auto changedFrame = [&](int line, const ui::Image& before) {
        ui::Image now = nextFrame(line);
        for (int round = 0; round < 100 && changedPixels(before, now, frameArea) <= 100; ++round)
            now = nextFrame(line);
        return now;
    };
    document->getDocument()->postNotification(0x10);
    const ui::Image withFilter = nextFrame(__LINE__);

    // The layer's filters tab as the inspector builds it, in a window of
    // its own beside the canvas.
    if (QVUIComponents::getInstance().size() == 0)
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    QVFontController::registerControllerClass();
    QVYtViewCtlrDelegate delegate(scene);
    YNBuildContext context(false, KWString("org.plexa.Talvex"));
    context.setDelegate(&delegate);
    std::unique_ptr<QVAutoEffectsInspectorController> row =
        QVAutoInspectorController::makeWithSceneNodes<QVAutoEffectsInspectorController>({title}, &delegate, &context);
    ASSERT_NE(row, nullptr);
    row->update();
    QVFontController* fontRow = fontControllerBelow(*row);
    ASSERT_NE(fontRow, nullptr) << "the filter's page holds the font row";
    const int tabWidth = static_cast<int>(row->sharedView()->frame().width());
    const double tabHeight = std::ceil(row->keyView()->frame().height()) + 16;
    row->sharedView()->setFrame(ui::Rect(0, 0, tabWidth, tabHeight));
    // Below the canvas window: neither it nor its menus cover the frame.
    ui::Window rowWindow(*application, ui::Rect(700, 840, tabWidth, tabHeight));
    rowWindow.setBackgroundColor(ui::Color::white(0.18));
    rowWindow.setContentView(row->sharedView());
    rowWindow.makeKeyAndOrderFront();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(rowWindow));
    QWidget* rowWidget = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->width() == tabWidth && w->height() == static_cast<int>(tabHeight))
            rowWidget = w;
    ASSERT_NE(rowWidget, nullptr);
    {
        // The tab with the font row: the golden, and independently a
        // title in each of the row's pop-ups.
        settleWindow(rowWindow);
        const ui::Image tab = ui::qt::grabWindow(rowWindow);
        if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS"))
            ui::offscreen::writePNG(tab, std::string(shot) + "/filters-tab-font-row.png");
        plexa::test::expectGoldenImage(bitmapOf(tab), std::string(PLEXA_UI_TEST_DATA_DIR "/filters-tab-font-window.png"),
                                       "the filters tab with a font row");
        for (ui::View* v : {fontRow->familyController()->view(), fontRow->typefaceController()->view()})
            EXPECT_GT(lightPixelsIn(tab, v->convertRectToWindow(v->bounds()).insetBy(2, 3)), 10) << "a title";
    }
    auto waitForMenu = []() -> QMenu* {
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                if (m->isVisible())
                    return m;
        }
        return nullptr;
    };
    auto clickOn = [&](WGPopUpButton& b) {
        QTest::mouseClick(rowWidget, Qt::LeftButton, Qt::NoModifier, centreOf(b, b.bounds()));
    };
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();

    // The family menu: each highlighted family is on the canvas before the
    // menu closes.
    clickOn(*fontRow->familyController()->popUpButton());
    QMenu* menu = waitForMenu();
    ASSERT_NE(menu, nullptr) << "the family menu pops up";
    const KWString start = font->getFontName();
    for (int i = 0; i < 3 && font->getFontName() == start; ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
        QCoreApplication::processEvents();
    }
    ASSERT_NE(font->getFontName(), start) << "the highlighted family is set";
    const KWString previewed = font->getFontName();
    EXPECT_TRUE(fontRow->familyController()->isMenuOpen()) << "set while the menu is still open";
    // The canvas shows it before the menu closes (the tab's window and its
    // menus are below the canvas's frame).
    const ui::Image preview = changedFrame(__LINE__, withFilter);
    EXPECT_GT(changedPixels(withFilter, preview, frameArea), 100) << "the canvas shows the previewed face";
    EXPECT_TRUE(fontRow->familyController()->isMenuOpen());
    if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(preview, std::string(shot) + "/font-filter-preview.png");
    QTest::keyClick(menu, Qt::Key_Escape);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    loop.runUntilIdle();
    EXPECT_FALSE(fontRow->familyController()->isMenuOpen());
    EXPECT_EQ(font->getFontName(), previewed) << "Escape keeps the last previewed family";

    // A family of two typefaces or more, then the second typeface chosen.
    QVFontCollection* all = QVFontManager::getInstance()->getSystemFonts();
    int family = -1;
    for (std::size_t i = 0; i < all->getNumberOfFamilies() && family < 0; ++i)
        if (all->getFontFamily(static_cast<int>(i))->getTypefaces().size() >= 2)
            family = static_cast<int>(i);
    ASSERT_GE(family, 0) << "no installed family has two typefaces";
    font->getFamilyChannel().setValue(kCMTimeZero, family);
    font->getTypefaceChannel().setValue(kCMTimeZero, 0);
    font->didSetFont();
    fontRow->fontFamilyControllerDidChange();
    row->update();
    document->getDocument()->postNotification(0x8);
    const ui::Image firstFace = changedFrame(__LINE__, preview);
    undo.closeEventGroup();
    const KWString beforeChoice = font->getFontName();
    clickOn(*fontRow->typefaceController()->popUpButton());
    menu = waitForMenu();
    ASSERT_NE(menu, nullptr) << "the typeface menu pops up";
    for (int i = 0; i < 3 && font->getTypefaceChannel().getValueAsDouble(kCMTimeZero) != 1; ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
        QCoreApplication::processEvents();
    }
    QTest::keyClick(menu, Qt::Key_Return);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    loop.runUntilIdle();
    EXPECT_EQ(font->getFontName(), all->getFontFamily(family)->getTypefaces()[1]->getSaveName());
    const ui::Image secondFace = changedFrame(__LINE__, firstFace);
    EXPECT_GT(changedPixels(firstFace, secondFace, frameArea), 100) << "the chosen typeface is on the canvas";
    undo.closeEventGroup();
    undo.undo();
    EXPECT_EQ(font->getFontName().toUTF8(), beforeChoice.toUTF8()) << "one undo step";
    rowWindow.orderOut();
    row.reset();
    // The filter stays on its layer: it goes with the document, before the
    // plug-ins are unloaded at the end of the process.
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    app.setCurrentDoc(nullptr);
}

// ---------------------------------------------------------------------------
// The canvas tools in the real window: the edit tool's clicks select, the
// pan tool's drag pans, the zoom tool's click zooms in about the point.

namespace {

/// Where a view pixel of the viewer (y up) is in the window.
QPoint windowPointOf(QVGLViewer& viewer, double vx, double vy)
{
    const double scale = viewer.backingScale();
    const ui::Rect r = viewer.convertRectToWindow(viewer.bounds());
    return QPoint(static_cast<int>(std::lround(r.minX() + vx / scale)),
                  static_cast<int>(std::lround(r.maxY() - vy / scale)));
}

/// The image inside the named layer of the scene.
QVElement* imageOfLayer(QVScene* scene, const char* layer)
{
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (auto* node = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it)))
            if (QVSceneNode* parent = node->getParent(); parent && parent->getName() == KWString(layer))
                return node;
    return nullptr;
}

/// The point of element at the fractions (fx, fy) of its bounds, in the
/// viewer's view pixels.
KWVector2<double> viewPointIn(QVGLViewer& viewer, QVElement& element, double fx, double fy)
{
    QVRenderState* state = viewer.renderState();
    KWMatrix44Tmpl<double> w, t;
    viewer.getWorldToView(w);
    element.getTransformMatrix(&t, *state);
    const KWMatrix44Tmpl<double> m = w * t;
    KWRect<double> b(0, 0, -1, -1);
    element.getBounds(&b, *state);
    const double x = b.x + b.width * fx, y = b.y + b.height * fy;
    const double ww = m(3, 0) * x + m(3, 1) * y + m(3, 3);
    return KWVector2<double>((m(0, 0) * x + m(0, 1) * y + m(0, 3)) / ww, (m(1, 0) * x + m(1, 1) * y + m(1, 3)) / ww);
}

/// The centre of element in the viewer's view pixels.
KWVector2<double> viewCentreOf(QVGLViewer& viewer, QVElement& element) { return viewPointIn(viewer, element, 0.5, 0.5); }

/// A pixel of a window grab (red, green, blue), at a window point.
struct GrabbedPixel {
    int r = 0, g = 0, b = 0;
};
GrabbedPixel pixelOf(const ui::Image& grab, const ui::Window& window, const QPoint& p)
{
    const double scale = static_cast<double>(grab.pixelWidth()) / window.frame().width();
    const int x = static_cast<int>(std::lround(p.x() * scale)), y = static_cast<int>(std::lround(p.y() * scale));
    if (x < 0 || y < 0 || x >= grab.pixelWidth() || y >= grab.pixelHeight())
        return {};
    const std::uint8_t* q = grab.row(y) + 4 * x;
    return {q[0], q[1], q[2]};
}

/// Of the window points within two pixels of p, the one where the drawn
/// grab differs most from the idle grab in the direction of `towards`
/// (a colour's channel weights): where a thin line of that colour lies.
QPoint lineNear(const ui::Image& drawn, const ui::Image& idle, const ui::Window& window, const QPoint& p,
                const GrabbedPixel& towards)
{
    QPoint best = p;
    int most = -1000;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint at = p + QPoint(dx, dy);
            const GrabbedPixel a = pixelOf(drawn, window, at), b = pixelOf(idle, window, at);
            const int score = towards.r * (a.r - b.r) + towards.g * (a.g - b.g) + towards.b * (a.b - b.b);
            if (score > most)
                most = score, best = at;
        }
    return best;
}

/// Expects the drawn pixel to be `alpha` of `colour` over the idle one
/// (each channel within `slack`), not the colour itself.
void expectMixed(const GrabbedPixel& drawn, const GrabbedPixel& idle, const GrabbedPixel& colour, double alpha,
                 int slack, const char* what)
{
    const auto mixed = [&](int c, int under) { return static_cast<int>(std::lround(alpha * c + (1 - alpha) * under)); };
    EXPECT_NEAR(drawn.r, mixed(colour.r, idle.r), slack) << what << ": red over " << idle.r;
    EXPECT_NEAR(drawn.g, mixed(colour.g, idle.g), slack) << what << ": green over " << idle.g;
    EXPECT_NEAR(drawn.b, mixed(colour.b, idle.b), slack) << what << ": blue over " << idle.b;
    const int fromColour = std::abs(drawn.r - colour.r) + std::abs(drawn.g - colour.g) + std::abs(drawn.b - colour.b);
    EXPECT_GT(fromColour, 3 * slack) << what << ": the solid colour, not mixed with the canvas";
}

/// The viewer's controls other than the animation paths, which go with every
/// selected node and show a path only for a keyframed position.
std::vector<HKOnScreenControl*> controlsBesidePaths(QVGLViewer& viewer)
{
    std::vector<HKOnScreenControl*> controls = viewer.onScreenControls();
    std::erase_if(controls, [](HKOnScreenControl* c) { return dynamic_cast<HKAnimationPath*>(c) != nullptr; });
    return controls;
}

} // namespace

class CanvasToolsWindowTest : public CanvasWindowTest {
protected:
    void SetUp() override
    {
        CanvasWindowTest::SetUp();
        viewer = canvas->activeView();
        ASSERT_NE(viewer, nullptr);
        viewer->zoomToOneHundred();
        loop.runUntilIdle();
    }
    void clickAt(const QPoint& p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        settle();
        QTest::mouseClick(widget, Qt::LeftButton, modifiers, p);
        settle();
    }
    QVGLViewer* viewer = nullptr;
};

// In a window that shows its menu bar, the roving tip of the object
// highlight stands centred on the highlighted title on the screen, and the
// expose tip on the tile under the pointer: the window's content points turn
// into the screen points the toolkit shows them at. Written to the temporary
// folder to be looked at: highlight-tip-window.png, expose-tip-window.png.
TEST_F(CanvasToolsWindowTest, TheHighlightAndExposeTipsStandOnWhatTheyNameBelowTheMenuBar)
{
    application->setMainMenu(QVMakeMainMenu());
    settle();
    const int bar = widget->height() - static_cast<int>(window->contentView()->bounds().height());
    ASSERT_GT(bar, 0) << "the window shows its menu bar";
    QVElement* title = imageOfLayer(scene, "Title");
    ASSERT_NE(title, nullptr);
    const auto moveTo = [&](const QPoint& at) {
        QMouseEvent hover(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &hover);
        settle();
    };
    const auto expectTipCentredOn = [&](const QPoint& at, const char* what) {
        ASSERT_NE(QVHUDRovingTip::tip(), nullptr) << what;
        const ui::Rect f = QVHUDRovingTip::tip()->frame();
        const QPoint global = widget->mapToGlobal(at);
        EXPECT_NEAR(f.minX() + f.width() / 2, global.x(), 1.5) << what;
        EXPECT_NEAR(f.minY() + f.height() / 2, global.y(), 1.5) << what;
    };
    const auto shot = [&](const char* name) {
        viewer->postRedisplay();
        settle();
        // The whole screen: the tip is a window of its own.
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromStdString((std::filesystem::temp_directory_path() / name).string()), "PNG");
    };

    canvas->enableObjectHighlight();
    auto* highlight = dynamic_cast<QVObjectHighlightOverlay*>(viewer->getObjectHighlightOverlay());
    ASSERT_NE(highlight, nullptr);
    highlight->highlightObjectWithID(title->getObjectID(), true);
    const KWVector2<double> c = viewCentreOf(*viewer, *title);
    const QPoint onTitle = windowPointOf(*viewer, c.x, c.y) + QPoint(0, bar);
    // The pointer off the title's centre, on the title: the tip stays centred
    // on the title, not on the pointer.
    const KWVector2<double> off = viewPointIn(*viewer, *title, 0.2, 0.75);
    const QPoint offCentre = windowPointOf(*viewer, off.x, off.y) + QPoint(0, bar);
    ASSERT_GT((offCentre - onTitle).manhattanLength(), 8) << "a point well off the centre";
    moveTo(offCentre);
    EXPECT_EQ(highlight->hitNodeID(), title->getObjectID());
    ASSERT_TRUE(QVHUDRovingTip::isTipUp());
    EXPECT_EQ(QVHUDRovingTip::text(), title->getName().toUTF8());
    expectTipCentredOn(onTitle, "the highlight's tip on the title");
    shot("highlight-tip-window.png");
    canvas->disableObjectHighlight();
    settle();
    EXPECT_FALSE(QVHUDRovingTip::isTipUp());

    viewer->enableExposeAllObjects();
    settle();
    auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
    ASSERT_NE(expose, nullptr);
    ASSERT_TRUE(expose->anythingExposed());
    const QVExposeObject& entry = *expose->exposeObjects()->front();
    const QVExposeRect& tile = entry.tileRect;
    const QPoint onTile =
        windowPointOf(*viewer, (tile.left + tile.right) * 0.5, (tile.top + tile.bottom) * 0.5) + QPoint(0, bar);
    // Pointed at a quarter of the tile: the tip stands on the tile's centre.
    const QPoint offTile = windowPointOf(*viewer, tile.left + (tile.right - tile.left) * 0.25,
                                         tile.bottom + (tile.top - tile.bottom) * 0.25) +
                           QPoint(0, bar);
    ASSERT_GT((offTile - onTile).manhattanLength(), 8) << "a point well off the tile's centre";
    moveTo(offTile);
    ASSERT_TRUE(QVHUDRovingTip::isTipUp());
    EXPECT_EQ(QVHUDRovingTip::text(), scene->getNode(entry.objectID)->getName().toUTF8());
    expectTipCentredOn(onTile, "the expose tip on the tile");
    shot("expose-tip-window.png");
    viewer->disableExpose();
    settle();
}

// The title clicked with the edit tool gets its animation path beside its
// transform control; with an unanimated position the path shows nothing.
// Keyed at two times while it stays selected, the title's path shows on the
// canvas at once, from one keyframe's handle to the other's, without the
// selection being made again. Screenshots with PLEXA_WINDOW_SHOTS=DIR:
// canvas-path-unkeyed.png, canvas-path-keyed.png.
TEST_F(CanvasToolsWindowTest, ASelectedTitlesPathShowsAsSoonAsItsPositionHasTwoKeyframes)
{
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    QVElement* title = imageOfLayer(scene, "Title");
    ASSERT_NE(title, nullptr);
    scene->clearSelection();
    const KWVector2<double> t = viewCentreOf(*viewer, *title);
    clickAt(windowPointOf(*viewer, t.x, t.y));
    ASSERT_TRUE(title->isSelected());
    HKAnimationPath* path = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* p = dynamic_cast<HKAnimationPath*>(c))
            path = p;
    ASSERT_NE(path, nullptr) << "the path goes with the selected title";
    viewer->postRedisplay();
    settle();
    EXPECT_TRUE(path->keyframePoints().empty()) << "an unanimated position shows no path";
    EXPECT_TRUE(path->pathPoints().empty());
    const auto shot = [&](const char* name) {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + name);
    };
    shot("canvas-path-unkeyed.png");

    QVChannelPosition3D& position = title->getPositionChannel();
    double x0 = 0, y0 = 0, z0 = 0;
    position.getValue(kCMTimeZero, x0, y0, z0);
    const CMTime later = CMTimeMake(2, 1);
    position.getX().addKeypointAt(kCMTimeZero);
    position.getY().addKeypointAt(kCMTimeZero);
    position.getX().setValueAndIgnoreRecordOption(later, x0 + 150.0, true);
    position.getY().setValueAndIgnoreRecordOption(later, y0 - 80.0, true);
    document->getDocument()->postNotification(0x4);
    viewer->postRedisplay();
    settle();
    ASSERT_EQ(path->keyframePoints().size(), 2u) << "the path shows without a new selection";
    EXPECT_FALSE(path->pathPoints().empty());
    EXPECT_GT(path->keyframePoints()[1].x - path->keyframePoints()[0].x, 0.0) << "the second key is to the right";
    EXPECT_LT(path->keyframePoints()[1].y - path->keyframePoints()[0].y, 0.0) << "and below";
    shot("canvas-path-keyed.png");
}

TEST_F(CanvasToolsWindowTest, ClicksOfTheEditToolSelectTheTitleAddTheBackgroundAndClearOnEmptyCanvas)
{
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    QVElement* title = imageOfLayer(scene, "Title");
    QVElement* background = imageOfLayer(scene, "Background");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(background, nullptr);
    scene->clearSelection();

    const KWVector2<double> t = viewCentreOf(*viewer, *title);
    clickAt(windowPointOf(*viewer, t.x, t.y));
    EXPECT_TRUE(title->isSelected());
    EXPECT_FALSE(background->isSelected());
    // The outline appears: the selection's control is on the canvas.
    ASSERT_EQ(controlsBesidePaths(*viewer).size(), 1u);
    EXPECT_EQ(controlsBesidePaths(*viewer)[0]->objectDelegate()->getSceneNode(), title);

    const KWVector2<double> b = viewCentreOf(*viewer, *background);
    clickAt(windowPointOf(*viewer, b.x, b.y), Qt::ShiftModifier);
    EXPECT_TRUE(title->isSelected());
    EXPECT_TRUE(background->isSelected());
    EXPECT_EQ(controlsBesidePaths(*viewer).size(), 2u);

    // The canvas's lower right corner, outside the frame and clear of the
    // rulers and the 3D widgets at the left: nothing there.
    const KWRect<double> free = viewer->availableBounds();
    clickAt(windowPointOf(*viewer, free.x + free.width - 5, free.y + 5));
    EXPECT_FALSE(title->isSelected());
    EXPECT_FALSE(background->isSelected());
    EXPECT_TRUE(viewer->onScreenControls().empty());
}

TEST_F(CanvasToolsWindowTest, ThePanToolsDragMovesThePanByTheDrag)
{
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVPanTool"), nullptr, true));
    const double panX = viewer->getPanX(), panY = viewer->getPanY();
    const QPoint from = centreInWindow(*viewer);
    const QPoint to = from + QPoint(30, 20);
    settle();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& at : {from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    const double scale = viewer->backingScale();
    EXPECT_NEAR(viewer->getPanX(), panX + 30 * scale, 1e-6);
    EXPECT_NEAR(viewer->getPanY(), panY - 20 * scale, 1e-6); // window y down, view pixels up
}

TEST_F(CanvasToolsWindowTest, TheZoomToolsClickDoublesTheZoomAboutThePoint)
{
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVMagnifyTool"), nullptr, true));
    ASSERT_DOUBLE_EQ(viewer->getZoom(), 1.0);
    const KWRect<double> bounds = viewer->getPixelBounds();
    const double vx = bounds.width * 0.5 + 100, vy = bounds.height * 0.5 - 50;
    const KWVector2<float> film = viewer->viewToFilmCoords(static_cast<float>(vx), static_cast<float>(vy));
    const KWVector2<float> centreBefore = filmAtCentre(*viewer);
    clickAt(windowPointOf(*viewer, vx, vy));
    EXPECT_DOUBLE_EQ(viewer->getZoom(), 2.0);
    // The film point clicked stays under the pointer; the view closes in on it.
    const KWVector2<float> under = viewer->viewToFilmCoords(static_cast<float>(vx), static_cast<float>(vy));
    EXPECT_NEAR(under.x, film.x, 1.0f);
    EXPECT_NEAR(under.y, film.y, 1.0f);
    const KWVector2<float> centre = filmAtCentre(*viewer);
    EXPECT_NEAR(centre.x, centreBefore.x + (film.x - centreBefore.x) * 0.5f, 1.0f);
    EXPECT_NEAR(centre.y, centreBefore.y + (film.y - centreBefore.y) * 0.5f, 1.0f);
    viewer->postRedisplay();
    settle();
    widget->repaint();
    ui::qt::processEvents();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    KWImageIO::writePNG(*bitmapOf(ui::qt::grabWindow(*window)), KWURL(KWString::fromUTF8("/tmp/canvas-zoom-click-window.png")));
}

// The zoom rectangle drawn with Control in the real window is a line in
// the half-transparent overlay white: on the screen each of its pixels is
// half the canvas under it and half white, not white (the grab mid-drag
// is written to PLEXA_UI_SCREENSHOTS as zoom-rectangle-window.png).
TEST_F(CanvasToolsWindowTest, TheZoomRectangleIsHalfWhiteOverTheCanvas)
{
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVMagnifyTool"), nullptr, true));
    auto* tool = dynamic_cast<QVMagnifyTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    viewer->postRedisplay();
    settle();
    widget->repaint();
    ui::qt::processEvents();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image idle = ui::qt::grabWindow(*window);
    const QPoint from = windowPointOf(*viewer, 200, 150), to = windowPointOf(*viewer, 520, 380);
    QTest::mousePress(widget, Qt::LeftButton, Qt::ControlModifier, from);
    for (const QPoint& at : {from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::ControlModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    settle();
    ASSERT_TRUE(tool->showsBoundingBox()) << "Control draws the zoom rectangle";
    viewer->postRedisplay();
    settle();
    widget->repaint();
    ui::qt::processEvents();
    const ui::Image drawn = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(drawn, std::string(dir) + "/zoom-rectangle-window.png");
    const GrabbedPixel white{255, 255, 255};
    // The middles of the top and the left edge.
    for (const QPoint& edge : {QPoint((from.x() + to.x()) / 2, to.y()), QPoint(from.x(), (from.y() + to.y()) / 2)}) {
        const QPoint at = lineNear(drawn, idle, *window, edge, white);
        expectMixed(pixelOf(drawn, *window, at), pixelOf(idle, *window, at), white, 0.5, 8, "the rectangle's line");
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::ControlModifier, to);
    settle();
}

// The edit tool's selection rectangle, dragged from empty canvas in the
// real window, is filled and outlined in its see-through colours: on the
// screen its inside is the fill colour at its alpha over the canvas and
// its outline the outline colour at its alpha, not the solid colours (the
// grab mid-drag is written to PLEXA_UI_SCREENSHOTS as
// edit-marquee-window.png).
TEST_F(CanvasToolsWindowTest, TheSelectionRectangleIsSeeThroughOverTheCanvas)
{
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    auto* tool = dynamic_cast<QVEditTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    scene->clearSelection();
    viewer->postRedisplay();
    settle();
    widget->repaint();
    ui::qt::processEvents();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image idle = ui::qt::grabWindow(*window);
    // Over the scene's own background, above the sample's two pictures and
    // clear of its lines.
    const QPoint from = windowPointOf(*viewer, 180, 375), to = windowPointOf(*viewer, 480, 305);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& at : {from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    settle();
    ASSERT_NE(tool->moving() & 2, 0) << "a press on empty canvas draws the selection rectangle";
    viewer->postRedisplay();
    settle();
    widget->repaint();
    ui::qt::processEvents();
    const ui::Image drawn = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(drawn, std::string(dir) + "/edit-marquee-window.png");
    const auto grabbed = [](const ui::Color& c) {
        return GrabbedPixel{static_cast<int>(std::lround(c.red * 255)), static_cast<int>(std::lround(c.green * 255)),
                            static_cast<int>(std::lround(c.blue * 255))};
    };
    const ui::Color fill = ContextSpecificAdditions::qvEditToolColor();
    const ui::Color outline = ContextSpecificAdditions::qvEditToolOutlineColor();
    // Inside, away from the edges: the fill over the canvas.
    const QPoint inside = from + (to - from) / 4;
    expectMixed(pixelOf(drawn, *window, inside), pixelOf(idle, *window, inside), grabbed(fill), fill.alpha, 8,
                "the rectangle's inside");
    // The middles of the bottom and the right edge: the outline over the
    // canvas, or over the fill where the fill reaches the edge's pixels.
    const GrabbedPixel o = grabbed(outline), f = grabbed(fill);
    const GrabbedPixel towards{o.r - 128, o.g - 128, o.b - 128};
    const auto over = [](const GrabbedPixel& c, double alpha, const GrabbedPixel& u) {
        const auto mix = [&](int a, int b) { return static_cast<int>(std::lround(alpha * a + (1 - alpha) * b)); };
        return GrabbedPixel{mix(c.r, u.r), mix(c.g, u.g), mix(c.b, u.b)};
    };
    const auto distance = [](const GrabbedPixel& a, const GrabbedPixel& b) {
        return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    };
    for (const QPoint& edge : {QPoint((from.x() + to.x()) / 2, to.y()), QPoint(to.x(), (from.y() + to.y()) / 2)}) {
        const QPoint at = lineNear(drawn, idle, *window, edge, towards);
        const GrabbedPixel d = pixelOf(drawn, *window, at), canvasUnder = pixelOf(idle, *window, at);
        const GrabbedPixel fillUnder = over(f, fill.alpha, canvasUnder);
        const GrabbedPixel under =
            distance(d, over(o, outline.alpha, fillUnder)) < distance(d, over(o, outline.alpha, canvasUnder)) ? fillUnder
                                                                                                               : canvasUnder;
        expectMixed(d, under, o, outline.alpha, 3, "the rectangle's outline");
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
}

TEST_F(CanvasToolsWindowTest, ADragFromTheTopRulerMakesAGuideAtTheReleaseAndDraggingItBackRemovesIt)
{
    // The sample's first viewer keeps its rulers and guides on; the
    // components registered after the window opened, the overlays come now.
    ASSERT_EQ(QVPreferenceManager::Instance()->getRulerLocation(), 0x21u); // top and left
    viewer->setOverlayOption(2, true);
    viewer->setOverlayOption(4, true);
    ASSERT_TRUE(viewer->hasRulers());
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    scene->getGuides().clear();
    viewer->postRedisplay();
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();

    const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
    const double scale = viewer->backingScale();
    auto filmAt = [&](const QPoint& p) {
        return viewer->viewToFilmCoords(static_cast<float>((p.x() - r.minX()) * scale),
                                        static_cast<float>((r.maxY() - p.y()) * scale));
    };
    auto drag = [&](const QPoint& from, const QPoint& to) {
        settle();
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        for (const QPoint& at : {from + (to - from) / 2, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
        settle();
    };

    // From the middle of the top ruler down into the canvas.
    const QPoint onRuler(static_cast<int>(r.minX() + 300), static_cast<int>(r.minY() + 8));
    const QPoint release(static_cast<int>(r.minX() + 400), static_cast<int>(r.minY() + 260));
    drag(onRuler, release);
    ASSERT_EQ(scene->getGuides().size(), 1u);
    const QVGuide made = *scene->getGuides().begin();
    EXPECT_FALSE(made.vertical);
    EXPECT_NEAR(made.location, filmAt(release).y, 0.5f);

    // Taken by its line elsewhere along it and let go on the ruler: gone.
    viewer->postRedisplay();
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const QPoint onLine(static_cast<int>(r.minX() + 600), release.y());
    drag(onLine, QPoint(onLine.x(), static_cast<int>(r.minY() + 8)));
    EXPECT_TRUE(scene->getGuides().empty());
}

// The transform control of the selected title: its body moves the title,
// A plug-in filter whose onscreen-control plug-in draws a point handle,
// on the title's image in the real window: the handle is drawn at the
// filter's point, lights up under the pointer with the plug-in's cursor,
// and a drag of it moves the point in one undo step that undo takes back.
TEST_F(CanvasToolsWindowTest, APlugInFiltersOwnControlIsDrawnHoveredAndDraggedInTheWindow)
{
    ADNAddonry::sharedAddonry().reset();
    ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    app.setCurrentDoc(document->getDocument());
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    QVElement* title = imageOfLayer(scene, "Title");
    ASSERT_NE(title, nullptr);
    auto* filter = dynamic_cast<QVFxFilter*>(QVFxFilter_Factory::_instance->createEffect(
        KWString("3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10"), 0, 0, false));
    ASSERT_NE(filter, nullptr) << "the parameter filter";
    ASSERT_TRUE(title->addEffect(filter, nullptr));
    filter->getRootChannel()->setTimeExtent(scene->getTimeRange(), true);
    const KWVector2<double> t = viewCentreOf(*viewer, *title);
    clickAt(windowPointOf(*viewer, t.x, t.y));
    ASSERT_TRUE(title->isSelected());
    scene->selectObject(filter, true, false);
    viewer->onScreenControlsSelectionChanged();
    viewer->updateOnScreenControls();
    viewer->postRedisplay();
    settle();
    QVExtendaOnscreenControl* made = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* bridge = dynamic_cast<QVExtendaOnscreenControl*>(c))
            made = bridge;
    ASSERT_NE(made, nullptr);
    auto centre = [&] {
        double x = 0, y = 0;
        filter->getParameterHandler().getXValue(&x, &y, 7, viewer->getTime());
        return KWVector2<double>(x, y);
    };
    ASSERT_EQ(centre(), KWVector2<double>(0.25, 0.75));
    double hx = 0, hy = 0;
    made->convertPointFromSpace(kFxDrawingCoordinates_OBJECT_BOUNDS, 0.25, 0.75, kFxDrawingCoordinates_SCREEN, &hx,
                                &hy);
    const QPoint handle = windowPointOf(*viewer, hx, hy);
    auto colourAt = [&](const QPoint& p) {
        settle();
        EXPECT_TRUE(ui::qt::waitUntilDrawn(*window));
        const ui::Image image = ui::qt::grabWindow(*window);
        const double scale = image.pixelWidth() / static_cast<double>(window->frame().width());
        const std::uint8_t* px = image.row(static_cast<int>(p.y() * scale)) + 4 * static_cast<int>(p.x() * scale);
        if (const char* dir = std::getenv("PLEXA_UI_SCREENSHOTS"))
            ui::offscreen::writePNG(image, std::string(dir) + "/plugin-control-window-" +
                                               std::to_string(px[1] > 128 ? 1 : 0) + ".png");
        return std::array<int, 3>{px[0], px[1], px[2]};
    };
    EXPECT_EQ(colourAt(handle), (std::array<int, 3>{255, 0, 0}));

    // Hovering it: the plug-in's part and cursor, the handle yellow.
    QMouseEvent hover(QEvent::MouseMove, QPointF(handle), QPointF(widget->mapToGlobal(handle)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    settle();
    EXPECT_EQ(viewer->hitControl(), made);
    EXPECT_EQ(viewer->hitActivePart(), 1);
    EXPECT_EQ(made->getCursor(), "JXCursorMove");
    EXPECT_EQ(colourAt(handle), (std::array<int, 3>{255, 255, 0}));

    // Dragging it by (40, 30) window points.
    rt::UndoManager* undo = document->undoManager();
    undo->closeEventGroup();
    const std::size_t steps = undo->undoCount();
    const QPoint to = handle + QPoint(40, 30);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, handle);
    for (const QPoint& at : {handle + QPoint(13, 10), handle + QPoint(26, 20), to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    undo->closeEventGroup();
    EXPECT_EQ(made->openCaptures(), 0);
    double mx = 0, my = 0;
    made->convertPointFromSpace(kFxDrawingCoordinates_OBJECT_BOUNDS, centre().x, centre().y,
                                kFxDrawingCoordinates_SCREEN, &mx, &my);
    const QPoint moved = windowPointOf(*viewer, mx, my);
    EXPECT_NEAR(moved.x(), to.x(), 1);
    EXPECT_NEAR(moved.y(), to.y(), 1);
    EXPECT_EQ(undo->undoCount(), steps + 1) << undo->undoActionName();
    EXPECT_EQ(colourAt(to)[0], 255) << "the handle is drawn where it went";
    undo->undo();
    settle();
    EXPECT_EQ(centre(), KWVector2<double>(0.25, 0.75));
    app.setCurrentDoc(nullptr);
}

// its right-edge handle stretches it, its rotation handle turns it, each
// one undo step; an Option-drag of the body moves a copy.
class TransformWindowTest : public CanvasToolsWindowTest {
protected:
    void SetUp() override
    {
        CanvasToolsWindowTest::SetUp();
        // Undo swaps channels in the application's current document.
        app.setCurrentDoc(document->getDocument());
        ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
        // Moves by exact amounts: nothing snaps them to the guides, the
        // safe zones or the other layers.
        viewer->getViewerState()->setSnapping(false);
        title = imageOfLayer(scene, "Title");
        ASSERT_NE(title, nullptr);
        const KWVector2<double> t = viewCentreOf(*viewer, *title);
        clickAt(windowPointOf(*viewer, t.x, t.y));
        ASSERT_TRUE(title->isSelected());
        ASSERT_EQ(controlsBesidePaths(*viewer).size(), 1u);
        control = dynamic_cast<QVTransformOSC*>(controlsBesidePaths(*viewer)[0]);
        ASSERT_NE(control, nullptr);
        viewer->postRedisplay();
        settle();
    }
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        settle();
        QMouseEvent hover(QEvent::MouseMove, QPointF(from), QPointF(widget->mapToGlobal(from)), Qt::NoButton,
                          Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(widget, &hover);
        QTest::mousePress(widget, Qt::LeftButton, modifiers, from);
        for (const QPoint& at : {from + (to - from) / 3, from + (to - from) * 2 / 3, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(widget, &move);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, modifiers, to);
        settle();
    }
    QPoint partInWindow(std::int32_t part)
    {
        KWVector2<double> p;
        EXPECT_TRUE(control->viewPointOfPart(part, p)) << part;
        return windowPointOf(*viewer, p.x, p.y);
    }
    KWVector3<double> position(QVElement* e)
    {
        double x = 0, y = 0, z = 0;
        e->getTranslation(&x, &y, &z, viewer->getTime());
        return {x, y, z};
    }
    KWVector3<double> scale()
    {
        return dynamic_cast<QVOSCObjectDelegate*>(control->objectDelegate())->getScale();
    }
    double rotationDegrees()
    {
        KWVector3<double> r;
        title->getRotation(&r, viewer->getTime());
        return r.z * 180.0 / 3.14159265358979323846;
    }
    void TearDown() override
    {
        app.setCurrentDoc(nullptr);
        CanvasToolsWindowTest::TearDown();
    }
    rt::UndoManager* undo() { return document->undoManager(); }
    QVElement* title = nullptr;
    QVTransformOSC* control = nullptr;
};

TEST_F(TransformWindowTest, DraggingTheBodyMovesTheTitleInOneUndoStepAndUndoPutsItBack)
{
    const KWVector3<double> before = position(title);
    undo()->closeEventGroup();
    const std::size_t steps = undo()->undoCount();
    // On the body, clear of the anchor point's handle at the centre.
    const KWVector2<double> c = viewCentreOf(*viewer, *title);
    const QPoint from = windowPointOf(*viewer, c.x + 40 * viewer->backingScale(), c.y);
    drag(from, from + QPoint(50, -20));
    undo()->closeEventGroup();
    EXPECT_NEAR(position(title).x - before.x, 50.0, 1e-3);
    EXPECT_NEAR(position(title).y - before.y, 20.0, 1e-3) << "the window's y runs down";
    EXPECT_EQ(undo()->undoCount(), steps + 1) << undo()->undoActionName();
    undo()->undo();
    settle();
    EXPECT_NEAR(position(title).x, before.x, 1e-6);
    EXPECT_NEAR(position(title).y, before.y, 1e-6);

    // Option: the copy moves, the title stays.
    QVSceneNode* layer = title->getParent();
    ASSERT_NE(layer, nullptr);
    auto children = [&] {
        std::vector<QVSceneNode*> list;
        for (auto it = layer->begin_descendants(); it != layer->end_descendants(); ++it)
            list.push_back(*it);
        return list;
    };
    const std::size_t count = children().size();
    drag(from, from + QPoint(40, 30), Qt::AltModifier);
    const std::size_t after = children().size();
    QVElement* copy = nullptr;
    for (QVSceneNode* n : children())
        if (n != title && n->isSelected())
            copy = dynamic_cast<QVElement*>(n);
    EXPECT_EQ(after, count + 1);
    ASSERT_NE(copy, nullptr) << "the copy is the selection";
    EXPECT_FALSE(title->isSelected());
    EXPECT_NEAR(position(title).x, before.x, 1e-6);
    EXPECT_NEAR(position(copy).x - before.x, 40.0, 1e-3);
    EXPECT_NEAR(position(copy).y - before.y, -30.0, 1e-3);
}

// The toolkit's accessibility reads the canvas: hits from the window down
// end on the transform control naming the handle under the pointer, the
// viewer's children are that control and the picture ("video", the
// viewer's rectangle), and over empty canvas the hit is the picture.
TEST_F(TransformWindowTest, AccessibilityFindsTheHandleUnderThePointerAndThePictureOnEmptyCanvas)
{
    // As when a reader runs; off again after the test, whatever it ends in.
    QAccessible::setActive(true);
    struct Inactive {
        ~Inactive() { QAccessible::setActive(false); }
    } inactive;
    auto hover = [&](const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        settle();
    };
    auto hitsDown = [&](const QPoint& at) {
        const QPoint global = widget->mapToGlobal(at);
        std::vector<QAccessibleInterface*> chain{QAccessible::queryAccessibleInterface(widget)};
        while (chain.back() && chain.size() < 40)
            if (QAccessibleInterface* next = chain.back()->childAt(global.x(), global.y()))
                chain.push_back(next);
            else
                break;
        return chain;
    };
    const QPoint at = partInWindow(QVTransformOSC::kRight);
    hover(at);
    ASSERT_EQ(viewer->hitControl(), control);
    const std::vector<QAccessibleInterface*> chain = hitsDown(at);
    ASSERT_NE(chain.front(), nullptr) << "the window widget has an interface";
    EXPECT_EQ(chain.front()->role(), QAccessible::Window);
    ASSERT_GE(chain.size(), 4u);
    QAccessibleInterface* handle = chain.back();
    EXPECT_EQ(handle->role(), QAccessible::Grip);
    EXPECT_EQ(handle->text(QAccessible::Name).toStdString(), "QVTransformOSC Right");
    QAccessibleInterface* canvasView = chain[chain.size() - 2];
    EXPECT_EQ(handle->parent(), canvasView);
    const ui::Rect vr = viewer->convertRectToWindow(viewer->bounds());
    EXPECT_EQ(canvasView->rect().size(), QSize(static_cast<int>(vr.width()), static_cast<int>(vr.height())));
    EXPECT_TRUE(canvasView->rect().contains(widget->mapToGlobal(at)));
    ASSERT_EQ(canvasView->childCount(), 2);
    EXPECT_EQ(canvasView->child(0), handle);
    EXPECT_EQ(canvasView->indexOfChild(handle), 0);
    QAccessibleInterface* picture = canvasView->child(1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name).toStdString(), "video");
    EXPECT_EQ(picture->rect(), canvasView->rect());
    EXPECT_FALSE(picture->state().disabled);
    const ui::Image shot = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/canvas-accessibility-handle.png");

    // Empty canvas, off the title and clear of the overlays along the edges
    // (the camera strip, the compass): the picture, and the control names nothing.
    const double s = viewer->backingScale();
    const KWVector2<double> t = viewCentreOf(*viewer, *title);
    QPoint empty;
    for (const KWVector2<double>& p : {KWVector2<double>(t.x, t.y - 150 * s), KWVector2<double>(t.x, t.y + 150 * s),
                                       KWVector2<double>(t.x - 300 * s, t.y), KWVector2<double>(t.x + 300 * s, t.y)}) {
        empty = windowPointOf(*viewer, p.x, p.y);
        hover(empty);
        if (!viewer->hitControl())
            break;
    }
    ASSERT_EQ(viewer->hitControl(), nullptr) << "a point on the picture with nothing over it";
    const std::vector<QAccessibleInterface*> emptyChain = hitsDown(empty);
    ASSERT_GE(emptyChain.size(), 4u);
    EXPECT_EQ(emptyChain.back(), picture);
    EXPECT_EQ(canvasView->childCount(), 1) << "a control naming no handle is skipped";
}

// While a handle is dragged the info bar along the foot of the canvas shows
// the scale in the real window (over the canvas's picture, in the active
// view's GL pass), and it goes with the release.
TEST_F(TransformWindowTest, WhileAHandleIsDraggedTheInfoBarShowsTheScaleAlongTheCanvasFoot)
{
    QVCanvasInfoBarView* strip = canvas->infoBarView();
    ASSERT_NE(strip, nullptr);
    const QPoint from = partInWindow(QVTransformOSC::kRight);
    const QPoint to = from + QPoint(30, 0);
    // With the tool information off the drag shows nothing there.
    viewer->getViewerState()->setShowToolInfo(false);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent step(QEvent::MouseMove, QPointF(to), QPointF(widget->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &step);
    settle();
    EXPECT_TRUE(strip->isHidden()) << "tool information off";
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    undo()->closeEventGroup();
    undo()->undo();
    settle();
    viewer->getViewerState()->setShowToolInfo(true);
    settle();
    const ui::Image idle = ui::qt::grabWindow(*window);
    QMouseEvent hover(QEvent::MouseMove, QPointF(from), QPointF(widget->mapToGlobal(from)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& at : {from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    settle();
    ASSERT_FALSE(strip->isHidden()) << "the drag shows its status";
    EXPECT_NE(canvas->infoBarContent().status.find("%"), std::string::npos) << canvas->infoBarContent().status;
    widget->repaint();
    ui::qt::processEvents();
    const ui::Image dragging = ui::qt::grabWindow(*window);
    if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(dragging, std::string(shot) + "/canvas-info-bar-drag.png");
    // In the grab: the strip's text is bright on its dark ground, where the
    // idle window showed the canvas.
    const ui::Rect v = viewer->convertRectToWindow(viewer->bounds());
    const ui::Rect r(v.minX(), v.maxY() - QVCanvasInfoBarView::kHeight, v.width(), QVCanvasInfoBarView::kHeight);
    const double scale = static_cast<double>(dragging.pixelWidth()) / window->frame().width();
    const int y0 = static_cast<int>(std::lround(r.minY() * scale)), y1 = static_cast<int>(std::lround(r.maxY() * scale));
    const int x0 = static_cast<int>(std::lround(r.minX() * scale));
    int bright = 0, changed = 0;
    for (int y = y0; y < y1 && y < dragging.pixelHeight(); ++y)
        for (int x = x0; x < x0 + static_cast<int>(120 * scale) && x < dragging.pixelWidth(); ++x) {
            const std::uint8_t* p = dragging.row(y) + 4 * x;
            const std::uint8_t* q = idle.row(y) + 4 * x;
            bright += p[0] > 170 && p[1] > 170 && p[2] > 170;
            changed += std::abs(int(p[0]) - int(q[0])) + std::abs(int(p[1]) - int(q[1])) > 30;
        }
    EXPECT_GT(bright, 10) << "the status text";
    EXPECT_GT(changed, 100) << "the strip over the canvas";
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    EXPECT_TRUE(strip->isHidden()) << "the release takes it down";
    undo()->closeEventGroup();
    undo()->undo();
    settle();
}

// Record on while playing: dragging the title keys its position in the
// frames the drag went through, thinned when the drag ends.
TEST_F(TransformWindowTest, DraggingTheTitleWhilePlayingAndRecordingKeysItsPositionInTheDraggedFrames)
{
    QVPreferenceManager::Instance()->setLimitFrameRate(false);
    scene->setFlag(0x1);
    canvas->setPlayMode(0);
    canvas->record(nullptr);
    ASSERT_TRUE(scene->getSettings().getAnimateFlag()) << "record is on";
    QVChannelDouble& x = title->getPositionChannel().getX();
    ASSERT_TRUE(x.getKeyframes().empty());
    const KWVector2<double> c = viewCentreOf(*viewer, *title);
    const QPoint from = windowPointOf(*viewer, c.x + 40 * viewer->backingScale(), c.y);
    settle();
    QMouseEvent hover(QEvent::MouseMove, QPointF(from), QPointF(widget->mapToGlobal(from)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    canvas->play(nullptr);
    ASSERT_TRUE(canvas->isPlaying());
    // One playback frame, then one step of the drag.
    auto tick = [&] {
        if (QVPlaybackSession* session = viewer->getPlaybackSession())
            session->getScheduler()->waitUntilIdle();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.advance(0.001);
        ui::qt::processEvents();
        loop.runUntilIdle();
    };
    for (int i = 1; i <= 8; ++i) {
        tick();
        const QPoint at = from + QPoint(6 * i, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        ui::qt::processEvents();
        loop.runUntilIdle();
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, from + QPoint(48, 0));
    settle();
    canvas->pause(nullptr);
    settle();
    const CMTime end = scene->getCurrentTime();
    ASSERT_GT(CMTimeCompare(end, kCMTimeZero), 0) << "playback moved on";
    const std::vector<std::uint64_t> keys = x.getKeyframes();
    EXPECT_GE(keys.size(), 2u) << "the drag recorded keys while playing";
    // Every key lies in the frames playback went through (and the five
    // held after the last step), and the value grew with the drag.
    const CMTime held = CMTimeMultiply(scene->getFrameDuration(), 5);
    double first = 0, last = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        CMTime t;
        double v = 0;
        ASSERT_TRUE(x.getKeyframe(keys[i], t, v));
        EXPECT_LE(CMTimeCompare(t, CMTimeAdd(end, held)), 0);
        if (i == 0)
            first = v;
        last = v;
    }
    EXPECT_GT(last, first) << "the later keys hold the dragged-to positions";
    scene->getSettings().setAnimateFlag(false);
}

TEST_F(TransformWindowTest, TheHandlesStretchAndTurnTheTitle)
{
    const KWVector3<double> s0 = scale();
    // The right edge dragged by the width: twice as wide, as high as before.
    const QPoint right = partInWindow(QVTransformOSC::kRight);
    const QPoint left = partInWindow(QVTransformOSC::kLeft);
    drag(right, right + (right - left));
    EXPECT_NEAR(scale().x, 2 * s0.x, 0.02 * s0.x);
    EXPECT_NEAR(scale().y, s0.y, 1e-9);
    undo()->closeEventGroup();
    undo()->undo();
    settle();
    EXPECT_NEAR(scale().x, s0.x, 1e-9);
    drag(right, right + (right - left), Qt::ShiftModifier);
    EXPECT_NEAR(scale().x, 2 * s0.x, 0.02 * s0.x);
    EXPECT_NEAR(scale().y, 2 * s0.y, 0.02 * s0.y) << "Shift: both";
    undo()->closeEventGroup();
    undo()->undo();
    settle();

    // The rotation handle turned by 30° about the anchor point.
    viewer->postRedisplay();
    settle();
    KWVector2<double> handle, pivot;
    ASSERT_TRUE(control->viewPointOfPart(QVTransformOSC::kRotate, handle));
    ASSERT_TRUE(control->viewPointOfPart(QVTransformOSC::kPivot, pivot));
    auto turned = [&](double degrees) {
        const double a = degrees * 3.14159265358979323846 / 180.0;
        const double dx = handle.x - pivot.x, dy = handle.y - pivot.y;
        return windowPointOf(*viewer, pivot.x + dx * std::cos(a) - dy * std::sin(a),
                             pivot.y + dx * std::sin(a) + dy * std::cos(a));
    };
    const double r0 = rotationDegrees();
    const QPoint grip = windowPointOf(*viewer, handle.x, handle.y);
    drag(grip, turned(30));
    EXPECT_NEAR(rotationDegrees() - r0, 30.0, 1.5) << "within a pixel's turn";
    undo()->closeEventGroup();
    undo()->undo();
    settle();
    drag(grip, turned(30), Qt::ShiftModifier);
    EXPECT_NEAR(rotationDegrees(), 45.0, 1e-6);
}

// The drop-shadow control of the selected title in the real window: its
// four blur handles are the kit's round images (white inside a black edge)
// off the shadow's corners, and dragging the top-left one outwards along
// its diagonal widens the blur in one undo step that undo takes back.
// Written to the temporary folder to be looked at: drop-shadow-control.png,
// the shadow's outline stopping short of each round handle.
TEST_F(TransformWindowTest, TheDropShadowsRoundBlurHandleWidensTheBlurInOneUndoStep)
{
    const CMTime t = viewer->getTime();
    title->setDropShadowEnable(true, t);
    title->setDropShadowDistance(20, t);
    title->setDropShadowAngle(0, t);
    title->setDropShadowBlur(12, t);
    canvas->setCurrentOSCClass(QVOSCComponentClassID("QVDropShadowOSC_UIComponent"));
    viewer->updateOnScreenControls();
    settle();
    QVDropShadowOSC* shadow = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* d = dynamic_cast<QVDropShadowOSC*>(c))
            shadow = d;
    ASSERT_NE(shadow, nullptr) << "the drop-shadow control is on the canvas";
    std::array<KWVector2<double>, 4> corners, handles;
    ASSERT_TRUE(shadow->geometry(corners, handles));
    // The handles in view pixels, as the control rounds them.
    const auto inView = [&](const KWVector2<double>& p) {
        KWMatrix44Tmpl<double> w, m;
        viewer->getWorldToView(w);
        title->getTransformMatrix(&m, *viewer->renderState());
        const KWMatrix44Tmpl<double> v = w * m;
        const double ww = v(3, 0) * p.x + v(3, 1) * p.y + v(3, 3);
        return KWVector2<double>(std::floor((v(0, 0) * p.x + v(0, 1) * p.y + v(0, 3)) / ww + 0.5 + 1e-7),
                                 std::floor((v(1, 0) * p.x + v(1, 1) * p.y + v(1, 3)) / ww + 0.5 + 1e-7));
    };
    viewer->postRedisplay();
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image image = ui::qt::grabWindow(*window);
    ui::offscreen::writePNG(image, (std::filesystem::temp_directory_path() / "drop-shadow-control.png").string());
    const double scale = image.pixelWidth() / static_cast<double>(window->frame().width());
    const auto pixel = [&](const QPoint& p) {
        return image.row(static_cast<int>(p.y() * scale)) + 4 * static_cast<int>(p.x() * scale);
    };
    for (std::size_t k = 0; k < 4; ++k) {
        const KWVector2<double> h = inView(handles[k]);
        const std::uint8_t* face = pixel(windowPointOf(*viewer, h.x, h.y));
        EXPECT_TRUE(face[0] > 200 && face[1] > 200 && face[2] > 200) << "the white face of handle " << k + 1;
        const double edge = 4 * viewer->backingScale();
        const std::uint8_t* rim = pixel(windowPointOf(*viewer, h.x - edge, h.y));
        EXPECT_TRUE(rim[0] < 80 && rim[1] < 80 && rim[2] < 80) << "the black edge of handle " << k + 1;
    }

    const double before = title->getDropShadowBlur(t);
    undo()->closeEventGroup();
    const std::size_t steps = undo()->undoCount();
    const KWVector2<double> h = inView(handles[0]);
    const QPoint from = windowPointOf(*viewer, h.x, h.y);
    // Up and to the left, the top-left corner's outward diagonal.
    drag(from, from + QPoint(-15, -15));
    undo()->closeEventGroup();
    // The pointer went 15 √2 window points out along the diagonal: the blur
    // widens by that much in the title's own units.
    const KWVector2<double> c1 = inView(corners[0]), c2 = inView(corners[1]);
    const double viewPerUnit = std::hypot(c2.x - c1.x, c2.y - c1.y) / std::hypot(corners[1].x - corners[0].x,
                                                                                  corners[1].y - corners[0].y);
    const double moved = 15 * std::sqrt(2.0) * viewer->backingScale() / viewPerUnit;
    EXPECT_NEAR(title->getDropShadowBlur(t), before + moved, 0.5) << "the blur widens";
    EXPECT_EQ(undo()->undoCount(), steps + 1) << undo()->undoActionName();
    undo()->undo();
    settle();
    EXPECT_NEAR(title->getDropShadowBlur(t), before, 1e-9);
}

// The title and the background selected, each with its shadow on and a
// drop-shadow control of its own: dragging the body of the title's shadow
// moves both shadows by the same offset, each in its own element's space,
// in one undo step that undo takes back for both. Written to the temporary
// folder to be looked at: drop-shadow-two-elements.png after the drag.
TEST_F(TransformWindowTest, DraggingOneShadowsBodyMovesEverySelectedElementsShadowByTheSameOffset)
{
    QVElement* background = imageOfLayer(scene, "Background");
    ASSERT_NE(background, nullptr);
    scene->selectObject(background, true, false);
    settle();
    ASSERT_TRUE(title->isSelected() && background->isSelected());
    const CMTime t = viewer->getTime();
    title->setDropShadowEnable(true, t);
    title->setDropShadowDistance(20, t);
    title->setDropShadowAngle(0, t);
    title->setDropShadowBlur(0, t);
    background->setDropShadowEnable(true, t);
    background->setDropShadowDistance(10, t);
    background->setDropShadowAngle(std::numbers::pi / 2, t);
    background->setDropShadowBlur(0, t);
    canvas->setCurrentOSCClass(QVOSCComponentClassID("QVDropShadowOSC_UIComponent"));
    viewer->updateOnScreenControls();
    settle();
    QVDropShadowOSC* titleShadow = nullptr;
    int shadows = 0;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* d = dynamic_cast<QVDropShadowOSC*>(c)) {
            ++shadows;
            if (d->objectDelegate()->getSceneNode() == title)
                titleShadow = d;
        }
    ASSERT_EQ(shadows, 2) << "one control for each selected element";
    ASSERT_NE(titleShadow, nullptr);
    const auto offset = [&](QVElement* e) {
        const double d = e->getDropShadowDistance(t), a = e->getDropShadowAngle(t);
        return KWVector2<double>(d * std::cos(a), d * std::sin(a));
    };
    const KWVector2<double> title0 = offset(title), background0 = offset(background);

    // The middle of the title's shadow, in the window.
    std::array<KWVector2<double>, 4> corners, handles;
    ASSERT_TRUE(titleShadow->geometry(corners, handles));
    KWVector2<double> middle(0, 0);
    for (const KWVector2<double>& c : corners)
        middle = KWVector2<double>(middle.x + c.x / 4, middle.y + c.y / 4);
    KWMatrix44Tmpl<double> w, m;
    viewer->getWorldToView(w);
    title->getTransformMatrix(&m, *viewer->renderState());
    const KWMatrix44Tmpl<double> v = w * m;
    const double h = v(3, 0) * middle.x + v(3, 1) * middle.y + v(3, 3);
    const QPoint from = windowPointOf(*viewer, (v(0, 0) * middle.x + v(0, 1) * middle.y + v(0, 3)) / h,
                                      (v(1, 0) * middle.x + v(1, 1) * middle.y + v(1, 3)) / h);
    undo()->closeEventGroup();
    const std::size_t steps = undo()->undoCount();
    drag(from, from + QPoint(30, -12));
    undo()->closeEventGroup();

    const KWVector2<double> titleMoved(offset(title).x - title0.x, offset(title).y - title0.y);
    const KWVector2<double> backgroundMoved(offset(background).x - background0.x,
                                            offset(background).y - background0.y);
    EXPECT_GT(titleMoved.x, 1.0) << "to the right";
    EXPECT_GT(titleMoved.y, 0.5) << "and up (the window's y runs down)";
    EXPECT_NEAR(backgroundMoved.x, titleMoved.x, 1e-6) << "the background's shadow by the same offset";
    EXPECT_NEAR(backgroundMoved.y, titleMoved.y, 1e-6);
    EXPECT_NEAR(titleMoved.y / titleMoved.x, 12.0 / 30.0, 0.05) << "along the drag";
    EXPECT_EQ(undo()->undoCount(), steps + 1) << undo()->undoActionName();

    viewer->postRedisplay();
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    ui::offscreen::writePNG(ui::qt::grabWindow(*window),
                            (std::filesystem::temp_directory_path() / "drop-shadow-two-elements.png").string());

    undo()->undo();
    settle();
    EXPECT_NEAR(offset(title).x, title0.x, 1e-9);
    EXPECT_NEAR(offset(title).y, title0.y, 1e-9);
    EXPECT_NEAR(offset(background).x, background0.x, 1e-9);
    EXPECT_NEAR(offset(background).y, background0.y, 1e-9);
}

namespace {

KWUUID builtInClassOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << factoryName;
    return KWUUID();
}

} // namespace

// The Delete key with the title selected on the canvas: the title's
// transform control takes the edit menu's Delete, the title goes in one
// undo step, the canvas drops its control, and Ctrl+Z brings the title back.
TEST_F(TransformWindowTest, TheDeleteKeyWithTheTitleSelectedDeletesItThroughItsControl)
{
    application->setMainMenu(QVMakeMainMenu());
    settle();
    const std::uint32_t id = title->getObjectID();
    undo()->closeEventGroup();
    const std::size_t steps = undo()->undoCount();
    QTest::keyClick(widget, Qt::Key_Delete, Qt::NoModifier);
    settle();
    undo()->closeEventGroup();
    EXPECT_EQ(scene->getNode(id), nullptr) << "the title is gone";
    title = nullptr;
    EXPECT_TRUE(viewer->onScreenControls().empty()) << "and its control with it";
    EXPECT_EQ(undo()->undoCount(), steps + 1);
    EXPECT_EQ(undo()->undoActionName(), QVLocalizedString(KWString("Undo Delete Scene Object")).toUTF8());
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_NE(scene->getNode(id), nullptr) << "Ctrl+Z brings it back";
    application->setMainMenu(nullptr);
}

namespace {

/// A control that takes Copy and Duplicate itself, as a control editing
/// points of its own would; it records the commands it was given.
class EditTakingControl : public HKOnScreenControl, public ui::Responder {
public:
    explicit EditTakingControl(std::vector<std::string>& taken)
        : HKOnScreenControl(nullptr, nullptr, nullptr, nullptr)
    {
        for (const char* command : {"copy:", "duplicate:"})
            addCommand(command, [&taken, command](void*) { taken.emplace_back(command); });
    }
    bool validateMenuItem(const ui::MenuItem& item) override
    {
        return item.command() == "copy:" || item.command() == "duplicate:";
    }
};

} // namespace

// With the canvas the first responder, the Edit menu's keys reach the canvas
// first: a control that takes Copy or Duplicate is given them before the
// document, and without one the document duplicates the selection. While
// the mouse button is held on the canvas, Ctrl+Z is ignored. Written to the
// temporary folder to be looked at: canvas-edit-duplicated.png.
TEST_F(TransformWindowTest, TheCanvasOffersCopyAndDuplicateToItsControlsAndHoldsUndoWhileTheButtonIsDown)
{
    application->setMainMenu(QVMakeMainMenu());
    settle();
    ASSERT_EQ(window->firstResponder(), static_cast<ui::Responder*>(viewer));
    const int bar = widget->height() - static_cast<int>(window->contentView()->bounds().height());
    QVSceneNode* layer = title->getParent();
    ASSERT_NE(layer, nullptr);
    const auto count = [&] { return std::distance(layer->begin_descendants(), layer->end_descendants()); };
    const auto before = count();

    std::vector<std::string> taken;
    viewer->addOnScreenControl(std::make_unique<EditTakingControl>(taken));
    QTest::keyClick(widget, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_D, Qt::ControlModifier);
    settle();
    EXPECT_EQ(taken, (std::vector<std::string>{"copy:", "duplicate:"})) << "the control took both";
    EXPECT_EQ(count(), before) << "the document duplicated nothing";

    // Without that control the command goes on to the document.
    viewer->removeAllOnScreenControls();
    viewer->updateOnScreenControls();
    settle();
    undo()->closeEventGroup();
    QTest::keyClick(widget, Qt::Key_D, Qt::ControlModifier);
    settle();
    undo()->closeEventGroup();
    EXPECT_EQ(count(), before + 1) << "the title duplicated";
    EXPECT_EQ(taken.size(), 2u);
    const std::size_t steps = undo()->undoCount();
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS")) {
        viewer->postRedisplay();
        settle();
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/canvas-edit-duplicated.png");
    }

    // Held on the selected copy's body: Ctrl+Z does nothing until the release.
    const KWVector2<double> c = viewCentreOf(*viewer, *title);
    const QPoint on = windowPointOf(*viewer, c.x + 40 * viewer->backingScale(), c.y) + QPoint(0, bar);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, on);
    settle();
    ASSERT_TRUE(viewer->isMouseDown());
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(count(), before + 1) << "the duplicate stays while the button is down";
    EXPECT_EQ(undo()->undoCount(), steps);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, on);
    settle();
    application->setMainMenu(nullptr);
}

// The Edit menu chosen with the mouse while the canvas is the first
// responder and the title is selected (its transform control shown): each
// item is enabled as the selection allows and does what it names, through
// the canvas to the document: Copy changes nothing, Paste and Duplicate add
// one object each, Delete takes the selected one away, Undo brings it back
// and Redo takes it again, Cut chosen with the button held on the canvas
// waits, Select All selects every layer and Deselect All none.
TEST_F(TransformWindowTest, TheEditMenusItemsChosenWithTheCanvasFocusedDoWhatTheyName)
{
    application->setMainMenu(QVMakeMainMenu());
    settle();
    ASSERT_EQ(window->firstResponder(), static_cast<ui::Responder*>(viewer));
    QMenuBar* bar = widget->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QMenu* edit = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "Edit" && a->menu())
            edit = a->menu();
    ASSERT_NE(edit, nullptr);
    // The item as the menu shows it when it opens (its title before the key).
    const auto item = [&](const char* name) -> QAction* {
        emit edit->aboutToShow();
        for (QAction* a : edit->actions())
            if (const QString title = a->text().section('\t', 0, 0);
                title == QLatin1String(name) || title.startsWith(QLatin1String(name) + ' '))
                return a;
        return nullptr;
    };
    const auto choose = [&](const char* name) {
        QAction* a = item(name);
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        settle();
        undo()->closeEventGroup();
        return window->firstResponder() == static_cast<ui::Responder*>(viewer);
    };
    // The scene's nodes (each image brings its behaviour along, which is no node).
    const auto objects = [&] {
        long n = 0;
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
            n += dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it)) != nullptr;
        return n;
    };
    const auto selected = [&] { return std::distance(scene->begin_sel(), scene->end_sel()); };
    for (const char* name : {"Copy", "Cut", "Duplicate", "Delete", "Select All", "Deselect All"}) {
        ASSERT_NE(item(name), nullptr) << name;
        EXPECT_TRUE(item(name)->isEnabled()) << name << " with the title selected";
    }
    const auto before = objects();
    const std::size_t steps = undo()->undoCount();

    ASSERT_TRUE(choose("Copy"));
    EXPECT_EQ(objects(), before) << "Copy adds nothing";
    EXPECT_EQ(undo()->undoCount(), steps) << "Copy is no step";
    ASSERT_TRUE(choose("Paste"));
    EXPECT_EQ(objects(), before + 1) << "Paste adds the copy";
    ASSERT_EQ(selected(), 1);
    EXPECT_EQ((*scene->begin_sel())->getName().toUTF8(), title->getName().toUTF8() + " copy")
        << "the copy is the selection";
    EXPECT_EQ(item("Undo")->text().section('\t', 0, 0).toStdString(), "Undo Paste");
    ASSERT_TRUE(choose("Duplicate"));
    EXPECT_EQ(objects(), before + 2) << "Duplicate adds one";
    ASSERT_GE(selected(), 1);
    ASSERT_TRUE(choose("Delete"));
    EXPECT_EQ(objects(), before + 1) << "Delete takes the selected one";
    ASSERT_TRUE(choose("Undo"));
    EXPECT_EQ(objects(), before + 2) << "Undo brings it back";
    ASSERT_NE(item("Redo"), nullptr);
    ASSERT_TRUE(choose("Redo"));
    EXPECT_EQ(objects(), before + 1) << "Redo takes it again";

    // Held down on the title: Cut waits for the release.
    const int menuBar = widget->height() - static_cast<int>(window->contentView()->bounds().height());
    const KWVector2<double> c = viewCentreOf(*viewer, *title);
    const QPoint on = windowPointOf(*viewer, c.x, c.y) + QPoint(0, menuBar);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, on);
    settle();
    ASSERT_TRUE(viewer->isMouseDown());
    ASSERT_GE(selected(), 1);
    ASSERT_TRUE(choose("Cut"));
    EXPECT_EQ(objects(), before + 1) << "nothing cut while the button is down";
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, on);
    settle();

    ASSERT_TRUE(choose("Select All"));
    for (QVSceneNode* node : scene->getRootNodes()) {
        if (node && node->getRootChannel()->getName() != KWString("Media")) {
            EXPECT_TRUE(node->isSelected()) << node->getName().toUTF8();
        }
    }
    ASSERT_TRUE(choose("Deselect All"));
    EXPECT_EQ(selected(), 0) << "nothing selected";
    EXPECT_FALSE(item("Copy")->isEnabled()) << "nothing to copy";
    EXPECT_FALSE(item("Delete")->isEnabled()) << "nothing to delete";
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS")) {
        viewer->postRedisplay();
        settle();
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/canvas-edit-menu-chosen.png");
    }

    // With another tool current, the selection an Edit command makes keeps
    // that tool: the canvas asks its module not to bring the edit tool back
    // for that one change, and a later change does again.
    const KWUUID pan = QVToolClassID("QVPanTool");
    ASSERT_TRUE(canvas->setCurrentToolID(pan, nullptr, true));
    settle();
    ASSERT_TRUE(choose("Select All"));
    EXPECT_GE(selected(), 1);
    ASSERT_NE(viewer->currentTool(), nullptr);
    EXPECT_EQ(viewer->currentTool()->getClassID(), pan) << "the pan tool stays";
    EXPECT_TRUE(canvas->updateToolOnSelectionChanged()) << "for that one change only";
    scene->selectObject(title, false, false);
    document->getDocument()->postNotification(0x20);
    settle();
    ASSERT_NE(viewer->currentTool(), nullptr);
    EXPECT_EQ(viewer->currentTool()->getClassID(), QVToolClassID("QVEditTool")) << "a selection made elsewhere";
    application->setMainMenu(nullptr);
}

// A motion path on the title, the title and its path selected: the canvas
// shows the path's control, and the Delete key deletes the selection as the
// document's Delete does: the title goes with its path, in one undo step
// that Ctrl+Z takes back, the path on the title again. With the background
// selected as well the whole selection goes. Written to the temporary folder
// to be looked at: motion-path-selected.png, the path before the Delete.
TEST_F(TransformWindowTest, TheDeleteKeyWithATitleAndItsMotionPathSelectedDeletesTheSelection)
{
    application->setMainMenu(QVMakeMainMenu());
    QVBehavior* path =
        app.createBehavior(builtInClassOf("QVMotionPathBehavior_Factory"), KWString("Motion Path"), 0);
    ASSERT_NE(path, nullptr);
    const std::size_t own = title->getBehaviors().size();
    title->addBehavior(path, nullptr);
    const auto selectTitleAndPath = [&] {
        scene->clearSelection();
        scene->selectObject(title, false, false);
        scene->selectObject(path, true, false);
        viewer->onScreenControlsSelectionChanged();
        settle();
    };
    selectTitleAndPath();
    ASSERT_TRUE(path->isSelected());
    const auto pathControls = [&] {
        int n = 0;
        for (HKOnScreenControl* c : viewer->onScreenControls())
            n += dynamic_cast<QVMotionPathOSC*>(c) != nullptr;
        return n;
    };
    ASSERT_EQ(pathControls(), 1) << "the path's control is on the canvas";
    viewer->postRedisplay();
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    ui::offscreen::writePNG(ui::qt::grabWindow(*window),
                            (std::filesystem::temp_directory_path() / "motion-path-selected.png").string());

    const std::uint32_t titleID = title->getObjectID();
    undo()->closeEventGroup();
    const std::size_t steps = undo()->undoCount();
    QTest::keyClick(widget, Qt::Key_Delete, Qt::NoModifier);
    settle();
    undo()->closeEventGroup();
    EXPECT_EQ(scene->getNode(titleID), nullptr) << "the title goes with its path";
    title = nullptr;
    path = nullptr;
    EXPECT_EQ(pathControls(), 0);
    EXPECT_EQ(undo()->undoCount(), steps + 1);
    EXPECT_EQ(undo()->undoActionName(), QVLocalizedString(KWString("Undo Delete Scene Object")).toUTF8());
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    title = dynamic_cast<QVElement*>(scene->getNode(titleID));
    ASSERT_NE(title, nullptr) << "Ctrl+Z brings the title back";
    ASSERT_EQ(title->getBehaviors().size(), own + 1) << "with its motion path";
    for (QVBehavior* b : title->getBehaviors())
        if (dynamic_cast<QVMotionPathBehavior*>(b))
            path = b;
    ASSERT_NE(path, nullptr);

    QVElement* background = imageOfLayer(scene, "Background");
    ASSERT_NE(background, nullptr);
    const std::uint32_t backgroundID = background->getObjectID();
    selectTitleAndPath();
    scene->selectObject(background, true, false);
    viewer->onScreenControlsSelectionChanged();
    settle();
    ASSERT_EQ(pathControls(), 1);
    QTest::keyClick(widget, Qt::Key_Delete, Qt::NoModifier);
    settle();
    EXPECT_EQ(scene->getNode(titleID), nullptr) << "the document deletes the whole selection";
    EXPECT_EQ(scene->getNode(backgroundID), nullptr);
    title = nullptr;
    application->setMainMenu(nullptr);
}

// ---------------------------------------------------------------------------
// The shape tools in the real window: a rectangle dragged on the canvas and a
// Bézier path of four clicks closed on its first point, each one undo step.

namespace {

/// What an inspector's colour row hears of a pick.
class RecordingColourTarget final : public QVEyeDropperTarget {
public:
    void startSettingPickedColor() override { ++starts; }
    void setPickedColor(const KWColor& c) override { colours.push_back(c); }
    void endSettingPickedColor() override { ++ends; }
    void willDeleteEyeDropperTool(QVEyeDropperTool*) override { ++forgotten; }
    int starts = 0, ends = 0, forgotten = 0;
    std::vector<KWColor> colours;
};

} // namespace

// The eyedropper, made as a colour row makes it, picks under the pointer:
// over the frame's corner, where only the project's background shows, the
// background colour; the release gives the canvas its edit tool back.
TEST_F(CanvasToolsWindowTest, TheEyedropperPicksTheBackgroundColourAndGivesTheToolBack)
{
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    QVTool* edit = canvas->getCurrentTool();
    auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVEyeDropperTool::kClassID);
    ASSERT_NE(component, nullptr);
    auto tool = std::dynamic_pointer_cast<QVEyeDropperTool>(viewer->makeTool(component, nullptr));
    ASSERT_NE(tool, nullptr);
    RecordingColourTarget target;
    QVEyeDropperTool::becomeCurrentForCanvas(tool, canvas, &target);
    ASSERT_EQ(canvas->getCurrentTool(), tool.get());
    tool.reset();
    // Every layer out of the picture: the canvas shows the background alone.
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (auto* node = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it)))
            node->getRootChannel()->enable(false);
    viewer->postRedisplay();
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const QVSceneSettings& settings = scene->getSettings();
    const KWVector2<float> corner =
        viewer->filmToViewCoords(KWVector2<float>(static_cast<float>(-settings.width / 2.0 + 20),
                                                  static_cast<float>(settings.height / 2.0 - 20)));
    clickAt(windowPointOf(*viewer, corner.x, corner.y));
    EXPECT_EQ(target.starts, 1);
    EXPECT_EQ(target.ends, 1);
    ASSERT_EQ(target.colours.size(), 1u);
    // The picture holds linear light: the project's sRGB background decoded.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const KWColor& picked = target.colours.front();
    EXPECT_NEAR(picked.getRed(), linear(settings.backgroundColor.getRed()), 0.003);
    EXPECT_NEAR(picked.getGreen(), linear(settings.backgroundColor.getGreen()), 0.003);
    EXPECT_NEAR(picked.getBlue(), linear(settings.backgroundColor.getBlue()), 0.003);
    EXPECT_NEAR(picked.getAlpha(), 1.0, 1e-6);
    EXPECT_EQ(canvas->getCurrentTool(), edit) << "the previous tool is back";
}

namespace {

std::vector<QVRotoshape*> shapesOf(QVScene* scene)
{
    std::vector<QVRotoshape*> out;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (auto* s = dynamic_cast<QVRotoshape*>(static_cast<QVObjectManipulator*>(*it)))
            out.push_back(s);
    return out;
}

} // namespace

TEST_F(CanvasToolsWindowTest, ADraggedRectangleAndAClickedPathAreShapesOfOneUndoStepEach)
{
    rt::UndoManager& undo = *document->undoManager();
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVRectTool"), nullptr, true));
    const std::size_t before = shapesOf(scene).size();
    const QPoint from = windowPointOf(*viewer, 100, 100), to = windowPointOf(*viewer, 300, 200);
    const KWVector2<float> f0 = viewer->viewToFilmCoords(100, 100), f1 = viewer->viewToFilmCoords(300, 200);
    settle();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& at : {from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    ASSERT_EQ(shapesOf(scene).size(), before + 1);
    auto* rect = dynamic_cast<QVRotoshape*>(scene->getCurrentObject());
    ASSERT_NE(rect, nullptr);
    EXPECT_TRUE(rect->getShape().getFillFolder()->isEnabled());
    double w = 0, h = 0;
    rect->getShape().getEllipseRadiusChannel()->getValue(kCMTimeZero, w, h);
    EXPECT_NEAR(w, std::abs(f1.x - f0.x) - 1, 1.0);
    EXPECT_NEAR(h, std::abs(f1.y - f0.y) - 1, 1.0);
    const KWVector2<double> c = rect->getShape().getRecentringTranslation();
    EXPECT_NEAR(c.x, (f0.x + f1.x) / 2, 1.0);
    EXPECT_NEAR(c.y, (f0.y + f1.y) / 2, 1.0);
    const std::size_t steps = undo.undoCount();
    undo.undo();
    settle();
    EXPECT_EQ(shapesOf(scene).size(), before) << "one undo removes the rectangle";

    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVBezierTool"), nullptr, true));
    const QPoint corners[] = {windowPointOf(*viewer, 100, 100), windowPointOf(*viewer, 300, 100),
                              windowPointOf(*viewer, 300, 250), windowPointOf(*viewer, 100, 250)};
    for (const QPoint& p : corners)
        clickAt(p);
    clickAt(corners[0]);
    ASSERT_EQ(shapesOf(scene).size(), before + 1);
    auto* path = dynamic_cast<QVRotoshape*>(scene->getCurrentObject());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->getNumberOfVertices(), 4u);
    EXPECT_TRUE(path->getOutlineChannel().isClosed());
    EXPECT_EQ(undo.undoCount(), steps) << "the rectangle's step was undone, the path's is the one new";
    undo.undo();
    settle();
    EXPECT_EQ(shapesOf(scene).size(), before);
}

// A Bezier mask clicked onto the title while the title's layer is moved
// down 170 in the real window lands where it was clicked: its points, taken
// through the title and the moved layer, are the clicked pixels, and the
// canvas shows the title cut to the clicked box (the grab is written to
// PLEXA_TEST_OUTPUT_DIR, or /tmp, as canvas-mask-moved-layer.png).
TEST_F(CanvasToolsWindowTest, AMaskClickedOntoTheTitleOfAMovedLayerLandsWhereItWasClicked)
{
    QVElement* title = imageOfLayer(scene, "Title");
    ASSERT_NE(title, nullptr);
    auto* layer = dynamic_cast<QVGroup*>(title->getParent());
    ASSERT_NE(layer, nullptr);
    KWVector3<double> at;
    layer->getTranslation(&at, kCMTimeZero);
    layer->setTranslation(at.x, at.y - 170, at.z, kCMTimeZero);
    scene->setActiveLayer(layer);
    scene->clearSelection();
    scene->selectObject(title, false, false);
    settle();
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVBezierMaskTool"), nullptr, true));
    const KWVector2<double> c = viewCentreOf(*viewer, *title);
    const KWVector2<double> corners[] = {
        {c.x - 60, c.y - 25}, {c.x + 60, c.y - 25}, {c.x + 60, c.y + 25}, {c.x - 60, c.y + 25}};
    for (const KWVector2<double>& p : corners)
        clickAt(windowPointOf(*viewer, p.x, p.y));
    clickAt(windowPointOf(*viewer, corners[0].x, corners[0].y));
    ASSERT_EQ(title->maskList().size(), 1u);
    auto* mask = dynamic_cast<QVRotoshape*>(title->maskList().front());
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->getNumberOfVertices(), 4u);
    QVOSCObjectDelegate delegate(mask->getRootChannel(), viewer, viewer);
    QVPlexaRotoOSC control(viewer, viewer, &delegate, mask->getRootChannel());
    const double scale = viewer->backingScale();
    for (const KWVector2<double>& p : corners) {
        bool found = false;
        for (std::size_t i = 0; i < 4; ++i) {
            double x = 0, y = 0;
            mask->getVertex(i, kCMTimeZero, x, y);
            const KWVector2<double> v = control.pointInView(KWVector2<double>(x, y));
            found = found || std::hypot(v.x - p.x, v.y - p.y) <= scale;
        }
        EXPECT_TRUE(found) << "a point of the mask on the clicked pixel (" << p.x << ", " << p.y << ")";
    }
    // The canvas drew the masked title.
    const std::uint64_t framesBefore = viewer->displayedFrameCount();
    viewer->postRedisplay(true);
    for (int i = 0; i < 100 && viewer->displayedFrameCount() == framesBefore; ++i) {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        ui::qt::processEvents();
    }
    settle();
    const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR");
    ui::offscreen::writePNG(ui::qt::grabWindow(*window),
                            std::string(dir ? dir : "/tmp") + "/canvas-mask-moved-layer.png");
    document->undoManager()->undo();
    settle();
    EXPECT_TRUE(title->maskList().empty()) << "one undo removes the mask";
    layer->setTranslation(at.x, at.y, at.z, kCMTimeZero);
}

// A free-hand stroke in the real window: the hover follows the pointer, the
// stroke is one shape (its stroke on, no fill) of one undo step, and the
// toolkit merges pointer events again once it is drawn.
TEST_F(CanvasToolsWindowTest, AFreeHandStrokeIsOneShapeAndTheToolkitMergesPointerEventsAgain)
{
    rt::UndoManager& undo = *document->undoManager();
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVFreeHandSplineTool"), nullptr, true));
    auto* tool = dynamic_cast<QVFreeHandSplineTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    const std::size_t before = shapesOf(scene).size();
    settle();
    const QPoint hover = windowPointOf(*viewer, 150, 120);
    QMouseEvent moved(QEvent::MouseMove, QPointF(hover), QPointF(widget->mapToGlobal(hover)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &moved);
    const KWVector2<float> f = viewer->viewToFilmCoords(150, 120);
    EXPECT_NEAR(tool->mouseMovedInPlane().x, f.x, 1.0);
    EXPECT_NEAR(tool->mouseMovedInPlane().y, f.y, 1.0);

    // The recorded points as they are (no smoothing and fitting).
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const bool smoothing = preferences->getIsStrokeSmoothing();
    preferences->setIsStrokeSmoothing(false);
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, windowPointOf(*viewer, 100, 100));
    for (int i = 1; i <= 8; ++i) {
        const QPoint at = windowPointOf(*viewer, 100 + 20 * i, 100 + 5 * i);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, windowPointOf(*viewer, 260, 140));
    settle();
    preferences->setIsStrokeSmoothing(smoothing);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
    ASSERT_EQ(shapesOf(scene).size(), before + 1);
    auto* stroke = dynamic_cast<QVRotoshape*>(scene->getCurrentObject());
    ASSERT_NE(stroke, nullptr);
    EXPECT_GE(stroke->getNumberOfVertices(), 9u);
    EXPECT_FALSE(stroke->getShape().getFillFolder()->isEnabled());
    EXPECT_TRUE(stroke->getShape().getStrokeFolder()->isEnabled());
    if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS")) {
        widget->repaint();
        ui::qt::processEvents();
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(shot) + "/canvas-free-hand-stroke.png");
    }
    undo.undo();
    settle();
    EXPECT_EQ(shapesOf(scene).size(), before) << "one undo removes the stroke";
}

// A smoothed and fitted free-hand stroke shows on the canvas where it was
// drawn: an L whose bar runs along the top, not mirrored to the bottom. A
// second stroke after it makes the canvas draw the scene again, and the L,
// unchanged, then comes from its cached image.
TEST_F(CanvasToolsWindowTest, ASmoothedFreeHandStrokeShowsWhereItWasDrawn)
{
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVFreeHandSplineTool"), nullptr, true));
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const bool smoothing = preferences->getIsStrokeSmoothing();
    preferences->setIsStrokeSmoothing(true);
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image empty = ui::qt::grabWindow(*window);
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    const auto moveTo = [&](double vx, double vy) {
        const QPoint at = windowPointOf(*viewer, vx, vy);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    };
    // The bar along the top (the view's y runs up), then down the right side.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, windowPointOf(*viewer, 300, 300));
    for (int i = 1; i <= 20; ++i)
        moveTo(300 + 10 * i, 300);
    for (int i = 1; i <= 15; ++i)
        moveTo(500, 300 - 10 * i);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, windowPointOf(*viewer, 500, 150));
    settle();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, windowPointOf(*viewer, 100, 100));
    for (int i = 1; i <= 8; ++i)
        moveTo(100 + 20 * i, 100 + 5 * i);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, windowPointOf(*viewer, 260, 140));
    settle();
    preferences->setIsStrokeSmoothing(smoothing);
    auto* stroke = dynamic_cast<QVRotoshape*>(scene->getCurrentObject());
    ASSERT_NE(stroke, nullptr);
    EXPECT_LT(stroke->getNumberOfVertices(), 10u) << "the stroke was fitted";
    // Looked at twice: right after the strokes and after one more redraw.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        viewer->setNeedsDisplay();
        widget->repaint();
        ui::qt::processEvents();
        settle();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
        const ui::Image shown = ui::qt::grabWindow(*window);
        const auto changed = [&](double vx, double vy) {
            const QPoint c = windowPointOf(*viewer, vx, vy);
            int most = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    for (int k = 0; k < 3; ++k)
                        most = std::max(most, std::abs(shown.row(c.y() + dy)[4 * (c.x() + dx) + k] -
                                                       empty.row(c.y() + dy)[4 * (c.x() + dx) + k]));
            return most;
        };
        EXPECT_GT(changed(400, 300), 60) << "the bar is on the top";
        EXPECT_GT(changed(500, 225), 60) << "the right side";
        EXPECT_LT(changed(400, 150), 20) << "nothing along the bottom";
        EXPECT_LT(changed(300, 225), 20) << "nothing on the left";
        if (const char* shot = std::getenv("PLEXA_UI_SCREENSHOTS"))
            ui::offscreen::writePNG(shown, std::string(shot) + "/canvas-smoothed-stroke-" + std::to_string(pass) +
                                               ".png");
    }
    document->undoManager()->undo();
    settle();
}

TEST_F(CanvasToolsWindowTest, TheRectangleControlsCornerAndRoundnessDragsAreOneUndoStepEach)
{
    rt::UndoManager& undo = *document->undoManager();
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVRectTool"), nullptr, true));
    const QPoint from = windowPointOf(*viewer, 100, 100), to = windowPointOf(*viewer, 300, 200);
    settle();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& at : {from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    auto* rect = dynamic_cast<QVRotoshape*>(scene->getCurrentObject());
    ASSERT_NE(rect, nullptr);
    // The edit tool with the rectangle control, as the tool bar's rectangle item makes it.
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    canvas->setCurrentOSCClass(QVOSCComponentClassID("QVRectangleOSC_UIComponent"));
    viewer->updateOnScreenControls();
    settle();
    QVPlexaRectangleOSC* control = nullptr;
    for (const auto& c : viewer->onScreenControls())
        if (auto* r = dynamic_cast<QVPlexaRectangleOSC*>(c))
            control = r;
    ASSERT_NE(control, nullptr) << "the rectangle control is on the canvas";
    ASSERT_EQ(control->getRotoshape(), rect);
    auto sizeOf = [&] {
        double w = 0, h = 0;
        rect->getShape().getEllipseRadiusChannel()->getValue(kCMTimeZero, w, h);
        return KWVector2<double>(w, h);
    };
    auto drag = [&](QPoint a, QPoint b) {
        settle();
        QMouseEvent hover(QEvent::MouseMove, QPointF(a), QPointF(widget->mapToGlobal(a)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &hover);
        settle();
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, a);
        for (const QPoint& at : {a + (b - a) / 2, b}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, b);
        settle();
    };
    const KWVector2<double> start = sizeOf();
    KWVector2<double> corner, round;
    ASSERT_TRUE(control->viewPointOfPart(QVShapeOSC::kTopRight, corner));
    const std::size_t steps = undo.undoCount();
    drag(windowPointOf(*viewer, corner.x, corner.y), windowPointOf(*viewer, corner.x + 40, corner.y + 30));
    const double zoom = viewer->getZoom();
    EXPECT_NEAR(sizeOf().x, start.x + 40 / zoom, 1.5);
    EXPECT_NEAR(sizeOf().y, start.y + 30 / zoom, 1.5);
    EXPECT_EQ(undo.undoCount(), steps + 1) << "the corner drag is one step";
    undo.undo();
    settle();
    EXPECT_NEAR(sizeOf().x, start.x, 1e-6);
    EXPECT_NEAR(sizeOf().y, start.y, 1e-6);

    ASSERT_TRUE(control->viewPointOfPart(QVShapeOSC::kShapeHandle, round));
    drag(windowPointOf(*viewer, round.x, round.y), windowPointOf(*viewer, round.x + 24, round.y));
    const double roundness = rect->getShape().getRoundnessChannel()->getValueAsDouble(kCMTimeZero);
    EXPECT_NEAR(roundness, std::floor(24 / zoom + 0.5), 1.0);
    EXPECT_EQ(undo.undoCount(), steps + 1) << "the roundness drag is one step";
    const ui::Image shot = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/rectangle-control-rounded.png");
    undo.undo();
    settle();
    EXPECT_EQ(rect->getShape().getRoundnessChannel()->getValueAsDouble(kCMTimeZero), 0.0);
}

// A rectangle drawn on the canvas offers the rectangle control and not the
// control points: the canvas lists and shows only its own kind's control.
TEST_F(CanvasToolsWindowTest, ARectangleDrawnOnTheCanvasOffersNoControlPoints)
{
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVRectTool"), nullptr, true));
    const QPoint from = windowPointOf(*viewer, 100, 100), to = windowPointOf(*viewer, 300, 200);
    settle();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& at : {from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    auto* rect = dynamic_cast<QVRotoshape*>(scene->getCurrentObject());
    ASSERT_NE(rect, nullptr);
    ASSERT_EQ(rect->getInterpolationModeChannel().getValueAsInt(kCMTimeZero), QVShape::kRectangle);
    ASSERT_TRUE(rect->isSelected());
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    const KWUUID points = QVOSCComponentClassID("QVRotoshapeOnscreenControl_UIComponent");
    const KWUUID rectangle = QVOSCComponentClassID("QVRectangleOSC_UIComponent");
    const KWUUID superellipse = QVOSCComponentClassID("QVSuperEllipseOSC_UIComponent");
    std::vector<QVOnScreenControlComponent*> common;
    canvas->commonOnScreenControls(common);
    const auto listed = [&](const KWUUID& id) {
        return std::any_of(common.begin(), common.end(), [&](QVOnScreenControlComponent* c) { return c->getClassID() == id; });
    };
    EXPECT_TRUE(listed(rectangle));
    EXPECT_FALSE(listed(points));
    EXPECT_FALSE(listed(superellipse));
    // Asked for the control points, the canvas shows none on the rectangle.
    canvas->setCurrentOSCClass(points);
    viewer->updateOnScreenControls();
    settle();
    for (const auto& c : viewer->onScreenControls())
        EXPECT_EQ(dynamic_cast<QVPlexaRotoOSC*>(c), nullptr) << "no control points on a rectangle";
    const ui::Image shot = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/rectangle-without-control-points.png");
    // Its own control is there when asked for.
    canvas->setCurrentOSCClass(rectangle);
    viewer->updateOnScreenControls();
    settle();
    bool shown = false;
    for (const auto& c : viewer->onScreenControls())
        shown = shown || dynamic_cast<QVPlexaRectangleOSC*>(c) != nullptr;
    EXPECT_TRUE(shown) << "the rectangle control";
    const ui::Image withControl = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(withControl, std::string(dir) + "/rectangle-with-its-control.png");
}

// A double click with the edit tool on a rectangle keeps the edit tool with
// the rectangle's own control, and the new edit tool works on that rectangle:
// its object delegate has the shape's channel.
TEST_F(CanvasToolsWindowTest, ADoubleClickOnARectangleGivesAnEditToolForThatRectangle)
{
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVRectTool"), nullptr, true));
    const QPoint from = windowPointOf(*viewer, 100, 100), to = windowPointOf(*viewer, 300, 200);
    settle();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& at : {from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    auto* rect = dynamic_cast<QVRotoshape*>(scene->getCurrentObject());
    ASSERT_NE(rect, nullptr);
    ASSERT_EQ(rect->getInterpolationModeChannel().getValueAsInt(kCMTimeZero), QVShape::kRectangle);
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    settle();
    QVTool* first = canvas->getCurrentTool();
    ASSERT_NE(first, nullptr);
    auto* none = dynamic_cast<QVOSCObjectDelegate*>(first->objectDelegate());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getChannel(), nullptr) << "made current for no object";

    const QPoint at = windowPointOf(*viewer, 200, 150);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &second);
    settle();
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();

    QVTool* tool = canvas->getCurrentTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_NE(dynamic_cast<QVEditTool*>(tool), nullptr) << "still the edit tool";
    EXPECT_EQ(canvas->getCurrentOSCClass(), QVOSCComponentClassID("QVRectangleOSC_UIComponent"))
        << "the rectangle's own control";
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(tool->objectDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->getChannel(), static_cast<QVChannelBase*>(rect->getRootChannel()))
        << "the edit tool works on the rectangle double-clicked";
    EXPECT_EQ(delegate->getObjectManipulator(), static_cast<QVObjectManipulator*>(rect));
    const ui::Image shot = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(shot, std::string(dir) + "/rectangle-double-clicked.png");
}

// In the real window the circle tool's rubber band is outlined in its
// three-quarter opaque green, and the rectangle control's handles sit on
// half-transparent dark rims: on the screen each is mixed with the canvas
// under it, not the solid colour (the grabs are written to
// PLEXA_UI_SCREENSHOTS as circle-band-window.png and
// rectangle-control-rims-window.png).
TEST_F(CanvasToolsWindowTest, TheCircleBandAndTheRectangleControlsRimsMixWithTheCanvas)
{
    // Unfilled, the band's outline lies over the canvas alone.
    QVPreferenceManager::Instance()->setIsRotoshapeFillEnabled(false);
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVCircleTool"), nullptr, true));
    viewer->postRedisplay();
    settle();
    widget->repaint();
    ui::qt::processEvents();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image idle = ui::qt::grabWindow(*window);
    const double cx = 360, cy = 260, rx = 120, ry = 80;
    const QPoint from = windowPointOf(*viewer, cx - rx, cy - ry), to = windowPointOf(*viewer, cx + rx, cy + ry);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint& at : {from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    settle();
    viewer->postRedisplay();
    settle();
    widget->repaint();
    ui::qt::processEvents();
    const ui::Image band = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(band, std::string(dir) + "/circle-band-window.png");
    // Points of the ellipse well off its box: at 45 and 225 degrees.
    const GrabbedPixel green{0, 255, 0};
    for (const double a : {M_PI / 4, 5 * M_PI / 4}) {
        const QPoint on = windowPointOf(*viewer, cx + rx * std::cos(a), cy + ry * std::sin(a));
        const QPoint at = lineNear(band, idle, *window, on, GrabbedPixel{-1, 2, -1});
        expectMixed(pixelOf(band, *window, at), pixelOf(idle, *window, at), green, 0.75, 10, "the ellipse's outline");
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    QVPreferenceManager::Instance()->setIsRotoshapeFillEnabled(true);

    // A rectangle, and its own control over it.
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVRectTool"), nullptr, true));
    const QPoint r0 = windowPointOf(*viewer, 120, 120), r1 = windowPointOf(*viewer, 320, 220);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, r0);
    for (const QPoint& at : {r0 + (r1 - r0) / 2, r1}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, r1);
    settle();
    auto* rect = dynamic_cast<QVRotoshape*>(scene->getCurrentObject());
    ASSERT_NE(rect, nullptr);
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    canvas->setCurrentOSCClass(QVOSCComponentClassID("QVRectangleOSC_UIComponent"));
    viewer->updateOnScreenControls();
    QVPlexaRectangleOSC* control = nullptr;
    for (const auto& c : viewer->onScreenControls())
        if (auto* r = dynamic_cast<QVPlexaRectangleOSC*>(c))
            control = r;
    ASSERT_NE(control, nullptr);
    viewer->postRedisplay();
    settle();
    widget->repaint();
    ui::qt::processEvents();
    const ui::Image rims = ui::qt::grabWindow(*window);
    if (const char* dir = std::getenv("PLEXA_UI_SCREENSHOTS"))
        ui::offscreen::writePNG(rims, std::string(dir) + "/rectangle-control-rims-window.png");
    // The rim of the right edge's handle: the ring one pixel outside its
    // white face, left of the face's middle, over the rectangle's fill.
    KWVector2<double> p;
    ASSERT_TRUE(control->viewPointOfPart(QVShapeOSC::kRight, p));
    const QPoint face = windowPointOf(*viewer, QVOSCRoundToPixel(p.x), QVOSCRoundToPixel(p.y));
    const GrabbedPixel black{0, 0, 0};
    int checked = 0;
    for (int dx = -8; dx <= -2; ++dx) {
        // The first dark pixel left of the face's white: the rim.
        const QPoint at = face + QPoint(dx, 0), inner = at + QPoint(1, 0);
        const GrabbedPixel a = pixelOf(rims, *window, at), in = pixelOf(rims, *window, inner);
        if (in.r > 230 && in.g > 230 && in.b > 230 && a.r < 200) {
            // Under the rim: the rectangle's fill, as it shows away from the handles.
            expectMixed(a, pixelOf(rims, *window, face + QPoint(-40, 0)), black, 0.5, 10, "the handle's rim");
            ++checked;
            break;
        }
    }
    EXPECT_EQ(checked, 1) << "a rim beside the handle's white face";
}

TEST_F(CanvasToolsWindowTest, EachShapeAndMaskToolShowsItsOptionsPanelInTheHUD)
{
    rt::UserDefaults hudDefaults{""};
    hudDefaults.setBool(QVHUDManager::kDefaultIsHUDDisplayed, true);
    hudDefaults.setBool(QVHUDManager::kDefaultHUDPositionSet, true);
    hudDefaults.setFloat(QVHUDManager::kDefaultHUDXPosition, 700);
    hudDefaults.setFloat(QVHUDManager::kDefaultHUDYPosition, uitest::storedHUDTop(*application, 420));
    auto hud = std::make_unique<QVHUDManager>(*application, &hudDefaults);
    QVHUDManager::Environment env;
    env.clock = [this] { return loop.now(); };
    hud->setEnvironment(env);
    hud->documentChanged(document->getDocument());
    struct Row {
        const char* tool;
        const std::type_info& panel;
    };
    const Row rows[] = {
        {"QVRectTool", typeid(QVRectToolOptions)},
        {"QVCircleTool", typeid(QVCircleToolOptions)},
        {"QVBezierTool", typeid(QVBezierToolOptions)},
        {"QVBSplineTool", typeid(QVBSplineToolOptions)},
        {"QVLineTool", typeid(QVLineToolOptions)},
        {"QVMaskRectTool", typeid(QVMaskRectToolOptions)},
        {"QVMaskCircleTool", typeid(QVMaskCircleToolOptions)},
        {"QVBezierMaskTool", typeid(QVBezierMaskToolOptions)},
        {"QVBSplineMaskTool", typeid(QVBSplineMaskToolOptions)},
        {"QVFreeHandMaskTool", typeid(QVFreehandMaskToolOptions)},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID(row.tool), nullptr, true)) << row.tool;
        loop.runUntilIdle();
        loop.advance(1.0);
        settle();
        QVHUDController* shown = hud->currentController();
        ASSERT_NE(shown, nullptr) << row.tool;
        EXPECT_EQ(std::string(typeid(*shown).name()), std::string(row.panel.name())) << row.tool;
        QVPanelWrapper* panel = hud->currentPanel();
        ASSERT_NE(panel, nullptr) << row.tool;
        EXPECT_TRUE(panel->isVisible()) << row.tool;
        // Its number fields show whole numbers, never six decimals cut
        // short in the field.
        if (auto* options = dynamic_cast<QVToolOptionsHUDCtlr*>(shown)) {
            int fields = 0;
            if (const std::shared_ptr<ui::View> content = options->contentView())
                for (const std::shared_ptr<ui::View>& view : content->subviews())
                    if (auto* field = dynamic_cast<WGTextField*>(view.get())) {
                        ++fields;
                        EXPECT_EQ(field->stringValue().find('.'), std::string::npos)
                            << row.tool << ": " << field->stringValue();
                        EXPECT_LE(field->stringValue().size(), 4u) << row.tool << ": " << field->stringValue();
                    }
            EXPECT_GT(fields, 0) << row.tool;
        }
        if (std::string(row.tool) == "QVRectTool") {
            ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel));
            const ui::Image image = ui::qt::grabWindow(*panel);
            EXPECT_FALSE(image.isNull());
            if (const char* dir = std::getenv("PLEXA_UI_SCREENSHOTS"))
                ui::offscreen::writePNG(image, std::string(dir) + "/rect-tool-options-hud.png");
        }
    }
    // A tool without options (the edit tool) gives the HUD back to the selection.
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    loop.runUntilIdle();
    loop.advance(1.0);
    settle();
    EXPECT_EQ(dynamic_cast<QVToolOptionsHUDCtlr*>(hud->currentController()), nullptr);
    hud.reset();
    settle();
}

// The Bezier mask tool's options panel in the HUD: its mask colour pop-up,
// clicked with QTest in the panel's own window, lists the eight colours,
// each with its swatch beside its name; a colour chosen there becomes the
// colour index of new masks.
TEST_F(CanvasToolsWindowTest, TheMaskToolsColourPopUpShowsItsSwatchesAndSetsTheNewMasksColour)
{
    rt::UserDefaults hudDefaults{""};
    hudDefaults.setBool(QVHUDManager::kDefaultIsHUDDisplayed, true);
    hudDefaults.setBool(QVHUDManager::kDefaultHUDPositionSet, true);
    hudDefaults.setFloat(QVHUDManager::kDefaultHUDXPosition, 700);
    hudDefaults.setFloat(QVHUDManager::kDefaultHUDYPosition, uitest::storedHUDTop(*application, 420));
    auto hud = std::make_unique<QVHUDManager>(*application, &hudDefaults);
    QVHUDManager::Environment env;
    env.clock = [this] { return loop.now(); };
    hud->setEnvironment(env);
    hud->documentChanged(document->getDocument());
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVBezierMaskTool"), nullptr, true));
    loop.runUntilIdle();
    loop.advance(1.0);
    settle();
    auto* options = dynamic_cast<QVMaskToolOptions*>(hud->currentController());
    ASSERT_NE(options, nullptr) << "the mask tool's options panel";
    QVPanelWrapper* panel = hud->currentPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel));
    auto* colours = dynamic_cast<QVColorPopUpButton*>(options->_pMaskColorPopUp.get());
    ASSERT_NE(colours, nullptr) << "the colour pop-up draws swatches";
    ASSERT_EQ(colours->window(), static_cast<ui::Window*>(panel)) << "in the HUD's window";
    ASSERT_FALSE(colours->isHiddenOrHasHiddenAncestor());
    QWidget* panelWidget = ui::qt::widgetOf(*panel);
    ASSERT_NE(panelWidget, nullptr);
    const ui::Rect r = colours->convertRectToWindow(colours->bounds());
    QTest::mouseClick(panelWidget, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(r.minX() + r.width() / 2), static_cast<int>(r.minY() + r.height() / 2)));
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the colours pop up";
    std::vector<std::string> titles;
    int swatches = 0;
    QAction* blue = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        titles.push_back(a->text().toStdString());
        if (!a->icon().isNull())
            ++swatches;
        if (a->text() == "Blue")
            blue = a;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Red", "Green", "Blue", "Purple", "Orange", "Magenta", "Yellow",
                                                "Cyan"}));
    EXPECT_EQ(swatches, 8) << "each colour with its swatch";
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS")) {
        ui::qt::processEvents();
        ui::offscreen::writePNG(ui::qt::grabWindow(*panel), std::string(dir) + "/mask-colour-panel.png");
    }
    ASSERT_NE(blue, nullptr);
    blue->trigger();
    menu->hide();
    settle();
    ASSERT_NE(QVPreferenceManager::Instance(), nullptr);
    EXPECT_EQ(QVPreferenceManager::Instance()->getRotoshapeMaskColorIndex(), 2) << "new masks are blue";
    hud.reset();
    settle();
}

TEST_F(CanvasToolsWindowTest, ARightClickOnEmptyCanvasOpensTheCanvasMenuAtThePointer)
{
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    settle();
    const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
    // Near the viewer's corner, away from the sample's objects.
    const QPoint at(static_cast<int>(r.minX()) + 12, static_cast<int>(r.minY()) + 12);
    QStringList titles;
    QPoint shownAt;
    // The menu runs its own event loop: the first event it handles reads it
    // and closes it again.
    QTimer::singleShot(0, widget, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : popup->actions())
                if (!action->isSeparator())
                    titles << action->text();
            shownAt = popup->pos();
            QTest::keyClick(popup, Qt::Key_Escape);
        }
    });
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, at);
    loop.runUntilIdle();
    ASSERT_FALSE(titles.isEmpty()) << "no menu was shown";
    EXPECT_TRUE(titles.contains("Paste")) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains("Select All")) << titles.join(", ").toStdString();
    const QPoint expected = widget->mapToGlobal(at);
    EXPECT_LE((shownAt - expected).manhattanLength(), 2) << "the menu opens at the pointer";
}

/// samples/hello's canvas with its 3D overlays (the sample has a camera).
class Canvas3DOverlaysWindowTest : public CanvasToolsWindowTest {
protected:
    void SetUp() override
    {
        CanvasToolsWindowTest::SetUp();
        app.setCurrentDoc(document->getDocument());
        scene->has3DObjects(true);
        // Only the 3D overlays: the camera strip and the compass (the other
        // overlay options follow the preferences of the run).
        for (int option : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 16, 17})
            viewer->setOverlayOption(option, false);
        for (int option : {8, 9, 15})
            viewer->setOverlayOption(option, true);
        for (QVOverlay* o : viewer->overlays()) {
            if (auto* s = dynamic_cast<QVCameraOptionsOverlay*>(o))
                strip = s;
            if (auto* c = dynamic_cast<QVCompassOverlay*>(o))
                compass = c;
        }
        ASSERT_NE(strip, nullptr);
        ASSERT_NE(compass, nullptr);
        for (auto it = scene->begin_t<QVCamera>(); it != scene->end_t<QVCamera>() && !camera; ++it)
            camera = *it;
        ASSERT_NE(camera, nullptr);
        viewer->postRedisplay();
        settle();
    }
    void TearDown() override
    {
        app.setCurrentDoc(nullptr);
        CanvasToolsWindowTest::TearDown();
    }
    void drag(const QPoint& from, const QPoint& to)
    {
        settle();
        QMouseEvent hover(QEvent::MouseMove, QPointF(from), QPointF(widget->mapToGlobal(from)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &hover);
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        for (const QPoint& at : {from + (to - from) / 3, from + (to - from) * 2 / 3, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
        settle();
    }
    /// The window point over the centre of a strip rectangle (view pixels, y up).
    QPoint centreOfRect(const QVCameraOptionsOverlay::Rect& r)
    {
        return windowPointOf(*viewer, r.x + r.width / 2, r.y + r.height / 2);
    }
    KWVector3<double> rotation()
    {
        KWVector3<double> r;
        camera->getRotationChannel().getValue(viewer->getTime(), r.x, r.y, r.z);
        return r;
    }
    rt::UndoManager* undo() { return document->undoManager(); }
    QVCameraOptionsOverlay* strip = nullptr;
    QVCompassOverlay* compass = nullptr;
    QVCamera* camera = nullptr;
};

TEST_F(Canvas3DOverlaysWindowTest, DraggingTheOrbitIconTurnsTheCameraInOneUndoStep)
{
    // Looking through the sample's camera: its channels turn.
    viewer->selectCamera(static_cast<int>(camera->getInstanceID()), false);
    settle();
    const QVCameraOptionsOverlay::Layout l = strip->layout();
    ASSERT_EQ(l.iconCount, 4) << "a scene camera: the indicator too";
    const KWVector3<double> before = rotation();
    undo()->closeEventGroup();
    const std::size_t steps = undo()->undoCount();
    const QPoint from = centreOfRect(l.icons[1]);
    drag(from, from + QPoint(-90, 30));
    undo()->closeEventGroup();
    const KWVector3<double> after = rotation();
    EXPECT_GT(std::fabs(after.x - before.x) + std::fabs(after.y - before.y) + std::fabs(after.z - before.z), 0.05)
        << "the camera turned";
    EXPECT_EQ(undo()->undoCount(), steps + 1) << undo()->undoActionName();
    EXPECT_EQ(strip->activeTool(), nullptr);
}

// The orbit tool of the tool bar turns the camera looked through by the
// drag: 100 view units across turn it by 2π/1000 a unit about its y axis,
// one undo step that undo takes back.
TEST_F(Canvas3DOverlaysWindowTest, TheOrbitToolsDragTurnsTheSamplesCameraInOneUndoStep)
{
    viewer->selectCamera(static_cast<int>(camera->getInstanceID()), false);
    settle();
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVOrbitCameraTool"), nullptr, true));
    ASSERT_EQ(canvas->getCurrentTool()->getClassID(), QVToolClassID("QVOrbitCameraTool"));
    const KWVector3<double> before = rotation();
    undo()->closeEventGroup();
    const std::size_t steps = undo()->undoCount();
    const QPoint from = centreInWindow(*viewer);
    const int across = static_cast<int>(std::lround(100 / viewer->backingScale()));
    drag(from, from + QPoint(across, 0));
    undo()->closeEventGroup();
    const KWVector3<double> after = rotation();
    const double turned = std::fabs(after.x - before.x) + std::fabs(after.y - before.y) + std::fabs(after.z - before.z);
    EXPECT_GT(turned, 0.05) << "the camera turned";
    EXPECT_EQ(undo()->undoCount(), steps + 1) << undo()->undoActionName();
    undo()->undo();
    settle();
    const KWVector3<double> back = rotation();
    EXPECT_NEAR(back.x, before.x, 1e-9);
    EXPECT_NEAR(back.y, before.y, 1e-9);
    EXPECT_NEAR(back.z, before.z, 1e-9);
}

// While the orbit tool drags, the pointer is hidden and stands at the press:
// each move reports its distance from there and the pointer goes back, so a
// second move to the same place turns the camera as far again.
TEST_F(Canvas3DOverlaysWindowTest, TheOrbitDragHoldsTheHiddenPointerAtThePressAndKeepsReportingDeltas)
{
    viewer->selectCamera(static_cast<int>(camera->getInstanceID()), false);
    settle();
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVOrbitCameraTool"), nullptr, true));
    const QPoint from = centreInWindow(*viewer);
    const QPoint to = from + QPoint(30, 0);
    auto moveTo = [&](const QPoint& at, Qt::MouseButtons held) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, held,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    };
    auto turnedFrom = [&](const KWVector3<double>& a) {
        const KWVector3<double> b = rotation();
        return std::fabs(b.x - a.x) + std::fabs(b.y - a.y) + std::fabs(b.z - a.z);
    };
    moveTo(from, Qt::NoButton);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_TRUE(ui::Application::shared()->isPointerDetached());
    const KWVector3<double> start = rotation();
    moveTo(to, Qt::LeftButton);
    const double once = turnedFrom(start);
    EXPECT_GT(once, 0.01) << "the first move turned the camera";
    EXPECT_EQ(QCursor::pos(), widget->mapToGlobal(from)) << "the pointer went back to the press";
    moveTo(to, Qt::LeftButton);
    EXPECT_NEAR(turnedFrom(start), 2 * once, 0.05 * once) << "the same move again turns as far again";
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    EXPECT_FALSE(ui::Application::shared()->isPointerDetached());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the pointer shows again";
    // After the release moves report where the mouse is again.
    const KWVector3<double> released = rotation();
    moveTo(to, Qt::NoButton);
    EXPECT_NEAR(turnedFrom(released), 0.0, 1e-12);
    undo()->closeEventGroup();
    undo()->undo();
    settle();
}

// The menu bar's View ▸ Cameras lists the scene's cameras by name after the
// active camera, the current one checked; clicking a second camera, set
// 2000 pixels further back than the sample's, makes the canvas look through
// it: the layers (their groups in 3D) show smaller. Written to the temporary folder to be looked at:
// the open menu (view-menu-cameras.png) and the canvas through each camera
// (canvas-through-sample-camera.png, canvas-through-far-camera.png).
TEST_F(Canvas3DOverlaysWindowTest, TheViewMenusCamerasListTheScenesCamerasAndClickingOneLooksThroughIt)
{
    application->setMainMenu(QVMakeMainMenu());
    auto* far = new QVCamera(nullptr, "Far Camera", 0);
    scene->addRootNodeBefore(far, nullptr);
    double x = 0, y = 0, z = 0;
    camera->getPositionChannel().getValue(viewer->getTime(), x, y, z);
    far->getPositionChannel().setValue(kCMTimeZero, x, y, z + 2000);
    const KWVector3<double> turned = rotation();
    far->getRotationChannel().setValue(kCMTimeZero, turned.x, turned.y, turned.z);
    // The root groups in 3D, so that the cameras see them (a 2D group at
    // the root stays locked to the view).
    for (QVSceneNode* node : *scene)
        if (auto* group = dynamic_cast<QVGroup*>(node))
            group->setDimensionType(QVGroup::kDimension3D, true);
    scene->has3DObjects(true);
    viewer->selectCamera(static_cast<int>(camera->getInstanceID()), false);
    settle();
    const ui::Image before = ui::qt::grabWindow(*window);
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    ui::offscreen::writePNG(before, (dir / "canvas-through-sample-camera.png").string());

    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr) << "the window shows the main menu";
    auto opened = [](QMenu* menu) {
        if (menu)
            emit menu->aboutToShow();
        return menu;
    };
    auto titled = [](QMenu& menu, const QString& title) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text().section('\t', 0, 0) == title)
                return a;
        return nullptr;
    };
    QMenu* view = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "View")
            view = opened(a->menu());
    ASSERT_NE(view, nullptr);
    QAction* camerasItem = titled(*view, "Cameras");
    ASSERT_NE(camerasItem, nullptr) << "View ▸ Cameras";
    QMenu* cameras = opened(camerasItem->menu());
    ASSERT_NE(cameras, nullptr);
    QStringList titles;
    for (QAction* a : cameras->actions())
        titles << (a->isSeparator() ? QString("-") : a->text().section('\t', 0, 0));
    ASSERT_GE(titles.size(), 4);
    EXPECT_EQ(titles[0], "Active Camera");
    EXPECT_EQ(titles[1], QString::fromStdString(camera->getName().toUTF8())) << titles.join(", ").toStdString();
    EXPECT_EQ(titles[2], "Far Camera") << titles.join(", ").toStdString();
    EXPECT_EQ(titles[3], "-");
    // After resetting, selecting the current camera names the one the
    // canvas looks through.
    const qsizetype reset = titles.indexOf("Reset Camera");
    ASSERT_GE(reset, 0) << titles.join(", ").toStdString();
    ASSERT_LT(reset + 1, titles.size());
    EXPECT_EQ(titles[reset + 1], "Select " + QString::fromStdString(camera->getName().toUTF8()));
    EXPECT_TRUE(cameras->actions()[reset + 1]->isEnabled());
    QAction* sample = cameras->actions()[1];
    QAction* farItem = cameras->actions()[2];
    EXPECT_TRUE(sample->isChecked()) << "the camera the canvas looks through";
    EXPECT_FALSE(farItem->isChecked());
    EXPECT_TRUE(farItem->isEnabled());

    cameras->popup(widget->mapToGlobal(QPoint(40, 40)));
    ui::qt::processEvents();
    ASSERT_TRUE(cameras->isVisible());
    // Shown, the menu was made again from the items.
    farItem = titled(*cameras, "Far Camera");
    ASSERT_NE(farItem, nullptr);
    EXPECT_TRUE(cameras->grab().toImage().save(QString::fromStdString((dir / "view-menu-cameras.png").string())));
    QTest::mouseClick(cameras, Qt::LeftButton, Qt::NoModifier, cameras->actionGeometry(farItem).center());
    loop.runUntilIdle();
    settle();
    QVViewerState* state = viewer->getViewerState();
    EXPECT_EQ(state->getCameraType(), static_cast<std::uint32_t>(far->getInstanceID()));
    // The transition, carried to its end at once.
    if (auto* transition = dynamic_cast<VxAnimCamera*>(state->getCurrentCamera().get())) {
        int reads = 0;
        state->setCurrentCamera(KWMakePtr<VxAnimCamera>(
            transition->fromCamera().get(), transition->toCamera().get(), QVGLViewer::kCameraAnimationDuration,
            [&reads] { return KWTime(reads++ == 0 ? 1000 : 1010, 0); }));
        viewer->animateCamera();
    }
    auto* through = dynamic_cast<QVSceneCamera*>(state->getCurrentCamera().get());
    ASSERT_NE(through, nullptr) << "the canvas looks through a scene camera";
    EXPECT_EQ(through->getCameraNode(), far);
    viewer->postRedisplay();
    settle();
    const ui::Image after = ui::qt::grabWindow(*window);
    ui::offscreen::writePNG(after, (dir / "canvas-through-far-camera.png").string());
    ASSERT_EQ(after.pixelWidth(), before.pixelWidth());
    ASSERT_EQ(after.pixelHeight(), before.pixelHeight());
    // Near the corner of the larger layer as the sample's camera shows it:
    // from further back the canvas's ground shows there, as in its corner.
    const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
    const double scale = static_cast<double>(after.pixelWidth()) / window->frame().width();
    const auto at = [&](const ui::Image& shot, double fx, double fy) {
        return shot.pixel(static_cast<int>((r.minX() + fx * r.width()) * scale),
                          static_cast<int>((r.minY() + fy * r.height()) * scale));
    };
    const auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            if (d < -2 || d > 2)
                return false;
        }
        return true;
    };
    const std::uint32_t ground = at(after, 0.25, 0.2);
    EXPECT_TRUE(near(at(before, 0.25, 0.2), ground));
    EXPECT_FALSE(near(at(before, 0.68, 0.4), ground)) << "the sample's camera shows the layer there";
    EXPECT_TRUE(near(at(after, 0.68, 0.4), ground)) << "the far camera shows it smaller";
}

TEST_F(Canvas3DOverlaysWindowTest, TheCameraButtonsMenuSelectsTheTopCamera)
{
    std::shared_ptr<ui::Menu> shown;
    viewer->setMenuPresenter([&](const std::shared_ptr<ui::Menu>& menu, const ui::Event&) { shown = menu; });
    const QVCameraOptionsOverlay::Layout l = strip->layout();
    clickAt(centreOfRect(l.button));
    ASSERT_NE(shown, nullptr) << "the click opened the camera menu";
    ui::MenuItem* top = shown->itemWithTag(4);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->command(), "selectCamera:");
    EXPECT_TRUE(choose(shown.get(), 4));
    settle();
    EXPECT_EQ(viewer->getViewerState()->getCameraType(), 4u);
    viewer->setMenuPresenter({});
}

// The top view looks through the viewer's own orthographic camera, turned
// a quarter about x; the orbit tool turns it away from there and the strip
// menu's Reset Camera turns it back and puts it at the origin.
TEST_F(Canvas3DOverlaysWindowTest, TheTopViewsOrthographicCameraOrbitsAndResetsFromTheStripMenu)
{
    std::shared_ptr<ui::Menu> shown;
    viewer->setMenuPresenter([&](const std::shared_ptr<ui::Menu>& menu, const ui::Event&) { shown = menu; });
    clickAt(centreOfRect(strip->layout().button));
    ASSERT_NE(shown, nullptr) << "the click opened the camera menu";
    ASSERT_TRUE(choose(shown.get(), 4));
    settle();
    ASSERT_EQ(viewer->getViewerState()->getCameraType(), 4u);
    KWPtr<VxCamera> current = viewer->getViewerState()->getCurrentCamera();
    auto* top = dynamic_cast<QVOrthoCamera*>(current.get());
    ASSERT_NE(top, nullptr) << "the top view's own camera";
    EXPECT_EQ(top->getCameraType(), 4);
    EXPECT_EQ(top->getCameraModel(), kCameraModelFrame);
    EXPECT_EQ(top->getAngleOfView(), 0);
    EXPECT_FALSE(top->isModified());
    KWQuat<double> q;
    top->getRotation(&q);
    // A quarter turn about x, the other way: (cos(-pi/4), sin(-pi/4), 0, 0).
    EXPECT_NEAR(q.w, std::cos(-std::numbers::pi / 4), 1e-12);
    EXPECT_NEAR(q.x, std::sin(-std::numbers::pi / 4), 1e-12);
    EXPECT_NEAR(q.y, 0, 1e-12);
    EXPECT_NEAR(q.z, 0, 1e-12);
    EXPECT_EQ(top, viewer->getViewerState()->getOrthoCameraSlot(4).get()) << "kept in the state's top slot";

    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVOrbitCameraTool"), nullptr, true));
    const QPoint from = centreInWindow(*viewer);
    drag(from, from + QPoint(40, 25));
    EXPECT_TRUE(top->isModified()) << "the orbit turned the top camera";
    const ui::Image orbited = ui::qt::grabWindow(*window);
    ui::offscreen::writePNG(orbited, (std::filesystem::temp_directory_path() / "canvas-top-view-orbited.png").string());

    shown.reset();
    clickAt(centreOfRect(strip->layout().button));
    ASSERT_NE(shown, nullptr);
    ui::MenuItem* reset = nullptr;
    for (const auto& item : shown->items())
        if (item && item->command() == "resetCamera:")
            reset = item.get();
    ASSERT_NE(reset, nullptr) << "the menu offers Reset Camera";
    EXPECT_TRUE(application->sendAction(reset->command(), reset->target(), reset));
    loop.runUntilIdle();
    settle();
    EXPECT_FALSE(top->isModified()) << "back to the top view's rotation";
    KWVector3<double> t;
    top->getTranslation(&t);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.z, 0);
    const ui::Image back = ui::qt::grabWindow(*window);
    ui::offscreen::writePNG(back, (std::filesystem::temp_directory_path() / "canvas-top-view-reset.png").string());
    viewer->setMenuPresenter({});
}

TEST_F(Canvas3DOverlaysWindowTest, ClickingTheCompasssRightArrowSelectsTheRightCamera)
{
    viewer->selectCamera(1, false); // the perspective view
    settle();
    // The point over the +X arrow, found through the compass's own hit check.
    QPoint target;
    bool found = false;
    const KWRect<double> b = viewer->availableBounds();
    for (int y = 0; y < 140 && !found; y += 2)
        for (int x = 0; x < 140 && !found; x += 2) {
            const QPoint p = windowPointOf(*viewer, b.x + x, b.y + y);
            ui::Event e;
            e.type = ui::EventType::mouseMoved;
            e.locationInWindow = ui::Point{static_cast<double>(p.x()), static_cast<double>(p.y())};
            if (compass->hitCheck(e) == 2) {
                target = p;
                found = true;
            }
        }
    ASSERT_TRUE(found) << "the +X arrow is on the canvas";
    compass->setActivePart(0);
    QMouseEvent hover(QEvent::MouseMove, QPointF(target), QPointF(widget->mapToGlobal(target)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    settle();
    clickAt(target);
    EXPECT_EQ(viewer->getViewerState()->getCameraType(), 3u) << "the right view";
}

TEST_F(Canvas3DOverlaysWindowTest, HoveringTheCompassGrowsItOverTenTicks)
{
    viewer->selectCamera(1, false); // the perspective view
    settle();
    ASSERT_TRUE(compass->animDone());
    QPoint target;
    bool found = false;
    const KWRect<double> b = viewer->availableBounds();
    for (int y = 0; y < 140 && !found; y += 2)
        for (int x = 0; x < 140 && !found; x += 2) {
            const QPoint p = windowPointOf(*viewer, b.x + x, b.y + y);
            ui::Event e;
            e.type = ui::EventType::mouseMoved;
            e.locationInWindow = ui::Point{static_cast<double>(p.x()), static_cast<double>(p.y())};
            if (compass->hitCheck(e) == 2) {
                target = p;
                found = true;
            }
        }
    ASSERT_TRUE(found) << "the +X arrow is on the canvas";
    compass->setActivePart(0);
    QMouseEvent hover(QEvent::MouseMove, QPointF(target), QPointF(widget->mapToGlobal(target)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    // The redraw the hover asks for starts the growth.
    for (int i = 0; i < 200 && !compass->timerRuns(); ++i) {
        settle();
        (void)ui::qt::waitUntilDrawn(*window);
    }
    ASSERT_TRUE(compass->timerRuns()) << "the hover started the growth; part " << compass->getActivePart();
    EXPECT_TRUE(compass->animGrowing());
    EXPECT_EQ(compass->getActivePart(), 2);
    // Each 0.02 s of the loop's clock is one tick; the tenth ends it.
    int ticks = 0;
    while (!compass->animDone() && ticks < 50) {
        loop.advance(0.02);
        ++ticks;
        if (!compass->animDone()) {
            EXPECT_EQ(compass->animFrameCounter(), ticks);
        }
    }
    EXPECT_EQ(ticks, 10);
    EXPECT_FALSE(compass->timerRuns());
    float d = 0, p = 0, r = 0;
    compass->arrowGeometry(d, p, r);
    EXPECT_FLOAT_EQ(p, 0.25f);
    EXPECT_FLOAT_EQ(d, 0.625f);
    viewer->postRedisplay();
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    const ui::Image grabbed = ui::qt::grabWindow(*window);
    auto bitmap = std::make_shared<KWBitmap>(grabbed.pixelWidth(), grabbed.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < grabbed.pixelHeight(); ++y)
        std::copy_n(grabbed.row(y), 4 * grabbed.pixelWidth(), bitmap->getRowAddress(y));
    // Independent of the golden: the title of the part under the pointer
    // ("Right") in white above the grown compass (from 1.6 M up), and the
    // grey −X arrow left of the centre (0.8 M from the corner).
    const double M = 64 * viewer->backingScaleFactor();
    int title = 0;
    for (int y = static_cast<int>(1.6 * M); y < static_cast<int>(1.6 * M) + 24; ++y)
        for (int x = 0; x < static_cast<int>(2 * M); ++x) {
            const QPoint q = windowPointOf(*viewer, b.x + x, b.y + y);
            const std::uint8_t* c = grabbed.row(q.y()) + 4 * q.x();
            title += c[0] > 200 && c[1] > 200 && c[2] > 200 ? 1 : 0;
        }
    EXPECT_GT(title, 20) << "the title";
    const QPoint left = windowPointOf(*viewer, b.x + 0.8 * M - 0.55 * M, b.y + 0.8 * M);
    const std::uint8_t* g = grabbed.row(left.y()) + 4 * left.x();
    EXPECT_GT(g[0] + g[1] + g[2], 3 * 150) << "the -X arrow";
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_UI_TEST_DATA_DIR "/canvas-3d-compass-hovered-window.png"),
                                   "the canvas with the compass grown under the pointer");
}

TEST_F(Canvas3DOverlaysWindowTest, TheWindowShowsTheStripAndTheCompass)
{
    viewer->selectCamera(0, false);
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    const ui::Image grabbed = ui::qt::grabWindow(*window);
    auto bitmap = std::make_shared<KWBitmap>(grabbed.pixelWidth(), grabbed.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < grabbed.pixelHeight(); ++y)
        std::copy_n(grabbed.row(y), 4 * grabbed.pixelWidth(), bitmap->getRowAddress(y));
    // Independent of the golden: the strip's icons top right and the
    // compass bottom left differ from the canvas's background.
    const QVCameraOptionsOverlay::Layout l = strip->layout();
    const QPoint tile = windowPointOf(*viewer, l.icons[0].x + 3, l.icons[0].y + 3); // clear of its sign
    const std::uint8_t* p = grabbed.row(tile.y()) + 4 * tile.x();
    EXPECT_LT(p[0] + p[1] + p[2], 3 * 90) << "a dark tile";
    EXPECT_GT(p[2], p[0]) << "a blue one";
    const QPoint sign = centreOfRect(l.icons[0]);
    p = grabbed.row(sign.y()) + 4 * sign.x();
    EXPECT_GT(p[0] + p[1] + p[2], 3 * 150) << "a light sign in its middle";
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_UI_TEST_DATA_DIR "/canvas-3d-overlays-window.png"),
                                   "the canvas with its camera strip and compass");
}

// Resting the pointer on the orbit icon shows its tip, on the compass the
// compass's: the window asks the view under the pointer, whose tool-tip
// rectangles the overlays registered when they drew.
TEST_F(Canvas3DOverlaysWindowTest, HoveringTheOrbitIconAndTheCompassShowsTheirToolTips)
{
    viewer->selectCamera(1, false);
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    ASSERT_NE(strip->toolTipTag(1), 0u) << "the strip drew and registered its tips";
    const auto restAt = [&](const QPoint& at) {
        QMouseEvent hover(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &hover);
        settle();
        // What Qt sends once the pointer has rested: a tool-tip request, to
        // the widget under the pointer (the window's own: the canvas's GL
        // surface takes no input).
        QWidget* under = widget->childAt(at);
        QWidget* receiver = under ? under : widget;
        const QPoint local = receiver->mapFrom(widget, at);
        QHelpEvent help(QEvent::ToolTip, local, receiver->mapToGlobal(local));
        QCoreApplication::sendEvent(receiver, &help);
        for (int i = 0; i < 200 && !QToolTip::isVisible(); ++i)
            QCoreApplication::processEvents();
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    const QVCameraOptionsOverlay::Layout l = strip->layout();
    EXPECT_EQ(restAt(centreOfRect(l.icons[1])), QVLocalizedUTF8("Orbit Camera Tool Tooltip"));
    EXPECT_EQ(restAt(centreOfRect(l.icons[2])), QVLocalizedUTF8("Pan Camera Tool Tooltip"));
    const KWRect<double> b = viewer->availableBounds();
    const double M = 64 * viewer->backingScaleFactor();
    EXPECT_EQ(restAt(windowPointOf(*viewer, b.x + M, b.y + M)), QVLocalizedUTF8("Compass Tooltip"));
    QToolTip::hideText();
}

// The canvas's View menu, Lights And Cameras and Inset View chosen in the
// real window over samples/hello seen through the perspective camera: the
// canvas draws the sample's camera where it stands, the pointer over its
// outline hits it and a click selects it; after a change the inset preview
// in the bottom-right corner shows the scene through the active camera.
// Written to the temporary folder to be looked at:
// canvas-window-cameras-inset.png.
TEST_F(Canvas3DOverlaysWindowTest, TheViewMenusCamerasAndInsetItemsDrawTheCameraToClickAndItsPreview)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const QVPreferenceManager::QVInsetViewMode insetMode = preferences->getInsetViewMode();
    preferences->setInsetViewMode(QVPreferenceManager::kQVInsetViewAlways);
    viewer->selectCamera(1, false);
    scene->clearSelection();
    // The sample's camera lasts no time: an inactive camera is drawn only
    // while selected. It is given the project's length.
    camera->setTimeExtent(KWTimeRange(kCMTimeZero, frames(300)));
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    const ui::Image before = ui::qt::grabWindow(*window);
    ASSERT_TRUE(choose(canvas->viewMenu(), 14));
    ASSERT_TRUE(choose(canvas->viewMenu(), 11));
    QVCameraOverlay* cameras = nullptr;
    QVInsetViewOverlay* inset = nullptr;
    for (QVOverlay* o : viewer->overlays()) {
        if (auto* c = dynamic_cast<QVCameraOverlay*>(o))
            cameras = c;
        if (auto* i = dynamic_cast<QVInsetViewOverlay*>(o))
            inset = i;
    }
    ASSERT_NE(cameras, nullptr) << "Lights And Cameras adds the camera overlay";
    ASSERT_NE(inset, nullptr) << "Inset View adds the preview";
    document->getDocument()->postNotification(8);
    for (int i = 0; i < 200 && !inset->hasImage(); ++i) {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        ui::qt::processEvents();
    }
    ASSERT_TRUE(inset->hasImage()) << "the preview rendered";
    viewer->postRedisplay();
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    const ui::Image shown = ui::qt::grabWindow(*window);
    ui::offscreen::writePNG(shown, (std::filesystem::temp_directory_path() / "canvas-window-cameras-inset.png").string());
    ASSERT_EQ(cameras->lastDrawn().size(), 1u) << "the sample's camera is drawn";
    // The preview: a picture in the bottom-right corner of the view.
    const QVInsetViewOverlay::Rect r = inset->lastRect();
    ASSERT_GT(r.width, 0);
    const KWRect<double> b = viewer->availableBounds();
    EXPECT_NEAR(r.x + r.width, b.x + b.width - 11 * viewer->backingScaleFactor(), 1.0);
    EXPECT_NEAR(r.y, b.y + 9 * viewer->backingScaleFactor(), 1.0);
    const QPoint topLeft = windowPointOf(*viewer, r.x, r.y + r.height);
    const QPoint bottomRight = windowPointOf(*viewer, r.x + r.width, r.y);
    const ui::Rect previewArea(topLeft.x(), topLeft.y(), bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y());
    EXPECT_GT(changedPixels(before, shown, previewArea), 200) << "the preview is drawn";

    // The camera's outline: pixels that changed outside the preview; the
    // first of them the camera overlay's hit check answers is clicked.
    const ui::Rect view = viewer->convertRectToWindow(viewer->bounds());
    QPoint onOutline;
    bool found = false;
    for (int y = static_cast<int>(view.minY()) + 40; y < static_cast<int>(view.maxY()) - 40 && !found; ++y)
        for (int x = static_cast<int>(view.minX()) + 40; x < static_cast<int>(view.maxX()) - 40 && !found; ++x) {
            if (previewArea.contains(ui::Point{static_cast<double>(x), static_cast<double>(y)}))
                continue;
            bool changed = false;
            for (int c = 0; c < 3; ++c)
                changed = changed || std::abs(before.row(y)[4 * x + c] - shown.row(y)[4 * x + c]) > 40;
            if (!changed)
                continue;
            const QPoint p(x, y);
            QMouseEvent hover(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton,
                              Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &hover);
            loop.runUntilIdle();
            if (viewer->hitControl() == cameras && (cameras->getActivePart() & 0x1000)) {
                onOutline = p;
                found = true;
            }
        }
    ASSERT_TRUE(found) << "the pointer over the camera's outline hits it";
    QVCamera* sampleCamera = camera;
    ASSERT_FALSE(sampleCamera->isSelected());
    clickAt(onOutline);
    EXPECT_TRUE(sampleCamera->isSelected()) << "the click selects the camera";
    preferences->setInsetViewMode(insetMode);
}

// The Framing behaviour's control in the real window over
// samples/behaviours/camera-moves.plxn: with the behaviour selected the
// canvas shows it, and a QTest drag of a corner of the framed area
// resizes it, which changes the framing offset in one undo step.
class FramingWindowTest : public CanvasToolsWindowTest {
protected:
    std::string projectFile() const override { return "samples/behaviours/camera-moves.plxn"; }
    void beforeReading() override
    {
        CanvasToolsWindowTest::beforeReading();
        // The core's components first (tools, controls, overlays), then the
        // bundle's.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        bundle = std::make_unique<BHBehaviorsBundle>(&app);
    }
    void afterShown() override
    {
        CanvasToolsWindowTest::afterShown();
        document->getDocument()->setUndoRegistered(true);
        app.setCurrentDoc(document->getDocument());
    }
    void TearDown() override
    {
        app.setCurrentDoc(nullptr);
        CanvasToolsWindowTest::TearDown();
    }
    rt::UndoManager* undo() { return document->undoManager(); }
    std::unique_ptr<BHBehaviorsBundle> bundle;
};

TEST_F(FramingWindowTest, DraggingACornerOfTheFramedAreaChangesTheFramingOffsetInOneUndoStep)
{
    QVFramingBehavior* framing = nullptr;
    QVSceneNode* owner = nullptr;
    for (auto it = scene->begin_all(); it != scene->end_all() && !framing; ++it)
        if (auto* node = dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it)))
            for (QVBehavior* b : node->getBehaviors())
                if (auto* f = dynamic_cast<QVFramingBehavior*>(b)) {
                    framing = f;
                    owner = node;
                }
    ASSERT_NE(framing, nullptr) << "the sample's Framing behaviour";
    // A click on the empty canvas first (the canvas's tool takes the
    // events), then the camera and its behaviour selected, as a click in
    // the layers list and the inspector's behaviours tab leave them.
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    const KWRect<double> canvasBounds = viewer->availableBounds();
    clickAt(windowPointOf(*viewer, canvasBounds.x + canvasBounds.width - 60, canvasBounds.y + canvasBounds.height / 2));
    scene->selectObject(owner, false, false);
    scene->selectObject(framing, true, false);
    viewer->onScreenControlsSelectionChanged();
    viewer->postRedisplay();
    settle();
    QVFramingOSC* osc = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* f = dynamic_cast<QVFramingOSC*>(c))
            osc = f;
    ASSERT_NE(osc, nullptr) << "the canvas shows the Framing control";
    QVRenderState* rs = viewer->renderState();
    ASSERT_NE(rs, nullptr);
    const std::optional<QVFramingOSC::Geometry> g = osc->geometry(viewer->getTime(), *rs);
    ASSERT_TRUE(g && g->rect) << "a framed area";
    // Corner 4 (+, +) in view pixels, and the face's x and y there.
    KWMatrix44Tmpl<double> W;
    viewer->getWorldToView(W);
    const KWMatrix44Tmpl<double> V = W * g->face;
    const KWVector3<double> v = V.transform(KWVector3<double>(g->rect->x1, g->rect->y1, 0));
    auto unit = [&](double dx, double dy) {
        const KWVector3<double> q = V.transform(KWVector3<double>(g->rect->x1 + dx, g->rect->y1 + dy, 0));
        const double len = std::hypot(q.x - v.x, q.y - v.y);
        return KWVector2<double>((q.x - v.x) / len, (q.y - v.y) / len);
    };
    const KWVector2<double> cx = unit(1, 0), cy = unit(0, 1);
    // On the bracket, just outside the corner.
    const double px = v.x + 1.5 * (cx.x + cy.x), py = v.y + 1.5 * (cx.y + cy.y);
    const KWRect<double> bounds = viewer->availableBounds();
    ASSERT_TRUE(px > bounds.x + 30 && px < bounds.x + bounds.width - 30 && py > bounds.y + 30 &&
                py < bounds.y + bounds.height - 30)
        << "the corner at " << px << ", " << py << " is on the canvas";
    KWVector3<double> before;
    framing->getFramingOffsetChannel()->getValue(viewer->getTime(), before.x, before.y, before.z);
    undo()->closeEventGroup();
    const std::size_t steps = undo()->undoCount();
    const QPoint from = windowPointOf(*viewer, px, py);
    const QPoint to = windowPointOf(*viewer, px + 24 * cx.x, py + 24 * cx.y);
    settle();
    QMouseEvent hover(QEvent::MouseMove, QPointF(from), QPointF(widget->mapToGlobal(from)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    settle();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_EQ(osc->getActivePart(), 4) << "the corner is pressed";
    for (const QPoint& at : {from + (to - from) / 3, from + (to - from) * 2 / 3, to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();
    undo()->closeEventGroup();
    KWVector3<double> after;
    framing->getFramingOffsetChannel()->getValue(viewer->getTime(), after.x, after.y, after.z);
    EXPECT_GT(std::fabs(after.x - before.x) + std::fabs(after.y - before.y) + std::fabs(after.z - before.z), 1.0)
        << "the framing offset changed";
    EXPECT_EQ(undo()->undoCount(), steps + 1) << undo()->undoActionName();
    EXPECT_FALSE(osc->moving());
    // The window with the control after the drag.
    viewer->postRedisplay();
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    const ui::Image grabbed = ui::qt::grabWindow(*window);
    auto bitmap = std::make_shared<KWBitmap>(grabbed.pixelWidth(), grabbed.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < grabbed.pixelHeight(); ++y)
        std::copy_n(grabbed.row(y), 4 * grabbed.pixelWidth(), bitmap->getRowAddress(y));
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_UI_TEST_DATA_DIR "/framing-control-window.png"),
                                   "the canvas with the Framing control after a corner drag");
}

// The framed area and the apex handle under QTest input: a click on the
// area without a move changes no parameter; a drag of
// the area moves the framing offset within the face (its distance kept) in
// one undo step; a drag of the apex handle along the path sets the path
// apex, and one past the line's end leaves it where it was.
TEST_F(FramingWindowTest, TheFramedAreaMovesTheOffsetAndTheApexHandleSlidesAlongThePath)
{
    QVFramingBehavior* framing = nullptr;
    QVSceneNode* owner = nullptr;
    for (auto it = scene->begin_all(); it != scene->end_all() && !framing; ++it)
        if (auto* node = dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it)))
            for (QVBehavior* b : node->getBehaviors())
                if (auto* f = dynamic_cast<QVFramingBehavior*>(b)) {
                    framing = f;
                    owner = node;
                }
    ASSERT_NE(framing, nullptr);
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    const KWRect<double> canvasBounds = viewer->availableBounds();
    clickAt(windowPointOf(*viewer, canvasBounds.x + canvasBounds.width - 60, canvasBounds.y + canvasBounds.height / 2));
    scene->selectObject(owner, false, false);
    scene->selectObject(framing, true, false);
    viewer->onScreenControlsSelectionChanged();
    viewer->postRedisplay();
    settle();
    QVFramingOSC* osc = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* f = dynamic_cast<QVFramingOSC*>(c))
            osc = f;
    ASSERT_NE(osc, nullptr);
    // The sample frames the cube from close by: its framed area is smaller
    // than the corner brackets. Framed from eight times as far (custom
    // framing), the area shows inside its corners.
    {
        auto* camera = dynamic_cast<QVCamera*>(owner);
        ASSERT_NE(camera, nullptr);
        const CMTime now = viewer->getTime();
        const double f = QVCameraBehavior::getFocalDistance(framing, camera, now);
        const double fz = framing->getFramingOffsetChannel()->getZ().getValueAsDouble(now);
        framing->getFramingChannel()->setValue(now, 4);
        framing->getFramingOffsetChannel()->getZ().setValue(now, 8 * (fz + f) - f);
        document->getDocument()->getNotificationManager()->postNotification(0x8);
        viewer->postRedisplay();
        settle();
        undo()->closeEventGroup();
    }
    QVRenderState* rs = viewer->renderState();
    ASSERT_NE(rs, nullptr);
    const std::optional<QVFramingOSC::Geometry> g = osc->geometry(viewer->getTime(), *rs);
    ASSERT_TRUE(g && g->rect);
    KWMatrix44Tmpl<double> W;
    viewer->getWorldToView(W);
    const KWMatrix44Tmpl<double> V = W * g->face;
    auto viewOfFace = [&](double fx, double fy) { return V.transform(KWVector3<double>(fx, fy, 0)); };
    auto offsetNow = [&] {
        KWVector3<double> o;
        framing->getFramingOffsetChannel()->getValue(viewer->getTime(), o.x, o.y, o.z);
        return o;
    };
    auto press = [&](const QPoint& at) {
        settle();
        QMouseEvent hover(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &hover);
        settle();
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    };
    auto dragTo = [&](const QPoint& from, const QPoint& to) {
        for (const QPoint& at : {from + (to - from) / 3, from + (to - from) * 2 / 3, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
        settle();
        undo()->closeEventGroup();
    };

    // A point inside the framed area that hits the area itself (the move
    // handle may stand over its middle).
    const QVFramingOSC::Rect& r = *g->rect;
    std::optional<QPoint> inside;
    double insideX = 0, insideY = 0; // its place in the rectangle, 0 to 1
    for (double fx : {0.8, 0.2, 0.65, 0.35}) {
        for (double fy : {0.2, 0.8, 0.35, 0.65}) {
            const KWVector3<double> v = viewOfFace(r.x0 + fx * (r.x1 - r.x0), r.y0 + fy * (r.y1 - r.y0));
            const QPoint at = windowPointOf(*viewer, v.x, v.y);
            undo()->closeEventGroup();
            const std::size_t steps = undo()->undoCount();
            const KWVector3<double> before = offsetNow();
            press(at);
            const int part = osc->getActivePart();
            QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
            settle();
            undo()->closeEventGroup();
            if (part == 6) {
                // One change capture opened and closed: at most its own step.
                EXPECT_LE(undo()->undoCount(), steps + 1);
                if (undo()->undoCount() == steps + 1) {
                    EXPECT_EQ(undo()->undoActionName(), QVLocalizedString("Framing Behavior OSC Change").toUTF8());
                }
                const KWVector3<double> after = offsetNow();
                EXPECT_EQ(after.x, before.x);
                EXPECT_EQ(after.y, before.y);
                EXPECT_EQ(after.z, before.z);
                EXPECT_FALSE(osc->moving());
                inside = at;
                insideX = fx;
                insideY = fy;
                break;
            }
        }
        if (inside)
            break;
    }
    ASSERT_TRUE(inside) << "a point of the framed area hits it";

    // Dragging the area moves the offset in the face's plane.
    {
        const KWVector3<double> before = offsetNow();
        const std::size_t steps = undo()->undoCount();
        press(*inside);
        ASSERT_EQ(osc->getActivePart(), 6);
        dragTo(*inside, *inside + QPoint(-20, 12));
        const KWVector3<double> after = offsetNow();
        EXPECT_GT(std::fabs(after.x - before.x) + std::fabs(after.y - before.y), 1.0) << "the area moved";
        EXPECT_NEAR(after.z, before.z, 1e-9) << "at the same distance";
        // The offset moves by the distance between the points of the face
        // under the old and the new pointer: the area follows the pointer,
        // the point that was under it at the press is under it at the
        // release (within the rounding of window pixels).
        const int face = framing->getTargetFaceChannel()->getValueAsInt(kCMTimeZero);
        ASSERT_TRUE(face == 4 || face == 5) << "a face whose frame turns the drag as it is drawn";
        const std::optional<QVFramingOSC::Geometry> g1 = osc->geometry(viewer->getTime(), *viewer->renderState());
        ASSERT_TRUE(g1 && g1->rect);
        const QVFramingOSC::Rect& r1 = *g1->rect;
        KWMatrix44Tmpl<double> W1;
        viewer->getWorldToView(W1);
        const KWVector3<double> p1 = (W1 * g1->face)
                                         .transform(KWVector3<double>(r1.x0 + insideX * (r1.x1 - r1.x0),
                                                                      r1.y0 + insideY * (r1.y1 - r1.y0), 0));
        const QPoint moved = windowPointOf(*viewer, p1.x, p1.y) - *inside;
        EXPECT_LE(std::abs(moved.x() - (-20)), 2) << moved.x();
        EXPECT_LE(std::abs(moved.y() - 12), 2) << moved.y();
        EXPECT_EQ(undo()->undoCount(), steps + 1) << undo()->undoActionName();
        EXPECT_FALSE(osc->moving());
    }

    // The apex handle: on the line from the path's start to its end.
    {
        const std::optional<QVFramingOSC::Geometry> h = osc->geometry(viewer->getTime(), *viewer->renderState());
        ASSERT_TRUE(h);
        const KWVector3<double> s = W.transform(h->ps), e = W.transform(h->pe), a = W.transform(h->apex);
        const double apexBefore = framing->getPathApexChannel()->getValueAsDouble(viewer->getTime());
        const QPoint at = windowPointOf(*viewer, a.x, a.y);
        // A quarter of the line towards its end, in window pixels.
        const QPoint along = windowPointOf(*viewer, a.x + 0.25 * (e.x - s.x), a.y + 0.25 * (e.y - s.y)) - at;
        ASSERT_GT(std::abs(along.x()) + std::abs(along.y()), 8) << "the line is long enough on the canvas";
        press(at);
        ASSERT_EQ(osc->getActivePart(), 1) << "the apex handle is pressed";
        dragTo(at, at + along);
        const double apexAfter = framing->getPathApexChannel()->getValueAsDouble(viewer->getTime());
        EXPECT_GT(apexAfter, apexBefore + 0.1);
        EXPECT_LE(apexAfter, 1.0);
        // The apex is the pointer's place along the line as the canvas shows
        // it: the handle's own place plus the quarter it was dragged (within
        // two window pixels of the line's length).
        const double lx = e.x - s.x, ly = e.y - s.y;
        const double handleAt = ((a.x - s.x) * lx + (a.y - s.y) * ly) / (lx * lx + ly * ly);
        const QPoint line = windowPointOf(*viewer, e.x, e.y) - windowPointOf(*viewer, s.x, s.y);
        const double pixels = std::hypot(double(line.x()), double(line.y()));
        EXPECT_NEAR(apexAfter, handleAt + 0.25, 2.0 / pixels);
        // Past the end of the line: the apex stays.
        const std::optional<QVFramingOSC::Geometry> k = osc->geometry(viewer->getTime(), *viewer->renderState());
        ASSERT_TRUE(k);
        const KWVector3<double> a2 = W.transform(k->apex);
        const QPoint at2 = windowPointOf(*viewer, a2.x, a2.y);
        const QPoint beyond = windowPointOf(*viewer, e.x + 0.5 * (e.x - s.x), e.y + 0.5 * (e.y - s.y));
        press(at2);
        ASSERT_EQ(osc->getActivePart(), 1);
        QMouseEvent move(QEvent::MouseMove, QPointF(beyond), QPointF(widget->mapToGlobal(beyond)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, beyond);
        settle();
        undo()->closeEventGroup();
        EXPECT_EQ(framing->getPathApexChannel()->getValueAsDouble(viewer->getTime()), apexAfter);
    }
}

} // namespace canvaswindow_test
