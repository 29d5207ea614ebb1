// The behaviour pages of samples/behaviours/links-audio-shapes.plxn in the
// real project window under the tests' own X server, driven with QTest: a
// parameter added to the Custom behaviour from its add pop-up (its row shows
// after the rebuild) and Ctrl+Z taking it away again; the Link of the
// scaled layer given the leader's width and then the leader's position
// through the source chooser's nested submenus, opened and chosen with the
// mouse, the canvas following (the pane compared with its window golden); an
// Audio behaviour's low-frequency handle dragged along its gutter in one undo
// step, and the behaviour's HUD compared with its window golden; the Shape
// Oscillate control's handle drawn, pressed and dragged on the canvas in one
// undo step, and its baseline drawn dashed. Screenshots with
// PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"
#include "support/StoredHUDPlace.h"
#include "support/WindowPictures.h"
#include "support/GoldenImage.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/BasicMotion/QVFadeInOutBehavior.h>
#include <Behaviors/BasicMotion/QVGrowShrinkBehavior.h>
#include <Behaviors/BasicMotion/UI/QVFadeInOutHUDController.h>
#include <Behaviors/BasicMotion/UI/QVGrowShrinkHUDController.h>
#include <Behaviors/Parameter/QVGenericBehavior.h>
#include <Behaviors/Shape/QVShapeOscillateBehavior.h>
#include <Behaviors/Shape/UI/QVShapeOscillateBehaviorOSC.h>
#include <Behaviors/Shape/QVShapeTrackPointsBehavior.h>
#include <Behaviors/Shape/QVShapeVertexToTrack.h>
#include <Behaviors/Tracking/QVAnalyseMotionBehavior.h>
#include <Behaviors/Tracking/UI/QVTrackPreviewCtrl.h>
#include <Behaviors/Tracking/UI/QVTrackerControlsCtrl.h>
#include <Behaviors/UI/QVShapeTrackPointsHUDController.h>
#include <Behaviors/UI/QVShapeTrackPointsInspectorController.h>
#include <Behaviors/Simulation/QVAttractorBehavior.h>
#include <Behaviors/Simulation/QVSpinBehavior.h>
#include <Behaviors/Simulation/UI/QVSpinHUDController.h>
#include <Behaviors/Simulation/QVThrowBehavior.h>
#include <Behaviors/Simulation/UI/QVVelocityHUDController.h>
#include <Behaviors/UI/QVAddChanController.h>
#include <Behaviors/UI/QVAudioBHGraphController.h>
#include <Behaviors/UI/QVAudioBHGraphGutterH.h>
#include <Behaviors/UI/QVAudioBHGraphView.h>
#include <Behaviors/UI/QVAudioBehaviorHUDController.h>
#include <Behaviors/UI/QVGenericBHController.h>
#include <Behaviors/UI/QVLinkChanController.h>
#include <Behaviors/UI/QVLinkInspectorController.h>
#include <Behaviors/UI/QVLinkSourceObjectController.h>
#include <Talvex/Application/Factories/QVAudioBehavior_Factory.h>
#include <Talvex/Application/Factories/QVSingleChannelBehavior_Factory.h>
#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/Behaviors/QVTransitiveBehavior.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/UI/QVAffectedNodesController.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVChooseChanController.h>
#include <Talvex/UI/QVObjectHUDControllers.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVYtChanLabelCltr.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <paramlink/QVChannelCurve.h>
#include <Talvex/Viewer/OnScreenControls/QVPlexaRotoOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVShapeBehaviorOSC.h>
#include <Talvex/Viewer/QVObjectHighlightOverlay.h>

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextLayout.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <handlewick/HKMultiResTexture.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewControllerGroup.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelUint32.h>
#include <runtime/DocumentController.h>
#include <runtime/UndoManager.h>
#include <runtime/UserDefaults.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGCursor.h>
#include <widgetry/WGMenu.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <functional>

namespace behaviourpageswindow_test {

using plexa::test::crop;
using plexa::test::cropTo;

class BehaviourPagesWindowTest : public uitest::HelloWindowFixture {
protected:
    std::string projectFile() const override { return "samples/behaviours/links-audio-shapes.plxn"; }
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        bundle = std::make_unique<BHBehaviorsBundle>(&app);
    }
    void afterShown() override
    {
        app.setCurrentDoc(document->getDocument());
        document->getDocument()->setUndoRegistered(true);
        // Ctrl+Z reaches Edit ▸ Undo through the window's menu bar.
        application->setMainMenu(QVMakeMainMenu());
        ui::qt::processEvents();
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        top = bar ? bar->sizeHint().height() : 0;
        viewer = controller->mainCanvasModule()->activeView();
        ASSERT_NE(viewer, nullptr);
        viewer->setFrameDisplayedHook([this](const CMTime&) { ++framesShown; });
    }
    void beforeClosing() override
    {
        hud.reset();
        if (viewer)
            viewer->setFrameDisplayedHook({});
        app.setCurrentDoc(nullptr);
    }
    /// Runs the render queue, the main loop and the toolkit until the canvas
    /// has shown a frame (a new one when `newFrame`) and the windows drew.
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
        const bool panelDrawn = !hud || !hud->currentPanel() || ui::qt::waitUntilDrawn(*hud->currentPanel());
        return framesShown > 0 && ui::qt::waitUntilDrawn(*window) && panelDrawn;
    }
    QVSceneNode* node(std::uint32_t id) const { return scene->getNode(id); }
    /// `selected` selected (a node, or a behaviour on its node) and the
    /// inspector on its behaviours tab.
    QVInspectorModule* inspectBehaviours(QVObjectManipulator* selected)
    {
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!inspector || !selected)
            return nullptr;
        scene->selectObject(selected, false, false);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kBehaviorsTab, false, false);
        settleDrawn(false);
        return inspector;
    }
    template <class C>
    static C* find(QVViewController* c)
    {
        if (!c)
            return nullptr;
        if (auto* found = dynamic_cast<C*>(c))
            return found;
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(c))
            if (C* found = find<C>(folder->group()))
                return found;
        for (const auto& k : c->controllers())
            if (C* found = find<C>(k.get()))
                return found;
        return nullptr;
    }
    template <class C>
    C* onTab() const
    {
        QVInspectorModule* inspector = controller->mainInspectorModule();
        return inspector ? find<C>(inspector->currentTabController()) : nullptr;
    }
    template <class V>
    static V* findView(ui::View* v)
    {
        if (!v)
            return nullptr;
        if (auto* found = dynamic_cast<V*>(v))
            return found;
        for (const auto& s : v->subviews())
            if (V* found = findView<V>(s.get()))
                return found;
        return nullptr;
    }
    /// The middle of a view's rectangle in the window widget's points.
    QPoint at(const ui::View& view, const ui::Rect& r) const { return centreOf(view, r) + QPoint(0, top); }
    ui::Image grab(const char* name)
    {
        ui::Image grabbed = ui::qt::grabWindow(*window);
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(grabbed, std::string(dir) + "/" + name);
        return grabbed;
    }
    /// Pixels of a view's rectangle that differ by more than 12/255 in a
    /// channel between two grabs.
    static int changedPixels(const ui::Image& a, const ui::Image& b, const ui::View& view)
    {
        const ui::Rect v = view.convertRectToWindow(view.bounds());
        int changed = 0;
        for (int y = std::max(0, int(v.minY())); y < std::min(a.pixelHeight(), int(v.maxY())); ++y)
            for (int x = std::max(0, int(v.minX())); x < std::min(a.pixelWidth(), int(v.maxX())); ++x) {
                const std::uint8_t* p = a.row(y) + 4 * x;
                const std::uint8_t* q = b.row(y) + 4 * x;
                if (std::abs(p[0] - q[0]) > 12 || std::abs(p[1] - q[1]) > 12 || std::abs(p[2] - q[2]) > 12)
                    ++changed;
            }
        return changed;
    }
    /// The canvas pixels changed from `first` once the canvas has drawn
    /// the change (new frames waited for, a generous number of times).
    int canvasChangeOnceDrawn(const ui::Image& first, const char* name)
    {
        ui::Image now = grab(name);
        for (int i = 0; i < 40 && changedPixels(first, now, *viewer) <= 100; ++i) {
            settleDrawn(true);
            now = grab(name);
        }
        return changedPixels(first, now, *viewer);
    }
    /// The menu the toolkit shows for a press on `popUp`.
    QMenu* openPopUp(const ui::View& popUp)
    {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(popUp, popUp.bounds()));
        return shownMenu(nullptr);
    }
    /// The visible pop-up menu other than `not_`, once the toolkit shows it.
    static QMenu* shownMenu(QMenu* not_)
    {
        for (int i = 0; i < 2000; ++i) {
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m != not_ && m->isVisible())
                return m;
            QTest::qWait(5);
        }
        return nullptr;
    }
    static QAction* actionTitled(QMenu& menu, const std::string& title)
    {
        for (QAction* a : menu.actions())
            if (a->text().remove('&').toStdString() == title)
                return a;
        return nullptr;
    }
    /// Walks `titles` through the shown menu with the mouse: a click on each
    /// submenu's item opens it, a click on the last item chooses it. False
    /// (reported) when an item is missing or a submenu never shows.
    bool chooseThroughMenus(QMenu* menu, const std::vector<std::string>& titles)
    {
        for (std::size_t i = 0; i < titles.size(); ++i) {
            if (!menu) {
                ADD_FAILURE() << "no menu for " << titles[i];
                return false;
            }
            QAction* action = actionTitled(*menu, titles[i]);
            if (!action) {
                ADD_FAILURE() << "no item " << titles[i];
                return false;
            }
            const QPoint middle = menu->actionGeometry(action).center();
            // The pointer rests on the item, which the menu highlights.
            QTest::mouseMove(menu, middle);
            for (int k = 0; k < 2000 && menu->activeAction() != action; ++k)
                QTest::qWait(5);
            if (i + 1 == titles.size()) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, middle);
            } else {
                if (!action->menu()) {
                    ADD_FAILURE() << titles[i] << " opens no submenu";
                    return false;
                }
                // Right opens the highlighted item's submenu at once (the
                // pointer would after the toolkit's delay).
                QMenu* sub = action->menu();
                if (!sub->isVisible())
                    QTest::keyClick(menu, Qt::Key_Right);
                for (int k = 0; k < 2000 && !sub->isVisible(); ++k)
                    QTest::qWait(5);
                if (!sub->isVisible()) {
                    ADD_FAILURE() << "the submenu " << titles[i] << " never shows";
                    return false;
                }
                menu = sub;
            }
        }
        return true;
    }
    /// The titles from the top of `menu` down to its first item that `is`
    /// holds for (empty when none does).
    template <class Pred>
    static std::vector<std::string> pathTo(const ui::Menu& menu, Pred is)
    {
        for (const auto& item : menu.items()) {
            if (is(*item))
                return {item->title()};
            if (item->submenu()) {
                std::vector<std::string> below = pathTo(*item->submenu(), is);
                if (!below.empty()) {
                    below.insert(below.begin(), item->title());
                    return below;
                }
            }
        }
        return {};
    }
    /// A drag with the left button on `on` from `from` to `to` in four moves.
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

    /// Opens the HUD at the place every HUD case stores (700 across, its top
    /// 420 down), on the fixture's clock and document.
    void openHUD()
    {
        hudDefaults.setBool(QVHUDManager::kDefaultIsHUDDisplayed, true);
        hudDefaults.setBool(QVHUDManager::kDefaultHUDPositionSet, true);
        hudDefaults.setFloat(QVHUDManager::kDefaultHUDXPosition, 700);
        hudDefaults.setFloat(QVHUDManager::kDefaultHUDYPosition, uitest::storedHUDTop(*application, 420));
        hud = std::make_unique<QVHUDManager>(*application, &hudDefaults);
        QVHUDManager::Environment env;
        env.clock = [this] { return loop.now(); };
        hud->setEnvironment(env);
        hud->documentChanged(document->getDocument());
    }
    /// Opens the HUD with the layer and then its behaviour selected, a second
    /// on; false when the canvas is not drawn again after it.
    bool showHUDOf(QVSceneNode* owner, QVObjectManipulator* behaviour)
    {
        openHUD();
        scene->selectObject(owner, false, false);
        scene->selectObject(behaviour, false, false);
        document->getDocument()->postNotification(0x20);
        loop.runUntilIdle();
        loop.advance(1.0);
        return settleDrawn(false);
    }

    std::unique_ptr<BHBehaviorsBundle> bundle;
    std::unique_ptr<QVHUDManager> hud;
    rt::UserDefaults hudDefaults{""};
    QVGLViewer* viewer = nullptr;
    std::uint64_t framesShown = 0;
    int top = 0;
};

