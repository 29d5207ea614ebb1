// The layers list of samples/hello in the project window, in a real Qt
// window under the tests' own X server: the toolkit's clicks select layers
// in the scene (Shift extends, Command toggles), a selection made in the
// scene highlights its row, typing in the search field filters the rows, a
// name edited in place is saved and undone, and the enable box hides a
// layer on the canvas while an Alt-click solos it.

#include "HelloWindowFixture.h"
#include "../../Talvex/Document/DocumentTestSupport.h"
#include "support/GoldenImage.h"
#include "support/XvfbServer.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLayerListCells.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineLayerList.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Vantrix/VxAnimCamera.h>
#include <paneline/QVUIComponents.h>

#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui-qt/QtBackend.h>
#include <ui-offscreen/Offscreen.h>

#include <QtTest/QTest>
#include <QtWidgets/QMenuBar>
#include <ui/Application.h>
#include <ui/Window.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Behaviors/QVBehavior.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <Talvex/UI/QVMainMenu.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui/DragSession.h>
#include <cstdio>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace layerslistwindow_test {

class LayersListWindowTest : public uitest::HelloWindowFixture {
protected:
    void SetUp() override
    {
        HelloWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        list = dynamic_cast<QVLayerListModule*>(controller->mainLayerAudioContainerModule()->tabbedModuleAtIndex(0));
        ASSERT_NE(list, nullptr);
        outline = list->outlineView();
    }

    /// The first row named `name` at or after `from`.
    long rowNamed(const std::string& name, long from = 0) const
    {
        for (long r = from; r < outline->numberOfRows(); ++r)
            if (row(r)->nodeName().toUTF8() == name)
                return r;
        return -1;
    }
    QVLayerNodeWrapper* row(long r) const { return static_cast<QVLayerNodeWrapper*>(outline->itemAtRow(r)); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (long r = 0; r < outline->numberOfRows(); ++r)
            out.push_back(row(r)->nodeName().toUTF8());
        return out;
    }
    /// Clicks the middle of a row's name, through the toolkit.
    void clickRow(long r, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const ui::Rect cell = outline->frameOfCellAtColumn(outline->columnWithIdentifier("Name"), r);
        const ui::Rect w = outline->convertRectToWindow(cell);
        QTest::mouseClick(widget, Qt::LeftButton, modifiers,
                          QPoint(static_cast<int>(w.minX() + 40), static_cast<int>(w.minY() + w.height() / 2)));
        loop.runUntilIdle();
    }
    bool selected(long r) const { return row(r)->objectManipulator()->isSelected(); }

    /// The list writes its filters and zoom into the preferences: a scratch
    /// store keeps them to the test.
    doctest::ScratchPreferences preferences;
    QVLayerListModule* list = nullptr;
    QVLayerListOutlineView* outline = nullptr;
};

TEST_F(LayersListWindowTest, ClicksSelectLayersInTheSceneShiftExtendsCommandToggles)
{
    const long title = rowNamed("Title");
    const long first = rowNamed("hello.png");
    const long shapes = rowNamed("Shapes");
    ASSERT_GE(title, 0);
    ASSERT_EQ(first, title + 1);
    ASSERT_EQ(shapes, first + 1);

    clickRow(first);
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{first}));
    EXPECT_TRUE(selected(first));
    EXPECT_FALSE(selected(title));

    clickRow(title, Qt::ShiftModifier);
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{title, first}));
    EXPECT_TRUE(selected(title));
    EXPECT_TRUE(selected(first));

    // Command is the Control key of the toolkit.
    clickRow(shapes, Qt::ControlModifier);
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{title, first, shapes}));
    clickRow(first, Qt::ControlModifier);
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{title, shapes}));
    EXPECT_FALSE(selected(first));
    EXPECT_TRUE(selected(shapes));
}

TEST_F(LayersListWindowTest, CopyPasteAndDeleteThroughTheResponderChainChangeTheList)
{
    const long title = rowNamed("Title");
    ASSERT_GE(title, 0);
    clickRow(title);
    ASSERT_TRUE(selected(title));
    const std::size_t rootsBefore = scene->getRootNodes().size();
    const std::vector<std::string> rowsBefore = names();

    // The window's commands are answered by the document's key responder
    // whatever view has the keyboard.
    EXPECT_TRUE(application->targetForAction("copy:") != nullptr);
    ASSERT_TRUE(application->sendAction("copy:", nullptr, nullptr));
    loop.runUntilIdle();
    EXPECT_EQ(names(), rowsBefore) << "copy changes nothing";
    EXPECT_EQ(rowNamed("Title copy"), -1);

    ASSERT_TRUE(application->sendAction("paste:", nullptr, nullptr));
    loop.runUntilIdle();
    QVObjectManipulator* copy = nullptr;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (*it && (*it)->getName() == KWString("Title copy"))
            copy = *it;
    ASSERT_NE(copy, nullptr) << "the paste put a copy into the scene";
    EXPECT_NE(copy->getInstanceID(), 10001u);
    EXPECT_EQ(scene->getRootNodes().size(), rootsBefore) << "into the selected layer, not beside it";
    const long pasted = rowNamed("Title copy");
    ASSERT_GE(pasted, 0) << "the layers list shows the copy";
    EXPECT_TRUE(selected(pasted)) << "a single pasted object is selected";

    // Delete takes the selected copy away again.
    ASSERT_TRUE(application->sendAction("delete:", nullptr, nullptr));
    loop.runUntilIdle();
    EXPECT_EQ(rowNamed("Title copy"), -1);
    bool gone = true;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        gone = gone && !(*it && (*it)->getName() == KWString("Title copy"));
    EXPECT_TRUE(gone);
    EXPECT_EQ(names(), rowsBefore);
}

TEST_F(LayersListWindowTest, ASelectionMadeInTheSceneHighlightsItsRow)
{
    const long camera = rowNamed("Camera");
    ASSERT_GE(camera, 0);
    // What a click on the canvas does: the scene selects the object and the
    // document posts its selection change.
    scene->clearSelection();
    scene->selectObject(row(camera)->objectManipulator(), false, false);
    document->getDocument()->postNotification(kQVNotifyObjectChange);
    loop.runUntilIdle();
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{camera}));
    // The row is drawn highlighted on the screen.
    QCoreApplication::processEvents();
    const QImage grab = widget->grab().toImage();
    const ui::Rect r = outline->convertRectToWindow(outline->rectOfRow(camera));
    const QColor c = grab.pixelColor(2, static_cast<int>(r.minY()) + 2);
    EXPECT_NEAR(c.red(), 51, 3);
    EXPECT_NEAR(c.green(), 102, 3);
    EXPECT_NEAR(c.blue(), 191, 3);
}

TEST_F(LayersListWindowTest, TypingInTheSearchFieldFiltersTheRowsAndClearingRestoresThem)
{
    const std::vector<std::string> all = names();
    ASSERT_GT(all.size(), 4u);
    // The search button brings the search bar up with the field taking the
    // keyboard.
    WGSegmentedControl* contents = list->contentsControl();
    ASSERT_FALSE(list->isSearchBarShown());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*contents, contents->rectForSegment(0)));
    loop.runUntilIdle();
    ASSERT_TRUE(list->isSearchBarShown());
    WGSearchField* field = list->searchField();
    ASSERT_EQ(window->firstResponder(), field);
    QTest::keyClicks(widget, "cam");
    loop.runUntilIdle();
    EXPECT_EQ(field->stringValue(), "cam");
    EXPECT_EQ(names(), (std::vector<std::string>{"Camera"}));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(widget, Qt::Key_Backspace);
    loop.runUntilIdle();
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_EQ(names(), all);
    // A second click puts the bar away.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*contents, contents->rectForSegment(0)));
    loop.runUntilIdle();
    EXPECT_FALSE(list->isSearchBarShown());
    EXPECT_NE(window->firstResponder(), field);
}

