// The inspector in the real window: opened on the selected still, a click on
// its object tab shows that tab, and the pin keeps the inspector on the still
// while the camera is clicked in the layers list. The floating HUD beside it: a drag on
// its opacity slider changes the still in the canvas and Ctrl+Z brings the
// first picture back; with the 3D transform control its XY button moves the
// still; a drawing tool's options HUD stays through selections and one-shot
// tools; the window with the inspector and the HUD against its golden image;
// the still's media tab, a movie's frame-rate preset chosen from its media
// tab's pop-up (the timeline bar follows, one undo step), and a speed drag
// over two layers as one undo step.
// Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"
#include "support/StoredHUDPlace.h"
#include "support/WindowPictures.h"
#include "support/GoldenImage.h"

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/UI/QVFrameRateController.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVTimelineViewMulti.h>
#include <widgetry/WGPopUpButton.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVFileSummaryController.h>
#include <Talvex/UI/QVFootageInspectorController.h>
#include <Talvex/UI/QVObjectInspectorTabs.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/UI/QVLinkedObjectsController.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <widgetry/WGTableView.h>
#include <Talvex/UI/QVSmallParamControllers.h>
#include <Talvex/UI/QVRetimingController.h>
#include <Talvex/UI/QVTimeScaleController.h>
#include <Talvex/UI/QVTimeTFController.h>
#include <paneline/QVProScrubber.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVInspectorPreviewModule.h>
#include <Talvex/UI/QVInspectorSegmentedControl.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>
#include <Talvex/UI/QVLibraryPreviewCtrl.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVObjectHUDControllers.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVTransform3DHUDController.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <kernwell/KWColorSpaceCache.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelPosition3D.h>
#include <runtime/Log.h>
#include <runtime/UserDefaults.h>

#include <ui-offscreen/Offscreen.h>
#include <ui/Menu.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGWindow.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>
#include <widgetry/WGScrubber.h>

#include <kernwell/KWBitmap.h>
#include <runtime/UndoManager.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace inspectorwindow_test {

using plexa::test::bitmapOf;

class InspectorWindowTest : public uitest::HelloWindowFixture {
protected:
    // The program registers the interface components at start-up.
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    }
    QVInspectorModule* openOn(std::uint32_t id)
    {
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!inspector)
            return nullptr;
        scene->selectObject(scene->getNode(id), false, false);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kPropertiesTab, false, false);
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        ui::qt::processEvents();
        return inspector;
    }
    void shot(const char* name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + name);
    }
};

TEST_F(InspectorWindowTest, AClickOnTheObjectTabShowsItAndThePinKeepsTheStill)
{
    QVInspectorModule* inspector = openOn(10009);
    ASSERT_NE(inspector, nullptr);
    ASSERT_EQ(inspector->currentTabIndex(), QVInspectorModule::kPropertiesTab);
    ASSERT_NE(inspector->currentTabController(), nullptr);
    shot("inspector-properties.png");

    QVInspectorSegmentedControl* tabs = inspector->tabSegmentedControl();
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(tabs->window(), nullptr) << "the tab bar is in the window";
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*tabs, tabs->rectForSegment(3)));
    loop.runUntilIdle();
    EXPECT_EQ(inspector->currentTabIndex(), QVInspectorModule::kObjectTab);
    EXPECT_EQ(tabs->selectedSegment(), 3);
    shot("inspector-object.png");
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*tabs, tabs->rectForSegment(0)));
    loop.runUntilIdle();
    EXPECT_EQ(inspector->currentTabIndex(), QVInspectorModule::kPropertiesTab);

    // Pinned on the still, the inspector stays on it when the camera is
    // selected.
    WGButton* pin = inspector->previewModule() ? inspector->previewModule()->lockedButton() : nullptr;
    ASSERT_NE(pin, nullptr);
    ASSERT_NE(pin->window(), nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*pin, pin->bounds()));
    loop.runUntilIdle();
    ASSERT_TRUE(inspector->isInspectorLocked());
    // The camera clicked in the layers list.
    auto* list = dynamic_cast<QVLayerListModule*>(controller->mainLayerAudioContainerModule()->tabbedModuleAtIndex(0));
    ASSERT_NE(list, nullptr);
    QVLayerListOutlineView* outline = list->outlineView();
    long cameraRow = -1;
    for (long r = 0; r < outline->numberOfRows() && cameraRow < 0; ++r)
        if (static_cast<QVLayerNodeWrapper*>(outline->itemAtRow(r))->nodeName().toUTF8() == "Camera")
            cameraRow = r;
    ASSERT_GE(cameraRow, 0);
    const ui::Rect cell = outline->frameOfCellAtColumn(outline->columnWithIdentifier("Name"), cameraRow);
    const ui::Rect onName = outline->convertRectToWindow(cell);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(onName.minX() + 40), static_cast<int>(onName.minY() + onName.height() / 2)));
    loop.runUntilIdle();
    ASSERT_TRUE(scene->getNode(10004)->isSelected()) << "the click selected the camera";
    ASSERT_FALSE(scene->getNode(10009)->isSelected());
    std::vector<QVSceneNode*> shown;
    inspector->getSceneNodeList(shown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->getInstanceID(), 10009u);
    EXPECT_EQ(inspector->lockedTitle(), shown.front()->getName().toUTF8());
    // Unpinned, it follows the selection again.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*pin, pin->bounds()));
    loop.runUntilIdle();
    EXPECT_FALSE(inspector->isInspectorLocked());
    shown.clear();
    inspector->getSceneNodeList(shown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->getInstanceID(), 10004u);
}

// A number typed into a row of the properties tab, not yet entered, goes
// into the channel when the selection changes and the tabs are rebuilt: the
// rebuild ends the window's text editing before the rows go.
TEST_F(InspectorWindowTest, ANumberBeingTypedGoesInWhenTheSelectionChanges)
{
    QVInspectorModule* inspector = openOn(10009);
    ASSERT_NE(inspector, nullptr);
    auto* pane = dynamic_cast<QVAutoInspectorController*>(inspector->currentTabController());
    ASSERT_NE(pane, nullptr);
    // The first number row the tab shows in the window.
    QVChanDoubleController* row = nullptr;
    std::function<void(QVViewController&)> walk = [&](QVViewController& c) {
        for (const auto& child : c.controllers()) {
            if (row)
                return;
            if (auto* d = dynamic_cast<QVChanDoubleController*>(child.get());
                d && d->field() && d->field()->window() && d->field()->isEditable() && d->field()->isEnabled() &&
                dynamic_cast<QVChannel*>(d->channel()))
                row = d;
            else
                walk(*child);
        }
    };
    walk(*pane);
    ASSERT_NE(row, nullptr) << "the still's properties have a number row";
    pane->scrollToChannel(row->channel());
    loop.runUntilIdle();
    ui::qt::processEvents();
    auto* channel = dynamic_cast<QVChannel*>(row->channel());
    const double before = channel->getValueAsDouble(kCMTimeZero);
    WGTextField* field = row->field();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*field, field->bounds()));
    loop.runUntilIdle();
    QTest::keyClicks(widget, "7");
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_TRUE(field->isEditing()) << "the field takes the typed digit: " << channel->getName().toUTF8();
    shot("inspector-number-being-typed.png");
    double typed = 0;
    ASSERT_TRUE(row->formatter()->valueForString("7", typed));
    typed -= row->valueBias();
    ASSERT_GT(std::abs(typed - before), 1e-9) << "the typed value differs from the one shown";
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    // The camera selected (no click: nothing else ends the editing).
    scene->selectObject(scene->getNode(10004), false, false);
    inspector->notify(0x20, true);
    loop.runUntilIdle();
    ui::qt::processEvents();
    shot("inspector-number-entered-on-reselect.png");
    std::vector<QVSceneNode*> shown;
    inspector->getSceneNodeList(shown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->getInstanceID(), 10004u) << "the tabs show the camera";
    EXPECT_NEAR(channel->getValueAsDouble(kCMTimeZero), typed, 1e-9) << "the still's value took the typed number";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "as one undo step";
    undo.undo();
    EXPECT_NEAR(channel->getValueAsDouble(kCMTimeZero), before, 1e-9);
}

