// The text inspector on layers built in code (offscreen, no window): which
// styles an edit reaches and in how many undo steps, the association rules,
// publishing a parameter of several selected styles from its status cell,
// the panes made on demand and the pane a new inspector opens on, the
// format pane by layout method and format version, the style pane's
// hide/show rules, the layout pane's method and path-shape tables, and the
// edit capture closed at the end of the loop pass that opened it.

#include "TextInspectorFixture.h"

#include <Letterloom/UI/QVAutoTextFormatController.h>
#include <Letterloom/UI/QVAutoTextLayoutController.h>
#include <Letterloom/UI/QVAutoTextStyleController.h>
#include <Letterloom/UI/QVTextInspectorController.h>
#include <Letterloom/UI/TXInputController.h>
#include <Letterloom/UI/TXAlignmentColorController.h>
#include <Letterloom/UI/TXAlignmentController.h>
#include <Letterloom/UI/TXKerningController.h>
#include <Letterloom/UI/TXLayoutMethodController.h>
#include <Letterloom/UI/TXSequenceOSC.h>
#include <Letterloom/UI/TXUIComponentRegistration.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Letterloom/TXChannelAlignment.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXParagraphStyle.h>

#include <Talvex/RenderEngine/QVRenderState.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVMaterialTextureTransformsController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVYtAnimStatusCell.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <runtime/Bundle.h>

#include <paneline/QVChanFolderController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/QVUIComponents.h>
#include <paneline/YNAnimController.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <Letterloom/UI/TXLibraryPresetsButton.h>
#include <Letterloom/UI/TXLibraryPresetsCell.h>
#include <Letterloom/UI/TXStylePreviewController.h>
#include <Letterloom/UI/TXTextViewController.h>
#include <paneline/YNParamPulldownCtlr.h>
#include <widgetry/WGButton.h>
#include <Letterloom/UI/TXMaterialLabelCtlr.h>
#include <Letterloom/UI/TXTextHUDController.h>
#include <Talvex/UI/QVHUDController.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelBool.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBHostObject.h>
#include <reelbase/RBObservableFolder.h>
#include <reelbase/RBMediaRefChannel.h>
#include <Letterloom/UI/TXTextPathVerticesController.h>
#include <paramlink/QVChannelPercent.h>

#include <pictora/RSNBRenderQueue.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UndoManager.h>
#include <ui/Event.h>

#include <widgetry/WGSegmentedControl.h>

#include <ui/Menu.h>
#include <ui/View.h>

#include <Talvex/Application/QVUsageLogging.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace textinspectortest {

/// A delegate whose text tool is active or not, as the test says.
class ToolDelegate final : public QVYtViewCtlrDelegate {
public:
    using QVYtViewCtlrDelegate::QVYtViewCtlrDelegate;
    bool isTextToolActive(QVViewController*) override { return textTool; }
    bool textTool = false;
};

/// The plain text inspector (as generated text gets it), counting its
/// re-associations, and optionally reporting new material controls from
/// inside the first association step.
class CountingInspector final : public QVTextInspectorController {
public:
    static std::unique_ptr<CountingInspector> make(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* d)
    {
        auto context = std::make_shared<YNBuildContext>(false, KWString("org.plexa.Talvex"));
        std::unique_ptr<CountingInspector> made(new CountingInspector(std::move(context)));
        if (!made->init(nodes, d))
            return nullptr;
        return made;
    }
    void reassociateAllStyles() override
    {
        ++reassociations;
        QVTextInspectorController::reassociateAllStyles();
    }
    void resetOrAddAssociatedStyle(const std::shared_ptr<TXTextStyle>& style, bool reset) override
    {
        if (reportMaterialControls) {
            reportMaterialControls = false;
            didCreateNewMaterialLayerControllers();
        }
        QVTextInspectorController::resetOrAddAssociatedStyle(style, reset);
    }
    int reassociations = 0;
    bool reportMaterialControls = false;

private:
    using QVTextInspectorController::QVTextInspectorController;
};

class TextInspectorTest : public txtest::TextInspectorFixture {
protected:
    TextInspectorTest()
    {
        QVTextInspectorController::setLastPane(QVTextInspectorController::kFormatPane);
    }
    ~TextInspectorTest() override
    {
        inspector.reset();
        // The style preview rows' renders end before the loop goes.
        settle();
    }

    TXTextInput* addLayer(const char* name, const char* text)
    {
        TXTextInput* layer = TXTextInput::create(KWString(name), 0);
        layer->setText(kCMTimeZero, KWString(text));
        layer->setUserNamed(true);
        scene->addRootNode(layer);
        layers.push_back(layer);
        return layer;
    }
    static std::shared_ptr<TXTextStyle> styleAt(TXTextLayout& layer, std::uint32_t offset)
    {
        std::vector<std::shared_ptr<TXTextStyle>> styles;
        layer.getStylesInRange(styles, KWRange{offset, 1});
        return styles.empty() ? nullptr : styles.front();
    }
    static double sizeAt(TXTextLayout& layer, std::uint32_t offset)
    {
        std::shared_ptr<TXTextStyle> style = styleAt(layer, offset);
        return style ? style->getSizeChannel().getValueAsDouble(kCMTimeZero) : -1;
    }
    static bool hidden(QVViewController* row) { return !row || !row->view() || row->view()->isHidden(); }
    std::size_t undoSteps()
    {
        window.undoManager()->closeEventGroup();
        return window.undoManager()->undoCount();
    }
    std::unique_ptr<QVTextInspectorController> open(std::vector<QVSceneNode*> nodes)
    {
        return QVTextInspectorController::initWithSceneNodes(nodes, &delegate);
    }

    ToolDelegate delegate{window.getDocument()->getScene()};
    std::vector<TXTextInput*> layers;
    std::unique_ptr<QVTextInspectorController> inspector;
};

TEST_F(TextInspectorTest, OneSizeEditReachesTheSelectedStylesOfBothLayersInOneUndoStep)
{
    TXTextInput* first = addLayer("first", "Hello world");
    TXTextInput* second = addLayer("second", "Other words");
    first->getStyleList().front()->setFont(KWString("DejaVu Sans"));
    second->getStyleList().front()->setFont(KWString("DejaVu Serif"));
    first->setSelection(0, 5);
    second->setSelection(0, 5);
    const double before = sizeAt(*first, 6);
    inspector = open({first, second});
    ASSERT_NE(inspector, nullptr);
    EXPECT_NE(dynamic_cast<TXInputController*>(inspector.get()), nullptr) << "editable layers get the input controller";
    QVAutoTextFormatController* format = inspector->formatController();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(inspector->associatedStyles().size(), 2u);
    auto* size = dynamic_cast<QVLabeledParamController*>(format->_sizeCtrl);
    ASSERT_NE(size, nullptr);
    window.undoManager()->removeAllActions();

    ASSERT_TRUE(size->setValueFromString("72"));
    EXPECT_DOUBLE_EQ(sizeAt(*first, 0), 72.0);
    EXPECT_DOUBLE_EQ(sizeAt(*first, 4), 72.0);
    EXPECT_DOUBLE_EQ(sizeAt(*first, 6), before) << "the characters after the selection keep theirs";
    EXPECT_DOUBLE_EQ(sizeAt(*second, 0), 72.0);
    EXPECT_NE(styleAt(*first, 0), styleAt(*first, 6)) << "the selection got a style of its own";
    EXPECT_FALSE(inspector->isCapturingChannels());
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_EQ(window.undoManager()->undoActionName(),
              QVViewController::undoNameForChannel(&styleAt(*first, 0)->getSizeChannel()).toUTF8());
    window.undoManager()->undo();
    EXPECT_DOUBLE_EQ(sizeAt(*second, 0), before);
}

// The Basic and Advanced Formatting headings carry the parameter pull-down:
// its Reset resets the rows of that group only, in the selected style of
// every layer, as one undo step named after the group; undoing it brings
// the values back.
TEST_F(TextInspectorTest, ResettingAFormattingGroupFromItsPullDownIsOneUndoStepOfItsRowsOnly)
{
    TXTextInput* first = addLayer("first", "Hello");
    TXTextInput* second = addLayer("second", "World");
    first->setSelection(0, 5);
    second->setSelection(0, 5);
    inspector = open({first, second});
    ASSERT_NE(inspector, nullptr);
    QVAutoTextFormatController* format = inspector->formatController();
    ASSERT_NE(format, nullptr);
    struct Group {
        const char* what;
        QVFolderGroupController* brick;
        const char* undoKey;
    };
    for (const Group& g : {Group{"basic", format->_basicFormattingOuterCtrl, "Text Basic Formatting Group Undo"},
                           Group{"advanced", format->_advancedFormattingOuterCtrl, "Text Advanced Formatting Group Undo"}}) {
        SCOPED_TRACE(g.what);
        ASSERT_NE(g.brick, nullptr);
        ASSERT_NE(g.brick->heading(), nullptr);
        YNParamPulldownCtlr* pullDown = nullptr;
        for (const auto& c : g.brick->heading()->controllers())
            if (auto* p = dynamic_cast<YNParamPulldownCtlr*>(c.get()))
                pullDown = p;
        ASSERT_NE(pullDown, nullptr) << "the heading's parameter pull-down";
        std::shared_ptr<ui::Menu> menu = pullDown->parameterMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_FALSE(menu->items().empty());

        // A value of the group and one outside it, in both layers' styles.
        std::vector<std::shared_ptr<TXTextStyle>> styles{styleAt(*first, 0), styleAt(*second, 0)};
        auto inGroup = [&](TXTextStyle& s) -> QVChannel& {
            return std::string(g.what) == "basic" ? static_cast<QVChannel&>(s.getSizeChannel())
                                                  : static_cast<QVChannel&>(s.getSlantChannel());
        };
        std::vector<double> defaults;
        for (const auto& s : styles) {
            defaults.push_back(inGroup(*s).getValueAsDouble(kCMTimeZero));
            inGroup(*s).setValue(kCMTimeZero, defaults.back() + 7.0);
            s->getColorChannel(TXTextStyle::kFace)->setColor(kCMTimeZero, KWColor(0.9f, 0.1f, 0.1f, KWColorSpaceCache::sRGB()));
        }
        window.undoManager()->removeAllActions();

        pullDown->resetParameter();
        for (std::size_t i = 0; i < styles.size(); ++i) {
            EXPECT_DOUBLE_EQ(inGroup(*styles[i]).getValueAsDouble(kCMTimeZero), defaults[i]) << i;
            EXPECT_GT(styles[i]->getColorChannel(TXTextStyle::kFace)->getColor(kCMTimeZero).getRed(), 0.8f)
                << i << ": the face is no row of the group";
        }
        EXPECT_EQ(undoSteps(), 1u);
        EXPECT_EQ(window.undoManager()->undoActionName(), QVLocalizedString(KWString(g.undoKey)).toUTF8());
        window.undoManager()->undo();
        for (std::size_t i = 0; i < styles.size(); ++i)
            EXPECT_DOUBLE_EQ(inGroup(*styles[i]).getValueAsDouble(kCMTimeZero), defaults[i] + 7.0) << i;
    }
}

// The style's preview channel stays out of the automatic rows (hidden), yet
// the row the format pane and the text HUD build for it shows, below the
// first pass of hiding and showing rows as after every one; hidden for the
// moment, it hides and the next row moves up into its place, and the
// channel keeps its hidden flag throughout.
TEST_F(TextInspectorTest, TheStylePreviewRowShowsInTheFormatPaneAndTheHUDDespiteItsHiddenChannel)
{
    TXTextInput* layer = addLayer("first", "Hello");
    inspector = open({layer});
    ASSERT_NE(inspector, nullptr);
    QVAutoTextFormatController* format = inspector->formatController();
    ASSERT_NE(format, nullptr);
    YNBuildContext context(true, KWString("org.plexa.Talvex"));
    context.setDelegate(&delegate);
    TXTextHUDViewControllerGroup hudGroup(&context);
    hudGroup.setDelegate(&delegate);
    auto hud = QVHUDController::make<TXTextHUDController>({layer});
    ASSERT_NE(hud, nullptr);
    hud->buildUIWithObjectList({layer}, hudGroup, context);
    // The style pane of a second inspector opened on it starts with the row.
    QVTextInspectorController::setLastPane(QVTextInspectorController::kStylePane);
    std::unique_ptr<QVTextInspectorController> styleInspector = open({layer});
    QVTextInspectorController::setLastPane(QVTextInspectorController::kFormatPane);
    ASSERT_NE(styleInspector, nullptr);
    QVAutoTextStyleController* style = styleInspector->styleController();
    ASSERT_NE(style, nullptr);
    ASSERT_FALSE(style->controllers().empty());
    EXPECT_EQ(style->controllers().front().get(), style->_stylePreviewCtrl) << "the style pane's first row";
    struct Case {
        const char* what;
        QVViewControllerGroup* group;
        QVViewController* row;
    };
    for (const Case& c : {Case{"format pane", format, format->_presetCtrl},
                          Case{"style pane", style, style->_stylePreviewCtrl},
                          Case{"text HUD", &hudGroup, hudGroup._presetCtrl}}) {
        ASSERT_NE(c.row, nullptr) << c.what;
        ASSERT_NE(dynamic_cast<TXStylePreviewController*>(c.row), nullptr) << c.what;
        QVChannelBase* channel = c.row->channel();
        ASSERT_NE(channel, nullptr) << c.what;
        ASSERT_NE(c.row->view(), nullptr) << c.what;
        // The row after it in the group, to see the stacking.
        QVViewController* next = nullptr;
        for (std::size_t i = 0; i + 1 < c.group->controllers().size(); ++i)
            if (c.group->controllers()[i].get() == c.row)
                next = c.group->controllers()[i + 1].get();
        ASSERT_NE(next, nullptr) << c.what;
        ASSERT_NE(next->view(), nullptr) << c.what;
        for (int pass = 0; pass < 2; ++pass) {
            c.group->updateHideShowState();
            EXPECT_TRUE(channel->testFlag(kQVChannelFlagHidden)) << c.what << ": the channel keeps its flag";
            EXPECT_FALSE(c.row->view()->isHidden()) << c.what << ", pass " << pass;
            EXPECT_EQ(next->view()->frame().minY(), c.row->view()->frame().maxY()) << c.what;
        }
        const double top = c.row->view()->frame().minY();
        channel->setFlag(kQVChannelFlagHiddenForNow, true);
        c.group->updateHideShowState();
        EXPECT_TRUE(c.row->view()->isHidden()) << c.what << ": hidden for the moment";
        EXPECT_EQ(next->view()->frame().minY(), top) << c.what << ": the next row takes its place";
        channel->setFlag(kQVChannelFlagHiddenForNow, false);
        c.group->updateHideShowState();
        EXPECT_FALSE(c.row->view()->isHidden()) << c.what;
        EXPECT_TRUE(channel->testFlag(kQVChannelFlagHidden)) << c.what;
    }
}

TEST_F(TextInspectorTest, AssociationRules)
{
    TXTextInput* first = addLayer("first", "abc def");
    first->setSelection(0, 7);
    first->splitStyleRunsInRange(KWRange{0, 3});
    inspector = open({first});
    ASSERT_NE(inspector, nullptr);
    ASSERT_EQ(inspector->associatedStyles().size(), 2u);
    const std::shared_ptr<TXTextStyle> a = inspector->associatedStyles()[0];
    const std::shared_ptr<TXTextStyle> b = inspector->associatedStyles()[1];
    // The same styles in another order, unforced: nothing changes.
    inspector->setAssociatedStyles({b, a}, false);
    EXPECT_EQ(inspector->associatedStyles()[0], a);
    // Forced, the order given is taken.
    inspector->setAssociatedStyles({b, a}, true);
    EXPECT_EQ(inspector->associatedStyles()[0], b);
    // An empty list changes nothing.
    inspector->setAssociatedStyles({}, true);
    EXPECT_EQ(inspector->associatedStyles().size(), 2u);
    // The size row now edits b first, a as an associated channel.
    QVViewController* size = inspector->formatController()->_sizeCtrl;
    EXPECT_EQ(size->channel(), &b->getSizeChannel());
    ASSERT_EQ(size->associatedChannelList().size(), 1u);
    EXPECT_EQ(size->associatedChannelList()[0], &a->getSizeChannel());
}

TEST_F(TextInspectorTest, TheSizeRowsStatusCellPublishesTheSizeOfEverySelectedStyle)
{
    QVYtAnimIndicator::install();
    TXTextInput* first = addLayer("first", "abc def");
    first->setSelection(0, 7);
    first->splitStyleRunsInRange(KWRange{0, 3});
    inspector = open({first});
    ASSERT_NE(inspector, nullptr);
    ASSERT_EQ(inspector->associatedStyles().size(), 2u);
    QVViewController* size = inspector->formatController()->_sizeCtrl;
    ASSERT_NE(size, nullptr);
    YNAnimController* anim = nullptr;
    for (const auto& child : size->controllers())
        if (auto* found = dynamic_cast<YNAnimController*>(child.get()))
            anim = found;
    ASSERT_NE(anim, nullptr);
    auto* cell = dynamic_cast<QVYtAnimStatusCell*>(anim->cell());
    ASSERT_NE(cell, nullptr) << "the size row ends with the application's status cell";
    // The row's refresh hands the cell the channels of both styles.
    anim->update();
    QVChannelBase* own = &inspector->associatedStyles()[0]->getSizeChannel();
    QVChannelBase* other = &inspector->associatedStyles()[1]->getSizeChannel();
    ASSERT_EQ(cell->channel(), own);
    ASSERT_EQ(cell->channelList(), std::vector<QVChannelBase*>{other});
    const auto publishTitle = [&] {
        ui::Menu menu;
        cell->addCustomMenuItems(menu);
        const ui::MenuItem* item = menu.itemWithCommand("publish:");
        return item ? item->title() : std::string();
    };
    const std::string publishText = QVLocalizedString(KWString("Inspector Publish Channel")).toUTF8();
    const std::string unpublishText = QVLocalizedString(KWString("Inspector Unpublish Channel")).toUTF8();
    EXPECT_EQ(publishTitle(), publishText);
    // One style's size published is enough for the cell to offer taking it
    // back, for all of them.
    scene->publishChannel(other, true);
    EXPECT_TRUE(cell->areAllSubchannelsPublished());
    EXPECT_EQ(publishTitle(), unpublishText);
    EXPECT_TRUE(cell->performCommand("publish:"));
    EXPECT_FALSE(scene->isChannelPublished(own));
    EXPECT_FALSE(scene->isChannelPublished(other));
    EXPECT_FALSE(cell->areAllSubchannelsPublished());
    // Publishing publishes the cell's own parameter.
    EXPECT_TRUE(cell->performCommand("publish:"));
    EXPECT_TRUE(scene->isChannelPublished(own));
    EXPECT_EQ(publishTitle(), unpublishText);
    // The published parameter is revealed on the layer the style belongs to.
    scene->deselectObject(first);
    ASSERT_FALSE(first->isSelected());
    EXPECT_TRUE(cell->performCommand("revealOriginalPublishedParameter:"));
    EXPECT_TRUE(first->isSelected());
}

TEST_F(TextInspectorTest, NewMaterialControlsDuringAnAssociationRepeatItExactlyOnce)
{
    TXTextInput* first = addLayer("first", "abc");
    first->setSelection(0, 3);
    auto counting = CountingInspector::make({first}, &delegate);
    ASSERT_NE(counting, nullptr);
    counting->reassociations = 0;
    counting->reportMaterialControls = true;
    counting->setAssociatedStyles(counting->associatedStyles(), true);
    EXPECT_EQ(counting->reassociations, 1);
    EXPECT_FALSE(counting->settingAssociatedStyles());
    // Outside an association the report re-associates at once.
    counting->didCreateNewMaterialLayerControllers();
    EXPECT_EQ(counting->reassociations, 2);
}

