// A rig in the real window: with the rig selected, a click on a widget's
// edit-mode button in the inspector opens the floating edit-mode window and
// switches every widget's value control off; its Stop button ends edit mode
// and switches them on again. With the project selected, a click on the
// 4:3 row of the project pane's aspect-ratio list makes the project 4:3 and
// the canvas follows; the custom item of its add menu opens the custom ratio
// dialog modally, whose Cancel leaves and whose Done adds the ratio it
// computes and sets the project to it. On samples/rigs/rig.plxn: a click on a tag of the
// slider's strip shows that snapshot in the canvas, a tag dragged out of the
// strip and released is removed (Undo brings it back), and the window
// goldens of the inspector with the strip, the rig's HUD and the project
// pane's aspect-ratio list. Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"
#include "support/WindowPictures.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVRigEditWindowCtlr.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectObjectCtlr.h>
#include <Talvex/UI/QVProjectPublishingCtlr.h>
#include <Talvex/UI/QVRigAspectRatioListCtlr.h>
#include <Talvex/UI/QVRigAspectRatioTableView.h>
#include <Talvex/UI/QVRigNewAspectRatioWindowCtlr.h>
#include <Talvex/UI/QVRigWidgetInspectorCtlr.h>
#include <Talvex/UI/QVChannelEnumWithListController.h>
#include <Talvex/Channels/QVChannelEnumWithList.h>
#include <widgetry/WGTextField.h>
#include <Talvex/UI/state/QVPixelAspectRatios.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/YNBuildContext.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVChanLabelController.h>
#include <widgetry/WGSegmentedControl.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVRigHUDCtlr.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/UI/QVRigSliderMaxCtlr.h>
#include <Talvex/UI/QVRigSliderMinCtlr.h>
#include <Talvex/UI/QVRigWidgetSliderCtlr.h>
#include <Talvex/UI/QVRigWidgetTagsView.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/UndoManager.h>

#include "support/GoldenImage.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenuBar>

#include <paneline/QVUIComponents.h>
#include <paneline/YNParamPulldownCtlr.h>

#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <ui/Menu.h>

#include <QtTest/QTest>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <runtime/Interaction.h>
#include <ui-qt/QtInteraction.h>

#include <cmath>
#include <cstdio>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace riginspectorwindow_test {

using plexa::test::bitmapOf;

// Base for the rig and project inspector tests: it fills the component registry, writes optional
// screenshots and searches controller trees. Tests reach rows and panes through widgetPages() and
// find() instead of fixed child indexes, so they depend on controller types and not on how deep a
// page is nested. RigSampleWindowTest builds on it with a ready project.
class RigInspectorWindowTest : public uitest::HelloWindowFixture {
protected:
    // The registry is one instance for the whole process, so the second test to run finds it
    // filled already. Registering only when its size is 0 keeps the core components from being
    // registered once per test.
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    }
    void shot(ui::Window& w, const char* name)
    {
        // Without the variable nothing is grabbed or written, so a normal run doesn't depend on a
        // writable directory. The name is appended after a slash, so the variable holds a
        // directory without a trailing one.
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(w), std::string(dir) + "/" + name);
    }
    // Appends to out and never clears it, so a caller that searches twice has to empty the vector
    // first. The walk is depth first, which gives the pages in the order of the controller tree.
    static void widgetPages(QVViewController& c, std::vector<QVRigWidgetInspectorCtlr*>& out)
    {
        // The search stops at a page it finds: nothing below that page is visited, so a page
        // nested inside another would not be listed.
        if (auto* page = dynamic_cast<QVRigWidgetInspectorCtlr*>(&c)) {
            out.push_back(page);
            return;
        }
        for (const auto& k : c.controllers())
            widgetPages(*k, out);
    }
    // Depth-first search that returns the first match in tree order, with c itself tried first.
    // The dynamic_cast also accepts classes derived from C. The result is a borrowed pointer, or
    // null when the tree holds no such controller, so callers assert before they use it.
    template <class C>
    static C* find(QVViewController& c)
    {
        if (auto* found = dynamic_cast<C*>(&c))
            return found;
        // A folder's group is reached through group() and is searched before the folder's
        // children. The group may be null, hence the check. A match inside it wins over one found
        // later among the children.
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(&c))
            if (folder->group())
                if (C* found = find<C>(*folder->group()))
                    return found;
        for (const auto& k : c.controllers())
            if (C* found = find<C>(*k))
                return found;
        return nullptr;
    }
};

// The rig is built in code with two widgets, so the test can show that edit mode started for one
// widget also locks the other. The whole way in and out goes through mouse clicks on Qt widgets,
// first in the main window and then in the floating one.
TEST_F(RigInspectorWindowTest, TheEditModeButtonOpensTheFloatingWindowAndSwitchesTheWidgetsOff)
{
    QVRig* rig = QVRig::AddNewRigToDocument(document->getDocument());
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = rig->createWidget(QVRigWidget::kSlider);
    QVRigWidget* checkbox = rig->createWidget(QVRigWidget::kCheckbox);
    ASSERT_TRUE(slider && checkbox);
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector, nullptr);
    // Selection comes first, then the container and its inspector module are brought up, and only
    // then is a tab asked for. The pages looked for below exist only once the object tab shows the
    // selected rig.
    scene->selectObject(rig, false, false);
    controller->showLibraryInspector();
    controller->mainLibraryInspectorContainerModule()->showInspectorModule();
    // The same 0x20 code that inspect() posts through the document for a selection change; here
    // the inspector is told directly. It is sent before showTab() so that the tab is chosen for
    // the rig and not for the earlier selection.
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kObjectTab, false, false);
    settle();
    ASSERT_NE(inspector->currentTabController(), nullptr);
    std::vector<QVRigWidgetInspectorCtlr*> pages;
    widgetPages(*inspector->currentTabController(), pages);
    ASSERT_EQ(pages.size(), 2u) << "one nested page per widget";
    // No order of the pages is assumed. The size was just asserted to be 2, so if the front page
    // isn't the slider's, the back one is taken.
    QVRigWidgetInspectorCtlr* page = pages.front()->widget() == slider ? pages.front() : pages.back();
    WGButton* button = page->editModeButton();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->window(), nullptr) << "the button is in the window";
    ASSERT_TRUE(button->isEnabled());
    shot(*window, "rig-inspector.png");

    // The event goes to the top-level Qt widget at the button's centre and not to the button
    // itself, so hit testing and event routing are covered along with the action.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*button, button->bounds()));
    settle();
    // The lookup by widget is how the test tells whether edit mode runs: it gives a controller now
    // and is expected to give null again after Stop.
    QVRigEditWindowCtlr* edit = QVRigEditWindowCtlr::controllerForWidget(slider);
    ASSERT_NE(edit, nullptr) << "the click started edit mode";
    ASSERT_NE(edit->window(), nullptr);
    EXPECT_TRUE(edit->window()->isVisible());
    EXPECT_TRUE(edit->window()->isFloating());
    EXPECT_EQ(document->getDocument()->editModeWidget(), slider);
    // Both pages are checked, not just the clicked one: the checkbox has to lose its value control
    // and its edit button as well while the slider is being edited.
    for (QVRigWidgetInspectorCtlr* p : pages) {
        EXPECT_FALSE(p->valueController()->isEnabled()) << p->widget()->getName().toUTF8();
        EXPECT_FALSE(p->editModeButton()->isEnabled());
    }
    shot(*edit->window(), "rig-edit-mode-window.png");
    shot(*window, "rig-inspector-edit-mode.png");

    // Stop in the floating window: edit mode ends, the controls come back.
    WGButton* stop = edit->stopButton();
    ASSERT_NE(stop, nullptr);
    // The controller knows its ui::Window, but QTest needs the QWidget behind it. It is found as a
    // visible top-level widget other than the main one whose title equals the edit window's title.
    // If several matched, the last would be used, so the title has to be distinctive.
    QWidget* floating = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != widget && top->isVisible() && top->windowTitle().toStdString() == edit->window()->title())
            floating = top;
    ASSERT_NE(floating, nullptr) << "the edit-mode window is a window of its own";
    // The click is sent to the floating widget because the button's coordinates belong to that
    // window. Sent to the main widget, the same point would hit something unrelated.
    QTest::mouseClick(floating, Qt::LeftButton, Qt::NoModifier, centreOf(*stop, stop->bounds()));
    settle();
    EXPECT_EQ(QVRigEditWindowCtlr::controllerForWidget(slider), nullptr);
    EXPECT_EQ(document->getDocument()->editModeWidget(), nullptr);
    // The end of edit mode may rebuild the tab: its pages are looked up again.
    ASSERT_NE(inspector->currentTabController(), nullptr);
    // Asks the tab to work out its enabled states again before they are read, so the checks below
    // don't rest on a refresh that hasn't run yet.
    inspector->currentTabController()->updateEnableState();
    // widgetPages() appends, so without the clear the vector would hold 2 old and 2 new entries
    // and the size check would see 4. The old pointers may also belong to pages that are gone.
    pages.clear();
    widgetPages(*inspector->currentTabController(), pages);
    ASSERT_EQ(pages.size(), 2u);
    for (QVRigWidgetInspectorCtlr* p : pages)
        EXPECT_TRUE(p->valueController()->isEnabled()) << p->widget()->getName().toUTF8();
}

