// The glyph tool HUD on a "HOUSE" layer of the text tool's viewer: its scrub
// buttons move, turn and scale the selected glyphs' own styles, one undo
// step per drag (the style runs the press splits included), with the Z
// button's dead zone, Command's axis lock and move-and-scale; the HUD loses
// its mode pop-up on 3D text and offers only the four-corner modes the
// focused glyph's style does not link to its face.

#include "TextToolFixture.h"

#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/UI/QVAutoTextInspectorController.h>
#include <Letterloom/UI/TXGlyphToolHUDController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>
#include <widgetry/WGPopUpButton.h>

#include <ui/Menu.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace txglyphtoolhud_test {

class TXGlyphToolHUDTest : public texttooltest::TextToolFixture {
protected:
    void SetUp() override
    {
        TextToolFixture::SetUp();
        click(0, 0);
        type("HOUSE");
        layer = tool->text();
        ASSERT_NE(layer, nullptr);
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer->getStyleList().front()->setSize(100);
        layer->doLayout(QVRenderState(kCMTimeZero));
        ASSERT_EQ(layer->getTextObjects().size(), 5u);
        endEvent();
        undo().removeAllActions();
        scope = QVPreferenceManager::Instance()->getTransformScope();
        QVPreferenceManager::Instance()->setTransformScope(1);
        select({2}, 2);
        hud = std::make_unique<TXGlyphToolHUDController>(&layer->getStyleList().front()->getOffsetChannel(), layer,
                                                         &context);
    }
    void TearDown() override
    {
        hud.reset();
        QVPreferenceManager::Instance()->setTransformScope(scope);
        TextToolFixture::TearDown();
    }
    void select(const std::vector<std::uint32_t>& offsets, std::uint32_t focused)
    {
        layer->clearGlyphSelection();
        for (std::uint32_t o : offsets)
            layer->addToGlyphSelection(o);
        layer->setFocusedGlyphSelection(focused);
    }
    std::shared_ptr<TXTextStyle> styleOf(unsigned i)
    {
        layer->doLayout(QVRenderState(kCMTimeZero));
        return layer->getTextObjectWithIndex(i)->styleRun->style;
    }
    KWVector3<double> offsetOf(unsigned i)
    {
        KWVector3<double> v;
        styleOf(i)->getOffsetChannel().getValue(kCMTimeZero, v.x, v.y, v.z);
        return v;
    }
    KWVector3<double> scaleOf(unsigned i)
    {
        KWVector3<double> v;
        styleOf(i)->getScaleChannel().getValue(kCMTimeZero, v.x, v.y, v.z);
        return v;
    }
    /// The coarse step of a channel: one displayed unit.
    static double coarse(const QVChannel& c)
    {
        const QVChannelInfo* info = c.getInfo();
        return info && info->getDisplayScale() != 0 ? 1 / info->getDisplayScale() : 1;
    }
    static ui::Event mouse(ui::EventType type, double x, double y, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = ui::Point{x, y};
        e.modifierFlags = flags;
        return e;
    }
    /// Press at (0, 0), then one drag event at each point, then release.
    static void drag(QVTransform3DHUDButton& b, const std::vector<ui::Point>& points, ui::ModifierFlags flags = 0)
    {
        b.mouseDown(mouse(ui::EventType::leftMouseDown, 0, 0, flags));
        for (const ui::Point& p : points)
            b.mouseDragged(mouse(ui::EventType::leftMouseDragged, p.x, p.y, flags));
        b.mouseUp(mouse(ui::EventType::leftMouseUp, points.back().x, points.back().y, flags));
    }

    TXTextInput* layer = nullptr;
    YNBuildContext context{true, KWString("org.plexa.Talvex")};
    std::unique_ptr<TXGlyphToolHUDController> hud;
    unsigned scope = 0;
};