TEST_F(TextInspectorTest, PanesAreMadeWhenFirstShownAndANewInspectorOpensOnTheLastPane)
{
    TXTextInput* first = addLayer("first", "abc");
    TXTextInput* second = addLayer("second", "xyz");
    inspector = open({first});
    ASSERT_NE(inspector, nullptr);
    EXPECT_NE(inspector->formatController(), nullptr);
    EXPECT_EQ(inspector->styleController(), nullptr);
    EXPECT_EQ(inspector->layoutController(), nullptr);
    inspector->showPane(QVTextInspectorController::kStylePane);
    ASSERT_NE(inspector->styleController(), nullptr);
    EXPECT_EQ(inspector->currentController(), static_cast<QVAutoTextInspectorController*>(inspector->styleController()));
    inspector->showPane(QVTextInspectorController::kFormatPane);
    EXPECT_EQ(inspector->controllers().back().get(), static_cast<QVViewController*>(inspector->formatController()))
        << "the shown pane goes to the end";
    inspector->showPane(QVTextInspectorController::kStylePane);
    EXPECT_EQ(QVTextInspectorController::lastPane(), QVTextInspectorController::kStylePane);
    inspector.reset();

    inspector = open({second});
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->formatController(), nullptr);
    ASSERT_NE(inspector->styleController(), nullptr);
    EXPECT_EQ(inspector->segmentedControl()->selectedSegment(), 1);
    EXPECT_EQ(inspector->styleController()->text(), second);
}

TEST_F(TextInspectorTest, TheObjectTabOfTextLayersIsTheTextInspector)
{
    TXTextInput* first = addLayer("first", "abc");
    auto* tab = QVUIComponents::getInstance().findByClassID<QVObjectTabComponent>(kTXTextInspectorComponentID);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->getOwnerID(), TXTextLayout::kFactoryID);
    std::unique_ptr<QVUIObject> made = tab->create({first}, &delegate);
    EXPECT_NE(dynamic_cast<TXInputController*>(made.get()), nullptr);
    EXPECT_EQ(tab->create({}, &delegate), nullptr) << "an empty list makes none";
}

TEST_F(TextInspectorTest, TheExtrusionSwitchNeitherSplitsNorReassociates)
{
    TXTextInput* first = addLayer("first", "Hello world");
    first->setSelection(0, 5);
    auto counting = CountingInspector::make({first}, &delegate);
    ASSERT_NE(counting, nullptr);
    delegate.textTool = true;
    const std::size_t runs = first->getStyleRuns().size();
    const auto styles = counting->associatedStyles();
    QV3DExtrusionProperties& extrusion = first->getStyleList().front()->getExtrusionProperties();
    counting->aboutToChangeChannel(&extrusion, false);
    EXPECT_EQ(first->getStyleRuns().size(), runs) << "no split";
    EXPECT_EQ(counting->associatedStyles(), styles) << "no re-association";
    counting->channelChanged(&extrusion, kCMTimeZero, 0);
    // A size edit with the text tool active splits over the selection.
    counting->aboutToChangeChannel(&first->getStyleList().front()->getSizeChannel(), false);
    EXPECT_GT(first->getStyleRuns().size(), runs);
    counting->channelChanged(&first->getStyleList().front()->getSizeChannel(), kCMTimeZero, 0);
    EXPECT_FALSE(counting->isCapturingChannels());
}

TEST_F(TextInspectorTest, ACaptureLeftOpenEndsWithTheLoopPassSoTheNextEditIsAStepOfItsOwn)
{
    TXTextInput* first = addLayer("first", "Hello");
    first->setSelection(0, 5);
    inspector = open({first});
    ASSERT_NE(inspector, nullptr);
    window.undoManager()->removeAllActions();
    std::shared_ptr<TXTextStyle> style = inspector->associatedStyles().front();
    // A menu opened (the hook before a change) and a preview shown, then
    // closed without a choice: no after-change hook.
    inspector->aboutToChangeChannel(&style->getSizeChannel(), false);
    ASSERT_TRUE(inspector->isCapturingChannels());
    window.getDocument()->willModifyChannel(&style->getSizeChannel(), 0);
    style->getSizeChannel().setValue(kCMTimeZero, 30.0);
    loop.runUntilIdle();
    EXPECT_FALSE(inspector->isCapturingChannels());
    auto* size = dynamic_cast<QVLabeledParamController*>(inspector->formatController()->_sizeCtrl);
    ASSERT_NE(size, nullptr);
    ASSERT_TRUE(size->setValueFromString("40"));
    EXPECT_EQ(undoSteps(), 2u) << "the edit is not folded into the menu's step";
}

TEST_F(TextInspectorTest, TheFormatPaneByLayoutMethodAndFormatVersion)
{
    TXTextInput* first = addLayer("first", "abc");
    struct Case {
        int method;
        bool transforms, alignment, vertical;
    };
    const Case cases[] = {{0, true, true, false}, {1, true, true, true}, {2, true, true, false},
                          {3, false, true, false}, {4, false, false, false}};
    inspector = open({first});
    QVAutoTextFormatController* format = inspector->formatController();
    ASSERT_NE(format, nullptr);
    for (const Case& c : cases) {
        format->enableDisableLayoutUI(c.method);
        format->enableDisableUI(c.method);
        for (QVViewController* row : {format->_offsetCtrl, format->_rotateCtrl, format->_slantCtrl})
            EXPECT_EQ(row && row->isEnabled(), c.transforms) << "method " << c.method;
        EXPECT_EQ(format->_alignmentCtrl->isEnabled(), c.alignment) << "method " << c.method;
        EXPECT_EQ(format->_lineSpacingCtrl->isEnabled(), c.alignment) << "method " << c.method;
        EXPECT_EQ(format->_verticalAlignmentCtrl->isEnabled(), c.vertical) << "method " << c.method;
    }
    // Above 4 nothing changes.
    format->enableDisableUI(9);
    EXPECT_FALSE(format->_verticalAlignmentCtrl->isEnabled());
    EXPECT_FALSE(format->showsPointTracking());
    std::shared_ptr<TXTextStyle> style = inspector->associatedStyles().front();
    EXPECT_EQ(format->_trackingCtrl->channel(), &style->getTrackingChannel());
    inspector.reset();

    TXTextInput* old = addLayer("old", "abc");
    old->getVersionChannel().setValue(kCMTimeZero, 3.0);
    inspector = open({old});
    ASSERT_NE(inspector->formatController(), nullptr);
    EXPECT_TRUE(inspector->formatController()->showsPointTracking());
    EXPECT_EQ(inspector->formatController()->_trackingCtrl->channel(),
              &inspector->associatedStyles().front()->getOldTrackingChannel());
}

/// A host's media reference: a plain channel in the style's folder.
class InspectorMediaRef final : public RBMediaRefChannel {
public:
    InspectorMediaRef(QVChannelBase* parent, std::uint32_t id)
        : _channel(new QVChannelBool(false, KWString("media ref"), dynamic_cast<QVChannelFolder*>(parent), id, 0))
    {
    }
    ~InspectorMediaRef() override
    {
        if (!_channel->getParent())
            delete _channel;
    }
    RBAnchoredObject* anchoredObject() const override { return nullptr; }
    std::shared_ptr<RBImage> newImageAtTime(const CMTime&, int, int, int, int, RBGraphBuildInformation*, int) override
    {
        return nullptr;
    }
    QVChannelBase* qvChannel() const override { return _channel; }
    std::shared_ptr<RBMediaRefChannel> copyWithZone() const override
    {
        return std::make_shared<InspectorMediaRef>(nullptr, _channel->getID());
    }
    void setMediaRefChannelDelegate(std::shared_ptr<RBPlexaEffect>) override {}

private:
    QVChannelBase* _channel;
};

// The style pane of two text layers: the style of the second layer, added
// to the pane's association, keeps its four media references out of the
// rows as the pane's own style does (hidden, not waiting to be shown),
// whatever their flags were before.
TEST_F(TextInspectorTest, TheStylePaneHidesTheMediaReferencesOfAnAddedLayersStyleToo)
{
    // Styles keep media references where a host makes them.
    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    host->setMediaRefChannelMaker([](QVChannelBase* parent, const std::string&, std::uint32_t id) {
        return std::make_shared<InspectorMediaRef>(parent, id);
    });
    HostBridge::Scope scope(host);
    TXTextInput* first = addLayer("first", "abc");
    TXTextInput* second = addLayer("second", "def");
    const std::uint32_t refs[] = {TXTextStyle::kFaceMediaRefID, TXTextStyle::kOutlineMediaRefID,
                                  TXTextStyle::kGlowMediaRefID, TXTextStyle::kDropShadowMediaRefID};
    int found = 0;
    for (TXTextInput* text : {first, second})
        text->getStyleList().front()->makeMediaRefs();
    for (TXTextInput* text : {first, second})
        for (std::uint32_t id : refs) {
            QVChannelBase* ref = TXChannelWithID(text->getStyleList().front()->getRootChannel(), id);
            if (!ref)
                continue;
            ++found;
            ref->setFlag(kQVChannelFlagHidden, false);
            ref->setFlag(kQVChannelFlagHiddenForNow, true);
        }
    ASSERT_EQ(found, 8) << "each style keeps its four media references";
    QVTextInspectorController::setLastPane(QVTextInspectorController::kStylePane);
    inspector = open({first, second});
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(inspector->styleController(), nullptr);
    for (TXTextInput* text : {first, second})
        for (std::uint32_t id : refs) {
            SCOPED_TRACE(text->getName().toUTF8() + " media reference " + std::to_string(id));
            QVChannelBase* ref = TXChannelWithID(text->getStyleList().front()->getRootChannel(), id);
            if (!ref)
                continue;
            EXPECT_TRUE(ref->testFlag(kQVChannelFlagHidden));
            EXPECT_FALSE(ref->testFlag(kQVChannelFlagHiddenForNow));
        }
}

TEST_F(TextInspectorTest, TheStylePanesColourSourceCornerAndEnvironmentRules)
{
    TXTextInput* first = addLayer("first", "abc");
    QVTextInspectorController::setLastPane(QVTextInspectorController::kStylePane);
    inspector = open({first});
    QVAutoTextStyleController* pane = inspector->styleController();
    ASSERT_NE(pane, nullptr);
    TXTextStyle& style = *first->getStyleList().front();
    ASSERT_NE(pane->_faceCtrl, nullptr) << "flat text shows its face";
    EXPECT_EQ(pane->_materialAssignmentFolderCtrl, nullptr);
    QVChannelFolder* face = style.getAttributeFolder(TXTextStyle::kFace);
    QVChannelBase* source = TXChannelWithID(face, TXTextStyle::kFaceColorSourceID);
    QVChannelBase* channels[3] = {TXChannelWithID(face, TXTextStyle::kFaceColorID),
                                  TXChannelWithID(face, TXTextStyle::kFaceGradientID),
                                  TXChannelWithID(face, TXTextStyle::kFaceTextureID)};
    for (int value : {0, 1, 2}) {
        dynamic_cast<QVChannel*>(source)->setValue(kCMTimeZero, value);
        pane->channelChanged(source, kCMTimeZero, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(hidden(pane->getControllerForChan(channels[i])), i != value) << "source " << value << " row " << i;
    }
    QV3DExtrusionProperties& extrusion = style.getExtrusionProperties();
    struct Corner {
        int front, back;
        bool frontSizeHidden, backSizeHidden;
    };
    for (const Corner c : {Corner{0, 0, true, true}, Corner{1, 1, false, false}, Corner{2, 2, false, true}}) {
        extrusion.getFrontProfileChannel().setValue(kCMTimeZero, c.front);
        extrusion.getBackProfileChannel().setValue(kCMTimeZero, c.back);
        pane->updateCornerControllers(extrusion);
        EXPECT_EQ(hidden(pane->getControllerForChan(TXChannelWithID(&extrusion, QV3DExtrusionProperties::kFrontSizeID))),
                  c.frontSizeHidden);
        EXPECT_EQ(hidden(pane->getControllerForChan(TXChannelWithID(&extrusion, QV3DExtrusionProperties::kBackSizeID))),
                  c.backSizeHidden);
    }
    auto* type = dynamic_cast<QVChannel*>(TXChannelWithID(&extrusion, QV3DExtrusionProperties::kEnvironmentTypeID));
    ASSERT_NE(type, nullptr);
    QVChannelBase* gradient = TXChannelWithID(&extrusion, QV3DExtrusionProperties::kEnvironmentGradientID);
    QVChannelBase* intensity = TXChannelWithID(&extrusion, QV3DExtrusionProperties::kEnvironmentIntensityID);
    QVChannelBase* saturation = TXChannelWithID(&extrusion, QV3DExtrusionProperties::kEnvironmentSaturationID);
    const bool byFlag = pane->getControllerForChan(&extrusion.getEnvironmentMapSelectionChannel()) == nullptr;
    // The environment in use decides, the old files' environment-type
    // channel (0 in every current project) does not.
    struct Env {
        bool on;
        int map; // the map selection: 0 the gradient, 10 the Woods images
        bool gradientHidden, intensityHidden;
    };
    for (const Env e : {Env{false, 10, true, true}, Env{true, 0, false, false}, Env{true, 10, true, false},
                        Env{false, 0, true, true}}) {
        SCOPED_TRACE(std::string(e.on ? "on" : "off") + ", map " + std::to_string(e.map));
        type->setValue(kCMTimeZero, 0);
        extrusion.getEnvironmentFolder().enable(e.on);
        extrusion.getEnvironmentMapSelectionChannel().setValue(kCMTimeZero, e.map);
        pane->updateEnvironmentController(extrusion);
        if (byFlag) {
            EXPECT_EQ(gradient->testFlag(kQVChannelFlagHiddenForNow), e.gradientHidden);
            EXPECT_EQ(intensity->testFlag(kQVChannelFlagHiddenForNow), e.intensityHidden);
            EXPECT_EQ(saturation->testFlag(kQVChannelFlagHiddenForNow), e.intensityHidden);
        } else {
            EXPECT_EQ(hidden(pane->getControllerForChan(gradient)), e.gradientHidden);
            EXPECT_EQ(hidden(pane->getControllerForChan(intensity)), e.intensityHidden);
            EXPECT_EQ(hidden(pane->getControllerForChan(saturation)), e.intensityHidden);
        }
    }
    // A new map choice sets the stored normalisation: a fifth for
    // Softbox_Above (7) and Woods (10), 1 for any other map.
    auto* normalization =
        dynamic_cast<QVChannel*>(TXChannelWithID(&extrusion, QV3DExtrusionProperties::kEnvironmentNormalizationID));
    ASSERT_NE(normalization, nullptr);
    for (const auto& [map, expected] : {std::pair{7, 0.2}, std::pair{4, 1.0}, std::pair{10, 0.2}, std::pair{3, 1.0}}) {
        extrusion.getEnvironmentMapSelectionChannel().setValue(kCMTimeZero, map);
        pane->channelChanged(&extrusion.getEnvironmentMapSelectionChannel(), kCMTimeZero, 0);
        EXPECT_DOUBLE_EQ(normalization->getValueAsDouble(kCMTimeZero), expected) << "map " << map;
    }
}

// An environment map chosen from its row in the style pane of 3D text
// sets the stored normalisation: a fifth for Softbox_Above (7) and Woods
// (10), 1 for any other map.
TEST_F(TextInspectorTest, AnEnvironmentMapChosenFromItsRowSetsTheStoredNormalisation)
{
    TXTextInput* deep = addLayer("deep", "abc");
    deep->didToggleIs3D(true, false);
    ASSERT_TRUE(deep->is3D());
    QVTextInspectorController::setLastPane(QVTextInspectorController::kStylePane);
    inspector = open({deep});
    QVAutoTextStyleController* pane = inspector->styleController();
    ASSERT_NE(pane, nullptr);
    QV3DExtrusionProperties& extrusion = deep->getStyleList().front()->getExtrusionProperties();
    QVChannelEnum& map = extrusion.getEnvironmentMapSelectionChannel();
    auto* row = dynamic_cast<QVChanEnumController*>(pane->getControllerForChan(&map));
    ASSERT_NE(row, nullptr) << "3D text shows the environment map's row";
    auto* normalization =
        dynamic_cast<QVChannel*>(TXChannelWithID(&extrusion, QV3DExtrusionProperties::kEnvironmentNormalizationID));
    ASSERT_NE(normalization, nullptr);
    for (const auto& [tag, expected] : {std::pair{7, 0.2}, std::pair{4, 1.0}, std::pair{10, 0.2}, std::pair{3, 1.0}}) {
        SCOPED_TRACE(tag);
        int item = -1;
        for (const auto& [index, value] : row->displayValueMap())
            if (value == tag)
                item = index + (row->showsMixedItems() ? 2 : 0);
        ASSERT_GE(item, 0) << "the row offers the map";
        row->selectItem(item);
        EXPECT_EQ(map.getValueAsInt(kCMTimeZero), tag);
        EXPECT_DOUBLE_EQ(normalization->getValueAsDouble(kCMTimeZero), expected);
    }
}

TEST_F(TextInspectorTest, TheStylePanesAttributeFoldersBuildTheirRowsOnFirstOpening)
{
    TXTextInput* first = addLayer("first", "abc");
    TXTextInput* second = addLayer("second", "def");
    TXTextStyle& style = *first->getStyleList().front();
    TXTextStyle& other = *second->getStyleList().front();
    QVChannelFolder* glow = style.getAttributeFolder(TXTextStyle::kGlow);
    glow->setFoldFlag(kQVFoldFlagCollapsed, true);
    QVTextInspectorController::setLastPane(QVTextInspectorController::kStylePane);
    inspector = open({first, second});
    QVAutoTextStyleController* pane = inspector->styleController();
    ASSERT_NE(pane, nullptr);
    EXPECT_NE(dynamic_cast<QV3DExtrusionPropertiesFolderGroupController*>(pane->_extrusionCtrl), nullptr);
    for (QVViewController* c : {pane->_faceCtrl, pane->_outlineCtrl, pane->_glowCtrl, pane->_dropShadowCtrl})
        EXPECT_NE(dynamic_cast<QVTXStyleAttributeFolderGroupController*>(c), nullptr);
    auto* folder = dynamic_cast<QVTXStyleAttributeFolderGroupController*>(pane->_glowCtrl);
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(folder->isCollapsed());
    EXPECT_EQ(folder->group(), nullptr) << "a closed folder has no rows yet";

    // The colour source changes while the folder is closed: its rows, built
    // on the first opening, show the texture alone.
    auto* source = dynamic_cast<QVChannel*>(TXChannelWithID(glow, TXTextStyle::kGlowColorSourceID));
    ASSERT_NE(source, nullptr);
    source->setValue(kCMTimeZero, 2);
    QVChannelBase* rows[3] = {TXChannelWithID(glow, TXTextStyle::kGlowColorID),
                              TXChannelWithID(glow, TXTextStyle::kGlowGradientID),
                              TXChannelWithID(glow, TXTextStyle::kGlowTextureID)};
    folder->twiddle();
    ASSERT_NE(folder->group(), nullptr);
    EXPECT_FALSE(folder->isCollapsed());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(hidden(pane->getControllerForChan(rows[i])), i != 2) << "row " << i;
    // The rows made late edit the other layer's style too.
    QVViewController* colour = pane->getControllerForChan(rows[0]);
    ASSERT_NE(colour, nullptr);
    QVChannelBase* otherColour = TXChannelWithID(other.getAttributeFolder(TXTextStyle::kGlow), TXTextStyle::kGlowColorID);
    const auto& list = colour->associatedChannelList();
    EXPECT_NE(std::find(list.begin(), list.end(), otherColour), list.end()) << "the second layer's glow colour";
    // Later toggles only fold and unfold.
    QVViewControllerGroup* built = folder->group();
    folder->twiddle();
    EXPECT_TRUE(folder->isCollapsed());
    folder->twiddle();
    EXPECT_EQ(folder->group(), built) << "the rows are built once";
}

/// Rows of `group` (and of every group inside, folders' too) that are
/// shown, each right below the one before: the first at the top, none over
/// another, the group as tall as they are.
/// A pane's rows stand in its scroll view's document: `rows` names that view.
static void expectRowsStacked(QVViewController& group, const std::string& path, ui::View* rows = nullptr)
{
    double y = 0;
    ui::View* own = rows ? rows : group.view();
    for (const auto& child : group.controllers()) {
        ui::View* row = child->view();
        if (!row || row->isHidden() || row->superview() != own)
            continue;
        const std::string name = path + "/" + (child->channel() ? child->channel()->getName().toUTF8() : std::string("-"));
        EXPECT_EQ(row->frame().minY(), y) << name;
        y = row->frame().maxY();
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(child.get())) {
            if (folder->group() && folder->group()->view() && !folder->group()->view()->isHidden())
                expectRowsStacked(*folder->group(), name);
        } else if (dynamic_cast<QVViewControllerGroup*>(child.get())) {
            expectRowsStacked(*child, name);
        }
    }
    if (own && !group.controllers().empty()) {
        EXPECT_EQ(own->frame().height(), y) << path;
    }
    EXPECT_GT(y, 0) << path << ": rows are shown";
}