// A pop-up widget's snapshot list on the rig's page: a QTest click on the
// add segment inserts a new snapshot after the chosen one in one undo step
// and opens the rename field over the pop-up; typed text and Return name
// it; a click on the remove segment takes the chosen snapshot out in one
// undo step, and Ctrl+Z brings it back.
TEST_F(RigInspectorWindowTest, APopUpWidgetsSnapshotsAreAddedRenamedAndRemovedFromItsRow)
{
    application->setMainMenu(QVMakeMainMenu());
    // Undo registration is switched on before the rig is created, since the test counts undo steps
    // and reads the name of the last one.
    document->getDocument()->setUndoRegistered(true);
    QVRig* rig = QVRig::AddNewRigToDocument(document->getDocument());
    ASSERT_NE(rig, nullptr);
    QVRigWidget* popUp = rig->createWidget(QVRigWidget::kPopUp);
    ASSERT_NE(popUp, nullptr);
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector, nullptr);
    scene->selectObject(rig, false, false);
    controller->showLibraryInspector();
    controller->mainLibraryInspectorContainerModule()->showInspectorModule();
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kObjectTab, false, false);
    settle();
    // The row is looked up again after each edit instead of being kept, so the test doesn't depend
    // on the row controller surviving a change to its list. It gives null both when there is no
    // tab and when the tab has no such row.
    const auto listRow = [&]() -> QVChannelEnumWithListController* {
        QVViewController* tab = inspector->currentTabController();
        return tab ? find<QVChannelEnumWithListController>(*tab) : nullptr;
    };
    QVChannelEnumWithListController* row = listRow();
    ASSERT_NE(row, nullptr) << "the pop-up widget's page has its snapshot list";
    QVChannelEnumWithList* list = row->enumChannel();
    ASSERT_NE(list, nullptr);
    WGSegmentedControl* segments = row->segmentedControl();
    ASSERT_NE(segments, nullptr);
    ASSERT_NE(segments->window(), nullptr) << "the add and remove segments are in the window";
    ASSERT_NE(row->renameField(), nullptr);
    EXPECT_TRUE(row->renameField()->isHidden());
    // All later counts are relative to this one: adding gives before + 1, removing gives before,
    // undoing the removal gives before + 1 again. At least one entry has to exist, because the new
    // one is expected at index 1, directly after the chosen first.
    const std::uint32_t before = list->getNumberOfStrings();
    ASSERT_GE(before, 1u);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    // Points from centreOf() are in the window's own coordinates, while the Qt widget also
    // contains the menu bar above them. Clicks are therefore moved down by the bar's height, or by
    // 0 when there is no bar.
    const QPoint top(0, bar ? bar->sizeHint().height() : 0);
    shot(*window, "rig-snapshot-list.png");

    rt::UndoManager& undo = *document->undoManager();
    // Ends the group that the setup's edits may have left open before the count is read. Otherwise
    // the click's edit could join that group and the count would not rise by one.
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    // Segment 0 of this control adds and segment 1 removes; both clicks in this test rely on that
    // order.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*segments, segments->rectForSegment(0)) + top);
    settle();
    undo.closeEventGroup();
    ASSERT_EQ(list->getNumberOfStrings(), before + 1) << "the add segment inserted a snapshot";
    EXPECT_EQ(list->getString(1).toUTF8(), QVLocalizedString("Rig Widget New Entry").toUTF8()) << "after the first";
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString("Rig Widget Undo Add Snapshot").toUTF8());
    row = listRow();
    ASSERT_NE(row, nullptr);
    WGTextField* rename = row->renameField();
    ASSERT_NE(rename, nullptr);
    ASSERT_FALSE(rename->isHidden()) << "the new snapshot is being named";
    ASSERT_NE(rename->window(), nullptr);
    // Being first responder is what makes the typing below work: the keys are sent to the
    // top-level widget, and the window passes them to the field that has the focus.
    EXPECT_EQ(rename->window()->firstResponder(), rename);
    EXPECT_FALSE(row->segmentedControl()->isEnabledForSegment(0)) << "no adding while naming";
    shot(*window, "rig-snapshot-renaming.png");
    // The field holds the new entry's text: replace it.
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A has selected the old text, so the first typed letter replaces it. Without the
    // selection the entry would not end up as exactly \"Wide\".
    QTest::keyClicks(widget, "Wide");
    QTest::keyClick(widget, Qt::Key_Return);
    settle();
    EXPECT_EQ(list->getString(1).toUTF8(), "Wide") << "Return named the snapshot";
    row = listRow();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->renameField()->isHidden());
    EXPECT_TRUE(row->segmentedControl()->isEnabledForSegment(0));

    // Remove the chosen snapshot (the new one is chosen).
    segments = row->segmentedControl();
    // The control was taken again from the fresh row. It has to be enabled here, since a click on
    // a disabled segment would leave the count unchanged and look like a failed removal.
    ASSERT_TRUE(segments->isEnabledForSegment(1));
    undo.closeEventGroup();
    // A new base for the count is needed, because naming the snapshot may have recorded steps of
    // its own since the first one was read.
    const std::size_t beforeRemove = undo.undoCount();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*segments, segments->rectForSegment(1)) + top);
    settle();
    undo.closeEventGroup();
    EXPECT_EQ(list->getNumberOfStrings(), before) << "the remove segment took the snapshot out";
    EXPECT_EQ(undo.undoCount(), beforeRemove + 1) << "one undo step";
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString("Rig Widget Undo Remove Snapshot").toUTF8());
    shot(*window, "rig-snapshot-removed.png");
    // This takes back the removal alone, the last step recorded. The expected count is therefore
    // before + 1, with the added snapshot present, and not the count from the start of the test.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(list->getNumberOfStrings(), before + 1) << "Ctrl+Z brings the snapshot back";
}