TEST_F(LayersListWindowTest, AClickOnTheBehavioursFilterHidesTheBehaviourRows)
{
    // hello's own behaviours are internal: one visible behaviour on the
    // first image layer.
    const long first = rowNamed("hello.png");
    ASSERT_GE(first, 0);
    KWUUID shape;
    for (const QVFactoryRow& r : QVBuiltInFactoryRows())
        if (std::string(r.factoryName) == "QVShapeBehavior_Factory")
            shape = r.classID;
    QVBehavior* spin = app.createBehavior(shape, KWString("Spin"), 0);
    ASSERT_NE(spin, nullptr);
    dynamic_cast<QVSceneNode*>(row(first)->objectManipulator())->addBehavior(spin, nullptr);
    document->getDocument()->postNotification(kQVNotifySceneChange);
    loop.runUntilIdle();
    ASSERT_EQ(rowNamed("Spin"), first + 1);

    WGSegmentedControl* filters = list->filterSegmentedControl();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*filters, filters->rectForSegment(1)));
    loop.runUntilIdle();
    EXPECT_FALSE(filters->isSelectedForSegment(1));
    EXPECT_EQ(rowNamed("Spin"), -1);
    EXPECT_EQ(rowNamed("Shapes"), first + 1);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*filters, filters->rectForSegment(1)));
    loop.runUntilIdle();
    EXPECT_EQ(rowNamed("Spin"), first + 1);
}

TEST_F(LayersListWindowTest, AltClicksSoloEachClickedLayerAndAHeaderClickEndsANameEdit)
{
    const long background = rowNamed("Background");
    const long title = rowNamed("Title");
    ASSERT_GE(background, 0);
    ASSERT_GE(title, 0);
    auto showBox = [&](long r) {
        return centreOf(*outline, outline->frameOfCellAtColumn(outline->columnWithIdentifier("Show"), r));
    };
    auto shotPath = [](const char* name) {
        const char* dir = std::getenv("PLEXA_WINDOW_SHOTS");
        return std::string(dir ? dir : "/tmp") + "/" + name;
    };
    // Alt (the Option key) on one box, then on another: both are solo.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::AltModifier, showBox(title));
    loop.runUntilIdle();
    EXPECT_TRUE(row(title)->getSoloState());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::AltModifier, showBox(background));
    loop.runUntilIdle();
    EXPECT_TRUE(row(background)->getSoloState());
    EXPECT_TRUE(row(title)->getSoloState()) << "the first stays solo";
    EXPECT_TRUE(row(title)->isEnabled());
    EXPECT_TRUE(row(background)->isEnabled());
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    ui::offscreen::writePNG(ui::qt::grabWindow(*window), shotPath("layers-two-solos.png"));
    // Alt again on the title: its solo goes, the background's stays.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::AltModifier, showBox(title));
    loop.runUntilIdle();
    EXPECT_FALSE(row(title)->getSoloState());
    EXPECT_TRUE(row(background)->getSoloState());
    // Alt-Shift on any box clears every solo.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, showBox(title));
    loop.runUntilIdle();
    EXPECT_FALSE(row(title)->getSoloState());
    EXPECT_FALSE(row(background)->getSoloState());

    // A name being typed is committed when the header is clicked.
    const ui::Rect name = outline->frameOfCellAtColumn(outline->columnWithIdentifier("Name"), title);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier,
                       centreOf(*outline, ui::Rect(name.minX() + 30, name.minY(), 20, name.height())));
    loop.runUntilIdle();
    ASSERT_TRUE(outline->isEditingName());
    QTest::keyClick(widget, Qt::Key_Backspace);
    QTest::keyClicks(widget, "Logo");
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    ui::offscreen::writePNG(ui::qt::grabWindow(*window), shotPath("layers-name-before-header-click.png"));
    ui::View& header = *outline->headerView();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(header, header.bounds()));
    loop.runUntilIdle();
    EXPECT_FALSE(outline->isEditingName());
    EXPECT_GE(rowNamed("Logo"), 0) << "the typed name was committed";
    EXPECT_EQ(rowNamed("Title"), -1);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    ui::offscreen::writePNG(ui::qt::grabWindow(*window), shotPath("layers-name-after-header-click.png"));
}

TEST_F(LayersListWindowTest, AClickOnAGroupsOrderedBoxMakesIt3DCtrlZMakesIt2DAndReadersHearItsRowsByName)
{
    // The menu bar (Edit ▸ Undo for Ctrl+Z) sits above the content.
    application->setMainMenu(QVMakeMainMenu());
    ui::qt::processEvents();
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    const int top = bar ? bar->sizeHint().height() : 0;
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    long group = -1;
    for (long r = 0; r < outline->numberOfRows() && group < 0; ++r)
        if (row(r)->has3DFlag())
            group = r;
    ASSERT_GE(group, 0) << "the sample has a group";
    const std::string name = row(group)->nodeName().toUTF8();
    ASSERT_FALSE(row(group)->is3DEnabled());
    const long orderedColumn = outline->columnWithIdentifier("LayerOrdered");
    ASSERT_GE(orderedColumn, 0);
    const QPoint box = centreOf(*outline, outline->frameOfCellAtColumn(orderedColumn, group)) + QPoint(0, top);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, box);
    settleToolkit(loop);
    EXPECT_TRUE(row(group)->is3DEnabled()) << name;
    EXPECT_EQ(document->undoManager()->undoActionName(), QVLocalizedString("Undo 3D Group State Change").toUTF8());
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const char* dir = std::getenv("PLEXA_WINDOW_SHOTS");
    ui::offscreen::writePNG(ui::qt::grabWindow(*window),
                            std::string(dir ? dir : "/tmp") + "/layers-ordered-box-3d.png");
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleToolkit(loop);
    settleToolkit(loop);
    EXPECT_FALSE(row(group)->is3DEnabled()) << "Ctrl+Z undoes the click";

    // As when a reader runs: the point of the box reaches the group's row
    // and its cell there, which reads as the group's name, nothing selected.
    QAccessible::setActive(true);
    struct Inactive {
        ~Inactive() { QAccessible::setActive(false); }
    } inactive;
    const QPoint global = widget->mapToGlobal(box);
    std::vector<QAccessibleInterface*> chain{QAccessible::queryAccessibleInterface(widget)};
    while (chain.back() && chain.size() < 40)
        if (QAccessibleInterface* next = chain.back()->childAt(global.x(), global.y()))
            chain.push_back(next);
        else
            break;
    ASSERT_GE(chain.size(), 4u);
    QAccessibleInterface* cell = chain.back();
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), name);
    QAccessibleInterface* rowElement = chain[chain.size() - 2];
    EXPECT_EQ(rowElement->role(), QAccessible::Row);
    EXPECT_EQ(rowElement->text(QAccessible::Name).toStdString(), name);
    EXPECT_EQ(cell->parent(), rowElement);
    EXPECT_EQ(chain[chain.size() - 3]->role(), QAccessible::Tree);
    EXPECT_EQ(chain[chain.size() - 3]->indexOfChild(rowElement), group);
    const ui::Rect r = outline->convertRectToWindow(outline->frameOfCellAtColumn(orderedColumn, group));
    EXPECT_EQ(cell->rect().size(), QSize(static_cast<int>(std::lround(r.width())), static_cast<int>(std::lround(r.height()))));
    EXPECT_TRUE(cell->rect().contains(global));
    QAccessibleTextInterface* text = cell->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), static_cast<int>(QString::fromStdString(name).size()));
    EXPECT_EQ(text->text(0, text->characterCount()).toStdString(), name);
    EXPECT_EQ(text->selectionCount(), 0);
}

