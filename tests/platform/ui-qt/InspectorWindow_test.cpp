// The inspector in the real window: opened on the selected still, a click on
// its object tab shows that tab, and the pin keeps the inspector on the still
// while the camera is selected instead. Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"

#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVInspectorPreviewModule.h>
#include <Talvex/UI/QVInspectorSegmentedControl.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVUIComponents.h>

#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGButton.h>

#include <QtTest/QTest>

#include <cstdlib>
#include <string>
#include <vector>

namespace inspectorwindow_test {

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
    scene->selectObject(scene->getNode(10004), false, false);
    inspector->notify(0x20);
    loop.runUntilIdle();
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

} // namespace inspectorwindow_test