TEST_F(TXGlyphToolHUDTest, TheNibGivesFiveButtonsTheirImagesAndThePopUpsTheStoredChoices)
{
    ASSERT_NE(hud->view(), nullptr);
    ASSERT_NE(hud->_zTransButton, nullptr);
    EXPECT_EQ(hud->_zTransButton->shownImage(), "M_HUD_3DTransformScrubber-MoveZ_Normal");
    EXPECT_EQ(hud->_rotButton->shownImage(), "M_HUD_3DTransformScrubber-RotateXY_Normal");
    EXPECT_EQ(hud->_zTransButton->txController(), hud.get());
    EXPECT_EQ(hud->_axesPopUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(hud->nodeList().size(), 1u);
    // A change of the control's modifier flags swaps every button's images.
    hud->transformOSCFlagsChanged();
    EXPECT_EQ(hud->_zTransButton->shownImage(), "M_HUD_3DTransformScrubber-MoveZAndScale_Normal");
    EXPECT_EQ(hud->_rotButton->shownImage(), "M_HUD_3DTransformScrubber-RotateZ_Normal");
    EXPECT_EQ(hud->_xyTransButton->shownImage(), "M_HUD_3DTransformScrubber-MoveXY_Normal");
    // New HUDs open on the stored axes.
    QVPreferenceManager::Instance()->setTransformScope(2);
    TXGlyphToolHUDController other(&layer->getStyleList().front()->getOffsetChannel(), layer, &context);
    EXPECT_EQ(other._axesPopUp->indexOfSelectedItem(), 2);
}

// The Z button does nothing within 5 points of the press; beyond, a mostly
// vertical drag moves toward positive Z downward in the button, a mostly
// horizontal one toward negative Z to the right. One drag, one undo step,
// which also joins the style runs the press split.
TEST_F(TXGlyphToolHUDTest, TheZButtonHasADeadZoneAndADragIsOneUndoStepThatJoinsTheRuns)
{
    // The button moves in depth against the canvas's camera: an orthographic one here.
    hud->setCameraProvider([](QVTransform3DHUDCamera& c) {
        c = QVTransform3DHUDCamera();
        return true;
    });
    const std::size_t runs = layer->getStyleRuns().size();
    const double f = coarse(styleOf(2)->getOffsetChannel().getZ());
    TXZTranslate3DHUDButton& z = *hud->_zTransButton;
    z.mouseDown(mouse(ui::EventType::leftMouseDown, 0, 0));
    EXPECT_GT(layer->getStyleRuns().size(), runs);
    z.mouseDragged(mouse(ui::EventType::leftMouseDragged, 3, -4));
    z.mouseDragged(mouse(ui::EventType::leftMouseDragged, -5, 5));
    EXPECT_EQ(offsetOf(2), KWVector3<double>(0, 0, 0));
    z.mouseDragged(mouse(ui::EventType::leftMouseDragged, 1, 10));
    EXPECT_NEAR(offsetOf(2).z, 10 * f, 1e-9);
    z.mouseUp(mouse(ui::EventType::leftMouseUp, 1, 10));
    endEvent();
    for (unsigned i : {0u, 1u, 3u, 4u})
        EXPECT_EQ(offsetOf(i), KWVector3<double>(0, 0, 0)) << i;
    ASSERT_EQ(undo().undoCount(), 1u);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString(KWString("Transform 3D HUD Undo Change")).toUTF8());
    undo().undo();
    EXPECT_EQ(layer->getStyleRuns().size(), runs);
    EXPECT_EQ(offsetOf(2), KWVector3<double>(0, 0, 0));

    drag(z, {{12, 0}});
    endEvent();
    EXPECT_NEAR(offsetOf(2).z, -12 * f, 1e-9);
}

TEST_F(TXGlyphToolHUDTest, CommandLocksTheFirstDominantAxis)
{
    const double f = coarse(styleOf(2)->getOffsetChannel().getZ());
    drag(*hud->_xyTransButton, {{6, 4}, {6, 13}}, ui::kCommandKeyMask);
    endEvent();
    EXPECT_NEAR(offsetOf(2).x, 6 * f, 1e-9);
    EXPECT_NEAR(offsetOf(2).y, 0, 1e-9);
    // Equal first magnitudes leave the axis open: both components apply.
    undo().undo();
    drag(*hud->_xyTransButton, {{4, -4}}, ui::kCommandKeyMask);
    endEvent();
    EXPECT_NEAR(offsetOf(2).x, 4 * f, 1e-9);
    EXPECT_NEAR(offsetOf(2).y, 4 * f, 1e-9);

    // The scale button: uniform without Command, the locked axis alone with it.
    const double s = coarse(styleOf(2)->getScaleChannel().getX());
    undo().undo();
    drag(*hud->_scaleButton, {{6, -4}});
    endEvent();
    EXPECT_NEAR(scaleOf(2).x, 1 + 0.6 * s, 1e-9);
    EXPECT_NEAR(scaleOf(2).y, 1 + 0.6 * s, 1e-9);
    undo().undo();
    drag(*hud->_scaleButton, {{6, -4}}, ui::kCommandKeyMask);
    endEvent();
    EXPECT_NEAR(scaleOf(2).x, 1 + 0.6 * s, 1e-9);
    EXPECT_NEAR(scaleOf(2).y, 1, 1e-9);
}

