// Reference wells and the motion-path page in the real project window under
// the tests' own X server: the align-to behaviour's page with its object
// well (a window golden); a layer dragged from the layers list and dropped
// on that well links it (one undo step, Ctrl+Z takes it back); the
// behaviour's canvas control drawn and dragged (one undo step), its HUD and
// its page naming the objects in their alignment labels; the motion-path page's shape pop-up switches the path and the
// canvas follows; a click on the triangle of a still's Media folder shows
// its media well row inside the pane; another footage chosen in an image
// layer's media menu changes the canvas picture and Ctrl+Z restores it.
// Screenshots with PLEXA_WINDOW_SHOTS=DIR.
//
// The toolkit's drag runs its own loop (QDrag::exec), which test input cannot
// reach: the drag is started for real by a press and a move on the layer's
// row, and from inside that loop the drop is delivered to the window as the
// toolkit would, as enter, move and drop events carrying the drag's own
// MIME data.

#include "HelloWindowFixture.h"
#include "support/GoldenImage.h"
#include "support/StoredHUDPlace.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/UI/QVAlignBehaviorHUDController.h>
#include <Behaviors/UI/QVAlignBehaviorInspectorController.h>
#include <Behaviors/UI/QVAlignBehaviorOSC.h>
#include <Behaviors/UI/detail/QVAlignBehaviorLabels.h>

#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <Talvex/UI/QVSmallParamControllers.h>
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>
#include <Talvex/UI/QVChanSceneNodeRefController.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVMotionPathBehaviorInspectorController.h>
#include <Talvex/UI/QVSceneNodeDragTarget.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <paneline/QVChanFolderController.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition3D.h>
#include <handlewick/HKPoof.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/UndoManager.h>
#include <runtime/UserDefaults.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGScrollView.h>

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace behaviourwellswindow_test {

class BehaviourWellsWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        bundle = std::make_unique<BHBehaviorsBundle>(&app);
    }
    void afterShown() override
    {
        viewer = controller->mainCanvasModule()->activeView();
        if (viewer)
            viewer->setFrameDisplayedHook([this](const CMTime&) { ++framesShown; });
        document->getDocument()->setUndoRegistered(true);
        // The menu bar (Edit ▸ Undo for Ctrl+Z) sits above the content.
        application->setMainMenu(QVMakeMainMenu());
        ui::qt::processEvents();
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        top = bar ? bar->sizeHint().height() : 0;
    }
    void beforeClosing() override
    {
        if (viewer)
            viewer->setFrameDisplayedHook({});
    }
    /// Runs the render queue, the main loop and the toolkit until the canvas
    /// has shown a frame after `frames`, then until the window is drawn.
    bool settleDrawn(std::uint64_t frames)
    {
        for (int i = 0; i < 200 && (i < 3 || framesShown <= frames); ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        loop.runUntilIdle();
        return framesShown > frames && ui::qt::waitUntilDrawn(*window);
    }
    /// The middle of a view's rectangle in the window widget's coordinates.
    QPoint at(const ui::View& view, const ui::Rect& r) const { return centreOf(view, r) + QPoint(0, top); }
    void shot(const char* name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + name);
    }
    QVSceneNode* named(const std::string& name)
    {
        for (QVSceneNode* node : *scene)
            if (node->getName().toUTF8() == name)
                return node;
        return nullptr;
    }
    /// The inspector on `node`, showing `tab`.
    QVInspectorModule* inspect(QVSceneNode* node, QVInspectorModule::Tab tab)
    {
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!inspector || !node)
            return nullptr;
        scene->selectObject(node, false, false);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(tab, false, false);
        settle();
        return inspector;
    }
    template <class C>
    static C* find(QVViewController& c)
    {
        if (auto* found = dynamic_cast<C*>(&c))
            return found;
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(&c))
            if (folder->group())
                if (C* found = find<C>(*folder->group()))
                    return found;
        for (const auto& k : c.controllers())
            if (C* found = find<C>(*k))
                return found;
        return nullptr;
    }
    /// The canvas's picture inside the window (the canvas module's view).
    ui::Image grab() { return ui::qt::grabWindow(*window); }
    void ctrlZ()
    {
        QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
        settle();
    }

    std::unique_ptr<BHBehaviorsBundle> bundle;
    int top = 0;
    QVGLViewer* viewer = nullptr;
    std::uint64_t framesShown = 0;
};

// --- Dropping a layer on an align-to behaviour's object well --------------------------------

class AlignWellWindowTest : public BehaviourWellsWindowTest {
protected:
    std::string projectFile() const override { return "samples/behaviours/align-to.plxn"; }
    static QVAlignToBehavior* alignOf(QVSceneNode* node)
    {
        for (QVBehavior* b : node->getBehaviors())
            if (auto* a = dynamic_cast<QVAlignToBehavior*>(b))
                return a;
        return nullptr;
    }
    /// The inspector's row of a reference channel.
    static QVChanSceneNodeRefController* rowFor(QVInspectorModule& inspector, QVChannelBase* channel)
    {
        return rowFor(inspector.currentTabController(), channel);
    }
    /// The row of a reference channel among the controllers under `root`.
    static QVChanSceneNodeRefController* rowFor(QVViewController* root, QVChannelBase* channel)
    {
        std::vector<QVViewController*> stack{root};
        while (!stack.empty()) {
            QVViewController* c = stack.back();
            stack.pop_back();
            if (!c)
                continue;
            if (auto* r = dynamic_cast<QVChanSceneNodeRefController*>(c); r && r->channel() == channel)
                return r;
            if (auto* folder = dynamic_cast<QVFolderGroupController*>(c); folder && folder->group())
                stack.push_back(folder->group());
            for (const auto& k : c->controllers())
                stack.push_back(k.get());
        }
        return nullptr;
    }
};

