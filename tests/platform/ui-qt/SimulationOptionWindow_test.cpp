// samples/behaviours/gravity-throw-spin.plxn in the real project window under
// the tests' own X server, driven with QTest: the Gravity behaviour of the
// layer that holds the cube shows its "Affect Subobjects" check box on the
// behaviours tab; a click on it makes the gravity act on the cube inside the
// layer instead of the layer as a whole, at the next notification pass, and
// Ctrl+Z makes it act on the layer again. Screenshots with
// PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Talvex/Behaviors/QVObjectSimulator.h>
#include <Talvex/Behaviors/QVReflexiveBehavior.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewControllerGroup.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGButton.h>

#include <QtTest/QTest>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace simulationoptionwindow_test {

// Drives one behaviour option from click to simulation result. Before the project is read the
// fixture registers the interface components and the behaviours bundle; once the window is shown
// it makes the document current, turns undo on and installs the menu bar. The test takes the
// layer's and the cube's simulated positions as a baseline, finds the option's row through the
// inspector's controller tree, clicks it and compares, then undoes and expects the baseline back.
// Input takes effect only after settle(), so each click or key press is followed by it before
// anything is checked.
class SimulationOptionWindowTest : public uitest::HelloWindowFixture {
protected:
    std::string projectFile() const override { return "samples/behaviours/gravity-throw-spin.plxn"; }
    void beforeReading() override
    {
        // The component registry is shared by the whole process, so it is filled only while empty;
        // a second test in the same run finds it filled and leaves it alone.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        bundle = std::make_unique<BHBehaviorsBundle>(&app);
    }
    void afterShown() override
    {
        // Paired with beforeClosing(), which clears the current document again before the fixture
        // closes it.
        app.setCurrentDoc(document->getDocument());
        document->getDocument()->setUndoRegistered(true);
        // Ctrl+Z reaches Edit ▸ Undo through the window's menu bar.
        application->setMainMenu(QVMakeMainMenu());
        ui::qt::processEvents();
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        // Height the menu bar takes above the content. centreOf() gives content coordinates, so a
        // click on the Qt widget adds this to y; without a bar it is 0.
        top = bar ? bar->sizeHint().height() : 0;
    }
    void beforeClosing() override { app.setCurrentDoc(nullptr); }
    void settle()
    {
        // The qualified name matters: a plain settle() here would call itself without end.
        HelloWindowFixture::settle();
        ui::qt::waitUntilDrawn(*window);
    }
    /// The check-box row of `channel` on the behaviours tab, or null.
    static QVChanBoolController* rowOf(QVViewController* c, const QVChannelBase* channel)
    {
        // Ends the recursion for a folder whose group is null as well as for a null child.
        if (!c)
            return nullptr;
        // The row is matched by the channel it edits, not by its title, so another check box on
        // the tab cannot be taken for it.
        if (auto* row = dynamic_cast<QVChanBoolController*>(c); row && row->channel() == channel)
            return row;
        // A folder's group() is searched ahead of the controllers() every controller is asked for
        // below; the first match, depth first, wins.
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(c))
            if (QVChanBoolController* found = rowOf(folder->group(), channel))
                return found;
        for (const auto& k : c->controllers())
            if (QVChanBoolController* found = rowOf(k.get(), channel))
                return found;
        return nullptr;
    }
    QVChanBoolController* showOptionOf(QVReflexiveBehavior* behavior)
    {
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!inspector)
            return nullptr;
        // The behaviour is selected before the inspector is brought up and notified, and the tab's
        // controllers are read only after settle(), when the rows for this selection exist.
        scene->selectObject(behavior, false, false);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kBehaviorsTab, false, false);
        settle();
        return rowOf(inspector->currentTabController(), behavior->getAffectsLeafNodesChannel());
    }
    void shot(const char* name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + name);
    }
    /// The simulated position Y of node at frame f of the 30 fps project.
    static double y(QVSceneNode* node, int f)
    {
        // Child 1 of the position channel is Y. Frame 45 is read at 45/30 = 1.5 seconds. A node
        // that is no transform node gives 0.0.
        auto* transform = dynamic_cast<QVTransformNode*>(node);
        auto* channel = transform ? dynamic_cast<QVChannel*>(transform->getPositionChannel().getChild(1)) : nullptr;
        return channel ? channel->getValueAsDouble(CMTimeMake(f, 30)) : 0.0;
    }
    static bool lists(QVSceneNode* node, QVSimulationBehavior* b)
    {
        // Asks the node's simulator which behaviours it runs. A node without a simulator lists
        // none, so the answer is false rather than a failure.
        auto* transform = dynamic_cast<QVTransformNode*>(node);
        QVObjectSimulator* sim = transform ? transform->getObjectSimulator() : nullptr;
        if (!sim)
            return false;
        QVSimulationBehaviorList all;
        sim->getAllBehaviors(all);
        return std::find(all.begin(), all.end(), b) != all.end();
    }

    std::unique_ptr<BHBehaviorsBundle> bundle;
    int top = 0;
};