// The Custom behaviour of the "Custom" layer: its add pop-up opened with the
// mouse and Properties ▸ Transform ▸ Rotation ▸ Z chosen in the real menus
// adds one parameter driving the layer's rotation as one undo step; the
// inspector rebuilds with the parameter's row; Ctrl+Z takes the parameter
// and its row away again.
// The Custom behaviour's heading on the behaviours tab is an editable
// label: a double click on its name opens the field, the typed name and
// Return rename the behaviour in one undo step, and the field takes no
// more typing.
TEST_F(BehaviourPagesWindowTest, ABehaviourIsRenamedFromItsHeadingAndCtrlZPutsTheNameBack)
{
    QVSceneNode* layer = node(10030);
    ASSERT_NE(layer, nullptr) << "the Custom layer";
    ASSERT_FALSE(layer->getBehaviors().empty());
    QVBehavior* behaviour = layer->getBehaviors().front();
    const std::string was = behaviour->getName().toUTF8();
    ASSERT_NE(inspectBehaviours(layer), nullptr);
    QVInspectorModule* inspector = controller->mainInspectorModule();
    QVYtFolderEditableLabelCtlr* label = nullptr;
    // The heading of the behaviour's own folder.
    std::function<QVYtFolderEditableLabelCtlr*(QVViewController*)> heading = [&](QVViewController* c) {
        QVYtFolderEditableLabelCtlr* found = nullptr;
        if (!c)
            return found;
        if (auto* l = dynamic_cast<QVYtFolderEditableLabelCtlr*>(c); l && l->associatedChannel() == behaviour->getRootChannel())
            return l;
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(c))
            if ((found = heading(folder->group())))
                return found;
        for (const auto& k : c->controllers())
            if ((found = heading(k.get())))
                return found;
        return found;
    };
    label = heading(inspector->currentTabController());
    ASSERT_NE(label, nullptr) << "the behaviour's heading is an editable label";
    QVLabelText* text = label->labelText();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->window(), nullptr) << "the heading is in the window";
    EXPECT_EQ(text->stringValue(), was);
    EXPECT_FALSE(text->isEditable());
    ASSERT_TRUE(settleDrawn(false));

    const QPoint p = at(*text, text->bounds());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, p);
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &second);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, p);
    settleDrawn(false);
    ASSERT_TRUE(text->isEditable()) << "the double click opens the name";
    ASSERT_EQ(text->window()->firstResponder(), text);
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    QTest::keyClicks(widget, "Wobble");
    grab("behaviour-renaming.png");
    QTest::keyClick(widget, Qt::Key_Return);
    settleDrawn(false);
    EXPECT_EQ(behaviour->getName().toUTF8(), "Wobble");
    EXPECT_FALSE(text->isEditable()) << "the field takes no more typing";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    label = heading(inspector->currentTabController());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->labelText()->stringValue(), "Wobble") << "the heading shows the new name";
    grab("behaviour-renamed.png");
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleDrawn(false);
    EXPECT_EQ(behaviour->getName().toUTF8(), was) << "Ctrl+Z puts the name back";
}

// An Attractor on the Scaled layer that pulls the two squares it lists: its page on
// the behaviours tab shows the applied-to list in the window with both
// squares and their count; a QTest click selects the first row, a click on
// the remove button under the table takes that square out of the
// behaviour's list in one undo step, and Ctrl+Z brings it back.
TEST_F(BehaviourPagesWindowTest, TheAttractorsAppliedToListRemovesTheClickedRowWithItsButton)
{
    auto* scaled = node(10019);
    QVSceneNode* leader = node(10006);
    QVSceneNode* follower = node(10008);
    ASSERT_TRUE(scaled && leader && follower);
    ASSERT_NE(QVAttractorBehavior_Factory::_instance, nullptr);
    auto* attractor = dynamic_cast<QVTransitiveBehavior*>(
        QVAttractorBehavior_Factory::_instance->createBehavior(KWString("Attractor"), 0));
    ASSERT_NE(attractor, nullptr);
    scaled->addBehavior(attractor, nullptr);
    // The list is shown while the attractor affects the objects it lists.
    attractor->setScope(2);
    document->getDocument()->postNotification(0x8);
    loop.runUntilIdle();
    ASSERT_EQ(attractor->getAppliedScope(), 2);
    for (QVSceneNode* pulled : {leader, follower}) {
        ASSERT_TRUE(attractor->canAffect(pulled));
        attractor->addToAffectedNodes(pulled);
    }
    document->getDocument()->postNotification(0x80008);
    loop.runUntilIdle();
    ASSERT_NE(inspectBehaviours(attractor), nullptr);
    auto* list = onTab<QVAffectedNodesController>();
    ASSERT_NE(list, nullptr) << "the attractor's page has its applied-to list";
    list->update();
    ASSERT_NE(list->_pObjectsTableView, nullptr);
    QVAffectedNodesTableView& table = *list->_pObjectsTableView;
    ASSERT_NE(table.window(), nullptr) << "the list is in the window";
    ASSERT_NE(list->_pDeleteButton, nullptr);
    WGButton& remove = *list->_pDeleteButton;
    ASSERT_EQ(remove.window(), table.window()) << "the remove button is in the window";
    ASSERT_EQ(table.numberOfRows(), 2);
    EXPECT_EQ(list->objectValueForTableColumn(table, "Object", 0), leader->getName().toUTF8());
    EXPECT_EQ(list->objectValueForTableColumn(table, "Object", 1), follower->getName().toUTF8());
    EXPECT_EQ(list->_pNumObjectsTextField->stringValue(), "2");

    // Scroll the tab until the table and its button are in view.
    WGClipView* clip = nullptr;
    for (ui::View* v = table.superview(); v && !clip; v = v->superview())
        clip = dynamic_cast<WGClipView*>(v);
    ASSERT_NE(clip, nullptr) << "the tab scrolls";
    ASSERT_NE(clip->documentView(), nullptr);
    const ui::Point inDocument = table.convertTo(ui::Point{0, 0}, clip->documentView());
    clip->scrollPoint(clip->constrainScrollPoint(ui::Point{0, inDocument.y - 40}));
    ASSERT_TRUE(settleDrawn(false));
    const ui::Rect clipRect = clip->convertRectToWindow(clip->bounds());
    const ui::Rect firstRow = table.convertRectToWindow(table.frameOfCell(0, 0));
    const ui::Rect button = remove.convertRectToWindow(remove.bounds());
    ASSERT_TRUE(clipRect.contains(ui::Point{firstRow.minX() + firstRow.width() / 2, firstRow.minY() + firstRow.height() / 2}))
        << "the first row is in view";
    ASSERT_TRUE(clipRect.contains(ui::Point{button.minX() + button.width() / 2, button.minY() + button.height() / 2}))
        << "the remove button is in view";
    grab("applied-to-list.png");

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(table, table.frameOfCell(0, 0)));
    settleDrawn(false);
    ASSERT_EQ(table.selectedRow(), 0) << "the click selected the first row";
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(remove, remove.bounds()));
    settleDrawn(false);
    undo.closeEventGroup();
    std::vector<std::uint32_t> left;
    attractor->getValidAffectedNodeIDs(left);
    ASSERT_EQ(left.size(), 1u) << "the button removed the selected square";
    EXPECT_EQ(left.front(), follower->getRootChannel()->getID());
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString("Transitive Behavior Undo Remove Node").toUTF8());
    list = onTab<QVAffectedNodesController>();
    ASSERT_NE(list, nullptr);
    list->update();
    EXPECT_EQ(list->_pNumObjectsTextField->stringValue(), "1");
    grab("applied-to-list-removed.png");

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleDrawn(false);
    left.clear();
    attractor->getValidAffectedNodeIDs(left);
    EXPECT_EQ(left.size(), 2u) << "Ctrl+Z brings the square back";
}

TEST_F(BehaviourPagesWindowTest, AParameterAddedToTheCustomBehaviourFromItsPopUpGoesAgainWithCtrlZ)
{
    QVSceneNode* layer = node(10030);
    ASSERT_NE(layer, nullptr) << "the Custom layer";
    QVGenericBehavior* custom = nullptr;
    for (QVBehavior* b : layer->getBehaviors())
        if (auto* g = dynamic_cast<QVGenericBehavior*>(b))
            custom = g;
    ASSERT_NE(custom, nullptr);
    auto* folder = dynamic_cast<QVChannelFolder*>(custom->getRootChannel());
    ASSERT_NE(folder, nullptr);
    // The added parameters (undo brings back copies: they are told apart
    // by what they drive).
    auto added = [&] {
        std::vector<QVChannelBase*> all;
        auto* root = dynamic_cast<QVChannelFolder*>(custom->getRootChannel());
        for (QVChannelBase* c : root ? root->getChildren() : std::vector<QVChannelBase*>())
            if (custom->getTargetOf(c))
                all.push_back(c);
        return all;
    };
    auto targets = [&] {
        std::vector<QVChannelBase*> all;
        for (QVChannelBase* c : added())
            all.push_back(custom->getTargetOf(c));
        return all;
    };
    const std::vector<QVChannelBase*> before = targets();
    ASSERT_NE(inspectBehaviours(layer), nullptr);
    QVGenericBHController* page = onTab<QVGenericBHController>();
    ASSERT_NE(page, nullptr) << "the behaviours tab shows the Custom page";
    QVAddChanController* add = page->addChooser();
    ASSERT_NE(add, nullptr);
    ASSERT_NE(add->popUp(), nullptr);
    ASSERT_NE(add->popUp()->window(), nullptr) << "the add pop-up is in the window";
    ASSERT_TRUE(settleDrawn(false));
    grab("custom-before.png");

    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    QMenu* menu = openPopUp(*add->popUp());
    ASSERT_NE(menu, nullptr) << "the add pop-up's menu shows";
    ASSERT_NE(add->menu(), nullptr);
    auto* transform = dynamic_cast<QVTransformNode*>(layer);
    ASSERT_NE(transform, nullptr);
    QVChannelBase* rotationZ = nullptr;
    const std::vector<std::string> path = pathTo(*add->menu(), [&](const ui::MenuItem& item) {
        auto* c = static_cast<QVChannelBase*>(item.representedObject());
        if (!c || item.submenu() || c->getName().toUTF8() != "Z" || !c->getParent() ||
            c->getParent()->getName().toUTF8() != "Rotation")
            return false;
        rotationZ = c;
        return true;
    });
    ASSERT_GE(path.size(), 3u) << "a nested item for the rotation's Z";
    ASSERT_TRUE(chooseThroughMenus(menu, path));
    settleDrawn(false);
    const std::vector<QVChannelBase*> after = added();
    ASSERT_EQ(after.size(), before.size() + 1) << "one parameter added";
    QVChannelBase* parameter = after.back();
    EXPECT_EQ(custom->getTargetOf(parameter), rotationZ) << "it drives the rotation's Z";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    EXPECT_EQ(undo.undoActionName(), "Add Parameter");
    page = onTab<QVGenericBHController>();
    ASSERT_NE(page, nullptr) << "rebuilt";
    EXPECT_NE(page->getControllerForChan(parameter), nullptr) << "the new parameter's row";
    grab("custom-added.png");

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleDrawn(false);
    EXPECT_EQ(targets(), before) << "Ctrl+Z takes the parameter away";
    page = onTab<QVGenericBHController>();
    ASSERT_NE(page, nullptr);
    for (QVChannelBase* c : added())
        EXPECT_NE(page->getControllerForChan(c), nullptr) << "the rows of the parameters kept";
    grab("custom-undone.png");
}

/// The Link of "Scaled" (its scale from the size of "Leader Square").
class LinkPageWindowTest : public BehaviourPagesWindowTest {
protected:
    QVLinkBehavior* link() const
    {
        QVSceneNode* scaled = node(10019);
        if (!scaled)
            return nullptr;
        for (QVBehavior* b : scaled->getBehaviors())
            if (auto* l = dynamic_cast<QVLinkBehavior*>(b))
                return l;
        return nullptr;
    }
};

