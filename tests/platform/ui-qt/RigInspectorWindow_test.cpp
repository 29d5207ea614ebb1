// A rig in the real window: with the rig selected, a click on a widget's
// edit-mode button in the inspector opens the floating edit-mode window and
// switches every widget's value control off; its Stop button ends edit mode
// and switches them on again. Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"

#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVRigEditWindowCtlr.h>
#include <Talvex/UI/QVRigWidgetInspectorCtlr.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVUIComponents.h>

#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGButton.h>

#include <QtTest/QTest>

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

} // namespace riginspectorwindow_test