TEST_F(AlignWellWindowTest, TheAlignPageWithItsWellMatchesItsGolden)
{
    QVSceneNode* follower = named("Follower");
    ASSERT_NE(follower, nullptr);
    QVAlignToBehavior* align = alignOf(follower);
    ASSERT_NE(align, nullptr);
    QVInspectorModule* inspector = inspect(follower, QVInspectorModule::kBehaviorsTab);
    ASSERT_NE(inspector, nullptr);
    QVChanSceneNodeRefController* row = rowFor(*inspector, &align->getSourceChannel());
    ASSERT_NE(row, nullptr) << "the behaviour's object row is on the page";
    ASSERT_NE(row->_pTarget, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    const ui::Image whole = grab();
    shot("align-page.png");
    // The page, as far as the inspector shows it.
    ui::View* pageView = inspector->currentTabController()->view();
    ASSERT_NE(pageView, nullptr);
    ASSERT_NE(inspector->view(), nullptr);
    const ui::Rect r = pageView->convertRectToWindow(pageView->bounds())
                           .intersection(inspector->view()->convertRectToWindow(inspector->view()->bounds()));
    // (The grab holds the content alone, below the menu bar.)
    const int x0 = std::max(0, static_cast<int>(r.minX())), y0 = std::max(0, static_cast<int>(r.minY()));
    const int x1 = std::min(whole.pixelWidth(), static_cast<int>(r.maxX()));
    const int y1 = std::min(whole.pixelHeight(), static_cast<int>(r.maxY()));
    ASSERT_GT(x1 - x0, 100);
    ASSERT_GT(y1 - y0, 50);
    auto page = std::make_shared<KWBitmap>(x1 - x0, y1 - y0, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    for (int y = y0; y < y1; ++y)
        std::copy_n(whole.row(y) + 4 * x0, 4 * (x1 - x0), page->getRowAddress(y - y0));
    plexa::test::expectGoldenImage(page, std::string(PLEXA_UI_TEST_DATA_DIR "/align-page-window.png"),
                                   "the align-to behaviour's page of samples/behaviours/align-to.plxn");
    // Independently of the golden: the well is its grey frame around a dark
    // inside (a group has no picture of its own yet), and the row's label
    // ("Object: Leader") is written left of it.
    const auto lum = [&](int x, int y) {
        const unsigned char* p = whole.row(y) + 4 * x;
        return (p[0] + p[1] + p[2]) / 3;
    };
    const ui::Rect well = row->_pTarget->convertRectToWindow(row->_pTarget->bounds());
    const int midY = static_cast<int>(well.minY() + well.height() / 2);
    EXPECT_NEAR(lum(static_cast<int>(well.minX()) + 1, midY), 128, 24) << "the frame's left edge";
    EXPECT_LT(lum(static_cast<int>(well.minX() + well.width() / 2), midY), 60) << "the inside";
    int text = 0;
    for (int y = static_cast<int>(well.minY()); y < static_cast<int>(well.maxY()); ++y)
        for (int x = x0; x < static_cast<int>(well.minX()) - 4; ++x)
            text += lum(x, y) > 100;
    EXPECT_GT(text, 30) << "the label is written beside the well";
}

TEST_F(AlignWellWindowTest, ALayerDroppedFromTheLayersListOnTheObjectWellLinksItAndCtrlZTakesItBack)
{
    QVSceneNode* follower = named("Follower");
    QVSceneNode* leader = named("Leader");
    ASSERT_TRUE(follower && leader);
    QVAlignToBehavior* align = alignOf(follower);
    ASSERT_NE(align, nullptr);
    QVChanTransformNodeRef& source = align->getSourceChannel();
    ASSERT_EQ(source.getObjectID(), leader->getObjectID());
    // The behaviour starts without an object; the drop gives it one.
    source.setObjectID(0);

    QVInspectorModule* inspector = inspect(follower, QVInspectorModule::kBehaviorsTab);
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(inspector->currentTabController(), nullptr);
    QVChanSceneNodeRefController* row = rowFor(*inspector, &source);
    ASSERT_NE(row, nullptr) << "the behaviour's object row is on the page";
    ASSERT_NE(row->_pTarget, nullptr);
    ASSERT_NE(row->_pTarget->window(), nullptr) << "the well is in the window";
    const QPoint wellAt = at(*row->_pTarget, row->_pTarget->bounds());

    auto* list = dynamic_cast<QVLayerListModule*>(controller->mainLayerAudioContainerModule()->tabbedModuleAtIndex(0));
    ASSERT_NE(list, nullptr);
    QVLayerListOutlineView* outline = list->outlineView();
    long leaderRow = -1;
    for (long r = 0; r < outline->numberOfRows(); ++r)
        if (static_cast<QVLayerNodeWrapper*>(outline->itemAtRow(r))->nodeName().toUTF8() == "Leader")
            leaderRow = r;
    ASSERT_GE(leaderRow, 0);
    const ui::Rect cell = outline->convertRectToWindow(
        outline->frameOfCellAtColumn(outline->columnWithIdentifier("Name"), leaderRow));
    const QPoint from(static_cast<int>(cell.minX() + 40), static_cast<int>(cell.minY() + cell.height() / 2) + top);

    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    // Inside the toolkit's drag loop: the drop, then the loop ends.
    bool entered = false, started = false;
    const ToolkitDrag made = dragWithToolkit(widget, from, wellAt);
    started = made.started;
    entered = made.entered;
    settle();
    EXPECT_TRUE(started) << "the row's drag ran as the toolkit's drag";
    EXPECT_TRUE(entered) << "the well takes the layer";
    EXPECT_EQ(source.getObjectID(), leader->getObjectID()) << "the dropped layer is the behaviour's object";
    shot("align-well-dropped.png");
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    ctrlZ();
    EXPECT_EQ(source.getObjectID(), 0u) << "Ctrl+Z takes the link back";
}

// An align-to behaviour added to the red picture layer of
// samples/render/layers2d.plxn, aligning it to the green one: its object
// well shows the green layer's picture.
class AlignWellOnPicturesWindowTest : public AlignWellWindowTest {
protected:
    std::string projectFile() const override { return "samples/render/layers2d.plxn"; }
};

// The behaviour's object shown in its well: a QTest drag of the picture out
// of the well empties the well while the picture is outside it and shows
// it again when it comes back; let go outside, the object is unlinked in
// one undo step, a puff shows where it was let go, and Ctrl+Z links it
// again.
TEST_F(AlignWellOnPicturesWindowTest, ThePictureDraggedOutOfTheWellUnlinksTheObjectWithAPuffAndCtrlZLinksItAgain)
{
    QVSceneNode* follower = scene->getNode(10013); // layers2d-red.png
    QVSceneNode* leader = scene->getNode(10011);   // layers2d-green.png
    ASSERT_TRUE(follower && leader);
    auto* align = dynamic_cast<QVAlignToBehavior*>(app.createBehavior(
        KWUUID{0xEECB322Eu, 0xD23242D8u, 0xAE51F337u, 0x65574DBDu}, KWString("Align To"), 0));
    ASSERT_NE(align, nullptr);
    follower->addBehavior(align, nullptr);
    align->getRootChannel()->setTimeExtent(follower->getRootChannel()->getTimeExtent(), true);
    QVChanTransformNodeRef& source = align->getSourceChannel();
    source.setObjectID(leader->getObjectID());
    document->getDocument()->postNotification(0x80008);
    ASSERT_TRUE(source.getAllowsDelete());
    QVInspectorModule* inspector = inspect(follower, QVInspectorModule::kBehaviorsTab);
    ASSERT_NE(inspector, nullptr);
    QVChanSceneNodeRefController* row = rowFor(*inspector, &source);
    ASSERT_NE(row, nullptr);
    QVSceneNodeDragTarget* well = row->_pTarget.get();
    ASSERT_NE(well, nullptr);
    ASSERT_NE(well->window(), nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    settle();
    ASSERT_EQ(well->renderNode(), dynamic_cast<QVRenderNode*>(leader)) << "the well shows the object";
    ASSERT_FALSE(well->image().isNull()) << "with its picture";
    EXPECT_EQ(well->draggingSourceOperationMaskForLocal(true), ui::kDragOperationDelete);
    EXPECT_EQ(well->draggingSourceOperationMaskForLocal(false), ui::kDragOperationNone);
    shot("align-well-picture.png");

    const QPoint wellAt = at(*well, well->bounds());
    // Left of the well, over the row's label.
    const QPoint outside = wellAt - QPoint(static_cast<int>(well->bounds().width()) + 60, 0);
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    HKClearRecordedPoofs();
    bool clearedOutside = false, shownBack = false, linkedWhileDragging = false;
    const ToolkitDrag made = dragWithToolkit(widget, wellAt, outside, [&] {
        QDrag* drag = widget->findChild<QDrag*>();
        if (!drag)
            return;
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(outside, actions, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        clearedOutside = well->renderNode() == nullptr;
        QDragMoveEvent back(wellAt, actions, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &back);
        shownBack = well->renderNode() == dynamic_cast<QVRenderNode*>(leader);
        linkedWhileDragging = source.getObjectID() == leader->getObjectID();
    });
    settle();
    EXPECT_TRUE(made.started) << "the picture's drag ran as the toolkit's drag";
    EXPECT_TRUE(clearedOutside) << "the well is empty while the picture is outside it";
    EXPECT_TRUE(shownBack) << "and shows the object again when it comes back";
    EXPECT_TRUE(linkedWhileDragging) << "the link holds until the picture is let go";
    EXPECT_EQ(source.getObjectID(), 0u) << "let go outside: unlinked";
    EXPECT_EQ(well->renderNode(), nullptr);
    const std::vector<HKPoofRecord> puffs = HKRecordedPoofs();
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_EQ(puffs[0].view, well);
    const ui::Point expected = well->convertFromWindow(ui::Point{double(outside.x()), double(outside.y() - top)});
    EXPECT_NEAR(puffs[0].x, expected.x, 1.0);
    EXPECT_NEAR(puffs[0].y, expected.y, 1.0);
    shot("align-well-dragged-out.png");
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    ctrlZ();
    EXPECT_EQ(source.getObjectID(), leader->getObjectID()) << "Ctrl+Z links the object again";
}

// The same well's picture dragged straight from over the well out of the
// application's windows: the toolkit tells the window the pointer left it
// and the drag ends over the desktop, the last place the well heard in its
// window being inside it. The object is unlinked in one undo step, with one
// puff where the picture was let go, and Ctrl+Z links it again.
TEST_F(AlignWellOnPicturesWindowTest, ThePictureLetGoOverTheDesktopUnlinksTheObjectWithAPuffThere)
{
    QVSceneNode* follower = scene->getNode(10013); // layers2d-red.png
    QVSceneNode* leader = scene->getNode(10011);   // layers2d-green.png
    ASSERT_TRUE(follower && leader);
    auto* align = dynamic_cast<QVAlignToBehavior*>(app.createBehavior(
        KWUUID{0xEECB322Eu, 0xD23242D8u, 0xAE51F337u, 0x65574DBDu}, KWString("Align To"), 0));
    ASSERT_NE(align, nullptr);
    follower->addBehavior(align, nullptr);
    align->getRootChannel()->setTimeExtent(follower->getRootChannel()->getTimeExtent(), true);
    QVChanTransformNodeRef& source = align->getSourceChannel();
    source.setObjectID(leader->getObjectID());
    document->getDocument()->postNotification(0x80008);
    QVInspectorModule* inspector = inspect(follower, QVInspectorModule::kBehaviorsTab);
    ASSERT_NE(inspector, nullptr);
    QVChanSceneNodeRefController* row = rowFor(*inspector, &source);
    ASSERT_NE(row, nullptr);
    QVSceneNodeDragTarget* well = row->_pTarget.get();
    ASSERT_NE(well, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    settle();
    ASSERT_EQ(well->renderNode(), dynamic_cast<QVRenderNode*>(leader)) << "the well shows the object";

    // A point of the screen that no window of the application covers.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint desktop = screen.bottomRight() - QPoint(8, 8);
    ASSERT_EQ(QApplication::topLevelAt(desktop), nullptr) << "the desktop is bare there";
    const QPoint pointerBefore = QCursor::pos();
    const QPoint wellAt = at(*well, well->bounds());
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    HKClearRecordedPoofs();
    bool started = false, shownOverWell = false, emptiedOverDesktop = false, linkedWhileDragging = false;
    auto live = std::make_shared<bool>(true);
    std::function<void()> deliver;
    deliver = [&, live] {
        if (!*live)
            return;
        QDrag* drag = widget->findChild<QDrag*>();
        if (!drag) {
            QTimer::singleShot(0, deliver);
            return;
        }
        started = true;
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(wellAt, actions, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        shownOverWell = well->renderNode() == dynamic_cast<QVRenderNode*>(leader);
        // Out over the desktop: the window hears the pointer leave.
        QCursor::setPos(desktop);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(widget, &leave);
        emptiedOverDesktop = well->renderNode() == nullptr;
        linkedWhileDragging = source.getObjectID() == leader->getObjectID();
        // Let go there: nothing takes it.
        QDrag::cancel();
    };
    QTimer::singleShot(0, deliver);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, wellAt);
    for (int dx : {6, 14, 30}) {
        const QPoint p = wellAt + QPoint(dx, 2);
        QMouseEvent moved(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &moved);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, wellAt + QPoint(30, 2));
    *live = false;
    settle();
    QCursor::setPos(pointerBefore); // the pointer where the later cases had it
    ASSERT_TRUE(started) << "the picture's drag ran as the toolkit's drag";
    EXPECT_TRUE(shownOverWell) << "over the well the picture is shown";
    EXPECT_TRUE(emptiedOverDesktop) << "over the desktop it is outside the well";
    EXPECT_TRUE(linkedWhileDragging) << "the link holds until the picture is let go";
    EXPECT_EQ(source.getObjectID(), 0u) << "let go over the desktop: unlinked";
    EXPECT_EQ(well->renderNode(), nullptr);
    const std::vector<HKPoofRecord> puffs = HKRecordedPoofs();
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_EQ(puffs[0].view, well);
    const ui::Rect& frame = well->window()->frame();
    const ui::Point expected =
        well->convertFromWindow(ui::Point{desktop.x() - frame.minX(), desktop.y() - frame.minY()});
    EXPECT_NEAR(puffs[0].x, expected.x, 1.0) << "where it was let go";
    EXPECT_NEAR(puffs[0].y, expected.y, 1.0);
    shot("align-well-let-go-over-desktop.png");
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    ctrlZ();
    EXPECT_EQ(source.getObjectID(), leader->getObjectID()) << "Ctrl+Z links it again";
}

// An image mask on the red layer of samples/render/layers2d.plxn whose source
// is the green layer: its source well on the mask's page is a moveable
// picture. Ctrl (the Command key here) held, a QTest drag of 20 pixels to
// the right moves the source's offset by 20 ÷ the picture's width × 100
// percent, as one undo step that Ctrl+Z takes back.
TEST_F(AlignWellOnPicturesWindowTest, ACommandDragOnAMasksSourceWellMovesItsOffsetInPercentInOneUndoStep)
{
    auto* red = scene->getNode(10013);   // layers2d-red.png
    auto* green = scene->getNode(10011); // layers2d-green.png
    ASSERT_TRUE(red && green);
    KWUUID maskClass;
    for (const QVFactoryRow& r : QVBuiltInFactoryRows())
        if (std::string(r.factoryName) == "QVImageMask_Factory")
            maskClass = r.classID;
    auto* mask = dynamic_cast<QVImageMask*>(app.createSceneNode(maskClass, KWString("Mask"), 0));
    ASSERT_NE(mask, nullptr);
    red->addMaskAfter(mask, nullptr);
    QVChannelImageForImageWithOptions& image = mask->getSourceChannel().getImage();
    image.setObjectID(green->getObjectID());
    ASSERT_NE(image.getOffsetChannel(), nullptr);
    document->getDocument()->postNotification(0x80008);
    QVInspectorModule* inspector = inspect(mask, QVInspectorModule::kObjectTab);
    ASSERT_NE(inspector, nullptr);
    QVChannelMoveableImageController* row = nullptr;
    {
        std::vector<QVViewController*> stack{inspector->currentTabController()};
        while (!stack.empty() && !row) {
            QVViewController* c = stack.back();
            stack.pop_back();
            if (!c)
                continue;
            if (auto* r = dynamic_cast<QVChannelMoveableImageController*>(c); r && r->getImageChannel() == &image)
                row = r;
            if (auto* folder = dynamic_cast<QVFolderGroupController*>(c); folder && folder->group())
                stack.push_back(folder->group());
            for (const auto& k : c->controllers())
                stack.push_back(k.get());
        }
    }
    ASSERT_NE(row, nullptr) << "the mask's page shows its source well";
    auto* well = dynamic_cast<QVMoveableImageDragTarget*>(row->_pTarget.get());
    ASSERT_NE(well, nullptr);
    ASSERT_NE(well->window(), nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    settle();
    shot("mask-source-well.png");
    KWRect<double> bounds(0, 0, -1, -1);
    dynamic_cast<QVRenderNode*>(green)->getBounds(&bounds, QVRenderState(scene->getCurrentTime()));
    ASSERT_GT(static_cast<int>(bounds.width), 0);
    const double width = static_cast<int>(bounds.width);
    QVChannelDouble& offsetX = image.getOffsetChannel()->getX();
    QVChannelDouble& offsetY = image.getOffsetChannel()->getY();
    const double x0 = offsetX.getValueAsDouble(kCMTimeZero), y0 = offsetY.getValueAsDouble(kCMTimeZero);
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();

    const QPoint from = at(*well, well->bounds());
    QTest::mousePress(widget, Qt::LeftButton, Qt::ControlModifier, from);
    EXPECT_TRUE(well->isMovingImage()) << "Ctrl held: the press moves the picture";
    for (int dx : {10, 20}) {
        const QPoint to = from + QPoint(dx, 0);
        QMouseEvent moved(QEvent::MouseMove, QPointF(to), QPointF(widget->mapToGlobal(to)), Qt::NoButton,
                          Qt::LeftButton, Qt::ControlModifier);
        QCoreApplication::sendEvent(widget, &moved);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::ControlModifier, from + QPoint(20, 0));
    settle();
    EXPECT_FALSE(well->isMovingImage());
    EXPECT_NEAR(offsetX.getValueAsDouble(kCMTimeZero), x0 + 20.0 / width * 100, 1e-9);
    EXPECT_NEAR(offsetY.getValueAsDouble(kCMTimeZero), y0, 1e-9);
    EXPECT_NEAR(well->offsetX(), x0 + 20.0 / width * 100, 1e-9) << "the well shows the new offset";
    shot("mask-source-well-moved.png");
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    ctrlZ();
    EXPECT_NEAR(offsetX.getValueAsDouble(kCMTimeZero), x0, 1e-9) << "Ctrl+Z takes the move back";
}

// --- The align-to behaviour's control, HUD and page -------------------------------------------

// Follower's Align To behaviour selected a second and a half in, where the
// ease is over (the behaviour fully applied): the canvas draws the
// control's one handle where Follower sits, on Leader's centre; a QTest
// drag of the handle moves the Source Offset by the pointer's way in
// Follower's X and Y as one undo step; the HUD and the inspector show the
// bundle's own panes, their alignment labels naming the objects.
class AlignControlWindowTest : public AlignWellWindowTest {
protected:
    void afterShown() override
    {
        AlignWellWindowTest::afterShown();
        app.setCurrentDoc(document->getDocument());
        follower = named("Follower");
        ASSERT_NE(follower, nullptr);
        align = alignOf(follower);
        ASSERT_NE(align, nullptr);
        scene->setCurrentTime(CMTimeMake(45, 30));
        document->getDocument()->postNotification(0x2);
    }
    void beforeClosing() override
    {
        hud.reset();
        app.setCurrentDoc(nullptr);
        AlignWellWindowTest::beforeClosing();
    }
    /// Follower and its behaviour selected, the inspector on the behaviours
    /// tab; the canvas's Align To control, or none.
    QVAlignBehaviorOSC* selectBehaviour()
    {
        if (!inspect(follower, QVInspectorModule::kBehaviorsTab))
            return nullptr;
        scene->selectObject(align, true, false);
        viewer->onScreenControlsSelectionChanged();
        redrawn();
        for (HKOnScreenControl* c : viewer->onScreenControls())
            if (auto* osc = dynamic_cast<QVAlignBehaviorOSC*>(c))
                return osc;
        return nullptr;
    }
    /// A view pixel of the canvas (y up) in the window's content (y down).
    QPointF contentPointOf(double vx, double vy) const
    {
        const double scale = viewer->backingScale();
        const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
        return QPointF(r.minX() + vx / scale, r.maxY() - vy / scale);
    }
    /// The canvas and the window drawn again.
    bool redrawn()
    {
        viewer->postRedisplay();
        for (int i = 0; i < 3; ++i)
            settle();
        return ui::qt::waitUntilDrawn(*window);
    }
    QPoint widgetPointOf(double vx, double vy) const
    {
        const QPointF p = contentPointOf(vx, vy);
        return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))) + QPoint(0, top);
    }
    void showHUD()
    {
        // The sample's two layers hold nothing: a HUD on such a scene is
        // the document's to allow.
        document->getDocument()->setHudAllowedOnEmptyScene(true);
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
    KWVector3<double> offset() const
    {
        KWVector3<double> o;
        align->getSourceOffsetChannel().getValue(scene->getCurrentTime(), o.x, o.y, o.z);
        return o;
    }

    /// Follower's place in the world now.
    KWVector3<double> followerAt() const
    {
        QVRenderState state = *viewer->renderState();
        state.setTime(scene->getCurrentTime());
        KWMatrix44Tmpl<double> m;
        dynamic_cast<QVTransformNode*>(follower)->getTransformMatrix(&m, state);
        return KWVector3<double>(m(0, 3), m(1, 3), m(2, 3));
    }

    QVSceneNode* follower = nullptr;
    QVAlignToBehavior* align = nullptr;
    std::unique_ptr<QVHUDManager> hud;
    rt::UserDefaults hudDefaults{""};
};

TEST_F(AlignControlWindowTest, TheHandleIsDrawnOnFollowerAndADragMovesTheSourceOffsetInOneUndoStep)
{
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(settleDrawn(0));
    const ui::Image before = grab();
    QVAlignBehaviorOSC* osc = selectBehaviour();
    ASSERT_NE(osc, nullptr) << "the canvas shows the Align To control";
    ASSERT_EQ(osc->handleCount(), 1u);
    // The handle at Follower's alignment point (its centre), which the
    // behaviour puts on Leader's centre, (0, 60) at this time.
    KWVector2<double> handle;
    ASSERT_TRUE(osc->handleViewPoint(1, handle));
    KWMatrix44Tmpl<double> W;
    viewer->getWorldToView(W);
    const KWVector3<double> leaderCentre = W.transform(KWVector3<double>(0, 60, 0));
    EXPECT_NEAR(handle.x, leaderCentre.x, 0.5);
    EXPECT_NEAR(handle.y, leaderCentre.y, 0.5);
    const KWRect<double> bounds = viewer->availableBounds();
    ASSERT_TRUE(handle.x > bounds.x + 60 && handle.x < bounds.x + bounds.width - 60 &&
                handle.y > bounds.y + 30 && handle.y < bounds.y + bounds.height - 30)
        << "the handle at " << handle.x << ", " << handle.y << " is on the canvas";
    ASSERT_TRUE(redrawn());
    const ui::Image drawn = grab();
    shot("align-control.png");
    // The handle's image (an 11-point disc with a cross) changes the pixels
    // around the point, and little elsewhere.
    const QPointF c = contentPointOf(handle.x, handle.y);
    int changed = 0;
    for (int y = int(c.y()) - 6; y <= int(c.y()) + 6; ++y)
        for (int x = int(c.x()) - 6; x <= int(c.x()) + 6; ++x) {
            const unsigned char* p = before.row(y) + 4 * x;
            const unsigned char* q = drawn.row(y) + 4 * x;
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 36;
        }
    EXPECT_GT(changed, 40) << "the handle is drawn at its point";

    // Pressed on the handle and dragged 40 points right and 20 up, with
    // Ctrl (the Command key) held so that no snap moves the pointer.
    const KWVector3<double> was = offset();
    const KWVector3<double> wasAt = followerAt();
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const QPoint from = widgetPointOf(handle.x, handle.y);
    const QPoint to = from + QPoint(40, -20);
    QMouseEvent hover(QEvent::MouseMove, QPointF(from), QPointF(widget->mapToGlobal(from)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &hover);
    settle();
    QTest::mousePress(widget, Qt::LeftButton, Qt::ControlModifier, from);
    EXPECT_EQ(osc->getActivePart(), 1) << "the handle is pressed";
    EXPECT_TRUE(osc->isMoving());
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::ControlModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    redrawn();
    shot("align-control-pressed.png");
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::ControlModifier, to);
    redrawn();
    shot("align-control-dragged.png");
    EXPECT_FALSE(osc->isMoving());
    // The handle stays under the pointer (the offset is what puts Follower's
    // alignment point there), the offset having grown along X and Y.
    KWVector2<double> dropped;
    ASSERT_TRUE(osc->handleViewPoint(1, dropped));
    const QPoint under = widgetPointOf(dropped.x, dropped.y);
    EXPECT_LE(std::abs(under.x() - to.x()), 1) << "the handle follows the pointer";
    EXPECT_LE(std::abs(under.y() - to.y()), 1);
    const KWVector3<double> now = offset();
    EXPECT_GT(now.x - was.x, 30) << "right";
    EXPECT_GT(now.y - was.y, 10) << "up";
    EXPECT_GT(followerAt().x, wasAt.x) << "Follower moved with it";
    EXPECT_DOUBLE_EQ(now.z, was.z) << "Z is not touched";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step: " << undo.undoActionName();
    ctrlZ();
    EXPECT_NEAR(offset().x, was.x, 1e-9) << "Ctrl+Z puts the offset back";
    EXPECT_NEAR(offset().y, was.y, 1e-9);
}

// Without Ctrl the canvas's snaps take the pointer: with guides through the
// whole film pixel next to the handle and snapping on, a drag that ends three
// points off puts the handle on the guides' crossing; the same drag with
// Ctrl held leaves it where the pointer is.
TEST_F(AlignControlWindowTest, WithoutCtrlTheGuidesSnapTheHandleBeforeTheOffsetIsSolved)
{
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(settleDrawn(0));
    QVAlignBehaviorOSC* osc = selectBehaviour();
    ASSERT_NE(osc, nullptr) << "the canvas shows the Align To control";
    QVViewerState* state = viewer->getViewerState();
    ASSERT_NE(state, nullptr);
    state->setSnapping(true);
    state->setOSCOptions(state->getOSCOptions() | 0x10u); // overlays shown
    KWMatrix44Tmpl<double> worldToFilm, filmToView;
    viewer->getWorldToFilm(worldToFilm);
    viewer->getFilmToView(filmToView);
    // The handle starts on Leader's centre, (0, 60) in the world.
    const KWVector3<double> start = worldToFilm.transform(KWVector3<double>(0, 60, 0));
    const double gx = std::floor(start.x) + 2, gy = std::floor(start.y) - 1;
    scene->getGuides().insert(QVGuide(static_cast<float>(gx), true));
    scene->getGuides().insert(QVGuide(static_cast<float>(gy), false));
    const KWVector3<double> crossing = filmToView.transform(KWVector3<double>(gx, gy, 0));

    auto drag = [&](Qt::KeyboardModifiers modifiers) {
        KWVector2<double> handle;
        EXPECT_TRUE(osc->handleViewPoint(1, handle));
        const QPoint from = widgetPointOf(handle.x, handle.y);
        const QPoint to = widgetPointOf(crossing.x, crossing.y) + QPoint(3, -2);
        QMouseEvent hover(QEvent::MouseMove, QPointF(from), QPointF(widget->mapToGlobal(from)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &hover);
        settle();
        QTest::mousePress(widget, Qt::LeftButton, modifiers, from);
        EXPECT_EQ(osc->getActivePart(), 1) << "the handle is pressed";
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(widget->mapToGlobal(to)), Qt::NoButton,
                         Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(widget, &move);
        QTest::mouseRelease(widget, Qt::LeftButton, modifiers, to);
        redrawn();
        KWVector2<double> dropped;
        EXPECT_TRUE(osc->handleViewPoint(1, dropped));
        return dropped;
    };
    const KWVector2<double> snapped = drag(Qt::NoModifier);
    // Within half a view pixel (the pointer ends three points, at least three
    // view pixels, away; the handle's own path rounds to the film pixel).
    EXPECT_NEAR(snapped.x, crossing.x, 0.5) << "the vertical guide took the pointer";
    EXPECT_NEAR(snapped.y, crossing.y, 0.5) << "the horizontal guide took the pointer";
    const KWVector2<double> free = drag(Qt::ControlModifier);
    const double scale = viewer->backingScale();
    EXPECT_NEAR(free.x, crossing.x + 3 * scale, 1.01 * scale) << "with Ctrl no guide holds the pointer";
    EXPECT_NEAR(free.y, crossing.y + 2 * scale, 1.01 * scale);
}

// A drag that reaches the control with no handle pressed moves nothing and
// still tells the canvas of a change (the document hears 4).
TEST_F(AlignControlWindowTest, ADragWithoutAnActiveHandleChangesNothingAndStillNotifies)
{
    ASSERT_NE(viewer, nullptr);
    QVAlignBehaviorOSC* osc = selectBehaviour();
    ASSERT_NE(osc, nullptr) << "the canvas shows the Align To control";
    const KWVector3<double> was = offset();
    struct Seen : QVCPPObserver {
        unsigned all = 0;
        void notify(unsigned f) override { all |= f; }
    } seen;
    settle();
    document->getDocument()->addCPPObserver(&seen, 0);
    KWVector2<double> handle;
    ASSERT_TRUE(osc->handleViewPoint(1, handle));
    const QPointF p = contentPointOf(handle.x + 40, handle.y + 20);
    ui::Event e;
    e.type = ui::EventType::leftMouseDragged;
    e.locationInWindow = ui::Point{p.x(), p.y()};
    osc->mouseDragged(e);
    settle();
    document->getDocument()->removeCPPObserver(&seen);
    EXPECT_EQ(seen.all & 0x4u, 0x4u) << "the change delta reached the document";
    const KWVector3<double> now = offset();
    EXPECT_EQ(now.x, was.x) << "no handle, no offset change";
    EXPECT_EQ(now.y, was.y);
    EXPECT_EQ(now.z, was.z);
}

TEST_F(AlignControlWindowTest, TheHUDAndTheInspectorShowTheAlignPanesWithTheObjectsNamed)
{
    ASSERT_NE(viewer, nullptr);
    showHUD();
    ASSERT_NE(selectBehaviour(), nullptr);
    // The behaviour alone selected, as a click on its row leaves it.
    scene->selectObject(align, false, false);
    document->getDocument()->postNotification(0x20);
    loop.runUntilIdle();
    loop.advance(1.0);
    redrawn();
    auto* alignHUD = dynamic_cast<QVAlignBehaviorHUDController*>(hud->currentController());
    ASSERT_NE(alignHUD, nullptr) << "the behaviour's own HUD, not "
                                 << (hud->currentController() ? hud->currentController()->moduleClassName() : "none");
    ASSERT_NE(alignHUD->viewController(), nullptr);
    const std::string target = align->getTargetAlignmentChannel().getName().toUTF8() + " \"Follower\"";
    const std::string source = align->getSourceAlignmentChannel().getName().toUTF8() + " \"Leader\"";
    auto labelOf = [](QVViewController& root, QVChannelBase& channel) {
        QVChanLabelController* label = qvalignlabels::labelControllerOf(root, &channel);
        return label ? label->labelTextForChannel(label->channel()).toUTF8() : std::string("(no label)");
    };
    EXPECT_EQ(labelOf(*alignHUD->viewController(), align->getTargetAlignmentChannel()), target);
    EXPECT_EQ(labelOf(*alignHUD->viewController(), align->getSourceAlignmentChannel()), source);
    // In the HUD the label column is as wide as the longer name needs: each
    // label's text is shown whole (its frame holds its text, no tool tip),
    // left of its pop-up.
    auto shownWhole = [](QVViewController& root, QVChannelBase& channel) {
        QVChanLabelController* label = qvalignlabels::labelControllerOf(root, &channel);
        if (!label || !label->labelText())
            return std::string("no label text");
        QVLabelText& text = *label->labelText();
        const ui::Rect at = text.convertRectToWindow(text.bounds());
        if (text.frame().width() + 0.5 < text.fittingSize(1e9).width)
            return text.stringValue() + ": cut at " + std::to_string(text.frame().width()) + " of " +
                   std::to_string(text.fittingSize(1e9).width);
        if (!text.toolTip().empty())
            return text.stringValue() + ": a tool tip though whole";
        auto* row = dynamic_cast<QVChanEnumController*>(root.getControllerForChan(&channel));
        if (!row || !row->popUp())
            return text.stringValue() + ": no pop-up";
        const ui::Rect popUp = row->popUp()->convertRectToWindow(row->popUp()->bounds());
        if (at.maxX() > popUp.minX() + 0.5)
            return text.stringValue() + ": runs under its pop-up (" + std::to_string(at.maxX()) + " > " +
                   std::to_string(popUp.minX()) + ")";
        return std::string("whole");
    };
    EXPECT_EQ(shownWhole(*alignHUD->viewController(), align->getTargetAlignmentChannel()), "whole");
    EXPECT_EQ(shownWhole(*alignHUD->viewController(), align->getSourceAlignmentChannel()), "whole");
    EXPECT_GT(alignHUD->labelColumnWidth(), QVAutoHUDController::defaultLabelWidth()) << "widened for the names";
    QVPanelWrapper* panel = hud->currentPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel));
    const ui::Image shown = ui::qt::grabWindow(*panel);
    ASSERT_FALSE(shown.isNull());
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(shown, std::string(dir) + "/align-hud.png");

    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector->currentTabController(), nullptr);
    auto* page = find<QVAlignBehaviorInspectorController>(*inspector->currentTabController());
    ASSERT_NE(page, nullptr) << "the inspector shows the bundle's Align To page";
    ASSERT_NE(page->view(), nullptr);
    EXPECT_NE(page->view()->window(), nullptr) << "in the window";
    EXPECT_EQ(labelOf(*page, align->getTargetAlignmentChannel()), target);
    EXPECT_EQ(labelOf(*page, align->getSourceAlignmentChannel()), source);
    // The pane's label column is the pane's: a name cut there is whole in
    // its label's tool tip.
    auto tipOf = [](QVViewController& root, QVChannelBase& channel) {
        QVChanLabelController* label = qvalignlabels::labelControllerOf(root, &channel);
        return label && label->labelText() ? label->labelText()->toolTip() : std::string("(no label)");
    };
    EXPECT_EQ(tipOf(*page, align->getTargetAlignmentChannel()), target);
    EXPECT_EQ(tipOf(*page, align->getSourceAlignmentChannel()), source);
    shot("align-panes.png");
}


// The behaviour's object well in the HUD, a window of its own beside the
// project window: a QTest drag of the well's picture carried over the
// project window, at the numbers of the well's own middle, is outside the
// well there (the well is emptied); back over the well it shows the object
// again and, let go there, the link is kept.
TEST_F(AlignControlWindowTest, TheHUDsWellDraggedOverTheProjectWindowIsOutsideItThere)
{
    ASSERT_NE(viewer, nullptr);
    showHUD();
    ASSERT_NE(selectBehaviour(), nullptr);
    scene->selectObject(align, false, false);
    document->getDocument()->postNotification(0x20);
    loop.runUntilIdle();
    loop.advance(1.0);
    redrawn();
    auto* alignHUD = dynamic_cast<QVAlignBehaviorHUDController*>(hud->currentController());
    ASSERT_NE(alignHUD, nullptr);
    QVChanSceneNodeRefController* row = rowFor(alignHUD->viewController(), &align->getSourceChannel());
    ASSERT_NE(row, nullptr) << "the HUD shows the object well";
    QVSceneNodeDragTarget* well = row->_pTarget.get();
    ASSERT_NE(well, nullptr);
    QVPanelWrapper* panel = hud->currentPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(well->window(), static_cast<ui::Window*>(panel)) << "the well is in the HUD's window";
    ASSERT_NE(well->window(), window.get());
    QVSceneNode* leader = named("Leader");
    ASSERT_NE(leader, nullptr);
    ASSERT_EQ(align->getSourceChannel().getObjectID(), leader->getObjectID());
    ASSERT_EQ(well->renderNode(), dynamic_cast<QVRenderNode*>(leader)) << "the well shows the object";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*panel));

    QWidget* hudWidget = ui::qt::widgetOf(*panel);
    ASSERT_NE(hudWidget, nullptr);
    // The HUD has no menu bar: its widget's points are its content's.
    const QPoint wellAt = centreOf(*well, well->bounds());
    bool emptiedOverProject = false;
    const ToolkitDrag made = dragWithToolkit(hudWidget, wellAt, wellAt, [&] {
        QDrag* drag = hudWidget->findChild<QDrag*>();
        if (!drag)
            return;
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        // The same content point, in the project window (below its menu bar).
        QDragEnterEvent enter(wellAt + QPoint(0, top), actions, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        emptiedOverProject = well->renderNode() == nullptr;
    });
    settle();
    EXPECT_TRUE(made.started) << "the picture's drag ran as the toolkit's drag";
    EXPECT_TRUE(emptiedOverProject) << "over the project window the picture is outside the well";
    EXPECT_EQ(well->renderNode(), dynamic_cast<QVRenderNode*>(leader)) << "back over the well it shows again";
    EXPECT_EQ(align->getSourceChannel().getObjectID(), leader->getObjectID()) << "let go on the well: still linked";
}

// The target alignment pop-up of the Align To page, opened with a QTest
// click: the opened menu shows a picture beside each alignment point of the
// layer (ten of them; the separators and the trailing items have none), and
// the pictures are taken away again when the menu closes.
TEST_F(AlignControlWindowTest, TheAlignmentPopUpShowsItsPicturesInTheOpenedMenu)
{
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(selectBehaviour(), nullptr);
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector->currentTabController(), nullptr);
    auto* page = find<QVAlignBehaviorInspectorController>(*inspector->currentTabController());
    ASSERT_NE(page, nullptr) << "the inspector shows the Align To page";
    auto* row = dynamic_cast<QVAlignBehaviorEnumController*>(
        page->getControllerForChan(&align->getTargetAlignmentChannel()));
    ASSERT_NE(row, nullptr) << "the target alignment has the pictured pop-up";
    WGPopUpButton* popUp = row->popUp();
    ASSERT_NE(popUp, nullptr);
    ASSERT_EQ(popUp->window(), window.get()) << "the pop-up is in the window";
    ASSERT_FALSE(popUp->isHiddenOrHasHiddenAncestor());
    int pictures = 0;
    for (const std::string& name : row->imageNames())
        if (name != "-")
            ++pictures;
    ASSERT_EQ(pictures, 10) << "the points of a layer";

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*popUp, popUp->bounds()));
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the alignment points pop up";
    int withIcon = 0;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && !a->icon().isNull()) {
            ++withIcon;
            EXPECT_FALSE(a->text().isEmpty()) << "the picture stands beside the point's name";
        }
    EXPECT_EQ(withIcon, pictures) << "each point shows its picture in the opened menu";
    shot("align-target-menu.png");
    menu->hide();
    settle();
    ASSERT_NE(popUp->menu(), nullptr);
    for (const auto& item : popUp->menu()->items())
        EXPECT_EQ(item->image(), nullptr) << item->title() << ": no picture once the menu is closed";
}