TEST_F(TextInspectorTest, TheStylePanesRowsStackWithoutOverlapWhateverIsOpenOrHidden)
{
    // Flat text hides the lighting brick, whose rows change size while it is
    // hidden; the face's and the outline's four-corner folders open below.
    TXTextInput* first = addLayer("first", "abc");
    QVTextInspectorController::setLastPane(QVTextInspectorController::kStylePane);
    inspector = open({first});
    QVAutoTextStyleController* pane = inspector->styleController();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->_lightingCtrl, nullptr);
    EXPECT_TRUE(hidden(pane->_lightingCtrl)) << "flat text shows no lighting";
    ASSERT_NE(pane->_faceCtrl, nullptr);
    expectRowsStacked(*pane, "style", pane->_faceCtrl->view()->superview());
    ASSERT_NE(pane->_faceCtrl, nullptr);
    ASSERT_NE(pane->_outlineCtrl, nullptr);
    EXPECT_EQ(pane->_outlineCtrl->view()->frame().minY(), pane->_faceCtrl->view()->frame().maxY())
        << "the outline starts where the face ends";
    // The outline's four corners folded and unfolded, the colour source
    // switched: the stack follows.
    TXTextStyle& style = *first->getStyleList().front();
    QVChannelFolder* outline = style.getAttributeFolder(TXTextStyle::kOutline);
    auto* corners = dynamic_cast<QVChanFolderController*>(
        pane->getControllerForChan(TXChannelWithID(outline, TXTextStyle::kOutlineFourCornerID)));
    ASSERT_NE(corners, nullptr);
    corners->twiddle();
    expectRowsStacked(*pane, "style, corners twiddled", pane->_faceCtrl->view()->superview());
    corners->twiddle();
    auto* source = dynamic_cast<QVChannel*>(TXChannelWithID(outline, TXTextStyle::kOutlineColorSourceID));
    ASSERT_NE(source, nullptr);
    for (int value : {1, 2, 0}) {
        source->setValue(kCMTimeZero, value);
        pane->channelChanged(source, kCMTimeZero, 0);
        expectRowsStacked(*pane, "style, colour source " + std::to_string(value), pane->_faceCtrl->view()->superview());
    }
}

// The path brick's vertex list of a line path is told to open once the
// brick is in the pane: its rows shown, one per vertex.
TEST_F(TextInspectorTest, TheLayoutPanesVertexListOfALinePathIsOpen)
{
    TXTextInput* text = addLayer("first", "abc");
    QVTextInspectorController::setLastPane(QVTextInspectorController::kLayoutPane);
    inspector = open({text});
    QVAutoTextLayoutController* pane = inspector->layoutController();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->_pVerticesController, nullptr) << "a line path has its vertex list";
    QVVerticesController* vertices = pane->_pVerticesController;
    ASSERT_NE(vertices->rows(), nullptr);
    EXPECT_FALSE(vertices->rows()->view()->isHidden()) << "the list is open";
    EXPECT_EQ(vertices->rows()->controllers().size(),
              vertices->getNumberOfVertices(TXChannelWithID(text->getRootChannel(), TXTextLayout::kLinePathID)));
}

TEST_F(TextInspectorTest, TheLayoutPanesMethodAndPathShapeTables)
{
    TXTextInput* first = addLayer("first", "abc");
    QVTextInspectorController::setLastPane(QVTextInspectorController::kLayoutPane);
    inspector = open({first});
    QVAutoTextLayoutController* pane = inspector->layoutController();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->_layoutMethodCtrl, nullptr);
    struct Case {
        int method;
        bool path, margins, tabs, scaleToMargins, flatten;
    };
    const Case cases[] = {{0, false, false, false, false, true},
                          {1, false, true, true, true, true},
                          {2, true, false, false, false, true},
                          {3, false, true, true, true, false},
                          {4, false, true, false, true, false}};
    for (const Case& c : cases) {
        pane->enableDisableLayoutUI(c.method);
        EXPECT_EQ(pane->_pathCtrl->isEnabled(), c.path) << "method " << c.method;
        EXPECT_EQ(pane->_leftMarginCtrl->isEnabled(), c.margins) << "method " << c.method;
        EXPECT_EQ(pane->_bottomMarginCtrl->isEnabled(), c.margins) << "method " << c.method;
        if (pane->_tabFolderCtrl) {
            EXPECT_EQ(pane->_tabFolderCtrl->isEnabled(), c.tabs) << "method " << c.method;
        }
        EXPECT_EQ(pane->_scaleToMargins->isEnabled(), c.scaleToMargins) << "method " << c.method;
        EXPECT_EQ(pane->_flattenCtrl->isEnabled(), c.flatten) << "method " << c.method;
    }
    using TL = TXTextLayout;
    auto shown = [&](std::uint32_t id) {
        return !TXChannelWithID(first->getRootChannel(), id)->testFlag(kQVChannelFlagHiddenForNow);
    };
    struct Shape {
        int shape;
        bool pathType, radius, rect, wave, geometry, wrap;
    };
    const Shape shapes[] = {{0, true, false, false, false, false, true},  {1, true, false, false, false, false, false},
                            {2, false, true, false, false, false, false}, {3, false, false, true, false, false, false},
                            {4, false, false, false, true, false, true},  {5, false, false, false, false, true, false}};
    for (const Shape& s : shapes) {
        pane->showHidePathChannels(s.shape);
        EXPECT_EQ(shown(TL::kPathTypeID), s.pathType) << "shape " << s.shape;
        EXPECT_EQ(shown(TL::kCircleRadiusID), s.radius) << "shape " << s.shape;
        EXPECT_EQ(shown(TL::kRectSizeID), s.rect) << "shape " << s.shape;
        for (std::uint32_t id : {TL::kWaveStartID, TL::kWaveEndID, TL::kWaveAmplitudeID, TL::kWaveFrequencyID,
                                 TL::kWavePhaseID, TL::kWaveDampingID})
            EXPECT_EQ(shown(id), s.wave) << "shape " << s.shape << " wave " << id;
        EXPECT_EQ(shown(TL::kShapeRefID), s.geometry) << "shape " << s.shape;
        EXPECT_EQ(shown(TL::kPathAlignToShapeID), s.geometry) << "shape " << s.shape;
        EXPECT_EQ(pane->_wrapAroundCtrl->isEnabled(), s.wrap) << "shape " << s.shape;
    }
}

TEST_F(TextInspectorTest, ALayoutPaneReleasedLateIgnoresMethodChangesAndLivesOnWithoutItsLayer)
{
    TXTextInput* first = addLayer("first", "abc");
    QVTextInspectorController::setLastPane(QVTextInspectorController::kLayoutPane);
    inspector = open({first});
    QVAutoTextLayoutController* pane = inspector->layoutController();
    ASSERT_NE(pane, nullptr);
    pane->delayedRelease();
    EXPECT_EQ(pane->text(), nullptr);
    // A method change elsewhere reaches no pane without a layer.
    rt::NotificationCenter::defaultCenter().post(TXLayoutMethodController::kLayoutMethodChangedNotification, nullptr);
    pane->notify(0x200028);
    pane->channelChanged(&first->getLayoutMethodChannel(), kCMTimeZero, 0);
    const std::size_t held = QVAutoTextLayoutController::heldPaneCount();
    inspector.reset();
    EXPECT_EQ(QVAutoTextLayoutController::heldPaneCount(), held + 1) << "kept alive after the rebuild";
}

TEST_F(TextInspectorTest, ChoosingTheLayoutMethodAppliesItAndTellsTheOtherPanes)
{
    TXTextInput* first = addLayer("first", "abc");
    QVTextInspectorController::setLastPane(QVTextInspectorController::kLayoutPane);
    inspector = open({first});
    QVAutoTextLayoutController* pane = inspector->layoutController();
    ASSERT_NE(pane, nullptr);
    int heard = 0;
    const auto token = rt::NotificationCenter::defaultCenter().addObserver(
        TXLayoutMethodController::kLayoutMethodChangedNotification, nullptr,
        [&](const rt::Notification&) { ++heard; });
    ASSERT_TRUE(pane->_layoutMethodCtrl->setValueFromString("2"));
    rt::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(first->getLayoutMethod(), 2);
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(pane->_pathCtrl->isEnabled());
    EXPECT_FALSE(pane->_leftMarginCtrl->isEnabled());
}

TEST_F(TextInspectorTest, FontPanelValuesOfAStyle)
{
    TXTextInput* first = addLayer("first", "abc");
    inspector = open({first});
    TXTextStyle& style = *first->getStyleList().front();
    EXPECT_FALSE(inspector->isFontPanelVisible());
    EXPECT_FALSE(inspector->getNSFontForStyle(nullptr, kCMTimeZero).has_value());
    if (auto font = inspector->getNSFontForStyle(&style, kCMTimeZero)) {
        EXPECT_FALSE(font->name.empty());
        EXPECT_DOUBLE_EQ(font->size, style.getSize(kCMTimeZero));
    }
    QVChannelFolder* shadow = style.getAttributeFolder(TXTextStyle::kDropShadow);
    shadow->enable(false);
    EXPECT_EQ(inspector->newNSShadowForStyle(&style, kCMTimeZero), nullptr);
    shadow->enable(true);
    style.getDropShadowDistanceChannel().setValue(kCMTimeZero, 10.0);
    style.getDropShadowAngleChannel().setValue(kCMTimeZero, 0.0);
    auto made = inspector->newNSShadowForStyle(&style, kCMTimeZero);
    ASSERT_NE(made, nullptr);
    EXPECT_NEAR(made->offsetX, 10.0, 1e-9);
    EXPECT_NEAR(made->offsetY, 0.0, 1e-9);
}

} // namespace textinspectortest

#include <Letterloom/UI/TXSequenceTimelineRow.h>

namespace textinspectortest {

TEST(TXSequenceTimelineRow, TheRegionOfASequenceOnItsBar)
{
    struct Case {
        std::int64_t start, count;
        double duration;
        double x0, x1;
        bool drawn;
    };
    const Case cases[] = {
        {10, 10, 100, 50, 80, true},  // 10 of 100 frames on 300 points from x = 20
        {0, 100, 100, 20, 320, true}, // the whole bar
        {5, 0, 100, 35, 35, true},    // an empty range: a region of no width
        {10, 10, 0, 0, 0, false},     // a behaviour of no length
        {10, 10, -4, 0, 0, false},
        {10, 10, std::nan(""), 0, 0, false},
    };
    for (const Case& c : cases) {
        const auto region = TXSequenceTimelineRow::sequenceRegion(c.start, c.count, c.duration, ui::Rect(20, 3, 300, 16));
        ASSERT_EQ(region.has_value(), c.drawn) << c.duration;
        if (!c.drawn)
            continue;
        EXPECT_DOUBLE_EQ(region->minX(), c.x0);
        EXPECT_DOUBLE_EQ(region->minX() + region->width(), c.x1);
        EXPECT_DOUBLE_EQ(region->minY(), 3);
        EXPECT_DOUBLE_EQ(region->height(), 16);
    }
}

// The picture laid over the region is among the framework's resources
// (else a placeholder would be stretched over the bar).
TEST(TXSequenceTimelineRow, TheRegionsPictureIsAResource)
{
    // Reading the picture finds the framework's bundle (registered on the
    // first lookup), whatever ran before in this process.
    const ui::Image region = KWImageForResource(TXSequenceTimelineRow::kRegionImageName);
    EXPECT_EQ(region.pixelWidth(), 8);
    EXPECT_EQ(region.pixelHeight(), 16);
    const std::shared_ptr<rt::Bundle> bundle = rt::Bundle::bundleWithIdentifier(QVTalvexBundleID());
    ASSERT_NE(bundle, nullptr);
    EXPECT_FALSE(bundle->pathForResource(TXSequenceTimelineRow::kRegionImageName, "png").empty());
}

} // namespace textinspectortest