// The source chooser's menus opened and chosen with the mouse through the
// real submenus: Object Attributes ▸ Size ▸ Width makes the link follow the
// leader's width (attribute 2) and the chooser names it; then Properties ▸
// Transform ▸ Position ▸ All makes it follow the leader's position (no
// attribute), and the scaled layer changes in the canvas (its scale is the
// leader's position now). The pane is compared with its window golden.
TEST_F(LinkPageWindowTest, SourcesChosenThroughTheNestedMenusRetargetTheLinkAndTheCanvasFollows)
{
    QVLinkBehavior* b = link();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getSourceAttributeChannel()->getValueAsInt(kCMTimeZero), 1) << "the leader's size";
    ASSERT_NE(inspectBehaviours(node(10019)), nullptr);
    // The selection's handles drawn before the first picture.
    for (int i = 0; i < 3; ++i)
        settleDrawn(false);
    QVLinkInspectorController* page = onTab<QVLinkInspectorController>();
    ASSERT_NE(page, nullptr) << "the behaviours tab shows the Link page";
    QVLinkChanController* source = page->sourceChannelController();
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->popUp(), nullptr);
    ASSERT_NE(source->popUp()->window(), nullptr) << "the source chooser is in the window";
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image first = grab("link-before.png");

    // The attribute.
    QMenu* menu = openPopUp(*source->popUp());
    ASSERT_NE(menu, nullptr) << "the source chooser's menu shows";
    ASSERT_NE(source->menu(), nullptr);
    std::vector<std::string> path = pathTo(*source->menu(), [](const ui::MenuItem& item) {
        return item.command() == "setAttribute:" && item.tag() == 2;
    });
    ASSERT_EQ(path.size(), 3u) << "Object Attributes, Size, Width";
    ASSERT_TRUE(chooseThroughMenus(menu, path));
    settleDrawn(false);
    EXPECT_EQ(b->getSourceAttributeChannel()->getValueAsInt(kCMTimeZero), 2) << "the width";
    page = onTab<QVLinkInspectorController>();
    ASSERT_NE(page, nullptr) << "rebuilt";
    source = page->sourceChannelController();
    ASSERT_NE(source, nullptr);
    EXPECT_NE(source->text().find(path[2]), std::string::npos) << "the chooser names the attribute: " << source->text();

    // The parameter.
    menu = openPopUp(*source->popUp());
    ASSERT_NE(menu, nullptr);
    QVChannelBase* position = nullptr;
    path = pathTo(*source->menu(), [&](const ui::MenuItem& item) {
        auto* c = static_cast<QVChannelBase*>(item.representedObject());
        if (!c || item.submenu() || item.command() == "setAttribute:" || c->getName().toUTF8() != "Position" ||
            !c->getParent() || c->getParent()->getName().toUTF8() != "Transform")
            return false;
        position = c;
        return true;
    });
    ASSERT_GE(path.size(), 3u) << "a nested item for the leader's position";
    ASSERT_TRUE(chooseThroughMenus(menu, path));
    settleDrawn(false);
    EXPECT_EQ(b->getSourceAttributeChannel()->getValueAsInt(kCMTimeZero), 0) << "a parameter";
    EXPECT_EQ(b->getSourceChannel(), position) << "the leader's position";
    // The selection's handles alone change a few hundred pixels.
    EXPECT_GT(canvasChangeOnceDrawn(first, "link-position.png"), 2000) << "the scaled layer follows";

    ASSERT_TRUE(settleDrawn(false));
    page = onTab<QVLinkInspectorController>();
    ASSERT_NE(page, nullptr);
    const ui::Image shown = grab("link-pane.png");
    const ui::View* inspectorView = controller->mainInspectorModule()->view().get();
    const ui::Rect visible = inspectorView->convertRectToWindow(inspectorView->bounds());
    plexa::test::expectGoldenImage(cropTo(shown, *page->view(), visible),
                                   PLEXA_UI_TEST_DATA_DIR "/link-pane-window.png",
                                   "the Link page of the scaled layer following the leader's position");
}

// The Source Object menu opened with the mouse: the pointer resting on an
// object's item highlights that object in the canvas (the highlight overlay
// holds its ID alone and the canvas draws its mark); resting on another moves
// the highlight there; Escape closes the menu and the canvas drops the
// highlight.
TEST_F(LinkPageWindowTest, HoveringTheSourceObjectMenuHighlightsTheObjectInTheCanvas)
{
    QVLinkBehavior* b = link();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(inspectBehaviours(node(10019)), nullptr);
    for (int i = 0; i < 3; ++i)
        settleDrawn(false);
    QVLinkInspectorController* page = onTab<QVLinkInspectorController>();
    ASSERT_NE(page, nullptr);
    QVLinkSourceObjectController* picker = page->sourceObjectController();
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->_pPopUp, nullptr);
    // Overlays shown (the canvas's default).
    if (QVViewerState* state = viewer->getViewerState())
        state->setOSCOptions(state->getOSCOptions() | 0x10);
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image before = grab("link-source-menu-before.png");
    QVObjectManipulator* const sourceWas = b->getSourceObject();

    QMenu* menu = openPopUp(*picker->_pPopUp);
    ASSERT_NE(menu, nullptr) << "the Source Object menu shows";
    ui::Menu* items = picker->menu();
    ASSERT_NE(items, nullptr);
    // The canvas's overlay, made when highlighting is turned on and freed
    // when it is turned off.
    auto highlight = [this] { return dynamic_cast<QVObjectHighlightOverlay*>(viewer->getObjectHighlightOverlay()); };
    ASSERT_NE(highlight(), nullptr) << "opening the menu turns the canvas's highlighting on";
    EXPECT_TRUE(highlight()->isEnabled());
    // The top-level items naming objects (their tags are object IDs).
    std::vector<std::pair<std::string, std::uint32_t>> objects;
    for (const auto& item : items->items())
        if (item->tag() > 0 && scene->getNode(static_cast<std::uint32_t>(item->tag())))
            objects.emplace_back(item->title(), static_cast<std::uint32_t>(item->tag()));
    ASSERT_GE(objects.size(), 2u) << "two objects to hover";
    auto hover = [&](const std::string& title) {
        QAction* action = actionTitled(*menu, title);
        if (!action)
            return false;
        QTest::mouseMove(menu, menu->actionGeometry(action).center());
        for (int k = 0; k < 2000 && menu->activeAction() != action; ++k)
            QTest::qWait(5);
        return menu->activeAction() == action;
    };
    ASSERT_TRUE(hover(objects[0].first)) << objects[0].first;
    settleDrawn(true);
    ASSERT_NE(highlight(), nullptr);
    EXPECT_EQ(highlight()->highlightedObjects(), (std::vector<std::uint32_t>{objects[0].second}));
    const ui::Image first = grab("link-source-menu-hover.png");
    EXPECT_GT(changedPixels(before, first, *viewer), 100) << "the canvas draws the hovered object's mark";
    ASSERT_TRUE(hover(objects[1].first)) << objects[1].first;
    settleDrawn(true);
    ASSERT_NE(highlight(), nullptr);
    EXPECT_EQ(highlight()->highlightedObjects(), (std::vector<std::uint32_t>{objects[1].second}))
        << "the previous highlight is cleared";

    QTest::keyClick(menu, Qt::Key_Escape);
    for (int k = 0; k < 2000 && menu->isVisible(); ++k)
        QTest::qWait(5);
    settleDrawn(true);
    EXPECT_TRUE(highlight() == nullptr || !highlight()->isEnabled()) << "closing the menu turns the highlighting off";
    EXPECT_EQ(b->getSourceObject(), sourceWas) << "nothing chosen";
    const ui::Image after = grab("link-source-menu-closed.png");
    EXPECT_LT(changedPixels(before, after, *viewer), changedPixels(before, first, *viewer))
        << "the mark is gone from the canvas";
}

// samples/text/hello.plxn with a Link on the text layer's position X whose
// source is the text layer: the source chooser's Object Attributes ▸ Text
// submenu, opened with the mouse in the real menus, shows each text metric
// with its picture before its title, in the order Ascent, Descent,
// Cap-Height, X-Height, Typographic Height.
class TextLinkChooserWindowTest : public BehaviourPagesWindowTest {
protected:
    std::string projectFile() const override { return "samples/text/hello.plxn"; }
    void beforeReading() override
    {
        TXRegisterTextFramework(*app.factories);
        BehaviourPagesWindowTest::beforeReading();
    }
};

TEST_F(TextLinkChooserWindowTest, TheTextMetricItemsShowTheirPicturesBeforeTheirTitles)
{
    TXTextLayout* text = nullptr;
    for (auto it = scene->begin_all(); it != scene->end_all() && !text; ++it)
        text = dynamic_cast<TXTextLayout*>(static_cast<QVObjectManipulator*>(*it));
    ASSERT_NE(text, nullptr) << "the sample's text layer";
    auto* b = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
    ASSERT_NE(b, nullptr);
    b->addToChannel(text->getPositionChannel().getChild(0));
    b->getRootChannel()->setTimeExtent(text->getTimeExtent(), true);
    b->getSourceObjectChannel()->setObject(text);
    b->sourceObjectChanged();
    document->getDocument()->postNotification(0x80008);
    ASSERT_NE(inspectBehaviours(text), nullptr);
    for (int i = 0; i < 3; ++i)
        settleDrawn(false);
    QVLinkInspectorController* page = onTab<QVLinkInspectorController>();
    ASSERT_NE(page, nullptr) << "the behaviours tab shows the Link page";
    QVLinkChanController* source = page->sourceChannelController();
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->popUp(), nullptr);
    ASSERT_NE(source->popUp()->window(), nullptr);

    QMenu* menu = openPopUp(*source->popUp());
    ASSERT_NE(menu, nullptr) << "the source chooser's menu shows";
    const std::vector<std::string> path = pathTo(*source->menu(), [](const ui::MenuItem& item) {
        return item.command() == "setAttribute:" && item.tag() == 11;
    });
    ASSERT_EQ(path.size(), 3u) << "Object Attributes, Text, Ascent";
    QMenu* at = menu;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        QAction* action = actionTitled(*at, path[i]);
        ASSERT_NE(action, nullptr) << path[i];
        ASSERT_NE(action->menu(), nullptr) << path[i];
        QTest::mouseMove(at, at->actionGeometry(action).center());
        for (int k = 0; k < 2000 && at->activeAction() != action; ++k)
            QTest::qWait(5);
        QMenu* sub = action->menu();
        if (!sub->isVisible())
            QTest::keyClick(at, Qt::Key_Right);
        for (int k = 0; k < 2000 && !sub->isVisible(); ++k)
            QTest::qWait(5);
        ASSERT_TRUE(sub->isVisible()) << path[i];
        at = sub;
    }
    std::vector<std::string> titles;
    for (QAction* action : at->actions()) {
        titles.push_back(action->text().remove('&').toStdString());
        EXPECT_FALSE(action->icon().isNull()) << "a picture for " << titles.back();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Ascent", "Descent", "Cap-Height", "X-Height", "Typographic Height"}))
        << "titles shown beside the pictures";
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        at->grab().save(QString::fromStdString(std::string(dir) + "/link-text-metrics-menu.png"));
    QTest::keyClick(at, Qt::Key_Escape);
    QTest::keyClick(menu, Qt::Key_Escape);
    settleDrawn(false);
}

/// An Audio behaviour added to the rotation of the "Scaled" layer, its
/// frequency axis ten octaves (16 Hz to 16,384 Hz).
class AudioPageWindowTest : public BehaviourPagesWindowTest {
protected:
    void afterShown() override
    {
        BehaviourPagesWindowTest::afterShown();
        layer = dynamic_cast<QVTransformNode*>(node(10019));
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(QVAudioBehavior_Factory::_instance, nullptr);
        audio = dynamic_cast<QVAudioBehavior*>(
            QVAudioBehavior_Factory::_instance->createBehavior(KWString("Audio"), 0));
        ASSERT_NE(audio, nullptr);
        QVChannelBase* rotationZ = nullptr;
        for (QVChannelBase* c : layer->getRotationChannel().getChildren())
            if (c->getName().toUTF8() == "Z")
                rotationZ = c;
        ASSERT_NE(rotationZ, nullptr);
        audio->addToChannel(rotationZ);
        audio->getLowFrequencyChannel().setSliderMin(16);
        audio->getLowFrequencyChannel().setSliderMax(2000);
        audio->getHighFrequencyChannel().setSliderMin(20);
        audio->getHighFrequencyChannel().setSliderMax(16384);
        audio->getLowFrequencyChannel().setValue(kCMTimeZero, 64);
        audio->getHighFrequencyChannel().setValue(kCMTimeZero, 1024);
        document->getDocument()->postNotification(0x80008);
    }
    QVTransformNode* layer = nullptr;
    QVAudioBehavior* audio = nullptr;
};