TEST_F(LayersListWindowTest, AClickOnTheOrderedBoxOfOneOfTwoSelectedGroupsMakesBoth3DAndCtrlZBoth2D)
{
    // A second group: the sample's group copied and pasted.
    long title = rowNamed("Title");
    ASSERT_GE(title, 0);
    ASSERT_TRUE(row(title)->has3DFlag());
    clickRow(title);
    ASSERT_TRUE(selected(title));
    ASSERT_TRUE(application->sendAction("copy:", nullptr, nullptr));
    loop.runUntilIdle();
    ASSERT_TRUE(application->sendAction("paste:", nullptr, nullptr));
    loop.runUntilIdle();
    const long copy = rowNamed("Title copy");
    ASSERT_GE(copy, 0) << ::testing::PrintToString(names());
    title = rowNamed("Title");
    ASSERT_TRUE(row(copy)->has3DFlag());
    ASSERT_TRUE(selected(copy));
    // Both selected with Ctrl-clicks on the names.
    clickRow(title, Qt::ControlModifier);
    ASSERT_EQ(outline->selectedRowIndexes(), (std::set<long>{title, copy}));
    ASSERT_FALSE(row(title)->is3DEnabled());
    ASSERT_FALSE(row(copy)->is3DEnabled());

    // The menu bar (Edit ▸ Undo for Ctrl+Z) comes above the content.
    application->setMainMenu(QVMakeMainMenu());
    ui::qt::processEvents();
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    const int top = bar ? bar->sizeHint().height() : 0;
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));

    // The click on the copy's box: both groups 3D, both still selected.
    const long orderedColumn = outline->columnWithIdentifier("LayerOrdered");
    ASSERT_GE(orderedColumn, 0);
    const QPoint box = centreOf(*outline, outline->frameOfCellAtColumn(orderedColumn, copy)) + QPoint(0, top);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, box);
    settleToolkit(loop);
    EXPECT_TRUE(row(rowNamed("Title"))->is3DEnabled());
    EXPECT_TRUE(row(rowNamed("Title copy"))->is3DEnabled());
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{rowNamed("Title"), rowNamed("Title copy")}));
    EXPECT_EQ(document->undoManager()->undoActionName(), QVLocalizedString("Undo 3D Group State Change").toUTF8());
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const char* dir = std::getenv("PLEXA_WINDOW_SHOTS");
    ui::offscreen::writePNG(ui::qt::grabWindow(*window),
                            std::string(dir ? dir : "/tmp") + "/layers-ordered-box-two-groups-3d.png");

    // One Ctrl+Z: both 2D again.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleToolkit(loop);
    settleToolkit(loop);
    EXPECT_FALSE(row(rowNamed("Title"))->is3DEnabled());
    EXPECT_FALSE(row(rowNamed("Title copy"))->is3DEnabled());
}

TEST_F(LayersListWindowTest, TheZoomSliderAndItsLargestRowControlMakeTheRowsTaller)
{
    const long title = rowNamed("Title");
    ASSERT_EQ(outline->rectOfRow(title).height(), 37);
    WGSlider* slider = list->zoomSlider();
    // A click on the slider's middle: factor 2, rows of 40 points.
    const ui::Rect track(slider->xForValue(2) - 0.5, 0, 1, slider->bounds().height());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*slider, track));
    loop.runUntilIdle();
    EXPECT_NEAR(list->zoomFactor(), 2.0, 0.02);
    EXPECT_EQ(outline->rectOfRow(title).height(), 41);
    WGSegmentedControl* largest = list->zoomMaxButton();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*largest, largest->bounds()));
    loop.runUntilIdle();
    EXPECT_EQ(list->zoomFactor(), 3.0);
    EXPECT_EQ(outline->rectOfRow(title).height(), 61);
    // On the screen: the row's divider is drawn at its new bottom.
    QCoreApplication::processEvents();
    const QImage grab = widget->grab().toImage();
    const ui::Rect r = outline->convertRectToWindow(outline->rectOfRow(title));
    EXPECT_NE(grab.pixelColor(40, static_cast<int>(r.maxY()) - 1), grab.pixelColor(40, static_cast<int>(r.maxY()) - 10))
        << "a divider at the bottom of the 60-point row";
    WGSegmentedControl* smallest = list->zoomMinButton();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*smallest, smallest->bounds()));
    loop.runUntilIdle();
    EXPECT_EQ(outline->rectOfRow(title).height(), 21);
}

// ---------------------------------------------------------------------------
// The list and the canvas together: the viewer draws, the edit tool is the
// canvas's tool.

class LayersListCanvasTest : public LayersListWindowTest {
protected:
    void SetUp() override
    {
        LayersListWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        canvas = controller->mainCanvasModule();
        ASSERT_NE(canvas, nullptr);
        viewer = canvas->activeView();
        ASSERT_NE(viewer, nullptr);
        viewer->setFrameDisplayedHook([this](const CMTime&) { ++framesShown; });
        // No rulers, guides or zones over the frame: the canvas shows the
        // scene's pictures and the selection's controls alone.
        viewer->setOverlayOption(2, false); // rulers
        viewer->setOverlayOption(4, false); // guides
        viewer->zoomToOneHundred();
        ASSERT_TRUE(canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true));
        scene->clearSelection();
        document->getDocument()->postNotification(kQVNotifyObjectChange);
        ASSERT_TRUE(settleDrawn());
    }
    void TearDown() override
    {
        if (viewer)
            viewer->setFrameDisplayedHook({});
        HelloWindowFixture::TearDown();
    }
    /// Runs the render queue, the main loop and the toolkit until the viewer
    /// has shown its first frame, then until the window is drawn (a
    /// selection redraws the canvas's controls over the frame it has).
    bool settleDrawn()
    {
        for (int i = 0; i < 100 && (i < 3 || framesShown == 0); ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        loop.runUntilIdle();
        return framesShown > 0 && ui::qt::waitUntilDrawn(*window);
    }
    /// The image element of the row named `name` (the first such row).
    QVElement* elementOfRow(const std::string& name, long from = 0) const
    {
        const long r = rowNamed(name, from);
        return r < 0 ? nullptr : dynamic_cast<QVElement*>(row(r)->objectManipulator());
    }
    /// Where a film point lands in the window's pixels, through the viewer's
    /// film-to-view transform (view pixels run up from the bottom).
    QPoint windowPixelOfFilm(double x, double y) const
    {
        const ui::Rect v = viewer->convertRectToWindow(viewer->bounds());
        const double scale = viewer->backingScale();
        const KWVector2<float> p = viewer->filmToViewCoords(KWVector2<float>(static_cast<float>(x), static_cast<float>(y)));
        return QPoint(static_cast<int>(std::lround(v.minX() + p.x / scale)),
                      static_cast<int>(std::lround(v.maxY() - p.y / scale)));
    }
    /// The element's corners and edge middles in film space (its bounds
    /// through its own transform), in the window's pixels.
    std::vector<QPoint> outlinePoints(QVElement& element) const
    {
        QVRenderState* state = viewer->renderState();
        KWMatrix44Tmpl<double> t;
        element.getTransformMatrix(&t, *state);
        KWRect<double> b(0, 0, -1, -1);
        element.getBounds(&b, *state);
        std::vector<QPoint> out;
        for (const double fx : {0.0, 0.5, 1.0})
            for (const double fy : {0.0, 0.5, 1.0}) {
                if (fx == 0.5 && fy == 0.5)
                    continue;
                const double x = b.x + fx * b.width, y = b.y + fy * b.height;
                const double w = t(3, 0) * x + t(3, 1) * y + t(3, 3);
                out.push_back(windowPixelOfFilm((t(0, 0) * x + t(0, 1) * y + t(0, 3)) / w,
                                                (t(1, 0) * x + t(1, 1) * y + t(1, 3)) / w));
            }
        return out;
    }
    static bool white(const ui::Image& image, int x, int y)
    {
        const std::uint8_t* p = image.row(y) + 4 * x;
        return p[0] >= 230 && p[1] >= 230 && p[2] >= 230;
    }
    /// Whether the outline's white is within one pixel of p in `after`, on
    /// a pixel that was not white in `before`.
    static bool outlineNear(const ui::Image& before, const ui::Image& after, const QPoint& p)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (white(after, p.x() + dx, p.y() + dy) && !white(before, p.x() + dx, p.y() + dy))
                    return true;
        return false;
    }
    QPoint windowCentreOf(QVElement& element) const
    {
        const std::vector<QPoint> p = outlinePoints(element);
        return QPoint((p.front().x() + p.back().x()) / 2, (p.front().y() + p.back().y()) / 2);
    }

    /// Waits for the viewer's change of camera to end (the transition runs
    /// on the wall clock; a generous bound of rounds), then for the frame
    /// shown after it and the window drawn.
    bool waitForCamera()
    {
        auto animating = [&] {
            const QVViewerState* state = viewer->getViewerState();
            return state && dynamic_cast<VxAnimCamera*>(state->getCurrentCamera().get()) != nullptr;
        };
        for (int i = 0; i < 3000 && animating(); ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
            QTest::qWait(10);
        }
        if (animating())
            return false;
        const std::uint64_t ended = framesShown;
        for (int i = 0; i < 300 && framesShown == ended; ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
            QTest::qWait(10);
        }
        return settleDrawn();
    }

    QVCanvasModule* canvas = nullptr;
    QVGLViewer* viewer = nullptr;
    std::uint64_t framesShown = 0;
};

