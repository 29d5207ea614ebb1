// Rig widget edits in a window document, undone and redone through its undo
// manager: a change of the active snapshot restores the active snapshot and
// the rigged channel together, and making the active snapshot active again
// records nothing.

#include "QVSceneCommandTestKit.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVFactories.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <memory>

using namespace qvcmdtest;

namespace {

const KWUUID kUndoRigWidgetClass{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u};

// Fixture that installs its own application as the global one and opens a window document holding
// a layer and a slider widget. The order of setup and teardown matters, since the document and its
// nodes are used through that application.
class RigWidgetUndoTest : public ::testing::Test {
protected:
    RigWidgetUndoTest()
    {
        _app.factories = &QVFactories::getInstance();
        // The factories have to be registered before createSceneNode can build the layer and the
        // widget from their class ids.
        registerBuiltInFactories(*_app.factories);
        _previousApp = theApp;
        theApp = &_app;
        window = std::make_unique<QVObjCDocument>();
        // Channel records swap in the application's current document.
        _app.setCurrentDoc(window->getDocument());
        scene = window->getDocument()->getScene();
        layer = dynamic_cast<QVGroup*>(_app.createSceneNode(kCmdLayerClass, KWString("Layer"), 0));
        scene->addRootNodeBefore(layer, nullptr);
        slider = dynamic_cast<QVRigWidget*>(_app.createSceneNode(kUndoRigWidgetClass, KWString("Amount"), 0));
        slider->setWidgetType(QVRigWidget::kSlider);
        scene->addRootNodeBefore(slider, nullptr);
        // Closes the group of the setup edits, so that they do not merge into the first step a
        // test records.
        undo()->closeEventGroup();
    }
    ~RigWidgetUndoTest() override
    {
        // The application lets go of the document before the window is destroyed, and the previous
        // global application comes back only after that, so theApp stays valid throughout.
        _app.setCurrentDoc(nullptr);
        window.reset();
        theApp = _previousApp;
    }
    rt::UndoManager* undo() { return window->undoManager(); }
    QVChannel* x() { return dynamic_cast<QVChannel*>(layer->getPositionChannel().getChild(0)); }

    // Declared before window, so it is also destroyed after it.
    QVApplication _app;
    QVApplication* _previousApp = nullptr;
    std::unique_ptr<QVObjCDocument> window;
    QVScene* scene = nullptr;
    QVGroup* layer = nullptr;
    QVRigWidget* slider = nullptr;
};

TEST_F(RigWidgetUndoTest, UndoingAnActiveSnapshotChangeRestoresItAndTheRiggedChannel)
{
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->addChannel(x(), nullptr), nullptr);
    // The value set while a snapshot is active belongs to that snapshot: 10 goes to snapshot 1
    // and, after the switch, 20 to snapshot 2.
    x()->setValue(kCMTimeZero, 10);
    slider->setActiveSnapshot(2, true);
    x()->setValue(kCMTimeZero, 20);
    undo()->closeEventGroup();
    ASSERT_EQ(x()->getCurveValue(kCMTimeZero), 20.0);

    // The setup left steps of its own on the stack, so the test compares against a count taken
    // here, not against zero.
    const auto count = undo()->undoCount();
    slider->setActiveSnapshot(1, true);
    undo()->closeEventGroup();
    // One step has to cover both the snapshot id and the channel value, or a single undo would
    // restore only one of them.
    EXPECT_EQ(undo()->undoCount(), count + 1) << undo()->undoActionName();
    EXPECT_EQ(slider->getActiveSnapshotID(), 1u);
    EXPECT_EQ(x()->getCurveValue(kCMTimeZero), 10.0);
    undo()->undo();
    EXPECT_EQ(slider->getActiveSnapshotID(), 2u);
    EXPECT_EQ(x()->getCurveValue(kCMTimeZero), 20.0);
    undo()->redo();
    EXPECT_EQ(slider->getActiveSnapshotID(), 1u);
    EXPECT_EQ(x()->getCurveValue(kCMTimeZero), 10.0);

    // Making the active snapshot active again records nothing.
    const auto before = undo()->undoCount();
    slider->setActiveSnapshot(1, true);
    // Closing the group brings out a pending record, which the unchanged count could otherwise
    // miss.
    undo()->closeEventGroup();
    EXPECT_EQ(undo()->undoCount(), before);
}

} // namespace