// --- The motion-path page ---------------------------------------------------------------------

class MotionPathPageWindowTest : public BehaviourWellsWindowTest {
protected:
    std::string projectFile() const override { return "samples/behaviours/motion-path.plxn"; }
};

TEST_F(MotionPathPageWindowTest, TheShapePopUpSwitchesThePathAndTheCanvasFollows)
{
    QVSceneNode* dot = named("Dot");
    ASSERT_NE(dot, nullptr);
    QVMotionPathBehavior* path = nullptr;
    for (QVBehavior* b : dot->getBehaviors())
        if (auto* m = dynamic_cast<QVMotionPathBehavior*>(b))
            path = m;
    ASSERT_NE(path, nullptr);
    ASSERT_NE(viewer, nullptr);
    // A second in, where the shapes part.
    scene->setCurrentTime(CMTimeMake(1, 1));
    document->getDocument()->postNotification(0x2);
    QVInspectorModule* inspector = inspect(dot, QVInspectorModule::kBehaviorsTab);
    ASSERT_TRUE(settleDrawn(0)) << "the canvas shows the dot";
    ASSERT_NE(inspector, nullptr);
    auto* page = find<QVMotionPathBehaviorInspectorController>(*inspector->currentTabController());
    ASSERT_NE(page, nullptr) << "the motion path's own page";
    auto* shapeRow = dynamic_cast<QVChanEnumController*>(page->getControllerForChan(&path->getPathShapeChannel()));
    ASSERT_NE(shapeRow, nullptr);
    ASSERT_NE(shapeRow->popUp()->window(), nullptr);
    const int before = path->getPathShapeChannel().getValueAsInt(kCMTimeZero);
    KWVector3<double> wasAt;
    dynamic_cast<QVTransformNode*>(dot)->getTranslation(&wasAt, scene->getCurrentTime());
    shot("motion-path-page.png");
    // The closed spline's page: its path type row stands in the window; the
    // rows of the circle, the rectangle and the wave are hidden.
    const auto shown = [&](QVViewControllerGroup& on, QVChannelBase& channel) {
        QVViewController* row = on.getControllerForChan(&channel);
        return row && row->view() && row->view()->window() == window.get() &&
               !row->view()->isHiddenOrHasHiddenAncestor();
    };
    EXPECT_TRUE(shown(*page, path->getPathTypeChannel()));
    EXPECT_FALSE(shown(*page, path->getCircleRadiusChannel())) << "the circle's radius";
    EXPECT_FALSE(shown(*page, path->getRectSizeChannel())) << "the rectangle's size";
    EXPECT_FALSE(shown(*page, path->getWaveEndChannel())) << "the wave's end point";
    EXPECT_FALSE(shown(*page, path->getWaveAmplitudeChannel())) << "the wave's amplitude";
    // Its points' list shows one row per key of the closed path.
    QVVerticesController* points = page->verticesController();
    ASSERT_NE(points, nullptr);
    ASSERT_NE(points->view(), nullptr);
    EXPECT_FALSE(points->view()->isHiddenOrHasHiddenAncestor()) << "the closed spline's points";
    ASSERT_NE(points->rows(), nullptr);
    EXPECT_EQ(points->rows()->controllers().size(), path->getPositionChannel()->getX().getNumberOfKeyframes());

    // A click pops the shapes up; the circle (after the closed spline) is
    // chosen from them.
    ASSERT_EQ(before, 1);
    const std::shared_ptr<ui::Menu> shapes = shapeRow->popUp()->menu();
    ASSERT_NE(shapes, nullptr);
    ASSERT_GT(shapes->items().size(), 2u);
    const QString circle = QString::fromStdString(shapes->items()[2]->title());
    const std::uint64_t frames = framesShown;
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*shapeRow->popUp(), shapeRow->popUp()->bounds()));
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the shapes pop up";
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == circle)
            chosen = a;
    ASSERT_NE(chosen, nullptr) << circle.toStdString();
    chosen->trigger();
    menu->hide();
    settle();
    EXPECT_TRUE(settleDrawn(frames)) << "the canvas draws the new path";
    EXPECT_EQ(path->getPathShapeChannel().getValueAsInt(kCMTimeZero), 2) << "the path is a circle now";
    shot("motion-path-circle.png");
    // The dot the canvas draws now sits on the circle (the sample's dot has
    // no picture of its own, and the path's onscreen line is another
    // control's: the place the canvas evaluates is what follows).
    KWVector3<double> nowAt;
    dynamic_cast<QVTransformNode*>(dot)->getTranslation(&nowAt, scene->getCurrentTime());
    EXPECT_GT(std::hypot(nowAt.x - wasAt.x, nowAt.y - wasAt.y), 1.0) << "the dot follows the new path";
    auto* page2 = find<QVMotionPathBehaviorInspectorController>(*inspector->currentTabController());
    ASSERT_NE(page2, nullptr) << "the page is there after the inspector rebuilt it";
    auto* row2 = dynamic_cast<QVChanEnumController*>(page2->getControllerForChan(&path->getPathShapeChannel()));
    ASSERT_NE(row2, nullptr);
    EXPECT_EQ(row2->popUp()->indexOfSelectedItem(), 2) << "the pop-up shows the circle";
    EXPECT_TRUE(shown(*page2, path->getCircleRadiusChannel())) << "the circle's radius";
    EXPECT_TRUE(shown(*page2, path->getOffsetChannel()));
    EXPECT_FALSE(shown(*page2, path->getPathTypeChannel())) << "a circle has no path type";
    EXPECT_FALSE(shown(*page2, path->getRectSizeChannel()));
}