// Text being typed elsewhere in the window (not in the inspector) is ended
// by the rebuild too, as Return would end it.
TEST_F(InspectorWindowTest, TextBeingTypedOutsideTheInspectorIsEndedByTheRebuild)
{
    QVInspectorModule* inspector = openOn(10009);
    ASSERT_NE(inspector, nullptr);
    ui::Window* projectWindow = inspector->view()->window();
    ASSERT_NE(projectWindow, nullptr);
    // A name field of the window's, outside the inspector (over the layers
    // list, where a rename is typed).
    auto own = std::make_shared<WGTextField>(ui::Rect(20, 420, 160, 22));
    own->setEditable(true);
    own->setStringValue("Title");
    projectWindow->contentView()->addSubview(own);
    WGTextField* field = own.get();
    ASSERT_FALSE(field->isDescendantOf(inspector->view().get()));
    (void)ui::qt::waitUntilDrawn(*projectWindow);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*field, field->bounds()));
    loop.runUntilIdle();
    QTest::keyClicks(widget, "3");
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_TRUE(field->isEditing()) << "the field outside the inspector takes the typed digit";
    ASSERT_EQ(projectWindow->firstResponder(), field);
    scene->selectObject(scene->getNode(10004), false, false);
    inspector->notify(0x20, true);
    loop.runUntilIdle();
    ui::qt::processEvents();
    std::vector<QVSceneNode*> shown;
    inspector->getSceneNodeList(shown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->getInstanceID(), 10004u) << "the tabs were rebuilt for the camera";
    EXPECT_FALSE(field->isEditing()) << "the rebuild ended the typing";
    EXPECT_NE(projectWindow->firstResponder(), field);
    own->removeFromSuperview();
}

// A click on a layer in the layers list shows its animated picture in the
// inspector's header, and nothing is said on standard error; the header's
// play button plays it, and another object stops it.
TEST_F(InspectorWindowTest, ClickingALayerShowsItsAnimatedPreviewInTheHeaderAndSaysNothing)
{
    QVInspectorModule* inspector = openOn(10004);
    ASSERT_NE(inspector, nullptr);
    QVInspectorPreviewModule* header = inspector->previewModule();
    ASSERT_NE(header, nullptr);
    rt::LogCapture log;
    auto* list = dynamic_cast<QVLayerListModule*>(controller->mainLayerAudioContainerModule()->tabbedModuleAtIndex(0));
    ASSERT_NE(list, nullptr);
    QVLayerListOutlineView* outline = list->outlineView();
    auto clickRowOf = [&](std::uint32_t id) {
        for (long r = 0; r < outline->numberOfRows(); ++r) {
            QVSceneNode* node = static_cast<QVLayerNodeWrapper*>(outline->itemAtRow(r))->sceneNode();
            if (!node || node->getInstanceID() != id)
                continue;
            const ui::Rect cell = outline->frameOfCellAtColumn(outline->columnWithIdentifier("Name"), r);
            const ui::Rect onName = outline->convertRectToWindow(cell);
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                              QPoint(static_cast<int>(onName.minX() + 40),
                                     static_cast<int>(onName.minY() + onName.height() / 2)));
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
            return true;
        }
        return false;
    };
    ASSERT_TRUE(clickRowOf(10009)) << "the still's row is listed";
    ASSERT_TRUE(scene->getNode(10009)->isSelected()) << "the click selected the still";

    auto* preview = dynamic_cast<QVLibraryNodePreviewCtrl*>(header->previewController());
    ASSERT_NE(preview, nullptr) << "a scene node gets the animated preview";
    EXPECT_EQ(preview->sceneNodeID(), 10009u);
    QVImagePreview* well = preview->imagePreview().get();
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(well->window(), header->playButtonView()->window()) << "the preview is in the window";
    EXPECT_NE(well->window(), nullptr);
    EXPECT_FALSE(well->isHiddenOrHasHiddenAncestor());
    EXPECT_TRUE(header->imagePreview()->isHidden()) << "the still gives way to it";
    EXPECT_EQ(well->frame(), header->imagePreview()->frame());
    EXPECT_EQ(well->playButtonView(), header->playButtonView());
    // The render comes back through the render queue and the main loop:
    // rounds of both until it is in (bounded), whatever the machine's load.
    for (int round = 0; round < 50 && well->image().isNull(); ++round) {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        ui::qt::processEvents();
    }
    ASSERT_FALSE(well->image().isNull()) << "the node is rendered into the header";
    // The still's colours fill the well's middle in the window's picture.
    const std::shared_ptr<KWBitmap> picture = bitmapOf(ui::qt::grabWindow(*window));
    ASSERT_TRUE(picture);
    const ui::Rect inWindow = well->convertRectToWindow(well->bounds());
    std::vector<std::uint32_t> colours;
    for (int dy = -8; dy <= 8; dy += 8)
        for (int dx = -8; dx <= 8; dx += 8) {
            const unsigned char* p = picture->getRowAddress(static_cast<int>(inWindow.minY() + inWindow.height() / 2) + dy) +
                                     4 * (static_cast<int>(inWindow.minX() + inWindow.width() / 2) + dx);
            colours.push_back(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    std::sort(colours.begin(), colours.end());
    EXPECT_GE(std::unique(colours.begin(), colours.end()) - colours.begin(), 5) << "the gradient, not a flat fill";
    shot("inspector-header-preview.png");

    // The play button plays the preview; selecting the background layer
    // stops it and gives the layer a preview of its own.
    QVPreviewPlayButtonView* play = header->playButtonView();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*play, play->bounds()));
    loop.runUntilIdle();
    EXPECT_TRUE(header->isPlaying());
    EXPECT_TRUE(preview->isPlaying());
    ASSERT_TRUE(clickRowOf(10003));
    EXPECT_FALSE(header->isPlaying());
    ASSERT_NE(header->previewController(), nullptr);
    EXPECT_EQ(header->previewController()->sceneNodeID(), 10003u);
    EXPECT_FALSE(header->previewController()->isPlaying());
    EXPECT_EQ(header->nameTextField()->stringValue(), "Background");
    EXPECT_EQ(log.messages(), std::vector<std::string>()) << "nothing said on standard error";
}

/// The options HUD of a drawing tool, for the test: a plain view, and how
/// many times a tool was handed to the HUD already shown.
class ShapeToolOptionsHUD final : public QVToolOptionsHUDCtlr {
public:
    using QVToolOptionsHUDCtlr::QVToolOptionsHUDCtlr;
    void setOSC(void*) override { ++toolsHandedOver; }
    std::shared_ptr<ui::View> contentView() override
    {
        if (!_content)
            _content = std::make_shared<ui::View>(ui::Rect(0, 0, 200, 40));
        return _content;
    }
    static inline int toolsHandedOver = 0;

private:
    std::shared_ptr<ui::View> _content;
};

std::unique_ptr<QVUIObject> makeShapeToolOptionsHUD(QVUIObject*) { return std::make_unique<ShapeToolOptionsHUD>(); }