namespace textinspectortest {

TEST_F(TextInspectorTest, KerningEditsTheCharacterBeforeACaretStrictlyInside)
{
    TXTextInput* first = addLayer("first", "abcd");
    struct Case {
        std::uint32_t caret;
        bool enabled;
    };
    for (const Case c : {Case{0, false}, Case{2, true}, Case{4, false}}) {
        first->setSelection(c.caret, c.caret);
        inspector = open({first});
        auto* kerning = dynamic_cast<TXKerningController*>(inspector->formatController()->_kerningCtrl);
        ASSERT_NE(kerning, nullptr);
        EXPECT_EQ(kerning->isEnabled(), c.enabled) << "caret " << c.caret;
        inspector.reset();
    }
    // A selection of characters: no kerning either.
    first->setSelection(1, 3);
    inspector = open({first});
    EXPECT_FALSE(inspector->formatController()->_kerningCtrl->isEnabled());
    inspector.reset();

    first->setSelection(2, 2);
    inspector = open({first});
    auto* kerning = dynamic_cast<TXKerningController*>(inspector->formatController()->_kerningCtrl);
    ASSERT_NE(kerning, nullptr);
    window.undoManager()->removeAllActions();
    const double before = first->getKerningAtCursor();
    ASSERT_TRUE(kerning->setValueFromString("7"));
    EXPECT_FALSE(kerning->isInSetChannelValue());
    EXPECT_DOUBLE_EQ(first->getKerningAtCursor(), 7.0);
    EXPECT_EQ(undoSteps(), 1u) << "the kerning record joins the edit's step";
    window.undoManager()->undo();
    EXPECT_DOUBLE_EQ(first->getKerningAtCursor(), before);
}

TEST_F(TextInspectorTest, AllCapsLaysTheLayerOutAtOnce)
{
    TXTextInput* first = addLayer("first", "abcd");
    first->setSelection(0, 4);
    inspector = open({first});
    auto* caps = dynamic_cast<QVLabeledParamController*>(inspector->formatController()->_allCapsCtrl);
    ASSERT_NE(caps, nullptr);
    window.undoManager()->removeAllActions();
    ASSERT_TRUE(caps->setValueFromString("on"));
    EXPECT_EQ(first->getDisplayString().toUTF8(), "ABCD");
    EXPECT_EQ(undoSteps(), 1u);
    window.undoManager()->undo();
    loop.runUntilIdle();
    EXPECT_EQ(first->getDisplayString().toUTF8(), "abcd");
    window.undoManager()->redo();
    loop.runUntilIdle();
    EXPECT_EQ(first->getDisplayString().toUTF8(), "ABCD");
}

// "Scale Affects Layout" switched from the inspector, and that edit undone
// and redone: each time the next layout pass sets the line again, at the
// style's format scale with the switch on and unscaled with it off.
TEST_F(TextInspectorTest, ScaleAffectsLayoutSwitchedFromTheInspectorOrByUndoSetsTheLineAgain)
{
    TXTextInput* first = addLayer("first", "Hello world");
    first->getStyleList().front()->setFont(KWString("DejaVu Sans"));
    auto* affects =
        dynamic_cast<QVChannel*>(first->getObjectFolder().getDescendant(TXTextLayout::kScaleAffectsLayoutID));
    ASSERT_NE(affects, nullptr);
    affects->setValue(kCMTimeZero, 1.0);
    const auto lineWidth = [&] {
        first->doLayout(QVRenderState(kCMTimeZero));
        return first->getParagraphStyles().front()->getWidth();
    };
    const double unscaled = lineWidth();
    ASSERT_GT(unscaled, 0.0);
    first->getStyleList().front()->getScaleChannel().getX().setValue(kCMTimeZero, 2.0);
    ASSERT_NEAR(lineWidth(), 2.0 * unscaled, 1e-6) << "the switch is on: the line is set at the scale";

    first->setSelection(0, 0);
    inspector = open({first});
    ASSERT_NE(inspector, nullptr);
    auto* row = dynamic_cast<QVLabeledParamController*>(inspector->formatController()->_scaleAffectsLayoutCtrl);
    ASSERT_NE(row, nullptr);
    window.undoManager()->removeAllActions();
    ASSERT_TRUE(row->setValueFromString("off"));
    loop.runUntilIdle();
    ASSERT_FALSE(first->scaleAffectsLayout());
    EXPECT_NEAR(lineWidth(), unscaled, 1e-6) << "switched off in the inspector";
    ASSERT_EQ(undoSteps(), 1u);
    window.undoManager()->undo();
    loop.runUntilIdle();
    ASSERT_TRUE(first->scaleAffectsLayout());
    EXPECT_NEAR(lineWidth(), 2.0 * unscaled, 1e-6) << "undone";
    window.undoManager()->redo();
    loop.runUntilIdle();
    ASSERT_FALSE(first->scaleAffectsLayout());
    EXPECT_NEAR(lineWidth(), unscaled, 1e-6) << "redone";
}

TEST_F(TextInspectorTest, AlignmentSegmentsLightForEveryAlignmentOfTheSelectedParagraphs)
{
    TXTextInput* first = addLayer("first", "ab\ncd\nef");
    first->updateDisplayStringAndAffectedState(kCMTimeZero);
    ASSERT_GE(first->getParagraphStyles().size(), 3u);
    first->getParagraphStyles()[0]->getAlignmentChannel().setValue(kCMTimeZero, 0.0);
    first->getParagraphStyles()[1]->getAlignmentChannel().setValue(kCMTimeZero, 2.0);
    first->getParagraphStyles()[2]->getAlignmentChannel().setValue(kCMTimeZero, 4.0);
    struct Case {
        std::uint32_t from, to;
        std::vector<int> lit, justified;
    };
    const Case cases[] = {
        {0, 4, {0, 2}, {}}, // left and right paragraphs: two segments
        {0, 1, {0}, {}},
        {6, 7, {}, {1}}, // value 4 lights justification segment 1
        {0, 8, {0, 2}, {1}},
    };
    for (const Case& c : cases) {
        first->setSelection(c.from, c.to);
        YNBuildContext context(false, KWString("org.plexa.Talvex"));
        TXAlignmentController alignment(&first->getAlignmentCompound().getHorizontalAlignment(), &context);
        std::vector<int> lit, justified;
        for (int i = 0; i < 3; ++i)
            if (alignment.horizontalAlignmentSC()->isSelectedForSegment(i))
                lit.push_back(i);
        for (int i = 0; i < 4; ++i)
            if (alignment.justificationSC()->isSelectedForSegment(i))
                justified.push_back(i);
        EXPECT_EQ(lit, c.lit) << c.from << "-" << c.to;
        EXPECT_EQ(justified, c.justified) << c.from << "-" << c.to;
        EXPECT_EQ(alignment.areAllChannelsEqual(), c.lit.size() + c.justified.size() == 1);
    }
    // Choosing centre with the first two paragraphs selected (no window:
    // the selection only).
    first->setSelection(0, 4);
    inspector = open({first});
    auto* alignment = dynamic_cast<TXAlignmentController*>(inspector->formatController()->_alignmentCtrl);
    ASSERT_NE(alignment, nullptr);
    alignment->horizontalAlignmentSC()->setSelected(true, 1);
    for (int i : {0, 2})
        alignment->horizontalAlignmentSC()->setSelected(false, i);
    alignment->setHorizontalAlignment(alignment->horizontalAlignmentSC());
    EXPECT_EQ(first->getParagraphStyles()[0]->getAlignmentChannel().getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(first->getParagraphStyles()[1]->getAlignmentChannel().getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(first->getParagraphStyles()[2]->getAlignmentChannel().getValueAsInt(kCMTimeZero), 4);
}

// Every segment of the alignment controls shows its own image (a template
// in the control's colour) and tip, by the direction of the text; the
// inspector's rows carry the parameter pull-down, the HUD's not.
TEST_F(TextInspectorTest, AlignmentSegmentsShowTheirImagesByTheTextsDirectionAndTheRowsTheirPullDowns)
{
    TXTextInput* layer = addLayer("first", "ab\ncd");
    auto imageOf = [](WGSegmentedControl& control, int i, bool tip = true) {
        const WGSegmentedControl::Segment& s = control.segment(i);
        const std::shared_ptr<rt::Bundle> bundle = rt::Bundle::bundleWithIdentifier(QVTalvexBundleID());
        EXPECT_TRUE(bundle && !bundle->pathForResource(s.imageName, "png").empty()) << s.imageName << " is a resource";
        EXPECT_FALSE(s.image.isNull()) << s.imageName;
        EXPECT_TRUE(s.image.isTemplate()) << s.imageName;
        EXPECT_EQ(s.image.pixelWidth(), 16) << s.imageName;
        EXPECT_EQ(s.toolTip.empty(), !tip) << s.imageName;
        return s.imageName;
    };
    auto pullDowns = [](QVViewController& row) {
        int n = 0;
        for (const auto& held : row.controllers())
            n += dynamic_cast<YNParamPulldownCtlr*>(held.get()) != nullptr ? 1 : 0;
        return n;
    };
    struct Case {
        int direction;
        std::vector<std::string> alignment, justification, box;
    };
    const Case cases[] = {
        {0,
         {"M_Inspector_TextAlignment-Left", "M_Inspector_TextAlignment-HorizontalCenter",
          "M_Inspector_TextAlignment-Right"},
         {"M_Inspector_TextAlignment-JustifyLeft", "M_Inspector_TextAlignment-JustifyHorizontalCenter",
          "M_Inspector_TextAlignment-JustifyRight", "M_Inspector_TextAlignment-JustifyHorizontalAll"},
         {"M_Inspector_TextBoxAlignment-Top", "M_Inspector_TextBoxAlignment-VerticalCenter",
          "M_Inspector_TextBoxAlignment-Bottom"}},
        {1,
         {"M_Inspector_TextAlignment-Top", "M_Inspector_TextAlignment-VerticalCenter",
          "M_Inspector_TextAlignment-Bottom"},
         {"M_Inspector_TextAlignment-JustifyTop", "M_Inspector_TextAlignment-JustifyVerticalCenter",
          "M_Inspector_TextAlignment-JustifyBottom", "M_Inspector_TextAlignment-JustifyVerticalAll"},
         {"M_Inspector_TextBoxAlignment-Top", "M_Inspector_TextBoxAlignment-VerticalCenter",
          "M_Inspector_TextBoxAlignment-Bottom"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        layer->getDirectionChannel().setValue(kCMTimeZero, c.direction);
        YNBuildContext context(false, KWString("org.plexa.Talvex"));
        TXAlignmentController alignment(&layer->getAlignmentCompound().getHorizontalAlignment(), &context);
        std::vector<std::string> shown, justified, box;
        for (int i = 0; i < 3; ++i)
            shown.push_back(imageOf(*alignment.horizontalAlignmentSC(), i));
        for (int i = 0; i < 4; ++i)
            justified.push_back(imageOf(*alignment.justificationSC(), i));
        EXPECT_EQ(shown, c.alignment);
        EXPECT_EQ(justified, c.justification);
        EXPECT_EQ(pullDowns(alignment), 1);
        TXVerticalAlignmentController vertical(&layer->getAlignmentCompound().getVerticalAlignment(), &context);
        for (int i = 0; i < 3; ++i)
            box.push_back(imageOf(*vertical.segmentedControl(), i, false)); // the box's segments have no tips
        EXPECT_EQ(box, c.box);
        EXPECT_EQ(pullDowns(vertical), 1);

        YNBuildContext hud(true, KWString("org.plexa.Talvex"));
        TXAlignmentController inHUD(&layer->getAlignmentCompound().getHorizontalAlignment(), &hud);
        EXPECT_EQ(pullDowns(inHUD), 0);
        // The HUD's row: four paragraph segments and the box by direction.
        TXAlignmentColorController row(&layer->getAlignmentCompound(), layer->getStyleList().front()->getColorChannel(0),
                                       &hud);
        std::vector<std::string> four, three;
        for (int i = 0; i < 4; ++i)
            four.push_back(imageOf(*row.horizontalAlignmentSC(), i));
        for (int i = 0; i < 3; ++i)
            three.push_back(imageOf(*row.verticalAlignmentSC(), i));
        const std::vector<std::string> paragraphRow{c.alignment[0], c.alignment[1], c.alignment[2], c.justification[3]};
        EXPECT_EQ(four, paragraphRow);
        const std::vector<std::string> columnsBox{"M_Inspector_TextBoxAlignment-Right",
                                                  "M_Inspector_TextBoxAlignment-HorizontalCenter",
                                                  "M_Inspector_TextBoxAlignment-Left"};
        EXPECT_EQ(three, c.direction == 0 ? c.box : columnsBox);
    }
    layer->getDirectionChannel().setValue(kCMTimeZero, 0);
}

} // namespace textinspectortest

#include <Letterloom/UI/TXTabStopController.h>
#include <Letterloom/UI/TXTabStopsViewController.h>
#include <Talvex/UI/QVObjectHUDControllers.h>
#include <Letterloom/TXTabStop.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGScrubber.h>

namespace textinspectortest {

TEST_F(TextInspectorTest, TabStopRowsEditTheParagraphsTabStops)
{
    TXTextInput* first = addLayer("first", "a\tb\tc");
    first->updateDisplayStringAndAffectedState(kCMTimeZero);
    first->setSelection(0, 0);
    static_cast<TXTextLayout*>(first)->insertTab(40.0);
    static_cast<TXTextLayout*>(first)->insertTab(120.0);
    const std::vector<TXTabStop*> tabs = first->getTabs();
    ASSERT_GE(tabs.size(), 2u);
    YNBuildContext context(false, KWString("org.plexa.Talvex"));
    TXTabStopsViewController group(TXChannelWithID(first->getRootChannel(), TXTextLayout::kParagraphStyleFolderID), first,
                                   &context);
    const std::vector<TXTabStopController*> rows = group.tabControllers();
    ASSERT_EQ(rows.size(), tabs.size());
    // Each row is labelled with its tab's index, from 0.
    const std::vector<QVNonChanLabelController*> labels = group.tabLabels();
    ASSERT_EQ(labels.size(), tabs.size());
    EXPECT_EQ(labels[0]->stringValue(), "Tab 0");
    EXPECT_EQ(labels[1]->stringValue(), "Tab 1");
    ASSERT_NE(rows[0]->view(), nullptr);
    EXPECT_EQ(rows[0]->view()->frame().minX(), YNBuildContext::kLabelWidth) << "the editor right of its label";
    TXTabStopController& row = *rows[0];
    EXPECT_EQ(row.view()->frame().width(), 224);
    EXPECT_EQ(row.view()->frame().height(), 24);
    EXPECT_EQ(row.scrubber()->frame(), ui::Rect(123, 5, 66, 16));
    EXPECT_EQ(row.popUp()->frame(), ui::Rect(2, 2, 115, 22));
    EXPECT_EQ(row.scrubber()->minValue(), 0);
    EXPECT_EQ(row.scrubber()->stringValue(), "40.0");
    // The type index rule: 1 to 3 as they are, anything else left (0).
    for (const auto& [index, type] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}})
        EXPECT_EQ(TXTabStopController::typeForIndex(index), type) << index;
    row.popUp()->selectItemAtIndex(2);
    row.setChannelValue(row.popUp());
    EXPECT_EQ(tabs[0]->getTypeAsIndex(), 2);
    row.scrubber()->setObjectValue(64.0);
    row.setChannelValue(row.scrubber());
    EXPECT_DOUBLE_EQ(tabs[0]->getPosition(), 64.0);
    row.popUp()->selectItemAtIndex(3);
    row.setChannelValue(row.popUp());
    EXPECT_EQ(tabs[0]->getTypeAsIndex(), 3) << "item 3: decimal";
    row.scrubber()->setObjectValue(-5.0);
    row.setChannelValue(row.scrubber());
    EXPECT_DOUBLE_EQ(tabs[0]->getPosition(), 0.0) << "a negative position is stored as 0";
    row.popUp()->selectItemAtIndex(2);
    row.setChannelValue(row.popUp());
    row.scrubber()->setObjectValue(64.0);
    row.setChannelValue(row.scrubber());
    row.setIsEnabled(false);
    row.popUp()->selectItemAtIndex(1);
    row.setChannelValue(row.popUp());
    EXPECT_EQ(tabs[0]->getTypeAsIndex(), 2) << "a disabled row changes nothing";
    group.deleteTabControllers();
    EXPECT_TRUE(group.tabControllers().empty());

    // A paragraph without tab stops: no rows.
    TXTextInput* plain = addLayer("plain", "no tabs");
    plain->updateDisplayStringAndAffectedState(kCMTimeZero);
    ASSERT_TRUE(plain->getTabs().empty());
    TXTabStopsViewController none(TXChannelWithID(plain->getRootChannel(), TXTextLayout::kParagraphStyleFolderID), plain,
                                  &context);
    EXPECT_TRUE(none.controllers().empty());
}

} // namespace textinspectortest

#include "../../Talvex/UI/ProjectWindowFixture.h"

#include <Talvex/UI/QVUIComponentRegistration.h>

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/UI/TXTextTool.h>

#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/Viewer/Tools/QVShapeTool.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Letterloom/UI/TXMaterialController.h>
#include "../TextMaterialSupport.h"

namespace textinspectortest {

/// A project window (offscreen) whose canvas says which control and tool
/// are current.
class TextInspectorWindowTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    TextInspectorWindowTest()
    {
        TXRegisterTextFramework(*app.factories);
        // The core set may be missing even when the registry is not empty:
        // an earlier suite of this program may have registered only the text
        // inspector's components. Its edit tool tells.
        if (!QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVShapeTool::kEditToolID))
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextToolComponents();
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    }
    ~TextInspectorWindowTest() override
    {
        // The style preview rows' renders end before the window goes.
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        rt::Log::setSink(sink);
    }
    rt::Log::Sink sink;
};

TEST_F(TextInspectorWindowTest, GlyphModeFollowsTheCanvasControlAndTool)
{
    TXTextInput* layer = TXTextInput::create(KWString("Glyphs"), 0);
    layer->setText(kCMTimeZero, KWString("abc"));
    scene->addRootNode(layer);
    QVYtViewCtlrDelegate delegate(scene);
    auto inspector = QVTextInspectorController::initWithSceneNodes({layer}, &delegate);
    ASSERT_NE(inspector, nullptr);
    EXPECT_FALSE(inspector->useGlyphTool()) << "the canvas shows no glyph control";
    canvas->setCurrentOSCClass(QVTextInspectorController::kGlyphOSCClassID);
    const QVTool* tool = canvas->getCurrentTool();
    EXPECT_EQ(inspector->useGlyphTool(), !tool || tool->getClassID() != TXTextTool::kClassID);
    if (canvas->setCurrentToolID(TXTextTool::kClassID, nullptr, false)) {
        ASSERT_NE(canvas->getCurrentTool(), nullptr);
        EXPECT_FALSE(inspector->useGlyphTool()) << "the text tool edits characters, not glyphs";
    }
    canvas->setCurrentOSCClass(KWUUID());
    EXPECT_FALSE(inspector->useGlyphTool());
    inspector.reset();
    loop.runUntilIdle();
}

// A paragraph alignment chosen in the inspector covers the whole text
// unless the text tool is current or the canvas shows the glyph control:
// then only the paragraphs the selection touches.
TEST_F(TextInspectorWindowTest, AlignmentCoversTheWholeTextUnlessTheTextToolOrTheGlyphControlIsCurrent)
{
    TXTextInput* layer = TXTextInput::create(KWString("Paragraphs"), 0);
    layer->setText(kCMTimeZero, KWString("ab\ncd\nef"));
    scene->addRootNode(layer);
    layer->updateDisplayStringAndAffectedState(kCMTimeZero);
    ASSERT_GE(layer->getParagraphStyles().size(), 3u);
    QVYtViewCtlrDelegate delegate(scene);
    QVTextInspectorController::setLastPane(QVTextInspectorController::kFormatPane);
    auto inspector = QVTextInspectorController::initWithSceneNodes({layer}, &delegate);
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(inspector->formatController(), nullptr);
    auto* alignment = dynamic_cast<TXAlignmentController*>(inspector->formatController()->_alignmentCtrl);
    ASSERT_NE(alignment, nullptr);
    const bool textTool = canvas->setCurrentToolID(TXTextTool::kClassID, nullptr, false);
    ASSERT_TRUE(textTool);
    struct Case {
        const char* what;
        bool textTool, glyphControl;
        std::vector<int> values;
    };
    const Case cases[] = {
        {"text tool: the selected paragraph", true, false, {6, 0, 0}},
        {"another tool: every paragraph", false, false, {6, 6, 6}},
        {"glyph control: the selected paragraph", false, true, {6, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& paragraph : layer->getParagraphStyles())
            paragraph->getAlignmentChannel().setValue(kCMTimeZero, 0.0);
        layer->setSelection(0, 1);
        ASSERT_TRUE(canvas->setCurrentToolID(c.textTool ? TXTextTool::kClassID : QVShapeTool::kEditToolID, nullptr,
                                             false));
        canvas->setCurrentOSCClass(c.glyphControl ? QVTextInspectorController::kGlyphOSCClassID : KWUUID());
        // Justify all: the justification control's last segment.
        for (int i = 0; i < 4; ++i)
            alignment->justificationSC()->setSelected(i == 3, i);
        alignment->setHorizontalAlignment(alignment->justificationSC());
        std::vector<int> values;
        for (std::size_t i = 0; i < 3; ++i)
            values.push_back(layer->getParagraphStyles()[i]->getAlignmentChannel().getValueAsInt(kCMTimeZero));
        EXPECT_EQ(values, c.values);
    }
    canvas->setCurrentOSCClass(KWUUID());
    inspector.reset();
    loop.runUntilIdle();
}

// A selection made in the text entry box selects the same characters of the
// layer and, while the canvas shows the glyph control, the same glyphs.
TEST_F(TextInspectorWindowTest, TheTextBoxSelectionSelectsTheGlyphsWhileTheGlyphControlIsShown)
{
    TXTextInput* layer = TXTextInput::create(KWString("Glyphs"), 0);
    layer->setText(kCMTimeZero, KWString("abcdef"));
    scene->addRootNode(layer);
    // One glyph object per character, as the render graph makes them.
    layer->setGlyphCount(6);
    layer->setSelection(0, 0);
    QVYtViewCtlrDelegate delegate(scene);
    QVTextInspectorController::setLastPane(QVTextInspectorController::kFormatPane);
    auto inspector = QVTextInspectorController::initWithSceneNodes({layer}, &delegate);
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(inspector->formatController(), nullptr);
    TXTextViewController* box = inspector->formatController()->_textViewCtrl;
    ASSERT_NE(box, nullptr);
    layer->clearGlyphSelection();

    // Without the glyph control: the characters only.
    box->willChangeSelection(0, 0, 1, 2);
    EXPECT_EQ(layer->getSelectionRange().min(), 1u);
    EXPECT_EQ(layer->getSelectionRange().max(), 3u);
    EXPECT_TRUE(layer->getGlyphSelection().empty());

    canvas->setCurrentOSCClass(QVTextInspectorController::kGlyphOSCClassID);
    box->willChangeSelection(1, 2, 2, 3);
    EXPECT_EQ(layer->getSelectionRange().min(), 2u);
    EXPECT_EQ(layer->getSelectionRange().max(), 5u);
    std::vector<std::uint32_t> glyphs = layer->getGlyphSelection();
    std::sort(glyphs.begin(), glyphs.end());
    EXPECT_EQ(glyphs, (std::vector<std::uint32_t>{2, 3, 4, 5})) << "the characters from start to end";
    canvas->setCurrentOSCClass(KWUUID());
    inspector.reset();
    loop.runUntilIdle();
}

// A selection made in the text entry box moves the layer's caret with its
// start (the caret at the very start of the text, then after it) and leaves
// the offset the box last took over from the layer; a selection changed
// elsewhere is taken over with its start.
TEST_F(TextInspectorWindowTest, TheTextBoxSelectionMovesTheCaretAndTheLastTakenOffsetStays)
{
    TXTextInput* layer = TXTextInput::create(KWString("Caret"), 0);
    layer->setText(kCMTimeZero, KWString("abcdef"));
    scene->addRootNode(layer);
    layer->setSelection(3, 3);
    layer->setCursorDrawingOffset(0, 3);
    ASSERT_FALSE(layer->isCursorAtStart());
    QVYtViewCtlrDelegate delegate(scene);
    QVTextInspectorController::setLastPane(QVTextInspectorController::kFormatPane);
    auto inspector = QVTextInspectorController::initWithSceneNodes({layer}, &delegate);
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(inspector->formatController(), nullptr);
    TXTextViewController* box = inspector->formatController()->_textViewCtrl;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->lastSelectionOffset(), 3u) << "taken over when bound";

    box->willChangeSelection(3, 0, 0, 0);
    EXPECT_EQ(layer->getSelectionRange().min(), 0u);
    EXPECT_TRUE(layer->isCursorAtStart()) << "the caret moved to the start";
    EXPECT_EQ(box->lastSelectionOffset(), 3u) << "the box's own selection is not taken over";
    box->willChangeSelection(0, 0, 2, 1);
    EXPECT_EQ(layer->getSelectionRange().min(), 2u);
    EXPECT_EQ(layer->getSelectionRange().max(), 3u);
    EXPECT_FALSE(layer->isCursorAtStart()) << "the caret moved after the start";
    EXPECT_EQ(box->lastSelectionOffset(), 3u);

    layer->setSelection(5, 5);
    box->textSelectionChanged();
    EXPECT_EQ(box->lastSelectionOffset(), 5u) << "a selection made elsewhere is taken over";
    inspector.reset();
    loop.runUntilIdle();
}

TEST_F(TextInspectorWindowTest, APresetLoadedIntoAMaterialTellsTheCanvasOfTheSelectionKeepingItsTool)
{
    TXTextInput* layer = TXTextInput::create(KWString("Preset"), 0);
    layer->setText(kCMTimeZero, KWString("abc"));
    scene->addRootNode(layer);
    QVLayeredMaterial& own = txtest::layered(layer->getStyleList().front(), 0);
    QVLayeredMaterial preset(own, 0);
    QVPasteList list;
    list.append(new QVPasteEntry(&preset, &preset, nullptr, KWString(), KWString(), 0));
    YNBuildContext context(false, KWString("org.plexa.Talvex"));
    TXMaterialController editor(&own, &context);
    canvas->setUpdateToolOnSelectionChanged(true);
    layer->setSelection(1, 2);
    editor.loadPreset(&list, nullptr);
    EXPECT_FALSE(canvas->updateToolOnSelectionChanged()) << "the selection posted without a tool change";
    EXPECT_EQ(layer->getSelectionRange(), (TXSelectionRange{1, 2}));
    loop.runUntilIdle();
}

} // namespace textinspectortest

#include <Talvex/Application/QVNotificationManager.h>

namespace textinspectortest {

// The style pane's extrusion heading is the 3D switch: its enable box,
// clicked on flat text, makes both selected layers extruded (the scene
// counts them) and posts the rebuild; both the extrusion and the lighting
// headings carry their folder's parameter pull-down.
TEST_F(TextInspectorTest, TheStylePanesExtrusionHeadingIsTheThreeDSwitchAndBothBricksHaveTheirPullDowns)
{
    TXTextInput* first = addLayer("first", "abc");
    TXTextInput* second = addLayer("second", "xyz");
    ASSERT_FALSE(first->is3D());
    QVTextInspectorController::setLastPane(QVTextInspectorController::kStylePane);
    inspector = open({first, second});
    QVAutoTextStyleController* pane = inspector->styleController();
    ASSERT_NE(pane, nullptr);
    auto* extrusion = dynamic_cast<QVFolderGroupController*>(pane->_extrusionCtrl);
    auto* lighting = dynamic_cast<QVFolderGroupController*>(pane->_lightingCtrl);
    ASSERT_NE(extrusion, nullptr);
    ASSERT_NE(lighting, nullptr);
    for (QVFolderGroupController* brick : {extrusion, lighting}) {
        SCOPED_TRACE(brick->channel()->getName().toUTF8());
        ASSERT_NE(brick->heading(), nullptr);
        YNParamPulldownCtlr* pullDown = nullptr;
        for (const auto& part : brick->heading()->controllers())
            if (auto* p = dynamic_cast<YNParamPulldownCtlr*>(part.get()))
                pullDown = p;
        ASSERT_NE(pullDown, nullptr) << "the heading's parameter pull-down";
        EXPECT_EQ(pullDown->channel(), brick->channel()) << "on the brick's folder";
    }
    auto* heading = dynamic_cast<TX3DExtrusionPropsLabelController*>(extrusion->heading());
    ASSERT_NE(heading, nullptr) << "the extrusion heading is the 3D switch";
    ASSERT_NE(heading->enableButton(), nullptr);
    ASSERT_EQ(heading->associatedChannelList().size(), 1u) << "the second layer's folder is edited with it";
    EXPECT_EQ(heading->enableButton()->state(), WGButton::kOffState);
    auto* scene = dynamic_cast<QVScene*>(first->getScene());
    ASSERT_NE(scene, nullptr);
    ASSERT_FALSE(scene->has3DTextObjects());
    QVNotificationManager* manager = window.getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);