// Checks the click twice over: in the scene's settings, as exact numbers, and in the window's
// pixels, because settings could change without the canvas being drawn again.
TEST_F(RigInspectorWindowTest, AClickOnTheFourByThreeRowMakesTheProjectAndTheCanvasFourByThree)
{
    QVProjectNode* project = nullptr;
    // The project is found among the root nodes by type. If there were several, the last would be
    // kept; when none is found the pointer stays null and the assertion ends the test.
    for (QVSceneNode* node : scene->getRootNodes())
        if (auto* p = dynamic_cast<QVProjectNode*>(node))
            project = p;
    ASSERT_NE(project, nullptr);
    // The later numbers depend on this start: at a height of 360, 4:3 gives 360 × 4 / 3 = 480,
    // which differs from 640 and so proves a change.
    ASSERT_EQ(scene->getSettings().width, 640);
    ASSERT_EQ(scene->getSettings().height, 360);
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector, nullptr);
    scene->selectObject(project, false, false);
    controller->showLibraryInspector();
    controller->mainLibraryInspectorContainerModule()->showInspectorModule();
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kObjectTab, false, false);
    settle();
    ASSERT_NE(inspector->currentTabController(), nullptr);
    QVProjectObjectCtlr* pane = find<QVProjectObjectCtlr>(*inspector->currentTabController());
    ASSERT_NE(pane, nullptr) << "the project's pane";
    // Its second segment: the aspect-ratio snapshots.
    WGSegmentedControl& segments = *pane->_pSegmentedControl;
    // Sets the control by hand to the state a click would leave and then calls the pane's action.
    // Segment 0 is deselected first so that the two segments aren't both marked. The pane constant
    // serves as the segment's index here.
    segments.setSelected(false, 0);
    segments.setSelected(true, QVProjectObjectCtlr::kSnapshotsPane);
    pane->switchPane(&segments);
    settle();
    ASSERT_NE(pane->snapshotsController(), nullptr);
    QVRigAspectRatioListCtlr* list = find<QVRigAspectRatioListCtlr>(*pane->snapshotsController());
    ASSERT_NE(list, nullptr);
    // Adding one ratio to a project without any gives two entries, since the project's own 16:9 is
    // listed too. 4:3 comes first, 1.33 being less than 1.78, and the assertions below fix that
    // order.
    ASSERT_TRUE(list->addDARSnapshot(4.0 / 3.0));
    settle();
    const std::string four = QVLocalizedString("Rig Aspect Ratio 4:3").toUTF8();
    const std::vector<std::string> names = list->snapshotNames();
    ASSERT_EQ(names.size(), 2u);
    ASSERT_EQ(names[0], four);
    QVRigAspectRatioTableView* table = list->_pSnapshotsTableView.get();
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->window(), nullptr) << "the list is in the window";

    ui::View* canvas = controller->mainCanvasModule()->activeView();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    // The picture from before is taken only after the window has been drawn with the list open.
    // Opening the pane therefore doesn't count as a difference when the two grabs are compared.
    const ui::Image before = ui::qt::grabWindow(*window);
    shot(*window, "rig-aspect-list.png");

    // The first row in the table's own coordinates: full width, from 0 to rowHeight(), so its
    // centre lies inside row 0. That this row is 4:3 was established by the check on names[0].
    const ui::Rect row(0, 0, table->bounds().width(), table->rowHeight());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*table, row));
    settle();
    EXPECT_EQ(scene->getSettings().width, 480) << "4:3 at the project's height";
    EXPECT_EQ(scene->getSettings().height, 360);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    const ui::Image after = ui::qt::grabWindow(*window);
    shot(*window, "rig-aspect-list-4x3.png");
    // The canvas shows a narrower frame: pixels inside it changed.
    ASSERT_EQ(before.pixelWidth(), after.pixelWidth());
    // View rectangles are in points but the grab may have more pixels. A grab twice as wide as the
    // window gives a scale of 2, and a canvas edge at 100 points is then looked up at pixel 200.
    // The bounds in the loops also clip the area to the image.
    const double scale = before.pixelWidth() / double(windowSize.width);
    const ui::Rect area = canvas->convertRectToWindow(canvas->bounds());
    int changed = 0;
    for (int y = int(area.minY() * scale); y < int(area.maxY() * scale) && y < before.pixelHeight(); ++y)
        for (int x = int(area.minX() * scale); x < int(area.maxX() * scale) && x < before.pixelWidth(); ++x) {
            // Pixels are four bytes wide and the first three are compared; the fourth is ignored.
            // Only a summed difference above 30 counts: a shift of 10 in each of the three gives
            // 30 and is passed over, 11 in each gives 33 and counts. Slight rounding differences
            // are thus left out.
            const std::uint8_t* a = before.row(y) + 4 * x;
            const std::uint8_t* b = after.row(y) + 4 * x;
            if (std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2])) > 30)
                ++changed;
        }
    EXPECT_GT(changed, 1000) << "the canvas follows the project's new shape";
}