// The graph's horizontal gutter in the inspector: the low-frequency handle
// pressed and dragged right with the mouse raises Low Frequency along the
// base-2 axis (never past its slider's end), High kept, in one undo step
// that Ctrl+Z undoes.
TEST_F(AudioPageWindowTest, TheLowFrequencyHandleDraggedInTheInspectorRaisesLowInOneUndoStep)
{
    ASSERT_NE(inspectBehaviours(layer), nullptr);
    ui::View* tab = controller->mainInspectorModule()->currentTabController()->view();
    auto* gutter = findView<QVAudioBHGraphGutterH>(tab);
    ASSERT_NE(gutter, nullptr) << "the Audio page shows its graph";
    ASSERT_NE(gutter->window(), nullptr);
    ASSERT_TRUE(settleDrawn(false));
    grab("audio-before.png");
    const ui::Rect box = gutter->lowHandleBox();
    ASSERT_FALSE(box.isEmpty());
    const ui::Rect high = gutter->highHandleBox();
    ASSERT_GT(high.minX(), box.maxX()) << "room between the handles";
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const QPoint from = at(*gutter, box);
    const int dx = int((high.minX() - box.maxX()) / 2);
    ASSERT_GT(dx, 2);
    drag(widget, from, from + QPoint(dx, 0));
    settleDrawn(false);
    const double low = audio->getLowFrequencyChannel().getValueAsDouble(kCMTimeZero);
    EXPECT_GT(low, 64) << "dragged right, higher";
    EXPECT_LE(low, 2000) << "within the slider";
    EXPECT_DOUBLE_EQ(audio->getHighFrequencyChannel().getValueAsDouble(kCMTimeZero), 1024) << "High kept";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step for the drag";
    EXPECT_EQ(undo.undoActionName(), "Audio Graph Move");
    grab("audio-dragged.png");
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleDrawn(false);
    EXPECT_DOUBLE_EQ(audio->getLowFrequencyChannel().getValueAsDouble(kCMTimeZero), 64) << "undone";
}

// The graph row's play button pressed with the mouse while the project
// plays: the project's playback stops and the behaviour's preview of the
// "Sound" track starts, the button showing its pause image (state on); the
// graph follows the preview's time as it advances; pressed again, the
// preview stops, the button is off and the graph is back at the scene's
// current time.
TEST_F(AudioPageWindowTest, ThePlayButtonStopsTheProjectAndPreviewsTheSourceUntilPressedAgain)
{
    // The window's document is the application's open document, as the
    // program's open command makes it (the fixture owns it).
    struct Listed {
        rt::Document& d;
        explicit Listed(rt::Document& doc) : d(doc) { rt::DocumentController::shared().addDocument(d); }
        ~Listed() { (void)rt::DocumentController::shared().removeDocument(d).release(); }
    } listed(*document);
    QVSceneNode* sound = nullptr;
    for (auto it = scene->begin_t<QVSceneNode>(); it != scene->end_t<QVSceneNode>(); ++it)
        if ((*it)->getName().toUTF8() == "Sound")
            sound = *it;
    ASSERT_NE(sound, nullptr);
    audio->getSourceChannel().setObject(sound, false);
    ASSERT_NE(audio->lookUpSource(), nullptr) << "the Sound track is the source";
    document->getDocument()->postNotification(0x80008);
    ASSERT_NE(inspectBehaviours(layer), nullptr);
    auto* row = onTab<QVAudioBHGraphController>();
    ASSERT_NE(row, nullptr) << "the Audio page's graph row";
    ASSERT_NE(row->_playButton, nullptr);
    ASSERT_NE(row->_playButton->window(), nullptr) << "the play button is in the window";
    ASSERT_TRUE(settleDrawn(false));

    QVCanvasModule* canvas = controller->mainCanvasModule();
    canvas->play(nullptr);
    ASSERT_TRUE(canvas->isPlaying()) << "the project plays";
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*row->_playButton, row->_playButton->bounds()));
    settleDrawn(false);
    EXPECT_FALSE(canvas->isPlaying()) << "pressing play stops the project's playback";
    EXPECT_TRUE(row->isPlaying()) << "and starts the preview";
    EXPECT_EQ(row->_playButton->state(), WGButton::kOnState);
    // The preview's clock moved on: its ticks (0x2000) carry the graph along.
    audio->setPlaybackTime(CMTimeMake(12, 30));
    document->getDocument()->postNotification(QVAudioBehavior::kNotifyPreviewTick);
    settleDrawn(false);
    EXPECT_EQ(CMTimeCompare(row->_graphView->currTime(), CMTimeMake(12, 30)), 0) << "the graph follows the preview";
    grab("audio-preview-playing.png");

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*row->_playButton, row->_playButton->bounds()));
    settleDrawn(false);
    EXPECT_FALSE(row->isPlaying()) << "pressed again, the preview stops";
    EXPECT_EQ(row->_playButton->state(), WGButton::kOffState);
    EXPECT_EQ(CMTimeCompare(row->_graphView->currTime(), scene->getCurrentTime()), 0)
        << "the graph is back at the scene's current time";
}

// The behaviour selected with the HUD shown: the Audio HUD (the settings
// offered in the HUD, the graph, the floor and ceiling rows marked for the
// HUD, the target row) in its panel,
// compared with its window golden; checked without it: the panel holds the
// graph's gutter.
TEST_F(AudioPageWindowTest, TheAudioHUDIsItsWindowGolden)
{
    // A new behaviour keeps its defaulted settings (the floor and ceiling
    // among them) out of the HUD: the floor and ceiling are marked for it
    // here, as a person marks them, and the graph with them.
    auto* root = dynamic_cast<QVChannelFolder*>(audio->getRootChannel());
    ASSERT_NE(root, nullptr);
    QVChannelBase* graph = root->getChildWithID(QVAudioBehavior::kGraphID);
    ASSERT_NE(graph, nullptr);
    for (QVChannelBase* c : {graph, static_cast<QVChannelBase*>(&audio->getFloorChannel()),
                             static_cast<QVChannelBase*>(&audio->getCeilingChannel())})
        c->setFlag(kQVChannelFlagInHUD);
    ASSERT_TRUE(showHUDOf(layer, audio));
    ASSERT_NE(dynamic_cast<QVAudioBehaviorHUDController*>(hud->currentController()), nullptr)
        << "the behaviour's own HUD";
    QVPanelWrapper* panel = hud->currentPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel));
    const ui::Image shown = ui::qt::grabWindow(*panel);
    ASSERT_FALSE(shown.isNull());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(shown, std::string(dir) + "/audio-hud.png");
    ASSERT_NE(findView<QVAudioBHGraphGutterH>(panel->contentView()), nullptr) << "the HUD holds the graph";
    plexa::test::expectGoldenImage(crop(shown, 0, 0, shown.pixelWidth(), shown.pixelHeight()),
                                   PLEXA_UI_TEST_DATA_DIR "/audio-hud-window.png",
                                   "the Audio behaviour's HUD panel");
}

// A Spin behaviour in rate mode about Z on the scaled layer, selected with
// the HUD shown: the HUD is the spin dial; dragged in the HUD's own window
// from the top of the ring a quarter turn counter-clockwise, the dial reads
// 90 degrees, which is 9 degrees per second (the angle of ten seconds), in
// one undo step that Ctrl+Z takes back; the trackball dragged 37 points
// right from the centre tilts the axis 30 degrees about Y, a custom axis
// (no undo step of its own); at 40 degrees per second the band is a whole
// turn.
class SpinHUDWindowTest : public BehaviourPagesWindowTest {
protected:
    void afterShown() override
    {
        BehaviourPagesWindowTest::afterShown();
        layer = node(10019);
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(QVSpinBehavior_Factory::_instance, nullptr) << "the bundle registers the spin";
        spin = dynamic_cast<QVSpinBehavior*>(QVSpinBehavior_Factory::_instance->createBehavior(KWString("Spin"), 0));
        ASSERT_NE(spin, nullptr);
        layer->addBehavior(spin, nullptr);
        spin->getIncrementTypeChannel()->setValue(kCMTimeZero, 0);
        spin->getAxisPresetChannel()->setValue(kCMTimeZero, 2);
        document->getDocument()->postNotification(0x80008);
    }
    QWidget* panelWidget() const
    {
        QVPanelWrapper* panel = hud ? hud->currentPanel() : nullptr;
        if (!panel)
            return nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != widget && w->isVisible() && w->windowTitle().toStdString() == panel->title() &&
                w->geometry().topLeft() == QPoint(static_cast<int>(panel->frame().minX()),
                                                  static_cast<int>(panel->frame().minY())))
                return w;
        return nullptr;
    }
    /// The toolkit's point at an offset from the dial's centre.
    static QPoint onDial(const QVSpinHUDView& view, double dx, double dy)
    {
        const ui::Point c = view.center();
        return centreOf(view, ui::Rect(c.x + dx, c.y + dy, 0, 0));
    }
    double rate() const { return spin->getAngularVelocityChannel()->getValueAsDouble(kCMTimeZero); }
    ui::Image grabPanel(const char* name)
    {
        ui::Image shown = ui::qt::grabWindow(*hud->currentPanel());
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(shown, std::string(dir) + "/" + name);
        return shown;
    }
    QVSceneNode* layer = nullptr;
    QVSpinBehavior* spin = nullptr;
};

TEST_F(SpinHUDWindowTest, AQuarterTurnRoundTheDialSetsTheRateInOneUndoStepAndTheTrackballTiltsTheAxis)
{
    constexpr double kPi = 3.14159265358979323846;
    ASSERT_TRUE(showHUDOf(layer, spin));
    auto* spinHUD = dynamic_cast<QVSpinHUDController*>(hud->currentController());
    ASSERT_NE(spinHUD, nullptr) << "the behaviour's own HUD, not the fallback";
    QVSpinHUDView* view = spinHUD->spinView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->frame().width(), 276);
    EXPECT_EQ(view->frame().height(), 267);
    QWidget* floating = panelWidget();
    ASSERT_NE(floating, nullptr) << "the HUD is a window of its own";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*hud->currentPanel()));
    const ui::Image before = grabPanel("spin-hud.png");
    ASSERT_FALSE(before.isNull());

    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    struct Seen : QVCPPObserver {
        unsigned all = 0;
        void notify(unsigned f) override { all |= f; }
    } seen;
    document->getDocument()->addCPPObserver(&seen, 0);
    // From the top of the ring a quarter turn counter-clockwise, in nine
    // moves along the ring.
    QTest::mousePress(floating, Qt::LeftButton, Qt::NoModifier, onDial(*view, 0, 86));
    EXPECT_TRUE(view->isSettingSpeed()) << "the press is on the ring";
    for (int i = 1; i <= 9; ++i) {
        const double a = i * 10 * kPi / 180;
        const QPoint p = onDial(*view, -86 * std::sin(a), 86 * std::cos(a));
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(floating->mapToGlobal(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(floating, &move);
    }
    QTest::mouseRelease(floating, Qt::LeftButton, Qt::NoModifier, onDial(*view, -86, 0));
    ASSERT_TRUE(settleDrawn(false));
    EXPECT_FALSE(view->isSettingSpeed()) << "the drag ended";
    document->getDocument()->removeCPPObserver(&seen);
    EXPECT_EQ(seen.all & 0xcu, 0xcu) << "the value changes (4) and the release (8) told the document";
    EXPECT_NEAR(view->radAngle(), kPi / 2, 1e-9) << "the dial reads 90 degrees";
    EXPECT_NEAR(rate(), kPi / 20, 1e-9) << "9 degrees per second";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step for the drag";
    EXPECT_EQ(undo.undoActionName(), QVLocalizedUTF8("Spin HUD Change"));
    const ui::Image dragged = grabPanel("spin-hud-dragged.png");
    EXPECT_GT(changedPixels(before, dragged, *view), 200) << "the band is drawn";
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleDrawn(false);
    EXPECT_EQ(rate(), 0) << "undone";
    EXPECT_EQ(view->radAngle(), 0) << "the dial follows the undo";

    // The trackball: (0, 0, 74) rolled to (37, 0, 64.09) turns Z 30 degrees
    // about Y.
    undo.closeEventGroup();
    const std::size_t beforeTilt = undo.undoCount();
    drag(floating, onDial(*view, 0, 0), onDial(*view, 37, 0));
    ASSERT_TRUE(settleDrawn(false));
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), beforeTilt) << "an axis drag makes no undo step of its own";
    EXPECT_FALSE(view->isSettingDirection()) << "the drag ended";
    EXPECT_EQ(spin->getAxisPresetChannel()->getValueAsInt(kCMTimeZero), 3) << "a custom axis";
    EXPECT_NEAR(spin->getAxisLatitudeChannel()->getValueAsDouble(kCMTimeZero), 0, 1e-9);
    EXPECT_NEAR(spin->getAxisLongitudeChannel()->getValueAsDouble(kCMTimeZero), kPi / 6, 1e-9);
    EXPECT_NEAR(view->axisNormal().x, 0.5, 1e-9);
    EXPECT_NEAR(view->axisNormal().z, std::sqrt(3.0) / 2, 1e-9);
    const ui::Image tilted = grabPanel("spin-hud-axis.png");

    // 40 degrees per second shows 400 degrees: a band of a whole turn, so
    // also at 200 degrees from the top, where the quarter turn left the
    // grid; and off the dial the panel's own background, not black.
    spin->getAngularVelocityChannel()->setValue(kCMTimeZero, 40 * kPi / 180);
    document->getDocument()->postNotification(0x4);
    ASSERT_TRUE(settleDrawn(false));
    const ui::Image wound = grabPanel("spin-hud-400.png");
    auto pixel = [&](const ui::Image& image, double dx, double dy) {
        const ui::Point c = view->center();
        const ui::Point w = view->convertToWindow(ui::Point{c.x + dx, c.y + dy});
        const std::uint8_t* p = image.row(static_cast<int>(w.y)) + 4 * static_cast<int>(w.x);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const double a = 200 * kPi / 180;
    const std::vector<int> band = pixel(wound, -86 * std::sin(a), 86 * std::cos(a));
    const std::vector<int> grid = pixel(dragged, -86 * std::sin(a), 86 * std::cos(a));
    EXPECT_GT(band[2], band[0] + 60) << "the band's blue at 200 degrees";
    EXPECT_LT(grid[2], grid[0] + 20) << "no band there at 90 degrees";
    const std::vector<int> corner = pixel(tilted, -130, -105);
    const std::vector<int> outside = pixel(tilted, 0, -110);
    EXPECT_EQ(corner, outside) << "one background round the dial";
    EXPECT_GT(corner[0], 10) << "the panel's background, not black";
}