/// The window of the inspector test with the process's HUD, made as the
/// program makes it at start-up, on user defaults of its own: shown, at a
/// fixed place on the screen (over the timing area, clear of the canvas),
/// its fades on the manual loop's clock.
class InspectorHUDWindowTest : public InspectorWindowTest {
protected:
    void afterShown() override
    {
        // Ctrl+Z reaches Edit ▸ Undo through the window's menu bar.
        application->setMainMenu(QVMakeMainMenu());
        canvas = controller->mainCanvasModule();
        ASSERT_NE(canvas, nullptr);
        viewer = canvas->activeView();
        ASSERT_NE(viewer, nullptr);
        viewer->setFrameDisplayedHook([this](const CMTime&) { ++framesShown; });
        ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
        hudDefaults.setBool(QVHUDManager::kDefaultIsHUDDisplayed, true);
        hudDefaults.setBool(QVHUDManager::kDefaultHUDPositionSet, true);
        hudDefaults.setFloat(QVHUDManager::kDefaultHUDXPosition, kHUDScreenX);
        hudDefaults.setFloat(QVHUDManager::kDefaultHUDYPosition, uitest::storedHUDTop(*application, kHUDScreenY));
        hud = std::make_unique<QVHUDManager>(*application, &hudDefaults);
        QVHUDManager::Environment env;
        env.clock = [this] { return loop.now(); };
        hud->setEnvironment(env);
        hud->documentChanged(document->getDocument());
    }
    void beforeClosing() override
    {
        hud.reset();
        if (viewer)
            viewer->setFrameDisplayedHook({});
    }
    /// The still selected, the inspector on its properties, and the fade of
    /// the HUD's panel it replaced run out; false when the canvas never
    /// showed a frame.
    bool openWithHUD(std::uint32_t id)
    {
        inspector = openOn(id);
        // Every module hears of the selection: the layers list, the
        // canvas's handles and the HUD.
        document->getDocument()->postNotification(0x20);
        loop.runUntilIdle();
        loop.advance(1.0);
        return settleDrawn(false);
    }
    /// Runs the render queue, the main loop and the toolkit until the
    /// canvas has shown a frame (a new one when `newFrame`) and every window
    /// has drawn.
    bool settleDrawn(bool newFrame = true)
    {
        if (newFrame)
            framesShown = 0;
        for (int i = 0; i < 200 && (i < 3 || framesShown == 0); ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        for (int i = 0; i < 3; ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        const bool panelDrawn = !hud->currentPanel() || ui::qt::waitUntilDrawn(*hud->currentPanel());
        EXPECT_TRUE(panelDrawn) << "the HUD's panel draws";
        EXPECT_GT(framesShown, 0) << "the canvas shows a frame";
        return framesShown > 0 && ui::qt::waitUntilDrawn(*window) && panelDrawn;
    }
    /// The HUD panel's own top-level widget.
    QWidget* panelWidget() const
    {
        QVPanelWrapper* panel = hud->currentPanel();
        if (!panel)
            return nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != widget && top->isVisible() && top->windowTitle().toStdString() == panel->title() &&
                top->geometry().topLeft() == QPoint(static_cast<int>(panel->frame().minX()),
                                                    static_cast<int>(panel->frame().minY())))
                return top;
        return nullptr;
    }
    /// A drag with the left button on `on` from `from` to `to` (the widget's
    /// points) in four moves.
    static void drag(QWidget* on, QPoint from, QPoint to)
    {
        QTest::mousePress(on, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 4; ++i) {
            const QPoint p = from + (to - from) * i / 4;
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(on->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(on, &move);
        }
        QTest::mouseRelease(on, Qt::LeftButton, Qt::NoModifier, to);
    }
    /// The canvas's rectangle in the window's grab.
    ui::Rect canvasRect() const { return viewer->convertRectToWindow(viewer->bounds()); }
    /// Pixels of the canvas that differ by more than 12/255 in a channel.
    int changedCanvasPixels(const ui::Image& a, const ui::Image& b) const
    {
        const ui::Rect v = canvasRect();
        int changed = 0;
        for (int y = static_cast<int>(v.minY()); y < static_cast<int>(v.maxY()); ++y)
            for (int x = static_cast<int>(v.minX()); x < static_cast<int>(v.maxX()); ++x) {
                const std::uint8_t* p = a.row(y) + 4 * x;
                const std::uint8_t* q = b.row(y) + 4 * x;
                if (std::abs(p[0] - q[0]) > 12 || std::abs(p[1] - q[1]) > 12 || std::abs(p[2] - q[2]) > 12)
                    ++changed;
            }
        return changed;
    }
    ui::Image grab(const char* name)
    {
        ui::Image grabbed = ui::qt::grabWindow(*window);
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(grabbed, std::string(dir) + "/" + name);
        return grabbed;
    }

    /// Where the HUD's top-left corner stands on the screen (absolute
    /// coordinates: over the timing area, right of the layer list).
    static constexpr float kHUDScreenX = 640;
    static constexpr float kHUDScreenY = 640;
    rt::UserDefaults hudDefaults{""};
    std::unique_ptr<QVHUDManager> hud;
    QVCanvasModule* canvas = nullptr;
    QVGLViewer* viewer = nullptr;
    QVInspectorModule* inspector = nullptr;
    int framesShown = 0;
};

TEST_F(InspectorHUDWindowTest, TheHUDsOpacitySliderFadesTheStillInTheCanvasAndCtrlZBringsTheFirstPictureBack)
{
    ASSERT_TRUE(openWithHUD(10009));
    auto* layerHUD = dynamic_cast<QVLayerHUDController*>(hud->currentController());
    ASSERT_NE(layerHUD, nullptr) << "the still's HUD";
    auto* still = dynamic_cast<QVElement*>(scene->getNode(10009));
    ASSERT_NE(still, nullptr);
    auto* row = dynamic_cast<QVChanDoubleController*>(
        layerHUD->viewController()->getControllerForChan(&still->getOpacityChannel()));
    ASSERT_NE(row, nullptr) << "the opacity row";
    WGSlider* slider = row->slider();
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(slider->window(), hud->currentPanel()) << "the slider is in the floating panel";
    QWidget* floating = panelWidget();
    ASSERT_NE(floating, nullptr) << "the HUD is a window of its own";
    const CMTime t = scene->getCurrentTime();
    const double opacity = still->getOpacityChannel().getValueAsDouble(t);
    const ui::Image first = grab("hud-before.png");

    // The knob dragged two thirds of the way towards the track's start.
    const double y = slider->bounds().height() / 2;
    const double from = slider->xForValue(slider->doubleValue());
    const double to = slider->xForValue(slider->minValue() + (slider->doubleValue() - slider->minValue()) / 3);
    drag(floating, centreOf(*slider, ui::Rect(from, y, 0, 0)), centreOf(*slider, ui::Rect(to, y, 0, 0)));
    ASSERT_TRUE(settleDrawn());
    const double faded = still->getOpacityChannel().getValueAsDouble(t);
    EXPECT_LT(faded, opacity * 0.6) << "the drag lowered the opacity";
    EXPECT_GT(faded, 0.0);
    auto* inspectorRow = dynamic_cast<QVChanDoubleController*>(
        inspector->currentTabController()->getControllerForChan(&still->getOpacityChannel()));
    ASSERT_NE(inspectorRow, nullptr);
    EXPECT_EQ(inspectorRow->displayedValue(), row->displayedValue()) << "the inspector's row follows";
    const ui::Image dragged = grab("hud-faded.png");
    EXPECT_GT(changedCanvasPixels(first, dragged), 500) << "the still is drawn fainter";

    // Ctrl+Z in the project window: the whole drag was one step.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(settleDrawn());
    EXPECT_DOUBLE_EQ(still->getOpacityChannel().getValueAsDouble(t), opacity);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), row->slider()->doubleValue());
    const ui::Image undone = grab("hud-undone.png");
    EXPECT_EQ(changedCanvasPixels(first, undone), 0) << "the first picture is back";
}