// Clicking the project pane's segments shows each sub-pane under its brick
// heading: a bold folder label across the row, whose name is drawn whole,
// past the label column.
TEST_F(RigInspectorWindowTest, TheProjectPanesBricksShowTheirHeadingsWholeAndInBold)
{
    QVProjectNode* project = nullptr;
    for (QVSceneNode* node : scene->getRootNodes())
        if (auto* p = dynamic_cast<QVProjectNode*>(node))
            project = p;
    ASSERT_NE(project, nullptr);
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector, nullptr);
    scene->selectObject(project, false, false);
    controller->showLibraryInspector();
    controller->mainLibraryInspectorContainerModule()->showInspectorModule();
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kObjectTab, false, false);
    settle();
    ASSERT_NE(inspector->currentTabController(), nullptr);
    QVProjectObjectCtlr* pane = find<QVProjectObjectCtlr>(*inspector->currentTabController());
    ASSERT_NE(pane, nullptr);
    WGSegmentedControl& segments = *pane->_pSegmentedControl;
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    const QPoint top(0, bar ? bar->sizeHint().height() : 0);
    // One pass of the loop below: the tag of the segment to click, the localisation key of the
    // heading expected under it, and the screenshot's name.
    struct Case {
        int segment;
        const char* key;
        const char* shotName;
        bool resetShown; ///< the heading's parameter controller shows its reset
    };
    const Case snapshots{QVProjectObjectCtlr::kSnapshotsPane, "Inspector DAR Snapshots Brick",
                         "project-pane-snapshots-heading.png", false};
    const Case published{0, "Inspector Published Parameters Heading", "project-pane-published-heading.png", true};
    // Each click goes to the segment not chosen (the pane opens on the one
    // chosen last in the process), and the pane ends on the one it opened on.
    const bool onSnapshots = QVProjectObjectCtlr::inspectorPaneIndex() == QVProjectObjectCtlr::kSnapshotsPane;
    const Case cases[] = {onSnapshots ? published : snapshots, onSnapshots ? snapshots : published};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The cases name segments by tag, while rectangles and selection go by index, so the tag
        // is translated first. It stays -1 when no segment has the tag, and the assertion stops
        // the test before that is used as an index.
        int index = -1;
        for (int i = 0; i < segments.segmentCount(); ++i)
            if (segments.segment(i).tag == c.segment)
                index = i;
        ASSERT_GE(index, 0);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(segments, segments.rectForSegment(index)) + top);
        settle();
        // The pane's index is a static value shared by all panes in the process, and it holds the
        // tag. It is compared with c.segment for that reason and not with the index found above.
        ASSERT_EQ(QVProjectObjectCtlr::inspectorPaneIndex(), c.segment) << "the click chose the segment";
        for (int i = 0; i < segments.segmentCount(); ++i)
            EXPECT_EQ(segments.isSelectedForSegment(i), i == index) << "the clicked segment alone is selected";
        ASSERT_NE(pane->currentController(), nullptr);
        QVProjectPaneHeadingRow* heading = find<QVProjectPaneHeadingRow>(*pane->currentController());
        ASSERT_NE(heading, nullptr);
        QVFolderLabelController* label = heading->folderLabel();
        ASSERT_NE(label, nullptr) << "a folder label heads the brick";
        ASSERT_NE(label->labelText(), nullptr);
        const QVLabelText& text = *label->labelText();
        ASSERT_NE(text.window(), nullptr) << "in the window";
        // 700 is the usual weight number for bold.
        EXPECT_EQ(text.font().weight, 700);
        EXPECT_EQ(text.stringValue(), QVLocalizedString(KWString(c.key)).toUTF8());
        EXPECT_TRUE(text.toolTip().empty()) << "not cut";
        // The root's parameter controller at the row's right end: a press
        // there reaches it in the published brick only.
        YNParamPulldownCtlr* param = heading->paramController();
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(heading->isResetButtonHidden(), !c.resetShown);
        // The probe is a single point, 4 below the row's top and half a parameter controller's
        // width in from the right end, so it falls in the middle of that controller's width.
        const ui::Rect end = heading->view()->convertRectToWindow(
            ui::Rect(heading->view()->bounds().maxX() - YNParamPulldownCtlr::defaultWidth() / 2, 4, 1, 1));
        // Compares two truth values, so one line covers both cases. With the reset shown, the hit
        // must be the parameter controller's view; with it hidden, the hit must be something else.
        EXPECT_EQ(window->contentView()->hitTest(ui::Point{end.minX(), end.minY()}) == param->view(), c.resetShown);
        // The wait is done twice because settle() may run work that makes the window draw again.
        // The second wait makes sure the grab shows the final state.
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
        settle();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
        const ui::Image grabbed = ui::qt::grabWindow(*window);
        shot(*window, c.shotName);
        // The name is drawn past the label column: in the heading's text
        // line, right of where the label column ends, some pixels are the
        // text's (far from the ground at the heading's right end).
        const ui::Rect t = text.convertRectToWindow(text.bounds());
        const ui::Rect row = heading->view()->convertRectToWindow(heading->view()->bounds());
        const ui::Rect column = heading->view()->convertRectToWindow(ui::Rect(0, 0, YNBuildContext::kLabelWidth, 1));
        const double scale = grabbed.pixelWidth() / double(windowSize.width);
        // Rounding up at the top and down at the bottom keeps the scan on pixel rows that lie
        // wholly inside the text: from 10.4 to 25.7 it covers rows 11 to 24.
        const int y0 = static_cast<int>(std::ceil(t.minY() * scale));
        const int y1 = static_cast<int>(std::floor(t.maxY() * scale));
        // The background colour is sampled from the picture itself, on the text's middle row and 3
        // pixels in from the row's right end. No theme colour has to be written into the test.
        const std::uint8_t* ground = grabbed.row((y0 + y1) / 2) + 4 * static_cast<int>(row.maxX() * scale - 3);
        int drawn = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = static_cast<int>(column.maxX() * scale); x < static_cast<int>(t.maxX() * scale); ++x) {
                // The limit of 120 is far above the 30 used for the canvas: here only strokes that
                // stand out clearly from the ground count, not a faint gradient. If the text ended
                // before the label column did, the loop would count nothing and the expectation
                // would fail.
                const std::uint8_t* px = grabbed.row(y) + 4 * x;
                if (std::abs(int(px[0]) - int(ground[0])) + std::abs(int(px[1]) - int(ground[1])) +
                        std::abs(int(px[2]) - int(ground[2])) > 120)
                    ++drawn;
            }
        EXPECT_GT(drawn, 10) << "the name goes on past the label column";
    }
    // A click on the chosen segment keeps it chosen.
    const int chosen = segments.selectedSegment();
    ASSERT_GE(chosen, 0);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(segments, segments.rectForSegment(chosen)) + top);
    settle();
    EXPECT_TRUE(segments.isSelectedForSegment(chosen));
    EXPECT_EQ(QVProjectObjectCtlr::inspectorPaneIndex(), segments.segment(chosen).tag);
}

