// The controls the text tool puts beside the edited layer: which ones each
// layout method gets, the paragraph overlays' fade, the ruler's spacing,
// marks and tab stops, the scroll bar's geometry, page clicks and drag, the
// search highlight's animation, and the paragraph box's handles; after an
// undo of typing, the inspector's rows and the search highlight read only
// live paragraphs and style runs.

#include "TextToolFixture.h"
#include "support/GLBlendChecks.h"
#include "support/GLRecorder.h"

#include <Letterloom/UI/TXParagraphOSC.h>
#include <Letterloom/UI/QVAutoTextFormatController.h>
#include <Letterloom/UI/QVTextInspectorController.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <rasterine/Context.h>
#include <reelbase/RBTextSearch.h>
#include <Letterloom/UI/QVAutoTextGeneratorController.h>
#include <Letterloom/UI/TXFileBrowseController.h>
#include <Letterloom/UI/TXSetCurrentTimeDateController.h>
#include <Letterloom/UI/TXNumberGeneratorPaneController.h>
#include <Letterloom/UI/TXNumberGeneratorFormatController.h>
#include <Letterloom/UI/TXTimeDateGeneratorFormatController.h>
#include <Letterloom/UI/TXTimeDateGeneratorPaneController.h>
#include <Letterloom/UI/TXTimecodeGeneratorFormatController.h>
#include <Letterloom/UI/TXTimecodeGeneratorPaneController.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelBool.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVFolderGroupController.h>
#include <Letterloom/UI/TXTextFromFileGeneratorPaneController.h>
#include <Letterloom/UI/TXTextGeneratorInspectorController.h>
#include <Letterloom/UI/TXUIComponentRegistration.h>
#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXTextFromFileGenerator.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <paneline/QVUIComponents.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <paneline/QVLabeledParamController.h>
#include <paramlink/QVChannelRef.h>
#include <runtime/Interaction.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGTextField.h>
#include <fstream>
#include <functional>
#include <Letterloom/UI/TXQFUndoInfo.h>
#include <Letterloom/UI/TXChanTimecodeController.h>
#include <Letterloom/UI/TXTimeDateController.h>
#include <Letterloom/UI/TimecodeBaseControler.h>
#include <Letterloom/UI/TXUseCurrentLocaleController.h>
#include <Letterloom/TXTimeDateGenerator.h>
#include <Letterloom/TXTimecodeGenerator.h>
#include <kernwell/KWTimecode.h>
#include <Letterloom/UI/TXRulersOverlay.h>
#include <Letterloom/UI/TXScrollBarsOverlay.h>
#include <Talvex/Viewer/QVTalvexAssetBundle.h>
#include <handlewick/HKMultiResTexture.h>
#include <array>
#include <limits>
#include <Letterloom/UI/TXScrollBarsOverlay.h>
#include <Letterloom/UI/TXSearchOverlay.h>
#include <Letterloom/UI/TXTextPathOSC.h>
#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXTextInput.h>

#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVChannelTimecode.h>
#include <reelbase/HostBridge.h>
#include <runtime/NotificationCenter.h>
#include <typeset/TSLocale.h>
#include <ui/Menu.h>
#include <widgetry/WGDatePicker.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBPlexaEffect.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <numbers>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace txtextcontrols_test {

class TXTextControlsTest : public texttooltest::TextToolFixture {
protected:
    /// A paragraph layer whose box spans the drag from (-300, 100) to (100, -100).
    TXTextInput* paragraphLayer()
    {
        drag(-300, 100, 100, -100);
        return tool->text();
    }
    template <class Control>
    Control* controlOf(std::vector<HKOnScreenControl*>& controls)
    {
        for (HKOnScreenControl* c : controls)
            if (auto* found = dynamic_cast<Control*>(c))
                return found;
        return nullptr;
    }
    /// The film point of ruler position p, `above` film units over the
    /// box's top edge: by default the middle of the strip, which stands 8
    /// view units off the box and is 20 thick (a film unit is a view point).
    ui::Event rulerEvent(ui::EventType type, TXTextInput& layer, double p, double above = 18.0, int clicks = 1)
    {
        KWRect<double> b;
        layer.getParagraphBounds(b);
        // The layer's object space differs from film space by its position.
        QVOSCObjectDelegate probe(layer.getRootChannel(), viewer.get(), viewer.get());
        double ox = 0, oy = 0, oz = 0;
        probe.projectPointToObject(&ox, &oy, &oz);
        return at(type, b.x + p - ox, b.y + b.height + above - oy, clicks);
    }
    /// The paragraph layer's rulers once "ab" is typed, faded in on a clock
    /// of the test's own: a press picks only what they draw, and they draw
    /// nothing while their fade stands at 0, which the wall clock would
    /// leave to chance. The clock is the wall's again when the test ends.
    TXRulersOverlay* typedRulers()
    {
        type("ab");
        std::vector<HKOnScreenControl*> controls;
        tool->updateOnScreenControls(controls);
        auto* ruler = controlOf<TXRulersOverlay>(controls);
        if (!ruler)
            return nullptr;
        TXParagraphOverlay::setClock([this] { return _fadeClock; });
        ruler->setAlphaOfElements();
        _fadeClock += 1.0;
        ruler->setAlphaOfElements();
        EXPECT_NEAR(ruler->globalAlpha(), 1.0f, 1e-6) << "the rulers faded in";
        return ruler;
    }
    void TearDown() override
    {
        TXParagraphOverlay::setClock(nullptr);
        texttooltest::TextToolFixture::TearDown();
    }
    double _fadeClock = 100.0;

    std::size_t undoSteps()
    {
        endEvent();
        return undo().undoCount();
    }
};

TEST_F(TXTextControlsTest, CompanionControlsFollowTheLayoutMethod)
{
    click(0, 0);
    struct Case {
        int method;
        bool paragraph, rulers, scrollBars, path = false;
    } cases[] = {{0, false, false, false}, {1, true, true, true}, {2, false, false, false, true},
                 {3, true, true, true},   {4, true, false, true}};
    for (const Case& c : cases) {
        tool->text()->setLayoutMethod(c.method);
        std::vector<HKOnScreenControl*> controls;
        ASSERT_TRUE(tool->updateOnScreenControls(controls));
        EXPECT_NE(controlOf<TXSearchOverlay>(controls), nullptr) << c.method;
        EXPECT_EQ(controlOf<TXParagraphOSC>(controls) != nullptr, c.paragraph) << c.method;
        EXPECT_EQ(controlOf<TXRulersOverlay>(controls) != nullptr, c.rulers) << c.method;
        EXPECT_EQ(controlOf<TXScrollBarsOverlay>(controls) != nullptr, c.scrollBars) << c.method;
        EXPECT_EQ(controlOf<TXTextPathOSC>(controls) != nullptr, c.path) << c.method;
        viewer->updateOnScreenControls();
    }
    EXPECT_FALSE(tool->textPathSelected());
}

TEST_F(TXTextControlsTest, TheOverlaysFadeInOverAQuarterSecond)
{
    TXTextInput* layer = paragraphLayer();
    ASSERT_NE(layer, nullptr);
    std::vector<HKOnScreenControl*> controls;
    tool->updateOnScreenControls(controls);
    auto* bars = controlOf<TXScrollBarsOverlay>(controls);
    ASSERT_NE(bars, nullptr);
    double clock = 100.0;
    TXParagraphOverlay::setClock([&] { return clock; });
    const float expected[] = {0.0f, 0.05f, 0.15f, 0.30f, 0.50f, 0.75f, 1.0f};
    for (int step = 0; step < 7; ++step) {
        clock = 100.0 + step * 0.0375;
        bars->setAlphaOfElements();
        EXPECT_NEAR(bars->globalAlpha(), expected[step], 1e-5) << step;
        EXPECT_EQ(bars->fadeState(), step < 6 ? TXParagraphOverlay::fadingIn : TXParagraphOverlay::settled) << step;
    }
    EXPECT_FALSE(bars->timerRunning());
    TXParagraphOverlay::setClock(nullptr);
}

// The rulers follow their layer's switch: switched off halfway through a
// fade in, they turn at once (fading out from where they stood, timed from
// the switch), and settle at 0 with the timer stopped; a ruler whose switch
// is off when its text is set never shows.
TEST_F(TXTextControlsTest, TheRulersFadeTurnsAtOnceWhenTheirSwitchGoesOff)
{
    TXTextInput* layer = paragraphLayer();
    ASSERT_NE(layer, nullptr);
    auto* rulers = dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(TXTextLayout::kShowRulersID));
    ASSERT_NE(rulers, nullptr);
    rulers->setValue(kCMTimeZero, 1.0);
    std::vector<HKOnScreenControl*> controls;
    tool->updateOnScreenControls(controls);
    auto* ruler = controlOf<TXRulersOverlay>(controls);
    ASSERT_NE(ruler, nullptr);
    ruler->setText(layer);
    double clock = 100.0;
    TXParagraphOverlay::setClock([&] { return clock; });
    for (int step = 0; step < 3; ++step) {
        clock = 100.0 + step * 0.0375;
        ruler->setAlphaOfElements();
    }
    EXPECT_NEAR(ruler->globalAlpha(), 0.15f, 1e-5);
    EXPECT_EQ(ruler->fadeState(), TXParagraphOverlay::fadingIn);
    rulers->setValue(kCMTimeZero, 0.0);
    const float expected[] = {0.15f, 0.10f, 0.0f};
    const double times[] = {100.075, 100.1125, 100.2};
    for (int step = 0; step < 3; ++step) {
        clock = times[step];
        ruler->setAlphaOfElements();
        EXPECT_NEAR(ruler->globalAlpha(), expected[step], 1e-5) << step;
        EXPECT_EQ(ruler->fadeState(), step < 2 ? TXParagraphOverlay::fadingOut : TXParagraphOverlay::settled) << step;
    }
    EXPECT_FALSE(ruler->timerRunning());

    // Off from the start: the first step that measures time ends the fade.
    ruler->setText(layer);
    clock = 200.0;
    ruler->setAlphaOfElements();
    EXPECT_EQ(ruler->fadeState(), TXParagraphOverlay::fadingOut);
    clock = 200.01;
    ruler->setAlphaOfElements();
    EXPECT_EQ(ruler->fadeState(), TXParagraphOverlay::settled);
    EXPECT_EQ(ruler->globalAlpha(), 0.0f);
    TXParagraphOverlay::setClock(nullptr);
}

TEST_F(TXTextControlsTest, RulerSpacingAtThreeZooms)
{
    const KWRect<double> box(0, 0, 400, 200);
    struct Case {
        double zoom, increment;
    } cases[] = {{1.0, 100}, {0.2, 200}, {0.01, 6400}};
    for (const Case& c : cases) {
        KWMatrix44Tmpl<double> m;
        m[0][0] = m[1][1] = c.zoom;
        EXPECT_EQ(TXRulersOverlay::incrementFor(m, box, false, 40.0), c.increment) << c.zoom;
        EXPECT_EQ(TXRulersOverlay::incrementFor(m, box, true, 40.0), c.increment) << c.zoom;
    }
    KWMatrix44Tmpl<double> onePixel;
    EXPECT_EQ(TXRulersOverlay::subdivisionsFor(onePixel, box, false, 100, 1.0), 10);
    onePixel[0][0] = onePixel[1][1] = 0.3;
    EXPECT_EQ(TXRulersOverlay::subdivisionsFor(onePixel, box, false, 100, 1.0), 5);
    // A point on the camera plane keeps 100.
    KWMatrix44Tmpl<double> flat;
    flat[3][3] = 0.0;
    EXPECT_EQ(TXRulersOverlay::incrementFor(flat, box, false, 40.0), 100);
}

TEST_F(TXTextControlsTest, OnlyTheMarksInViewAreMade)
{
    std::vector<double> major, minor;
    TXRulersOverlay::markPositions(350, 100, 5, 0, 350, major, minor);
    EXPECT_EQ(major, (std::vector<double>{100, 200, 300}));
    EXPECT_EQ(minor.size(), 4u * 3 + 2);  // 20 … 80, …, 320, 340
    EXPECT_LT(minor.back(), 350.0);
    TXRulersOverlay::markPositions(60, 100, 5, 0, 60, major, minor);
    EXPECT_TRUE(major.empty());  // no mark at 0
    EXPECT_EQ(minor, (std::vector<double>{20, 40}));
    // A box a trillion units wide: only the view's stretch.
    TXRulersOverlay::markPositions(1e12, 100, 10, 5e11, 5e11 + 1000, major, minor);
    EXPECT_LE(major.size(), 12u);
    EXPECT_LE(minor.size(), 120u);
    TXRulersOverlay::markPositions(1e12, std::nan(""), 10, 0, 1000, major, minor);
    EXPECT_TRUE(major.empty() && minor.empty());

    TXRulersOverlay ruler(nullptr, nullptr, nullptr, nullptr);
    for (std::uint32_t v = 0; v < 300; ++v)
        ruler.numberTexture(v * 100, 1.0);
    EXPECT_LE(ruler.numberTextureCount(), TXRulersOverlay::kMaxNumberTextures);
}