// A Fade In/Fade Out behaviour of 20 frames each way on the scaled layer,
// selected with the HUD shown: the HUD is the fade envelope; the fade-in
// edge dragged 51 points right in the HUD's own window sets 35 frames (30
// frames per 102 points), the fade-out kept, in one undo step; the
// fade-out edge dragged 17 points right then shortens the fade-out to 15.
class FadeHUDWindowTest : public BehaviourPagesWindowTest {
protected:
    void afterShown() override
    {
        BehaviourPagesWindowTest::afterShown();
        layer = node(10019);
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(QVFadeInOutBehavior_Factory::_instance, nullptr) << "the bundle registers the fade";
        fade = dynamic_cast<QVFadeInOutBehavior*>(
            QVFadeInOutBehavior_Factory::_instance->createBehavior(KWString("Fade In/Fade Out"), 0));
        ASSERT_NE(fade, nullptr);
        layer->addBehavior(fade, nullptr);
        const CMTime t = scene->getCurrentTime();
        fade->getFadeInTimeChannel()->setValue(t, 20);
        fade->getFadeOutTimeChannel()->setValue(t, 20);
        document->getDocument()->postNotification(0x80008);
    }
    QWidget* panelWidget() const
    {
        QVPanelWrapper* panel = hud ? hud->currentPanel() : nullptr;
        if (!panel)
            return nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != widget && w->isVisible() && w->windowTitle().toStdString() == panel->title() &&
                w->geometry().topLeft() == QPoint(static_cast<int>(panel->frame().minX()),
                                                  static_cast<int>(panel->frame().minY())))
                return w;
        return nullptr;
    }
    QVSceneNode* layer = nullptr;
    QVFadeInOutBehavior* fade = nullptr;
};

TEST_F(FadeHUDWindowTest, TheFadeInEdgeDraggedInTheHUDLengthensTheFadeInOneUndoStep)
{
    ASSERT_TRUE(showHUDOf(layer, fade));
    auto* fadeHUD = dynamic_cast<QVFadeInOutHUDController*>(hud->currentController());
    ASSERT_NE(fadeHUD, nullptr) << "the behaviour's own HUD, not the fallback";
    QVFadeInOutHUDView* view = fadeHUD->fadeView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->frame().width(), 276);
    EXPECT_EQ(view->frame().height(), 168);
    EXPECT_EQ(view->fadeInDur(), 20);
    EXPECT_EQ(view->fadeOutDur(), 20);
    EXPECT_DOUBLE_EQ(view->fadeInRect().width(), 68) << "20 of 30 frames of a 102-point ramp";
    EXPECT_DOUBLE_EQ(view->fadeOutRect().minX() - view->fadeInRect().maxX(), 112) << "the plateau";
    QWidget* floating = panelWidget();
    ASSERT_NE(floating, nullptr) << "the HUD is a window of its own";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*hud->currentPanel()));
    const ui::Image before = ui::qt::grabWindow(*hud->currentPanel());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(before, std::string(dir) + "/fade-hud.png");

    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const ui::Rect in = view->fadeInRect();
    const double y = in.minY() + in.height() / 2;
    const QPoint from = centreOf(*view, ui::Rect(in.maxX() - 4, y, 0, 0));
    drag(floating, from, from + QPoint(51, 0));
    ASSERT_TRUE(settleDrawn(false));
    const CMTime t = scene->getCurrentTime();
    EXPECT_EQ(fade->getFadeInTimeChannel()->getValueAsInt(t), 35) << "20 + 51 * 30 / 102";
    EXPECT_EQ(fade->getFadeOutTimeChannel()->getValueAsInt(t), 20) << "the fade-out kept";
    EXPECT_EQ(view->fadeInDur(), 35) << "the HUD follows the drag";
    EXPECT_FALSE(view->isSettingFadeIn()) << "the drag ended";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step for the drag";
    const ui::Image after = ui::qt::grabWindow(*hud->currentPanel());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(after, std::string(dir) + "/fade-hud-dragged.png");
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleDrawn(false);
    EXPECT_EQ(fade->getFadeInTimeChannel()->getValueAsInt(t), 20) << "undone";

    // The fade-out edge dragged 17 points right shortens the fade-out to 15
    // frames, the fade-in kept.
    ASSERT_EQ(view->fadeInDur(), 20) << "the HUD follows the undo";
    const ui::Rect out = view->fadeOutRect();
    const QPoint outFrom = centreOf(*view, ui::Rect(out.minX() + 4, y, 0, 0));
    drag(floating, outFrom, outFrom + QPoint(17, 0));
    ASSERT_TRUE(settleDrawn(false));
    EXPECT_EQ(fade->getFadeOutTimeChannel()->getValueAsInt(t), 15) << "20 - 17 * 30 / 102";
    EXPECT_EQ(fade->getFadeInTimeChannel()->getValueAsInt(t), 20) << "the fade-in kept";
    EXPECT_FALSE(view->isSettingFadeOut()) << "the drag ended";
}


// A Throw behaviour of rate (0, 0, 0) on the scaled layer, selected with the
// HUD shown: the HUD is the throw's velocity dial at the remembered range
// 100 (one point of the dial's 100-point radius is one unit a second); the
// arrow dragged to 30 points right and 40 up sets the velocity (30, 40, 0)
// in one undo step that Ctrl+Z takes back. The 3D segment clicked shows
// the speed slider; a velocity of (30, 40, 120) set from outside shows as
// speed 130 and widens the range to it; the 2D segment clicked then
// flattens it to (78, 104, 0), the X-Y direction with the speed kept, as one
// undo step.
class ThrowHUDWindowTest : public BehaviourPagesWindowTest {
protected:
    void afterShown() override
    {
        BehaviourPagesWindowTest::afterShown();
        rt::UserDefaults::standard().setFloat(QVThrowHUDController::kScaleDefaultKey, 100);
        layer = node(10019);
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(QVThrowBehavior_Factory::_instance, nullptr) << "the bundle registers the throw";
        throwing = dynamic_cast<QVThrowBehavior*>(
            QVThrowBehavior_Factory::_instance->createBehavior(KWString("Throw"), 0));
        ASSERT_NE(throwing, nullptr);
        layer->addBehavior(throwing, nullptr);
        document->getDocument()->postNotification(0x80008);
    }
    QWidget* panelWidget() const
    {
        QVPanelWrapper* panel = hud ? hud->currentPanel() : nullptr;
        if (!panel)
            return nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != widget && w->isVisible() && w->windowTitle().toStdString() == panel->title() &&
                w->geometry().topLeft() == QPoint(static_cast<int>(panel->frame().minX()),
                                                  static_cast<int>(panel->frame().minY())))
                return w;
        return nullptr;
    }
    ui::Image grabPanel(const char* name)
    {
        const ui::Image shown = ui::qt::grabWindow(*hud->currentPanel());
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(shown, std::string(dir) + "/" + name);
        return shown;
    }
    KWVector3<double> velocity() const
    {
        const QVChannel3D& c = *throwing->getThrowVelocityChannel();
        return {c.getX().getValueAsDouble(kCMTimeZero), c.getY().getValueAsDouble(kCMTimeZero),
                c.getZ().getValueAsDouble(kCMTimeZero)};
    }
    QVSceneNode* layer = nullptr;
    QVThrowBehavior* throwing = nullptr;
};

TEST_F(ThrowHUDWindowTest, TheArrowDraggedInTheHUDSetsTheVelocityAndTheModeSwitchFlattensIt)
{
    ASSERT_TRUE(showHUDOf(layer, throwing));
    auto* throwHUD = dynamic_cast<QVThrowHUDController*>(hud->currentController());
    ASSERT_NE(throwHUD, nullptr) << "the behaviour's own HUD, not the fallback";
    QVVelocityView* view = throwHUD->velocityView();
    ASSERT_NE(view, nullptr) << "the HUD holds the dial";
    EXPECT_EQ(throwing->getHudScaleChannel()->getValueAsDouble(kCMTimeZero), 100) << "the range is the default";
    EXPECT_EQ(view->maxValue(), 100);
    EXPECT_EQ(throwHUD->maxSlider()->doubleValue(), 100);
    EXPECT_FALSE(throwHUD->maxSlider()->isHiddenOrHasHiddenAncestor()) << "2D: the range slider";
    EXPECT_TRUE(throwHUD->speedSlider()->isHidden());
    ASSERT_EQ(view->radius(), 100);
    QWidget* floating = panelWidget();
    ASSERT_NE(floating, nullptr) << "the HUD is a window of its own";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*hud->currentPanel()));
    grabPanel("throw-hud.png");

    // Offsets from the dial's centre, y up, in the panel's points.
    auto dial = [view](double dx, double dy) {
        const ui::Point c = view->centerPoint();
        const ui::Point w = view->convertToWindow(ui::Point{c.x + dx, c.y + dy});
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)));
    };
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    drag(floating, dial(10, 0), dial(30, 40));
    ASSERT_TRUE(settleDrawn(false));
    EXPECT_NEAR(velocity().x, 30, 1e-9) << "30 points right at 1 unit a point";
    EXPECT_NEAR(velocity().y, 40, 1e-9) << "40 points up";
    EXPECT_EQ(velocity().z, 0);
    EXPECT_NEAR(view->threeDSpeed(), 50, 1e-9) << "the dial shows the new speed";
    EXPECT_FALSE(view->isSettingSpeed()) << "the drag ended";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step for the drag";
    EXPECT_EQ(undo.undoActionName(), QVLocalizedUTF8("Throw HUD Change"));
    grabPanel("throw-hud-dragged.png");
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleDrawn(false);
    EXPECT_EQ(velocity().x, 0) << "undone";
    EXPECT_EQ(velocity().y, 0) << "undone";
    EXPECT_EQ(view->threeDSpeed(), 0) << "the dial follows the undo";

    // The 3D segment: the speed slider instead of the range slider.
    WGSegmentedControl* mode = throwHUD->dimMode();
    ASSERT_NE(mode, nullptr);
    QTest::mouseClick(floating, Qt::LeftButton, Qt::NoModifier, centreOf(*mode, mode->rectForSegment(1)));
    ASSERT_TRUE(settleDrawn(false));
    EXPECT_EQ(throwing->getDimensionTypeChannel()->getValueAsInt(kCMTimeZero), 1) << "kept with the behaviour";
    EXPECT_TRUE(view->is3D());
    EXPECT_FALSE(throwHUD->getIs2D());
    EXPECT_FALSE(throwHUD->speedSlider()->isHiddenOrHasHiddenAncestor());
    EXPECT_TRUE(throwHUD->maxSlider()->isHidden());
    EXPECT_EQ(throwHUD->desc1TF()->stringValue(), QVLocalizedUTF8("Throw Behavior Description Three"));

    // A velocity set elsewhere: the speed slider and the range follow it.
    throwing->getThrowVelocityChannel()->setValue(kCMTimeZero, 30, 40, 120);
    document->getDocument()->postNotification(0x8);
    ASSERT_TRUE(settleDrawn(false));
    EXPECT_EQ(throwHUD->speedSlider()->doubleValue(), 130);
    EXPECT_EQ(view->maxValue(), 130) << "the range grows to the speed";
    EXPECT_EQ(throwing->getHudScaleChannel()->getValueAsDouble(kCMTimeZero), 130);
    EXPECT_NEAR(view->threeDSpeed(), 130, 1e-9);
    grabPanel("throw-hud-3d.png");

    // The 2D segment: the X-Y direction of (30, 40, 120) with its speed 130.
    undo.closeEventGroup();
    const std::size_t before2D = undo.undoCount();
    QTest::mouseClick(floating, Qt::LeftButton, Qt::NoModifier, centreOf(*mode, mode->rectForSegment(0)));
    ASSERT_TRUE(settleDrawn(false));
    EXPECT_NEAR(velocity().x, 78, 1e-9);
    EXPECT_NEAR(velocity().y, 104, 1e-9);
    EXPECT_NEAR(velocity().z, 0, 1e-9);
    EXPECT_EQ(throwing->getDimensionTypeChannel()->getValueAsInt(kCMTimeZero), 0);
    EXPECT_FALSE(view->is3D());
    EXPECT_FALSE(throwHUD->maxSlider()->isHiddenOrHasHiddenAncestor());
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), before2D + 1) << "one undo step for the switch";
    grabPanel("throw-hud-2d.png");
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleDrawn(false);
    EXPECT_NEAR(velocity().z, 120, 1e-9) << "undone to the 3D velocity";
}