// The dialog is modal, so the test can't click in it after the call that opens it. It installs a
// hook that runs while the dialog is up and answers from there, once with Cancel and once with
// Done.
TEST_F(RigInspectorWindowTest, TheCustomItemOpensTheRatioDialogWhoseDoneAddsTheRatioAndCancelLeaves)
{
    QVProjectNode* project = nullptr;
    for (QVSceneNode* node : scene->getRootNodes())
        if (auto* p = dynamic_cast<QVProjectNode*>(node))
            project = p;
    ASSERT_NE(project, nullptr);
    QVRigWidgetAspectRatio* ratios = project->getAspectRatioWidget();
    ASSERT_NE(ratios, nullptr);
    // Starting from none makes the count after Done meaningful: both entries found then come from
    // that one action.
    ASSERT_EQ(ratios->numberOfSnapshots(), 0u);
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector, nullptr);
    scene->selectObject(project, false, false);
    controller->showLibraryInspector();
    controller->mainLibraryInspectorContainerModule()->showInspectorModule();
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kObjectTab, false, false);
    settle();
    ASSERT_NE(inspector->currentTabController(), nullptr);
    QVProjectObjectCtlr* pane = find<QVProjectObjectCtlr>(*inspector->currentTabController());
    ASSERT_NE(pane, nullptr);
    WGSegmentedControl& panes = *pane->_pSegmentedControl;
    panes.setSelected(false, 0);
    panes.setSelected(true, QVProjectObjectCtlr::kSnapshotsPane);
    pane->switchPane(&panes);
    settle();
    ASSERT_NE(pane->snapshotsController(), nullptr);
    QVRigAspectRatioListCtlr* list = find<QVRigAspectRatioListCtlr>(*pane->snapshotsController());
    ASSERT_NE(list, nullptr);
    WGSegmentedControl& addRemove = *list->_pSegmentedControl;
    ASSERT_NE(addRemove.window(), nullptr) << "the add control is in the window";

    const QString title = QString::fromStdString(QVLocalizedString("Rig New Aspect Ratio Title").toUTF8());
    const QString customTitle = QString::fromStdString(QVLocalizedString("Rig Aspect Ratio Custom").toUTF8());
    struct Seen {
        bool shown = false;         // a window of the dialog's title stood on screen in its modal run
        bool labelled = false;      // it carries the labels of its four values
        std::string done, cancel;   // the titles of its two buttons
        std::string pixelAspect;    // the title its pixel-aspect pop-up shows
        std::size_t pixelAspectItems = 0;  // the entries of that pop-up's menu
    };
    // Opens the add menu with a click on its segment and chooses its custom
    // item; `inDialog` runs inside the dialog's modal run with the dialog's
    // window.
    auto chooseCustom = [&](const std::function<void(QWidget*, QVRigNewAspectRatioWindowCtlr&)>& inDialog) {
        Seen seen;
        // The hook is static and the lambda captures seen and inDialog by reference, so it is
        // valid only during this call. It has to be taken out again before chooseCustom returns.
        QVRigNewAspectRatioWindowCtlr::modalHook() = [&](QVRigNewAspectRatioWindowCtlr& dialog) {
            QWidget* shown = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == title)
                    shown = w;
            // With no window on screen or a button absent, the dialog is cancelled at once, so its
            // modal run ends and the test can't hang. seen.shown stays false, and the caller's
            // expectation reports it.
            if (!shown || !dialog.doneButton() || !dialog.cancelButton()) {
                dialog.cancel();
                return;
            }
            seen.shown = true;
            seen.done = dialog.doneButton()->title();
            seen.cancel = dialog.cancelButton()->title();
            seen.pixelAspect = dialog._pPixelAspectPopUp->titleOfSelectedItem();
            if (dialog._pPixelAspectPopUp->menu())
                seen.pixelAspectItems = dialog._pPixelAspectPopUp->menu()->items().size();
            int labels = 0;
            // Editable fields are skipped, so only fixed texts are compared with the four keys.
            // Each match adds one, and a total of 4 means every value has its label.
            for (const auto& v : dialog.contentView()->subviews())
                if (auto* text = dynamic_cast<WGTextField*>(v.get()); text && !text->isEditable())
                    for (const char* key : {"Rig New Aspect Ratio Display", "Rig New Aspect Ratio Pixel",
                                            "Rig New Aspect Ratio Width", "Rig New Aspect Ratio Height"})
                        if (text->stringValue() == QVLocalizedString(key).toUTF8())
                            ++labels;
            seen.labelled = labels == 4;
            inDialog(shown, dialog);
        };
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(addRemove, addRemove.rectForSegment(0)));
        QMenu* menu = nullptr;
        // The menu may not be up when the click returns, so events are processed in at most 200
        // rounds, each limited to 10 ms. The loop ends at the first visible popup menu, and gives
        // up with null otherwise.
        for (int i = 0; i < 200 && !menu; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
                menu = m;
        }
        // EXPECT is used in place of ASSERT because a fatal assertion returns without a value,
        // which a lambda returning Seen doesn't allow. The code below therefore guards against a
        // null menu and a null item itself.
        EXPECT_NE(menu, nullptr) << "the add segment pops its menu up";
        QAction* custom = nullptr;
        if (menu)
            for (QAction* a : menu->actions())
                if (a->text() == customTitle)
                    custom = a;
        EXPECT_NE(custom, nullptr) << "the menu offers the custom ratio";
        if (custom)
            custom->trigger();
        // Triggering the action from code doesn't close the popup, as a user's click would. It is
        // hidden here so that it doesn't stay the active popup and take the next events.
        if (menu)
            menu->hide();
        settle();
        // Cleared only after settle(), so the hook still answers if the dialog opens later than
        // the trigger. Past this point its captured references are about to end.
        QVRigNewAspectRatioWindowCtlr::modalHook() = nullptr;
        return seen;
    };
    // A click in a field of the dialog's window, the text typed and Return.
    auto type = [](QWidget* shown, WGTextField& field, const char* text) {
        // The click gives the field the focus, after which keys sent to the dialog's window reach
        // it, and Return ends the entry. The text isn't cleared by hand: the width and height used
        // below come out right only if typing replaces what the field held.
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centreOf(field, field.bounds()));
        QTest::keyClicks(shown, QString::fromLatin1(text));
        QTest::keyClick(shown, Qt::Key_Return);
    };
    auto click = [](QWidget* shown, WGButton& button) {
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, centreOf(button, button.bounds()));
    };

    // Cancel: the dialog goes and nothing is added.
    const Seen cancelled = chooseCustom([&](QWidget* shown, QVRigNewAspectRatioWindowCtlr& dialog) {
        // A width is entered before Cancel, so the dialog has a changed value to discard. The
        // checks afterwards show that neither the list of ratios nor the project's width took
        // anything from it.
        type(shown, *dialog._pSampleWidthTF, "1998");
        click(shown, *dialog.cancelButton());
    });
    EXPECT_TRUE(cancelled.shown) << "the dialog stands in a window of its own";
    EXPECT_TRUE(cancelled.labelled);
    EXPECT_EQ(cancelled.done, QVLocalizedString("Rig New Aspect Ratio Done").toUTF8());
    EXPECT_EQ(cancelled.cancel, QVLocalizedString("Rig New Aspect Ratio Cancel").toUTF8());
    // The pop-up names the project's square pixels and lists every named
    // ratio, a separator and the custom item.
    const QVPixelAspectRatios& pixelRatios = QVPixelAspectRatios::sharedInstance();
    EXPECT_EQ(cancelled.pixelAspect, pixelRatios.nameForIndex(pixelRatios.indexForRatio(1.0)).toUTF8());
    // The 2 extra entries are the separator and the custom item: with 7 named ratios, for example,
    // the menu would hold 9.
    EXPECT_EQ(cancelled.pixelAspectItems, std::size_t(pixelRatios.numRatios()) + 2);
    EXPECT_FALSE(QVRigNewAspectRatioWindowCtlr::shared().isRunning()) << "Cancel ended the modal run";
    EXPECT_EQ(ratios->numberOfSnapshots(), 0u);
    EXPECT_EQ(scene->getSettings().width, 640);

    // Done after a sample of 666 × 360 (pixel aspect 1): the ratio 1.85 is
    // added beside the project's own 16:9 and the project takes it.
    const Seen added = chooseCustom([&](QWidget* shown, QVRigNewAspectRatioWindowCtlr& dialog) {
        type(shown, *dialog._pSampleWidthTF, "666");
        type(shown, *dialog._pSampleHeightTF, "360");
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            shown->grab().save(QString::fromStdString(std::string(dir) + "/rig-custom-ratio-dialog.png"));
        click(shown, *dialog.doneButton());
    });
    EXPECT_TRUE(added.shown);
    EXPECT_FALSE(QVRigNewAspectRatioWindowCtlr::shared().isRunning()) << "Done ended the modal run";
    ASSERT_EQ(ratios->numberOfSnapshots(), 2u);
    // A snapshot's position is the ratio itself, and the list is in rising order: 640 / 360 =
    // 1.778 first, then 666 / 360 = 1.85. The tolerance allows for division in floating point.
    EXPECT_NEAR(ratios->getSnapshots()[0]->getPosition(), 640.0 / 360.0, 1e-9);
    EXPECT_NEAR(ratios->getSnapshots()[1]->getPosition(), 1.85, 1e-9);
    // The height stays at 360 and the width follows from the ratio: 360 × 1.85 = 666.
    EXPECT_EQ(scene->getSettings().width, 666) << "the project is 1.85:1 at its height";
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowTitle() == title) << "the dialog's window is gone";
}


// --- The rig sample ---------------------------------------------------------------------------