TEST_F(LayersListCanvasTest, AClickOnALayerRowDrawsItsSelectionOutlineAtItsCornersOnTheCanvas)
{
    const long first = rowNamed("hello.png");
    const long second = rowNamed("hello.png", first + 1);
    ASSERT_GE(second, 0);
    QVElement* title = elementOfRow("hello.png");
    QVElement* background = elementOfRow("hello.png", first + 1);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(background, nullptr);
    const ui::Image before = ui::qt::grabWindow(*window);
    for (const QPoint& p : outlinePoints(*title))
        EXPECT_FALSE(outlineNear(before, before, p));

    clickRow(first);
    ASSERT_TRUE(title->isSelected());
    ASSERT_TRUE(settleDrawn());
    const ui::Image after = ui::qt::grabWindow(*window);
    for (const QPoint& p : outlinePoints(*title))
        EXPECT_TRUE(outlineNear(before, after, p)) << "no outline within a pixel of " << p.x() << ", " << p.y();
    // Only the transform control: the picture inside is as it was away from
    // its handles (the anchor point's sits at the centre), and the other
    // layer, not selected, has none.
    const QPoint c = windowCentreOf(*title) + QPoint(20, 12);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(after.row(c.y())[4 * c.x() + ch], before.row(c.y())[4 * c.x() + ch], 2);
    for (const QPoint& p : outlinePoints(*background))
        EXPECT_FALSE(outlineNear(before, after, p)) << p.x() << ", " << p.y();

    // Selecting the other row moves the outline there.
    clickRow(second);
    ASSERT_TRUE(settleDrawn());
    const ui::Image moved = ui::qt::grabWindow(*window);
    for (const QPoint& p : outlinePoints(*background))
        EXPECT_TRUE(outlineNear(before, moved, p)) << p.x() << ", " << p.y();
    for (const QPoint& p : outlinePoints(*title))
        EXPECT_FALSE(outlineNear(before, moved, p)) << p.x() << ", " << p.y();
}

TEST_F(LayersListCanvasTest, AClickOnTheCanvasSelectsTheLayerAndHighlightsItsRow)
{
    const long first = rowNamed("hello.png");
    const long second = rowNamed("hello.png", first + 1);
    QVElement* background = elementOfRow("hello.png", first + 1);
    ASSERT_NE(background, nullptr);
    ASSERT_TRUE(outline->selectedRowIndexes().empty());

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, windowCentreOf(*background));
    ASSERT_TRUE(settleDrawn());
    EXPECT_TRUE(background->isSelected());
    EXPECT_EQ(outline->selectedRowIndexes(), (std::set<long>{second}));
    QCoreApplication::processEvents();
    const QImage grab = widget->grab().toImage();
    const ui::Rect r = outline->convertRectToWindow(outline->rectOfRow(second));
    const QColor c = grab.pixelColor(2, static_cast<int>(r.minY()) + 2);
    EXPECT_NEAR(c.red(), 51, 3);
    EXPECT_NEAR(c.green(), 102, 3);
    EXPECT_NEAR(c.blue(), 191, 3);
    const ui::Rect other = outline->convertRectToWindow(outline->rectOfRow(first));
    EXPECT_NE(grab.pixelColor(2, static_cast<int>(other.minY()) + 2), c) << "the other row is not highlighted";
}

// The isolate button of a selected layer's row: the active viewer looks
// through that layer alone (an animated change of camera, waited for to its
// end), so the canvas shows that one picture on the frame's colour; a
// second click returns to the camera before and the canvas is as it was.
TEST_F(LayersListCanvasTest, TheIsolateButtonShowsTheLayerAloneOnTheCanvasAndASecondClickBringsTheRestBack)
{
    const long first = rowNamed("hello.png");
    QVElement* title = elementOfRow("hello.png");
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(title->canIsolateInViewer()) << "hello has a camera: its layers can be isolated";
    // The 3D overlays (which the sample's camera shows) off: the canvas
    // holds only the pictures.
    viewer->getViewerState()->setOverlayOptions(viewer->getViewerState()->getOverlayOptions() & ~0x8000u);
    viewer->postRedisplay();
    ASSERT_TRUE(settleDrawn());
    const ui::Image before = ui::qt::grabWindow(*window);
    clickRow(first);
    ASSERT_TRUE(settleDrawn());

    // The name cell set up for the row: where its isolate button is.
    const long name = outline->columnWithIdentifier("Name");
    auto isolateButton = [&] {
        EXPECT_EQ(outline->preparedCellAtColumn(name, first), list->nameCell());
        return list->nameCell()->isolateRect(outline->frameOfCellAtColumn(name, first));
    };
    ui::Rect iso = isolateButton();
    ASSERT_FALSE(iso.isEmpty()) << "a selected layer that can be isolated shows the button";
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*outline, iso));
    loop.runUntilIdle();
    EXPECT_EQ(viewer->getIsolatedIncludeAnimating(), title);
    ASSERT_TRUE(waitForCamera());
    EXPECT_EQ(viewer->getIsolatedNode(), title);
    EXPECT_TRUE(list->wrapObject(title)->isInActiveView());
    // Without the selection's outline, the canvas holds the frame's colour and one
    // picture: a filled square whose corners have the picture's colours
    // (blue, magenta, green).
    scene->clearSelection();
    document->getDocument()->postNotification(kQVNotifyObjectChange);
    ASSERT_TRUE(settleDrawn());
    const ui::Image alone = ui::qt::grabWindow(*window);
    const ui::Rect v = viewer->convertRectToWindow(viewer->bounds());
    const std::uint8_t* background = alone.row(static_cast<int>(v.minY()) + 3) + 4 * (static_cast<int>(v.minX()) + 3);
    int count = 0, minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
    for (int y = static_cast<int>(v.minY()); y < static_cast<int>(v.maxY()); ++y)
        for (int x = static_cast<int>(v.minX()); x < static_cast<int>(v.maxX()); ++x) {
            const std::uint8_t* q = alone.row(y) + 4 * x;
            if (std::abs(q[0] - background[0]) <= 12 && std::abs(q[1] - background[1]) <= 12 &&
                std::abs(q[2] - background[2]) <= 12)
                continue;
            ++count;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    ASSERT_GT(count, 0) << "the isolated layer is shown";
    const int w = maxX - minX + 1, h = maxY - minY + 1;
    EXPECT_GE(count, 0.9 * w * h) << "one picture: " << count << " pixels in " << w << " x " << h << " at " << minX
                                  << ", " << minY;
    EXPECT_NEAR(w, h, 1);
    auto dominant = [&](int x, int y) {
        const std::uint8_t* q = alone.row(y) + 4 * x;
        return q[2] > q[0] + 40 && q[2] > q[1] + 40 ? 'b' : q[0] > q[1] + 40 ? 'r' : q[1] > q[0] + 40 ? 'g' : '?';
    };
    EXPECT_EQ(dominant(minX + 1, minY + 1), 'b');
    EXPECT_EQ(dominant(maxX - 1, minY + 1), 'r');
    EXPECT_EQ(dominant(minX + 1, maxY - 1), 'g');

    // The button stays while the layer is isolated; a second click brings
    // the scene back as it was.
    iso = isolateButton();
    ASSERT_FALSE(iso.isEmpty());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*outline, iso));
    loop.runUntilIdle();
    ASSERT_TRUE(waitForCamera());
    EXPECT_EQ(viewer->getIsolatedNode(), nullptr);
    EXPECT_FALSE(list->wrapObject(title)->isInActiveView());
    scene->clearSelection();
    document->getDocument()->postNotification(kQVNotifyObjectChange);
    ASSERT_TRUE(settleDrawn());
    const ui::Image back = ui::qt::grabWindow(*window);
    int worst = 0;
    for (int y = static_cast<int>(v.minY()); y < static_cast<int>(v.maxY()); ++y)
        for (int x = static_cast<int>(v.minX()); x < static_cast<int>(v.maxX()); ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(back.row(y)[4 * x + c] - before.row(y)[4 * x + c]));
    EXPECT_LE(worst, 2) << "the canvas is as it was before the isolation";
}