// A Grow/Shrink behaviour of increment type 0 with rates (0.5, 0.5) on the
// scaled layer, selected with the HUD shown at value scale 1: the HUD is
// the rate box, 135 points square at (22.5, 22.5), with its two
// descriptions and the slider's label under it and the resize cursors on
// its edge handles; the left edge handle pressed and dragged to x = 14 in
// the HUD's own window sets the X rate to (90 − 14) / 45 − 1 = 31/45, the Y
// rate kept, in one undo step that Ctrl+Z takes back.
class GrowShrinkHUDWindowTest : public FadeHUDWindowTest {
protected:
    void afterShown() override
    {
        BehaviourPagesWindowTest::afterShown();
        layer = node(10019);
        ASSERT_NE(layer, nullptr);
        rt::UserDefaults::standard().setFloat(QVGrowShrinkHUDController::kScaleDefaultKey, 1);
        ASSERT_NE(QVGrowShrinkBehavior_Factory::_instance, nullptr) << "the bundle registers Grow/Shrink";
        grow = dynamic_cast<QVGrowShrinkBehavior*>(
            QVGrowShrinkBehavior_Factory::_instance->createBehavior(KWString("Grow/Shrink"), 0));
        ASSERT_NE(grow, nullptr);
        layer->addBehavior(grow, nullptr);
        grow->getIncrementTypeChannel()->setValue(kCMTimeZero, 0);
        grow->getScaleRateChannel()->setValue(kCMTimeZero, 0.5, 0.5);
        document->getDocument()->postNotification(0x80008);
    }
    void rates(double& x, double& y) const { grow->getHUDScaleRates(&x, &y); }
    QVGrowShrinkBehavior* grow = nullptr;
};

TEST_F(GrowShrinkHUDWindowTest, TheLeftEdgeDraggedInTheHUDChangesTheXRateInOneUndoStep)
{
    ASSERT_TRUE(showHUDOf(layer, grow));
    auto* growHUD = dynamic_cast<QVGrowShrinkHUDController*>(hud->currentController());
    ASSERT_NE(growHUD, nullptr) << "the behaviour's own HUD, not the fallback";
    QVGrowShrinkHUDView* view = growHUD->growShrinkView();
    ASSERT_NE(view, nullptr);
    EXPECT_DOUBLE_EQ(view->maxScaleRate(), 1);
    const ui::Rect box = view->getScaleBox();
    EXPECT_DOUBLE_EQ(box.minX(), 22.5);
    EXPECT_DOUBLE_EQ(box.minY(), 22.5);
    EXPECT_DOUBLE_EQ(box.width(), 135);
    EXPECT_DOUBLE_EQ(box.height(), 135);
    // The resize cursors on the 12-point squares about the edge centres.
    struct Cursor {
        ui::Point at;
        std::string name;
    };
    const Cursor cursors[] = {
        {{22.5, 90}, WGCursor::resizeLeftRightCursor()}, {{157.5, 90}, WGCursor::resizeLeftRightCursor()},
        {{17, 95}, WGCursor::resizeLeftRightCursor()},   {{90, 22.5}, WGCursor::resizeUpDownCursor()},
        {{90, 157.5}, WGCursor::resizeUpDownCursor()},   {{95, 162}, WGCursor::resizeUpDownCursor()},
        {{90, 90}, ""},                                  {{15, 90}, ""},
        {{22.5, 22.5}, ""},
    };
    for (const Cursor& c : cursors)
        EXPECT_EQ(view->cursorAt(c.at), c.name) << c.at.x << ", " << c.at.y;
    // The three labels under the box, inside the panel and written.
    const ui::Rect content = growHUD->contentOfView()->convertRectToWindow(growHUD->contentOfView()->bounds());
    for (WGTextField* text : {growHUD->description1(), growHUD->description2(), growHUD->zoomLabel()}) {
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(text->stringValue().empty());
        const ui::Rect r = text->convertRectToWindow(text->bounds());
        EXPECT_TRUE(r.minX() >= content.minX() && r.maxX() <= content.maxX() && r.minY() >= content.minY() &&
                    r.maxY() <= content.maxY())
            << text->stringValue();
    }
    QWidget* floating = panelWidget();
    ASSERT_NE(floating, nullptr) << "the HUD is a window of its own";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*hud->currentPanel()));
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*hud->currentPanel()), std::string(dir) + "/grow-hud.png");

    // The pointer takes those cursors: moved over the left edge square the
    // panel shows the left-right resize shape, over the top one the up-down
    // shape, and away from the squares the arrow again.
    const auto hover = [floating](QPoint p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(floating->mapToGlobal(p)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(floating, &move);
        return floating->cursor().shape();
    };
    EXPECT_EQ(hover(centreOf(*view, ui::Rect(22.5, 90, 0, 0))), Qt::SizeHorCursor) << "the left edge square";
    EXPECT_EQ(hover(centreOf(*view, ui::Rect(90, 90, 0, 0))), Qt::ArrowCursor) << "inside the box, off the squares";
    EXPECT_EQ(hover(centreOf(*view, ui::Rect(90, 157.5, 0, 0))), Qt::SizeVerCursor) << "an up-down edge square";
    EXPECT_EQ(hover(centreOf(*view, ui::Rect(5, 5, 0, 0))), Qt::ArrowCursor) << "away from the box";

    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const QPoint from = centreOf(*view, ui::Rect(23, 90, 0, 0));
    const QPoint to = centreOf(*view, ui::Rect(14, 90, 0, 0));
    drag(floating, from, to);
    ASSERT_TRUE(settleDrawn(false));
    double x = 0, y = 0;
    rates(x, y);
    EXPECT_NEAR(x, 31.0 / 45, 1e-9) << "(90 - 14) / 45 - 1";
    EXPECT_DOUBLE_EQ(y, 0.5) << "the Y rate kept";
    EXPECT_FALSE(view->isSettingScale()) << "the drag ended";
    EXPECT_EQ(view->cursorAt(ui::Point{14, 90}), WGCursor::resizeLeftRightCursor()) << "the cursor follows the edge";
    EXPECT_EQ(floating->cursor().shape(), Qt::SizeHorCursor) << "released over the moved edge square";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step for the drag";
    EXPECT_EQ(undo.undoActionName(), "Grow/Shrink HUD Change");
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*hud->currentPanel()), std::string(dir) + "/grow-hud-dragged.png");
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleDrawn(false);
    rates(x, y);
    EXPECT_DOUBLE_EQ(x, 0.5) << "undone";
    EXPECT_DOUBLE_EQ(y, 0.5);
}

// A plain single-channel behaviour on the position of the "Scaled" layer,
// selected with the HUD shown: the HUD ends with "Object Applied To" and
// the channel chooser; the layer's rotation chosen through the chooser's
// menus in the HUD's own window applies the behaviour to it in one undo step.
class SingleChannelHUDWindowTest : public BehaviourPagesWindowTest {
protected:
    void afterShown() override
    {
        BehaviourPagesWindowTest::afterShown();
        layer = dynamic_cast<QVTransformNode*>(node(10019));
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(QVSingleChannelBehavior_Factory::_instance, nullptr);
        single = dynamic_cast<QVSingleChannelBehavior*>(
            QVSingleChannelBehavior_Factory::_instance->createBehavior(KWString("Single"), 0));
        ASSERT_NE(single, nullptr);
        single->addToChannel(&layer->getPositionChannel());
        document->getDocument()->postNotification(0x80008);
    }
    QWidget* panelWidget() const
    {
        QVPanelWrapper* panel = hud ? hud->currentPanel() : nullptr;
        if (!panel)
            return nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != widget && w->isVisible() && w->windowTitle().toStdString() == panel->title() &&
                w->geometry().topLeft() == QPoint(static_cast<int>(panel->frame().minX()),
                                                  static_cast<int>(panel->frame().minY())))
                return w;
        return nullptr;
    }
    QVTransformNode* layer = nullptr;
    QVSingleChannelBehavior* single = nullptr;
};

TEST_F(SingleChannelHUDWindowTest, TheHUDsObjectAppliedToChooserRetargetsTheBehaviourInOneUndoStep)
{
    ASSERT_EQ(single->getChanBase(), &layer->getPositionChannel());
    ASSERT_TRUE(showHUDOf(layer, single));
    auto* singleHUD = dynamic_cast<QVSingleChanBHHUDCtlr*>(hud->currentController());
    ASSERT_NE(singleHUD, nullptr) << "the single-channel behaviour's HUD";
    QVSetChanController* chooser = singleHUD->setChanController();
    ASSERT_NE(chooser, nullptr) << "the HUD has the Object Applied To row";
    ASSERT_NE(chooser->popUp(), nullptr);
    ASSERT_EQ(chooser->popUp()->window(), hud->currentPanel()) << "the chooser is in the HUD's window";
    ASSERT_NE(chooser->pathField(), nullptr);
    EXPECT_NE(chooser->pathText().find(layer->getPositionChannel().getName().toUTF8()), std::string::npos)
        << "the path names the position: " << chooser->pathText();
    QWidget* floating = panelWidget();
    ASSERT_NE(floating, nullptr) << "the HUD is a window of its own";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*hud->currentPanel()));
    const ui::Image shown = ui::qt::grabWindow(*hud->currentPanel());
    ASSERT_FALSE(shown.isNull());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(shown, std::string(dir) + "/single-channel-hud.png");

    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    WGPopUpButton& popUp = *chooser->popUp();
    QTest::mouseClick(floating, Qt::LeftButton, Qt::NoModifier, centreOf(popUp, popUp.bounds()));
    QMenu* menu = shownMenu(nullptr);
    ASSERT_NE(menu, nullptr) << "the chooser's menu shows";
    ASSERT_NE(chooser->menu(), nullptr);
    QVChannelBase* rotation = &layer->getRotationChannel();
    const std::vector<std::string> path = pathTo(*chooser->menu(), [&](const ui::MenuItem& item) {
        return !item.submenu() && item.representedObject() == rotation;
    });
    ASSERT_FALSE(path.empty()) << "an item for the layer's rotation";
    ASSERT_TRUE(chooseThroughMenus(menu, path));
    for (int i = 0; i < 3; ++i)
        settleDrawn(false);
    EXPECT_EQ(single->getChanBase(), rotation) << "the behaviour is applied to the rotation";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1);
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString("Object Applied To").toUTF8());
    undo.undo();
    settleDrawn(false);
    EXPECT_EQ(single->getChanBase(), &layer->getPositionChannel()) << "undo applies it to the position again";
}

// --- The Shape Oscillate behaviour's canvas control ---------------------------------------------