    heading->enableButton()->performClick();
    EXPECT_TRUE(first->is3D());
    EXPECT_TRUE(second->is3D()) << "the associated layer too";
    EXPECT_TRUE(scene->has3DTextObjects());
    EXPECT_TRUE(manager->getPendingFlags() & 0x80000) << "the rebuild is posted";
}

TEST_F(TextInspectorTest, TurningThreeDOnRebuildsTheInspectorAndTheAlignmentRowEditsEveryLayer)
{
    TXTextInput* first = addLayer("first", "abc");
    TXTextInput* second = addLayer("second", "xyz");
    QVTextInspectorController::setLastPane(QVTextInspectorController::kStylePane);
    inspector = open({first, second});
    ASSERT_NE(inspector->styleController(), nullptr);
    QVNotificationManager* manager = window.getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    QV3DExtrusionProperties& extrusion = first->getStyleList().front()->getExtrusionProperties();
    inspector->styleController()->channelChanged(&extrusion, kCMTimeZero, 0);
    EXPECT_TRUE(manager->getPendingFlags() & 0x80000) << "the rebuild is posted";

    // The format pane's alignment row: the first layer's channel resets it,
    // the second's is added.
    inspector->showPane(QVTextInspectorController::kFormatPane);
    QVViewController* alignment = inspector->formatController()->_alignmentCtrl;
    ASSERT_NE(alignment, nullptr);
    EXPECT_EQ(alignment->channel(), &first->getAlignmentCompound().getHorizontalAlignment());
    ASSERT_EQ(alignment->associatedChannelList().size(), 1u);
    EXPECT_EQ(alignment->associatedChannelList()[0], &second->getAlignmentCompound().getHorizontalAlignment());
}

} // namespace textinspectortest

#include <Letterloom/UI/TXAddRemoveChanController.h>
#include <Letterloom/UI/TXAlignmentColorController.h>
#include <Letterloom/UI/TXSequenceBHController.h>
#include <Letterloom/UI/TXTextPathVerticesController.h>

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXSequenceParams.h>
#include <Letterloom/TXTextSequenceBehavior.h>
#include <Letterloom/TXTextSequenceBehavior_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVGroup.h>

#include <paneline/QVKitViews.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>

#include <widgetry/WGMenu.h>

namespace textinspectortest {

/// The item of menu (or of its submenus) that stands for channel.
const ui::MenuItem* itemFor(const ui::Menu* menu, const QVChannelBase* channel)
{
    if (!menu)
        return nullptr;
    for (const auto& item : menu->items()) {
        if (item->representedObject() == channel)
            return item.get();
        if (const ui::MenuItem* inner = itemFor(item->submenu().get(), channel))
            return inner;
    }
    return nullptr;
}

TEST_F(TextInspectorTest, TheOldSequencePageAddsAndRemovesChannelsThroughItsMenus)
{
    using Seq = TXSequenceChannels;
    TXTextInput* first = addLayer("first", "abcdef");
    auto* b = dynamic_cast<TXTextSequenceBehavior*>(
        TXTextSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    ASSERT_NE(b, nullptr);
    first->addBehavior(b, nullptr);
    TXSequenceChannels& set = b->getSequenceChannels();
    QVChannelBase* oldRotation = set.findChannel(Seq::kRotationObsoleteID, 0, 0);
    QVChannelBase* faceColour = set.findChannel(Seq::kFaceColorID, 0, 0);
    QVChannelBase* face = set.findChannel(Seq::kFaceFolderID, 0, 0);
    ASSERT_NE(faceColour, nullptr);
    ASSERT_NE(face, nullptr);

    EXPECT_EQ(TXOldSequenceBHController::initWithBehaviors({}), nullptr);
    EXPECT_EQ(TXOldSequenceBHController::initWithBehaviors({b, b}), nullptr) << "one behaviour a page";
    auto page = TXOldSequenceBHController::initWithBehaviors({b});
    ASSERT_NE(page, nullptr);
    TXAddRemoveChanController* menus = page->addRemoveController();
    ASSERT_NE(menus, nullptr);
    EXPECT_EQ(menus->sequenceBehavior(), b);
    if (oldRotation) {
        EXPECT_EQ(itemFor(menus->addMenu(), oldRotation), nullptr) << "the old rotation is never offered";
        EXPECT_TRUE(oldRotation->testFlag(kQVChannelFlagHidden));
    }
    const ui::MenuItem* faceItem = itemFor(menus->addMenu(), face);
    ASSERT_NE(faceItem, nullptr);
    ASSERT_NE(faceItem->submenu(), nullptr) << "a folder is a submenu with its children";
    const ui::MenuItem* colourItem = itemFor(faceItem->submenu().get(), faceColour);
    ASSERT_NE(colourItem, nullptr);
    EXPECT_EQ(colourItem->submenu(), nullptr) << "a compound channel is one item";
    EXPECT_EQ(itemFor(menus->removeMenu(), faceColour), nullptr) << "not sequenced yet";

    // Adding: one undo step, the inspector rebuild posted once, and the
    // rebuilt page offers the channel for removal.
    QVNotificationManager* manager = window.getDocument()->getNotificationManager();
    window.undoManager()->removeAllActions();
    menus->addChannelCB(*colourItem);
    EXPECT_FALSE(faceColour->testFlag(kQVChannelFlagHidden));
    EXPECT_EQ(manager->getPendingFlags() & 0x8000c, 0x8000cu);
    EXPECT_EQ(undoSteps(), 1u);
    auto rebuilt = TXOldSequenceBHController::initWithBehaviors({b});
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(itemFor(rebuilt->addRemoveController()->removeMenu(), faceColour), nullptr);

    // Select 4 (a range) shows Start and End; 1 hides them and rebuilds.
    TXSequenceParams& params = b->getParams();
    struct SelectCase {
        int select;
        bool hidden;
    };
    for (const SelectCase& c : {SelectCase{4, false}, SelectCase{1, true}}) {
        params.getSelectChan()->setValue(kCMTimeZero, c.select);
        TXOldSequenceBHController::showHideChannels(*b);
        EXPECT_EQ(params.getStartChan()->testFlag(kQVChannelFlagHidden), c.hidden) << c.select;
        EXPECT_EQ(params.getEndChan()->testFlag(kQVChannelFlagHidden), c.hidden) << c.select;
    }
    for (int offset : {0, 5}) {
        params.getOffsetBehaviorChan()->setValue(kCMTimeZero, offset);
        TXOldSequenceBHController::showHideChannels(*b);
        EXPECT_EQ(params.getOffsetChan()->testFlag(kQVChannelFlagHidden), offset != 5);
        EXPECT_EQ(params.getRepeatChan()->testFlag(kQVChannelFlagDisabled), offset == 5);
    }
    rebuilt->channelChanged(params.getSpreadChan(), kCMTimeZero, 0);
    EXPECT_FALSE(rebuilt->isReleasePending()) << "other channels are ignored";
    rebuilt->channelChanged(params.getSelectChan(), kCMTimeZero, 0);
    EXPECT_TRUE(rebuilt->isReleasePending());
    EXPECT_TRUE(manager->getPendingFlags() & 0x80000);
}

TEST_F(TextInspectorTest, TheSequencePageListsTheAddRemoveRowRightAboveTheControls)
{
    TXTextInput* first = addLayer("first", "abcdef");
    auto* b = dynamic_cast<TXSequenceBehavior*>(
        TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    ASSERT_NE(b, nullptr);
    first->addBehavior(b, nullptr);
    QVChannelFolder* controls = b->getControlsFolder();
    ASSERT_NE(controls, nullptr);
    for (bool hiddenBefore : {false, true}) {
        controls->setFlag(kQVChannelFlagHidden, hiddenBefore);
        auto page = TXSequenceBHController::initWithBehaviors({b});
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(controls->testFlag(kQVChannelFlagHidden), hiddenBefore) << "the Controls keep their state";
        QVViewControllerGroup* rows = page->rowsGroup();
        ASSERT_NE(rows, nullptr);
        const auto& list = rows->controllers();
        ASSERT_GE(list.size(), 2u);
        EXPECT_EQ(list.back()->channel(), controls);
        bool rowHoldsMenus = false;
        for (const auto& c : list[list.size() - 2]->controllers())
            rowHoldsMenus = rowHoldsMenus || c.get() == page->addRemoveController();
        EXPECT_TRUE(rowHoldsMenus) << "the add/remove row comes right before the Controls";
        int controlsRows = 0;
        for (const auto& row : list)
            controlsRows += row->channel() == controls;
        EXPECT_EQ(controlsRows, 1) << "the Controls come once, after the row";
        EXPECT_NE(page->addRemoveController(), nullptr);
        EXPECT_FALSE(page->didTwiddle());
    }
    controls->setFlag(kQVChannelFlagHidden, false);
    b->getRootChannel()->setFoldFlag(kQVFoldFlagDisplayState);
    auto folded = TXSequenceBHController::initWithBehaviors({b});
    ASSERT_NE(folded, nullptr);
    EXPECT_TRUE(folded->didTwiddle());
    EXPECT_TRUE(b->getRootChannel()->testFoldFlag(kQVFoldFlagDisplayState));
}

TEST_F(TextInspectorTest, BoxAndLineAlignmentEditEveryLayer)
{
    TXTextInput* first = addLayer("first", "ab\ncd");
    TXTextInput* second = addLayer("second", "xy");
    for (TXTextInput* l : {first, second})
        l->updateDisplayStringAndAffectedState(kCMTimeZero);
    YNBuildContext context(false, KWString("org.plexa.Talvex"));
    QVChannelEnum& vFirst = first->getAlignmentCompound().getVerticalAlignment();
    QVChannelEnum& vSecond = second->getAlignmentCompound().getVerticalAlignment();
    TXVerticalAlignmentController box(&vFirst, &context);
    ASSERT_TRUE(box.addOrResetAssociatedChannel(&vSecond, true, false));
    for (int segment : {2, 1, 0}) {
        for (int i = 0; i < 3; ++i)
            box.segmentedControl()->setSelected(i == segment, i);
        box.setChannelValue(box.segmentedControl());
        EXPECT_EQ(vFirst.getValueAsInt(kCMTimeZero), segment);
        EXPECT_EQ(vSecond.getValueAsInt(kCMTimeZero), segment);
    }
    vSecond.setValue(kCMTimeZero, 2);
    box.update();
    EXPECT_FALSE(box.segmentedControl()->isEnabledForSegment(0)) << "unequal boxes disable the control";

    // The paragraph pop-up: mixed over a left and a right paragraph; a
    // choice goes to the selected paragraphs of both layers.
    first->getParagraphStyles()[0]->getAlignmentChannel().setValue(kCMTimeZero, 0.0);
    first->getParagraphStyles()[1]->getAlignmentChannel().setValue(kCMTimeZero, 2.0);
    first->setSelection(0, 4);
    second->setSelection(0, 2);
    TXLineAlignmentHUDController line(&first->getAlignmentCompound().getHorizontalAlignment(), first, &context);
    ASSERT_TRUE(line.addOrResetAssociatedChannel(&second->getAlignmentCompound().getHorizontalAlignment(), true, false));
    EXPECT_TRUE(line.showsMixedItems());
    line.setChannelValue(0);
    EXPECT_EQ(first->getParagraphStyles()[0]->getAlignmentChannel().getValueAsInt(kCMTimeZero), 0)
        << "the mixed item changes nothing";
    line.setChannelValue(2 + 1); // centre, past the two mixed items
    EXPECT_EQ(first->getParagraphStyles()[0]->getAlignmentChannel().getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(first->getParagraphStyles()[1]->getAlignmentChannel().getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(second->getParagraphStyles()[0]->getAlignmentChannel().getValueAsInt(kCMTimeZero), 1);
    line.update();
    EXPECT_FALSE(line.showsMixedItems());
    EXPECT_EQ(line.popUp()->indexOfSelectedItem(), 1);
}

TEST_F(TextInspectorTest, TheHUDRowLightsItsFourParagraphSegmentsAndFillsItsWellQuietly)
{
    TXTextInput* first = addLayer("first", "ab\ncd");
    TXTextInput* second = addLayer("second", "xy");
    first->updateDisplayStringAndAffectedState(kCMTimeZero);
    second->updateDisplayStringAndAffectedState(kCMTimeZero);
    first->getParagraphStyles()[0]->getAlignmentChannel().setValue(kCMTimeZero, 4.0);
    first->getParagraphStyles()[1]->getAlignmentChannel().setValue(kCMTimeZero, 1.0);
    QVChannelColorNoAlpha* colour = first->getStyleList().front()->getColorChannel(0);
    QVChannelColorNoAlpha* otherColour = second->getStyleList().front()->getColorChannel(0);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(otherColour, nullptr);
    YNBuildContext context(true, KWString("org.plexa.Talvex"));
    struct Case {
        std::uint32_t from, to;
        std::vector<int> lit;
    };
    for (const Case& c : {Case{0, 1, {}}, Case{3, 4, {1}}, Case{0, 5, {1}}}) {
        first->setSelection(c.from, c.to);
        TXAlignmentColorController row(&first->getAlignmentCompound(), colour, &context);
        std::vector<int> lit;
        for (int i = 0; i < 4; ++i)
            if (row.horizontalAlignmentSC()->isSelectedForSegment(i))
                lit.push_back(i);
        EXPECT_EQ(lit, c.lit) << "value 4 has no segment in the row; " << c.from << "-" << c.to;
        EXPECT_EQ(row.horizontalAlignmentSC()->segmentCount(), 4);
        EXPECT_EQ(row.verticalAlignmentSC()->segmentCount(), 3);
    }
    first->setSelection(0, 5);
    TXAlignmentColorController row(&first->getAlignmentCompound(), colour, &context);
    row.setDelegate(&delegate);
    ASSERT_TRUE(row.addOrResetAssociatedChannel(&second->getAlignmentCompound(), true, false));
    ASSERT_TRUE(row.addOrResetAssociatedColorChannel(otherColour, true, false));
    for (int i = 0; i < 4; ++i)
        row.horizontalAlignmentSC()->setSelected(i == 3, i);
    row.setHorizontalAlignment(row.horizontalAlignmentSC());
    EXPECT_EQ(first->getParagraphStyles()[0]->getAlignmentChannel().getValueAsInt(kCMTimeZero), 6)
        << "segment 3 stores justify all";
    EXPECT_EQ(first->getParagraphStyles()[1]->getAlignmentChannel().getValueAsInt(kCMTimeZero), 6);
    for (int i = 0; i < 3; ++i)
        row.verticalAlignmentSC()->setSelected(i == 2, i);
    row.setVerticalAlignment(row.verticalAlignmentSC());
    EXPECT_EQ(first->getAlignmentCompound().getVerticalAlignment().getValueAsInt(kCMTimeZero), 2);
    EXPECT_EQ(second->getAlignmentCompound().getVerticalAlignment().getValueAsInt(kCMTimeZero), 2);

    // Filling the well from the channel opens no change; the well's choice
    // colours both layers in one step.
    TXHUDColorController* well = row.colorController();
    ASSERT_NE(well, nullptr);
    window.undoManager()->removeAllActions();
    well->update();
    EXPECT_EQ(undoSteps(), 0u);
    well->colorWell()->takeColor(ui::Color::rgb(0.25, 0.5, 0.75));
    EXPECT_NEAR(colour->getColor(kCMTimeZero).getGreen(), 0.5, 1e-6);
    EXPECT_NEAR(otherColour->getColor(kCMTimeZero).getBlue(), 0.75, 1e-6);
    EXPECT_EQ(undoSteps(), 1u);

    // Clicked, the well opens the shared colour panel: three colours of a
    // drag there and the panel closed are one step, and one Undo gives both
    // layers the colour before the drag back.
    rt::ScriptedInteraction panel;
    rt::Interaction::install(&panel);
    struct Uninstall {
        ~Uninstall() { rt::Interaction::install(nullptr); }
    } uninstall;
    ui::Event press;
    press.type = ui::EventType::leftMouseDown;
    press.clickCount = 1;
    well->colorWell()->mouseDown(press);
    ASSERT_EQ(panel.colorPanelOwner(), well->colorWell());
    panel.colorPanelWillBeginChanges();
    for (double red : {0.9, 0.8, 0.7}) {
        panel.colorPanelDidChangeColor({red, 0.1, 0.2, 1});
        loop.runUntilIdle();
        window.undoManager()->closeEventGroup(); // each colour in an event of its own
    }
    panel.colorPanelDidClose();
    EXPECT_NEAR(colour->getColor(kCMTimeZero).getRed(), 0.7, 1e-6);
    EXPECT_NEAR(otherColour->getColor(kCMTimeZero).getRed(), 0.7, 1e-6);
    EXPECT_EQ(undoSteps(), 2u) << "the drag is one step";
    window.undoManager()->undo();
    EXPECT_NEAR(colour->getColor(kCMTimeZero).getRed(), 0.25, 1e-6);
    EXPECT_NEAR(otherColour->getColor(kCMTimeZero).getBlue(), 0.75, 1e-6);
}

// In a project that works in Rec. 2020 the HUD row's well shows the text's
// sRGB face colour in the Rec. 2020 space the layer's root reports for
// parameter colours; a colour chosen in the well reaches both selected
// layers, each converted into its own space (sRGB for the first, linear
// Rec. 709 for the second).
TEST_F(TextInspectorTest, TheHUDRowsWellWorksInTheColourSpaceTheLayersRootReports)
{
    scene->setWorkingGamut(kKWWorkingGamutLinearRec2020);
    TXTextInput* first = addLayer("first", "ab");
    TXTextInput* second = addLayer("second", "xy");
    QVChannelColorNoAlpha* colour = first->getStyleList().front()->getColorChannel(0);
    QVChannelColorNoAlpha* otherColour = second->getStyleList().front()->getColorChannel(0);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(otherColour, nullptr);
    ASSERT_NE(colour->getChannelRoot(), nullptr);
    ASSERT_EQ(colour->getChannelRoot()->getDefaultParameterColorSpaceID(),
              static_cast<std::uint32_t>(KWColorSpaceCache::kRec2020));
    const KWColorSpaceHandle srgb = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB);
    const KWColorSpaceHandle wide = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kRec2020);
    colour->setColorSpaceID(KWColorSpaceCache::kSRGB);
    otherColour->setColorSpaceID(KWColorSpaceCache::kLinearRec709);
    for (QVChannelColorNoAlpha* c : {colour, otherColour})
        c->setColor(kCMTimeZero, KWColor(0.8f, 0.4f, 0.2f, 1.0f, srgb), false);
    YNBuildContext context(true, KWString("org.plexa.Talvex"));
    TXAlignmentColorController row(&first->getAlignmentCompound(), colour, &context);
    row.setDelegate(&delegate);
    ASSERT_TRUE(row.addOrResetAssociatedChannel(&second->getAlignmentCompound(), true, false));
    ASSERT_TRUE(row.addOrResetAssociatedColorChannel(otherColour, true, false));
    TXHUDColorController* well = row.colorController();
    ASSERT_NE(well, nullptr);
    ASSERT_NE(well->colorWell(), nullptr);
    EXPECT_EQ(well->colorWell()->colorSpaceID(), KWColorSpaceCache::kRec2020);
    float r = 0, g = 0, b = 0, a = 0;
    KWColor(0.8f, 0.4f, 0.2f, 1.0f, srgb).getRGBA(wide, r, g, b, a);
    ASSERT_GT(std::abs(r - 0.8f), 0.02f) << "the two spaces give different components";
    well->update();
    EXPECT_NEAR(well->colorWell()->color().red, r, 1e-4);
    EXPECT_NEAR(well->colorWell()->color().green, g, 1e-4);
    EXPECT_NEAR(well->colorWell()->color().blue, b, 1e-4);

    well->colorWell()->takeColor(ui::Color::rgb(0.8, 0.4, 0.2));
    for (QVChannelColorNoAlpha* c : {colour, otherColour}) {
        SCOPED_TRACE(c->getColorSpaceID());
        KWColor(0.8f, 0.4f, 0.2f, 1.0f, wide).getRGBA(c->getColorSpace(), r, g, b, a);
        const KWColor stored = c->getColor(kCMTimeZero);
        EXPECT_NEAR(stored.getRed(), r, 1e-4);
        EXPECT_NEAR(stored.getGreen(), g, 1e-4);
        EXPECT_NEAR(stored.getBlue(), b, 1e-4);
    }
    well->update();
    EXPECT_NEAR(well->colorWell()->color().red, 0.8, 1e-4) << "shown back as chosen";
}

TEST_F(TextInspectorTest, PathVertexRowsShowTheLayersOwnSpaceAndRoundTripTypedValues)
{
    TXTextInput* first = addLayer("first", "along a path");
    first->updateDisplayStringAndAffectedState(kCMTimeZero);
    QVChannelBase* shape = TXChannelWithID(first->getRootChannel(), TXTextLayout::kPathShapeID);
    auto* line = dynamic_cast<QVChannel3D*>(TXChannelWithID(first->getRootChannel(), TXTextLayout::kLinePathID));
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(line, nullptr);
    YNBuildContext context(false, KWString("org.plexa.Talvex"));
    struct Case {
        int method, shape;
        bool rows;
    };
    for (const Case& c : {Case{1, 0, false}, Case{2, 0, true}, Case{2, 1, true}, Case{2, 2, false}, Case{2, 4, false}}) {
        first->getLayoutMethodChannel().setValue(kCMTimeZero, c.method);
        dynamic_cast<QVChannel*>(shape)->setValue(kCMTimeZero, c.shape);
        TXTextPathVerticesController list(line, &context);
        EXPECT_EQ(list.getNumberOfVertices(line) > 0, c.rows) << c.method << "/" << c.shape;
    }
    first->getLayoutMethodChannel().setValue(kCMTimeZero, 2);
    dynamic_cast<QVChannel*>(shape)->setValue(kCMTimeZero, 0);
    TXTextPathVerticesController list(line, &context);
    ASSERT_GT(list.getNumberOfVertices(line), 0u);
    list.build(&context);
    EXPECT_TRUE(context.shouldDisplayAnimIndicator()) << "the context's settings are back";
    ASSERT_NE(list.rows(), nullptr);
    ASSERT_FALSE(list.rows()->controllers().empty());
    auto* vertex = dynamic_cast<TXTextPathVertexController*>(list.rows()->controllers().front().get());
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(vertex->associatedHandleX(), 0u) << "the first vertex is the key at time zero";
    double x0, y0, z0;
    vertex->get(x0, y0, z0);

    // A parent's move leaves the values alone; the layer's own shows.
    scene->removeRootNode(first);
    auto* group = new QVGroup(nullptr, KWString("parent"), 0);
    scene->addRootNode(group);
    group->addDescendantAfter(first, nullptr);
    group->setTranslation(100, 50, 0, kCMTimeZero);
    double x, y, z;
    vertex->get(x, y, z);
    EXPECT_NEAR(x, x0, 1e-9);
    EXPECT_NEAR(y, y0, 1e-9);
    first->setTranslation(10, -20, 0, kCMTimeZero);
    vertex->get(x, y, z);
    EXPECT_NEAR(x, x0 + 10, 1e-6);
    EXPECT_NEAR(y, y0 - 20, 1e-6);
    ASSERT_TRUE(vertex->setValueFromString("40, 30, 0"));
    vertex->get(x, y, z);
    EXPECT_NEAR(x, 40, 1e-6);
    EXPECT_NEAR(y, 30, 1e-6);
    EXPECT_TRUE(vertex->isVertexEnabled());
    line->getX().setFlag(kQVChannelFlagLocked);
    EXPECT_FALSE(vertex->isVertexEnabled()) << "a locked X key disables the row";
    line->getX().resetFlag(kQVChannelFlagLocked);
}

// A text layer's root channel is shown by the text layer's own root
// controller; another object's root keeps the generic one.
TEST_F(TextInspectorTest, ATextLayersRootIsShownByTheTextLayersRootController)
{
    TXTextInput* first = addLayer("first", "abc");
    EXPECT_EQ(QVControllerClasses::classNameForChannel(first->getRootChannel()), "TXTextLayoutChanObjectRootController");
    inspector = open({first});
    ASSERT_NE(inspector, nullptr);
    std::unique_ptr<QVViewController> row = QVControllerClasses::controllerForChan(first->getRootChannel(), inspector->context());
    EXPECT_NE(dynamic_cast<TXTextLayoutChanObjectRootController*>(row.get()), nullptr);
    EXPECT_NE(QVControllerClasses::classNameForChannel(&first->getObjectFolder()), "TXTextLayoutChanObjectRootController");
}

TEST_F(TextInspectorTest, ResettingTheRootGoesThroughTheInspectorsMaterialBracket)
{
    TXTextInput* first = addLayer("first", "abc");
    inspector = open({first});
    ASSERT_NE(inspector, nullptr);
    QVNotificationManager* manager = window.getDocument()->getNotificationManager();
    first->getLeftMarginChannel().setValue(kCMTimeZero, 33.0);
    auto* root = new TXTextLayoutChanObjectRootController(first->getRootChannel(), inspector->context());
    inspector->addController(std::unique_ptr<QVViewController>(root), false);
    window.undoManager()->removeAllActions();
    root->resetChannel(nullptr);
    EXPECT_NE(first->getLeftMarginChannel().getValueAsDouble(kCMTimeZero), 33.0);
    EXPECT_EQ(manager->getPendingFlags() & 0x8001c, 0x8001cu) << "a full refresh and rebuild";
    EXPECT_EQ(undoSteps(), 1u) << "the layers' records join the reset's step";
    window.undoManager()->undo();
    EXPECT_DOUBLE_EQ(first->getLeftMarginChannel().getValueAsDouble(kCMTimeZero), 33.0);
}

} // namespace textinspectortest

#include <Letterloom/UI/TXTextHUDController.h>

#include <Letterloom/TXTextScrollBehavior.h>
#include <Letterloom/TXTextScrollBehavior_Factory.h>

#include <paneline/QVViewCtlrRoot.h>

namespace textinspectortest {

TEST_F(TextInspectorTest, TextBehavioursGetTheirOwnPagesAndHUDs)
{
    TXTextInput* first = addLayer("first", "abcdef");
    auto* b = dynamic_cast<TXTextSequenceBehavior*>(
        TXTextSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    auto* scroll = dynamic_cast<TXTextScrollBehavior*>(
        TXTextScrollBehavior_Factory::_instance->createBehavior(KWString("Scroll"), 0));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(scroll, nullptr);
    first->addBehavior(b, nullptr);
    first->addBehavior(scroll, nullptr);
    QVUIComponents& registry = QVUIComponents::getInstance();
    auto* pageComponent = registry.findAlongFactoryChain<QVBehaviorInspectorComponent>(b);
    ASSERT_NE(pageComponent, nullptr);
    std::unique_ptr<QVUIObject> page = pageComponent->create({b});
    EXPECT_NE(dynamic_cast<TXOldSequenceBHController*>(page.get()), nullptr);
    auto* hudComponent = registry.findAlongFactoryChain<QVHUDComponent>(b);
    ASSERT_NE(hudComponent, nullptr);
    std::unique_ptr<QVUIObject> made = hudComponent->create({b});
    auto* hud = dynamic_cast<TXSequenceHUDController*>(made.get());
    ASSERT_NE(hud, nullptr);
    auto* scrollComponent = registry.findAlongFactoryChain<QVHUDComponent>(scroll);
    ASSERT_NE(scrollComponent, nullptr);
    std::unique_ptr<QVUIObject> scrollMade = scrollComponent->create({scroll});
    auto* scrollHUD = dynamic_cast<TXTextScrollBHHUDController*>(scrollMade.get());
    ASSERT_NE(scrollHUD, nullptr);

    YNBuildContext context(true, KWString("org.plexa.Talvex"));
    {
        QVViewCtlrRoot root(nullptr, &context);
        scrollHUD->buildUIWithObjectList({scroll}, root, context);
        EXPECT_EQ(scrollHUD->textScrollBehavior(), scroll);
    }
    // Select 4 shows Start and End; 2 hides them at the next pass; Offset
    // Behavior 5 disables Repeat.
    TXSequenceParams& params = b->getParams();
    params.getSelectChan()->setValue(kCMTimeZero, 4);
    QVViewCtlrRoot root(nullptr, &context);
    hud->buildUIWithObjectList({b}, root, context);
    ASSERT_EQ(hud->sequenceBehaviors().size(), 1u);
    EXPECT_FALSE(params.getStartChan()->testFlag(kQVChannelFlagHidden));
    params.getSelectChan()->setValue(kCMTimeZero, 2);
    params.getOffsetBehaviorChan()->setValue(kCMTimeZero, 5);
    hud->showHideChannels();
    EXPECT_TRUE(params.getStartChan()->testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(params.getEndChan()->testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(params.getRepeatChan()->testFlag(kQVChannelFlagDisabled));
    EXPECT_FALSE(params.getOffsetChan()->testFlag(kQVChannelFlagHidden));
}

} // namespace textinspectortest

#include <Letterloom/UI/TXSequenceTimelineRow.h>

namespace textinspectortest {

TEST_F(TextInspectorWindowTest, ASequenceBarShowsItsRangeOnlyWhileItsControlIsShown)
{
    TXTextInput* layer = TXTextInput::create(KWString("Sequenced"), 0);
    layer->setText(kCMTimeZero, KWString("abcdefghij"));
    scene->addRootNode(layer);
    auto* b = dynamic_cast<TXSequenceBehavior*>(
        TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    ASSERT_NE(b, nullptr);
    layer->addBehavior(b, nullptr);
    const CMTime frame = b->getFrameDuration();
    ASSERT_GT(CMTimeGetSeconds(frame), 0.0);
    b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMultiply(frame, 100)));
    const ui::Rect bar(20, 4, 300, 16);
    EXPECT_FALSE(TXSequenceTimelineRow::regionForSequencedObject(b, bar)) << "no sequence control in the canvas";
    TXSequenceTimelineRow::setSequenceControlTest([this](QVCanvasModule& shown) { return &shown == canvas; });
    const auto [start, count] = b->getRange();
    const std::optional<ui::Rect> region = TXSequenceTimelineRow::regionForSequencedObject(b, bar);
    ASSERT_TRUE(region);
    EXPECT_EQ(region, TXSequenceTimelineRow::sequenceRegion(start, count, 100.0, bar));
    EXPECT_FALSE(TXSequenceTimelineRow::regionForSequencedObject(layer, bar)) << "only sequence behaviours";
    b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, kCMTimeZero));
    EXPECT_FALSE(TXSequenceTimelineRow::regionForSequencedObject(b, bar)) << "no duration, no region";
    TXSequenceTimelineRow::setSequenceControlTest(nullptr);
}

// The bar marks the sequence's range while the behaviour's own control is
// on the canvas's active view, and stops when the control goes.
TEST_F(TextInspectorWindowTest, ASequenceBarShowsItsRangeWhileTheSequenceControlIsOnTheCanvas)
{
    TXRegisterTextInspectorComponents(QVUIComponents::getInstance());
    TXTextInput* layer = TXTextInput::create(KWString("Sequenced"), 0);
    layer->setText(kCMTimeZero, KWString("abcdefghij"));
    scene->addRootNode(layer);
    auto* b = dynamic_cast<TXSequenceBehavior*>(
        TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    ASSERT_NE(b, nullptr);
    layer->addBehavior(b, nullptr);
    b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMultiply(b->getFrameDuration(), 100)));
    const ui::Rect bar(20, 4, 300, 16);
    EXPECT_FALSE(TXSequenceTimelineRow::regionForSequencedObject(b, bar)) << "no sequence control in the canvas";
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    {
        QVOSCObjectDelegate objects(b->getRootChannel(), viewer, viewer);
        TXSequenceOSC control(viewer, viewer, &objects, b->getRootChannel());
        EXPECT_EQ(control.getElement(), layer);
        EXPECT_TRUE(TXSequenceTimelineRow::regionForSequencedObject(b, bar));
    }
    EXPECT_FALSE(TXSequenceTimelineRow::regionForSequencedObject(b, bar)) << "the control went";
}

} // namespace textinspectortest

namespace textinspectortest {

TEST_F(TextInspectorTest, TheTextHUDEditsTheSelectedStylesOfEveryLayerInOneStep)
{
    TXTextInput* first = addLayer("first", "Hello");
    TXTextInput* second = addLayer("second", "World");
    first->setSelection(0, 5);
    second->setSelection(0, 5);
    auto* component = QVUIComponents::getInstance().findAlongFactoryChain<QVHUDComponent>(first);
    ASSERT_NE(component, nullptr);
    std::unique_ptr<QVUIObject> made = component->create({first, second});
    auto* hud = dynamic_cast<TXTextHUDController*>(made.get());
    ASSERT_NE(hud, nullptr) << "text layers get the text HUD";

    YNBuildContext context(true, KWString("org.plexa.Talvex"));
    context.setDelegate(&delegate);
    TXTextHUDViewControllerGroup group(&context);
    group.setDelegate(&delegate);
    hud->buildUIWithObjectList({first, second}, group, context);
    ASSERT_EQ(group.styles().size(), 2u) << "the first style resets the rows, the other is added";
    ASSERT_NE(hud->opacityCtrl(), nullptr);
    ASSERT_NE(group._alignmentCtrl, nullptr);
    ASSERT_NE(group._fontCtrl, nullptr);
    auto* size = dynamic_cast<QVLabeledParamController*>(group._sizeCtrl);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->associatedChannelList().size(), 1u);
    window.undoManager()->removeAllActions();
    ASSERT_TRUE(size->setValueFromString("72"));
    EXPECT_DOUBLE_EQ(sizeAt(*first, 0), 72.0);
    EXPECT_DOUBLE_EQ(sizeAt(*second, 0), 72.0);
    EXPECT_FALSE(group.isCapturingChannels());
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_EQ(window.undoManager()->undoActionName(),
              QVViewController::undoNameForChannel(&styleAt(*first, 0)->getSizeChannel()).toUTF8());
    window.undoManager()->undo();
    EXPECT_NE(sizeAt(*second, 0), 72.0);

