// The glyph control in a real project window under the suite's X server:
// with the glyph mode current, pressing the third glyph of a "HOUSE" layer
// and dragging it up moves that glyph alone by the drag, and Edit ▸ Undo
// (Ctrl+Z) puts it back in one step.

#include "HelloWindowFixture.h"

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXSequenceParams.h>
#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextSequenceBehavior.h>
#include <Letterloom/TXTextSequenceBehavior_Factory.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/UI/TXGlyphMotionPathOnScreenControl.h>
#include <Letterloom/UI/TXGlyphOSC.h>
#include <Letterloom/UI/TXOldSequenceOSC.h>
#include <Letterloom/UI/TXSequenceOSC.h>
#include <Letterloom/UI/TXTextPathOSC.h>
#include <Letterloom/UI/TXTextTool.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/OnScreenControls/QVAnimationPathOSC.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKBrush.h>
#include <handlewick/HKMove3DOSC.h>
#include <handlewick/HKRotate3DOSC.h>
#include <handlewick/HKTransformInfo.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Event.h>
#include <ui/Menu.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <string>

namespace glyphcontrolwindow_test {

class GlyphControlWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextFramework(*app.factories);
        TXRegisterTextToolComponents();
    }
    void afterShown() override
    {
        app.setCurrentDoc(document->getDocument());
        menu = QVMakeMainMenu();
        controller->mainCanvasModule()->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, false);
    }
    void beforeClosing() override { app.setCurrentDoc(nullptr); }
    void settle(int rounds = 3)
    {
        for (int i = 0; i < rounds; ++i)
            HelloWindowFixture::settle();
    }
    /// The window point of a view pixel (y up) of the viewer.
    QPoint windowPointOf(QVGLViewer& viewer, const KWVector2<float>& pixel) const
    {
        const double b = viewer.backingScale() > 0 ? viewer.backingScale() : 1.0;
        const ui::Rect r = viewer.convertRectToWindow(
            ui::Rect(pixel.x / b, viewer.bounds().size.height - pixel.y / b, 0, 0));
        return QPoint(static_cast<int>(std::lround(r.minX())), static_cast<int>(std::lround(r.minY())));
    }
    void drag(QPoint from, QPoint to)
    {
        QMouseEvent hover(QEvent::MouseMove, QPointF(from), QPointF(widget->mapToGlobal(from)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &hover);
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 4; ++i) {
            const QPoint p = from + (to - from) * i / 4;
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
        settle();
    }
    /// Edit ▸ Undo (Ctrl+Z), as the menu bar sends it.
    void undo()
    {
        for (const auto& top : menu->items())
            if (top->submenu())
                for (const auto& i : top->submenu()->items())
                    if (i->command() == "undo:") {
                        EXPECT_EQ(i->keyEquivalent(), "z");
                        EXPECT_TRUE(application->sendAction(i->command(), i->target(), i.get()));
                    }
        settle();
    }
    ui::Image shot(const char* name)
    {
        ui::Image grabbed = ui::qt::grabWindow(*window);
        if (const char* folder = std::getenv("PLEXA_UI_SCREENSHOTS"))
            ui::offscreen::writePNG(grabbed, std::string(folder) + "/" + name);
        return grabbed;
    }
    static KWVector3<double> offsetOf(TXTextInput& layer, unsigned i)
    {
        KWVector3<double> v;
        layer.doLayout(QVRenderState(kCMTimeZero));
        layer.getTextObjectWithIndex(i)->styleRun->style->getOffsetChannel().getValue(kCMTimeZero, v.x, v.y, v.z);
        return v;
    }
    std::shared_ptr<ui::Menu> menu;
};