// An auto-built HUD for two layers of one kind in a window of its own: a
// drag on its first slider changes both layers, as one undo step.
TEST_F(InspectorHUDWindowTest, AnAutoBuiltHUDsSliderDragChangesBothLayersInOneStep)
{
    KWUUID imageClass;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVImageElement_Factory")
            imageClass = row.classID;
    QVSceneNode* first = app.createSceneNode(imageClass, KWString("One"), 0);
    QVSceneNode* second = app.createSceneNode(imageClass, KWString("Two"), 0);
    ASSERT_TRUE(first && second);
    for (QVSceneNode* n : {first, second})
        scene->addRootNodeAfter(n, nullptr);
    auto made = QVHUDController::make<QVAutoSceneNodeHUDController>({first, second});
    ASSERT_NE(made, nullptr);
    const std::shared_ptr<ui::View> content = made->view();
    ASSERT_NE(content, nullptr);
    auto* element = dynamic_cast<QVElement*>(first);
    ASSERT_NE(element, nullptr);
    auto* row = dynamic_cast<QVChanDoubleController*>(
        made->viewController()->getControllerForChan(&element->getOpacityChannel()));
    ASSERT_NE(row, nullptr) << "the HUD has the opacity row";
    ASSERT_NE(row->slider(), nullptr);
    auto* mine = dynamic_cast<QVChannel*>(row->channel());
    ASSERT_NE(mine, nullptr);
    const QVChannelRef path(mine, first->getRootChannel());
    auto* theirs = dynamic_cast<QVChannel*>(path.getChannel(second->getRootChannel()));
    ASSERT_NE(theirs, nullptr);
    const CMTime t = scene->getCurrentTime();
    const double before = mine->getValueAsDouble(t);
    ASSERT_DOUBLE_EQ(theirs->getValueAsDouble(t), before);
    // In a HUD panel as the manager builds it.
    QVAutoSceneNodeHUDController* controllerOfPanel = made.get();
    std::unique_ptr<HUDListEntry> entry = hud->initHUDWithController(std::move(made), nullptr);
    ASSERT_NE(entry, nullptr);
    QVPanelWrapper& panel = *entry->window();
    ASSERT_EQ(entry->controller(), controllerOfPanel);
    panel.setFrame(ui::Rect(700, 60, panel.frame().width(), panel.frame().height()));
    panel.setAlphaValue(1);
    panel.makeKeyAndOrderFront();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(panel));
    QWidget* floating = ui::qt::widgetOf(panel);
    ASSERT_NE(floating, nullptr);
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    WGSlider* slider = row->slider();
    const double y = slider->bounds().height() / 2;
    const double from = slider->xForValue(slider->doubleValue());
    const double to = slider->xForValue(slider->minValue() + (slider->maxValue() - slider->minValue()) * 0.25);
    ASSERT_GT(std::abs(to - from), 4) << "room to drag";
    ASSERT_EQ(slider->window(), &panel);
    ASSERT_TRUE(slider->isEnabled()) << "the opacity row is enabled";
    const QPoint press = centreOf(*slider, ui::Rect(from, y, 0, 0));
    ASSERT_EQ(panel.contentView()->hitTest(ui::Point{double(press.x()), double(press.y())}), slider)
        << press.x() << ", " << press.y();
    drag(floating, centreOf(*slider, ui::Rect(from, y, 0, 0)), centreOf(*slider, ui::Rect(to, y, 0, 0)));
    loop.runUntilIdle();
    ui::qt::processEvents();
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(panel), std::string(dir) + "/hud-two-layers-dragged.png");
    // Every folder heading's name starts after its triangle and its box.
    int headings = 0;
    std::function<void(QVViewController&)> walk = [&](QVViewController& c) {
        for (const auto& child : c.controllers()) {
            if (auto* heading = dynamic_cast<QVFolderLabelController*>(child.get()); heading && heading->labelText()) {
                ++headings;
                const double nameX = heading->labelText()->frame().minX();
                for (WGButton* button : {heading->disclosureButton(), heading->enableButton()}) {
                    if (button && !button->isHidden()) {
                        EXPECT_LE(button->frame().maxX(), nameX)
                            << heading->labelText()->stringValue() << ": a button over the name";
                    }
                }
            }
            walk(*child);
        }
    };
    walk(*controllerOfPanel->viewController());
    EXPECT_GT(headings, 4) << "the HUD has its folder headings";
    ASSERT_NE(content, nullptr);
    const double after = mine->getValueAsDouble(t);
    EXPECT_GT(std::abs(after - before), 1e-6) << "the drag changed the first layer: " << mine->getName().toUTF8()
                                              << " (slider at " << slider->doubleValue() << ", from " << from
                                              << " to " << to << ")";
    EXPECT_DOUBLE_EQ(theirs->getValueAsDouble(t), after) << "and the second one with it";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    undo.undo();
    EXPECT_DOUBLE_EQ(mine->getValueAsDouble(t), before);
    EXPECT_DOUBLE_EQ(theirs->getValueAsDouble(t), before);
    entry.reset();
}

// The HUD's panel fades in; a right click on it pops its HUD menu up, whose
// item shows that object's HUD; while a sheet is up on the project window
// an ordinary notification brings no HUD back.
TEST_F(InspectorHUDWindowTest, TheHUDFadesInItsMenuPopsUpOnARightClickAndASheetKeepsItAway)
{
    KWUUID shapeClass;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVShapeBehavior_Factory")
            shapeClass = row.classID;
    QVSceneNode* still = scene->getNode(10009);
    ASSERT_NE(still, nullptr);
    QVBehavior* shape = app.createBehavior(shapeClass, KWString("Shaped"), 0);
    ASSERT_NE(shape, nullptr);
    still->addBehavior(shape, nullptr);
    ASSERT_TRUE(openWithHUD(10009));
    ASSERT_NE(hud->currentPanel(), nullptr);
    EXPECT_DOUBLE_EQ(hud->currentPanel()->alphaValue(), 1) << "faded in";
    ASSERT_GE(hud->objectList().size(), 2u) << "the still and its behaviour";
    ASSERT_NE(hud->currentPanel()->HUDMenu(), nullptr) << "two objects: the panel has its HUD menu";

    // A new HUD starts transparent and fades in over a quarter second.
    document->getDocument()->postNotification(0x20);
    loop.runUntilIdle();
    ASSERT_NE(hud->currentPanel(), nullptr);
    EXPECT_DOUBLE_EQ(hud->currentPanel()->alphaValue(), 0);
    loop.advance(0.1);
    EXPECT_GT(hud->currentPanel()->alphaValue(), 0);
    EXPECT_LT(hud->currentPanel()->alphaValue(), 1);
    loop.advance(0.3);
    EXPECT_DOUBLE_EQ(hud->currentPanel()->alphaValue(), 1);
    ASSERT_TRUE(settleDrawn(false));

    // The right click in the panel's margin, clear of the rows.
    QWidget* floating = panelWidget();
    ASSERT_NE(floating, nullptr);
    const std::vector<QVObjectManipulator*> list = hud->objectList();
    const auto at = std::find(list.begin(), list.end(), static_cast<QVObjectManipulator*>(shape));
    ASSERT_NE(at, list.end());
    const int pick = static_cast<int>(at - list.begin());
    // The menu runs its own event loop: the first event it handles reads it,
    // keeps its picture and chooses the behaviour.
    QStringList titles;
    bool firstChecked = false;
    QTimer::singleShot(0, floating, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        for (QAction* action : popup->actions())
            titles << action->text();
        firstChecked = !popup->actions().isEmpty() && popup->actions().front()->isChecked();
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            popup->grab().save(QString::fromStdString(std::string(dir) + "/hud-menu-open.png"));
        if (pick >= popup->actions().size()) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        popup->setActiveAction(popup->actions()[pick]);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(floating, Qt::RightButton, Qt::NoModifier,
                      QPoint(4, static_cast<int>(WGHUDTitleBar::kHeight) + 6));
    ASSERT_FALSE(titles.isEmpty()) << "the HUD menu pops up";
    ASSERT_NE(hud->lastPoppedUpMenu(), nullptr);
    ASSERT_EQ(static_cast<std::size_t>(titles.size()), list.size());
    EXPECT_EQ(titles.front().toStdString(), still->getRootChannel()->getName().toUTF8());
    EXPECT_TRUE(firstChecked) << "the shown object is checked";
    loop.runUntilIdle();
    loop.advance(1.0);
    ASSERT_TRUE(settleDrawn(false));
    EXPECT_TRUE(hud->isHUDDisplayedForObject(shape)) << "the behaviour's HUD is shown";

    // A sheet on the project window: with no HUD shown, an ordinary
    // notification brings none back until the sheet is gone.
    hud->removeHUD();
    loop.advance(1.0);
    ASSERT_EQ(hud->currentPanel(), nullptr);
    ui::Window sheet(*application, ui::Rect(0, 0, 200, 80));
    ASSERT_TRUE(window->beginSheet(sheet));
    document->getDocument()->postNotification(0x8);
    loop.runUntilIdle();
    EXPECT_EQ(hud->currentPanel(), nullptr) << "no HUD while the sheet is up";
    window->endSheet(sheet);
    loop.runUntilIdle();
    document->getDocument()->postNotification(0x8);
    loop.runUntilIdle();
    EXPECT_NE(hud->currentPanel(), nullptr) << "the HUD comes back once the sheet is gone";

    // Changing documents while a sheet is up hides the HUD instead of
    // building one; without the sheet the change builds it.
    ASSERT_TRUE(window->beginSheet(sheet));
    hud->documentChanged(nullptr);
    hud->documentChanged(document->getDocument());
    loop.runUntilIdle();
    EXPECT_EQ(hud->currentPanel(), nullptr) << "a document change under a sheet shows no HUD";
    window->endSheet(sheet);
    hud->documentChanged(nullptr);
    hud->documentChanged(document->getDocument());
    loop.runUntilIdle();
    EXPECT_NE(hud->currentPanel(), nullptr) << "the same change without the sheet shows it";
}

// The panel is borderless and draws its own title bar: the title, the
// close button, the inspector button (which brings the inspector to the
// front of its container) and, only with two objects or more, the button
// that pops up the HUD menu.
TEST_F(InspectorHUDWindowTest, ThePanelsTitleBarPopsUpTheHUDMenuAndBringsTheInspector)
{
    // One object: no menu button.
    ASSERT_TRUE(openWithHUD(10004));
    ASSERT_NE(hud->currentPanel(), nullptr);
    ASSERT_EQ(hud->objectList().size(), 1u);
    WGHUDTitleBar* bar = hud->currentPanel()->titleBar();
    ASSERT_NE(bar, nullptr) << "the panel draws its title bar";
    EXPECT_TRUE(bar->menuButton()->isHidden());
    EXPECT_FALSE(bar->inspectorButton()->isHidden());
    EXPECT_FALSE(bar->closeButton()->isHidden());
    QWidget* floating = panelWidget();
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->windowFlags() & Qt::FramelessWindowHint) << "no frame of the window manager's";

    // Two objects: the still and a behaviour of it.
    KWUUID shapeClass;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVShapeBehavior_Factory")
            shapeClass = row.classID;
    QVSceneNode* still = scene->getNode(10009);
    ASSERT_NE(still, nullptr);
    QVBehavior* shape = app.createBehavior(shapeClass, KWString("Shaped"), 0);
    ASSERT_NE(shape, nullptr);
    still->addBehavior(shape, nullptr);
    ASSERT_TRUE(openWithHUD(10009));
    ASSERT_NE(hud->currentPanel(), nullptr);
    ASSERT_GE(hud->objectList().size(), 2u);
    bar = hud->currentPanel()->titleBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->menuButton()->isHidden()) << "two objects: the menu button";
    floating = panelWidget();
    ASSERT_NE(floating, nullptr);
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*hud->currentPanel()), std::string(dir) + "/hud-title-bar.png");

    QStringList titles;
    QTimer::singleShot(0, floating, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        for (QAction* action : popup->actions())
            titles << action->text();
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            popup->grab().save(QString::fromStdString(std::string(dir) + "/hud-title-bar-menu.png"));
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    QTest::mouseClick(floating, Qt::LeftButton, Qt::NoModifier, centreOf(*bar->menuButton(), bar->menuButton()->bounds()));
    loop.runUntilIdle();
    ASSERT_EQ(static_cast<std::size_t>(titles.size()), hud->objectList().size()) << "the HUD menu pops up";
    EXPECT_EQ(titles.front().toStdString(), still->getRootChannel()->getName().toUTF8());

    // The library in front; the inspector button brings the inspector back.
    QVLibraryInspectorContainerModule* container = controller->mainLibraryInspectorContainerModule();
    ASSERT_NE(container, nullptr);
    container->showLibraryModule();
    loop.runUntilIdle();
    ASSERT_FALSE(container->isSubmoduleVisibleAtIndex(1));
    QTest::mouseClick(floating, Qt::LeftButton, Qt::NoModifier,
                      centreOf(*bar->inspectorButton(), bar->inspectorButton()->bounds()));
    loop.runUntilIdle();
    EXPECT_TRUE(container->isSubmoduleVisibleAtIndex(1)) << "the inspector is in front again";
}