/// samples/rigs/rig.plxn: the rig "Rig" with the slider "Slider" (snapshots
/// at 0, 0.5 and 1 giving the card opacity 1, 0.5, 0.25 and x 0, 200, 400),
/// a checkbox and a pop-up; the project's ratios 16:9 (current) and 4:3.
class RigSampleWindowTest : public RigInspectorWindowTest {
protected:
    // The sample is read in place of the base fixture's project, so rig, widgets and snapshots
    // come from the file and the tests depend on the values listed above.
    std::string projectFile() const override { return "samples/rigs/rig.plxn"; }
    void afterShown() override
    {
        application->setMainMenu(QVMakeMainMenu());
        // The undo records find their objects in the current document, as
        // the application's document controller makes the window's.
        app.setCurrentDoc(document->getDocument());
        // The lookups build on each other: the rig from the root nodes, the slider from the rig's
        // descendants, the card from the slider's behaviors and the opacity from the card's
        // channels. Each result is asserted before the next step uses it.
        for (QVSceneNode* node : scene->getRootNodes())
            if (auto* r = dynamic_cast<QVRig*>(node))
                rig = r;
        ASSERT_NE(rig, nullptr);
        for (QVSceneNode* node : rig->descendantList())
            if (auto* w = dynamic_cast<QVRigWidget*>(node); w && w->getWidgetType() == QVRigWidget::kSlider)
                slider = w;
        ASSERT_NE(slider, nullptr);
        ASSERT_EQ(slider->numberOfSnapshots(), 3u);
        // A behavior may have no affected object and is then skipped. Any that has one leads to
        // the node that owns it; with several, the last one decides.
        for (QVRigBehavior* b : slider->getRigBehaviors())
            if (b->getAffectedObject())
                card = b->getAffectedObject()->getSceneNode();
        ASSERT_NE(card, nullptr);
        // Walks from the root channel through two nested folders, 1 and 200, to channel 202. A
        // folder that is absent or of another type gives null, which is passed along, so the
        // single assertion at the end covers every step.
        auto* properties = dynamic_cast<QVChannelFolder*>(card->getRootChannel()->getChildWithID(1));
        auto* blending = properties ? dynamic_cast<QVChannelFolder*>(properties->getChildWithID(200)) : nullptr;
        opacity = blending ? dynamic_cast<QVChannel*>(blending->getChildWithID(202)) : nullptr;
        ASSERT_NE(opacity, nullptr);
    }
    void TearDown() override
    {
        // Undone before the base class tears the window and document down, so the application
        // doesn't keep pointing at a document that is going away.
        app.setCurrentDoc(nullptr);
        RigInspectorWindowTest::TearDown();
    }
    /// Selects node and shows its page in the inspector's object tab.
    QVInspectorModule* inspect(QVSceneNode* node)
    {
        // Null means that there is no inspector or that it shows no tab for the node. A non-null
        // result therefore promises a current tab, and callers use currentTabController() without
        // another check.
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!inspector)
            return nullptr;
        scene->selectObject(node, false, false);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        // The selection change as the document tells it (the layers list
        // and the inspector's heading follow).
        document->getDocument()->postNotification(0x20);
        settle();
        // The tab is requested only after the selection change has been worked through, and a
        // second settle() lets the page itself be built before it is examined.
        inspector->showTab(QVInspectorModule::kObjectTab, false, false);
        settle();
        return inspector->currentTabController() ? inspector : nullptr;
    }
    /// The slider selected: the strip of its page in the inspector.
    QVRigWidgetTagsView* sliderStrip()
    {
        // Selecting the slider is a side effect callers rely on: afterwards its page is the one in
        // the object tab. Null is returned if any stage fails, be it the inspector, the page or a
        // value row of another type.
        QVInspectorModule* inspector = inspect(slider);
        if (!inspector)
            return nullptr;
        std::vector<QVRigWidgetInspectorCtlr*> pages;
        widgetPages(*inspector->currentTabController(), pages);
        for (QVRigWidgetInspectorCtlr* page : pages)
            if (page->widget() == slider)
                if (auto* row = dynamic_cast<QVRigWidgetSliderCtlr*>(page->valueController()))
                    return row->tagsView();
        return nullptr;
    }
    /// The point of the top-level widget (under the menu bar) at the middle
    /// of the tag of value v.
    QPoint tagPoint(const QVRigWidgetTagsView& strip, double v) const
    {
        // The small rectangle is centred on the tag: for a tag at x = 120 it runs from 119 to 121
        // and from y = 8 to 12, so the click lands at (120, 10).
        const QPoint p = centreOf(strip, ui::Rect(strip.xForValue(v) - 1, 8, 2, 4));
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        return QPoint(p.x(), p.y() + (bar && bar->isVisible() ? bar->height() : 0));
    }
    /// Draws until the canvas shows a frame after `frames` (bounded: the
    /// frame comes from the render queue, which settle waits for).
    bool canvasShowsAFrameAfter(std::uint64_t frames)
    {
        // The caller has to read the count before the action that causes the drawing. Read
        // afterwards, it might already include the new frame, and the wait would be for one that
        // never comes. After 100 rounds without a change, or with no viewer, the result is false.
        QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
        for (int i = 0; i < 100 && viewer && viewer->displayedFrameCount() == frames; ++i)
            settle();
        return viewer && viewer->displayedFrameCount() > frames && ui::qt::waitUntilDrawn(*window);
    }
    /// Edit > Undo from the window's menu bar.
    void undoFromTheMenu()
    {
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        ASSERT_NE(bar, nullptr);
        bool done = false;
        for (QAction* a : bar->actions())
            if (a->text() == "Edit" && a->menu()) {
                // Emitted by hand because the menu isn't really opened. Anything that updates the
                // items when the menu is about to show, such as their titles and enabled states,
                // gets its chance to run first.
                emit a->menu()->aboutToShow();
                // Items are matched by the start of their text, so one that goes on to name the
                // action still matches. done limits this to the first match, so that one call
                // undoes one step.
                for (QAction* item : a->menu()->actions())
                    if (!done && item->text().startsWith("Undo")) {
                        ASSERT_TRUE(item->isEnabled()) << item->text().toStdString();
                        item->trigger();
                        done = true;
                    }
            }
        ASSERT_TRUE(done) << "no Undo item";
        settle();
    }
    /// The pixel of the grabbed window at a view's point.
    static const std::uint8_t* pixelAt(const ui::Image& image, const ui::View& view, ui::Point p)
    {
        // A point is used directly as a pixel, without scaling, so this holds only for a window
        // grabbed at 1x and a point inside the image. Fractions are cut off. The pointer leads
        // into the image, which has to outlive it.
        const ui::Point w = view.convertToWindow(p);
        return image.row(static_cast<int>(w.y)) + 4 * static_cast<int>(w.x);
    }
    // The value is a fraction of the slider's span, not the number shown in its row: 0.5 is the
    // middle whatever the minimum and maximum are.
    double sliderValue() const { return slider->getValueChannel()->getValueAsDouble(kCMTimeZero); }

    // These four are borrowed from the loaded document. afterShown() sets them for each test, and
    // nothing here deletes them.
    QVRig* rig = nullptr;
    QVRigWidget* slider = nullptr;
    QVSceneNode* card = nullptr;
    QVChannel* opacity = nullptr;
};

TEST_F(RigSampleWindowTest, AClickOnASlidersTagShowsThatSnapshotInTheCanvas)
{
    QVRigWidgetTagsView* strip = sliderStrip();
    ASSERT_NE(strip, nullptr) << "the slider's page with its strip";
    ASSERT_NE(strip->window(), nullptr) << "the strip is in the window";
    ASSERT_TRUE(strip->hasTrack());
    // The slider starts on its first snapshot with the card fully opaque. The click on the tag at
    // 1 then has to change both numbers, which wouldn't show if the sample opened on the last tag.
    ASSERT_DOUBLE_EQ(sliderValue(), 0.0);
    ASSERT_NEAR(opacity->getValueAsDouble(kCMTimeZero), 1.0, 1e-9);
    QVGLViewer* viewer = controller->mainCanvasModule()->activeView();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    const ui::Image before = ui::qt::grabWindow(*window);
    // Read before the click, as canvasShowsAFrameAfter() requires: only a frame counted after this
    // one can show the new snapshot.
    const std::uint64_t frames = viewer->displayedFrameCount();

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, tagPoint(*strip, 1.0));
    settle();
    EXPECT_DOUBLE_EQ(sliderValue(), 1.0) << "on the last tag";
    // Reads the card's own channel, so it shows that the rig passed the snapshot on to the object,
    // apart from whether the canvas has drawn it yet.
    EXPECT_NEAR(opacity->getValueAsDouble(kCMTimeZero), 0.25, 1e-9);
    ASSERT_TRUE(canvasShowsAFrameAfter(frames)) << "the canvas never drew the snapshot";
    const ui::Image after = ui::qt::grabWindow(*window);
    shot(*window, "rig-slider-last-tag.png");

    // The card faded and moved: many pixels of the canvas changed.
    ASSERT_EQ(before.pixelWidth(), after.pixelWidth());
    const ui::Rect area = viewer->convertRectToWindow(viewer->bounds());
    int changed = 0;
    for (int y = int(area.minY()); y < int(area.maxY()) && y < before.pixelHeight(); ++y)
        for (int x = int(area.minX()); x < int(area.maxX()) && x < before.pixelWidth(); ++x) {
            const std::uint8_t* a = before.row(y) + 4 * x;
            const std::uint8_t* b = after.row(y) + 4 * x;
            if (std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2])) > 30)
                ++changed;
        }
    EXPECT_GT(changed, 1000) << "the canvas shows the last snapshot";
}