TEST_F(LayersListCanvasTest, ADoubleClickOnTheSelectedLayersPreviewIsolatesItAndASecondOneReturns)
{
    const long first = rowNamed("hello.png");
    const long second = rowNamed("hello.png", first + 1);
    QVElement* background = elementOfRow("hello.png", first + 1);
    ASSERT_NE(background, nullptr);
    const ui::Rect preview = outline->frameOfCellAtColumn(outline->columnWithIdentifier("Preview"), second);
    clickRow(second);
    ASSERT_TRUE(background->isSelected());
    ASSERT_TRUE(settleDrawn());

    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*outline, preview));
    loop.runUntilIdle();
    EXPECT_EQ(viewer->getIsolatedIncludeAnimating(), background);
    ASSERT_TRUE(waitForCamera());
    EXPECT_EQ(viewer->getIsolatedNode(), background);
    EXPECT_TRUE(background->isSelected()) << "the double click keeps the selection";

    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*outline, preview));
    loop.runUntilIdle();
    ASSERT_TRUE(waitForCamera());
    EXPECT_EQ(viewer->getIsolatedNode(), nullptr);
}

// A layer isolated in a viewer of the canvas other than the active one is in
// a view but not in the active view; with nothing isolated it is in none;
// once the layout closes that viewer it is in none again.
TEST_F(LayersListCanvasTest, ALayerIsolatedInAnotherViewerIsInAViewUntilThatViewerCloses)
{
    QVElement* title = elementOfRow("hello.png");
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(title->canIsolateInViewer());
    QVLayerNodeWrapper* row = list->wrapObject(title);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isInAnyView()) << "nothing isolated: in no view";
    EXPECT_FALSE(row->isInActiveView());

    canvas->setSubViewLayout(2);
    ASSERT_TRUE(settleDrawn());
    ASSERT_EQ(canvas->getSubViewLayout(), 2);
    std::vector<QVGLViewer*> viewers;
    for (const auto& sub : canvas->canvasView()->subviews())
        if (auto* v = dynamic_cast<QVGLViewer*>(sub.get()))
            viewers.push_back(v);
    ASSERT_EQ(viewers.size(), 2u) << "the layout shows two viewers";
    QVGLViewer* active = canvas->activeView();
    QVGLViewer* other = viewers[0] == active ? viewers[1] : viewers[0];
    ASSERT_NE(other, active);
    other->isolateObject(title, false);
    loop.runUntilIdle();
    ASSERT_EQ(other->getIsolatedIncludeAnimating(), title);
    EXPECT_TRUE(row->isInAnyView()) << "isolated in the second viewer";
    EXPECT_FALSE(row->isInActiveView()) << "the active viewer shows the whole scene";
    EXPECT_FALSE(list->wrapObject(elementOfRow("hello.png", rowNamed("hello.png") + 1))->isInAnyView())
        << "another layer is in no view";

    // One viewer again: the active one stays, the one that isolated the layer
    // is gone.
    canvas->setSubViewLayout(1);
    // The layouts make their viewers anew: the fixture follows the one shown
    // now, the one it first hooked may be gone.
    viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    viewer->setFrameDisplayedHook([this](const CMTime&) { ++framesShown; });
    ASSERT_TRUE(settleDrawn());
    ASSERT_EQ(canvas->getSubViewLayout(), 1);
    EXPECT_FALSE(row->isInAnyView()) << "the viewer that isolated the layer is closed";
    EXPECT_FALSE(row->isInActiveView());
}

// A viewer whose state names a layer as the camera it looks through (as a
// project read from a file does before the viewer has made that camera)
// shows that layer alone: the layer is in the active view and in a view;
// another layer is not, and a viewer camera type (the perspective camera)
// names no layer.
TEST_F(LayersListCanvasTest, ALayerTheActiveViewersStateLooksThroughIsInTheActiveView)
{
    QVElement* title = elementOfRow("hello.png");
    ASSERT_NE(title, nullptr);
    QVLayerNodeWrapper* row = list->wrapObject(title);
    ASSERT_NE(row, nullptr);
    QVLayerNodeWrapper* another = list->wrapObject(elementOfRow("hello.png", rowNamed("hello.png") + 1));
    ASSERT_NE(another, nullptr);
    QVGLViewer* viewer = canvas->activeView();
    ASSERT_NE(viewer, nullptr);
    QVViewerState* state = viewer->getViewerState();
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(viewer->getIsolatedIncludeAnimating(), nullptr) << "the viewer has not isolated anything";
    ASSERT_GE(row->nodeID(), 11u) << "a layer's identifier names it as a camera type";
    const QVViewCameraType before = state->getCameraType();

    state->setCameraType(row->nodeID());
    EXPECT_TRUE(row->isInActiveView()) << "the state looks through the layer";
    EXPECT_TRUE(row->isInAnyView());
    EXPECT_FALSE(another->isInActiveView());
    EXPECT_FALSE(another->isInAnyView());

    state->setCameraType(1);
    EXPECT_FALSE(row->isInActiveView()) << "the perspective camera names no layer";
    EXPECT_FALSE(row->isInAnyView());
    state->setCameraType(before);
}