// --- An image layer's Media folder and its media well --------------------------------------

/// The folder row named `name` at the top level of a pane, or null.
QVChanFolderController* topFolder(QVViewController& pane, const char* name)
{
    for (const auto& c : pane.controllers())
        if (auto* folder = dynamic_cast<QVChanFolderController*>(c.get()))
            if (folder->channel() && folder->channel()->getName() == KWString(name))
                return folder;
    return nullptr;
}

/// Whether `view` is on screen from its top to its bottom: shown, its left
/// edge, top and bottom inside the frame of every view that holds it (each
/// clips what it holds to its frame), up to the window. (Every row of the
/// pane runs on under the overlay scroller at the right.)
bool drawnWhole(const ui::View& view)
{
    const ui::Rect r = view.convertRectToWindow(view.bounds());
    if (r.height() <= 0 || r.width() <= 0)
        return false;
    for (const ui::View* v = &view; v; v = v->superview()) {
        const ui::Rect holder = v->convertRectToWindow(v->bounds());
        if (v->isHidden() || r.minX() < holder.minX() - 0.5 || r.minX() >= holder.maxX() ||
            r.minY() < holder.minY() - 0.5 || r.maxY() > holder.maxY() + 0.5)
            return false;
    }
    return true;
}

/// Pixels of `r` (window points) of a grab lighter than the inspector's
/// dark ground: text, the well's frame and picture, the button's arrows.
int lightPixels(const ui::Image& grab, const ui::Rect& r)
{
    int light = 0;
    const int y1 = std::min(grab.pixelHeight(), static_cast<int>(r.maxY()));
    const int x1 = std::min(grab.pixelWidth(), static_cast<int>(r.maxX()));
    for (int y = std::max(0, static_cast<int>(r.minY())); y < y1; ++y)
        for (int x = std::max(0, static_cast<int>(r.minX())); x < x1; ++x) {
            const std::uint8_t* p = grab.row(y) + 4 * x;
            light += (p[0] > 140 || p[1] > 140 || p[2] > 140) ? 1 : 0;
        }
    return light;
}