TEST_F(SimulationOptionWindowTest, TheGravityOfTheCubesLayerMovesTheCubeOnceAffectSubobjectsIsTicked)
{
    // The numbers are the IDs stored in the sample project; saving the sample with new IDs breaks
    // these lookups.
    QVSceneNode* layer = scene->getNode(10004);
    QVSceneNode* cube = scene->getNode(10006);
    ASSERT_NE(layer, nullptr) << "the layer";
    ASSERT_NE(cube, nullptr) << "the cube in it";
    ASSERT_TRUE(layer->isSimulationGroup()) << "a layer holding an object is simulated as a group";
    QVReflexiveBehavior* gravity = nullptr;
    for (QVBehavior* b : layer->getBehaviors())
        if (b->getInstanceID() == 10012)
            gravity = dynamic_cast<QVReflexiveBehavior*>(b);
    ASSERT_NE(gravity, nullptr) << "the Gravity behaviour";
    ASSERT_TRUE(gravity->affectsSelf());
    EXPECT_TRUE(lists(layer, gravity));
    EXPECT_FALSE(lists(cube, gravity));

    // Baseline taken before the click; the checks after the tick and after the undo both compare
    // with these two values.
    const double layerFell = y(layer, 45), cubeStayed = y(cube, 45);

    QVChanBoolController* row = showOptionOf(gravity);
    ASSERT_NE(row, nullptr) << "the behaviours tab shows the option";
    WGButton* box = row->checkBox();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->window(), nullptr) << "in the window";
    EXPECT_EQ(row->displayedValue(), "off") << "as the sample was saved";
    shot("affect-subobjects-off.png");

    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*box, box->bounds()) + QPoint(0, top));
    settle();
    EXPECT_EQ(gravity->getAffectsLeafNodesChannel()->getValueAsDouble(kCMTimeZero), 1.0) << "ticked";
    EXPECT_FALSE(gravity->affectsSelf()) << "followed at the notification pass";
    EXPECT_FALSE(lists(layer, gravity)) << "the layer no longer falls as one body";
    EXPECT_TRUE(lists(cube, gravity)) << "the cube inside it does";
    // Y grows upwards, so losing the gravity leaves the layer higher at the same frame, while the
    // cube that gains it ends lower.
    EXPECT_GT(y(layer, 45), layerFell) << "the layer is only thrown now";
    EXPECT_LT(y(cube, 45), cubeStayed) << "the cube falls in it";
    shot("affect-subobjects-on.png");

    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(gravity->getAffectsLeafNodesChannel()->getValueAsDouble(kCMTimeZero), 0.0) << "Ctrl+Z";
    EXPECT_TRUE(gravity->affectsSelf());
    EXPECT_TRUE(lists(layer, gravity));
    EXPECT_FALSE(lists(cube, gravity));
    // Compared exactly, without a tolerance: the simulation after the undo has to arrive at the
    // very same double.
    EXPECT_EQ(y(layer, 45), layerFell) << "simulated again as before";
    EXPECT_EQ(y(cube, 45), cubeStayed);
}

} // namespace simulationoptionwindow_test