TEST_F(TXTextControlsTest, TabsAreAddedMovedDeletedAndCycledOneUndoEach)
{
    TXTextInput* layer = paragraphLayer();
    ASSERT_NE(layer, nullptr);
    TXRulersOverlay* ruler = typedRulers();
    ASSERT_NE(ruler, nullptr);
    std::size_t steps = undoSteps();

    // The strip stands off the box: the gap is not the ruler, its middle is.
    EXPECT_EQ(ruler->hitCheck(rulerEvent(ui::EventType::leftMouseDown, *layer, 120, 4.0)), 0);
    EXPECT_EQ(ruler->hitCheck(rulerEvent(ui::EventType::leftMouseDown, *layer, 120)), TXRulersOverlay::kRulerPart);

    // A click on the ruler body adds a left tab there.
    ruler->setActivePart(TXRulersOverlay::kRulerPart);
    ruler->mouseDown(rulerEvent(ui::EventType::leftMouseDown, *layer, 120));
    ruler->mouseUp(rulerEvent(ui::EventType::leftMouseUp, *layer, 120));
    ASSERT_EQ(layer->getTabs().size(), 1u);
    EXPECT_NEAR(layer->getTabs()[0]->getPosition(), 120, 0.5);
    EXPECT_EQ(layer->getTabs()[0]->getTypeAsIndex(), 0);
    EXPECT_EQ(undoSteps(), ++steps);

    // A drag of the tab moves it.
    ruler->setActivePart(TXRulersOverlay::kTabPart + 0);
    ruler->mouseDown(rulerEvent(ui::EventType::leftMouseDown, *layer, 120));
    ruler->mouseDragged(rulerEvent(ui::EventType::leftMouseDragged, *layer, 150));
    EXPECT_EQ(viewer->oscCursor(), "SpecialSelect") << "on the ruler: the tab cursor";
    ruler->setActivePart(TXRulersOverlay::kTabPart + 0);
    ruler->mouseDragged(rulerEvent(ui::EventType::leftMouseDragged, *layer, 200));
    ruler->mouseUp(rulerEvent(ui::EventType::leftMouseUp, *layer, 200));
    ASSERT_EQ(layer->getTabs().size(), 1u);
    EXPECT_NEAR(layer->getTabs()[0]->getPosition(), 200, 0.5);
    EXPECT_EQ(undoSteps(), ++steps);

    // A double click cycles its type.
    ruler->setActivePart(TXRulersOverlay::kTabPart + 0);
    ruler->mouseDown(rulerEvent(ui::EventType::leftMouseDown, *layer, 200, 18.0, 2));
    ruler->mouseUp(rulerEvent(ui::EventType::leftMouseUp, *layer, 200, 18.0, 2));
    EXPECT_EQ(layer->getTabs()[0]->getTypeAsIndex(), 1);
    EXPECT_EQ(undoSteps(), ++steps);

    // Dragged past the paragraph's end, it goes.
    ruler->setActivePart(TXRulersOverlay::kTabPart + 0);
    ruler->mouseDown(rulerEvent(ui::EventType::leftMouseDown, *layer, 200));
    ruler->mouseDragged(rulerEvent(ui::EventType::leftMouseDragged, *layer, 600));
    EXPECT_TRUE(ruler->deleteTabPending());
    EXPECT_EQ(viewer->oscCursor(), TXRulersOverlay::kDisappearingItemCursor);
    ruler->mouseUp(rulerEvent(ui::EventType::leftMouseUp, *layer, 600));
    EXPECT_TRUE(layer->getTabs().empty());
    EXPECT_EQ(viewer->oscCursor(), "Arrow") << "the tab is gone";
    EXPECT_EQ(undoSteps(), ++steps);

    // A press on a tab without a drag past 3 units changes nothing.
    ruler->setActivePart(TXRulersOverlay::kRulerPart);
    ruler->mouseDown(rulerEvent(ui::EventType::leftMouseDown, *layer, 50));
    ruler->mouseUp(rulerEvent(ui::EventType::leftMouseUp, *layer, 50));
    ruler->setActivePart(TXRulersOverlay::kTabPart + 0);
    ruler->mouseDown(rulerEvent(ui::EventType::leftMouseDown, *layer, 50));
    ruler->mouseDragged(rulerEvent(ui::EventType::leftMouseDragged, *layer, 51));
    ruler->mouseUp(rulerEvent(ui::EventType::leftMouseUp, *layer, 51));
    ASSERT_EQ(layer->getTabs().size(), 1u);
    EXPECT_NEAR(layer->getTabs()[0]->getPosition(), 50, 0.5);
    // The roving tip of a dragged tab: its place on the ruler and its share
    // of the paragraph's width, from the string table.
    EXPECT_EQ(TXRulersOverlay::dragTipText(120.0, 40.0), "Tab: 120.0 (40%)");
}

// The ruler's two context menus: on its body the four "create" items make
// a tab of their type where the menu was opened, each one undo step; on a
// tab the four types, a separator and Delete retype and remove it.
TEST_F(TXTextControlsTest, TheRulersMenusCreateRetypeAndDeleteTabs)
{
    TXTextInput* layer = paragraphLayer();
    ASSERT_NE(layer, nullptr);
    TXRulersOverlay* ruler = typedRulers();
    ASSERT_NE(ruler, nullptr);
    const auto commandsOf = [](const ui::Menu& menu) {
        std::vector<std::string> commands;
        for (const auto& item : menu.items())
            commands.push_back(item->isSeparator() ? "-" : item->command());
        return commands;
    };
    const auto choose = [&](const ui::Menu& menu, const std::string& command) {
        for (const auto& item : menu.items())
            if (item->command() == command) {
                ASSERT_NE(item->target(), nullptr) << command;
                EXPECT_TRUE(item->target()->perform(command, item.get())) << command;
                return;
            }
        ADD_FAILURE() << command << " is not in the menu";
    };
    std::size_t steps = undoSteps();

    const std::shared_ptr<ui::Menu> body = ruler->menuForEvent(rulerEvent(ui::EventType::rightMouseDown, *layer, 120));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(commandsOf(*body), (std::vector<std::string>{"menuCreateLeftTab:", "menuCreateCenterTab:",
                                                          "menuCreateRightTab:", "menuCreateDecimalTab:"}));
    choose(*body, "menuCreateCenterTab:");
    ASSERT_EQ(layer->getTabs().size(), 1u);
    EXPECT_NEAR(layer->getTabs()[0]->getPosition(), 120, 0.5);
    EXPECT_EQ(layer->getTabs()[0]->getTypeAsIndex(), 1);
    EXPECT_EQ(undoSteps(), ++steps);

    // The tab under the pointer: found by the ruler's own hit test.
    ui::Event onTab;
    bool found = false;
    for (double above = 0; above < 30 && !found; above += 1)
        for (double p = 110; p < 130 && !found; p += 1) {
            onTab = rulerEvent(ui::EventType::rightMouseDown, *layer, p, above);
            found = ruler->hitCheck(onTab) == static_cast<std::int32_t>(TXRulersOverlay::kTabPart);
        }
    ASSERT_TRUE(found) << "the tab can be hit";
    const std::shared_ptr<ui::Menu> tab = ruler->menuForEvent(onTab);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(commandsOf(*tab), (std::vector<std::string>{"menuChangeSelectedToLeft:", "menuChangeSelectedToCenter:",
                                                         "menuChangeSelectedToRight:", "menuChangeSelectedToDecimal:",
                                                         "-", "menuDeleteSelectedTab:"}));
    choose(*tab, "menuChangeSelectedToRight:");
    EXPECT_EQ(layer->getTabs()[0]->getTypeAsIndex(), 2);
    EXPECT_EQ(undoSteps(), ++steps);
    choose(*tab, "menuDeleteSelectedTab:");
    EXPECT_TRUE(layer->getTabs().empty());
    EXPECT_EQ(undoSteps(), ++steps);
}

TEST_F(TXTextControlsTest, ScrollBarGeometryInBothForms)
{
    TXScrollBarsOverlay::Inputs in;
    in.bounds = KWRect<double>(0, 0, 100, 200);
    in.scrollableHeight = 800;
    // Textured: a vertical bar in a trough 20 units wide, 2 cap heights in.
    in.layoutMethod = 1;
    TXScrollBarsOverlay::Geometry g = TXScrollBarsOverlay::computeGeometry(in);
    ASSERT_TRUE(g.drawn);
    EXPECT_FALSE(g.horizontal);
    EXPECT_DOUBLE_EQ(g.percent, 0.25);
    EXPECT_DOUBLE_EQ(g.freeSpace, 150);
    EXPECT_DOUBLE_EQ(g.barLength, 46);
    EXPECT_DOUBLE_EQ(g.bar[0].y, 198);
    EXPECT_DOUBLE_EQ(g.bar[3].y, 152);
    EXPECT_DOUBLE_EQ(g.container[1].x, 120);
    in.position = 1;
    g = TXScrollBarsOverlay::computeGeometry(in);
    EXPECT_DOUBLE_EQ(g.bar[3].y, 2);  // 2 cap heights above the bottom

    // Preview: the track is the text at half size, the bar its visible part.
    in.layoutMethod = 3;
    in.vertScale = 0.5;
    in.position = 0.5;
    g = TXScrollBarsOverlay::computeGeometry(in);
    ASSERT_TRUE(g.drawn);
    EXPECT_DOUBLE_EQ(g.track, 400);
    EXPECT_DOUBLE_EQ(g.barLength, 100);
    EXPECT_DOUBLE_EQ(g.offset, 150);
    EXPECT_DOUBLE_EQ(g.container[1].x, 150);  // 50 units wide

    // Crawling text: a horizontal textured bar starting at the right.
    in.layoutMethod = 4;
    in.position = 0;
    in.bounds = KWRect<double>(0, 0, 200, 100);
    g = TXScrollBarsOverlay::computeGeometry(in);
    EXPECT_TRUE(g.horizontal);
    EXPECT_NEAR(g.bar[1].x, 198, 1e-9);

    // Text that fits draws nothing.
    in.scrollableHeight = 100;
    EXPECT_FALSE(TXScrollBarsOverlay::computeGeometry(in).drawn);
}