// The hexagon "Oscillated" and its Shape Oscillate behaviour selected: the
// canvas draws the control's one handle (its image from the framework's
// resources) on the Base Point, the hexagon's centre; pressed, the handle
// shows its pressed image; dragged with the mouse it moves Base Point alone,
// following the pointer, as one undo step under the control's own name,
// which Ctrl+Z undoes. Oscillating about the baseline, the control shows two
// handles joined by a dashed line in the control's blue.
class ShapeOscillateControlWindowTest : public BehaviourPagesWindowTest {
protected:
    void afterShown() override
    {
        BehaviourPagesWindowTest::afterShown();
        for (auto it = scene->begin_t<QVSceneNode>(); it != scene->end_t<QVSceneNode>(); ++it)
            if ((*it)->getName().toUTF8() == "Oscillated")
                shape = *it;
        ASSERT_NE(shape, nullptr);
        for (QVBehavior* b : shape->getBehaviors())
            if (auto* o = dynamic_cast<QVShapeOscillateBehavior*>(b))
                oscillate = o;
        ASSERT_NE(oscillate, nullptr);
        // Handles (2) and lines (4) shown.
        if (QVViewerState* state = viewer->getViewerState())
            state->setOSCOptions(state->getOSCOptions() | 0x2 | 0x4);
    }
    QVShapeOscillateBehaviorOSC* selectBehaviour()
    {
        scene->selectObject(shape, false, false);
        scene->selectObject(oscillate, true, false);
        document->getDocument()->postNotification(0x20);
        viewer->onScreenControlsSelectionChanged();
        redrawn();
        for (HKOnScreenControl* c : viewer->onScreenControls())
            if (auto* osc = dynamic_cast<QVShapeOscillateBehaviorOSC*>(c))
                return osc;
        return nullptr;
    }
    /// The canvas and the window drawn again.
    bool redrawn()
    {
        viewer->postRedisplay();
        for (int i = 0; i < 3; ++i)
            settleDrawn(false);
        return settleDrawn(false);
    }
    QVShapeOscillateBehaviorOSC::Pass handles(QVShapeOscillateBehaviorOSC& osc) const
    {
        KWMatrix44Tmpl<double> W;
        viewer->getWorldToView(W);
        return osc.drawOverlay(*viewer->renderState(), W, 0, viewer->oscMode(), false);
    }
    /// A view pixel of the canvas (y up) in the window's content (y down).
    QPointF contentPointOf(double vx, double vy) const
    {
        const double scale = viewer->backingScale();
        const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
        return QPointF(r.minX() + vx / scale, r.maxY() - vy / scale);
    }
    QPoint widgetPointOf(double vx, double vy) const
    {
        const QPointF p = contentPointOf(vx, vy);
        return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))) + QPoint(0, top);
    }
    static std::vector<int> pixel(const ui::Image& image, QPointF at)
    {
        const std::uint8_t* p = image.row(static_cast<int>(at.y())) + 4 * static_cast<int>(at.x());
        return {p[0], p[1], p[2]};
    }
    KWVector2<double> point(QVChannelPosition* channel) const
    {
        KWVector2<double> v;
        channel->getValue(scene->getCurrentTime(), v.x, v.y);
        return v;
    }

    QVSceneNode* shape = nullptr;
    QVShapeOscillateBehavior* oscillate = nullptr;
};

TEST_F(ShapeOscillateControlWindowTest, TheBasePointHandleIsDrawnPressedAndDraggedInOneUndoStep)
{
    ASSERT_TRUE(settleDrawn(false));
    QVShapeOscillateBehaviorOSC* osc = selectBehaviour();
    ASSERT_NE(osc, nullptr) << "the canvas shows the Shape Oscillate control";
    ASSERT_NE(osc->handleImage(), nullptr) << "the handle image of the framework's resources";
    EXPECT_EQ(osc->handleImage()->width(), 11);
    EXPECT_DOUBLE_EQ(osc->handleHalfWidth(), 5) << "the pick quad is the image less one pixel";
    QVShapeOscillateBehaviorOSC::Pass pass = handles(*osc);
    ASSERT_EQ(pass.count, 1) << "around the point: one handle";
    ASSERT_EQ(pass.handles[0].part, QVShapeOscillateBehaviorOSC::kBasePoint);
    EXPECT_FALSE(pass.line);
    const double hx = pass.handles[0].x, hy = pass.handles[0].y;
    const QPointF centre = contentPointOf(hx, hy);
    ASSERT_TRUE(redrawn());
    const ui::Image drawn = grab("shape-oscillate-control.png");
    const std::vector<int> normal = pixel(drawn, centre);
    EXPECT_GT(normal[0], 200) << "the normal image's light centre on the cyan hexagon";
    EXPECT_GT(normal[2], 200);

    const KWVector2<double> startWas = point(oscillate->getBaselineStartChannel());
    const KWVector2<double> endWas = point(oscillate->getBaselineEndChannel());
    const KWVector2<double> was = point(oscillate->getBasePointChannel());
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const QPoint from = widgetPointOf(hx, hy);
    const QPoint to = from + QPoint(36, -24);
    QMouseEvent hover(QEvent::MouseMove, QPointF(from), QPointF(widget->mapToGlobal(from)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    settleDrawn(false);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_EQ(osc->getActivePart(), QVShapeOscillateBehaviorOSC::kBasePoint) << "the handle is hit";
    EXPECT_TRUE(osc->isMouseDown());
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    redrawn();
    pass = handles(*osc);
    ASSERT_EQ(pass.count, 1);
    EXPECT_TRUE(pass.handles[0].pressed);
    const ui::Image pressed = grab("shape-oscillate-control-pressed.png");
    const std::vector<int> blue = pixel(pressed, contentPointOf(pass.handles[0].x, pass.handles[0].y));
    EXPECT_LT(blue[0], 60) << "the pressed image's blue centre";
    EXPECT_LT(blue[1], 60);
    EXPECT_GT(blue[2], 180);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    redrawn();
    grab("shape-oscillate-control-dragged.png");
    EXPECT_FALSE(osc->isMouseDown());
    pass = handles(*osc);
    ASSERT_EQ(pass.count, 1);
    EXPECT_FALSE(pass.handles[0].pressed);
    const QPoint under = widgetPointOf(pass.handles[0].x, pass.handles[0].y);
    EXPECT_LE(std::abs(under.x() - to.x()), 1) << "the handle follows the pointer";
    EXPECT_LE(std::abs(under.y() - to.y()), 1);
    const KWVector2<double> now = point(oscillate->getBasePointChannel());
    EXPECT_GT(now.x - was.x, 10) << "right";
    EXPECT_GT(now.y - was.y, 5) << "up";
    EXPECT_EQ(point(oscillate->getBaselineStartChannel()).x, startWas.x) << "only Base Point changes";
    EXPECT_EQ(point(oscillate->getBaselineEndChannel()).x, endWas.x);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step: " << undo.undoActionName();
    EXPECT_EQ(undo.undoActionName(), QVLocalizedUTF8("Undo Shape Oscillate Behavior Set Origin"));
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleDrawn(false);
    EXPECT_NEAR(point(oscillate->getBasePointChannel()).x, was.x, 1e-9) << "Ctrl+Z puts Base Point back";
    EXPECT_NEAR(point(oscillate->getBasePointChannel()).y, was.y, 1e-9);
}

TEST_F(ShapeOscillateControlWindowTest, AboutTheBaselineTwoHandlesAreJoinedByADashedLineInTheControlsBlue)
{
    ASSERT_TRUE(settleDrawn(false));
    oscillate->getOscillateAroundChannel()->setValue(kCMTimeZero, 1);
    document->getDocument()->postNotification(0x4);
    QVShapeOscillateBehaviorOSC* osc = selectBehaviour();
    ASSERT_NE(osc, nullptr);
    const QVShapeOscillateBehaviorOSC::Pass pass = handles(*osc);
    ASSERT_EQ(pass.count, 2) << "the baseline's two handles";
    EXPECT_EQ(pass.handles[0].part, QVShapeOscillateBehaviorOSC::kBaselineStart);
    EXPECT_EQ(pass.handles[1].part, QVShapeOscillateBehaviorOSC::kBaselineEnd);
    EXPECT_TRUE(pass.line);
    ASSERT_TRUE(redrawn());
    const ui::Image drawn = grab("shape-oscillate-baseline.png");
    // Along the line between the handles (well clear of them), dashes of
    // five pixels in every eight: the control's blue.
    const QPointF a = contentPointOf(pass.handles[0].x, pass.handles[0].y);
    const QPointF b = contentPointOf(pass.handles[1].x, pass.handles[1].y);
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    ASSERT_GT(length, 80);
    int samples = 0, inBlue = 0;
    for (double d = 20; d < length - 20; d += 1, ++samples) {
        const QPointF p = a + (b - a) * (d / length);
        bool hit = false;
        for (int dy = -1; dy <= 1 && !hit; ++dy) {
            const std::vector<int> c = pixel(drawn, p + QPointF(0, dy));
            hit = c[0] < 70 && c[1] < 70 && c[2] > 170;
        }
        inBlue += hit;
    }
    EXPECT_GT(inBlue, samples * 4 / 10) << "dashes of the control's blue along the line";
    EXPECT_LT(inBlue, samples * 9 / 10) << "with gaps between them";
}

// About the baseline: the end handle dragged with the mouse moves only
// Baseline End, both handles take the pressed image while it is held, and
// the drag is one undo step named for the end point.
TEST_F(ShapeOscillateControlWindowTest, TheBaselinesEndHandleIsDraggedAloneWithBothHandlesPressed)
{
    ASSERT_TRUE(settleDrawn(false));
    oscillate->getOscillateAroundChannel()->setValue(kCMTimeZero, 1);
    document->getDocument()->postNotification(0x4);
    QVShapeOscillateBehaviorOSC* osc = selectBehaviour();
    ASSERT_NE(osc, nullptr);
    QVShapeOscillateBehaviorOSC::Pass pass = handles(*osc);
    ASSERT_EQ(pass.count, 2);
    ASSERT_EQ(pass.handles[1].part, QVShapeOscillateBehaviorOSC::kBaselineEnd);
    const double ex = pass.handles[1].x, ey = pass.handles[1].y;
    const KWVector2<double> startWas = point(oscillate->getBaselineStartChannel());
    const KWVector2<double> endWas = point(oscillate->getBaselineEndChannel());
    const KWVector2<double> baseWas = point(oscillate->getBasePointChannel());
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const QPoint from = widgetPointOf(ex, ey);
    const QPoint to = from + QPoint(-30, 20);
    QMouseEvent hover(QEvent::MouseMove, QPointF(from), QPointF(widget->mapToGlobal(from)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    settleDrawn(false);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_EQ(osc->getActivePart(), QVShapeOscillateBehaviorOSC::kBaselineEnd) << "the end handle is hit";
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    redrawn();
    pass = handles(*osc);
    ASSERT_EQ(pass.count, 2);
    EXPECT_TRUE(pass.handles[0].pressed) << "the start handle looks pressed too";
    EXPECT_TRUE(pass.handles[1].pressed);
    const ui::Image pressed = grab("shape-oscillate-baseline-end-pressed.png");
    for (int i = 0; i < 2; ++i) {
        const QPointF at = contentPointOf(pass.handles[i].x, pass.handles[i].y);
        ASSERT_TRUE(at.x() >= 0 && at.y() >= 0 && at.x() < pressed.pixelWidth() && at.y() < pressed.pixelHeight())
            << "handle " << i << " inside the window";
        const std::vector<int> c = pixel(pressed, at);
        EXPECT_LT(c[0], 60) << "the pressed image's blue centre, handle " << i;
        EXPECT_GT(c[2], 180) << "handle " << i;
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    redrawn();
    grab("shape-oscillate-baseline-end-dragged.png");
    pass = handles(*osc);
    ASSERT_EQ(pass.count, 2);
    EXPECT_FALSE(pass.handles[0].pressed);
    EXPECT_FALSE(pass.handles[1].pressed);
    const QPoint under = widgetPointOf(pass.handles[1].x, pass.handles[1].y);
    EXPECT_LE(std::abs(under.x() - to.x()), 1) << "the end handle follows the pointer";
    EXPECT_LE(std::abs(under.y() - to.y()), 1);
    const KWVector2<double> endNow = point(oscillate->getBaselineEndChannel());
    EXPECT_LT(endNow.x - endWas.x, -10) << "left";
    EXPECT_LT(endNow.y - endWas.y, -5) << "down";
    EXPECT_EQ(point(oscillate->getBaselineStartChannel()).x, startWas.x) << "only Baseline End changes";
    EXPECT_EQ(point(oscillate->getBaselineStartChannel()).y, startWas.y);
    EXPECT_EQ(point(oscillate->getBasePointChannel()).x, baseWas.x);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step: " << undo.undoActionName();
    EXPECT_EQ(undo.undoActionName(), QVLocalizedUTF8("Undo Shape Oscillate Behavior Set End Point"));
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleDrawn(false);
    EXPECT_NEAR(point(oscillate->getBaselineEndChannel()).x, endWas.x, 1e-9) << "Ctrl+Z puts Baseline End back";
    EXPECT_NEAR(point(oscillate->getBaselineEndChannel()).y, endWas.y, 1e-9);
}

// The hexagon lies in the layer "Shapes", moved to (0, -170): the shape
// behaviour control that comes with the selected Shape Oscillate draws its
// vertex handles on the hexagon's corners as the canvas shows them (not 170
// points above), and a click on a corner takes that vertex into the
// behaviour's set; the general shape control, with only the hexagon
// selected, draws its squares on the same corners.
TEST_F(ShapeOscillateControlWindowTest, TheShapeBehaviourControlsVerticesSitOnTheShapeInItsMovedLayer)
{
    ASSERT_TRUE(settleDrawn(false));
    auto* roto = dynamic_cast<QVRotoshape*>(shape);
    ASSERT_NE(roto, nullptr);
    auto* layer = dynamic_cast<QVTransformNode*>(shape->getParent());
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->getName().toUTF8(), "Shapes");
    const CMTime t = scene->getCurrentTime();
    double lx = 0, ly = 0, sx = 0, sy = 0;
    layer->getTranslation(&lx, &ly, t);
    ASSERT_EQ(ly, -170) << "the layer is moved down";
    roto->getTranslation(&sx, &sy, t);
    // The corners' view pixels: the vertices moved by the shape's and the
    // layer's positions (neither turned nor scaled), through the view.
    KWMatrix44Tmpl<double> W;
    viewer->getWorldToView(W);
    QVChannelShape& curve = roto->getOutlineChannel();
    const std::size_t n = curve.getNumberOfVertices();
    ASSERT_GE(n, 3u);
    std::vector<KWVector2<double>> corners;
    for (std::size_t i = 0; i < n; ++i) {
        double x = 0, y = 0;
        curve.getVertexValue(i, t, x, y);
        const KWVector3<double> v = W.transform(KWVector3<double>(x + sx + lx, y + sy + ly, 0));
        corners.push_back(KWVector2<double>(v.x, v.y));
    }
    auto dark = [](const std::vector<int>& c) { return c[0] < 110 && c[1] < 110 && c[2] < 150; };

    QVShapeOscillateBehaviorOSC* osc = selectBehaviour();
    ASSERT_NE(osc, nullptr);
    QVShapeBehaviorOSC* control = nullptr;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        if (auto* b = dynamic_cast<QVShapeBehaviorOSC*>(c))
            control = b;
    ASSERT_NE(control, nullptr) << "the shape behaviour control comes with the behaviour";
    oscillate->resetAffectedVertices();
    ASSERT_TRUE(redrawn());
    const ui::Image drawn = grab("shape-behaviour-control-in-moved-layer.png");
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(dark(pixel(drawn, contentPointOf(corners[i].x, corners[i].y))))
            << "the vertex handle's dark centre on the corner";
    }

    // A click on a corner takes it into the set, as the canvas shows it.
    const QPoint corner = widgetPointOf(corners[1].x, corners[1].y);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, corner);
    settleDrawn(false);
    EXPECT_TRUE(oscillate->isVertexAffectedByBehavior(1)) << "the clicked corner is in the behaviour's set";
    for (std::size_t i = 0; i < n; ++i)
        if (i != 1) {
            EXPECT_FALSE(oscillate->isVertexAffectedByBehavior(static_cast<int>(i))) << i;
        }
    ASSERT_TRUE(redrawn());
    const ui::Image toggled = grab("shape-behaviour-control-vertex-selected.png");
    const std::vector<int> selected = pixel(toggled, contentPointOf(corners[1].x, corners[1].y));
    EXPECT_GT(selected[2], selected[0] + 50) << "the selected vertex's blue handle on the corner";

    // The general shape control (Edit Points) with only the hexagon selected.
    scene->selectObject(shape, false, false);
    document->getDocument()->postNotification(0x20);
    QVCanvasModule* canvas = controller->mainCanvasModule();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
    canvas->setCurrentOSCClass(QVOSCComponentClassID("QVRotoshapeOnscreenControl_UIComponent"));
    viewer->onScreenControlsSelectionChanged();
    viewer->updateOnScreenControls();
    ASSERT_TRUE(redrawn());
    bool general = false;
    for (HKOnScreenControl* c : viewer->onScreenControls())
        general = general || dynamic_cast<QVPlexaRotoOSC*>(c) != nullptr;
    ASSERT_TRUE(general) << "the canvas shows the hexagon's control points";
    const ui::Image plain = grab("shape-edit-control-in-moved-layer.png");
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(dark(pixel(plain, contentPointOf(corners[i].x, corners[i].y)))) << "the vertex square on the corner";
    }
}

// --- The Track Points behaviour's page and HUD --------------------------------------------------

// samples/tracking/disc.plxn with an Analyze Motion on the disc and a
// three-point shape "Points" whose Track Points behaviour takes the disc's
// footage as its Source: the inspector's behaviours tab shows Source, Apply
// Mode, the analyse row, the preview and one folder per track in the real
// window, and the HUD the analyse row and the offset; the Analyze Motion
// chosen as Source from the HUD's Source menu with the mouse hides the
// analyse row and the offset in the HUD at once and the inspector, rebuilt,
// shows one track menu per vertex and no analyse row.
class TrackPointsPageWindowTest : public BehaviourPagesWindowTest {
protected:
    std::string projectFile() const override { return "samples/tracking/disc.plxn"; }
    void afterShown() override
    {
        BehaviourPagesWindowTest::afterShown();
        for (auto it = scene->begin_t<QVImageElement>(); it != scene->end_t<QVImageElement>() && !disc; ++it)
            if ((*it)->getName().toUTF8().rfind("disc", 0) == 0)
                disc = *it;
        ASSERT_NE(disc, nullptr);
        auto* motionKind = QVAnalyseMotionBehavior_Factory::_instance;
        motion = dynamic_cast<QVAnalyseMotionBehavior*>(motionKind->createBehavior(motionKind->description(), 0));
        ASSERT_NE(motion, nullptr);
        disc->addBehavior(motion, nullptr);
        motion->getRootChannel()->setTimeExtent(disc->getTimeExtent());
        KWUUID shapeClass;
        for (const QVFactoryRow& row : QVBuiltInFactoryRows())
            if (std::string(row.factoryName) == "QVRotoshape_Factory")
                shapeClass = row.classID;
        shape = dynamic_cast<QVRotoshape*>(app.createSceneNode(shapeClass, KWString("Points"), 0));
        ASSERT_NE(shape, nullptr);
        scene->addRootNode(shape);
        for (const auto& [x, y] : {std::pair{-30.0, -20.0}, {30.0, -20.0}, {0.0, 25.0}})
            shape->addVertex(shape->getNumberOfVertices(), x, y);
        shape->getClosedChannel().setValue(kCMTimeZero, 1);
        shape->getRootChannel()->setTimeExtent(disc->getTimeExtent(), true);
        auto* kind = QVShapeTrackPointsBehavior_Factory::_instance;
        points = dynamic_cast<QVShapeTrackPointsBehavior*>(kind->createBehavior(kind->description(), 0));
        ASSERT_NE(points, nullptr);
        shape->addBehavior(points, nullptr);
        points->getRootChannel()->setTimeExtent(disc->getTimeExtent(), true);
        points->getSourceChannel()->setObject(disc, false);
        points->didSetTrackerSource();
        document->getDocument()->postNotification(0x80008);
        settleDrawn(false);
    }
    QVShapeTrackPointsInspectorController* showPage()
    {
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!inspector)
            return nullptr;
        scene->selectObject(shape, false, false);
        points->select();
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kBehaviorsTab, false, false);
        for (int i = 0; i < 3; ++i)
            settleDrawn(false);
        return onTab<QVShapeTrackPointsInspectorController>();
    }
    static bool shown(const QVViewController* row)
    {
        return row && row->view() && row->view()->window() && !row->view()->isHiddenOrHasHiddenAncestor();
    }
    QWidget* panelWidget() const
    {
        QVPanelWrapper* panel = hud ? hud->currentPanel() : nullptr;
        if (!panel)
            return nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != widget && w->isVisible() && w->windowTitle().toStdString() == panel->title())
                return w;
        return nullptr;
    }

    QVImageElement* disc = nullptr;
    QVAnalyseMotionBehavior* motion = nullptr;
    QVRotoshape* shape = nullptr;
    QVShapeTrackPointsBehavior* points = nullptr;
};