TEST_F(RigSampleWindowTest, ATagDraggedOutOfTheStripAndReleasedIsRemovedAndUndoBringsItBack)
{
    QVRigWidgetTagsView* strip = sliderStrip();
    ASSERT_NE(strip, nullptr);
    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    // The middle tag, pressed and dragged 100 points below the strip (out of
    // the keep zone, twice the strip's height), then released there.
    const QPoint from = tagPoint(*strip, 0.5);
    const QPoint out(from.x(), from.y() + 100);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    // Two moves instead of one jump: the first starts the drag 20 points down, the second leaves
    // the keep zone. They are built by hand with NoButton as the button that changed and the left
    // button as held, which is how Qt describes a move during a drag.
    for (const QPoint& at : {QPoint(from.x(), from.y() + 20), out}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    settle();
    // Checked before the release: the count already drops from 3 to 2 while the tag is outside, so
    // this alone doesn't prove a removal. The same check after the release does.
    EXPECT_EQ(slider->numberOfSnapshots(), 2u) << "hidden while it is out";
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, out);
    settle();
    ASSERT_EQ(slider->numberOfSnapshots(), 2u) << "released out of the strip: removed";
    // The lookup takes a tolerance, so a position that differs from 0.5 by rounding alone would
    // still be found. Null therefore means that the snapshot is really gone.
    EXPECT_EQ(slider->getSnapshotForValue(0.5, 1e-7), nullptr);
    undo.closeEventGroup();
    // Hiding the tag during the drag and removing it at the release have to count as one step
    // together, or a single Undo would not bring it back.
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one step";
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString("Rig Widget Undo Remove Snapshot").toUTF8());
    shot(*window, "rig-slider-tag-removed.png");

    undoFromTheMenu();
    ASSERT_EQ(slider->numberOfSnapshots(), 3u) << "Undo brings it back";
    EXPECT_NE(slider->getSnapshotForValue(0.5, 1e-7), nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    shot(*window, "rig-slider-tag-back.png");
}

TEST_F(RigSampleWindowTest, ADoubleClickOnATagOpensAFieldWhereItsPositionIsTyped)
{
    QVRigWidgetTagsView* strip = sliderStrip();
    ASSERT_NE(strip, nullptr);
    ui::qt::QtInteraction dialogs;
    // The installed object lives on this function's stack and is reached through a global pointer,
    // so it has to be uninstalled before the function ends.
    rt::Interaction::install(&dialogs);
    // The field shows the position multiplied by this scale. With a scale of 100, for instance,
    // the tag at 0.5 reads \"50\", and typing \"30\" puts it at 0.3. A scale near 0 would make all
    // positions read alike, hence the check.
    const double scale = slider->getValueChannel()->getDisplayScale();
    ASSERT_GT(std::fabs(scale), 1e-7);
    auto shown = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.10g", v);
        return std::string(text);
    };
    struct Case {
        double tag;        // the tag double-clicked
        const char* what;  // typed into the field, then Return; null: Escape
        double after;      // where that snapshot is then
    };
    // Kept in a variable of its own because the case below stores only the pointer from c_str(),
    // which is valid as long as this string lives.
    const std::string typed = shown(0.3 * scale);
    // The order matters: the last case looks for a tag at 0.3, which exists only because the first
    // one moved it there from 0.5.
    const Case cases[] = {
        {0.5, typed.c_str(), 0.3},  // the middle tag typed to 30 % of the span
        {1.0, nullptr, 1.0},        // Escape: nothing moves
        {0.3, "x1", 0.3},           // not a number: the field stays until Escape
    };
    for (const Case& c : cases) {
        QVRigSnapshot* snapshot = slider->getSnapshotForValue(c.tag, 1e-7);
        ASSERT_NE(snapshot, nullptr) << c.tag;
        std::string fieldText;
        bool answered = false;
        // The timer is queued before the double click because the field may hold that call in an
        // event loop of its own until it closes. The timer fires in whichever loop runs next and
        // answers from there. Its references stay valid because settle() runs before the pass
        // ends.
        QTimer::singleShot(0, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            auto* edit = popup ? popup->findChild<QLineEdit*>() : nullptr;
            // With no field found nothing is typed and answered stays false, which the expectation
            // after the click reports.
            if (!edit)
                return;
            answered = true;
            fieldText = edit->text().toStdString();
            if (c.what) {
                edit->clear();
                QTest::keyClicks(edit, QString::fromLatin1(c.what));
                QTest::keyClick(edit, Qt::Key_Return);
            }
            // A valid number closes the field at Return, and no Escape is sent then. It is needed
            // in the two other cases: when nothing was typed, and when \"x1\" was refused and the
            // field is still open.
            if (QApplication::activePopupWidget() == popup)
                QTest::keyClick(edit, Qt::Key_Escape);
        });
        QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, tagPoint(*strip, c.tag));
        settle();
        EXPECT_TRUE(answered) << "the field opened for the tag at " << c.tag;
        EXPECT_EQ(fieldText, shown(c.tag * scale)) << "the field shows the tag's position";
        // The pointer was taken before the edit, so this follows the same snapshot to its new
        // place. One that was deleted and made again elsewhere would not satisfy it.
        EXPECT_NEAR(snapshot->getPosition(), c.after, 1e-9) << c.tag;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the field closed";
    }
    rt::Interaction::install(nullptr);
    shot(*window, "rig-slider-tag-typed.png");
}

TEST_F(RigSampleWindowTest, TheInspectorWithTheSliderStripMatchesItsGolden)
{
    QVRigWidgetTagsView* strip = sliderStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image grabbed = ui::qt::grabWindow(*window);
    shot(*window, "rig-inspector-slider.png");
    // Independent of the golden: the current snapshot's tag (at 0) is
    // orange, the others grey, at the strip's own positions.
    ASSERT_EQ(grabbed.pixelWidth(), int(windowSize.width)) << "grabbed at 1x";
    // The sample point is 10 down from the strip's top, the same height at which tagPoint()
    // clicks. The bytes are red, green and blue: strong red, medium green and little blue make the
    // orange.
    const std::uint8_t* current = pixelAt(grabbed, *strip, {strip->xForValue(0.0), 10});
    EXPECT_GT(current[0], 200);
    EXPECT_NEAR(current[1], 160, 30);
    EXPECT_LT(current[2], 100);
    for (double v : {0.5, 1.0}) {
        // Red and blue are both expected near 225. The orange tag has little blue, so a strip that
        // marked the wrong tag as current fails here even if its picture were accepted as a
        // golden.
        const std::uint8_t* other = pixelAt(grabbed, *strip, {strip->xForValue(v), 10});
        EXPECT_NEAR(other[0], 225, 20) << v;
        EXPECT_NEAR(other[2], 225, 20) << v;
    }
    plexa::test::expectGoldenImage(bitmapOf(grabbed), std::string(PLEXA_UI_TEST_DATA_DIR "/rig-inspector-window.png"),
                                   "the inspector with the slider's strip");
}