// The pieces the bar is drawn from: the end pieces of the textured bar and
// trough, the preview's window frame and the part of its container beyond
// the text, and the arrow buttons' areas, which have no extent.
TEST_F(TXTextControlsTest, TheScrollBarsPiecesInBothForms)
{
    TXScrollBarsOverlay::Inputs in;
    in.bounds = KWRect<double>(0, 0, 100, 200);
    in.scrollableHeight = 800;
    in.layoutMethod = 1;
    TXScrollBarsOverlay::Geometry g = TXScrollBarsOverlay::computeGeometry(in);
    ASSERT_TRUE(g.drawn);
    const double cap = 4.0 / 0.7;  // the slices' 4 pixels at scale 1
    EXPECT_DOUBLE_EQ(g.barCapTop[0].y, g.bar[0].y);
    EXPECT_DOUBLE_EQ(g.barCapTop[3].y, g.bar[0].y - cap);
    EXPECT_DOUBLE_EQ(g.barCapBot[0].y, g.bar[2].y);
    EXPECT_DOUBLE_EQ(g.barCapBot[3].y, g.bar[3].y + cap);
    EXPECT_DOUBLE_EQ(g.contCapTop[0].y, 200);
    EXPECT_DOUBLE_EQ(g.contCapBot[2].y, cap);
    for (const KWVector2<double>& p : g.topButtonBG)
        EXPECT_DOUBLE_EQ(p.y, 0.0) << "the buttons lie at the container's foot";
    EXPECT_DOUBLE_EQ(g.botButtonBG[1].x - g.botButtonBG[0].x, g.container[1].x - g.container[0].x);

    // Preview at half size, the text's box 100 wide scaled by 0.3 (30 of
    // the 47 units): the frame's sides take up the rest.
    in.layoutMethod = 3;
    in.vertScale = 0.5;
    in.horScale = 0.3;
    in.position = 0.5;
    g = TXScrollBarsOverlay::computeGeometry(in);
    ASSERT_TRUE(g.drawn);
    EXPECT_DOUBLE_EQ(g.insetDistance, 1.5 + 0.5 * 17.0);
    EXPECT_DOUBLE_EQ(g.scrollBarGap[0].x, g.bar[0].x + g.insetDistance);
    EXPECT_DOUBLE_EQ(g.scrollBarGap[1].x, g.bar[1].x - g.insetDistance);
    EXPECT_DOUBLE_EQ(g.scrollBarGap[1].x - g.scrollBarGap[0].x, 30.0) << "as wide as the scaled text";
    EXPECT_DOUBLE_EQ(g.scrollBarGap[0].y, g.bar[0].y);
    // The container beyond the text's end: from the track's end to the foot.
    EXPECT_DOUBLE_EQ(g.nonScrollable[0].y, 200 - 400);
    EXPECT_DOUBLE_EQ(g.nonScrollable[2].y, 0);

    // A horizontal preview bar's frame moves in across the track.
    in.layoutMethod = 3;
    in.verticalText = true;
    in.bounds = KWRect<double>(0, 0, 200, 100);
    g = TXScrollBarsOverlay::computeGeometry(in);
    ASSERT_TRUE(g.horizontal);
    EXPECT_DOUBLE_EQ(g.scrollBarGap[0].y, g.bar[0].y - g.insetDistance);
    EXPECT_DOUBLE_EQ(g.scrollBarGap[2].y, g.bar[2].y + g.insetDistance);
    EXPECT_DOUBLE_EQ(g.scrollBarGap[0].x, g.bar[0].x);
}

TEST_F(TXTextControlsTest, PreviewScaleOfADegenerateBox)
{
    double v = 7, h = 7;
    EXPECT_FALSE(TXScrollBarsOverlay::barScale(200, 800, 1, 0.0, 10, v, h));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(TXScrollBarsOverlay::barScale(200, 800, 1, -100.0, 10, v, h));
    EXPECT_GT(h, 0.0);
    EXPECT_DOUBLE_EQ(h, v);
    EXPECT_TRUE(std::isfinite(h));
}

// The bar moves 9 view units away from the text: beside the right edge or
// below the bottom edge, turned with the layer whichever way (past a
// quarter turn too), and to the other side when the view mirrors the layer.
TEST_F(TXTextControlsTest, TheScrollBarIsMovedAwayFromTheTextInTheView)
{
    using Q = TXScrollBarsOverlay::Quad;
    using V = KWVector2<double>;
    // Top left, top right, bottom right, bottom left of a 200 x 100 box in
    // the view: upright, mirrored left to right, mirrored top to bottom,
    // and turned about its bottom left corner a quarter and a half turn
    // anticlockwise.
    const Q plain{V(0, 100), V(200, 100), V(200, 0), V(0, 0)};
    const Q mirrored{V(0, 100), V(-200, 100), V(-200, 0), V(0, 0)};
    const Q upsideDown{V(0, 0), V(200, 0), V(200, 100), V(0, 100)};
    const Q quarter{V(-100, 0), V(-100, 200), V(0, 200), V(0, 0)};
    const Q half{V(0, -100), V(-200, -100), V(-200, 0), V(0, 0)};
    const Q flat{V(5, 5), V(5, 5), V(5, 5), V(5, 5)};
    struct Case {
        const char* name;
        Q box;
        bool horizontal;
        double x, y;
    } cases[] = {
        {"vertical bar", plain, false, 9, 0},
        {"horizontal bar", plain, true, 0, -9},
        {"mirrored", mirrored, false, -9, 0},
        {"upside down: the right edge stays right", upsideDown, false, 9, 0},
        {"turned a quarter", quarter, false, 0, 9},
        {"turned a quarter, horizontal", quarter, true, 9, 0},
        {"turned a half: the right edge faces left", half, false, -9, 0},
        {"turned a half, horizontal: the bottom edge faces up", half, true, 0, 9},
        {"no box", flat, false, 0, 0},
    };
    for (const Case& c : cases) {
        const V n = TXScrollBarsOverlay::nudgeFor(c.box, c.horizontal);
        EXPECT_NEAR(n.x, c.x, 1e-12) << c.name;
        EXPECT_NEAR(n.y, c.y, 1e-12) << c.name;
    }
}

TEST_F(TXTextControlsTest, ScrollBarPagesAndDrags)
{
    TXTextInput* layer = paragraphLayer();
    ASSERT_NE(layer, nullptr);
    for (int i = 0; i < 40; ++i)
        type("line\n");
    std::vector<HKOnScreenControl*> controls;
    tool->updateOnScreenControls(controls);
    auto* bars = controlOf<TXScrollBarsOverlay>(controls);
    ASSERT_NE(bars, nullptr);
    layer->setScrollPosition(0.0, true);
    ASSERT_TRUE(bars->updateGeometry());
    const double F = bars->scrollBarFreeSpace();
    ASSERT_GT(F, 0.0);

    bars->setActivePart(TXScrollBarsOverlay::kAfterPart);
    bars->mouseDown(at(ui::EventType::leftMouseDown, 0, 0));
    bars->mouseUp(at(ui::EventType::leftMouseUp, 0, 0));
    const double paged = layer->getScrollPosition();
    EXPECT_GT(paged, 0.0);

    layer->setScrollPosition(0.0, true);
    bars->updateGeometry();
    bars->setActivePart(TXScrollBarsOverlay::kBarPart);
    bars->mouseDown(at(ui::EventType::leftMouseDown, 0, 0));
    bars->mouseDragged(at(ui::EventType::leftMouseDragged, 0, -bars->scrollBarFreeSpace()));
    bars->mouseUp(at(ui::EventType::leftMouseUp, 0, -bars->scrollBarFreeSpace()));
    EXPECT_NEAR(layer->getScrollPosition(), 1.0, 1e-6);
}

// The ruler's drawing steps that answer something of their own: the corner
// mapping, the cut of a number at the far margin, the rounding of a mark to
// the pixel grid and the number images.
TEST_F(TXTextControlsTest, TheRulersCornerMappingNumberCutAndMarkRounding)
{
    KWMatrix44Tmpl<double> m;
    m[0][0] = 2.0;
    m[1][1] = 3.0;
    m[0][3] = 10.0;
    m[1][3] = 5.0;
    m[3][0] = 0.01;  // a perspective row: W = 1 + 0.01 x
    KWVector2<double> c[4] = {{0, 0}, {100, 0}, {100, 10}, {-100, 10}};
    TXRulersOverlay::transformCorners(c, m);
    EXPECT_DOUBLE_EQ(c[0].x, 10.0);
    EXPECT_DOUBLE_EQ(c[0].y, 5.0);
    EXPECT_DOUBLE_EQ(c[1].x, 105.0);   // (200 + 10) / 2
    EXPECT_DOUBLE_EQ(c[2].y, 17.5);    // (30 + 5) / 2
    EXPECT_TRUE(std::isnan(c[3].x));   // on the camera plane: W = 0

    // Clip fractions against the far margin (x = 100): wholly before it,
    // half past it, wholly past it (nothing kept, never a mirrored piece),
    // and the vertical ruler's edge along y.
    struct Clip {
        double x0, x1, y0, y1;
        KWVector2<double> edge;
        double cx, cy;
    } clips[] = {{10, 50, 0, 20, {100, -2147483648.0}, 1.0, 1.0},
                 {80, 120, 0, 20, {100, -2147483648.0}, 0.5, 1.0},
                 {110, 150, 0, 20, {100, -2147483648.0}, 0.0, 1.0},
                 {0, 20, 40, 0, {2147483647.0, 10}, 1.0, 0.75}};
    for (const Clip& k : clips) {
        const KWVector2<double> q[4] = {{k.x0, k.y0}, {k.x1, k.y1}, {k.x1, k.y1}, {k.x0, k.y0}};
        const KWVector2<double> f = TXRulersOverlay::_clipPercentageForCorners(q, k.edge);
        EXPECT_DOUBLE_EQ(f.x, k.cx) << k.x0 << " to " << k.x1;
        EXPECT_DOUBLE_EQ(f.y, k.cy) << k.y0 << " to " << k.y1;
    }

    // Marks land on the pixel grid: halves round up, a hair below a half
    // still rounds up, plus the 1× offset.
    struct Round {
        double x, y, offset, rx, ry;
    } rounds[] = {{2.5, -2.5, 0.0, 3.0, -2.0}, {1.49999995, 7.2, 0.5, 2.5, 7.5}, {-0.6, 0.4, 0.5, -0.5, 0.5}};
    for (const Round& r : rounds) {
        const KWVector2<double> v = TXRulersOverlay::_roundVector({r.x, r.y}, r.offset);
        EXPECT_DOUBLE_EQ(v.x, r.rx) << r.x;
        EXPECT_DOUBLE_EQ(v.y, r.ry) << r.y;
    }

    // Number images: made once per number, found again, bounded.
    TXRulersOverlay ruler(nullptr, nullptr, nullptr, nullptr);
    ruler.numberTexture(0, 1.0);
    ASSERT_EQ(ruler.numberTextureCount(), 1u);
    ruler.createNumberTexture(3);
    EXPECT_EQ(ruler.numberTextureCount(), 2u);
    ruler.numberTexture(300, 1.0);
    EXPECT_EQ(ruler.numberTextureCount(), 2u) << "the image of 300 is the one made for 3 × 100";
    for (unsigned i = 0; i < 400; ++i)
        ruler.createNumberTexture(i);
    EXPECT_EQ(ruler.numberTextureCount(), TXRulersOverlay::kMaxNumberTextures);
    // The widest number is measured once and is wider than it is tall.
    const KWVector2<double> widest = ruler._getMaxTextSize();
    EXPECT_GT(widest.x, widest.y);
}

// The preview's scales come from the layer: the track's scale, at most the
// box's fit across it and at most 5 units per line.
TEST_F(TXTextControlsTest, ThePreviewScalesAreSetFromTheLayer)
{
    TXTextInput* layer = paragraphLayer();
    ASSERT_NE(layer, nullptr);
    layer->setLayoutMethod(3);
    for (int i = 0; i < 40; ++i)
        type("line\n");
    std::vector<HKOnScreenControl*> controls;
    tool->updateOnScreenControls(controls);
    auto* bars = controlOf<TXScrollBarsOverlay>(controls);
    ASSERT_NE(bars, nullptr);
    ASSERT_TRUE(bars->enablePreview());
    ASSERT_TRUE(bars->updateGeometry());
    KWRect<double> b;
    layer->getParagraphBounds(b);
    QVRenderState state(kCMTimeZero);
    const double H = layer->getScrollableHeight(state);
    ASSERT_GT(H, std::fabs(b.height));
    double tallest = 0.0;
    for (const auto& paragraph : layer->getParagraphStyles())
        for (const TXLineMetrics& line : paragraph->getLineMetrics())
            tallest = std::max(tallest, line.ascender - line.descender);
    ASSERT_GT(tallest, 0.0);
    ASSERT_TRUE(bars->setBarScale(state));
    EXPECT_DOUBLE_EQ(bars->getVertScale(), bars->getHorScale());
    EXPECT_LE(bars->getVertScale(), 1.0);
    EXPECT_LE(bars->getVertScale() * tallest, 5.0 + 1e-9);
    EXPECT_GT(bars->getVertScale(), 0.0);
    // The draw's geometry uses the same scale along the track.
    EXPECT_NEAR(bars->geometry().track, bars->getVertScale() * H, 1e-6);
}