    // A selection change another controller posts re-points the rows; the
    // group's own does not.
    std::vector<std::shared_ptr<TXTextStyle>> before = group.styles();
    rt::NotificationCenter::defaultCenter().post(QVTextInspectorController::kTextSelectionChangedNotification, &group);
    EXPECT_EQ(group.styles(), before);
    rt::NotificationCenter::defaultCenter().post(QVTextInspectorController::kTextSelectionChangedNotification, nullptr);
    EXPECT_EQ(group.styles().size(), 1u) << "the rows follow the first layer's selection";

    // The extrusion depth row follows the layer's 3D switch.
    group.notify(0x200000);
    EXPECT_EQ(group._extrusionDepthCtrl && group._extrusionDepthCtrl->isEnabled(), first->is3D());
}

} // namespace textinspectortest

#include <Letterloom/UI/TXTextTool.h>
#include <Letterloom/UI/TXTextViewController.h>
#include <Letterloom/UI/TXQFUndoInfo.h>
#include <Letterloom/UI/TXTextViewModificationInfo.h>

#include <Letterloom/TXChannelString.h>

#include <Talvex/Application/QVPreferenceManager.h>

#include <widgetry/WGControls.h>

#include <typeset/TSSpellChecker.h>

#include <ui/Event.h>

namespace textinspectortest {

ui::Event textBoxKey(const std::string& characters, ui::ModifierFlags modifiers = 0)
{
    ui::Event e;
    e.type = ui::EventType::keyDown;
    e.characters = characters;
    e.charactersIgnoringModifiers = characters;
    e.modifierFlags = modifiers;
    return e;
}

// The text entry brick's heading is the box's label row: on the layer's
// string, 26 points high, not a brick heading, with the string's parameter
// pull-down at its right end; the box follows below it.
TEST_F(TextInspectorTest, TheTextEntryBricksHeadingIsTheBoxsLabelRowWithTheStringsPullDown)
{
    TXTextInput* first = addLayer("first", "abc");
    inspector = open({first});
    ASSERT_NE(inspector, nullptr);
    QVAutoTextFormatController* format = inspector->formatController();
    ASSERT_NE(format, nullptr);
    QVFolderGroupController* brick = format->_textEntryOuterCtrl;
    ASSERT_NE(brick, nullptr);
    auto* heading = dynamic_cast<TXTextViewLabelController*>(brick->heading());
    ASSERT_NE(heading, nullptr) << "the heading is the box's label row";
    EXPECT_EQ(heading->channel(), &first->getStringChannel());
    EXPECT_FALSE(heading->isBrick());
    EXPECT_EQ(heading->view()->frame().height(), TXTextViewLabelController::kHeight);
    ASSERT_NE(heading->labelController(), nullptr);
    YNParamPulldownCtlr* pullDown = nullptr;
    for (const auto& part : heading->controllers())
        if (auto* p = dynamic_cast<YNParamPulldownCtlr*>(part.get()))
            pullDown = p;
    ASSERT_NE(pullDown, nullptr) << "the string's parameter pull-down";
    EXPECT_EQ(pullDown->channel(), &first->getStringChannel());
    ASSERT_NE(brick->group(), nullptr);
    ASSERT_FALSE(brick->group()->controllers().empty());
    EXPECT_EQ(brick->group()->controllers().front().get(), format->_textViewCtrl) << "the box below it";
    const ui::Rect h = heading->view()->convertRectToWindow(heading->view()->bounds());
    const ui::Rect b = format->_textViewCtrl->view()->convertRectToWindow(format->_textViewCtrl->view()->bounds());
    EXPECT_LE(h.maxY(), b.minY());
}

TEST_F(TextInspectorTest, TheTextBoxTypesIntoTheLayerAndFollowsChangesMadeElsewhere)
{
    TXTextInput* first = addLayer("first", "abc");
    first->setSelection(3, 3);
    inspector = open({first});
    ASSERT_NE(inspector, nullptr);
    TXTextViewController* box = inspector->formatController()->_textViewCtrl;
    ASSERT_NE(box, nullptr) << "the format pane ends with the text entry box";
    WGTextView& view = *box->txTextView();
    EXPECT_EQ(view.string(), "abc");
    EXPECT_EQ(view.selectedRange(), (std::pair<std::size_t, std::size_t>{3, 0}));

    // Refusals leave the layer and the box as they were.
    struct Refusal {
        const char* what;
        std::string typed;
    };
    for (const Refusal& r : {Refusal{"U+0010", "x\x10"}, Refusal{"a character a project cannot hold", "a\x01" "b"}}) {
        EXPECT_FALSE(view.insertText(r.typed)) << r.what;
        EXPECT_EQ(first->getString().toUTF8(), "abc") << r.what;
        EXPECT_EQ(view.string(), "abc") << r.what;
    }
    first->lock();
    EXPECT_FALSE(view.insertText("z")) << "a locked layer";
    first->unlock();

    // Typing joins one step; Return and Tab type a line break and a tab;
    // Back-Tab types nothing; Backspace deletes.
    window.undoManager()->removeAllActions();
    view.keyDown(textBoxKey("d"));
    view.keyDown(textBoxKey("e"));
    EXPECT_EQ(first->getString().toUTF8(), "abcde");
    EXPECT_EQ(box->textOperation(), TXTextViewController::kInsertion);
    view.keyDown(textBoxKey("\r"));
    view.keyDown(textBoxKey("\t"));
    view.keyDown(textBoxKey("\x19"));
    EXPECT_EQ(first->getString().toUTF8(), "abcde\n\t");
    view.keyDown(textBoxKey("\x7f"));
    EXPECT_EQ(first->getString().toUTF8(), "abcde\n");
    EXPECT_EQ(box->textOperation(), TXTextViewController::kDeletion);
    EXPECT_EQ(view.string(), first->getString().toUTF8());

    // A selection made in the box becomes the layer's.
    view.setSelectedRange(1, 2);
    EXPECT_EQ(first->getSelectionStart(), 1u);
    EXPECT_EQ(first->getSelectionEnd(), 3u);
    EXPECT_EQ(box->textOperation(), TXTextViewController::kSelectionChange);

    // The text tool typed "X" at 0: the box applies it by its range.
    first->setSelection(0, 0);
    ASSERT_TRUE(first->insert(kCMTimeZero, 0, KWString("X"), nullptr, false, false));
    TXTextViewModificationInfo info;
    info.text = first;
    info.offset = 0;
    info.length = 0;
    info.string = KWString("X");
    info.action = TXTextViewModificationInfo::inserted;
    rt::NotificationCenter::defaultCenter().post(TXTextTool::kTextChangedNotification, &info);
    EXPECT_EQ(view.string(), "Xabcde\n");

    // A deleted layer is no longer edited: the model's notice reaches the box.
    first->postTextDeletedNotification();
    EXPECT_EQ(box->text(), nullptr);
    EXPECT_FALSE(view.insertText("q"));
    EXPECT_EQ(first->getString().toUTF8(), "Xabcde\n");
}

// A scene shown by an effect of the host editing application: its root
// channel lies in the host's observable folder, whose host object is the
// application's effect class. The root is taken out again on the way out.
class HostedEffectObject : public RBHostObject {
public:
    std::string className() const override { return "RBPlexaEffect"; }
    rt::UndoManager* undoManager() const override { return &manager; }
    mutable rt::UndoManager manager;
};

class HostedEffectFolder : public QVChannelFolder, public RBObservableFolder {
public:
    HostedEffectFolder(RBHostObject* host, QVChannelFolder* root)
        : QVChannelFolder(nullptr, KWString("effect"), 1), _host(host), _root(root)
    {
        push_back(_root);
    }
    ~HostedEffectFolder() override { removeDescendant(_root); }
    RBHostObject* hostObject() const override { return _host; }

private:
    RBHostObject* _host;
    QVChannelFolder* _root;
};

// In a hosted effect, typing in the text box goes on in the open typing
// group only while the host's last group is typing in the same text: typing
// into another text of the effect in between makes the next run a group of
// its own.
TEST_F(TextInspectorTest, HostedTypingInTheBoxOpensANewGroupAfterTypingInAnotherTextOfTheEffect)
{
    HostedEffectObject hostObject;
    HostedEffectFolder folder(&hostObject, scene->getRootChannel());
    auto host = std::make_shared<HostBridgeFake>();
    host->setHosted(true);
    auto effect = std::make_shared<RBPlexaEffectFake>();
    host->setPlexaEffect(effect);
    HostBridge::Scope scope(host);
    ASSERT_EQ(scene->getHost(), 1) << "a scene of the host's effect";
    TXTextInput* first = addLayer("first", "abc");
    TXTextInput* second = addLayer("second", "xyz");
    const std::string typing = QVLocalizedString("Undo Typing").toUTF8();
    const std::string deleting = QVLocalizedString("Undo Text Delete").toUTF8();
    auto groupOf = [&](TXTextInput* layer, const std::string& name = {}) {
        return "beginUndoGroupWithObjects " + std::to_string(layer->getInstanceID()) + " " +
               (name.empty() ? typing : name);
    };
    auto typeInto = [&](TXTextInput* layer, const char* text) {
        layer->setSelection(layer->getLength(), layer->getLength());
        inspector = open({layer});
        EXPECT_NE(inspector, nullptr);
        if (!inspector)
            return std::vector<std::string>{};
        effect->clearCalls();
        WGTextView& view = *inspector->formatController()->_textViewCtrl->txTextView();
        for (const char* c = text; *c; ++c)
            view.keyDown(textBoxKey(std::string(1, *c)));
        std::vector<std::string> calls;
        for (const std::string& call : effect->calls())
            if (call.rfind("beginUndoGroup", 0) == 0 || call == "endUndoGroup")
                calls.push_back(call);
        return calls;
    };
    struct Step {
        const char* what;
        TXTextInput* layer;
        const char* text;
        std::vector<std::string> groups;
    };
    const Step steps[] = {
        {"the first run opens a group", first, "de", {groupOf(first)}},
        {"the same text goes on in it", first, "f", {}},
        {"another text of the effect opens its own", second, "w", {groupOf(second)}},
        {"back in the first text: its run is over", first, "g", {"endUndoGroup", groupOf(first)}},
        {"and goes on again", first, "h", {}},
        {"deleting in the same text ends the typing run", first, "\x7f", {"endUndoGroup", groupOf(first, deleting)}},
        {"typing after the deletion is a run of its own", first, "i", {"endUndoGroup", groupOf(first)}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(typeInto(step.layer, step.text), step.groups) << step.what;
    }
    EXPECT_EQ(first->getString().toUTF8(), "abcdefgi");
    EXPECT_EQ(second->getString().toUTF8(), "xyzw");
    inspector.reset();
    for (TXTextInput* layer : {first, second})
        layer->endUndo();
    TXQFUndoInfo::setUndoForPlexaEffect(nullptr, 0, 0);
}

// The text box counts what is typed into it from the moment it takes the
// keyboard, and reports the count to the usage log when it gives it up.
TEST_F(TextInspectorTest, TheTextBoxCountsWhatIsTypedWhileItHasTheKeyboard)
{
    TXTextInput* first = addLayer("first", "abc");
    first->setSelection(3, 3);
    inspector = open({first});
    ASSERT_NE(inspector, nullptr);
    TXTextViewController* box = inspector->formatController()->_textViewCtrl;
    ASSERT_NE(box, nullptr);
    WGTextView& view = *box->txTextView();
    QVMsgTracerEnableSentry on(true);
    std::vector<std::string> reported;
    QVMsgTracerSetMessageObserver([&](const QVMsgTracerMessage& m) {
        if (m.value("domain").value_or("") == "org.plexa.Plexa.text.language")
            reported.push_back(m.value("signature2").value_or("") + " " + m.value("value").value_or(""));
    });
    box->logger().logTextInputLength(7); // from an earlier stretch
    // What the box's window does as the box takes and gives up the keyboard.
    ASSERT_TRUE(view.becomeFirstResponder());
    view.keyDown(textBoxKey("d"));
    view.keyDown(textBoxKey("e"));
    EXPECT_EQ(first->getString().toUTF8(), "abcde");
    EXPECT_TRUE(reported.empty());
    ASSERT_TRUE(view.resignFirstResponder());
    QVMsgTracerSetMessageObserver(nullptr);
    EXPECT_EQ(reported, std::vector<std::string>{"TXTextViewController 2"});
}

TEST_F(TextInspectorTest, TheTextBoxResizesWithinItsBoundsAndRemembersItsHeight)
{
    TXTextInput* first = addLayer("first", "abc");
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    ASSERT_NE(preferences, nullptr);
    const float stored = preferences->getTextViewHeight();
    preferences->setTextViewHeight(0);
    YNBuildContext context(false, KWString("org.plexa.Talvex"));
    TXTextViewController box(&first->getStringChannel(), &context, true);
    EXPECT_DOUBLE_EQ(box.textViewHeight(), TXTextViewController::kDefaultHeight) << "no stored height: 90";
    struct Drag {
        double by;
        double height;
    };
    for (const Drag& d : {Drag{1000, 810}, Drag{-1000, 42}, Drag{20, 110}}) {
        const double start = box.textViewHeight();
        box.startResizeTextView(start);
        box.resizeTextView(start + d.by);
        box.stopResizeTextView(start + d.by);
        EXPECT_DOUBLE_EQ(box.textViewHeight(), d.by == 20 ? start + 20 : d.height) << d.by;
        EXPECT_FLOAT_EQ(preferences->getTextViewHeight(), static_cast<float>(box.textViewHeight())) << d.by;
    }
    preferences->setTextViewHeight(stored);
}

TEST_F(TextInspectorTest, TheTextBoxMarksAMisspelledWordWhenItIsCompleted)
{
    const std::string fixture = PLEXA_TEST_DATA_DIR "/typeset/spelling/plexa";
    TSSpellChecker& checker = TSSpellChecker::shared();
    const std::string language = checker.language();
    ASSERT_TRUE(checker.setDictionary(fixture + ".aff", fixture + ".dic"));
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    ASSERT_NE(preferences, nullptr);
    const bool stored = preferences->getSpellCheck();
    using Marks = std::vector<WGTextView::SpellingMark>;
    const int spelling = WGTextView::kSpellingStateSpelling;
    struct Case {
        bool checking;
        std::string typed;
        Marks marks;
    };
    for (const Case& c : {
             Case{true, "helo", {}},                            // inside a word: nothing is checked
             Case{true, "helo ", {{0, 4, spelling}}},           // the space completes it
             Case{true, "the quick, brwn. fox", {{11, 4, spelling}}},
             Case{true, "hello\rsecnd world", {{6, 5, spelling}}}, // exactly over the word of the second paragraph
             Case{true, "naïvv ", {{0, 6, spelling}}},           // bytes of the view: ï takes two
             Case{false, "helo ", {}},
         }) {
        preferences->setSpellCheck(c.checking);
        TXTextInput* layer = addLayer("spelt", "");
        layer->setSelection(0, 0);
        YNBuildContext context(false, KWString("org.plexa.Talvex"));
        context.setDelegate(&delegate);
        TXTextViewController box(&layer->getStringChannel(), &context, true);
        box.setDelegate(&delegate);
        box.setText(layer);
        WGTextView& view = *box.txTextView();
        EXPECT_EQ(view.isContinuousSpellCheckingEnabled(), c.checking);
        // Each key as typed: the layer's text-selection pass follows it.
        std::size_t at = 0;
        while (at < c.typed.size()) {
            std::size_t next = at + 1;
            while (next < c.typed.size() && (static_cast<unsigned char>(c.typed[next]) & 0xC0) == 0x80)
                ++next;
            view.keyDown(textBoxKey(c.typed.substr(at, next - at)));
            box.notify(0x200000);
            at = next;
        }
        EXPECT_EQ(layer->getString().toUTF8(), c.typed == "hello\rsecnd world" ? "hello\nsecnd world" : c.typed);
        EXPECT_EQ(view.spellingMarks(), c.marks) << c.typed;
    }
    preferences->setSpellCheck(stored);
    if (!language.empty())
        checker.setLanguage(language);
}

} // namespace textinspectortest

#include <Letterloom/TXTimeDateGenerator.h>
#include <Letterloom/UI/TXSetCurrentTimeDateController.h>
#include <Letterloom/UI/TXTextHUDController.h>

#include <Talvex/Application/QVApplication.h>

#include <widgetry/WGButton.h>

namespace textinspectortest {

TEST_F(TextInspectorTest, TheTextHUDAddsTheRowsOfTheLayersKindOfGenerator)
{
    auto* date = dynamic_cast<TXTimeDateGenerator*>(
        theApp->createSceneNode(TXTimeDateGenerator::kFactoryID, KWString("Date"), 0));
    ASSERT_NE(date, nullptr);
    scene->addRootNode(date);
    TXTextInput* plain = addLayer("plain", "abc");
    struct Case {
        TXTextLayout* layer;
        std::vector<std::uint32_t> ids;
    };
    for (const Case& c : {Case{date, {TXTimeDateGenerator::kUnitsID, TXTimeDateGenerator::kTimeStyleID,
                                       TXTimeDateGenerator::kDateStyleID}},
                          Case{plain, {}}}) {
        auto hud = QVHUDController::make<TXTextHUDController>({c.layer});
        ASSERT_NE(hud, nullptr);
        YNBuildContext context(true, KWString("org.plexa.Talvex"));
        TXTextHUDViewControllerGroup group(&context);
        hud->buildUIWithObjectList({c.layer}, group, context);
        std::vector<std::uint32_t> found;
        for (const auto& row : group.controllers())
            if (row->channel() && row->channel()->getObjectManipulator() == c.layer && row->channel()->getID() >= 500 &&
                row->channel()->getID() < 520)
                found.push_back(row->channel()->getID());
        EXPECT_EQ(found, c.ids) << c.layer->getName().toUTF8();
        // The time/date generator's set-to-now row comes right before its
        // units row.
        TXSetCurrentTimeDateController* now = nullptr;
        for (std::size_t i = 0; i < group.controllers().size(); ++i)
            if (auto* row = dynamic_cast<TXSetCurrentTimeDateController*>(group.controllers()[i].get())) {
                now = row;
                ASSERT_LT(i + 1, group.controllers().size());
                EXPECT_EQ(group.controllers()[i + 1]->channel()->getID(), std::uint32_t(TXTimeDateGenerator::kUnitsID));
            }
        EXPECT_EQ(now != nullptr, c.layer == date);
        if (!now)
            continue;
        EXPECT_EQ(now->viewName(), "TXSetCurrentTimeDateControllerHUD");
        auto* value = dynamic_cast<QVChannel*>(TXChannelWithID(date->getRootChannel(), TXTimeDateGenerator::kValueID));
        ASSERT_NE(value, nullptr);
        value->setValue(kCMTimeZero, 0.0, false);
        window.undoManager()->removeAllActions();
        now->button()->performClick();
        // Seconds since 2001: any day after 2023 is past 7e8.
        EXPECT_GT(value->getValueAsDouble(kCMTimeZero), 7e8);
        EXPECT_EQ(undoSteps(), 1u);
        window.undoManager()->undo();
        EXPECT_EQ(value->getValueAsDouble(kCMTimeZero), 0.0) << "one undo step puts the value back";
    }
}

} // namespace textinspectortest

#include "support/GoldenImage.h"

#include <Letterloom/UI/TXMaterialAssignmentController.h>
#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>
#include <Letterloom/UI/TXMaterialAssignmentLabelController.h>
#include <Letterloom/UI/TXMaterialImagePreview.h>
#include <Letterloom/UI/TXMaterialFunctions.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/Window.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGScrollView.h>

#include <cstdlib>

namespace textinspectortest {

// The whole style pane of a 3D text layer, in an offscreen window on white
// 0.18 as tall as the pane: the 3D, lighting and material assignment folders
// (the mode row, the facet summary with the front's swatch, the editor of a
// material without layers) and the attribute folders below them, held to its
// golden (tests/data/Letterloom/UI/text-style-pane-3d.png). Without the
// golden: the swatch shows the material's picture over its bezel, and the
// assignment's mode reads single material.
TEST_F(TextInspectorTest, TheStylePaneOfThreeDTextIsItsGolden)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    TXTextInput* text = addLayer("Extruded", "3D");
    text->getStyleList().front()->set3D(true);
    QVTextInspectorController::setLastPane(QVTextInspectorController::kStylePane);
    inspector = open({text});
    QVAutoTextStyleController* pane = inspector->styleController();
    ASSERT_NE(pane, nullptr);
    auto* folder = dynamic_cast<TXMaterialAssignmentFolderController*>(pane->_materialAssignmentFolderCtrl);
    ASSERT_NE(folder, nullptr) << "3D text's style pane holds the material assignment";
    TXMaterialAssignmentController* summary = folder->materialAssignmentCtrl();
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(pane->sharedView(), nullptr);
    // The pane's scroll view made as tall as its rows.
    auto* scroll = dynamic_cast<WGScrollView*>(pane->view());
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->documentView(), nullptr);
    const double width = pane->view()->frame().width();
    const double height = std::ceil(scroll->documentView()->frame().height());
    ASSERT_GT(height, 200);
    ui::Window shown(application, ui::Rect(0, 0, width, height));
    shown.setBackgroundColor(ui::Color::white(0.18));
    pane->view()->setFrame(ui::Rect(0, 0, width, height));
    shown.setContentView(pane->sharedView());
    // The swatches render when their views join the window; the style
    // preview row's picture is rendered on the render queue and shown on
    // the main loop.
    summary->updateMaterialPreviews();
    loop.runUntilIdle();
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    const ui::Image picture = ui::offscreen::renderToImage(shown);
    // The pane starts with the style preview row, showing the style's
    // rendered preview; the golden is the pane without that row's band (the
    // preview's glyph edges vary by a few levels between renders).
    ASSERT_NE(pane->_stylePreviewCtrl, nullptr);
    ASSERT_EQ(pane->controllers().front().get(), pane->_stylePreviewCtrl);
    auto* preview = dynamic_cast<TXStylePreviewController*>(pane->_stylePreviewCtrl);
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->presetsButton(), nullptr);
    EXPECT_FALSE(preview->presetsButton()->presetsCell().previewImage().isNull()) << "the preview was rendered";
    ui::View* previewRow = pane->_stylePreviewCtrl->view();
    ASSERT_NE(previewRow, nullptr);
    const ui::Rect band = previewRow->convertRectToWindow(previewRow->bounds());
    const int bandTop = static_cast<int>(std::floor(band.minY()));
    const int bandBottom = static_cast<int>(std::ceil(band.maxY()));
    ASSERT_GE(bandTop, 0);
    ASSERT_GT(bandBottom, bandTop);
    ASSERT_LT(bandBottom, picture.pixelHeight());
    auto bitmap = std::make_shared<KWBitmap>(picture.pixelWidth(), picture.pixelHeight() - (bandBottom - bandTop),
                                             KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    int out = 0;
    for (int y = 0; y < picture.pixelHeight(); ++y)
        if (y < bandTop || y >= bandBottom)
            std::copy_n(picture.row(y), 4 * picture.pixelWidth(), bitmap->getRowAddress(out++));
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_TEST_DATA_DIR) + "/Letterloom/UI/text-style-pane-3d.png",
                                   "the style pane of 3D text without its style preview row");

    // Independently of the golden: the front's swatch holds a picture, not
    // the bare bezel, and the mode row says one material.
    TXMaterialImagePreview* swatch = summary->previewForFacet(kTXFacetFront);
    ASSERT_NE(swatch, nullptr);
    EXPECT_FALSE(swatch->image().isNull()) << "the swatch was rendered";
    const ui::Rect r = swatch->convertRectToWindow(swatch->bounds());
    const std::uint8_t* middle =
        picture.row(static_cast<int>(r.minY() + r.height() / 2)) + 4 * static_cast<int>(r.minX() + r.width() / 2);
    const std::uint8_t* corner = picture.row(static_cast<int>(r.minY()) + 1) + 4 * (static_cast<int>(r.minX()) + 1);
    EXPECT_GT(std::abs(middle[0] - corner[0]) + std::abs(middle[1] - corner[1]) + std::abs(middle[2] - corner[2]), 60)
        << "the swatch's middle differs from its bezel";
    EXPECT_EQ(folder->materialAssignmentLabelCtrl()->materialModePopUp()->indexOfSelectedItem(), 0);
    // The pane keeps its view after the window goes.
    shown.setContentView(std::make_shared<ui::View>(ui::Rect(0, 0, width, height)));
    QVTextInspectorController::setLastPane(QVTextInspectorController::kFormatPane);
}