TEST_F(GlyphControlWindowTest, DraggingTheThirdGlyphRaisesItAloneAndUndoPutsItBack)
{
    TXTextInput* layer = TXTextInput::create(KWString("Glyphs"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    // As long as the project: a click selects only glyphs of an active layer.
    layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(100);
    scene->selectObject(layer, false, false);
    document->getDocument()->postNotification(0x30); // a layer added: the lists and the canvas follow
    settle();
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    // The glyph mode, as the tool bar's edit-tool mode for glyphs sets it.
    viewer->setCurrentOSCClass(TXGlyphOSC::getClassID());
    viewer->setOSCState(viewer->getOSCState() | 4u);
    viewer->updateOnScreenControls();
    settle();
    TXGlyphOSC* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* g = dynamic_cast<TXGlyphOSC*>(c))
            control = g;
    ASSERT_NE(control, nullptr) << "the glyph mode shows the glyph control";
    rt::UndoManager& undoManager = *document->getDocument()->getUndoManager();
    undoManager.removeAllActions();

    // The third glyph's middle, from the layout and the viewer's film-to-view transform.
    QVRenderState state = viewer->renderState() ? *viewer->renderState() : QVRenderState(kCMTimeZero);
    layer->doLayout(state);
    const std::shared_ptr<TXTextObject> third = layer->getTextObjectWithIndex(2);
    ASSERT_NE(third, nullptr);
    const KWRect<double>& b = third->getTypographicBounds();
    KWMatrix44Tmpl<double> m;
    control->getTransformMatrix(m, *third, QVRenderParams(state), true);
    const double gx = b.x + b.width / 2, gy = b.y + b.height * 0.4;
    const double w = m(3, 0) * gx + m(3, 1) * gy + m(3, 3);
    const KWVector2<float> film(static_cast<float>((m(0, 0) * gx + m(0, 1) * gy + m(0, 3)) / w),
                                static_cast<float>((m(1, 0) * gx + m(1, 1) * gy + m(1, 3)) / w));
    const KWVector2<float> pixel = viewer->filmToViewCoords(film);
    const KWVector2<float> raised(pixel.x, pixel.y + 30 * static_cast<float>(viewer->backingScale()));
    const QPoint from = windowPointOf(*viewer, pixel), to = windowPointOf(*viewer, raised);
    const KWVector2<float> filmTo = viewer->viewToFilmCoords(raised);
    const KWVector2<float> filmFrom = viewer->viewToFilmCoords(pixel);
    drag(from, to);
    undoManager.closeEventGroup();
    settle();
    shot("glyph-control-drag.png");

    ASSERT_EQ(layer->getGlyphSelection(), (std::vector<std::uint32_t>{2}));
    const KWVector3<double> moved = offsetOf(*layer, 2);
    EXPECT_NEAR(moved.x, 0, 1.0);
    EXPECT_NEAR(moved.y, filmTo.y - filmFrom.y, 1.0);
    EXPECT_GT(moved.y, 1.0) << "the glyph went up";
    for (unsigned i : {0u, 1u, 3u, 4u})
        EXPECT_EQ(offsetOf(*layer, i), KWVector3<double>(0, 0, 0)) << i;
    EXPECT_EQ(undoManager.undoCount(), 1u) << "the drag is one undo step";
    undo();
    EXPECT_EQ(offsetOf(*layer, 2), KWVector3<double>(0, 0, 0));
    shot("glyph-control-undone.png");
}

// In the glyph mode a drag from empty canvas draws the rubber band: on the
// screen its inside is the canvas under it with three tenths of the
// band's light grey, its outline six tenths, not the solid grey (the grab
// mid-drag is written to PLEXA_UI_SCREENSHOTS as glyph-box-selection.png).
TEST_F(GlyphControlWindowTest, TheBoxSelectionIsSeeThroughOverTheCanvas)
{
    TXTextInput* layer = TXTextInput::create(KWString("Glyphs"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(100);
    scene->selectObject(layer, false, false);
    document->getDocument()->postNotification(0x30);
    settle();
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    viewer->setCurrentOSCClass(TXGlyphOSC::getClassID());
    viewer->setOSCState(viewer->getOSCState() | 4u);
    viewer->updateOnScreenControls();
    settle();
    TXGlyphOSC* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* g = dynamic_cast<TXGlyphOSC*>(c))
            control = g;
    ASSERT_NE(control, nullptr) << "the glyph mode shows the glyph control";
    viewer->postRedisplay();
    settle();
    widget->repaint();
    ui::qt::processEvents();
    const ui::Image idle = shot("glyph-box-selection-idle.png");

    // Over the empty canvas above and right of the text, clear of the
    // layers and the camera overlays.
    const double b = viewer->backingScale() > 0 ? viewer->backingScale() : 1.0;
    const KWVector2<float> p0(static_cast<float>(680 * b), static_cast<float>(365 * b));
    const KWVector2<float> p1(static_cast<float>(840 * b), static_cast<float>(425 * b));
    const QPoint from = windowPointOf(*viewer, p0), to = windowPointOf(*viewer, p1);
    QMouseEvent hover(QEvent::MouseMove, QPointF(from), QPointF(widget->mapToGlobal(from)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    settle();
    viewer->postRedisplay();
    settle();
    widget->repaint();
    ui::qt::processEvents();
    const ui::Image band = shot("glyph-box-selection.png");
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    settle();

    const double scale = static_cast<double>(band.pixelWidth()) / window->frame().width();
    const auto pixel = [&](const ui::Image& image, const QPoint& p) {
        const int x = static_cast<int>(std::lround(p.x() * scale)), y = static_cast<int>(std::lround(p.y() * scale));
        const std::uint8_t* q = image.row(y) + 4 * x;
        return std::array<int, 3>{q[0], q[1], q[2]};
    };
    // alpha of the grey over the canvas, or over the fill over the canvas.
    const auto mixes = [&](const QPoint& p, double alpha, bool overFill) {
        const std::array<int, 3> drawn = pixel(band, p), under = pixel(idle, p);
        for (int c = 0; c < 3; ++c) {
            const double below = overFill ? 0.3 * 230 + 0.7 * under[c] : under[c];
            if (std::abs(drawn[c] - (alpha * 230 + (1 - alpha) * below)) > 8)
                return false;
        }
        return true;
    };
    const auto solid = [&](const QPoint& p) {
        const std::array<int, 3> drawn = pixel(band, p);
        return drawn[0] > 222 && drawn[1] > 222 && drawn[2] > 222;
    };
    // Inside: the fill alone.
    const QPoint inside = (from + to) / 2;
    EXPECT_TRUE(mixes(inside, 0.3, false)) << pixel(band, inside)[0] << " over " << pixel(idle, inside)[0];
    EXPECT_FALSE(solid(inside));
    // The outline: of the pixels about the top edge's middle, the lightest.
    QPoint edge((from.x() + to.x()) / 2, to.y());
    QPoint lightest = edge;
    int most = -1;
    for (int dy = -2; dy <= 2; ++dy) {
        const std::array<int, 3> q = pixel(band, edge + QPoint(0, dy));
        if (q[0] + q[1] + q[2] > most)
            most = q[0] + q[1] + q[2], lightest = edge + QPoint(0, dy);
    }
    // The line may fall on the fill's last row or just outside it.
    EXPECT_TRUE(mixes(lightest, 0.6, false) || mixes(lightest, 0.6, true))
        << pixel(band, lightest)[0] << " over " << pixel(idle, lightest)[0];
    EXPECT_FALSE(solid(lightest));
}

// The 3D tools' see-through parts on the screen, on flat text seen from the
// front: the move tool's XY plane square is the canvas under it with 0.45 of
// the square's light yellow (not the solid yellow), and the sphere's
// silhouette, on the Z ring, is the ring's blue with 0.35 of white (not solid
// white over the ring). The grab is written to PLEXA_UI_SCREENSHOTS as
// glyph-3d-see-through.png.
TEST_F(GlyphControlWindowTest, TheThreeDToolsSeeThroughPartsBlendOverTheCanvas)
{
    TXTextInput* layer = TXTextInput::create(KWString("Glyphs"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(100);
    scene->selectObject(layer, false, false);
    document->getDocument()->postNotification(0x30);
    settle();
    QVPreferenceManager& preferences = *QVPreferenceManager::Instance();
    const unsigned scopeBefore = preferences.getTransformScope();
    preferences.setTransformScope(TXGlyphOSC::kWorld);
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    layer->doLayout(viewer->renderState() ? *viewer->renderState() : QVRenderState(kCMTimeZero));
    layer->clearGlyphSelection();
    layer->addToGlyphSelection(2);
    layer->setFocusedGlyphSelection(2);
    viewer->setCurrentOSCClass(TXGlyphOSC::getClassID());
    viewer->setOSCState(viewer->getOSCState() | 4u);
    viewer->updateOnScreenControls();
    settle();
    TXGlyphOSC* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* g = dynamic_cast<TXGlyphOSC*>(c))
            control = g;
    ASSERT_NE(control, nullptr) << "the glyph mode shows the glyph control";
    viewer->postRedisplay();
    settle();
    widget->repaint();
    ui::qt::processEvents();
    const ui::Image tools = shot("glyph-3d-see-through.png");
    preferences.setTransformScope(scopeBefore);

    HKTransformFrame info;
    ASSERT_TRUE(control->toolTransformInfo(info));
    KWVector2<double> centre;
    ASSERT_TRUE(info.toView(info.centre, centre));
    // A point of the XY plane, p and q world lengths along X and Y.
    const auto inPlane = [&](double p, double q) {
        const double u = info.worldLength(p), w = info.worldLength(q);
        KWVector2<double> v;
        EXPECT_TRUE(info.toView(KWVector3<double>(info.centre.x + info.axes[0].x * u + info.axes[1].x * w,
                                                  info.centre.y + info.axes[0].y * u + info.axes[1].y * w,
                                                  info.centre.z + info.axes[0].z * u + info.axes[1].z * w),
                                v));
        return v;
    };
    const double scale = static_cast<double>(tools.pixelWidth()) / window->frame().width();
    const auto imagePoint = [&](const KWVector2<double>& view) {
        const QPoint p = windowPointOf(*viewer, KWVector2<float>(static_cast<float>(view.x), static_cast<float>(view.y)));
        return QPoint(static_cast<int>(std::lround(p.x() * scale)), static_cast<int>(std::lround(p.y() * scale)));
    };
    const auto pixel = [](const ui::Image& image, const QPoint& p) {
        const std::uint8_t* q = image.row(p.y()) + 4 * p.x();
        return std::array<int, 3>{q[0], q[1], q[2]};
    };

    // The plane square (16 to 30 along both axes): 0.45 of (0.9, 0.9, 0.4)
    // over the canvas, as it shows just past the square's right side. Its
    // right part is clear of the text and of the X ring, seen edge on
    // through the pivot.
    const QPoint s = imagePoint(inPlane(28, 18)), beside = imagePoint(inPlane(33, 18));
    const std::array<int, 3> drawn = pixel(tools, s), under = pixel(tools, beside);
    const double yellow[3] = {0.9 * 255, 0.9 * 255, 0.4 * 255};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(drawn[c], 0.45 * yellow[c] + 0.55 * under[c], 10.0)
            << "channel " << c << " at " << s.x() << ", " << s.y() << ": " << drawn[c] << " over " << under[c];

    // The silhouette on the Z ring, at the lower right (clear of the text, the
    // arrows and the edge-on rings): about it no pixel is solid white, and
    // the ring's blue shows.
    const double radius = HKRotate3DOSC::kSphereRadius * info.backingScale;
    const QPoint r = imagePoint({centre.x + radius * 0.7071, centre.y - radius * 0.7071});
    int reddest = 0, bluest = -255;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const std::array<int, 3> q = pixel(tools, r + QPoint(dx, dy));
            reddest = std::max(reddest, q[0]);
            bluest = std::max(bluest, q[2] - q[0]);
        }
    EXPECT_LT(reddest, 200) << "the silhouette is drawn solid white";
    EXPECT_GT(bluest, 40) << "the Z ring's blue does not show";
}

// The 3D tools in the window, on flat text, in world scope: dragging the X
// arrow at the focused third glyph 40 pixels to the right moves that glyph
// alone along X by the drag, and turning the Z ring a quarter turns it a
// quarter about Z; each drag is one undo step.
TEST_F(GlyphControlWindowTest, TheXArrowMovesAndTheZRingTurnsTheFocusedGlyph)
{
    TXTextInput* layer = TXTextInput::create(KWString("Glyphs"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(100);
    scene->selectObject(layer, false, false);
    document->getDocument()->postNotification(0x30);
    settle();
    QVPreferenceManager& preferences = *QVPreferenceManager::Instance();
    const unsigned scopeBefore = preferences.getTransformScope();
    preferences.setTransformScope(TXGlyphOSC::kWorld);
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    layer->doLayout(viewer->renderState() ? *viewer->renderState() : QVRenderState(kCMTimeZero));
    layer->clearGlyphSelection();
    layer->addToGlyphSelection(2);
    layer->setFocusedGlyphSelection(2);
    viewer->setCurrentOSCClass(TXGlyphOSC::getClassID());
    viewer->setOSCState(viewer->getOSCState() | 4u);
    viewer->updateOnScreenControls();
    settle();
    TXGlyphOSC* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* g = dynamic_cast<TXGlyphOSC*>(c))
            control = g;
    ASSERT_NE(control, nullptr) << "the glyph mode shows the glyph control";
    rt::UndoManager& undoManager = *document->getDocument()->getUndoManager();
    undoManager.removeAllActions();
    shot("glyph-3d-tools.png");

    // The X arrow, 80 % along, dragged 40 view pixels to the right.
    HKTransformFrame info;
    ASSERT_TRUE(control->toolTransformInfo(info));
    KWVector2<double> centre, tip;
    ASSERT_TRUE(info.toView(info.centre, centre));
    const double length = info.worldLength(HKMove3DOSC::kArrowLength) * 0.8;
    ASSERT_TRUE(info.toView(KWVector3<double>(info.centre.x + info.axes[0].x * length,
                                              info.centre.y + info.axes[0].y * length,
                                              info.centre.z + info.axes[0].z * length),
                            tip));
    const double b = viewer->backingScale() > 0 ? viewer->backingScale() : 1.0;
    const KWVector2<float> grip(static_cast<float>(tip.x), static_cast<float>(tip.y));
    const KWVector2<float> right(grip.x + static_cast<float>(40 * b), grip.y);
    drag(windowPointOf(*viewer, grip), windowPointOf(*viewer, right));
    undoManager.closeEventGroup();
    settle();
    shot("glyph-3d-move.png");
    const KWVector3<double> moved = offsetOf(*layer, 2);
    EXPECT_NEAR(moved.x, 40 * b * info.pixelSize, 1.5);
    EXPECT_NEAR(moved.y, 0, 1e-6);
    EXPECT_NEAR(moved.z, 0, 1e-6);
    for (unsigned i : {0u, 1u, 3u, 4u})
        EXPECT_EQ(offsetOf(*layer, i), KWVector3<double>(0, 0, 0)) << i;
    EXPECT_EQ(undoManager.undoCount(), 1u) << "the move is one undo step";

    // The Z ring, from its upper right to its lower right: a quarter turn.
    ASSERT_TRUE(control->toolTransformInfo(info));
    ASSERT_TRUE(info.toView(info.centre, centre));
    const double radius = HKRotate3DOSC::kSphereRadius * info.backingScale;
    const KWVector2<float> upper(static_cast<float>(centre.x + radius * 0.7071), static_cast<float>(centre.y + radius * 0.7071));
    const KWVector2<float> lower(static_cast<float>(centre.x + radius * 0.7071), static_cast<float>(centre.y - radius * 0.7071));
    drag(windowPointOf(*viewer, upper), windowPointOf(*viewer, lower));
    undoManager.closeEventGroup();
    settle();
    shot("glyph-3d-turn.png");
    KWVector3<double> turned;
    layer->doLayout(QVRenderState(kCMTimeZero));
    layer->getTextObjectWithIndex(2)->styleRun->style->getRotation3DChannel().getValue(kCMTimeZero, turned.x, turned.y,
                                                                                      turned.z);
    EXPECT_NEAR(std::abs(turned.z) * 180 / 3.141592653589793, 90, 2.0);
    EXPECT_NEAR(turned.x, 0, 1e-6);
    EXPECT_NEAR(turned.y, 0, 1e-6);
    EXPECT_EQ(undoManager.undoCount(), 2u) << "the turn is an undo step of its own";
    preferences.setTransformScope(scopeBefore);
}

// In the window, the left-hand handle of the focused third glyph's frame
// dragged 30 pixels to the left widens that glyph about its right side: the
// right side stays where it was, the glyph's X scale grows by the drag over
// its width, its Y scale stays 1, the other glyphs keep theirs, and the
// drag is one undo step.
TEST_F(GlyphControlWindowTest, TheLeftHandleWidensTheGlyphAboutItsRightSide)
{
    TXTextInput* layer = TXTextInput::create(KWString("Glyphs"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(100);
    scene->selectObject(layer, false, false);
    document->getDocument()->postNotification(0x30);
    settle();
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    layer->doLayout(viewer->renderState() ? *viewer->renderState() : QVRenderState(kCMTimeZero));
    layer->clearGlyphSelection();
    layer->addToGlyphSelection(2);
    layer->setFocusedGlyphSelection(2);
    viewer->setCurrentOSCClass(TXGlyphOSC::getClassID());
    viewer->setOSCState(viewer->getOSCState() | 4u);
    viewer->updateOnScreenControls();
    settle();
    TXGlyphOSC* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* g = dynamic_cast<TXGlyphOSC*>(c))
            control = g;
    ASSERT_NE(control, nullptr) << "the glyph mode shows the glyph control";
    ASSERT_GE(control->handlePoints().size(), 8u) << "the canvas drew the frame's handles";
    shot("glyph-handle-before.png");
    rt::UndoManager& undoManager = *document->getDocument()->getUndoManager();
    undoManager.removeAllActions();

    // The glyph's frame on the film, from its typographic corners.
    const auto frame = [&](unsigned i, double& left, double& right) {
        const QVRenderState state(kCMTimeZero);
        layer->doLayout(state);
        KWVector3<double> quad[4];
        layer->getTextObjectWithIndex(i)->getTransformedTypographicCorners(QVRenderParams(state), quad);
        left = std::min({quad[0].x, quad[1].x, quad[2].x, quad[3].x});
        right = std::max({quad[0].x, quad[1].x, quad[2].x, quad[3].x});
    };
    const auto scaleOf = [&](unsigned i) {
        KWVector3<double> v;
        layer->doLayout(QVRenderState(kCMTimeZero));
        layer->getTextObjectWithIndex(i)->styleRun->style->getScaleChannel().getValue(kCMTimeZero, v.x, v.y, v.z);
        return v;
    };
    double left0 = 0, right0 = 0;
    frame(2, left0, right0);
    ASSERT_GT(right0 - left0, 10.0);

    const KWVector2<double> handle = control->handlePoints().at(TXGlyphOSC::kLeft - 1);
    const float b = static_cast<float>(viewer->backingScale() > 0 ? viewer->backingScale() : 1.0);
    const KWVector2<float> grip(static_cast<float>(handle.x), static_cast<float>(handle.y));
    const KWVector2<float> to(grip.x - 30 * b, grip.y);
    const double filmStep = viewer->viewToFilmCoords(grip).x - viewer->viewToFilmCoords(to).x;
    drag(windowPointOf(*viewer, grip), windowPointOf(*viewer, to));
    undoManager.closeEventGroup();
    settle();
    shot("glyph-handle-widened.png");

    double left = 0, right = 0;
    frame(2, left, right);
    EXPECT_NEAR(right, right0, 1.0) << "the right side stays";
    EXPECT_NEAR(left, left0 - filmStep, 1.5) << "the left side follows the pointer";
    const KWVector3<double> scale = scaleOf(2);
    EXPECT_NEAR(scale.x, (right0 - left0 + filmStep) / (right0 - left0), 0.03);
    EXPECT_GT(scale.x, 1.1);
    EXPECT_NEAR(scale.y, 1, 1e-9);
    for (unsigned i : {0u, 1u, 3u, 4u})
        EXPECT_EQ(scaleOf(i), KWVector3<double>(1, 1, 1)) << i;
    EXPECT_EQ(undoManager.undoCount(), 1u) << "the drag is one undo step";
    undo();
    EXPECT_EQ(scaleOf(2), KWVector3<double>(1, 1, 1));
}

// The older sequence behaviour selected on a text layer in the window: the
// canvas makes its control from the behaviour's component and draws its
// caret lines at the selection's and the spread's bounds; with Random on
// the same canvas shows no carets. The newer sequence behaviour's path
// control, in custom sequencing, shows the keyed path of the behaviour's
// Position channel for the focused glyph; in To sequencing it shows none.
TEST_F(GlyphControlWindowTest, TheSequenceBehavioursControlsShowTheirCaretsAndPathInTheCanvas)
{
    TXTextInput* layer = TXTextInput::create(KWString("Glyphs"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(100);
    auto* old = dynamic_cast<TXTextSequenceBehavior*>(
        TXTextSequenceBehavior_Factory::_instance->createBehavior(KWString("Old"), 0));
    ASSERT_NE(old, nullptr);
    layer->addBehavior(old, nullptr);
    old->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    TXSequenceParams& p = old->getParams();
    p.getSelectChan()->setValue(kCMTimeZero, TXSequenceParams::kCharacters);
    p.getOffsetBehaviorChan()->setValue(kCMTimeZero, TXSequenceParams::kManual);
    p.getSpreadChan()->setValue(kCMTimeZero, 1.0);
    p.getOffsetChan()->setValue(kCMTimeZero, 0.5);
    document->getDocument()->postNotification(0x30);
    settle();
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    // Pixels that differ between two shots inside the canvas.
    const auto canvasDifference = [&](const ui::Image& a, const ui::Image& b) {
        EXPECT_EQ(a.pixelWidth(), b.pixelWidth());
        EXPECT_EQ(a.pixelHeight(), b.pixelHeight());
        const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
        const double scale = a.pixelWidth() / window->contentView()->bounds().width();
        int changed = 0;
        for (int y = std::max(0, int(r.minY() * scale)); y < int(r.maxY() * scale) && y < a.pixelHeight(); ++y)
            for (int x = std::max(0, int(r.minX() * scale)); x < int(r.maxX() * scale) && x < a.pixelWidth(); ++x)
                for (int c = 0; c < 3; ++c)
                    changed += a.row(y)[4 * x + c] != b.row(y)[4 * x + c];
        return changed;
    };
    const auto showControlsOf = [&](QVObjectManipulator* behaviour) {
        scene->selectObject(layer, false, false);
        scene->selectObject(behaviour, true, false);
        document->getDocument()->postNotification(0x20);
        viewer->onScreenControlsSelectionChanged();
        viewer->updateOnScreenControls();
        settle();
    };
    showControlsOf(old);
    const auto oldControl = [&]() -> TXOldSequenceOSC* {
        for (HKOnScreenControl* c : viewer->onScreenControls())
            if (auto* o = dynamic_cast<TXOldSequenceOSC*>(c))
                return o;
        return nullptr;
    };
    ASSERT_NE(oldControl(), nullptr) << "the canvas makes the older sequence's control";
    EXPECT_EQ(oldControl()->getSequenceBehavior(), old);
    EXPECT_GE(oldControl()->carets().size(), 2u) << "the canvas drew the selection's carets";
    const ui::Image withCarets = shot("old-sequence-carets.png");

    // On the screen the selection's carets are white, the spread's white at
    // 0.3 over the canvas: faint. Each caret's middle, from the layer's space
    // through the layer's transform and the viewer's world-to-film, is
    // looked for a few pixels either side (the brightest there is the
    // line), the canvas beside it read a little further out.
    {
        const TXOldSequenceOSC& control = *oldControl();
        ASSERT_EQ(control.carets().size(), 4u) << "selection and spread bounds apart";
        KWMatrix44Tmpl<double> film, node;
        viewer->getWorldToFilm(film);
        const QVRenderState state = viewer->renderState() ? *viewer->renderState() : QVRenderState(kCMTimeZero);
        layer->getTransformMatrix(&node, state);
        const KWMatrix44Tmpl<double> toFilm = film * node;
        const double scale = withCarets.pixelWidth() / window->contentView()->bounds().width();
        const auto brightness = [&](int x, int y) {
            const auto* p = withCarets.row(y) + 4 * x;
            return std::max({int(p[0]), int(p[1]), int(p[2])});
        };
        int spreads = 0;
        for (const TXOldSequenceOSC::Caret& c : control.carets()) {
            SCOPED_TRACE(testing::Message() << "caret at offset " << c.offset << (c.spread ? " (spread)" : ""));
            const double lx = (c.bottom.x + c.top.x) / 2, ly = (c.bottom.y + c.top.y) / 2,
                         lz = (c.bottom.z + c.top.z) / 2;
            const double w = toFilm(3, 0) * lx + toFilm(3, 1) * ly + toFilm(3, 2) * lz + toFilm(3, 3);
            const KWVector2<float> f(
                static_cast<float>((toFilm(0, 0) * lx + toFilm(0, 1) * ly + toFilm(0, 2) * lz + toFilm(0, 3)) / w),
                static_cast<float>((toFilm(1, 0) * lx + toFilm(1, 1) * ly + toFilm(1, 2) * lz + toFilm(1, 3)) / w));
            const QPoint at = windowPointOf(*viewer, viewer->filmToViewCoords(f));
            const int x = int(std::lround(at.x() * scale)), y = int(std::lround(at.y() * scale));
            ASSERT_GE(x, 8);
            ASSERT_LT(x + 8, withCarets.pixelWidth());
            ASSERT_GE(y, 0);
            ASSERT_LT(y, withCarets.pixelHeight());
            int line = 0;
            for (int dx = -3; dx <= 3; ++dx)
                line = std::max(line, brightness(x + dx, y));
            const int canvas = std::min(brightness(x - 7, y), brightness(x + 7, y));
            if (c.spread) {
                ++spreads;
                // canvas + 0.3 × (255 − canvas), give or take rounding.
                const double expected = canvas + 0.3 * (255 - canvas);
                EXPECT_NEAR(line, expected, 8.0) << "canvas " << canvas;
                EXPECT_LT(line, 200) << "faint, not white";
            } else {
                EXPECT_GE(line, 250) << "white";
            }
        }
        EXPECT_EQ(spreads, 2);
    }

    p.getRandomChan()->setValue(kCMTimeZero, 1.0);
    document->getDocument()->postNotification(0x8);
    settle();
    ASSERT_NE(oldControl(), nullptr);
    EXPECT_TRUE(oldControl()->carets().empty()) << "Random on";
    const ui::Image withoutCarets = shot("old-sequence-random.png");
    EXPECT_GT(canvasDifference(withCarets, withoutCarets), 20) << "the carets are on the screen";

    // The newer sequence behaviour, its Position keyed at 0 s and 2 s.
    auto* sequence = dynamic_cast<TXSequenceBehavior*>(
        TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    ASSERT_NE(sequence, nullptr);
    layer->addBehavior(sequence, nullptr);
    sequence->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    auto* position = dynamic_cast<QVChannelPosition3D*>(
        sequence->getSequenceChannels().findChannel(TXSequenceChannels::kPositionID, 0, 0));
    ASSERT_NE(position, nullptr);
    position->getX().addKeypointAt(kCMTimeZero);
    position->getY().addKeypointAt(kCMTimeZero);
    position->getX().setValueAndIgnoreRecordOption(CMTimeMake(60, 30), 200.0, true);
    position->getY().setValueAndIgnoreRecordOption(CMTimeMake(60, 30), 100.0, true);
    layer->doLayout(QVRenderState(kCMTimeZero));
    layer->clearGlyphSelection();
    layer->addToGlyphSelection(1);
    layer->setFocusedGlyphSelection(2);
    layer->removeFromGlyphSelection(2); // focused outside the selection: the control takes the focused glyph alone
    sequence->getParameter(TXSequenceBehavior::kSequencingID)->setValue(kCMTimeZero, TXSequenceBehavior::kCustom);
    document->getDocument()->postNotification(0x30);
    showControlsOf(sequence);
    const auto pathControl = [&]() -> TXSequenceMotionPathOSC* {
        for (HKOnScreenControl* c : viewer->onScreenControls())
            if (auto* m = dynamic_cast<TXSequenceMotionPathOSC*>(c))
                return m;
        return nullptr;
    };
    ASSERT_NE(pathControl(), nullptr) << "the canvas makes the sequence's path control";
    EXPECT_EQ(layer->getGlyphSelection(), (std::vector<std::uint32_t>{2}));
    ASSERT_EQ(pathControl()->paths().size(), 1u);
    EXPECT_EQ(pathControl()->paths().front()->getPosition(), position);
    EXPECT_EQ(pathControl()->paths().front()->keyframePoints().size(), 2u) << "the canvas drew the keyed path";
    const ui::Image withPath = shot("sequence-motion-path.png");
    // The sequence control's selection range: at time zero no glyph is
    // under the sweep yet, so every quad's alpha is 0 and, blended, the
    // canvas looks as it did (drawn opaque, one white box hid the word).
    {
        TXSequenceOSC* control = nullptr;
        for (HKOnScreenControl* c : viewer->onScreenControls())
            if (auto* s = dynamic_cast<TXSequenceOSC*>(c))
                control = s;
        ASSERT_NE(control, nullptr) << "the canvas makes the sequence's control";
        sequence->getParameter(TXSequenceBehavior::kDrawSelectionID)->setValue(kCMTimeZero, 1);
        document->getDocument()->postNotification(0x8);
        settle();
        ASSERT_EQ(control->selectionRange().size(), 5u) << "the canvas drew a quad per glyph";
        for (const TXSequenceOSC::Quad& q : control->selectionRange()) {
            EXPECT_EQ(q.alpha, 0.0f);
        }
        const ui::Image withRange = shot("sequence-selection-range.png");
        EXPECT_LT(canvasDifference(withPath, withRange), 50) << "see-through quads";
        sequence->getParameter(TXSequenceBehavior::kDrawSelectionID)->setValue(kCMTimeZero, 0);
        document->getDocument()->postNotification(0x8);
        settle();
    }
    sequence->getParameter(TXSequenceBehavior::kSequencingID)->setValue(kCMTimeZero, TXSequenceBehavior::kTo);
    document->getDocument()->postNotification(0x8);
    settle();
    ASSERT_NE(pathControl(), nullptr) << "the control stays";
    const ui::Image withoutPath = shot("sequence-motion-path-to.png");
    // The path's line runs from the glyph to the key at (200, 100): the
    // canvas shows it in custom sequencing only.
    EXPECT_GT(canvasDifference(withPath, withoutPath), 100) << "no path outside custom sequencing";

    // Halfway through the sweep to the target some glyphs stand partly in
    // it: their boxes show at influence × "Selection Color" (0.35 at most),
    // blended, so no canvas pixel goes more than 0.35 of the way to white.
    {
        TXSequenceOSC* control = nullptr;
        for (HKOnScreenControl* c : viewer->onScreenControls())
            if (auto* s = dynamic_cast<TXSequenceOSC*>(c))
                control = s;
        ASSERT_NE(control, nullptr);
        controller->mainCanvasModule()->setCurrentTime(CMTimeMake(150, 30));
        for (int i = 0; i < 3; ++i)
            settle();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
        const ui::Image bare = shot("sequence-halfway.png");
        sequence->getParameter(TXSequenceBehavior::kDrawSelectionID)->setValue(kCMTimeZero, 1);
        document->getDocument()->postNotification(0x8);
        for (int i = 0; i < 3; ++i)
            settle();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
        const ui::Image ranged = shot("sequence-halfway-range.png");
        ASSERT_EQ(control->selectionRange().size(), 5u);
        int partly = 0;
        for (const TXSequenceOSC::Quad& q : control->selectionRange()) {
            EXPECT_LE(q.alpha, 0.35f + 1e-6f);
            partly += q.alpha > 0.01f && q.alpha < 0.35f;
        }
        EXPECT_GT(partly, 0) << "some glyph partly in the sweep";
        EXPECT_GT(canvasDifference(bare, ranged), 100) << "the boxes are on the screen";
        int most = 0;
        for (int y = 0; y < bare.pixelHeight(); ++y)
            for (int x = 0; x < bare.pixelWidth(); ++x)
                for (int c = 0; c < 3; ++c)
                    most = std::max(most, int(ranged.row(y)[4 * x + c]) - int(bare.row(y)[4 * x + c]));
        EXPECT_LE(most, int(std::ceil(0.35 * 255)) + 2) << "see-through, never an opaque white box";
        sequence->getParameter(TXSequenceBehavior::kDrawSelectionID)->setValue(kCMTimeZero, 0);
        document->getDocument()->postNotification(0x8);
        settle();

        // A drag that makes a channel a parameter of the behaviour holds the
        // window's canvas controls until the release.
        QVCanvasModule* canvas = controller->mainCanvasModule();
        QVChannelBase* rotation = sequence->getSequenceChannels().findChannel(TXSequenceChannels::kRotationID, 0, 0);
        ASSERT_NE(rotation, nullptr);
        ASSERT_TRUE(rotation->testFlag(kQVChannelFlagHidden)) << "not a parameter yet";
        ASSERT_FALSE(canvas->inhibitOSCUpdate());
        control->rotationWillChange();
        EXPECT_FALSE(rotation->testFlag(kQVChannelFlagHidden));
        EXPECT_TRUE(canvas->inhibitOSCUpdate()) << "held during the drag";
        ui::Event up;
        up.type = ui::EventType::leftMouseUp;
        control->mouseUp(up);
        EXPECT_FALSE(canvas->inhibitOSCUpdate()) << "the release lets the canvas rebuild its controls";
        settle();
    }
}

// In the glyph mode one click on a text layer that is not selected selects
// the layer and picks the glyph under the pointer: the canvas then shows the
// glyph control framing that glyph.
TEST_F(GlyphControlWindowTest, InTheGlyphModeOneClickOnAnUnselectedTitlePicksTheGlyphUnderThePointer)
{
    TXTextInput* layer = TXTextInput::create(KWString("Glyphs"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(100);
    scene->selectObject(layer, false, false);
    document->getDocument()->postNotification(0x30);
    settle();
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    viewer->setCurrentOSCClass(TXGlyphOSC::getClassID());
    viewer->setOSCState(viewer->getOSCState() | 4u);
    viewer->updateOnScreenControls();
    settle();
    TXGlyphOSC* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* g = dynamic_cast<TXGlyphOSC*>(c))
            control = g;
    ASSERT_NE(control, nullptr);
    // The fourth glyph's middle in view pixels, found while the control is there.
    QVRenderState state = viewer->renderState() ? *viewer->renderState() : QVRenderState(kCMTimeZero);
    layer->doLayout(state);
    const std::shared_ptr<TXTextObject> fourth = layer->getTextObjectWithIndex(3);
    ASSERT_NE(fourth, nullptr);
    const KWRect<double>& b = fourth->getTypographicBounds();
    KWMatrix44Tmpl<double> m;
    control->getTransformMatrix(m, *fourth, QVRenderParams(state), true);
    const double gx = b.x + b.width / 2, gy = b.y + b.height * 0.4;
    const double w = m(3, 0) * gx + m(3, 1) * gy + m(3, 3);
    const KWVector2<float> film(static_cast<float>((m(0, 0) * gx + m(0, 1) * gy + m(0, 3)) / w),
                                static_cast<float>((m(1, 0) * gx + m(1, 1) * gy + m(1, 3)) / w));
    const QPoint at = windowPointOf(*viewer, viewer->filmToViewCoords(film));

    // Nothing selected: no glyph control on the canvas.
    scene->clearSelection();
    layer->clearGlyphSelection();
    document->getDocument()->postNotification(0x20);
    settle();
    viewer->updateOnScreenControls();
    for (HKOnScreenControl* c : viewer->onScreenControls())
        ASSERT_EQ(dynamic_cast<TXGlyphOSC*>(c), nullptr);
    double x0 = 0, y0 = 0;
    layer->getTranslation(&x0, &y0, kCMTimeZero);

    QMouseEvent hover(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    shot("glyph-mode-click.png");
    EXPECT_TRUE(layer->isSelected());
    EXPECT_EQ(layer->getGlyphSelection(), (std::vector<std::uint32_t>{3}));
    control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* g = dynamic_cast<TXGlyphOSC*>(c))
            control = g;
    EXPECT_NE(control, nullptr) << "the click made the glyph control";
    double x1 = 0, y1 = 0;
    layer->getTranslation(&x1, &y1, kCMTimeZero);
    EXPECT_EQ(x1, x0);
    EXPECT_EQ(y1, y0);
}

// In the face four-corner mode, a click picks the third glyph and a drag
// of its frame's bottom-right handle in the window moves the glyph's
// bottom-right corner by the drag on the film, that glyph alone, in one
// undo step that Edit ▸ Undo takes back.
TEST_F(GlyphControlWindowTest, InTheFaceFourCornerModeTheCornerHandleWarpsTheGlyph)
{
    TXTextInput* layer = TXTextInput::create(KWString("Glyphs"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(100);
    scene->getSettings().setGlyphOSCMode(TXGlyphOSC::kFourCornerFace);
    scene->selectObject(layer, false, false);
    document->getDocument()->postNotification(0x30);
    settle();
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    viewer->setCurrentOSCClass(TXGlyphOSC::getClassID());
    viewer->setOSCState(viewer->getOSCState() | 4u);
    viewer->updateOnScreenControls();
    settle();
    const auto findControl = [&]() -> TXGlyphOSC* {
        for (HKOnScreenControl* c : viewer->onScreenControls())
            if (auto* g = dynamic_cast<TXGlyphOSC*>(c))
                return g;
        return nullptr;
    };
    TXGlyphOSC* control = findControl();
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->getOSCMode(), TXGlyphOSC::kFourCornerFace);
    QVRenderState state = viewer->renderState() ? *viewer->renderState() : QVRenderState(kCMTimeZero);
    layer->doLayout(state);
    const std::shared_ptr<TXTextObject> third = layer->getTextObjectWithIndex(2);
    ASSERT_NE(third, nullptr);
    const KWRect<double>& b = third->getTypographicBounds();
    KWMatrix44Tmpl<double> m;
    control->getTransformMatrix(m, *third, QVRenderParams(state), true);
    const double gx = b.x + b.width / 2, gy = b.y + b.height * 0.4;
    const double w = m(3, 0) * gx + m(3, 1) * gy + m(3, 3);
    const KWVector2<float> film(static_cast<float>((m(0, 0) * gx + m(0, 1) * gy + m(0, 3)) / w),
                                static_cast<float>((m(1, 0) * gx + m(1, 1) * gy + m(1, 3)) / w));
    const QPoint on = windowPointOf(*viewer, viewer->filmToViewCoords(film));
    QMouseEvent hover(QEvent::MouseMove, QPointF(on), QPointF(widget->mapToGlobal(on)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, on);
    settle();
    ASSERT_EQ(layer->getGlyphSelection(), (std::vector<std::uint32_t>{2}));
    control = findControl();
    ASSERT_NE(control, nullptr);
    ASSERT_GE(control->handlePoints().size(), 8u) << "the canvas drew the frame's handles";
    shot("glyph-four-corner-picked.png");
    rt::UndoManager& undoManager = *document->getDocument()->getUndoManager();
    undoManager.removeAllActions();

    const KWVector2<double> handle = control->handlePoints().at(TXGlyphOSC::kBottomRight - 1);
    const float scale = static_cast<float>(viewer->backingScale() > 0 ? viewer->backingScale() : 1.0);
    const KWVector2<float> grip(static_cast<float>(handle.x), static_cast<float>(handle.y));
    const KWVector2<float> to(grip.x + 40 * scale, grip.y - 30 * scale);
    const KWVector2<float> filmFrom = viewer->viewToFilmCoords(grip), filmTo = viewer->viewToFilmCoords(to);
    drag(windowPointOf(*viewer, grip), windowPointOf(*viewer, to));
    undoManager.closeEventGroup();
    settle();
    shot("glyph-four-corner-warped.png");

    const auto cornerOf = [&](unsigned glyph, std::uint32_t i) {
        layer->doLayout(QVRenderState(kCMTimeZero));
        double x = 0, y = 0;
        layer->getTextObjectWithIndex(glyph)->styleRun->style->getFourCornerChannel(TXTextStyle::kFace).getCorner(
            i, kCMTimeZero, x, y);
        return KWVector2<double>(x, y);
    };
    const KWVector2<double> moved = cornerOf(2, 1);
    EXPECT_NEAR(moved.x, filmTo.x - filmFrom.x, 1.5);
    EXPECT_NEAR(moved.y, filmTo.y - filmFrom.y, 1.5);
    EXPECT_GT(moved.x, 5.0) << "the corner went right";
    EXPECT_EQ(cornerOf(2, 0).x, 0.0);
    EXPECT_EQ(cornerOf(3, 1).x, 0.0) << "the next glyph keeps its corners";
    EXPECT_EQ(undoManager.undoCount(), 1u) << "the drag is one undo step";
    undo();
    EXPECT_EQ(cornerOf(2, 1).x, 0.0);
    scene->getSettings().setGlyphOSCMode(TXGlyphOSC::kTransform);
}

// In the glow mode, a click picks the third glyph and dragging it in the
// window moves that glyph's glow by the drag on the film, switching its glow
// on, in one undo step that Edit ▸ Undo takes back; the glyph itself and
// the other glyphs' glows stay where they were.
TEST_F(GlyphControlWindowTest, InTheGlowModeDraggingAGlyphMovesItsGlow)
{
    TXTextInput* layer = TXTextInput::create(KWString("Glyphs"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(100);
    layer->getStyleList().front()->getAttributeFolder(TXTextStyle::kGlow)->enable(false, false);
    scene->getSettings().setGlyphOSCMode(TXGlyphOSC::kFourCornerGlow);
    scene->selectObject(layer, false, false);
    document->getDocument()->postNotification(0x30);
    settle();
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    viewer->setCurrentOSCClass(TXGlyphOSC::getClassID());
    viewer->setOSCState(viewer->getOSCState() | 4u);
    viewer->updateOnScreenControls();
    settle();
    const auto findControl = [&]() -> TXGlyphOSC* {
        for (HKOnScreenControl* c : viewer->onScreenControls())
            if (auto* g = dynamic_cast<TXGlyphOSC*>(c))
                return g;
        return nullptr;
    };
    TXGlyphOSC* control = findControl();
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->getOSCMode(), TXGlyphOSC::kFourCornerGlow);
    QVRenderState state = viewer->renderState() ? *viewer->renderState() : QVRenderState(kCMTimeZero);
    layer->doLayout(state);
    const std::shared_ptr<TXTextObject> third = layer->getTextObjectWithIndex(2);
    ASSERT_NE(third, nullptr);
    const KWRect<double>& b = third->getTypographicBounds();
    KWMatrix44Tmpl<double> m;
    control->getTransformMatrix(m, *third, QVRenderParams(state), true);
    const double gx = b.x + b.width / 2, gy = b.y + b.height * 0.4;
    const double w = m(3, 0) * gx + m(3, 1) * gy + m(3, 3);
    const KWVector2<float> film(static_cast<float>((m(0, 0) * gx + m(0, 1) * gy + m(0, 3)) / w),
                                static_cast<float>((m(1, 0) * gx + m(1, 1) * gy + m(1, 3)) / w));
    const KWVector2<float> pixel = viewer->filmToViewCoords(film);
    const QPoint on = windowPointOf(*viewer, pixel);
    QMouseEvent hover(QEvent::MouseMove, QPointF(on), QPointF(widget->mapToGlobal(on)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, on);
    settle();
    ASSERT_EQ(layer->getGlyphSelection(), (std::vector<std::uint32_t>{2}));
    rt::UndoManager& undoManager = *document->getDocument()->getUndoManager();
    undoManager.removeAllActions();

    const float scale = static_cast<float>(viewer->backingScale() > 0 ? viewer->backingScale() : 1.0);
    const KWVector2<float> to(pixel.x + 40 * scale, pixel.y + 30 * scale);
    const KWVector2<float> filmFrom = viewer->viewToFilmCoords(pixel), filmTo = viewer->viewToFilmCoords(to);
    drag(on, windowPointOf(*viewer, to));
    undoManager.closeEventGroup();
    settle();
    shot("glyph-glow-moved.png");

    const auto glowOf = [&](unsigned glyph) {
        layer->doLayout(QVRenderState(kCMTimeZero));
        double x = 0, y = 0;
        layer->getTextObjectWithIndex(glyph)->styleRun->style->getGlowOffsetChannel().getValue(kCMTimeZero, x, y);
        return KWVector2<double>(x, y);
    };
    const auto glowShown = [&](unsigned glyph) {
        layer->doLayout(QVRenderState(kCMTimeZero));
        return layer->getTextObjectWithIndex(glyph)->styleRun->style->getAttributeFolder(TXTextStyle::kGlow)->isEnabled();
    };
    const KWVector2<double> before = glowOf(3);
    const KWVector2<double> moved = glowOf(2);
    EXPECT_NEAR(moved.x - before.x, filmTo.x - filmFrom.x, 1.5);
    EXPECT_NEAR(moved.y - before.y, filmTo.y - filmFrom.y, 1.5);
    EXPECT_GT(moved.x - before.x, 5.0) << "the glow went right";
    EXPECT_TRUE(glowShown(2)) << "moving the glow shows it";
    EXPECT_FALSE(glowShown(3));
    EXPECT_EQ(offsetOf(*layer, 2), KWVector3<double>(0, 0, 0)) << "the glyph itself stays";
    EXPECT_EQ(undoManager.undoCount(), 1u) << "the drag is one undo step";
    undo();
    EXPECT_EQ(glowOf(2).x, before.x);
    EXPECT_EQ(glowOf(2).y, before.y);
    EXPECT_FALSE(glowShown(2));
    scene->getSettings().setGlyphOSCMode(TXGlyphOSC::kTransform);
}

// The focused glyph's motion path on the screen, in its brush's colours:
// the red line (solid) over its wider dark shadow, which lets the canvas
// through: a shadow pixel is the canvas under it darkened by the shadow's
// black at its opacity, and no pixel of the path is the kit's grey.
// The grabs are written to PLEXA_UI_SCREENSHOTS as
// glyph-motion-path-idle.png and glyph-motion-path-shown.png.
TEST_F(GlyphControlWindowTest, TheFocusedGlyphsPathIsSeeThroughOverTheCanvas)
{
    TXTextInput* layer = TXTextInput::create(KWString("Glyphs"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(100);
    QVChannelPosition3D& shared = layer->getStyleList().front()->getOffsetChannel();
    const CMTime two = CMTimeMake(2, 1);
    shared.getX().addKeypointAt(kCMTimeZero);
    shared.getY().addKeypointAt(kCMTimeZero);
    shared.getX().setValueAndIgnoreRecordOption(two, 200.0, true);
    shared.getY().setValueAndIgnoreRecordOption(two, 100.0, true);
    scene->selectObject(layer, false, false);
    document->getDocument()->postNotification(0x30);
    settle();
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    viewer->setCurrentOSCClass(TXGlyphOSC::getClassID());
    viewer->setOSCState(viewer->getOSCState() | 4u);
    ASSERT_NE(viewer->getViewerState(), nullptr);
    layer->clearGlyphSelection();
    layer->addToGlyphSelection(2);
    layer->setFocusedGlyphSelection(2);
    const std::uint32_t options = viewer->getViewerState()->getOSCOptions() & ~8u;
    const auto show = [&](bool paths, const char* name) {
        // View ▸ Show Animation Path, as the canvas's options set it.
        viewer->getViewerState()->setOSCOptions(paths ? options | 8u : options);
        viewer->updateOnScreenControls();
        settle();
        viewer->postRedisplay(false);
        settle();
        widget->repaint();
        ui::qt::processEvents();
        return shot(name);
    };
    const ui::Image idle = show(false, "glyph-motion-path-idle.png");
    const ui::Image shown = show(true, "glyph-motion-path-shown.png");
    TXGlyphMotionPathOnScreenControl* paths = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* p = dynamic_cast<TXGlyphMotionPathOnScreenControl*>(c))
            paths = p;
    ASSERT_NE(paths, nullptr) << "the glyph mode shows the selected glyph's motion path";
    ASSERT_EQ(paths->paths().size(), 1u);
    const std::vector<KWVector3<double>>& keys = paths->paths()[0]->keyframePoints();
    ASSERT_EQ(keys.size(), 2u);
    // Three quarters of the way to the second key: over the canvas, clear of
    // the glyph and its control.
    const KWVector3<double> film = keys[0] + (keys[1] - keys[0]) * 0.75;
    const QPoint on = windowPointOf(
        *viewer, viewer->filmToViewCoords(KWVector2<float>(static_cast<float>(film.x), static_cast<float>(film.y))));
    const double scale = static_cast<double>(shown.pixelWidth()) / window->frame().width();
    const auto pixel = [&](const ui::Image& image, const QPoint& p) {
        const int x = static_cast<int>(std::lround(p.x() * scale)), y = static_cast<int>(std::lround(p.y() * scale));
        const std::uint8_t* q = image.row(y) + 4 * x;
        return std::array<int, 3>{q[0], q[1], q[2]};
    };
    const HKColor red = HKColorNamed("playerOSCRed"), shadow = HKColorNamed("playerOSCKeyframePathShadow");
    ASSERT_TRUE(red.set && shadow.set);
    const float redRGB[3] = {red.r, red.g, red.b}, shadowRGB[3] = {shadow.r, shadow.g, shadow.b};
    const int grey = static_cast<int>(std::lround(0.85 * 255));
    int covered = 0, reds = 0, shadows = 0, greys = 0;
    for (int dy = -5; dy <= 5; ++dy) {
        const QPoint at = on + QPoint(0, dy);
        const std::array<int, 3> d = pixel(shown, at), under = pixel(idle, at);
        if (std::abs(d[0] - under[0]) + std::abs(d[1] - under[1]) + std::abs(d[2] - under[2]) <= 12)
            continue;
        ++covered;
        // Each strip blended over the canvas at its colour's opacity.
        const auto blended = [&](const float* rgb, float alpha) {
            bool near = true;
            for (int c = 0; c < 3; ++c)
                near = near && std::abs(d[c] - (alpha * rgb[c] * 255 + (1 - alpha) * under[c])) <= 6;
            return near;
        };
        reds += blended(redRGB, red.a);
        shadows += blended(shadowRGB, shadow.a);
        greys += std::abs(d[0] - grey) <= 30 && std::abs(d[1] - grey) <= 30 && std::abs(d[2] - grey) <= 30;
    }
    EXPECT_GE(covered, 2) << "the path crosses the column at " << on.x() << ", " << on.y();
    EXPECT_GE(reds, 1) << "the focused path's line in the brush's red";
    EXPECT_GE(shadows, 1) << "its shadow: the canvas darkened by the shadow's black at its opacity";
    EXPECT_EQ(greys, 0) << "no pixel of the focused path in the kit's grey";
}

// Text on a wave, edited with the text tool in the real window: the path
// control joins the wave's two ends with a dotted line in the kit's stroke
// colour at 0.9, which shows on the screen mixed with the canvas under it,
// not in the solid colour. The grabs are written to PLEXA_UI_SCREENSHOTS as
// text-path-wave-idle.png and text-path-wave-window.png.
TEST_F(GlyphControlWindowTest, TheTextPathControlsDottedLineIsSeeThroughOverTheCanvas)
{
    TXTextInput* layer = TXTextInput::create(KWString("Wave"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("Hello"));
    layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(40);
    layer->setLayoutMethod(2);
    layer->setPathShape(4);
    // Above the sample's pictures, over the scene's own background.
    const double y = 120;
    for (const auto& [id, x] : {std::pair{TXTextLayout::kWaveStartID, -200.0}, std::pair{TXTextLayout::kWaveEndID, 200.0}}) {
        auto* end = dynamic_cast<QVChannel2D*>(layer->getObjectFolder().getDescendant(id));
        ASSERT_NE(end, nullptr);
        end->setValue(kCMTimeZero, x, y);
    }
    auto* amplitude = dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(TXTextLayout::kWaveAmplitudeID));
    ASSERT_NE(amplitude, nullptr);
    amplitude->setValue(kCMTimeZero, 15.0);
    layer->invalidateLayout();
    document->getDocument()->postNotification(0x30);
    settle();
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    const auto grab = [&](const char* name) {
        viewer->postRedisplay(false);
        settle();
        widget->repaint();
        ui::qt::processEvents();
        return shot(name);
    };
    const ui::Image idle = grab("text-path-wave-idle.png");
    controller->mainCanvasModule()->setCurrentToolID(TXTextTool::kClassID, nullptr, true);
    auto* tool = dynamic_cast<TXTextTool*>(viewer->currentTool());
    ASSERT_NE(tool, nullptr);
    tool->doubleClick(layer);
    viewer->updateOnScreenControls();
    settle();
    TXTextPathOSC* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* p = dynamic_cast<TXTextPathOSC*>(c))
            control = p;
    ASSERT_NE(control, nullptr) << "the text tool shows the path control of text on a path";
    const ui::Image shown = grab("text-path-wave-window.png");

    const double scale = static_cast<double>(shown.pixelWidth()) / window->frame().width();
    const auto pixel = [&](const ui::Image& image, const QPoint& p) {
        const int px = static_cast<int>(std::lround(p.x() * scale)), py = static_cast<int>(std::lround(p.y() * scale));
        const std::uint8_t* q = image.row(py) + 4 * px;
        return std::array<int, 3>{q[0], q[1], q[2]};
    };
    const std::array<int, 3> stroke{static_cast<int>(std::lround(0.55 * 255)), static_cast<int>(std::lround(0.7 * 255)),
                                    static_cast<int>(std::lround(0.95 * 255))};
    // Along the line's right half (the glyphs sit on its left), on the
    // rows about it: pixels the control changed.
    const auto windowAt = [&](double fx, double fy) {
        return windowPointOf(*viewer,
                             viewer->filmToViewCoords(KWVector2<float>(static_cast<float>(fx), static_cast<float>(fy))));
    };
    int mixed = 0, solid = 0;
    for (double fx = 20; fx <= 190; fx += 1)
        for (int dy = -1; dy <= 1; ++dy) {
            const QPoint at = windowAt(fx, y) + QPoint(0, dy);
            const std::array<int, 3> d = pixel(shown, at), under = pixel(idle, at);
            if (std::abs(d[0] - under[0]) + std::abs(d[1] - under[1]) + std::abs(d[2] - under[2]) <= 12)
                continue;
            bool mix = true, same = true;
            for (int c = 0; c < 3; ++c) {
                mix = mix && std::abs(d[c] - (0.9 * stroke[c] + 0.1 * under[c])) <= 6;
                same = same && std::abs(d[c] - stroke[c]) <= 3;
            }
            mixed += mix;
            solid += same;
        }
    EXPECT_GE(mixed, 20) << "the dashes are 0.9 of the stroke colour over the canvas";
    EXPECT_EQ(solid, 0) << "no dash pixel in the solid stroke colour";
}

// In the glyph mode with the third glyph selected and its offset keyed at
// 0 s and 2 s, the canvas shows that glyph's motion path; a right click on
// the path's second key in the window offers the path's seven actions, and
// choosing Lock Point locks that key on the glyph's own offset (its run
// split off first); Edit > Undo takes the split and the lock back at once.
TEST_F(GlyphControlWindowTest, ARightClickOnAGlyphsPathKeyOffersThePathActionsAndLockPointLocksIt)
{
    TXTextInput* layer = TXTextInput::create(KWString("Glyphs"), 0);
    scene->addRootNode(layer);
    layer->setText(kCMTimeZero, KWString("HOUSE"));
    layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(100);
    QVChannelPosition3D& shared = layer->getStyleList().front()->getOffsetChannel();
    const CMTime two = CMTimeMake(2, 1);
    shared.getX().addKeypointAt(kCMTimeZero);
    shared.getY().addKeypointAt(kCMTimeZero);
    shared.getX().setValueAndIgnoreRecordOption(two, 200.0, true);
    shared.getY().setValueAndIgnoreRecordOption(two, 100.0, true);
    scene->selectObject(layer, false, false);
    document->getDocument()->postNotification(0x30);
    settle();
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    viewer->setCurrentOSCClass(TXGlyphOSC::getClassID());
    viewer->setOSCState(viewer->getOSCState() | 4u);
    // View ▸ Show Animation Path, as the canvas's options set it.
    ASSERT_NE(viewer->getViewerState(), nullptr);
    const std::uint32_t options = viewer->getViewerState()->getOSCOptions();
    viewer->getViewerState()->setOSCOptions(options | 8u);
    layer->clearGlyphSelection();
    layer->addToGlyphSelection(2);
    layer->setFocusedGlyphSelection(2);
    viewer->updateOnScreenControls();
    settle();
    TXGlyphMotionPathOnScreenControl* paths = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* p = dynamic_cast<TXGlyphMotionPathOnScreenControl*>(c))
            paths = p;
    ASSERT_NE(paths, nullptr) << "the glyph mode shows the selected glyph's motion path";
    ASSERT_EQ(paths->paths().size(), 1u);
    viewer->postRedisplay(false);
    settle();
    shot("glyph-motion-path.png");
    const std::vector<KWVector3<double>>& keys = paths->paths()[0]->keyframePoints();
    ASSERT_EQ(keys.size(), 2u) << "the path was drawn with its two keys";
    rt::UndoManager& undoManager = *document->getDocument()->getUndoManager();
    undoManager.removeAllActions();

    std::shared_ptr<ui::Menu> shown;
    viewer->setMenuPresenter([&](const std::shared_ptr<ui::Menu>& menu, const ui::Event&) { shown = menu; });
    const QPoint at = windowPointOf(
        *viewer, viewer->filmToViewCoords(KWVector2<float>(static_cast<float>(keys[1].x), static_cast<float>(keys[1].y))));
    QMouseEvent hover(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, at);
    settle();
    viewer->setMenuPresenter({});
    ASSERT_NE(shown, nullptr) << "the right click opened the path's menu";
    std::vector<std::string> commands;
    for (const auto& item : shown->items())
        commands.push_back(item->submenu() ? "submenu" : item->command());
    EXPECT_EQ(commands, (std::vector<std::string>{"menuAdd:", "menuDelete:", "submenu", "menuLock:", "menuDisable:",
                                                  "menuBreakTangent:", "menuAlignTangents:"}));
    ui::MenuItem* lock = nullptr;
    for (const auto& item : shown->items())
        if (item->command() == "menuLock:")
            lock = item.get();
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->isEnabled());
    EXPECT_TRUE(application->sendAction(lock->command(), lock->target(), lock));
    undoManager.closeEventGroup();
    settle();
    layer->doLayout(QVRenderState(kCMTimeZero));
    QVChannelPosition3D& own = layer->getTextObjectWithIndex(2)->styleRun->style->getOffsetChannel();
    ASSERT_NE(&own, &shared) << "the glyph has a run of its own";
    QVKeyframe key;
    ASSERT_TRUE(own.getX().getCurve()->getKeyframeAt(two, key));
    EXPECT_TRUE(key.locked);
    ASSERT_TRUE(shared.getX().getCurve()->getKeyframeAt(two, key));
    EXPECT_FALSE(key.locked) << "the other glyphs' key is untouched";
    EXPECT_EQ(undoManager.undoCount(), 1u) << "the click's split and the lock: one step";
    undo();
    layer->doLayout(QVRenderState(kCMTimeZero));
    EXPECT_EQ(layer->getStyleRuns().size(), 1u) << "Edit > Undo joins the runs again";
    EXPECT_EQ(&layer->getTextObjectWithIndex(2)->styleRun->style->getOffsetChannel(), &shared);
}

} // namespace glyphcontrolwindow_test