// The preview's greeked lines: one stroke per laid-out line, from its first
// glyph to its last, scaled into the container beside the box; lines that
// end in their paragraph's line feed count as well.
TEST_F(TXTextControlsTest, TheGreekedLinesStandForEveryLineOfTheText)
{
    TXTextInput* layer = paragraphLayer();
    ASSERT_NE(layer, nullptr);
    layer->setLayoutMethod(3);
    for (int i = 0; i < 40; ++i)
        type(i == 7 ? "x\n" : "line\n");
    std::vector<HKOnScreenControl*> controls;
    tool->updateOnScreenControls(controls);
    auto* bars = controlOf<TXScrollBarsOverlay>(controls);
    ASSERT_NE(bars, nullptr);
    ASSERT_TRUE(bars->updateGeometry());
    QVRenderState state(kCMTimeZero);
    const std::vector<std::array<double, 4>> lines = bars->greekedLines(state);
    KWRect<double> b;
    layer->getParagraphBounds(b);
    const double r = b.x + b.width, t = b.y + b.height;
    const TXScrollBarsOverlay::Geometry& g = bars->geometry();
    const double c = g.container[1].x - g.container[0].x;
    ASSERT_EQ(lines.size(), 40u) << "one per line, the final empty paragraph has none";
    double y = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const std::array<double, 4>& l = lines[i];
        EXPECT_DOUBLE_EQ(l[1], l[3]) << "level";
        EXPECT_LT(l[1], y) << "each line below the last";
        y = l[1];
        EXPECT_GE(l[0], r) << "inside the container";
        EXPECT_LE(l[2], r + c);
        EXPECT_GT(l[2], l[0]);
        EXPECT_LE(l[1], t);
        EXPECT_GE(l[1], t - g.track - 1e-6);
    }
    // "x" alone: the stroke runs to the glyph's middle; "line" has four
    // glyphs and so a longer stroke.
    EXPECT_LT(lines[7][2] - lines[7][0], lines[6][2] - lines[6][0]);
    // Lines start at the same place across: the text starts at the left
    // margin on every line.
    EXPECT_NEAR(lines[0][0], lines[39][0], 1e-9);
    EXPECT_GE(lines[0][0], r + bars->geometry().insetDistance - 1e-9);
    // Scrolled to the end, the miniature stays where it is: only the bar's
    // window moves over it.
    layer->setScrollPosition(1.0, true);
    layer->doLayout(state);
    ASSERT_GT(layer->getScrollPosition(), 0.0);
    const std::vector<std::array<double, 4>> scrolled = bars->greekedLines(state);
    ASSERT_EQ(scrolled.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(scrolled[i][k], lines[i][k], 1e-9) << i << " " << k;

    // Not a scroll layer: no strokes are drawn (the draw does not ask), and
    // without text there are none.
    layer->setText(kCMTimeZero, KWString(""));
    layer->doLayout(state);
    EXPECT_TRUE(bars->greekedLines(state).empty());
}

// The textured form's six slices are the application's images, and the
// widths and end pieces follow from their sizes.
TEST_F(TXTextControlsTest, TheScrollBarsSlicesAreLoadedAndSizeTheBar)
{
    const TXScrollBarsOverlay::SliceSizes s = TXScrollBarsOverlay::loadedSliceSizes();
    EXPECT_EQ(s.containerMiddleWidth, 14.0);
    EXPECT_EQ(s.barMiddleWidth, 8.0);
    EXPECT_EQ(s.containerTopHeight, 4.0);
    EXPECT_EQ(s.containerBottomHeight, 4.0);
    EXPECT_EQ(s.barTopHeight, 4.0);
    EXPECT_EQ(s.barBottomHeight, 4.0);
    EXPECT_DOUBLE_EQ(s.containerGap(), 3.0);
    EXPECT_DOUBLE_EQ(s.containerWidth(), 20.0);
    EXPECT_DOUBLE_EQ(s.minimumBarHeight(), 8.0 / 0.7 + 15.0);
    for (const char* name : {"M_OSC_Text_ScrollbarGutter-Top", "M_OSC_Text_ScrollbarGutter-Middle",
                             "M_OSC_Text_ScrollbarGutter-Bottom", "M_OSC_Text_Scrollbar-Top",
                             "M_OSC_Text_Scrollbar-Middle", "M_OSC_Text_Scrollbar-Bottom"}) {
        const std::shared_ptr<HKMultiResTexture> image =
            HKMakeTextureFromAssetName(name, QVTalvexAssetBundle::shared());
        ASSERT_NE(image, nullptr) << name;
        EXPECT_TRUE(image->hasLevel2x()) << name;
    }
    // Wider slices make a wider trough and a longer end piece.
    TXScrollBarsOverlay::Inputs in;
    in.bounds = KWRect<double>(0, 0, 100, 200);
    in.scrollableHeight = 800;
    in.slices.containerMiddleWidth = 21.0;
    in.slices.containerTopHeight = 7.0;
    const TXScrollBarsOverlay::Geometry g = TXScrollBarsOverlay::computeGeometry(in);
    EXPECT_DOUBLE_EQ(g.container[1].x - g.container[0].x, 30.0);
    EXPECT_DOUBLE_EQ(g.contCapTop[0].y - g.contCapTop[3].y, 10.0);
    EXPECT_DOUBLE_EQ(g.bar[0].x, 100.0 + (21.0 - 8.0) * 0.5);
}

// The ruler's four tab-stop marks are the application's images, 12 x 10
// points with their versions for two pixels a point.
TEST_F(TXTextControlsTest, TheRulersTabImagesAreLoaded)
{
    for (const char* name : {"M_OSC_Text_Ruler_TabLeft", "M_OSC_Text_Ruler_TabCenter", "M_OSC_Text_Ruler_TabRight",
                             "M_OSC_Text_Ruler_TabDecimal"}) {
        const std::shared_ptr<HKMultiResTexture> image =
            HKMakeTextureFromAssetName(name, QVTalvexAssetBundle::shared());
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->width(), 12) << name;
        EXPECT_EQ(image->height(), 10) << name;
        EXPECT_TRUE(image->hasLevel2x()) << name;
    }
}

// The ruler stands 8 view units off its box: up from the top edge, right
// of the right edge for vertical text, turned with the layer whichever way
// (past a quarter turn too), and to the other side when the view mirrors
// the layer.
TEST_F(TXTextControlsTest, TheRulerIsMovedOffItsBox)
{
    const double pi = std::acos(-1.0);
    struct Case {
        double rotation;
        bool mirrored, vertical;
        double x, y;
    } cases[] = {
        {0.0, false, false, 0.0, 1.0},       {0.0, false, true, 1.0, 0.0},
        {pi / 2, false, false, -1.0, 0.0},   {pi / 2, false, true, 0.0, 1.0},
        {pi, false, false, 0.0, -1.0},       {pi, false, true, -1.0, 0.0},
        {-pi / 2, false, false, 1.0, 0.0},   {-pi / 2, false, true, 0.0, -1.0},
        {0.0, true, false, 0.0, -1.0},       {0.0, true, true, 1.0, 0.0},
        {pi / 2, true, false, -1.0, 0.0},    {pi / 2, true, true, 0.0, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rotation << (c.mirrored ? " mirrored" : "")
                                          << (c.vertical ? " vertical" : ""));
        // A 200 x 100 box turned about (10, 20) and seen in the view, its
        // corners top left, top right, bottom right, bottom left.
        const double k = std::cos(c.rotation), n = std::sin(c.rotation);
        const KWVector2<double> layer[4] = {{0, 100}, {200, 100}, {200, 0}, {0, 0}};
        KWVector2<double> view[4];
        for (int i = 0; i < 4; ++i) {
            const double x = 10 + k * layer[i].x - n * layer[i].y, y = 20 + n * layer[i].x + k * layer[i].y;
            view[i] = {x, c.mirrored ? 600 - y : y};
        }
        const KWVector2<double> d = TXRulersOverlay::offsetFromBox(view, c.vertical);
        EXPECT_NEAR(d.x, c.x, 1e-12);
        EXPECT_NEAR(d.y, c.y, 1e-12);
    }
    // A box with no width or height has no side to stand off.
    const KWVector2<double> flat[4] = {{5, 5}, {5, 5}, {5, 5}, {5, 5}};
    EXPECT_EQ(TXRulersOverlay::offsetFromBox(flat, false), KWVector2<double>(0.0, 0.0));
    EXPECT_EQ(TXRulersOverlay::offsetFromBox(flat, true), KWVector2<double>(0.0, 0.0));
}

/// The find window's matches, always in use.
class FoundMatches final : public TXSearchDelegate {
public:
    bool active() override { return true; }
    std::vector<RBTextSearchResult> results() override { return matches; }
    std::vector<RBTextSearchResult> matches;
};

TEST_F(TXTextControlsTest, AfterAnUndoOfTypingTheInspectorAndTheFindHighlightReadOnlyLiveObjects)
{
    // The inspector's line spacing row holds the selected paragraphs' own
    // channels, and the find highlight draws the glyphs of the last layout,
    // which point at the layer's style runs, until the next layout. An undo
    // of typing that added a paragraph and a style must leave both on
    // objects the layer still has.
    TXTextInput* layer = paragraphLayer();
    ASSERT_NE(layer, nullptr);
    type("ab");
    ASSERT_TRUE(tool->doCommandBySelector("insertNewline:"));
    type("cd");
    endEvent();
    ASSERT_EQ(string(), u"ab\ncd");
    ASSERT_EQ(layer->getParagraphStyles().size(), 2u);
    QVYtViewCtlrDelegate delegate(scene());
    layer->setSelection(0, layer->getLength());
    // A new inspector opens on the pane last shown in the process: the
    // format pane, whatever an earlier case showed.
    QVTextInspectorController::setLastPane(QVTextInspectorController::kFormatPane);
    std::unique_ptr<QVTextInspectorController> inspector =
        QVTextInspectorController::initWithSceneNodes({layer}, &delegate);
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(inspector->formatController(), nullptr);

    // Typing at the start: a word in a style of its own and a line break.
    layer->setSelection(0, 0);
    layer->insertAndCreateStyle(kCMTimeZero, 0, KWString(u"W"), true, true);
    ASSERT_TRUE(tool->doCommandBySelector("insertNewline:"));
    type("W ");
    endEvent();
    ASSERT_EQ(string(), u"W\nW ab\ncd");
    ASSERT_EQ(layer->getParagraphStyles().size(), 3u);
    layer->setSelection(0, layer->getLength());
    inspector->notify(0x200000);
    layer->doLayout(QVRenderState(kCMTimeZero));
    ASSERT_FALSE(layer->getTextObjects().empty());

    std::vector<HKOnScreenControl*> controls;
    ASSERT_TRUE(tool->updateOnScreenControls(controls));
    auto* highlight = controlOf<TXSearchOverlay>(controls);
    ASSERT_NE(highlight, nullptr);
    FoundMatches found;
    found.matches.push_back(RBTextSearchResult{0, layer->getLength() - 1, layer->getObjectID(), 0});
    TXSearchDelegate::setCurrent(&found);
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    ASSERT_TRUE(context->makeCurrent());

    for (const bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "redo" : "undo");
        redo ? undo().redo() : undo().undo();
        ASSERT_EQ(string(), redo ? u"W\nW ab\ncd" : u"ab\ncd");
        ASSERT_EQ(layer->getParagraphStyles().size(), redo ? 3u : 2u);
        // What the window does at its next pass: the rows update and the
        // canvas draws its controls, before any layout.
        inspector->updateEnableState();
        inspector->update();
        highlight->draw();
        const auto& runs = layer->getStyleRuns();
        for (const auto& glyph : layer->getTextObjects())
            EXPECT_NE(std::find_if(runs.begin(), runs.end(),
                                   [&](const auto& run) { return run.get() == glyph->styleRun; }),
                      runs.end())
                << "glyph " << glyph->charIndex << " points at a run the layer no longer has";
        layer->doLayout(QVRenderState(kCMTimeZero));
        highlight->draw();
    }
    {
        // The half-transparent highlight blends, and the overlay leaves
        // blending off for the controls drawn after it.
        plexa::test::GLRecorder recorder;
        highlight->draw();
        EXPECT_GE(plexa::test::expectSeeThroughBlendedAndRestored(recorder), 1u);
    }
    {
        // The match's other glyphs in the search colour (1, 1, 0.4, 0.5),
        // the current match's in it with the alpha times the highlight's
        // opacity times 1.3: at frame 34 the opacity is 0.5.
        layer->setSelection(0, 2);
        TXSearchOverlay::selectionDidChange();
        for (int i = 0; i < 34; ++i)
            TXSearchOverlay::animate();
        plexa::test::GLRecorder recorder;
        highlight->draw();
        TXSearchOverlay::stopAnimating();
        EXPECT_NEAR(TXSearchOverlay::highlightAlpha(), 0.5f, 1e-6);
        std::vector<std::vector<double>> colours; // the colour each primitive with vertices is drawn in
        std::vector<double> colour;
        std::size_t vertices = 0;
        for (const plexa::test::GLRecorder::Call& c : recorder.calls()) {
            if (c.name == "color4f")
                colour = c.args;
            else if (c.name == "begin")
                vertices = 0;
            else if (c.name.rfind("vertex", 0) == 0)
                ++vertices;
            else if (c.name == "end" && vertices > 0)
                colours.push_back(colour);
        }
        ASSERT_EQ(colours.size(), 2u) << "the plain boxes, then the current match";
        const double expected[2][4] = {{1, 1, 0.4, 0.5}, {1, 1, 0.4, 0.5 * 0.5 * 1.3}};
        for (std::size_t i = 0; i < 2; ++i) {
            ASSERT_EQ(colours[i].size(), 4u);
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_NEAR(colours[i][k], expected[i][k], 1e-6) << i << " " << k;
        }
    }
    TXSearchDelegate::setCurrent(nullptr);
    Rasterine::Context::clearCurrent();
}