TEST_F(InspectorHUDWindowTest, DraggingTheXYButtonOfThe3DTransformHUDMovesTheStill)
{
    ASSERT_TRUE(openWithHUD(10009));
    EXPECT_EQ(hud->currentTransformController(), nullptr) << "no 3D strip with the transform control";

    // The 3D transform control chosen (the command of the function strip's
    // tool panel): the HUD gains its strip.
    ASSERT_TRUE(application->sendAction("activateTransform3DTool:", nullptr, nullptr));
    loop.advance(1.0);
    ASSERT_TRUE(settleDrawn(false));
    ASSERT_EQ(canvas->getCurrentOSCClass(), QVOSCComponentClassID("QVTransform3DOSC_UIComponent"));
    auto* strip = dynamic_cast<QVTransform3DHUDController*>(hud->currentTransformController());
    ASSERT_NE(strip, nullptr) << "the 3D transform strip under the still's HUD";
    QVTransform3DHUDButton* xy = strip->xyButton();
    ASSERT_NE(xy, nullptr);
    ASSERT_EQ(xy->window(), hud->currentPanel());
    ASSERT_TRUE(xy->isEnabled());
    QWidget* floating = panelWidget();
    ASSERT_NE(floating, nullptr);

    auto* node = dynamic_cast<QVTransformNode*>(scene->getNode(10009));
    ASSERT_NE(node, nullptr);
    const CMTime t = scene->getCurrentTime();
    QVChannelPosition3D& position = node->getPositionChannel();
    const double x0 = position.getX().getValueAsDouble(t), y0 = position.getY().getValueAsDouble(t);
    const double z0 = position.getZ().getValueAsDouble(t);
    const ui::Image first = grab("hud-3d-before.png");

    // 40 points right and 20 up: a displayed unit a point, y up.
    const QPoint from = centreOf(*xy, xy->bounds());
    drag(floating, from, from + QPoint(40, -20));
    ASSERT_TRUE(settleDrawn());
    const double s = 1 / position.getZ().getInfo()->getDisplayScale();
    EXPECT_NEAR(position.getX().getValueAsDouble(t), x0 + 40 * s, 1e-6);
    EXPECT_NEAR(position.getY().getValueAsDouble(t), y0 + 20 * s, 1e-6);
    EXPECT_NEAR(position.getZ().getValueAsDouble(t), z0, 1e-9);
    EXPECT_FALSE(xy->isSettingTransform());
    const ui::Image moved = grab("hud-3d-moved.png");
    EXPECT_GT(changedCanvasPixels(first, moved), 500) << "the still moved in the canvas";

    // One undo step for the drag.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(settleDrawn());
    EXPECT_DOUBLE_EQ(position.getX().getValueAsDouble(t), x0);
    EXPECT_DOUBLE_EQ(position.getY().getValueAsDouble(t), y0);
}

TEST_F(InspectorHUDWindowTest, ADrawingToolsOptionsStayThroughSelectionsAndOneShotToolsUntilAnotherTool)
{
    // The Bezier tool's options row makes the test's HUD.
    QVRegisterToolOptionsClass("QVBezierToolOptions", makeShapeToolOptionsHUD);
    ASSERT_TRUE(openWithHUD(10009));
    ASSERT_NE(dynamic_cast<QVLayerHUDController*>(hud->currentController()), nullptr);
    const auto settleTool = [this](const char* tool) {
        EXPECT_TRUE(canvas->setCurrentToolID(QVToolClassID(tool), nullptr, true)) << tool;
        loop.runUntilIdle();
        loop.advance(1.0);
    };

    settleTool("QVBezierTool");
    EXPECT_NE(dynamic_cast<ShapeToolOptionsHUD*>(hud->currentController()), nullptr) << "the tool's options first";
    EXPECT_TRUE(hud->objectIDs().empty());
    QVPanelWrapper* panel = hud->currentPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());

    // A selection change heard while the tool is on: the options stay.
    hud->notify(0x20);
    loop.advance(1.0);
    EXPECT_EQ(hud->currentPanel(), panel) << "sticky";
    // The same tool again is handed to the HUD shown; a one-shot tool (the
    // eyedropper) changes nothing.
    const int handed = ShapeToolOptionsHUD::toolsHandedOver;
    settleTool("QVBezierTool");
    EXPECT_EQ(hud->currentPanel(), panel);
    EXPECT_EQ(ShapeToolOptionsHUD::toolsHandedOver, handed + 1);
    settleTool("QVEyeDropperTool");
    EXPECT_EQ(hud->currentPanel(), panel) << "a one-shot tool";

    // A tool without options: the selection's HUD again.
    settleTool("QVEditTool");
    EXPECT_NE(dynamic_cast<QVLayerHUDController*>(hud->currentController()), nullptr);
    ASSERT_EQ(hud->objectIDs().size(), 1u);
    EXPECT_EQ(hud->objectIDs().front(), 10009u);
}