// With Command under a perspective camera the Z button moves in depth and
// scales by the ratio of the depths, so the glyph keeps its size on screen;
// under an orthographic one the move is a plain one.
TEST_F(TXGlyphToolHUDTest, MoveAndScaleKeepsTheScreenSizeUnderAPerspectiveCamera)
{
    QVTransform3DHUDCamera camera;
    camera.centreOfProjection = KWVector3<double>(0, 0, 1000);
    camera.angleOfView = 30;
    hud->setCameraProvider([&](QVTransform3DHUDCamera& c) {
        c = camera;
        return true;
    });
    const double f = coarse(styleOf(2)->getOffsetChannel().getZ());
    drag(*hud->_zTransButton, {{0, 20}}, ui::kCommandKeyMask);
    endEvent();
    const double d = 20 * f;
    EXPECT_NEAR(offsetOf(2).z, d, 1e-9);
    const double ratio = (0 + d - 1000) / (0 - 1000.0);
    EXPECT_NEAR(scaleOf(2).x, ratio, 1e-9);
    EXPECT_NEAR(scaleOf(2).y, ratio, 1e-9);
    EXPECT_NEAR(scaleOf(2).z, 1, 1e-9);

    undo().undo();
    camera.angleOfView = 0;
    drag(*hud->_zTransButton, {{0, 20}}, ui::kCommandKeyMask);
    endEvent();
    EXPECT_NEAR(offsetOf(2).z, d, 1e-9);
    EXPECT_EQ(scaleOf(2), KWVector3<double>(1, 1, 1));
}

// Two glyphs turned in world axes end the drag with the same rotation,
// however many events the drag has: each event applies only what its total
// adds to what was applied before.
TEST_F(TXGlyphToolHUDTest, RotatingTwoGlyphsInWorldAxesTurnsThemAlike)
{
    select({1, 3}, 1);
    drag(*hud->_rotButton, {{3, 1}, {7, 4}, {10, 9}});
    endEvent();
    const KWQuat<double> a = styleOf(1)->getRotation3DChannel().getValueAsQuatd(kCMTimeZero);
    const KWQuat<double> b = styleOf(3)->getRotation3DChannel().getValueAsQuatd(kCMTimeZero);
    EXPECT_NEAR(a.w, b.w, 1e-12);
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
    EXPECT_EQ(hud->_rotButton->storedRotation(), nullptr);
    undo().undo();
    drag(*hud->_rotButton, {{10, 9}});
    endEvent();
    const KWQuat<double> once = styleOf(1)->getRotation3DChannel().getValueAsQuatd(kCMTimeZero);
    EXPECT_NEAR(std::abs(once.w * a.w + once.x * a.x + once.y * a.y + once.z * a.z), 1, 1e-9);
    EXPECT_EQ(styleOf(2)->getRotation3DChannel().getValueAsQuatd(kCMTimeZero).w, 1);
}

// On 3D text the mode pop-up goes and the HUD is shorter by its height,
// once; flat again, it comes back. A mode whose corners are linked to the
// face cannot be chosen: the scene's mode falls back to the face's.
TEST_F(TXGlyphToolHUDTest, TheModePopUpIsForFlatTextAndOffersOnlyUnlinkedModes)
{
    const double height = hud->view()->frame().height();
    const double h = hud->_oscPopUp->frame().height();
    hud->update();
    EXPECT_FALSE(hud->_oscPopUp->isHidden());
    layer->didToggleIs3D(true, true);
    hud->update();
    hud->update();
    EXPECT_TRUE(hud->_oscPopUp->isHidden());
    EXPECT_TRUE(hud->_oscPopUpTextField->isHidden());
    EXPECT_DOUBLE_EQ(hud->view()->frame().height(), height - h);
    layer->didToggleIs3D(false, true);
    hud->update();
    EXPECT_FALSE(hud->_oscPopUp->isHidden());
    EXPECT_DOUBLE_EQ(hud->view()->frame().height(), height);

    scene()->getSettings().setGlyphOSCMode(4);
    hud->_oscPopUp->selectItemAtIndex(4);
    auto* link = dynamic_cast<QVChannel*>(TXChannelWithID(styleOf(2)->getRootChannel(),
                                                          TXTextStyle::kLinkDropShadowFourCornerID));
    ASSERT_NE(link, nullptr);
    link->setValue(kCMTimeZero, 1.0);
    hud->update();
    ASSERT_EQ(hud->_oscPopUp->numberOfItems(), 5);
    ASSERT_NE(hud->_oscPopUp->itemAtIndex(4), nullptr);
    EXPECT_FALSE(hud->_oscPopUp->itemAtIndex(4)->isEnabled());
    EXPECT_TRUE(hud->_oscPopUp->itemAtIndex(1)->isEnabled());
    EXPECT_EQ(hud->_oscPopUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(scene()->getSettings().getGlyphOSCMode(), 1u);
    hud->changeAxes(0);
    EXPECT_EQ(QVPreferenceManager::Instance()->getTransformScope(), 0u);
}

} // namespace txglyphtoolhud_test