TEST_F(TXTextControlsTest, SearchHighlightFrames)
{
    EXPECT_NEAR(TXSearchOverlay::marginForFrame(5), 12.0, 0.01);
    EXPECT_NEAR(TXSearchOverlay::marginForFrame(20), 8.4, 1e-12);
    EXPECT_FLOAT_EQ(TXSearchOverlay::alphaForFrame(20, 1.0f), 1.0f);
    EXPECT_NEAR(TXSearchOverlay::alphaForFrame(34, 1.0f), 0.5f, 1e-6);
    EXPECT_NEAR(TXSearchOverlay::alphaForFrame(40, 1.0f), 0.0f, 1e-6);

    TXSearchOverlay::selectionDidChange();
    EXPECT_TRUE(TXSearchOverlay::animating());
    for (int i = 0; i < 20; ++i)
        TXSearchOverlay::animate();
    TXSearchOverlay::selectionDidChange();  // restarts, one timer
    EXPECT_EQ(TXSearchOverlay::animationFrame(), 0);
    for (int i = 0; i < 40; ++i)
        TXSearchOverlay::animate();
    EXPECT_EQ(TXSearchOverlay::animationFrame(), 40);
    EXPECT_TRUE(TXSearchOverlay::animating());
    TXSearchOverlay::animate();
    EXPECT_FALSE(TXSearchOverlay::animating());
    EXPECT_EQ(TXSearchOverlay::highlightAlpha(), 0.0f);

    std::vector<TXSearchOverlay::Quad2> quads;
    TXSearchOverlay::highlightQuads(0, 0, 10, 20, 12, false, true, true, quads);
    EXPECT_EQ(quads.size(), 2u + 1 + 10 + 1 + 10 + 1);
    // The last quad is the glyph box, the first fan starts at the top left.
    EXPECT_EQ(quads.back()[2].x, 10);
    EXPECT_NEAR(quads[3][1].x, 12 * std::cos(std::numbers::pi / 2), 1e-9);
    EXPECT_NEAR(quads[3][1].y, 20 + 12, 1e-9);
}

TEST_F(TXTextControlsTest, ParagraphBoxHandles)
{
    const KWRect<double> start(0, 0, 100, 50);
    struct Case {
        int part;
        double dx, dy;
        KWRect<double> expected;
    } cases[] = {
        {4, 150, 0, KWRect<double>(-50, 0, 50, 50)},   // right edge past the left: flipped
        {1, 10, -20, KWRect<double>(-10, 0, 110, 70)}, // a corner moves two edges
        {2, 30, -10, KWRect<double>(5, 0, 90, 60)},    // a side moves one; x from the current box
        {8, -20, 0, KWRect<double>(20, 0, 80, 50)},
    };
    const KWRect<double> current(5, 0, 90, 50);
    for (const Case& c : cases) {
        const KWRect<double> b = TXParagraphOSC::draggedBounds(c.part, start, current, c.dx, c.dy);
        EXPECT_DOUBLE_EQ(b.x, c.expected.x) << c.part;
        EXPECT_DOUBLE_EQ(b.y, c.expected.y) << c.part;
        EXPECT_DOUBLE_EQ(b.width, c.expected.width) << c.part;
        EXPECT_DOUBLE_EQ(b.height, c.expected.height) << c.part;
    }
    // The image each handle shows: the one under the pointer rolls over
    // while the button is up and is pressed while it is held.
    struct Look {
        int handle;
        std::int32_t active;
        bool down;
        int image;
    } looks[] = {
        {3, 0, false, 0}, {3, 0, true, 0}, {3, 3, false, 1}, {3, 3, true, 2},
        {3, 5, false, 0}, {3, 5, true, 0}, {8, 8, false, 1}, {1, 1, true, 2},
        // Parts that are no handle never change a handle's look.
        {0, 0, false, 0}, {9, 9, true, 0},
    };
    for (const Look& l : looks)
        EXPECT_EQ(TXParagraphOSC::handleImageIndex(l.handle, l.active, l.down), l.image)
            << l.handle << " " << l.active << " " << l.down;
    KWVector2<double> p[8];
    TXParagraphOSC::_computeCorners(p, KWRect<double>(10.2, 20.6, 100, 50), KWMatrix44Tmpl<double>());
    EXPECT_EQ(p[0].x, 10);
    EXPECT_EQ(p[0].y, 71);
    EXPECT_EQ(p[1].x, 60);
    EXPECT_EQ(p[4].y, 21);
    EXPECT_EQ(p[7].y, 46);
}


// Hosted text editing: the undo info of the last group. Nothing is hosted
// on Linux, so the effect comes from the host fake.
// The paragraph box's right handle dragged through the control's mouse
// handlers: every step works from the press, the box's right edge follows
// the pointer, and the drag is one undo step under the box's name; a press
// and release without a move changes nothing and records nothing.
TEST_F(TXTextControlsTest, DraggingTheBoxsRightHandleIsOneUndoStepAndAClickNone)
{
    TXTextInput* layer = paragraphLayer();
    ASSERT_NE(layer, nullptr);
    std::vector<HKOnScreenControl*> controls;
    tool->updateOnScreenControls(controls);
    auto* box = controlOf<TXParagraphOSC>(controls);
    ASSERT_NE(box, nullptr);
    KWRect<double> start;
    layer->getParagraphBounds(start);
    std::size_t steps = undoSteps();
    // Film and object space differ by the layer's position.
    QVOSCObjectDelegate probe(layer->getRootChannel(), viewer.get(), viewer.get());
    double ox = 0, oy = 0, oz = 0;
    probe.projectPointToObject(&ox, &oy, &oz);
    const double rx = start.x + start.width - ox, my = start.y + start.height / 2 - oy;

    box->setActivePart(4);
    box->mouseDown(at(ui::EventType::leftMouseDown, rx, my));
    box->mouseUp(at(ui::EventType::leftMouseUp, rx, my));
    KWRect<double> now;
    layer->getParagraphBounds(now);
    EXPECT_EQ(now.width, start.width);
    EXPECT_EQ(undoSteps(), steps) << "a click records nothing";

    box->setActivePart(4);
    box->mouseDown(at(ui::EventType::leftMouseDown, rx, my));
    for (int i = 1; i <= 3; ++i)
        box->mouseDragged(at(ui::EventType::leftMouseDragged, rx + 10 * i, my + 5 * i));
    box->mouseUp(at(ui::EventType::leftMouseUp, rx + 30, my + 15));
    layer->getParagraphBounds(now);
    EXPECT_NEAR(now.x, start.x, 1e-6);
    EXPECT_NEAR(now.width, start.width + 30, 1e-6);
    EXPECT_NEAR(now.y, start.y, 1e-6) << "the side handle moves one edge";
    EXPECT_NEAR(now.height, start.height, 1e-6);
    EXPECT_EQ(undoSteps(), ++steps);
    EXPECT_EQ(undo().undoActionName(),
              QVLocalizedString(KWString("Paragraph On Screen Control Undo Paragraph Bound Change")).toUTF8());
    EXPECT_EQ(box->getActivePart(), 0);
}

// The box's handles are drawn in one saved colour-buffer group that blends
// premultiplied colours: the handle images, or the plain squares with
// their half-transparent black rims should the images be missing, both
// blend over the canvas (which draws its controls with blending off), and
// blending is off again after.
TEST_F(TXTextControlsTest, TheBoxsHandlesBlendWithOrWithoutTheirImagesAndLeaveBlendingOff)
{
    TXTextInput* layer = paragraphLayer();
    ASSERT_NE(layer, nullptr);
    std::vector<HKOnScreenControl*> controls;
    tool->updateOnScreenControls(controls);
    auto* box = controlOf<TXParagraphOSC>(controls);
    ASSERT_NE(box, nullptr);
    plexa::test::GLRecorder recorder;
    box->draw();
    const std::vector<plexa::test::GLRecorder::Call>& calls = recorder.calls();
    // The handles' group: the one that sets the premultiplied function.
    std::ptrdiff_t push = -1, function = -1, pop = -1;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const plexa::test::GLRecorder::Call& c = calls[i];
        if (c.name == "pushAttrib" && function < 0)
            push = static_cast<std::ptrdiff_t>(i);
        if (c.name == "blendFunc" && c.args[0] == Rasterine::GLenums::kOne && function < 0)
            function = static_cast<std::ptrdiff_t>(i);
        if (c.name == "popAttrib" && function >= 0 && pop < 0)
            pop = static_cast<std::ptrdiff_t>(i);
    }
    ASSERT_GE(push, 0);
    ASSERT_GT(function, push);
    ASSERT_GT(pop, function);
    EXPECT_EQ(calls[static_cast<std::size_t>(push)].args[0], double(Rasterine::GLenums::kColorBufferBit));
    EXPECT_EQ(calls[static_cast<std::size_t>(function)].args[1], double(Rasterine::GLenums::kOneMinusSrcAlpha));
    bool on = false;
    for (std::ptrdiff_t i = push; i < pop; ++i)
        on = on || (calls[static_cast<std::size_t>(i)].name == "enable" &&
                    calls[static_cast<std::size_t>(i)].args[0] == Rasterine::GLenums::kBlend);
    EXPECT_TRUE(on) << "the handles' group switches blending on for whatever it draws";
    plexa::test::expectSeeThroughBlendedAndRestored(recorder);
}

TEST_F(TXTextControlsTest, HostedTypingJoinsTheGroupOfTheSameTextOfTheSameEffect)
{
    // Before anything is stored: all zero.
    EXPECT_TRUE(TXQFUndoInfo::currentUndoMatchesAction(nullptr, 0, 0));
    EXPECT_EQ(&TXQFUndoInfo::currentUndoInfo(), &TXQFUndoInfo::currentUndoInfo());

    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    auto made = std::make_shared<RBPlexaEffectFake>();
    host->setPlexaEffect(made);
    HostBridge::Scope scope(host);
    ASSERT_TRUE(HostBridge::current()->isHosted());
    const std::shared_ptr<RBPlexaEffect> effect = HostBridge::current()->plexaEffectFor(this);
    ASSERT_NE(effect, nullptr);
    TXQFUndoInfo::setUndoForPlexaEffect(effect.get(), 7, 1);
    struct Case {
        const void* effect;
        std::uint32_t text;
        int typing;
        bool matches;
    };
    const int other = 0;
    for (const Case& c : {Case{effect.get(), 7, 1, true}, Case{effect.get(), 7, 0, false},
                          Case{effect.get(), 8, 1, false}, Case{&other, 7, 1, false}, Case{nullptr, 0, 0, false}}) {
        EXPECT_EQ(TXQFUndoInfo::currentUndoMatchesAction(c.effect, c.text, c.typing), c.matches)
            << c.text << " " << c.typing;
    }
    TXQFUndoInfo::setUndoForPlexaEffect(nullptr, 0, 0);
}