/// The pixels of the viewer's rectangle that differ between two grabs by
/// more than a small tolerance.
int changedCanvasPixels(const ui::Image& a, const ui::Image& b, const ui::Rect& v)
{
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

TEST_F(LayersListCanvasTest, ADoubleClickedNameTakesTheTypedNameOnReturnAndCtrlZRestoresIt)
{
    application->setMainMenu(QVMakeMainMenu());
    const long title = rowNamed("Title");
    ASSERT_GE(title, 0);
    const ui::Rect cell = outline->convertRectToWindow(outline->frameOfCellAtColumn(outline->columnWithIdentifier("Name"), title));
    // The menu bar sits above the content.
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    const int top = bar ? bar->sizeHint().height() : 0;
    const QPoint onName(static_cast<int>(cell.minX() + 40), static_cast<int>(cell.minY() + cell.height() / 2) + top);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, onName);
    loop.runUntilIdle();
    ASSERT_TRUE(outline->isEditingName());
    // The name cell readied the field editor with the name and put it in
    // the name's place after the icon.
    EXPECT_EQ(outline->fieldEditor().stringValue(), "Title");
    const ui::Rect nameCell = outline->frameOfCellAtColumn(outline->columnWithIdentifier("Name"), title);
    EXPECT_GT(outline->editFrame().minX(), nameCell.minX());
    EXPECT_LE(outline->editFrame().maxX(), nameCell.maxX());
    EXPECT_GE(outline->editFrame().minY(), nameCell.minY());
    EXPECT_LE(outline->editFrame().maxY(), nameCell.maxY());
    QTest::keyClicks(widget, "Logo");
    loop.runUntilIdle();
    ui::qt::processEvents();
    EXPECT_EQ(outline->fieldEditor().stringValue(), "Logo");
    {
        // The typed name shows in the editor's place: light pixels of its
        // background with dark text inside.
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
        const ui::Image shot = ui::qt::grabWindow(*window);
        ASSERT_FALSE(shot.isNull());
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(shot, std::string(dir) + "/layers-name-editing.png");
        const ui::Rect field = outline->convertRectToWindow(outline->editFrame());
        const double scale = shot.scale();
        int light = 0, dark = 0;
        for (int y = static_cast<int>(field.minY() * scale) + 1; y < static_cast<int>(field.maxY() * scale) - 1; ++y)
            for (int x = static_cast<int>(field.minX() * scale) + 1; x < static_cast<int>(field.maxX() * scale) - 1;
                 ++x) {
                const std::uint8_t* p = shot.row(y) + 4 * x;
                const int level = (p[0] + p[1] + p[2]) / 3;
                light += level > 230 ? 1 : 0;
                dark += level < 90 ? 1 : 0;
            }
        EXPECT_GT(light, 100) << "the editor's background";
        EXPECT_GT(dark, 10) << "the typed text";
    }
    QTest::keyClick(widget, Qt::Key_Return);
    loop.runUntilIdle();
    ui::qt::processEvents();
    EXPECT_FALSE(outline->isEditingName());
    EXPECT_EQ(row(title)->nodeName().toUTF8(), "Logo");
    EXPECT_EQ(scene->getNode(10001)->getName().toUTF8(), "Logo");

    // The saved project says so to the command line.
    char pattern[] = "/tmp/listrename-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string saved = std::string(pattern) + "/hello.plxn";
    const KWURL url{KWString(saved)};
    ASSERT_TRUE(document->getDocument()->save(url, url));
    const std::string command = std::string("'") + PLEXA_PROGRAM + "' info '" + saved + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_NE(output.find("10001 QVLayer \"Logo\""), std::string::npos) << output;
    std::system((std::string("rm -rf '") + pattern + "'").c_str());

    // Ctrl+Z (Command+Z) takes the name back.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    loop.runUntilIdle();
    ui::qt::processEvents();
    EXPECT_EQ(scene->getNode(10001)->getName().toUTF8(), "Title");
    EXPECT_GE(rowNamed("Title"), 0);
}

TEST_F(LayersListCanvasTest, TheEnableBoxHidesALayerAndAnAltClickOnItLeavesThatLayerAlone)
{
    const long background = rowNamed("Background");
    const long title = rowNamed("Title");
    ASSERT_GE(background, 0);
    ASSERT_GE(title, 0);
    const ui::Rect v = viewer->convertRectToWindow(viewer->bounds());
    const ui::Image before = ui::qt::grabWindow(*window);
    auto showBox = [&](long r) {
        const ui::Rect cell = outline->frameOfCellAtColumn(outline->columnWithIdentifier("Show"), r);
        return centreOf(*outline, cell);
    };
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, showBox(background));
    loop.runUntilIdle();
    EXPECT_FALSE(row(background)->isEnabled());
    ASSERT_TRUE(settleDrawn());
    const ui::Image hidden = ui::qt::grabWindow(*window);
    EXPECT_GT(changedCanvasPixels(before, hidden, v), 100) << "the background is no longer drawn";
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, showBox(background));
    loop.runUntilIdle();
    EXPECT_TRUE(row(background)->isEnabled());
    ASSERT_TRUE(settleDrawn());

    // Alt (the Option key) on the title's box: the title alone is solo.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::AltModifier, showBox(title));
    loop.runUntilIdle();
    EXPECT_TRUE(row(title)->getSoloState());
    EXPECT_FALSE(row(rowNamed("Background"))->getSoloState());
    EXPECT_TRUE(row(title)->isEnabled()) << "an Alt-click does not switch the layer off";
    ASSERT_TRUE(settleDrawn());
    const ui::Image alone = ui::qt::grabWindow(*window);
    EXPECT_GT(changedCanvasPixels(before, alone, v), 100) << "only the title is drawn";
}

TEST_F(LayersListCanvasTest, ANumberTypedIntoTheOpacityCellFadesTheLayerOnReturnAndCtrlZTakesItBack)
{
    application->setMainMenu(QVMakeMainMenu());
    list->setOpacityVisibility(true);
    loop.runUntilIdle();
    ASSERT_TRUE(settleDrawn());
    const long background = rowNamed("Background");
    ASSERT_GE(background, 0);
    QVElement* element = dynamic_cast<QVElement*>(row(background)->objectManipulator());
    ASSERT_NE(element, nullptr);
    auto opacity = [&] { return element->getOpacity(scene->getCurrentTime()); };
    const ui::Rect v = viewer->convertRectToWindow(viewer->bounds());
    const ui::Image before = ui::qt::grabWindow(*window);
    const ui::Rect cell =
        outline->convertRectToWindow(outline->frameOfCellAtColumn(outline->columnWithIdentifier("Opacity"), background));
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    const int top = bar ? bar->sizeHint().height() : 0;
    // On the slider's knob (the value is 1): the first click of the double
    // click leaves the value where it is.
    const QPoint onCell(static_cast<int>(cell.maxX() - 3), static_cast<int>(cell.minY() + cell.height() / 2) + top);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, onCell);
    loop.runUntilIdle();
    ASSERT_TRUE(outline->isEditingParameter());
    const double started = opacity();
    QTest::keyClicks(widget, "0.2x5");
    EXPECT_EQ(outline->editedValue(), "0.25") << "the letter does not get in";
    QTest::keyClick(widget, Qt::Key_Return);
    loop.runUntilIdle();
    ui::qt::processEvents();
    EXPECT_FALSE(outline->isEditingParameter());
    EXPECT_NEAR(opacity(), 0.25, 1e-9);
    ASSERT_TRUE(settleDrawn());
    const ui::Image faded = ui::qt::grabWindow(*window);
    EXPECT_GT(changedCanvasPixels(before, faded, v), 100) << "the background is drawn fainter";

    // Ctrl+Z (Command+Z) gives back the value from before the edit.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    loop.runUntilIdle();
    ui::qt::processEvents();
    EXPECT_NEAR(opacity(), started, 1e-9);

    // Escape leaves the value.
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, onCell);
    loop.runUntilIdle();
    ASSERT_TRUE(outline->isEditingParameter());
    const double again = opacity();
    QTest::keyClicks(widget, "0.5");
    QTest::keyClick(widget, Qt::Key_Escape);
    loop.runUntilIdle();
    EXPECT_FALSE(outline->isEditingParameter());
    EXPECT_NEAR(opacity(), again, 1e-9);
}