TEST_F(InspectorHUDWindowTest, TheWindowWithTheInspectorAndTheHUDMatchesItsGolden)
{
    ASSERT_TRUE(openWithHUD(10009));
    ASSERT_NE(dynamic_cast<QVLayerHUDController*>(hud->currentController()), nullptr);
    QWidget* floating = panelWidget();
    ASSERT_NE(floating, nullptr);
    // The pointer over the layers list, away from the canvas: the selected
    // image's control shows no rollover wherever earlier tests left it.
    QTest::mouseMove(widget, QPoint(150, 450));
    for (int i = 0; i < 5; ++i)
        ui::qt::processEvents();
    (void)ui::qt::waitUntilDrawn(*window);
    const ui::Image shotImage = grab("inspector-hud-window.png");
    ASSERT_EQ(shotImage.pixelWidth(), 1280);
    ASSERT_EQ(shotImage.pixelHeight(), 800);

    // Independently of the golden: the panel stands over the window where
    // the manager placed it, within a pixel, its HUD grey filling its
    // margins; the inspector's tab bar shows Properties selected.
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    const QPoint content = widget->mapToGlobal(QPoint(0, bar ? bar->height() : 0));
    const ui::Rect panel = hud->currentPanel()->frame();
    const int left = static_cast<int>(panel.minX()) - content.x(), top = static_cast<int>(panel.minY()) - content.y();
    const int right = left + static_cast<int>(panel.width()), bottom = std::min(800, top + static_cast<int>(panel.height()));
    ASSERT_GE(left, 0);
    ASSERT_LE(right, 1280);
    ASSERT_LT(top, 800);
    const auto grey = [&](int x, int y) {
        const std::uint8_t* p = shotImage.row(y) + 4 * x;
        return p[0] == p[1] && p[1] == p[2] && p[0] < 40;
    };
    // Down the left margin (10 points) and along the top margin's rows.
    int margin = 0, counted = 0;
    // (below the panel's own title bar)
    for (int y = top + static_cast<int>(WGHUDTitleBar::kHeight) + 1; y < bottom - 1; ++y)
        for (int x = left + 1; x < left + 9; ++x, ++counted)
            margin += grey(x, y) ? 1 : 0;
    EXPECT_EQ(margin, counted) << "the HUD's margin at " << left << ", " << top;
    // Just outside the panel the window shows through: not the HUD grey
    // everywhere along its left edge.
    int outside = 0;
    for (int y = top + 1; y < bottom - 1; ++y)
        outside += grey(left - 2, y) ? 0 : 1;
    EXPECT_GT(outside, 0) << "the panel's left edge";
    // The tab bar's selected segment label (91, 91, 234).
    QVInspectorSegmentedControl* tabs = inspector->tabSegmentedControl();
    const ui::Rect selected = tabs->convertRectToWindow(tabs->rectForSegment(0));
    int label = 0;
    for (int y = static_cast<int>(selected.minY()); y < static_cast<int>(selected.maxY()); ++y)
        for (int x = static_cast<int>(selected.minX()); x < static_cast<int>(selected.maxX()); ++x) {
            const std::uint8_t* p = shotImage.row(y) + 4 * x;
            label += (std::abs(p[0] - 91) <= 24 && std::abs(p[1] - 91) <= 24 && std::abs(p[2] - 234) <= 24) ? 1 : 0;
        }
    EXPECT_GT(label, 10) << "the Properties label in the selected colour";

    // Written with PLEXA_UPDATE_GOLDEN=1 and looked at.
    const std::string golden = PLEXA_UI_TEST_DATA_DIR "/inspector-hud-window.png";
    if (plexa::test::updatingGoldenImages()) {
        ui::offscreen::writePNG(shotImage, golden);
        return;
    }
    plexa::test::expectGoldenImage(bitmapOf(shotImage), golden, "the window with the inspector and the HUD");
}

/// The pixels of `r` (window points) of a grab.
std::shared_ptr<KWBitmap> inspectorCrop(const ui::Image& grab, const ui::Rect& r, double scale)
{
    const int x0 = static_cast<int>(r.minX() * scale), y0 = static_cast<int>(r.minY() * scale);
    const int w = std::min(static_cast<int>(r.width() * scale), grab.pixelWidth() - x0);
    const int h = std::min(static_cast<int>(r.height() * scale), grab.pixelHeight() - y0);
    auto bitmap = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    for (int y = 0; y < h; ++y)
        std::copy_n(grab.row(y0 + y) + 4 * x0, 4 * w, bitmap->getRowAddress(y));
    return bitmap;
}

TEST_F(InspectorWindowTest, TheStillsMediaTabShowsItsFileSummary)
{
    QVInspectorModule* inspector = openOn(10006);
    ASSERT_NE(inspector, nullptr);
    QVInspectorSegmentedControl* tabs = inspector->tabSegmentedControl();
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*tabs, tabs->rectForSegment(3)));
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    loop.advance(QVInspectorModule::kTabSlideDuration + 0.05); // the tab slides in
    ui::qt::processEvents();
    ASSERT_EQ(inspector->currentTabIndex(), QVInspectorModule::kObjectTab);
    QVViewController* tab = inspector->currentTabController();
    auto* media = dynamic_cast<QVFootageInspectorController*>(tab);
    ASSERT_NE(media, nullptr) << "the still's object tab is its media tab";
    QVFileSummaryController* summary = nullptr;
    std::vector<QVViewController*> pending{media};
    while (!pending.empty() && !summary) {
        QVViewController* c = pending.back();
        pending.pop_back();
        summary = dynamic_cast<QVFileSummaryController*>(c);
        for (const auto& child : c->controllers())
            pending.push_back(child.get());
    }
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(summary->view(), nullptr);
    EXPECT_NE(summary->view()->window(), nullptr) << "the summary is in the window";
    const auto fields = summary->fields();
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields.front().second, "hello.png");
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    ui::qt::processEvents();
    const ui::Image grab = ui::qt::grabWindow(*window);
    shot("inspector-media.png");
    const ui::Rect r = tab->view()->convertRectToWindow(tab->view()->bounds());
    const ui::Rect visible(r.minX(), r.minY(), r.width(), std::min(r.height(), windowSize.height - r.minY()));
    plexa::test::expectGoldenImage(inspectorCrop(grab, visible, grab.pixelWidth() / double(windowSize.width)),
                                   std::string(PLEXA_UI_TEST_DATA_DIR "/inspector-media-tab.png"),
                                   "the media tab of samples/hello's still");
}

// The still's media tab scrolled down to its linked objects: the Replace
// button is a push button of its own, titled with the button channel's
// name, and a QTest click on it runs the channel's callback once.
TEST_F(InspectorWindowTest, TheMediaTabsReplaceButtonRunsItsCallbackWhenClicked)
{
    QVInspectorModule* inspector = openOn(10006);
    ASSERT_NE(inspector, nullptr);
    inspector->showTab(QVInspectorModule::kObjectTab, false, false);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    ui::qt::processEvents();
    auto* media = dynamic_cast<QVFootageInspectorController*>(inspector->currentTabController());
    ASSERT_NE(media, nullptr) << "the still's object tab is its media tab";
    auto* row = dynamic_cast<QVReplaceMediaController*>(media->replaceRow());
    ASSERT_NE(row, nullptr) << "the replace button is a replace-media row";
    WGButton* button = row->button();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->window(), nullptr) << "the button is in the window";
    auto* footage = dynamic_cast<QVFootage*>(scene->getNode(10006));
    ASSERT_NE(footage, nullptr);
    EXPECT_EQ(button->title(), footage->getReplaceButton().getName().toUTF8());
    EXPECT_GE(row->view()->frame().width(), 150.0);

    // Scroll the tab until the button is in view.
    WGClipView* clip = nullptr;
    for (ui::View* v = button->superview(); v && !clip; v = v->superview())
        clip = dynamic_cast<WGClipView*>(v);
    ASSERT_NE(clip, nullptr) << "the tab scrolls";
    ASSERT_NE(clip->documentView(), nullptr);
    const ui::Point inDocument = button->convertTo(ui::Point{0, 0}, clip->documentView());
    clip->scrollPoint(clip->constrainScrollPoint(ui::Point{0, inDocument.y - 40}));
    ui::qt::processEvents();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Rect shownRect = button->convertRectToWindow(button->bounds());
    const ui::Rect clipRect = clip->convertRectToWindow(clip->bounds());
    const ui::Point middle{shownRect.minX() + shownRect.width() / 2, shownRect.minY() + shownRect.height() / 2};
    ASSERT_TRUE(clipRect.contains(middle)) << "the button is in view";
    shot("inspector-media-replace.png");

    static int presses = 0;
    presses = 0;
    footage->getReplaceButton().setCallback([](void* context) { *static_cast<int*>(context) += 1; }, &presses);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*button, button->bounds()));
    loop.runUntilIdle();
    ui::qt::processEvents();
    EXPECT_EQ(presses, 1) << "the click ran the button channel's callback";
}