// The region row of a date generator: the region of a display name (plain
// and fullwidth parentheses, none, a closing mark first), the menu in the
// user's language, and a choice that sets the locale and tells the pickers.
TEST_F(TXTextControlsTest, TheRegionMenuListsLanguagesWithTheirRegionsAndSetsTheLocale)
{
    struct Case {
        const char* name;
        const char* region;
    };
    for (const Case& c : {Case{"English (United Kingdom)", "United Kingdom"},
                          Case{"\xE8\x8B\xB1\xE8\xAA\x9E\xEF\xBC\x88\xE8\x8B\xB1\xE5\x9B\xBD\xEF\xBC\x89",
                               "\xE8\x8B\xB1\xE5\x9B\xBD"},
                          Case{"Deutsch", "Deutsch"}, Case{"a) b (c", "a) b (c"}, Case{"x (y", "x (y"}})
        EXPECT_EQ(TXUseCurrentLocaleController::countryFromDisplayName(c.name), c.region) << c.name;

    const char* saved = std::getenv("LANGUAGE");
    const std::string before = saved ? saved : "";
    setenv("LANGUAGE", "en_US", 1);
    auto* generator = dynamic_cast<TXTimeDateGenerator*>(
        theApp->createSceneNode(TXTimeDateGenerator::kFactoryID, KWString("Date"), 0));
    ASSERT_NE(generator, nullptr);
    generator->setLocale(TSLocale::make("en_US"));
    scene()->addNode(generator, KWString("Date"), 0, false, nullptr);
    TXUseCurrentLocaleController controller(generator, nullptr);
    const auto& items = controller.regionMenu()->items();
    ASSERT_GT(items.size(), 3u);
    EXPECT_EQ(items[0]->title(), "English (United States)") << "the row shows its locale from the start";
    // A menu built afresh begins with an empty item for the locale.
    controller.buildRegionMenu();
    EXPECT_EQ(items[0]->title(), "");
    EXPECT_TRUE(items[1]->isSeparator());
    // Languages in their English names' order, English with its regions.
    std::vector<std::string> languages;
    ui::MenuItem* english = nullptr;
    for (std::size_t i = 2; i < items.size(); ++i) {
        languages.push_back(items[i]->title());
        if (items[i]->title() == "English")
            english = items[i].get();
    }
    ASSERT_NE(english, nullptr);
    const auto at = [&](const char* name) {
        return std::find(languages.begin(), languages.end(), name) - languages.begin();
    };
    EXPECT_LT(at("Dutch"), at("English"));
    EXPECT_LT(at("English"), at("French"));
    EXPECT_LT(at("French"), at("German"));
    ASSERT_NE(english->submenu(), nullptr);
    ui::MenuItem* kingdom = english->submenu()->itemWithTitle("United Kingdom");
    ASSERT_NE(kingdom, nullptr);
    EXPECT_EQ(kingdom->command(), "setLocale:");

    int told = 0;
    auto token = rt::NotificationCenter::defaultCenter().addObserver(
        TXUseCurrentLocaleController::kNtfyLocaleChanged, nullptr, [&](const rt::Notification&) { ++told; });
    controller.setLocale(kingdom);
    EXPECT_EQ(generator->getLocale()->identifier(), "en_GB");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(items[0]->title(), "English (United Kingdom)");
    controller.setCurrentLocale();
    EXPECT_EQ(generator->getLocale()->identifier(), TSLocale::current()->identifier());
    EXPECT_EQ(told, 1);
    rt::NotificationCenter::defaultCenter().removeObserver(token);
    if (saved)
        setenv("LANGUAGE", before.c_str(), 1);
    else
        unsetenv("LANGUAGE");
}

// The date row of a time/date generator: the picker shows the value as its
// ISO 8601 UTC date (seconds since 2001-01-01 00:00 UTC), a typed date is one
// edit of the value, a text that is no date (a 30 February, a stray letter)
// changes nothing; a region chosen elsewhere gives the picker the
// generator's locale again.
TEST_F(TXTextControlsTest, TheDateRowShowsAndTakesDatesAsSecondsSinceTheReferenceDate)
{
    struct Case {
        const char* text;
        double seconds;
    };
    for (const Case& c : {Case{"2001-01-01T00:00:00Z", 0}, Case{"2001-01-02T00:00:01Z", 86401},
                          Case{"2000-12-31T23:59:59Z", -1}, Case{"2025-01-31T12:00:00Z", 760017600}}) {
        EXPECT_EQ(WGDatePicker::isoText(c.seconds), c.text);
        ASSERT_TRUE(WGDatePicker::parseISOText(c.text).has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*WGDatePicker::parseISOText(c.text), c.seconds) << c.text;
    }
    EXPECT_DOUBLE_EQ(*WGDatePicker::parseISOText("2024-02-29"), 730857600);
    for (const char* bad : {"2025-02-30T00:00:00Z", "2025-01-31T24:00:00Z", "2025-01-31X", "31/01/2025", ""})
        EXPECT_FALSE(WGDatePicker::parseISOText(bad).has_value()) << bad;

    auto* generator = dynamic_cast<TXTimeDateGenerator*>(
        theApp->createSceneNode(TXTimeDateGenerator::kFactoryID, KWString("Date"), 0));
    ASSERT_NE(generator, nullptr);
    generator->setLocale(TSLocale::make("en_US"));
    scene()->addNode(generator, KWString("Date"), 0, false, nullptr);
    QVChannelDouble* value = generator->getValueChannel();
    ASSERT_NE(value, nullptr);
    value->setValue(kCMTimeZero, 86401.0);
    YNBuildContext context(false, KWString("org.plexa.Talvex"));
    TXTimeDateController row(value, &context);
    ASSERT_NE(row.datePicker(), nullptr);
    EXPECT_EQ(row.displayedValue(), "2001-01-02T00:00:01Z");
    EXPECT_EQ(row.datePicker()->stringValue(), "2001-01-02T00:00:01Z");
    EXPECT_EQ(row.datePicker()->localeIdentifier(), "en_US");
    ASSERT_TRUE(row.setValueFromString("2025-01-31T12:00:00Z"));
    EXPECT_DOUBLE_EQ(value->getValueAsDouble(kCMTimeZero), 760017600.0);
    EXPECT_FALSE(row.setValueFromString("2025-02-30"));
    EXPECT_DOUBLE_EQ(value->getValueAsDouble(kCMTimeZero), 760017600.0);

    generator->setLocale(TSLocale::make("de_DE"));
    rt::NotificationCenter::defaultCenter().post(TXUseCurrentLocaleController::kNtfyLocaleChanged);
    EXPECT_EQ(row.datePicker()->localeIdentifier(), "de_DE");
    value->setValue(kCMTimeZero, 0.0);
    rt::NotificationCenter::defaultCenter().post(TXTimeDateController::kNtfySetCurrentTime);
    EXPECT_EQ(row.datePicker()->stringValue(), "2001-01-01T00:00:00Z");
}

// The timecode row's mode follows its generator's timecode base: a fixed
// 29.97 drop-frame base (tag 7) gives mode 6; a base of another rate (16,
// tag 14) or of no timecode (17) leaves the mode as it was. A change on the
// base row tells the timecode rows.
TEST_F(TXTextControlsTest, TheTimecodeRowsModeFollowsTheTimecodeBase)
{
    auto* generator = dynamic_cast<TXTimecodeGenerator*>(
        theApp->createSceneNode(TXTimecodeGenerator::kFactoryID, KWString("Timecode"), 0));
    ASSERT_NE(generator, nullptr);
    scene()->addNode(generator, KWString("Timecode"), 0, false, nullptr);
    QVChannelEnum* base = generator->getTimecodeBaseChannel();
    ASSERT_NE(base, nullptr);
    YNBuildContext context(false, KWString("org.plexa.Talvex"));
    base->setValue(kCMTimeZero, 7);
    TXChanTimecodeController row(generator->getValueChannel(), &context);
    EXPECT_EQ(row.timecodeMode(), KWTimecodeMode::k29_97Drop);
    base->setValue(kCMTimeZero, 14);
    ASSERT_EQ(generator->getTimecodeBase(), KWTimecodeMode::kOther);
    row.updateTimecodeMode();
    EXPECT_EQ(row.timecodeMode(), KWTimecodeMode::k29_97Drop) << "another rate keeps the mode";
    base->setValue(kCMTimeZero, 11);
    TimecodeBaseControler baseRow(base, &context);
    baseRow.channelChanged(base, kCMTimeZero, 0);
    EXPECT_EQ(row.timecodeMode(), KWTimecodeMode::k59_94Drop) << "told by the base row";

    // In a host an automatic label follows the base; a typed one stays, and
    // off the host nothing changes.
    const std::string project = QVLocalizedString("Text Timecode Generator Project").toUTF8();
    const std::string source = QVLocalizedString("Text Timecode Generator Source").toUTF8();
    struct LabelCase {
        const char* what;
        bool hosted;
        std::string before;
        int tag;
        std::string after;
    };
    const LabelCase labels[] = {
        {"project to source", true, project, 13, source},
        {"source to project", true, source, 0, project},
        {"an automatic label with another base goes", true, project, 8, ""},
        {"a typed label stays", true, "Reel 2", 13, "Reel 2"},
        {"an empty label stays empty", true, "", 0, ""},
        {"off the host nothing changes", false, project, 13, project},
    };
    for (const LabelCase& c : labels) {
        theApp->hosted = c.hosted;
        generator->getLabelChannel()->setString(KWString(c.before));
        base->setValue(kCMTimeZero, c.tag);
        baseRow.channelChanged(base, kCMTimeZero, 0);
        EXPECT_EQ(generator->getLabelChannel()->getString().toUTF8(), c.after) << c.what;
    }
    theApp->hosted = false;

    // The label is announced to the row's delegate as set around every base
    // change, hosted or not; the notice after the change sees the new label.
    struct LabelNotices final : QVYtViewCtlrDelegate {
        using QVYtViewCtlrDelegate::QVYtViewCtlrDelegate;
        void controllerWillSetChannelValue(QVViewController*, QVChannelBase* channel) override
        {
            seen.push_back({"will", channel, label->getString().toUTF8()});
        }
        void controllerDidSetChannelValue(QVViewController*, QVChannelBase* channel) override
        {
            seen.push_back({"did", channel, label->getString().toUTF8()});
        }
        struct Notice {
            std::string kind;
            QVChannelBase* channel;
            std::string label;
            bool operator==(const Notice&) const = default;
        };
        QVChannelText* label = nullptr;
        std::vector<Notice> seen;
    } notices(scene());
    notices.label = generator->getLabelChannel();
    baseRow.setDelegate(&notices);
    QVChannelBase* labelChannel = generator->getLabelChannel();
    for (const bool hosted : {true, false}) {
        theApp->hosted = hosted;
        notices.seen.clear();
        generator->getLabelChannel()->setString(KWString(project));
        base->setValue(kCMTimeZero, 13);
        baseRow.channelChanged(base, kCMTimeZero, 0);
        const std::string after = hosted ? source : project;
        EXPECT_EQ(notices.seen, (std::vector<LabelNotices::Notice>{{"will", labelChannel, project},
                                                                   {"did", labelChannel, after}}))
            << (hosted ? "hosted" : "not hosted");
    }
    theApp->hosted = false;
    baseRow.setDelegate(nullptr);

    auto* loose = dynamic_cast<TXTimecodeGenerator*>(
        theApp->createSceneNode(TXTimecodeGenerator::kFactoryID, KWString("Loose"), 0));
    ASSERT_NE(loose, nullptr);
    ASSERT_EQ(loose->getTimecodeBase(), KWTimecodeMode::kNone) << "the project's base outside a scene";
    TXChanTimecodeController none(loose->getValueChannel(), &context);
    none.setTimecodeMode(KWTimecodeMode::k25);
    none.updateTimecodeMode();
    EXPECT_EQ(none.timecodeMode(), KWTimecodeMode::k25) << "no timecode keeps the mode";
    delete loose;
}