TEST_F(BehaviourWellsWindowTest, AClickOnTheMediaFoldersTriangleShowsItsWellRowInThePane)
{
    QVInspectorModule* inspector = inspect(scene->getNode(10009), QVInspectorModule::kPropertiesTab);
    ASSERT_NE(inspector, nullptr);
    auto* pane = dynamic_cast<QVAutoInspectorController*>(inspector->currentTabController());
    ASSERT_NE(pane, nullptr);
    QVChanFolderController* media = topFolder(*pane, "Media");
    ASSERT_NE(media, nullptr) << "the still's Media folder";
    // Closed to begin with, its heading scrolled into view.
    media->collapse(true);
    pane->scrollToChannel(media->channel());
    settle();
    auto* heading = dynamic_cast<QVFolderLabelController*>(media->heading());
    ASSERT_NE(heading, nullptr);
    WGButton* triangle = heading->disclosureButton();
    ASSERT_NE(triangle, nullptr);
    ASSERT_TRUE(drawnWhole(*triangle)) << "the triangle is on screen";
    ui::View* document = pane->scrollView()->documentView();
    ASSERT_NE(document, nullptr);
    const double closedHeight = document->frame().height();
    const ui::Rect scrollFrame = pane->scrollView()->frame();

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*triangle, triangle->bounds()));
    settle();
    ASSERT_FALSE(media->isCollapsed()) << "the click opened the folder";
    auto* well = find<QVChanObjectRefWithPickerController>(*media);
    ASSERT_NE(well, nullptr) << "the media well row";
    ASSERT_NE(well->view(), nullptr);
    EXPECT_NEAR(document->frame().height() - closedHeight, media->group()->view()->frame().height(), 0.5)
        << "the pane's document grows by the folder's rows";
    EXPECT_EQ(pane->scrollView()->frame(), scrollFrame) << "the scroll view keeps its place";
    pane->scrollToChannel(well->channel());
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    EXPECT_TRUE(drawnWhole(*well->view())) << "the row lies inside the pane";
    const ui::Image opened = grab();
    shot("media-folder-open.png");
    const ui::Rect row = well->view()->convertRectToWindow(well->view()->bounds());
    EXPECT_GT(lightPixels(opened, row), 40) << "the row is drawn: its label and well";
}