// The still's media tab scrolled to its linked objects: the list of the
// objects that use the still is in the window above the Replace button; a
// notification of changed objects fills it with the still's layer and the
// folder's heading counts it; a QTest click on its row selects the row.
TEST_F(InspectorWindowTest, TheMediaTabListsTheLayersThatUseTheStill)
{
    QVInspectorModule* inspector = openOn(10006);
    ASSERT_NE(inspector, nullptr);
    inspector->showTab(QVInspectorModule::kObjectTab, false, false);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    ui::qt::processEvents();
    auto* media = dynamic_cast<QVFootageInspectorController*>(inspector->currentTabController());
    ASSERT_NE(media, nullptr) << "the still's object tab is its media tab";
    auto* list = dynamic_cast<QVLinkedObjectsController*>(media->linkedObjectsRow());
    ASSERT_NE(list, nullptr) << "the media tab lists the objects that use the still";
    ASSERT_NE(list->_objectsTableView, nullptr);
    WGTableView& table = *list->_objectsTableView;
    ASSERT_NE(table.window(), nullptr) << "the list is in the window";

    // The users of the still, as the scene knows them: its layers.
    auto* footage = dynamic_cast<QVFootage*>(scene->getNode(10006));
    ASSERT_NE(footage, nullptr);
    std::vector<std::string> users;
    if (const std::set<std::uint32_t>* dependants = scene->getDependantNodes(10006))
        for (std::uint32_t id : *dependants)
            if (QVSceneNode* node = scene->getNode(id); node && !dynamic_cast<QVFootageLayer*>(node))
                users.push_back(node->getName().toUTF8());
    ASSERT_FALSE(users.empty()) << "samples/hello's still is shown by a layer";

    document->getDocument()->postNotification(0x10);
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_EQ(table.numberOfRows(), static_cast<int>(users.size()));
    std::vector<std::string> shown;
    for (int r = 0; r < table.numberOfRows(); ++r)
        shown.push_back(list->objectValueForTableColumn(table, "Object", r));
    EXPECT_EQ(shown, users);
    QVChannelBase* folder = footage->getObjectFolder().getDescendant(QVFootage::kLinkedObjectsFolderID);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->getName().toUTF8(), "Linked Objects (" + std::to_string(users.size()) + ")");

    // Scroll the tab until the list is in view.
    WGClipView* clip = nullptr;
    for (ui::View* v = table.superview(); v && !clip; v = v->superview())
        clip = dynamic_cast<WGClipView*>(v);
    ASSERT_NE(clip, nullptr) << "the tab scrolls";
    ASSERT_NE(clip->documentView(), nullptr);
    const ui::Point inDocument = table.convertTo(ui::Point{0, 0}, clip->documentView());
    clip->scrollPoint(clip->constrainScrollPoint(ui::Point{0, inDocument.y - 40}));
    ui::qt::processEvents();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Rect cell = table.frameOfCell(0, 0);
    const ui::Rect shownRect = table.convertRectToWindow(cell);
    const ui::Rect clipRect = clip->convertRectToWindow(clip->bounds());
    const ui::Point middle{shownRect.minX() + shownRect.width() / 2, shownRect.minY() + shownRect.height() / 2};
    ASSERT_TRUE(clipRect.contains(middle)) << "the first row is in view";
    EXPECT_EQ(table.numberOfSelectedRows(), 0);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(table, cell));
    loop.runUntilIdle();
    ui::qt::processEvents();
    EXPECT_EQ(table.selectedRow(), 0) << "the click selected the row";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    shot("inspector-media-linked-objects.png");
}

// The Shapes group's object tab is the group pane with its brick: a QTest
// click on Fixed Resolution switches it on in one undo step, and the pane,
// built again, lets the fixed width and height be edited (they were locked
// while the switch was off).
TEST_F(InspectorWindowTest, TheGroupPanesFixedResolutionSwitchUnlocksItsSizeRows)
{
    auto* group = dynamic_cast<QVGroup*>(scene->getNode(10002));
    ASSERT_NE(group, nullptr) << "samples/hello's Shapes group";
    ASSERT_EQ(group->getFixedResolutionChannel().getValueAsInt(kCMTimeZero), 0);
    QVInspectorModule* inspector = openOn(10002);
    ASSERT_NE(inspector, nullptr);
    inspector->showTab(QVInspectorModule::kObjectTab, false, false);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    ui::qt::processEvents();
    const auto rowOf = [&](QVChannelBase* channel) -> QVViewController* {
        QVViewController* tab = inspector->currentTabController();
        return tab ? tab->getControllerForChan(channel) : nullptr;
    };
    ASSERT_NE(dynamic_cast<QVGroupInspectorController*>(inspector->currentTabController()), nullptr)
        << "a group's object tab is the group pane";
    auto* fixed = dynamic_cast<QVChanBoolController*>(rowOf(&group->getFixedResolutionChannel()));
    ASSERT_NE(fixed, nullptr) << "the pane has the Fixed Resolution switch";
    WGButton* box = fixed->checkBox();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->window(), nullptr) << "the switch is in the window";
    QVViewController* width = rowOf(&group->getFixedWidthChannel());
    ASSERT_NE(width, nullptr);
    EXPECT_FALSE(width->isEnabled()) << "no fixed size while the switch is off";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    shot("group-pane.png");

    rt::UndoManager& undo = *document->undoManager();
    document->getDocument()->setUndoRegistered(true);
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*box, box->bounds()));
    for (int i = 0; i < 3; ++i) {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        ui::qt::processEvents();
    }
    undo.closeEventGroup();
    EXPECT_EQ(group->getFixedResolutionChannel().getValueAsInt(kCMTimeZero), 1) << "the click switched it on";
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    // The pane is built again (0x20 after the hidden or rasterisation
    // flags changed): its size rows can be edited now.
    ASSERT_NE(dynamic_cast<QVGroupInspectorController*>(inspector->currentTabController()), nullptr);
    width = rowOf(&group->getFixedWidthChannel());
    QVViewController* height = rowOf(&group->getFixedHeightChannel());
    ASSERT_TRUE(width && height);
    EXPECT_TRUE(width->isEnabled());
    EXPECT_TRUE(height->isEnabled());
    ASSERT_NE(width->view(), nullptr);
    EXPECT_NE(width->view()->window(), nullptr);
    EXPECT_FALSE(width->view()->isHiddenOrHasHiddenAncestor());
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    shot("group-pane-fixed.png");
}

/// The first controller of a class below (and with) c.
template <class T>
T* inspectorFind(QVViewController* c)
{
    std::vector<QVViewController*> pending{c};
    while (!pending.empty()) {
        QVViewController* at = pending.back();
        pending.pop_back();
        if (auto* found = dynamic_cast<T*>(at))
            return found;
        for (const auto& child : at->controllers())
            pending.push_back(child.get());
    }
    return nullptr;
}

