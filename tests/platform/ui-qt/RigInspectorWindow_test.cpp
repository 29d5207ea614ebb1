// A rig in the real window: with the rig selected, a click on a widget's
// edit-mode button in the inspector opens the floating edit-mode window and
// switches every widget's value control off; its Stop button ends edit mode
// and switches them on again. With the project selected, a click on the
// 4:3 row of the project pane's aspect-ratio list makes the project 4:3 and
// the canvas follows. Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"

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
#include <Talvex/UI/QVRigAspectRatioListCtlr.h>
#include <Talvex/UI/QVRigAspectRatioTableView.h>
#include <Talvex/UI/QVRigWidgetInspectorCtlr.h>
#include <paneline/QVFolderGroupController.h>
#include <widgetry/WGSegmentedControl.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVUIComponents.h>

#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGButton.h>

#include <QtTest/QTest>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace riginspectorwindow_test {

class RigInspectorWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    }
    void shot(ui::Window& w, const char* name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(w), std::string(dir) + "/" + name);
    }
    static void widgetPages(QVViewController& c, std::vector<QVRigWidgetInspectorCtlr*>& out)
    {
        if (auto* page = dynamic_cast<QVRigWidgetInspectorCtlr*>(&c)) {
            out.push_back(page);
            return;
        }
        for (const auto& k : c.controllers())
            widgetPages(*k, out);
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
    void settle()
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        ui::qt::processEvents();
    }
};

TEST_F(RigInspectorWindowTest, TheEditModeButtonOpensTheFloatingWindowAndSwitchesTheWidgetsOff)
{
    QVRig* rig = QVRig::AddNewRigToDocument(document->getDocument());
    ASSERT_NE(rig, nullptr);
    QVRigWidget* slider = rig->createWidget(QVRigWidget::kSlider);
    QVRigWidget* checkbox = rig->createWidget(QVRigWidget::kCheckbox);
    ASSERT_TRUE(slider && checkbox);
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector, nullptr);
    scene->selectObject(rig, false, false);
    controller->showLibraryInspector();
    controller->mainLibraryInspectorContainerModule()->showInspectorModule();
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kObjectTab, false, false);
    settle();
    ASSERT_NE(inspector->currentTabController(), nullptr);
    std::vector<QVRigWidgetInspectorCtlr*> pages;
    widgetPages(*inspector->currentTabController(), pages);
    ASSERT_EQ(pages.size(), 2u) << "one nested page per widget";
    QVRigWidgetInspectorCtlr* page = pages.front()->widget() == slider ? pages.front() : pages.back();
    WGButton* button = page->editModeButton();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->window(), nullptr) << "the button is in the window";
    ASSERT_TRUE(button->isEnabled());
    shot(*window, "rig-inspector.png");

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*button, button->bounds()));
    settle();
    QVRigEditWindowCtlr* edit = QVRigEditWindowCtlr::controllerForWidget(slider);
    ASSERT_NE(edit, nullptr) << "the click started edit mode";
    ASSERT_NE(edit->window(), nullptr);
    EXPECT_TRUE(edit->window()->isVisible());
    EXPECT_TRUE(edit->window()->isFloating());
    EXPECT_EQ(document->getDocument()->editModeWidget(), slider);
    for (QVRigWidgetInspectorCtlr* p : pages) {
        EXPECT_FALSE(p->valueController()->isEnabled()) << p->widget()->getName().toUTF8();
        EXPECT_FALSE(p->editModeButton()->isEnabled());
    }
    shot(*edit->window(), "rig-edit-mode-window.png");
    shot(*window, "rig-inspector-edit-mode.png");

    // Stop in the floating window: edit mode ends, the controls come back.
    WGButton* stop = edit->stopButton();
    ASSERT_NE(stop, nullptr);
    QWidget* floating = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != widget && top->isVisible() && top->windowTitle().toStdString() == edit->window()->title())
            floating = top;
    ASSERT_NE(floating, nullptr) << "the edit-mode window is a window of its own";
    QTest::mouseClick(floating, Qt::LeftButton, Qt::NoModifier, centreOf(*stop, stop->bounds()));
    settle();
    EXPECT_EQ(QVRigEditWindowCtlr::controllerForWidget(slider), nullptr);
    EXPECT_EQ(document->getDocument()->editModeWidget(), nullptr);
    // The end of edit mode may rebuild the tab: its pages are looked up again.
    ASSERT_NE(inspector->currentTabController(), nullptr);
    inspector->currentTabController()->updateEnableState();
    pages.clear();
    widgetPages(*inspector->currentTabController(), pages);
    ASSERT_EQ(pages.size(), 2u);
    for (QVRigWidgetInspectorCtlr* p : pages)
        EXPECT_TRUE(p->valueController()->isEnabled()) << p->widget()->getName().toUTF8();
}

TEST_F(RigInspectorWindowTest, AClickOnTheFourByThreeRowMakesTheProjectAndTheCanvasFourByThree)
{
    QVProjectNode* project = nullptr;
    for (QVSceneNode* node : scene->getRootNodes())
        if (auto* p = dynamic_cast<QVProjectNode*>(node))
            project = p;
    ASSERT_NE(project, nullptr);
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
    segments.setSelected(false, 0);
    segments.setSelected(true, QVProjectObjectCtlr::kSnapshotsPane);
    pane->switchPane(&segments);
    settle();
    ASSERT_NE(pane->snapshotsController(), nullptr);
    QVRigAspectRatioListCtlr* list = find<QVRigAspectRatioListCtlr>(*pane->snapshotsController());
    ASSERT_NE(list, nullptr);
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
    const ui::Image before = ui::qt::grabWindow(*window);
    shot(*window, "rig-aspect-list.png");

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
    const double scale = before.pixelWidth() / double(windowSize.width);
    const ui::Rect area = canvas->convertRectToWindow(canvas->bounds());
    int changed = 0;
    for (int y = int(area.minY() * scale); y < int(area.maxY() * scale) && y < before.pixelHeight(); ++y)
        for (int x = int(area.minX() * scale); x < int(area.maxX() * scale) && x < before.pixelWidth(); ++x) {
            const std::uint8_t* a = before.row(y) + 4 * x;
            const std::uint8_t* b = after.row(y) + 4 * x;
            if (std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2])) > 30)
                ++changed;
        }
    EXPECT_GT(changed, 1000) << "the canvas follows the project's new shape";
}

} // namespace riginspectorwindow_test