/// samples/render/layers2d: five image layers, each with its own picture.
class MediaWellWindowTest : public BehaviourWellsWindowTest {
protected:
    std::string projectFile() const override { return "samples/render/layers2d.plxn"; }
    /// Pixels of the canvas that differ by more than 12/255 in a channel.
    int changedCanvasPixels(const ui::Image& a, const ui::Image& b) const
    {
        const ui::Rect v = viewer->convertRectToWindow(viewer->bounds());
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
};

TEST_F(MediaWellWindowTest, ChoosingOtherFootageInTheMediaWellsMenuChangesTheCanvasAndCtrlZBringsItBack)
{
    // The red layer, on top of the others.
    auto* red = dynamic_cast<QVImageElement*>(scene->getNode(10013));
    ASSERT_NE(red, nullptr);
    QVFootage* before = red->getFootage();
    ASSERT_NE(before, nullptr);
    QVFootage* blue = nullptr;
    for (QVSceneNode* node : *scene)
        if (auto* f = dynamic_cast<QVFootage*>(node); f && f->getName() == KWString("layers2d-blue.png"))
            blue = f;
    ASSERT_NE(blue, nullptr);
    QVInspectorModule* inspector = inspect(red, QVInspectorModule::kPropertiesTab);
    // Every module hears of the selection (the canvas draws the layer's
    // handles).
    document->getDocument()->postNotification(0x20);
    ASSERT_TRUE(settleDrawn(0)) << "the canvas shows the layers";
    ASSERT_NE(inspector, nullptr);
    auto* pane = dynamic_cast<QVAutoInspectorController*>(inspector->currentTabController());
    ASSERT_NE(pane, nullptr);
    QVChanFolderController* media = topFolder(*pane, "Media");
    ASSERT_NE(media, nullptr);
    if (media->isCollapsed()) {
        pane->scrollToChannel(media->channel());
        settle();
        WGButton* triangle = dynamic_cast<QVFolderLabelController*>(media->heading())->disclosureButton();
        ASSERT_TRUE(drawnWhole(*triangle));
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*triangle, triangle->bounds()));
        settle();
    }
    ASSERT_FALSE(media->isCollapsed());
    auto* well = find<QVChanObjectRefWithPickerController>(*media);
    ASSERT_NE(well, nullptr);
    pane->scrollToChannel(well->channel());
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    ASSERT_TRUE(drawnWhole(*well->view())) << "the media well row is on screen";
    ASSERT_TRUE(settleDrawn(0));
    WGPopUpButton* pullDown = well->_pPopUp.get();
    ASSERT_NE(pullDown, nullptr);
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const ui::Image first = grab();
    shot("media-well-before.png");

    // The pull-down pops the media up; the blue picture is chosen.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*pullDown, pullDown->bounds()));
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the media menu pops up";
    const std::shared_ptr<ui::Menu>& shown = pullDown->menu();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(static_cast<std::size_t>(menu->actions().size()), shown->items().size());
    QAction* pick = nullptr;
    for (int i = 0; i < menu->actions().size(); ++i)
        if (shown->items()[static_cast<std::size_t>(i)]->tag() == static_cast<long>(blue->getRootChannel()->getID()))
            pick = menu->actions()[i];
    ASSERT_NE(pick, nullptr) << "the blue picture is offered";
    shot("media-well-menu.png");
    const std::uint64_t frames = framesShown;
    pick->trigger();
    menu->hide();
    settle();
    EXPECT_TRUE(settleDrawn(frames)) << "the canvas draws again";
    EXPECT_EQ(red->getFootage(), blue) << "the layer shows the chosen footage";
    EXPECT_EQ(red->getFootageChannel().getObjectID(), blue->getRootChannel()->getID());
    const ui::Image chosen = grab();
    shot("media-well-chosen.png");
    EXPECT_GT(changedCanvasPixels(first, chosen), 300) << "the blue picture stands in the red one's place";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";

    // Ctrl+Z in the project window: the red picture again.
    const std::uint64_t chosenFrames = framesShown;
    ctrlZ();
    EXPECT_TRUE(settleDrawn(chosenFrames));
    EXPECT_EQ(red->getFootage(), before);
    EXPECT_EQ(red->getFootageChannel().getObjectID(), before->getRootChannel()->getID());
    const ui::Image undone = grab();
    shot("media-well-undone.png");
    EXPECT_EQ(changedCanvasPixels(first, undone), 0) << "the first picture is back";
}

} // namespace behaviourwellswindow_test