TEST_F(InspectorWindowTest, AMoviesFrameRatePresetChangesItsTimelineBar)
{
    // samples/media's movie (48 frames at 24 a second) imported beside hello's
    // still: its layer plays 2 s in the timeline.
    const std::string movie = std::string(PLEXA_UI_TEST_DATA_DIR "/../../../samples/media/count24.mov");
    document->getDocument()->import({movie}, nullptr, KWVector2<float>(0.0f, 0.0f), true,
                                    QVDocument::kImportVisualAndAudio | QVDocument::kImportNoSequenceSearch,
                                    kCMTimeZero, nullptr);
    loop.runUntilIdle();
    QVImageElement* element = nullptr;
    for (std::uint32_t id : scene->getAllImageElements())
        if (auto* e = dynamic_cast<QVImageElement*>(scene->getObject(id)))
            if (e->getFootage() && e->getFootage()->getName().toUTF8() == "count24.mov")
                element = e;
    ASSERT_NE(element, nullptr) << "the movie's layer";
    QVFootage* footage = element->getFootage();
    const auto seconds = [&] { return CMTimeGetSeconds(element->getRootChannel()->getTimeExtent().duration); };
    ASSERT_NEAR(seconds(), 2.0, 1e-6);

    // The movie's bar in the timeline, as the window draws it.
    QVTimelineModule* timeline = controller->mainTimelineModule();
    ASSERT_NE(timeline, nullptr);
    QVTimelineViewMulti* view = timeline->timelineView(0);
    QVTimelineLayerCoordinator* rows = timeline->layerCoordinator(0);
    ASSERT_TRUE(view && rows);
    const std::uint32_t elementRoot = element->getRootChannel()->getID();
    const auto barWidth = [&]() -> double {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        ui::qt::processEvents();
        EXPECT_TRUE(ui::qt::waitUntilDrawn(*window));
        const double pixelsPerSecond = view->xForTime(CMTimeMake(1, 1)) - view->xForTime(kCMTimeZero);
        for (long r = 0; r < rows->numberOfRows(); ++r) {
            QVTimelineRow* row = view->getRow(static_cast<unsigned>(r));
            if (!row)
                continue;
            if (!row->isBuilt())
                row->buildout();
            for (const QVTimelineBar& bar : row->bars())
                if (bar.objectID == elementRoot && bar.kind == kQVTimelineBarKindObject)
                    return row->barRectFrom(bar, view->rectOfRow(static_cast<int>(r)), pixelsPerSecond).width();
        }
        return -1;
    };
    const double before = barWidth();
    ASSERT_GT(before, 0) << "the movie has its bar";

    // Its media tab, the frame-rate row in view.
    QVInspectorModule* inspector = openOn(footage->getInstanceID());
    ASSERT_NE(inspector, nullptr);
    QVInspectorSegmentedControl* tabs = inspector->tabSegmentedControl();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*tabs, tabs->rectForSegment(3)));
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    loop.advance(QVInspectorModule::kTabSlideDuration + 0.05); // the tab slides in
    ui::qt::processEvents();
    auto* media = dynamic_cast<QVFootageInspectorController*>(inspector->currentTabController());
    ASSERT_NE(media, nullptr) << "the movie's object tab is its media tab";
    auto* rate = inspectorFind<QVFrameRateController>(media);
    ASSERT_NE(rate, nullptr);
    ASSERT_NE(rate->_pPopUp, nullptr);
    ASSERT_NE(rate->_pPopUp->window(), nullptr) << "the pop-up is in the window";
    EXPECT_EQ(rate->_pPopUp->indexOfSelectedItem(), 4) << "24 frames a second";
    shot("inspector-movie-media.png");

    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    // A click pops the presets up; 30 is chosen from them.
    const std::shared_ptr<ui::Menu> presets = rate->_pPopUp->menu();
    ASSERT_NE(presets, nullptr);
    ASSERT_GT(presets->items().size(), 7u);
    const QString thirty = QString::fromStdString(presets->items()[7]->title());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*rate->_pPopUp, rate->_pPopUp->bounds()));
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the presets pop up";
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == thirty)
            chosen = a;
    ASSERT_NE(chosen, nullptr) << thirty.toStdString();
    chosen->trigger();
    menu->hide();
    const double after = barWidth();
    shot("inspector-movie-rate-30.png");
    EXPECT_NEAR(footage->getUserFrameRate(), 30.0, 1e-9);
    EXPECT_NEAR(seconds(), 1.6, 1e-6) << "48 frames at 30 a second";
    EXPECT_NEAR(after / before, 0.8, 0.02) << "the bar is a fifth shorter";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";

    undo.undo();
    EXPECT_NEAR(footage->getUserFrameRate(), 24.0, 1e-6);
    EXPECT_NEAR(seconds(), 2.0, 1e-6);
    EXPECT_NEAR(barWidth(), before, 0.5) << "the bar is as long as before";
}

TEST_F(InspectorWindowTest, DraggingTheSpeedOfTwoLayersIsOneUndoStep)
{
    // hello's stills have no speed: two image layers of their own, selected
    // together.
    KWUUID imageClass;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVImageElement_Factory")
            imageClass = row.classID;
    QVSceneNode* first = app.createSceneNode(imageClass, KWString("Fast"), 0);
    QVSceneNode* second = app.createSceneNode(imageClass, KWString("Faster"), 0);
    ASSERT_TRUE(first && second);
    for (QVSceneNode* n : {first, second}) {
        scene->addRootNodeAfter(n, nullptr);
        n->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)));
        ASSERT_TRUE(QVRetimingUtil::CanRetimeSimple(n));
    }
    QVInspectorModule* inspector = openOn(first->getInstanceID());
    ASSERT_NE(inspector, nullptr);
    scene->selectObject(second, true, false);
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kPropertiesTab, false, false);
    loop.runUntilIdle();
    ui::qt::processEvents();
    QVRetimingController* timing = nullptr;
    for (const auto& c : inspector->currentTabController()->controllers())
        if (auto* t = dynamic_cast<QVRetimingController*>(c.get()))
            timing = t;
    ASSERT_NE(timing, nullptr) << "the properties tab ends with the Timing section";
    ASSERT_NE(timing->scaleField(), nullptr);
    ASSERT_EQ(timing->scaleField()->associatedChannelList().size(), 1u) << "both layers";
    WGScrubber* scrubber = timing->scaleField()->scrubber();
    ASSERT_NE(scrubber, nullptr);
    // Into view: the section is at the bottom of the tab.
    auto* pane = dynamic_cast<QVAutoInspectorController*>(inspector->currentTabController());
    ASSERT_NE(pane, nullptr);
    pane->scrollToChannel(timing->channel());
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_NE(scrubber->window(), nullptr);
    auto* rootA = dynamic_cast<QVChannelObjectRoot*>(first->getRootChannel());
    auto* rootB = dynamic_cast<QVChannelObjectRoot*>(second->getRootChannel());
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();

    const QPoint from = centreOf(*scrubber, scrubber->bounds());
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int dx : {10, 20, 40}) {
        const QPoint at = from + QPoint(dx, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 0));
    loop.runUntilIdle();
    ui::qt::processEvents();
    shot("inspector-timing-dragged.png");
    const double a = QVRetimingUtil::GetTimeScale(rootA), b = QVRetimingUtil::GetTimeScale(rootB);
    EXPECT_GT(a, 1.0) << "the drag to the right sped the layers up";
    EXPECT_NEAR(a, b, 1e-9);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step for the whole drag";
    undo.undo();
    EXPECT_NEAR(QVRetimingUtil::GetTimeScale(rootA), 1.0, 1e-9);
    EXPECT_NEAR(QVRetimingUtil::GetTimeScale(rootB), 1.0, 1e-9);
}

TEST_F(InspectorWindowTest, ScrubbingTheTitleGroupsInFieldMovesTheGroupAndItsStillInOneStep)
{
    // hello's Title group holds one still (no retiming), both from frame 0.
    QVSceneNode* title = scene->getNode(10001);
    QVSceneNode* still = scene->getNode(10009);
    ASSERT_TRUE(title && still);
    auto* groupRoot = dynamic_cast<QVChannelObjectRoot*>(title->getRootChannel());
    auto* stillRoot = dynamic_cast<QVChannelObjectRoot*>(still->getRootChannel());
    ASSERT_FALSE(QVRetimingUtil::CanRetimeSimple(stillRoot));
    const KWTimeRange groupBefore = groupRoot->getTimeExtent();
    const KWTimeRange stillBefore = stillRoot->getTimeExtent();
    ASSERT_EQ(groupBefore, stillBefore);

    QVInspectorModule* inspector = openOn(title->getInstanceID());
    ASSERT_NE(inspector, nullptr);
    QVRetimingController* timing = nullptr;
    for (const auto& c : inspector->currentTabController()->controllers())
        if (auto* t = dynamic_cast<QVRetimingController*>(c.get()))
            timing = t;
    ASSERT_NE(timing, nullptr) << "the properties tab ends with the Timing section";
    ASSERT_NE(timing->startField(), nullptr);
    WGScrubber* scrubber = timing->startField()->scrubber();
    auto* pane = dynamic_cast<QVAutoInspectorController*>(inspector->currentTabController());
    ASSERT_NE(pane, nullptr);
    pane->scrollToChannel(timing->channel());
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_NE(scrubber->window(), nullptr);
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();

    // 13 frames to the right, a frame every four points.
    const QPoint from = centreOf(*scrubber, scrubber->bounds());
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    for (int dx : {8, 28, 52}) {
        const QPoint at = from + QPoint(dx, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, from + QPoint(52, 0));
    loop.runUntilIdle();
    ui::qt::processEvents();
    shot("inspector-group-in-scrubbed.png");
    const CMTime fd = scene->getFrameDuration();
    const CMTime expected = KW_CMTimeSaferAdd(groupBefore.start, CMTimeMultiplyByFloat64(fd, 13));
    EXPECT_EQ(CMTimeCompare(stillRoot->getTimeExtent().start, expected), 0) << "the still follows";
    EXPECT_EQ(CMTimeCompare(groupRoot->getTimeExtent().start, expected), 0) << "and so does its group";
    EXPECT_EQ(groupRoot->getTimeExtent(), stillRoot->getTimeExtent());
    ASSERT_TRUE(scrubber->objectValue());
    EXPECT_EQ(*scrubber->objectValue(), KW_CMTimeDivideToFloat64(expected, fd)) << "the field shows the group's In";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step for the whole scrub";
    undo.undo();
    EXPECT_EQ(groupRoot->getTimeExtent(), groupBefore);
    EXPECT_EQ(stillRoot->getTimeExtent(), stillBefore);
}

} // namespace inspectorwindow_test