// The style pane of 3D text gives its material editors the material
// delegate (their rows answer to it) and tells the facet summary of a
// material channel about to change.
TEST_F(TextInspectorTest, TheStylePaneOfThreeDTextGivesItsMaterialEditorsTheMaterialDelegate)
{
    TXTextInput* text = addLayer("Extruded", "3D");
    std::shared_ptr<TXTextStyle> style = text->getStyleList().front();
    style->set3D(true);
    QVLayeredMaterial* material = dynamic_cast<QVLayeredMaterial*>(style->getMaterials()[0]);
    ASSERT_NE(material, nullptr);
    while (material->getNumberOfLayers() < 1)
        material->appendLayer(txtest::newSubstanceLayer("Substance"));
    QVTextInspectorController::setLastPane(QVTextInspectorController::kStylePane);
    inspector = open({text});
    QVTextInspectorController::setLastPane(QVTextInspectorController::kFormatPane);
    QVAutoTextStyleController* pane = inspector->styleController();
    ASSERT_NE(pane, nullptr);
    auto* folder = dynamic_cast<TXMaterialAssignmentFolderController*>(pane->_materialAssignmentFolderCtrl);
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(pane->materialControllerDelegate(), nullptr);
    EXPECT_EQ(folder->materialControllerDelegate(), pane->materialControllerDelegate());
    ASSERT_FALSE(folder->materialCtrls().empty());
    TXMaterialController* editor = folder->materialCtrls().front();
    EXPECT_EQ(editor->delegate(), pane->materialControllerDelegate());
    ASSERT_NE(editor->materialOptionsCtrl(), nullptr);
    EXPECT_EQ(editor->materialOptionsCtrl()->delegate(), pane->materialControllerDelegate()) << "and its rows";
    EXPECT_EQ(pane->delegate(), &delegate) << "the pane's other rows keep the inspector's";

    // The facet summary hears of material channels about to change.
    ASSERT_NE(folder->materialAssignmentCtrl(), nullptr);
    EXPECT_EQ(pane->aboutToChangeMaterialChannel(material->getRootChannel()), folder->materialAssignmentCtrl());


    // Flat text: no material delegate, no summary.
    TXTextInput* flat = addLayer("Flat", "2D");
    QVTextInspectorController::setLastPane(QVTextInspectorController::kStylePane);
    std::unique_ptr<QVTextInspectorController> flatInspector = open({flat});
    QVTextInspectorController::setLastPane(QVTextInspectorController::kFormatPane);
    ASSERT_NE(flatInspector, nullptr);
    ASSERT_NE(flatInspector->styleController(), nullptr);
    EXPECT_EQ(flatInspector->styleController()->materialControllerDelegate(), nullptr);
    EXPECT_EQ(flatInspector->styleController()->aboutToChangeMaterialChannel(nullptr), nullptr);
}