TEST_F(TrackPointsPageWindowTest, TheFootagesRowsShowAndASourceChosenInTheHUDShowsTheVertexMenus)
{
    openHUD();

    QVShapeTrackPointsInspectorController* page = showPage();
    ASSERT_NE(page, nullptr) << "the behaviours tab shows the Track Points page";
    ASSERT_NE(page->view(), nullptr);
    EXPECT_EQ(page->view()->window(), controller->mainInspectorModule()->view()->window()) << "in the window";
    QVViewControllerGroup* rows = page->tracksRootController();
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(shown(rows->getControllerForChan(points->getSourceChannel()))) << "Source";
    EXPECT_TRUE(shown(rows->getControllerForChan(points->getApplyModeChannel()))) << "Apply Mode";
    EXPECT_FALSE(shown(rows->getControllerForChan(points->getAlignTangentsChannel())))
        << "Align Tangents hidden for a footage Source";
    ASSERT_NE(page->trackerControls(), nullptr);
    EXPECT_TRUE(shown(page->trackerControls())) << "the analyse row";
    EXPECT_NE(find<QVTrackPreviewCtrl>(page), nullptr) << "the preview";
    EXPECT_EQ(page->tracksControllers().size(), 3u) << "one folder per track";
    for (QVViewController* folder : page->tracksControllers())
        EXPECT_NE(folder->view(), nullptr);
    for (QVShapeVertexToTrack* track : points->getTrackChannels())
        EXPECT_EQ(rows->getControllerForChan(track), nullptr) << "no vertex menus for footage";
    grab("track-points-page-footage.png");

    document->getDocument()->postNotification(0x20);
    loop.runUntilIdle();
    loop.advance(1.0);
    ASSERT_TRUE(settleDrawn(false));
    auto* tpHUD = dynamic_cast<QVShapeTrackPointsHUDController*>(hud->currentController());
    ASSERT_NE(tpHUD, nullptr) << "the HUD shows the Track Points controls";
    QWidget* floating = panelWidget();
    ASSERT_NE(floating, nullptr) << "the HUD is a window of its own";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*hud->currentPanel()));
    EXPECT_TRUE(shown(tpHUD->analyzeRow())) << "the HUD's analyse row";
    EXPECT_TRUE(shown(tpHUD->offsetRow())) << "the HUD's offset";
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*hud->currentPanel()), std::string(dir) + "/track-points-hud.png");

    // The Source menu of the HUD: the Analyze Motion chosen with the mouse.
    auto* sourceRow = dynamic_cast<QVChanObjectRefWithPickerController*>(
        tpHUD->viewController()->getControllerForChan(points->getSourceChannel()));
    ASSERT_NE(sourceRow, nullptr) << "the HUD's Source row";
    ASSERT_NE(sourceRow->_pPopUp, nullptr);
    QTest::mouseClick(floating, Qt::LeftButton, Qt::NoModifier,
                      centreOf(*sourceRow->_pPopUp, sourceRow->_pPopUp->bounds()));
    QMenu* menu = shownMenu(nullptr);
    ASSERT_NE(menu, nullptr) << "the Source menu shows";
    ASSERT_NE(sourceRow->menu(), nullptr);
    const std::uint32_t motionID = motion->getObjectID();
    const std::vector<std::string> path = pathTo(*sourceRow->menu(), [&](const ui::MenuItem& item) {
        return !item.submenu() && item.tag() == static_cast<long>(motionID);
    });
    ASSERT_FALSE(path.empty()) << "an item for the Analyze Motion";
    ASSERT_TRUE(chooseThroughMenus(menu, path));
    for (int i = 0; i < 3; ++i)
        settleDrawn(false);
    EXPECT_EQ(points->getSourceChannel()->getObject(), motion) << "the behaviour tracks the Analyze Motion";
    tpHUD = dynamic_cast<QVShapeTrackPointsHUDController*>(hud->currentController());
    ASSERT_NE(tpHUD, nullptr);
    EXPECT_FALSE(shown(tpHUD->analyzeRow())) << "the HUD hides the analyse row";
    EXPECT_FALSE(shown(tpHUD->offsetRow())) << "and the offset";
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*hud->currentPanel()),
                                std::string(dir) + "/track-points-hud-behaviour.png");

    page = onTab<QVShapeTrackPointsInspectorController>();
    ASSERT_NE(page, nullptr) << "the page, rebuilt";
    rows = page->tracksRootController();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(page->trackerControls(), nullptr) << "no analyse row for a behaviour Source";
    EXPECT_TRUE(page->tracksControllers().empty());
    for (QVShapeVertexToTrack* track : points->getTrackChannels())
        EXPECT_TRUE(shown(rows->getControllerForChan(track))) << "a track menu per vertex";
    grab("track-points-page-behaviour.png");
}

} // namespace behaviourpageswindow_test