// A drop on the list runs where the toolkit's drop lands (QTest cannot drive
// the toolkit's own drag loop): the rows of the bottom layer, written as a
// drag of them writes them, are dropped over the top of the top layer's
// row. The title is first moved over the background's picture: where they
// overlap the canvas then composites them the other way round, and the
// timeline's rows follow; the window is compared with its golden.
TEST_F(LayersListCanvasTest, TheBottomLayerDroppedAboveTheTopOneIsDrawnOverItAndTheTimelineFollows)
{
    application->setMainMenu(QVMakeMainMenu());
    const long background = rowNamed("Background");
    const long title = rowNamed("Title");
    ASSERT_GE(background, 0);
    ASSERT_GE(title, 0);
    ASSERT_LT(title, background) << "the title is the upper row";
    QVElement* titlePicture = elementOfRow("hello.png", title);
    QVElement* backgroundPicture = elementOfRow("hello.png", background);
    auto* titleGroup = dynamic_cast<QVTransformNode*>(row(title)->objectManipulator());
    ASSERT_NE(titlePicture, nullptr);
    ASSERT_NE(backgroundPicture, nullptr);
    ASSERT_NE(titleGroup, nullptr);
    QVTimelineModule* timeline = controller->mainTimelineModule();
    ASSERT_NE(timeline, nullptr);
    ASSERT_NE(timeline->layerCoordinator(0), nullptr);
    QVTimelineLayerList* timelineRows = timeline->layerCoordinator(0)->layerList();
    ASSERT_NE(timelineRows, nullptr);
    auto order = [](QVLayerListOutlineView& o) {
        std::vector<std::string> out;
        for (long r = 0; r < o.numberOfRows(); ++r)
            if (auto* w = dynamic_cast<QVLayerNodeWrapper*>(o.itemAtRow(r)))
                if (w->nodeName().toUTF8() == "Title" || w->nodeName().toUTF8() == "Background")
                    out.push_back(w->nodeName().toUTF8());
        return out;
    };
    EXPECT_EQ(order(*timelineRows), (std::vector<std::string>{"Title", "Background"}));
    auto pixel = [](const ui::Image& image, const QPoint& p) {
        const std::uint8_t* q = image.row(p.y()) + 4 * p.x();
        return std::array<int, 3>{q[0], q[1], q[2]};
    };
    auto near = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
        return std::abs(a[0] - b[0]) <= 3 && std::abs(a[1] - b[1]) <= 3 && std::abs(a[2] - b[2]) <= 3;
    };
    // The title moves to 30 pixels right of the background's centre (the
    // canvas shows the frame at 100 %).
    const QPoint target = windowCentreOf(*backgroundPicture) + QPoint(30, 0);
    const QPoint from = windowCentreOf(*titlePicture);
    // The window drawn again below its new menu bar first: the picture is
    // the window's as it stands now.
    ASSERT_TRUE(settleDrawn());
    const ui::Image alone = ui::qt::grabWindow(*window);
    titleGroup->offsetTranslation(target.x() - from.x(), -(target.y() - from.y()), scene->getCurrentTime());
    document->getDocument()->postNotification(kQVNotifyChangeDone);
    ASSERT_TRUE(settleDrawn());
    const QPoint probe = windowCentreOf(*titlePicture);
    EXPECT_LE(std::abs(probe.x() - target.x()), 2);
    EXPECT_LE(std::abs(probe.y() - target.y()), 2);
    const ui::Image over = ui::qt::grabWindow(*window);
    EXPECT_FALSE(near(pixel(over, probe), pixel(alone, probe))) << "the title is drawn over the background";

    rt::Pasteboard& board = rt::Pasteboard::drag();
    ASSERT_TRUE(list->writeItems({outline->itemAtRow(background)}, board, 0));
    ui::DraggingInfo info;
    info.pasteboard = &board;
    info.window = window.get();
    info.source = outline;
    info.sourceOperationMask = ui::kDragOperationEvery;
    const ui::Rect titleRow = outline->rectOfRow(title);
    info.locationInWindow = outline->convertToWindow({titleRow.minX() + 60, titleRow.minY() + 2});
    EXPECT_NE(outline->draggingEntered(info), ui::kDragOperationNone);
    EXPECT_EQ(outline->dropHighlight().row, title) << "the line above the title's row";
    EXPECT_TRUE(outline->performDragOperation(info));
    QVPasteList::SetForPasteboard(board, nullptr);
    loop.runUntilIdle();
    // Without the selection's controls: the pictures alone.
    scene->clearSelection();
    document->getDocument()->postNotification(kQVNotifyObjectChange);
    ASSERT_TRUE(settleDrawn());

    EXPECT_EQ(order(*outline), (std::vector<std::string>{"Background", "Title"}));
    EXPECT_EQ(order(*timelineRows), (std::vector<std::string>{"Background", "Title"})) << "the timeline follows";
    const ui::Image after = ui::qt::grabWindow(*window);
    // The pictures composite the other way round where they overlap: the
    // background's picture (opaque, at full opacity) hides the title below
    // it, as where the title was not over it.
    EXPECT_FALSE(near(pixel(after, probe), pixel(over, probe))) << "the background is drawn over the title";
    EXPECT_TRUE(near(pixel(after, probe), pixel(alone, probe))) << "the background's own pixel, the title below it";
    // The golden: the window left of the canvas (the layers list and the
    // timeline's rows), which a pointer left over the canvas by an earlier
    // case does not change.
    const int listWidth = static_cast<int>(viewer->convertRectToWindow(viewer->bounds()).minX());
    ASSERT_GT(listWidth, 100);
    auto bitmap = std::make_shared<KWBitmap>(listWidth, after.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < after.pixelHeight(); ++y)
        std::copy_n(after.row(y), 4 * listWidth, bitmap->getRowAddress(y));
    plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_UI_TEST_DATA_DIR "/layers-reordered-window.png"),
                                   "samples/hello's layers list and timeline rows after its background was dropped "
                                   "above its title");

    // Undo puts the rows and the picture back.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    loop.runUntilIdle();
    ASSERT_TRUE(settleDrawn());
    EXPECT_EQ(order(*outline), (std::vector<std::string>{"Title", "Background"}));
    EXPECT_TRUE(near(pixel(ui::qt::grabWindow(*window), probe), pixel(over, probe)));
}