TEST_F(RigSampleWindowTest, TheRangeTypedIntoTheSlidersRowsIsWhatItsValueRowShows)
{
    // Called for its side effect: it selects the slider and brings its page into the object tab,
    // where the range rows are looked up.
    ASSERT_NE(sliderStrip(), nullptr);
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector->currentTabController(), nullptr);
    auto* minimum = find<QVRigSliderMinCtlr>(*inspector->currentTabController());
    auto* maximum = find<QVRigSliderMaxCtlr>(*inspector->currentTabController());
    ASSERT_TRUE(minimum && maximum) << "the slider's page has its range rows";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    const QPoint top(0, bar && bar->isVisible() ? bar->height() : 0);
    // Takes the base type shared by the minimum and maximum rows, so one lambda serves both. A
    // failed assertion inside leaves only the lambda; the test goes on and fails at the later
    // values.
    auto type = [&](QVChanDoubleController& row, const char* text) {
        WGTextField* field = row.field();
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->window(), nullptr) << "the row is in the window";
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*field, field->bounds()) + top);
        QTest::keyClicks(widget, QString::fromLatin1(text));
        QTest::keyClick(widget, Qt::Key_Return);
        settle();
    };
    // The maximum is typed first, so that it is already 30 when the minimum becomes 10 and the
    // range isn't upside down in between.
    type(*maximum, "30");
    type(*minimum, "10");
    EXPECT_DOUBLE_EQ(slider->getSliderMin()->getValueAsDouble(kCMTimeZero), 10.0);
    EXPECT_DOUBLE_EQ(slider->getSliderMax()->getValueAsDouble(kCMTimeZero), 30.0);
    // The value moved to the middle (a fraction of 0.5), as a drag leaves
    // it: its row shows it in 10 to 30.
    slider->getValueChannel()->setValue(kCMTimeZero, 0.5);
    // The value was set directly on the channel and not through a control, so the change is
    // announced by hand to let the row show it.
    document->getDocument()->postNotification(kQVNotifyChangeDone);
    settle();
    QVRigWidgetInspectorCtlr* page = nullptr;
    std::vector<QVRigWidgetInspectorCtlr*> pages;
    widgetPages(*inspector->currentTabController(), pages);
    for (QVRigWidgetInspectorCtlr* p : pages)
        if (p->widget() == slider)
            page = p;
    ASSERT_NE(page, nullptr);
    auto* value = dynamic_cast<QVRigWidgetSliderCtlr*>(page->valueController());
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    shot(*window, "rig-slider-range.png");
    ASSERT_NE(value->field(), nullptr);
    // The row turns the fraction into the range just typed: 10 + 0.5 × (30 - 10) = 20, shown with
    // two decimals. The raw fraction would read as 0.50.
    EXPECT_EQ(value->field()->stringValue(), "20.00");
}

TEST_F(RigSampleWindowTest, TheRigsHUDMatchesItsGolden)
{
    // The HUD is built on its own for the one rig and shown in a separate window below. Neither
    // the selection nor the inspector takes part in this test.
    auto hud = QVHUDController::make<QVRigHUDCtlr>({rig});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    std::vector<QVRigWidgetInspectorCtlr*> rows;
    widgetPages(*hud->viewController(), rows);
    ASSERT_EQ(rows.size(), 3u) << "one value control per widget";
    const ui::Rect frame = hud->view()->frame();
    ASSERT_GT(frame.height(), 0.0);
    // The panel is as large as the HUD's own frame, so the picture holds nothing else. It is
    // declared after the HUD and is therefore destroyed first, while the view it displays still
    // exists.
    ui::Window panel(*application, ui::Rect(40, 40, frame.width(), frame.height()));
    panel.setContentView(hud->view());
    panel.makeKeyAndOrderFront();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(panel));
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(panel));
    const ui::Image grabbed = ui::qt::grabWindow(panel);
    shot(panel, "rig-hud.png");
    // Independent of the golden: the three rows stack inside the panel, each
    // with its value control shown (the HUD form: no snapshot strip).
    double bottom = 0;
    // Relies on widgetPages() listing the rows from top to bottom. Each control has to start no
    // higher than the previous one ended, with half a point allowed for rounding; bottom starts at
    // 0, the panel's upper edge.
    for (QVRigWidgetInspectorCtlr* row : rows) {
        ASSERT_NE(row->valueController(), nullptr);
        ui::View* control = row->valueController()->view();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->window(), &panel);
        EXPECT_FALSE(control->isHidden());
        const ui::Rect r = control->convertRectToWindow(control->bounds());
        EXPECT_GE(r.minY(), bottom - 0.5) << row->widget()->getName().toUTF8() << ": below the row above";
        EXPECT_LE(r.maxY(), frame.height() + 0.5);
        bottom = r.maxY();
    }
    plexa::test::expectGoldenImage(bitmapOf(grabbed), std::string(PLEXA_UI_TEST_DATA_DIR "/rig-hud-window.png"),
                                   "the rig's HUD");
}

TEST_F(RigSampleWindowTest, TheProjectPanesAspectRatioListMatchesItsGolden)
{
    QVProjectNode* project = nullptr;
    for (QVSceneNode* node : scene->getRootNodes())
        if (auto* p = dynamic_cast<QVProjectNode*>(node))
            project = p;
    ASSERT_NE(project, nullptr);
    // inspect() leaves the object tab on the project's page, so the pane can be searched for at
    // once. The segments are then set by hand and the pane switched.
    QVInspectorModule* inspector = inspect(project);
    ASSERT_NE(inspector, nullptr);
    QVProjectObjectCtlr* pane = find<QVProjectObjectCtlr>(*inspector->currentTabController());
    ASSERT_NE(pane, nullptr);
    WGSegmentedControl& segments = *pane->_pSegmentedControl;
    segments.setSelected(false, 0);
    segments.setSelected(true, QVProjectObjectCtlr::kSnapshotsPane);
    pane->switchPane(&segments);
    settle();
    ASSERT_NE(pane->snapshotsController(), nullptr);
    QVRigAspectRatioListCtlr* list = find<QVRigAspectRatioListCtlr>(*pane->snapshotsController());
    ASSERT_NE(list, nullptr);
    // The sample brings both ratios with it, so none is added here, unlike in the test that starts
    // from a project without any.
    ASSERT_EQ(list->snapshotNames().size(), 2u) << "16:9 and 4:3";
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    const ui::Image grabbed = ui::qt::grabWindow(*window);
    shot(*window, "rig-aspect-list-sample.png");
    // Independent of the golden: the add/remove control and the customise
    // button lie whole inside the list's box, below the rows.
    ui::View* box = list->view();
    ASSERT_NE(box, nullptr);
    const ui::Rect inBox = box->convertRectToWindow(box->bounds());
    // The two members point to different view classes, and an initialiser list needs one common
    // type, hence the casts to the base class.
    for (const ui::View* v : {static_cast<const ui::View*>(list->_pSegmentedControl.get()),
                              static_cast<const ui::View*>(list->_pCustomizeButton.get())}) {
        // Everything is converted to window coordinates before it is compared, because the
        // controls and the list's box may have different parents. The check covers the top and
        // bottom edges, where a box that is too short would cut the controls off.
        const ui::Rect r = v->convertRectToWindow(v->bounds());
        EXPECT_GE(r.minY(), inBox.minY());
        EXPECT_LE(r.maxY(), inBox.maxY()) << "cut off below the list";
    }
    plexa::test::expectGoldenImage(bitmapOf(grabbed), std::string(PLEXA_UI_TEST_DATA_DIR "/rig-aspect-list-window.png"),
                                   "the project pane's aspect-ratio list");
}

} // namespace riginspectorwindow_test