// The generator inspector: four panes, the one chosen last in any generator
// inspector opening the next (the Generator pane at first, values beyond it
// the Format pane); the text inspector's own memory is left alone.
TEST_F(TXTextControlsTest, GeneratorInspectorsOpenOnThePaneChosenLastInAnyOfThem)
{
    auto* file = dynamic_cast<TXTextFromFileGenerator*>(
        theApp->createSceneNode(TXTextFromFileGenerator::kFactoryID, KWString("Lines"), 0));
    auto* number = dynamic_cast<TXNumberGenerator*>(
        theApp->createSceneNode(TXNumberGenerator::kFactoryID, KWString("Counter"), 0));
    ASSERT_TRUE(file && number);
    scene()->addNode(file, KWString("Lines"), 0, false, nullptr);
    scene()->addNode(number, KWString("Counter"), 0, false, nullptr);
    QVYtViewCtlrDelegate delegate(scene());
    const int textPane = QVTextInspectorController::lastPane();

    TXTextGeneratorInspectorController::setLastGeneratorPane(QVTextInspectorController::kGeneratorPane);
    auto first = TXTextGeneratorInspectorController::initWithSceneNodes({file}, &delegate);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->segmentedControl()->segmentCount(), 4);
    EXPECT_NE(dynamic_cast<TXTextFromFileGeneratorPaneController*>(first->currentController()), nullptr);
    EXPECT_EQ(first->currentController(), first->generatorController());
    first->showPane(QVTextInspectorController::kStylePane);
    EXPECT_EQ(first->currentController(), static_cast<QVAutoTextInspectorController*>(first->styleController()));
    first.reset();

    auto second = TXTextGeneratorInspectorController::initWithSceneNodes({number}, &delegate);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->currentController(), static_cast<QVAutoTextInspectorController*>(second->styleController()))
        << "opened on the style pane chosen in the other generator's inspector";
    second->showPane(QVTextInspectorController::kGeneratorPane);
    auto* pane = dynamic_cast<QVAutoTextGeneratorController*>(second->currentController());
    ASSERT_NE(pane, nullptr);
    EXPECT_NE(pane->getControllerForChan(number->getStartChannel()), nullptr) << "the number's own rows";
    EXPECT_EQ(QVTextInspectorController::lastPane(), textPane);
    second.reset();

    TXTextGeneratorInspectorController::setLastGeneratorPane(7);
    auto third = TXTextGeneratorInspectorController::initWithSceneNodes({number}, &delegate);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->currentController(), static_cast<QVAutoTextInspectorController*>(third->formatController()));
    third.reset();
    EXPECT_EQ(TXTextGeneratorInspectorController::initWithSceneNodes({}, &delegate), nullptr);
    TXTextGeneratorInspectorController::setLastGeneratorPane(QVTextInspectorController::kGeneratorPane);

    // The object tab of the text layers hands generated text to it.
    TXRegisterTextInspectorComponents();
    QVObjectTabComponent* tab = QVUIComponents::getInstance().findByClassID<QVObjectTabComponent>(kTXTextInspectorComponentID);
    ASSERT_NE(tab, nullptr);
    std::unique_ptr<QVUIObject> made = tab->create({number}, &delegate);
    EXPECT_NE(dynamic_cast<TXTextGeneratorInspectorController*>(made.get()), nullptr);
}

// The number generator's pane: Animate trades Value for Start, End and the
// random rows; the style shows only the rows that format it; Random renames
// Start and End and enables the seed and hold-frame rows.
TEST_F(TXTextControlsTest, TheNumberPaneShowsTheRowsOfTheChosenAnimationStyleAndRandomness)
{
    auto* number = dynamic_cast<TXNumberGenerator*>(
        theApp->createSceneNode(TXNumberGenerator::kFactoryID, KWString("Counter"), 0));
    ASSERT_NE(number, nullptr);
    scene()->addNode(number, KWString("Counter"), 0, false, nullptr);
    QVYtViewCtlrDelegate delegate(scene());
    TXTextGeneratorInspectorController::setLastGeneratorPane(QVTextInspectorController::kGeneratorPane);
    auto inspector = TXTextGeneratorInspectorController::initWithSceneNodes({number}, &delegate);
    ASSERT_NE(inspector, nullptr);
    auto* pane = dynamic_cast<TXNumberGeneratorPaneController*>(inspector->currentController());
    ASSERT_NE(pane, nullptr);
    auto row = [&](QVChannelBase* channel) { return pane->getControllerForChan(channel); };
    auto hidden = [&](QVChannelBase* channel) {
        QVViewController* r = row(channel);
        return !r || r->view()->isHidden();
    };
    ASSERT_NE(row(number->getValueChannel()), nullptr) << "Value is shown in the pane";

    for (const bool animate : {true, false, true}) {
        number->getAnimateChannel()->setValue(kCMTimeZero, animate ? 1.0 : 0.0);
        pane->channelChanged(number->getAnimateChannel(), kCMTimeZero, 0);
        EXPECT_EQ(hidden(number->getValueChannel()), animate) << animate;
        for (QVChannelBase* c : {static_cast<QVChannelBase*>(number->getStartChannel()),
                                 static_cast<QVChannelBase*>(number->getEndChannel()),
                                 static_cast<QVChannelBase*>(number->getRandomChannel()),
                                 static_cast<QVChannelBase*>(number->getRandomSeedChannel()),
                                 static_cast<QVChannelBase*>(number->getRandomHoldFrameChannel())})
            EXPECT_EQ(hidden(c), !animate) << animate << " " << c->getName().toUTF8();
    }
    auto* value = dynamic_cast<QVLabeledParamController*>(row(number->getValueChannel()));
    auto* start = dynamic_cast<QVLabeledParamController*>(row(number->getStartChannel()));
    ASSERT_TRUE(value && start);
    EXPECT_DOUBLE_EQ(start->labelWidth(), value->labelWidth());
    EXPECT_DOUBLE_EQ(start->paramWidth(), value->paramWidth());

    struct StyleCase {
        int style;
        bool precision, thousands, capitalize, minimumDigits;
    };
    const StyleCase styles[] = {
        {0, true, true, false, true},   {1, true, true, false, false},  {2, true, true, false, false},
        {3, true, false, false, false}, {4, true, false, true, false},  {5, false, false, false, false},
        {6, false, false, false, false},
    };
    for (const StyleCase& c : styles) {
        number->getStyleChannel()->setValue(kCMTimeZero, c.style);
        pane->channelChanged(number->getStyleChannel(), kCMTimeZero, 0);
        EXPECT_EQ(!hidden(number->getPrecisionChannel()), c.precision) << c.style;
        EXPECT_EQ(!hidden(number->getThousandsSeparatorChannel()), c.thousands) << c.style;
        EXPECT_EQ(!hidden(number->getCapitalizeChannel()), c.capitalize) << c.style;
        EXPECT_EQ(!hidden(number->getMinimumDigitsChannel()), c.minimumDigits) << c.style;
    }

    auto label = [&](QVChannelBase* channel) {
        auto* r = dynamic_cast<QVLabeledParamController*>(row(channel));
        return r && r->labelController() ? r->labelController()->customLabelString().toUTF8() : std::string();
    };
    for (const bool random : {true, false}) {
        number->getRandomChannel()->setValue(kCMTimeZero, random ? 1.0 : 0.0);
        pane->channelChanged(number->getRandomChannel(), kCMTimeZero, 0);
        EXPECT_EQ(label(number->getStartChannel()),
                  QVLocalizedString(random ? "Text Number Generator Min" : "Text Number Generator Start").toUTF8());
        EXPECT_EQ(label(number->getEndChannel()),
                  QVLocalizedString(random ? "Text Number Generator Max" : "Text Number Generator End").toUTF8());
        EXPECT_EQ(row(number->getRandomSeedChannel())->isEnabled(), random);
        EXPECT_EQ(row(number->getRandomHoldFrameChannel())->isEnabled(), random);
    }
}

// The timecode and time/date panes: Current Timecode trades Value for
// Offset; Animate trades Value and the set-to-now row for Start and End;
// each generator's Format pane is its own class.
TEST_F(TXTextControlsTest, TheTimecodeAndTimeDatePanesTradeRowsByTheirSwitches)
{
    auto* timecode = dynamic_cast<TXTimecodeGenerator*>(
        theApp->createSceneNode(TXTimecodeGenerator::kFactoryID, KWString("Clock"), 0));
    auto* date = dynamic_cast<TXTimeDateGenerator*>(
        theApp->createSceneNode(TXTimeDateGenerator::kFactoryID, KWString("Date"), 0));
    auto* number = dynamic_cast<TXNumberGenerator*>(
        theApp->createSceneNode(TXNumberGenerator::kFactoryID, KWString("Counter"), 0));
    ASSERT_TRUE(timecode && date && number);
    scene()->addNode(timecode, KWString("Clock"), 0, false, nullptr);
    scene()->addNode(date, KWString("Date"), 0, false, nullptr);
    scene()->addNode(number, KWString("Counter"), 0, false, nullptr);
    QVYtViewCtlrDelegate delegate(scene());
    TXRegisterTextInspectorComponents(); // the timecode rows' own controls
    TXTextGeneratorInspectorController::setLastGeneratorPane(QVTextInspectorController::kGeneratorPane);

    auto clock = TXTextGeneratorInspectorController::initWithSceneNodes({timecode}, &delegate);
    ASSERT_NE(clock, nullptr);
    auto* timecodePane = dynamic_cast<TXTimecodeGeneratorPaneController*>(clock->currentController());
    ASSERT_NE(timecodePane, nullptr);
    auto shown = [](QVViewController* row) { return row && !row->view()->isHidden(); };
    // The brick also edits the colour of the rectangle the timecode is drawn on.
    QVChannelBase* background = timecode->getObjectFolder().getChildWithID(TXTextLayout::kBackgroundColorID);
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(shown(timecodePane->getControllerForChan(background))) << "the background colour row";
    for (const bool current : {true, false, true}) {
        timecode->getCurrentTimecodeChannel()->setValue(kCMTimeZero, current ? 1.0 : 0.0);
        timecodePane->channelChanged(timecode->getCurrentTimecodeChannel(), kCMTimeZero, 0);
        EXPECT_EQ(shown(timecodePane->getControllerForChan(timecode->getValueChannel())), !current) << current;
        EXPECT_EQ(shown(timecodePane->getControllerForChan(timecode->getOffsetChannel())), current) << current;
    }
    // A new base reaches both timecode rows.
    TXChanTimecodeController* value = timecodePane->timecodeControllerForChan(timecode->getValueChannel());
    TXChanTimecodeController* offset = timecodePane->timecodeControllerForChan(timecode->getOffsetChannel());
    ASSERT_TRUE(value && offset);
    value->setTimecodeMode(KWTimecodeMode::kNone);
    offset->setTimecodeMode(KWTimecodeMode::kNone);
    timecode->getTimecodeBaseChannel()->setValue(kCMTimeZero, 8);
    timecodePane->channelChanged(timecode->getTimecodeBaseChannel(), kCMTimeZero, 0);
    EXPECT_EQ(value->timecodeMode(), timecode->getTimecodeBase());
    EXPECT_EQ(offset->timecodeMode(), timecode->getTimecodeBase());
    EXPECT_NE(timecode->getTimecodeBase(), KWTimecodeMode::kNone);
    clock.reset();

    auto dates = TXTextGeneratorInspectorController::initWithSceneNodes({date}, &delegate);
    ASSERT_NE(dates, nullptr);
    auto* datePane = dynamic_cast<TXTimeDateGeneratorPaneController*>(dates->currentController());
    ASSERT_NE(datePane, nullptr);
    ASSERT_NE(datePane->setToNowRow(), nullptr);
    for (const bool animate : {true, false, true}) {
        date->getAnimateChannel()->setValue(kCMTimeZero, animate ? 1.0 : 0.0);
        datePane->channelChanged(date->getAnimateChannel(), kCMTimeZero, 0);
        EXPECT_EQ(shown(datePane->getControllerForChan(date->getValueChannel())), !animate) << animate;
        EXPECT_EQ(shown(datePane->setToNowRow()), !animate) << animate;
        EXPECT_EQ(shown(datePane->getControllerForChan(date->getStartChannel())), animate) << animate;
        EXPECT_EQ(shown(datePane->getControllerForChan(date->getEndChannel())), animate) << animate;
    }
    auto* dateValue = dynamic_cast<QVLabeledParamController*>(datePane->getControllerForChan(date->getValueChannel()));
    auto* dateEnd = dynamic_cast<QVLabeledParamController*>(datePane->getControllerForChan(date->getEndChannel()));
    ASSERT_TRUE(dateValue && dateEnd);
    EXPECT_DOUBLE_EQ(dateEnd->labelWidth(), dateValue->labelWidth());
    dates.reset();

    // Each generator's Format pane is its own.
    TXTextGeneratorInspectorController::setLastGeneratorPane(7);
    {
        auto format = TXTextGeneratorInspectorController::initWithSceneNodes({number}, &delegate);
        ASSERT_NE(format, nullptr);
        EXPECT_NE(dynamic_cast<TXNumberGeneratorFormatController*>(format->formatController()), nullptr);
    }
    {
        auto format = TXTextGeneratorInspectorController::initWithSceneNodes({timecode}, &delegate);
        ASSERT_NE(format, nullptr);
        EXPECT_NE(dynamic_cast<TXTimecodeGeneratorFormatController*>(format->formatController()), nullptr);
    }
    {
        auto format = TXTextGeneratorInspectorController::initWithSceneNodes({date}, &delegate);
        ASSERT_NE(format, nullptr);
        EXPECT_NE(dynamic_cast<TXTimeDateGeneratorFormatController*>(format->formatController()), nullptr);
    }
    TXTextGeneratorInspectorController::setLastGeneratorPane(QVTextInspectorController::kGeneratorPane);
}