// A row dragged with the toolkit's own drag: pressed on the background's
// name, moved until the toolkit's drag begins, and dropped on the upper edge
// of the title's row.
TEST_F(LayersListWindowTest, ARowDraggedWithTheToolkitAboveAnotherMovesThereAndCtrlZPutsItBack)
{
    // The menu bar (Edit ▸ Undo for Ctrl+Z) sits above the content.
    application->setMainMenu(QVMakeMainMenu());
    ui::qt::processEvents();
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    const int top = bar ? bar->sizeHint().height() : 0;
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const long background = rowNamed("Background");
    const long title = rowNamed("Title");
    ASSERT_GE(background, 0);
    ASSERT_GE(title, 0);
    ASSERT_LT(title, background) << "the title is the upper row";
    auto order = [&] {
        std::vector<std::string> out;
        for (const std::string& n : names())
            if (n == "Title" || n == "Background")
                out.push_back(n);
        return out;
    };
    const long nameColumn = outline->columnWithIdentifier("Name");
    const ui::Rect from = outline->convertRectToWindow(outline->frameOfCellAtColumn(nameColumn, background));
    const ui::Rect to = outline->convertRectToWindow(outline->frameOfCellAtColumn(nameColumn, title));
    const QPoint press(static_cast<int>(from.minX() + 40), static_cast<int>(from.minY() + from.height() / 2) + top);
    const QPoint drop(static_cast<int>(to.minX() + 40), static_cast<int>(to.minY() + 2) + top);
    const ToolkitDrag made = dragWithToolkit(widget, press, drop);
    // The rows come back on the drop's notification; the window redraws them.
    settleToolkit(loop);
    settleToolkit(loop);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/layers-toolkit-drag.png");
    EXPECT_TRUE(made.started) << "the row's drag ran as the toolkit's drag";
    EXPECT_TRUE(made.entered) << "the list takes its own row above the title";
    EXPECT_EQ(order(), (std::vector<std::string>{"Background", "Title"}));

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleToolkit(loop);
    settleToolkit(loop);
    EXPECT_EQ(order(), (std::vector<std::string>{"Title", "Background"})) << "Ctrl+Z puts it back";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/layers-toolkit-drag-undone.png");
}


// A behaviour of the title dragged with the toolkit from its row onto the
// background's row: it moves to the background (gone from the title),
// comes out selected, and Ctrl+Z gives it back to the title.
TEST_F(LayersListWindowTest, ABehaviourRowDroppedOnAnotherLayerMovesThereSelectedAndCtrlZGivesItBack)
{
    application->setMainMenu(QVMakeMainMenu());
    ui::qt::processEvents();
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    const int top = bar ? bar->sizeHint().height() : 0;
    QVSceneNode* titleLayer = nullptr;
    QVSceneNode* backgroundLayer = nullptr;
    for (QVSceneNode* node : scene->getRootNodes()) {
        if (node->getName() == KWString("Title"))
            titleLayer = node;
        if (node->getName() == KWString("Background"))
            backgroundLayer = node;
    }
    ASSERT_TRUE(titleLayer && backgroundLayer);
    KWUUID nullBehavior;
    for (const QVFactoryRow& r : QVBuiltInFactoryRows())
        if (std::string(r.factoryName) == "QVNULLBehavior_Factory")
            nullBehavior = r.classID;
    QVBehavior* moved = app.createBehavior(nullBehavior, KWString("Moved"), 0);
    ASSERT_NE(moved, nullptr);
    titleLayer->addBehavior(moved, nullptr);
    moved->getRootChannel()->setTimeExtent(titleLayer->getRootChannel()->getTimeExtent(), true);
    scene->clearSelection();
    document->getDocument()->postNotification(0x30);
    settleToolkit(loop);
    // The title's row opened on its behaviour.
    const long titleRow = rowNamed("Title");
    ASSERT_GE(titleRow, 0);
    outline->expandItem(outline->itemAtRow(titleRow));
    settleToolkit(loop);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    // A behaviour whose bundle this window has not loaded is named as missing.
    const std::string rowName = moved->getName().toUTF8();
    const long behaviourRow = rowNamed(rowName);
    const long background = rowNamed("Background");
    ASSERT_GE(behaviourRow, 0) << "the behaviour has its row under the title: " << ::testing::PrintToString(names());
    ASSERT_GE(background, 0);
    const long nameColumn = outline->columnWithIdentifier("Name");
    const ui::Rect from = outline->convertRectToWindow(outline->frameOfCellAtColumn(nameColumn, behaviourRow));
    const ui::Rect to = outline->convertRectToWindow(outline->frameOfCellAtColumn(nameColumn, background));
    const QPoint press(static_cast<int>(from.minX() + 40), static_cast<int>(from.minY() + from.height() / 2) + top);
    const QPoint drop(static_cast<int>(to.minX() + 40), static_cast<int>(to.minY() + to.height() / 2) + top);
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const ToolkitDrag made = dragWithToolkit(widget, press, drop);
    settleToolkit(loop);
    settleToolkit(loop);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/layers-behaviour-moved.png");
    EXPECT_TRUE(made.started) << "the behaviour row's drag ran as the toolkit's drag";
    EXPECT_TRUE(made.entered) << "the background's row takes the behaviour";
    auto owns = [](QVSceneNode* node, QVBehavior* b) {
        const auto& list = node->getBehaviors();
        return std::find(list.begin(), list.end(), b) != list.end();
    };
    EXPECT_TRUE(owns(backgroundLayer, moved)) << "it moved onto the background";
    EXPECT_FALSE(owns(titleLayer, moved)) << "and left the title";
    EXPECT_TRUE(moved->isSelected()) << "moved in from another layer, it is selected";
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleToolkit(loop);
    settleToolkit(loop);
    QVBehavior* back = nullptr;
    for (QVBehavior* b : titleLayer->getBehaviors())
        if (b->getName().toUTF8() == rowName)
            back = b;
    EXPECT_NE(back, nullptr) << "Ctrl+Z gives the behaviour back to the title";
    bool stillOnBackground = false;
    for (QVBehavior* b : backgroundLayer->getBehaviors())
        stillOnBackground = stillOnBackground || b->getName().toUTF8() == rowName;
    EXPECT_FALSE(stillOnBackground);
}

TEST_F(LayersListWindowTest, AnAltDraggedRowLeavesACopyWhereItIsDroppedAndCtrlZTakesTheCopyAway)
{
    application->setMainMenu(QVMakeMainMenu());
    ui::qt::processEvents();
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    const int top = bar ? bar->sizeHint().height() : 0;
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const long background = rowNamed("Background");
    const long title = rowNamed("Title");
    ASSERT_GE(background, 0);
    ASSERT_GE(title, 0);
    auto topLevel = [&] {
        std::vector<std::string> out;
        for (QVSceneNode* n : scene->getRootNodes())
            out.push_back(n->getName().toUTF8());
        return out;
    };
    const std::vector<std::string> before = topLevel();
    const std::size_t rows = static_cast<std::size_t>(outline->numberOfRows());
    const long nameColumn = outline->columnWithIdentifier("Name");
    // Select the background's row first: the drag takes the selection.
    const QPoint press = centreOf(*outline, outline->frameOfCellAtColumn(nameColumn, background)) + QPoint(0, top);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, press);
    settleToolkit(loop);
    const ui::Rect to = outline->convertRectToWindow(outline->frameOfCellAtColumn(nameColumn, title));
    const QPoint drop(static_cast<int>(to.minX() + 40), static_cast<int>(to.minY() + 2) + top);
    const ToolkitDrag made = dragWithToolkit(widget, press, drop, {}, Qt::AltModifier);
    settleToolkit(loop);
    settleToolkit(loop);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/layers-alt-drag-copy.png");
    EXPECT_TRUE(made.started);
    EXPECT_TRUE(made.entered);
    const std::vector<std::string> after = topLevel();
    ASSERT_EQ(after.size(), before.size() + 1) << "one copy more";
    EXPECT_GT(static_cast<std::size_t>(outline->numberOfRows()), rows);
    // The originals are all still there, the new one named after the
    // background.
    for (const std::string& name : before)
        EXPECT_NE(std::find(after.begin(), after.end(), name), after.end()) << name;
    bool copy = false;
    for (const std::string& name : after)
        copy = copy || (name != "Background" && name.rfind("Background", 0) == 0);
    EXPECT_TRUE(copy);

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settleToolkit(loop);
    settleToolkit(loop);
    EXPECT_EQ(topLevel(), before) << "Ctrl+Z takes the copy away";
}

} // namespace layerslistwindow_test