/// The frames, in window coordinates, of the shown rows below `c` (the
/// kit's labelled rows and folder headings), each with its path.
static void collectShownRows(QVViewController& c, const std::string& path,
                             std::vector<std::pair<std::string, ui::Rect>>& out)
{
    for (const auto& child : c.controllers()) {
        ui::View* v = child->view();
        if (!v || v->isHiddenOrHasHiddenAncestor() || !v->window())
            continue;
        const std::string name = path + "/" + (child->channel() ? child->channel()->getName().toUTF8() : std::string("-"));
        if (dynamic_cast<QVLabeledParamController*>(child.get()))
            out.emplace_back(name, v->convertRectToWindow(v->bounds()));
        collectShownRows(*child, name, out);
    }
}

// The style pane of flat text scrolled to its Outline folder, the outline's
// colour a gradient and the Four Corner folders of the face and the outline
// open, in an offscreen window as the 3D style pane's golden is shown: no
// two shown rows share a point (a row inside another's view, a compound's
// part rows, left aside), the Four Corner rows lie below the outline's
// other rows and above the folders that follow it.
TEST_F(TextInspectorTest, TheOutlinesFourCornerRowsOverlapNoOtherRow)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    TXTextInput* text = addLayer("Cornered", "abc");
    TXTextStyle& style = *text->getStyleList().front();
    QVTextInspectorController::setLastPane(QVTextInspectorController::kStylePane);
    inspector = open({text});
    QVAutoTextStyleController* pane = inspector->styleController();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->_outlineCtrl, nullptr);
    auto* scroll = dynamic_cast<WGScrollView*>(pane->view());
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->documentView(), nullptr);
    QVChannelFolder* outline = style.getAttributeFolder(TXTextStyle::kOutline);
    auto* source = dynamic_cast<QVChannel*>(TXChannelWithID(outline, TXTextStyle::kOutlineColorSourceID));
    ASSERT_NE(source, nullptr);
    source->setValue(kCMTimeZero, 1);
    pane->channelChanged(source, kCMTimeZero, 0);
    QVViewController* corners[2] = {
        pane->getControllerForChan(TXChannelWithID(style.getAttributeFolder(TXTextStyle::kFace),
                                                   TXTextStyle::kFaceFourCornerID)),
        pane->getControllerForChan(TXChannelWithID(outline, TXTextStyle::kOutlineFourCornerID))};
    for (QVViewController* c : corners) {
        auto* folder = dynamic_cast<QVChanFolderController*>(c);
        ASSERT_NE(folder, nullptr);
        if (!folder->group() || !folder->group()->view() || folder->group()->view()->isHidden())
            folder->twiddle();
        ASSERT_NE(folder->group(), nullptr);
        ASSERT_FALSE(folder->group()->view()->isHidden()) << "the Four Corner folder is open";
    }
    const double width = pane->view()->frame().width();
    const double height = std::ceil(scroll->documentView()->frame().height());
    ui::Window shown(application, ui::Rect(0, 0, width, height));
    shown.setBackgroundColor(ui::Color::white(0.18));
    pane->view()->setFrame(ui::Rect(0, 0, width, height));
    shown.setContentView(pane->sharedView());
    loop.runUntilIdle();
    const ui::Image picture = ui::offscreen::renderToImage(shown);
    ASSERT_FALSE(picture.isNull());

    std::vector<std::pair<std::string, ui::Rect>> rows;
    collectShownRows(*pane, "style", rows);
    ASSERT_GT(rows.size(), 20u);
    auto inside = [](const ui::Rect& a, const ui::Rect& b) {
        return a.minX() >= b.minX() && a.maxX() <= b.maxX() && a.minY() >= b.minY() && a.maxY() <= b.maxY();
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            const ui::Rect& a = rows[i].second;
            const ui::Rect& b = rows[j].second;
            if (inside(a, b) || inside(b, a))
                continue;
            const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
            const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
            EXPECT_FALSE(w > 0 && h > 0) << rows[i].first << " and " << rows[j].first;
        }
    // The outline's Four Corner rows: below its colour rows, above the glow.
    const ui::Rect outlineCorners = corners[1]->view()->convertRectToWindow(corners[1]->view()->bounds());
    QVViewController* gradient = pane->getControllerForChan(TXChannelWithID(outline, TXTextStyle::kOutlineGradientID));
    ASSERT_FALSE(hidden(gradient)) << "the outline's gradient row is shown";
    EXPECT_GE(outlineCorners.minY(), gradient->view()->convertRectToWindow(gradient->view()->bounds()).maxY());
    ASSERT_NE(pane->_glowCtrl, nullptr);
    EXPECT_LE(outlineCorners.maxY(), pane->_glowCtrl->view()->convertRectToWindow(pane->_glowCtrl->view()->bounds()).minY());
    // Among the rows compared: the four corners' headings and their X and Y.
    const auto cornerRows = std::count_if(rows.begin(), rows.end(), [&](const auto& row) {
        return row.second.minY() >= outlineCorners.minY() && row.second.maxY() <= outlineCorners.maxY() &&
               row.second.height() < outlineCorners.height();
    });
    EXPECT_GE(cornerRows, 12);
    shown.setContentView(std::make_shared<ui::View>(ui::Rect(0, 0, width, height)));
    QVTextInspectorController::setLastPane(QVTextInspectorController::kFormatPane);
}

} // namespace textinspectortest

#include <Talvex/CompositorObject/QVMaterialBase.h>

namespace textinspectortest {

// A parameter of a text style's material selected in the inspector: the
// material stands for the style's layer, so only the parameter's own bit
// changes (the material's root is not selected and nothing is posted);
// a parameter of another object's material would select that material.
TEST_F(TextInspectorTest, SelectingAParameterOfAStylesMaterialSelectsOnlyThatParameter)
{
    TXTextInput* first = addLayer("first", "abcdef");
    std::shared_ptr<TXTextStyle> style = styleAt(*first, 0);
    ASSERT_NE(style, nullptr);
    ASSERT_GE(style->getNumberOfMaterials(), 1u);
    QVMaterialBase* material = style->getMaterials()[0];
    ASSERT_EQ(material->getOwner(), style.get());
    auto* materialRoot = dynamic_cast<QVChannelFolder*>(material->getRootChannel());
    ASSERT_NE(materialRoot, nullptr);
    QVChannelBase* parameter = nullptr;
    for (QVChannelBase* c : materialRoot->getChildren())
        if (!parameter && !c->testFlag(kQVChannelFlagFolder))
            parameter = c;
    if (!parameter)
        for (QVChannelBase* c : materialRoot->getChildren())
            if (!parameter)
                parameter = c;
    ASSERT_NE(parameter, nullptr);
    ASSERT_EQ(parameter->getObjectManipulator(), material);
    materialRoot->resetFlag(kQVChannelFlagSelected);
    parameter->resetFlag(kQVChannelFlagSelected);
    QVNotificationManager* manager = window.getDocument()->getNotificationManager();
    manager->processNotifications();
    QVYtViewCtlrDelegate delegate(scene);
    delegate.select(true, parameter);
    EXPECT_TRUE(parameter->testFlag(kQVChannelFlagSelected));
    EXPECT_FALSE(materialRoot->testFlag(kQVChannelFlagSelected)) << "the material stands for the layer";
    EXPECT_EQ(manager->getPendingFlags() & 0x20, 0u) << "nothing posted";
    delegate.select(false, parameter);
    EXPECT_FALSE(parameter->testFlag(kQVChannelFlagSelected));
}

} // namespace textinspectortest

#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

namespace textinspectortest {

// The HUD's colour well shows, for 3D text, the colour of the first enabled
// layer of any kind that has one in the first selected layered material:
// an emissive or substance layer as well as a paint; for flat text, without
// a selected material or without such a layer, the face colour.
TEST_F(TextInspectorTest, TheHUDsColourWellTakesTheFirstColouredLayerOfTheSelectedMaterial)
{
    TXTextInput* layer = addLayer("deep", "3D");
    layer->updateDisplayStringAndAffectedState(kCMTimeZero);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    QVChannelColorNoAlpha* face = style->getColorChannel(TXTextStyle::kFace);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(ColorChannelForStyle(style), face) << "flat text";
    layer->didToggleIs3D(true, false);
    ASSERT_TRUE(layer->is3D());
    ASSERT_FALSE(style->getMaterials().empty());
    QVLayeredMaterial& material = txtest::layered(style, 0);
    while (material.getNumberOfLayers() > 0)
        material.deleteLayer(0);
    auto* glow = dynamic_cast<QVMaterialLayerBase*>(
        QVMaterialEmissiveLayer_Factory::getInstance()->createChannel(KWString("Glow"), QVChannelBase::nextID()));
    auto* substance = dynamic_cast<QVMaterialLayerBase*>(txtest::newSubstanceLayer("Substance"));
    auto* paint = dynamic_cast<QVMaterialLayerBase*>(txtest::newSamplePaint(txtest::SamplePaint::smoothLatex));
    ASSERT_TRUE(glow && substance && paint);
    for (QVMaterialLayerBase* part : {glow, substance, paint})
        material.appendLayer(part);
    ASSERT_EQ(material.getNumberOfLayers(), 3u);
    ASSERT_EQ(material.getLayer(0), glow);
    for (QVMaterialLayerBase* part : {glow, substance, paint})
        ASSERT_NE(dynamic_cast<QVChannelColorNoAlpha*>(part->getColorChannelForHUD()), nullptr);
    const auto colourOf = [](QVMaterialLayerBase* part) {
        return dynamic_cast<QVChannelColorNoAlpha*>(part->getColorChannelForHUD());
    };
    material.deselect();
    EXPECT_EQ(ColorChannelForStyle(style), face) << "no material selected";
    material.select();
    EXPECT_EQ(ColorChannelForStyle(style), colourOf(glow)) << "the first layer, an emissive one";
    glow->enable(false, false);
    EXPECT_EQ(ColorChannelForStyle(style), colourOf(substance)) << "a disabled layer is passed over";
    substance->enable(false, false);
    EXPECT_EQ(ColorChannelForStyle(style), colourOf(paint));
    paint->enable(false, false);
    EXPECT_EQ(ColorChannelForStyle(style), face) << "no enabled coloured layer";
}

} // namespace textinspectortest

#include <Letterloom/UI/TXMaterialController.h>
#include <Letterloom/UI/TXMaterialLayerFolderControllers.h>

#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>

#include <paneline/QVKitViews.h>

namespace textinspectortest {

// The style pane of 3D text whose material holds a distress, a finish and
// a substance layer, laid out and drawn in an offscreen window: every
// layer heading shows its type pop-up inside the heading, at its right end
// (24 points in, where the heading's add button has its room) after the
// name, with the layer's types as items and the layer's type chosen; the
// pop-up's title is drawn. Choosing another type sets it on the layer as
// one undo step, which takes it back. When the pane's columns change width,
// the pop-ups keep to the headings' right ends.
TEST_F(TextInspectorTest, TheStylePanesLayerHeadingsShowTheirTypePopUpsAndTheyChangeTheLayersType)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    TXTextInput* text = addLayer("Extruded", "3D");
    text->getStyleList().front()->set3D(true);
    for (QVChannelFactory* factory : std::vector<QVChannelFactory*>{QVMaterialFinishLayer_Factory::getInstance(),
                                                                    QVMaterialDistressLayer_Factory::getInstance()}) {
        std::unique_ptr<QVChannelBase> made(factory->createChannel(KWString("Layer"), QVChannelBase::nextID()));
        auto* layer = dynamic_cast<QVChannelFolder*>(made.get());
        ASSERT_NE(layer, nullptr);
        made.release();
        text->addNewMaterialLayer(layer, 0, 0);
    }
    QVTextInspectorController::setLastPane(QVTextInspectorController::kStylePane);
    inspector = open({text});
    QVAutoTextStyleController* pane = inspector->styleController();
    ASSERT_NE(pane, nullptr);
    auto* folder = dynamic_cast<TXMaterialAssignmentFolderController*>(pane->_materialAssignmentFolderCtrl);
    ASSERT_NE(folder, nullptr);
    TXMaterialController* editor = folder->materialControllerForFacet(kTXFacetFront);
    ASSERT_NE(editor, nullptr);
    auto* scroll = dynamic_cast<WGScrollView*>(pane->view());
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->documentView(), nullptr);
    const double width = pane->view()->frame().width();
    const double height = std::ceil(scroll->documentView()->frame().height());
    ui::Window shown(application, ui::Rect(0, 0, width, height));
    pane->view()->setFrame(ui::Rect(0, 0, width, height));
    shown.setContentView(pane->sharedView());
    loop.runUntilIdle();
    const ui::Image picture = ui::offscreen::renderToImage(shown);
    if (const char* out = std::getenv("PLEXA_TEST_SHOTS"))
        ui::offscreen::writePNG(picture, std::string(out) + "/text-style-pane-layer-headings.png");

    struct Kind {
        const char* name;
        bool (*is)(QVChannelBase*);
    };
    const Kind kinds[] = {
        {"distress", [](QVChannelBase* c) { return dynamic_cast<QVMaterialDistressLayer*>(c) != nullptr; }},
        {"finish", [](QVChannelBase* c) { return dynamic_cast<QVMaterialFinishLayer*>(c) != nullptr; }},
        {"substance", [](QVChannelBase* c) { return dynamic_cast<QVMaterialSubstanceLayer*>(c) != nullptr; }},
    };
    const std::vector<QVViewController*>& folders = editor->materialLayerCtrls();
    ASSERT_EQ(folders.size(), std::size(kinds));
    std::vector<TXMaterialLayerFolderLabelController*> headings;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const Kind& kind = kinds[i];
        auto* layerFolder = dynamic_cast<TXMaterialLayerFolderGroupController*>(folders[i]);
        ASSERT_NE(layerFolder, nullptr) << kind.name;
        QVChannelBase* layer = layerFolder->channel();
        ASSERT_TRUE(kind.is(layer)) << kind.name;
        TXMaterialLayerFolderLabelController* heading = layerFolder->labelController();
        ASSERT_NE(heading, nullptr) << kind.name;
        headings.push_back(heading);
        WGPopUpButton* popUp = heading->typeButton();
        ASSERT_NE(popUp, nullptr) << kind.name << ": the heading has the type pop-up";
        QVChannelEnum* types = heading->layerTypeChan();
        ASSERT_NE(types, nullptr) << kind.name;

        // Laid out: inside the heading, at its right end, after the name.
        const ui::Rect row = heading->view()->bounds();
        const ui::Rect f = popUp->frame();
        EXPECT_EQ(popUp->superview(), heading->view()) << kind.name;
        EXPECT_GE(f.minX(), 0) << kind.name;
        EXPECT_GE(f.minY(), 0) << kind.name;
        EXPECT_LE(f.maxY(), row.height()) << kind.name;
        EXPECT_NEAR(f.maxX(), row.width() - 24, 1e-9) << kind.name << ": at the heading's right end";
        EXPECT_LE(heading->labelText()->frame().maxX(), f.minX() + 1e-9) << kind.name << ": the name ends before it";
        EXPECT_GT(row.width(), YNBuildContext::kLabelWidth) << kind.name << ": the heading spans its row";
        EXPECT_EQ(popUp->window(), &shown) << kind.name;
        EXPECT_FALSE(popUp->isHiddenOrHasHiddenAncestor()) << kind.name;
        // Drawn: its title's light pixels inside its frame.
        const ui::Rect inWindow = popUp->convertRectToWindow(popUp->bounds());
        int light = 0;
        for (int y = int(inWindow.minY()); y < int(inWindow.maxY()); ++y)
            for (int x = int(inWindow.minX()); x < int(inWindow.maxX()); ++x) {
                const std::uint8_t* p = picture.row(y) + 4 * x;
                light += (p[0] + p[1] + p[2]) / 3 > 150;
            }
        EXPECT_GT(light, 20) << kind.name << ": the pop-up's title is drawn";

        // Its items: the layer's types ("-" a separator), the type chosen.
        const std::vector<KWString> strings = types->getStringList();
        ASSERT_EQ(popUp->numberOfItems(), static_cast<int>(strings.size())) << kind.name;
        for (std::size_t k = 0; k < strings.size(); ++k) {
            ui::MenuItem* item = popUp->itemAtIndex(static_cast<int>(k));
            ASSERT_NE(item, nullptr);
            if (strings[k].toUTF8() == "-") {
                EXPECT_TRUE(item->isSeparator()) << kind.name << " " << k;
            } else {
                EXPECT_EQ(item->title(), strings[k].toUTF8()) << kind.name << " " << k;
            }
        }
        const auto valueOf = [&](int k) { return types->hasTags() ? types->getTag(static_cast<std::uint32_t>(k)) : k; };
        const int before = static_cast<int>(types->getValueAsInt(kCMTimeZero));
        ASSERT_EQ(valueOf(popUp->indexOfSelectedItem()), before) << kind.name;

        // Another type chosen: the layer takes it in one undo step.
        int other = -1;
        for (int k = popUp->numberOfItems() - 1; k >= 0 && other < 0; --k)
            if (!popUp->itemAtIndex(k)->isSeparator() && valueOf(k) != before)
                other = k;
        ASSERT_GE(other, 0) << kind.name;
        window.undoManager()->removeAllActions();
        popUp->selectItemAtIndex(other);
        popUp->sendAction();
        EXPECT_EQ(types->getValueAsInt(kCMTimeZero), valueOf(other)) << kind.name;
        EXPECT_EQ(undoSteps(), 1u) << kind.name << ": one undo step";
        window.undoManager()->undo();
        EXPECT_EQ(types->getValueAsInt(kCMTimeZero), before) << kind.name << ": undone";
    }

    // Narrower columns: every pop-up keeps to its heading's right end.
    editor->resizeColumnsLabelWidth(YNBuildContext::kLabelWidth, 150);
    for (TXMaterialLayerFolderLabelController* heading : headings) {
        const double right = heading->view()->bounds().width();
        EXPECT_NEAR(right, YNBuildContext::kLabelWidth + 150, 1e-9);
        EXPECT_NEAR(heading->typeButton()->frame().maxX(), right - 24, 1e-9);
        EXPECT_LE(heading->labelText()->frame().maxX(), heading->typeButton()->frame().minX() + 1e-9);
    }
    shown.setContentView(std::make_shared<ui::View>(ui::Rect(0, 0, width, height)));
    QVTextInspectorController::setLastPane(QVTextInspectorController::kFormatPane);
}

} // namespace textinspectortest