// The custom-speed row shows only while the speed is Custom, sized like the
// speed row, at once on a change in the pane and, through the document's
// changed channels, on one made elsewhere (an undo).
TEST_F(TXTextControlsTest, TheCustomSpeedRowShowsOnlyWithTheCustomSpeed)
{
    auto* file = dynamic_cast<TXTextFromFileGenerator*>(
        theApp->createSceneNode(TXTextFromFileGenerator::kFactoryID, KWString("Lines"), 0));
    ASSERT_NE(file, nullptr);
    scene()->addNode(file, KWString("Lines"), 0, false, nullptr);
    QVYtViewCtlrDelegate delegate(scene());
    TXTextGeneratorInspectorController::setLastGeneratorPane(QVTextInspectorController::kGeneratorPane);
    auto inspector = TXTextGeneratorInspectorController::initWithSceneNodes({file}, &delegate);
    ASSERT_NE(inspector, nullptr);
    auto* pane = dynamic_cast<TXTextFromFileGeneratorPaneController*>(inspector->currentController());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->speedRow() && pane->customSpeedRow() && pane->browseRow());
    QVChannelEnum* speed = file->getSpeedChannel();
    auto hidden = [&] { return pane->customSpeedRow()->view()->isHidden(); };
    EXPECT_TRUE(hidden()) << "Constant";

    speed->setValue(kCMTimeZero, TXTextFromFileGeneratorPaneController::kCustomSpeed);
    pane->channelChanged(speed, kCMTimeZero, 0);
    EXPECT_FALSE(hidden());
    auto* speedRow = dynamic_cast<QVLabeledParamController*>(pane->speedRow());
    auto* customRow = dynamic_cast<QVLabeledParamController*>(pane->customSpeedRow());
    ASSERT_TRUE(speedRow && customRow);
    EXPECT_DOUBLE_EQ(customRow->labelWidth(), speedRow->labelWidth());
    EXPECT_DOUBLE_EQ(customRow->paramWidth(), speedRow->paramWidth());

    // An undo back to Accelerate: the pane hears of it through notify.
    speed->setValue(kCMTimeZero, 4);
    const QVChannelBase* top = file->getRootChannel();
    while (top->getParent())
        top = top->getParent();
    QVDocument* doc = scene()->getDocument();
    ASSERT_NE(doc, nullptr);
    doc->getLastModifiedChannels().push_back(QVChannelRef(speed, top));
    pane->notify(0x8);
    EXPECT_TRUE(hidden());
    doc->clearLastModifiedChannels();
    pane->notify(0x8);
    EXPECT_TRUE(hidden()) << "nothing changed, nothing shown";
}

// The file row's Browse button asks for a text file from the home folder;
// the chosen file becomes the generator's and is read; a cancelled panel,
// or a generator deleted while it was up, changes nothing.
TEST_F(TXTextControlsTest, TheBrowseButtonGivesTheGeneratorTheChosenFile)
{
    auto* file = dynamic_cast<TXTextFromFileGenerator*>(
        theApp->createSceneNode(TXTextFromFileGenerator::kFactoryID, KWString("Lines"), 0));
    ASSERT_NE(file, nullptr);
    scene()->addNode(file, KWString("Lines"), 0, false, nullptr);
    const std::string path =
        testing::TempDir() + "/txtextcontrols-browse-lines-" + std::to_string(::getpid()) + ".txt";
    std::ofstream(path) << "alpha\nbeta\ngamma";
    YNBuildContext context(false, KWString("org.plexa.Talvex"));
    TXFileBrowseController row(file, &context);
    EXPECT_EQ(row.textField()->stringValue(), "");

    rt::ScriptedInteraction scripted;
    rt::Interaction::install(&scripted);
    scripted.queueOpenPanelCancel();
    row.browseButton()->performClick();
    EXPECT_TRUE(file->getLines().empty()) << "cancelled";
    scripted.queueOpenPanelPaths({path});
    row.browseButton()->performClick();
    ASSERT_EQ(scripted.openPanels().size(), 2u);
    const rt::OpenPanel& panel = scripted.openPanels().back();
    EXPECT_EQ(panel.allowedFileTypes, std::vector<std::string>{"txt"});
    EXPECT_FALSE(panel.allowsMultipleSelection);
    EXPECT_FALSE(panel.canChooseDirectories);
    EXPECT_EQ(panel.directory, TXFileBrowseController::homeFolder());
    EXPECT_FALSE(panel.directory.empty());
    EXPECT_EQ(file->getURL().getPath().toUTF8(), path);
    ASSERT_EQ(file->getLines().size(), 3u);
    EXPECT_EQ(file->getLines()[1].toUTF8(), "beta");
    EXPECT_EQ(row.textField()->stringValue(), path);
    row.update();
    EXPECT_EQ(row.textField()->stringValue(), path);

    // The row finds its layer by ID: once the layer is gone it does nothing.
    const std::uint32_t id = file->getInstanceID();
    scene()->deleteNodes({id}, 0, KWString("Delete"), 0, false);
    ASSERT_EQ(scene()->getObject(id), nullptr);
    scripted.queueOpenPanelPaths({path});
    row.browseButton()->performClick();
    row.update();
    EXPECT_EQ(row.text(), nullptr);
    EXPECT_EQ(row.textField()->stringValue(), "");
    rt::Interaction::install(nullptr);
    std::remove(path.c_str());
}

// A time/date generator's pane: its folder's rows (the dates on date rows),
// then the set-to-now row and the region row, whose use-current button gives
// the generator the system's locale.
TEST_F(TXTextControlsTest, TheTimeDatePaneListsItsRowsInOrderWithTheSetToNowAndRegionRows)
{
    auto* generator = dynamic_cast<TXTimeDateGenerator*>(
        theApp->createSceneNode(TXTimeDateGenerator::kFactoryID, KWString("Date"), 0));
    ASSERT_NE(generator, nullptr);
    generator->setLocale(TSLocale::make("de_DE"));
    scene()->addNode(generator, KWString("Date"), 0, false, nullptr);
    TXRegisterTextInspectorComponents();
    QVYtViewCtlrDelegate delegate(scene());
    TXTextGeneratorInspectorController::setLastGeneratorPane(QVTextInspectorController::kGeneratorPane);
    auto inspector = TXTextGeneratorInspectorController::initWithSceneNodes({generator}, &delegate);
    ASSERT_NE(inspector, nullptr);
    QVAutoTextInspectorController* pane = inspector->currentController();
    ASSERT_NE(dynamic_cast<QVAutoTextGeneratorController*>(pane), nullptr);
    EXPECT_NE(dynamic_cast<TXTimeDateController*>(pane->getControllerForChan(generator->getValueChannel())), nullptr);
    TXSetCurrentTimeDateController* now = nullptr;
    TXUseCurrentLocaleController* region = nullptr;
    std::function<void(QVViewController&)> walk = [&](QVViewController& c) {
        now = now ? now : dynamic_cast<TXSetCurrentTimeDateController*>(&c);
        region = region ? region : dynamic_cast<TXUseCurrentLocaleController*>(&c);
        for (const auto& child : c.controllers())
            walk(*child);
    };
    walk(*pane);
    ASSERT_TRUE(now && region);

    // The brick's rows: the moment, set to now, how it is shown, the region,
    // the padding; the update-time setting has none.
    QVFolderGroupController* brick = nullptr;
    for (const auto& child : pane->controllers())
        brick = brick ? brick : dynamic_cast<QVFolderGroupController*>(child.get());
    ASSERT_TRUE(brick && brick->group());
    const std::pair<QVChannelBase*, const char*> named[] = {
        {generator->getAnimateChannel(), "animate"}, {generator->getValueChannel(), "value"},
        {generator->getStartChannel(), "start"},     {generator->getEndChannel(), "end"},
        {generator->getUnitsChannel(), "units"},     {generator->getTimeStyleChannel(), "time style"},
        {generator->getDateStyleChannel(), "date style"}, {generator->getPaddingChannel(), "padding"},
        {generator->getUpdateTimeChannel(), "update time"}};
    std::vector<std::string> rows;
    for (const auto& row : brick->group()->controllers()) {
        std::string name = row.get() == now ? "set to now" : row.get() == region ? "region" : "?";
        for (const auto& [channel, label] : named)
            if (row->channel() == channel)
                name = label;
        rows.push_back(name);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"animate", "value", "start", "end", "set to now", "units", "time style",
                                              "date style", "region", "padding"}));

    ASSERT_NE(region->useCurrentButton(), nullptr);
    region->useCurrentButton()->performClick();
    EXPECT_EQ(generator->getLocale()->identifier(), TSLocale::current()->identifier());
}

// The region row shows its generator's locale as soon as the pane opens
// (before any update), and in every column width the use-current button
// keeps the width its title needs inside the value column: 10 points right
// of the pop-up when that leaves the pop-up 100 points, else on a second
// line under a pop-up as wide as the column (the row then two lines high).
TEST_F(TXTextControlsTest, TheRegionRowOpensOnTheLocaleAndKeepsItsButtonWholeInANarrowColumn)
{
    auto* generator = dynamic_cast<TXTimeDateGenerator*>(
        theApp->createSceneNode(TXTimeDateGenerator::kFactoryID, KWString("Date"), 0));
    ASSERT_NE(generator, nullptr);
    generator->setLocale(TSLocale::make("de_DE"));
    scene()->addNode(generator, KWString("Date"), 0, false, nullptr);
    TXRegisterTextInspectorComponents();
    QVYtViewCtlrDelegate delegate(scene());
    TXTextGeneratorInspectorController::setLastGeneratorPane(QVTextInspectorController::kGeneratorPane);
    auto inspector = TXTextGeneratorInspectorController::initWithSceneNodes({generator}, &delegate);
    ASSERT_NE(inspector, nullptr);
    TXUseCurrentLocaleController* region = nullptr;
    std::function<void(QVViewController&)> walk = [&](QVViewController& c) {
        region = region ? region : dynamic_cast<TXUseCurrentLocaleController*>(&c);
        for (const auto& child : c.controllers())
            walk(*child);
    };
    walk(*inspector->currentController());
    ASSERT_NE(region, nullptr);
    WGPopUpButton* popUp = region->popUpButton();
    WGButton* button = region->useCurrentButton();
    ASSERT_TRUE(popUp && button);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Deutsch (Deutschland)") << "the locale before any update";

    const double needed = TXUseCurrentLocaleController::useCurrentButtonWidth(button->title());
    EXPECT_GE(needed, 12 + 4.0 * static_cast<double>(button->title().size())) << "room for the title";
    // The controls end 41 points before the row's right end (the value
    // column's right offset less the pop-up's alignment).
    struct Column {
        double label, param;
        bool below; // the button on a line of its own
    };
    for (const Column& c : {Column{110, 170, true}, Column{80, 150, true}, Column{110, 300, false},
                            Column{110, 170, true}}) {
        region->resizeColumnsLabelWidth(c.label, c.param);
        const ui::Rect p = popUp->frame(), b = button->frame();
        const double end = c.label + c.param - 41;
        EXPECT_EQ(region->isButtonBelow(), c.below) << c.param;
        EXPECT_DOUBLE_EQ(b.width(), needed) << c.param;
        EXPECT_LE(b.maxX(), end) << "the button inside the value column, " << c.param;
        EXPECT_DOUBLE_EQ(p.minX(), c.label) << c.param;
        EXPECT_DOUBLE_EQ(region->view()->frame().height(), c.below ? 44 : 22) << c.param;
        EXPECT_DOUBLE_EQ(region->viewHeight(), c.below ? 44 : 22) << c.param;
        if (c.below) {
            EXPECT_DOUBLE_EQ(p.maxX(), end) << "the pop-up takes the whole column";
            EXPECT_DOUBLE_EQ(b.minX(), c.label);
            EXPECT_GE(b.minY(), p.maxY()) << "under the pop-up";
        } else {
            EXPECT_DOUBLE_EQ(b.minX(), p.maxX() + 10) << c.param;
            EXPECT_DOUBLE_EQ(b.maxX(), end) << c.param;
            EXPECT_GE(p.width(), 100) << c.param;
        }
    }
}

} // namespace txtextcontrols_test
