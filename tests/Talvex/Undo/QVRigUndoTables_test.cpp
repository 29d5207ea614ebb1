// Every rig edit in a window document, done, undone, redone and undone again:
// the project as written after each step is byte for byte the project before
// or after the edit. The fixture: a layer whose position X a slider widget
// rigs, with snapshots at 0 and 1.

#include "Talvex/Undo/UndoRoundTripKit.h"

#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelPosition3D.h>

#include <string>

namespace qvcommandtest {
namespace {

const KWUUID kRigWidgetClass{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u};

class QVRigUndoTablesTest : public UndoRoundTripTest {
protected:
    void SetUp() override
    {
        layer = make<QVGroup>(kLayerClass, "Layer");
        scene->addRootNode(layer);
        other = make<QVGroup>(kLayerClass, "Other");
        scene->addRootNodeAfter(other, layer);
        slider = make<QVRigWidget>(kRigWidgetClass, "Amount");
        slider->setWidgetType(QVRigWidget::kSlider);
        scene->addRootNodeAfter(slider, other);
        x()->setValue(secs(0), 10);
        slider->addChannel(x(), nullptr);
        undo().removeAllActions();
        flush();
    }

    QVChannel* x() { return dynamic_cast<QVChannel*>(layer->getPositionChannel().getChild(0)); }
    QVChannel* y() { return dynamic_cast<QVChannel*>(layer->getPositionChannel().getChild(1)); }

    QVGroup* layer = nullptr;
    QVGroup* other = nullptr;
    QVRigWidget* slider = nullptr;
};

TEST_F(QVRigUndoTablesTest, EveryRigEditUndoesRedoesAndUndoesAgain)
{
    ASSERT_NE(doc()->getNotificationManager(), nullptr);
    ASSERT_NE(x(), nullptr);
    ASSERT_EQ(slider->numberOfSnapshots(), 2u);
    ASSERT_EQ(slider->getRigBehaviors().size(), 1u);

    roundTrip("active snapshot", [&] { slider->setActiveSnapshot(2, true); }, nullptr, 0);

    roundTrip("snapshot added", [&] { slider->createSnapshotWithValue(0.5, secs(0)); }, nullptr, 0);

    roundTrip("snapshot deleted", [&] { slider->deleteSnapshot(1.0); }, nullptr, 0);

    roundTrip("channel rigged", [&] {
        ASSERT_NE(slider->addChannel(y(), nullptr), nullptr);
    }, localized("Rig Widget Undo Add Channel").c_str(), 0);

    // Ending edit mode rigs the channel changed in it (the other layer's
    // whole position, a second rig behaviour) as one step; its undo takes the
    // rig off again and leaves the change (a step of its own).
    auto* otherX = dynamic_cast<QVChannel*>(other->getPositionChannel().getChild(0));
    ASSERT_NE(otherX, nullptr);
    slider->willStartEditMode();
    slider->willModifyChannel(otherX, 0);
    otherX->setValue(secs(0), 42);
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    slider->willEndEditMode();
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), localized("Rig Widget Undo End Edit Mode"));
    EXPECT_EQ(slider->getRigBehaviors().size(), 2u);
    const std::string rigged = xml();
    undo().undo();
    EXPECT_EQ(otherX->getCurveValue(secs(0)), 42.0);
    EXPECT_EQ(slider->getRigBehaviors().size(), 1u);
    undo().redo();
    EXPECT_EQ(firstDifference(xml(), rigged), "") << "redo";

    roundTrip("renamed", [&] { slider->setName(KWString("Strength"), true); }, nullptr, 0);
}

TEST_F(QVRigUndoTablesTest, APopUpEntryAddedUndoesWithItsStoredStates)
{
    auto* menu = make<QVRigWidget>(kRigWidgetClass, "Choice");
    menu->setWidgetType(QVRigWidget::kPopUp);
    scene->addRootNodeAfter(menu, slider);
    ASSERT_NE(menu->addChannel(y(), nullptr), nullptr);
    undo().removeAllActions();
    flush();
    roundTrip("entry added", [&] { ASSERT_NE(menu->createSnapshotAtIndex(1), nullptr); }, nullptr, 0);
    roundTrip("entry deleted", [&] { menu->deleteSnapshot(menu->getSnapshots()[1].get()); }, nullptr, 0);
}

TEST_F(QVRigUndoTablesTest, SnapshotsPutInOrderUndoToTheOrderBefore)
{
    slider->createSnapshotWithValue(0.75, secs(0));
    slider->createSnapshotWithValue(0.25, secs(0));
    undo().removeAllActions();
    roundTrip("sorted", [&] { EXPECT_TRUE(slider->sortSnapshots(true)); },
              localized("Rig Widget Undo Reorder Tags").c_str(), 0);
}

TEST_F(QVRigUndoTablesTest, ADeletedWidgetComesBackWithItsBehavioursRegistered)
{
    const std::uint32_t id = slider->getInstanceID();
    roundTrip("widget deleted", [&] {
        scene->deleteNodes({id}, 0, KWString("Undo Delete"), 0, false);
    }, "Undo Delete", 0x30 | 0x0C);

    auto* back = dynamic_cast<QVRigWidget*>(scene->getObject(id));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getRigBehaviors().size(), 1u);
    // The widget drives the channel again: another snapshot loads its state.
    back->setActiveSnapshot(2, false);
    back->setActiveSnapshot(1, false);
    EXPECT_EQ(x()->getCurveValue(secs(0)), 10.0);
}

TEST_F(QVRigUndoTablesTest, ACopyOfTheDocumentLeavesTheEditModeToTheOriginal)
{
    // A copy (a host's or a render's) has a scene of its own: the widget in
    // edit mode is the original's alone, and the copy going away ends nothing.
    slider->willStartEditMode();
    ASSERT_EQ(doc()->editModeWidget(), slider);
    {
        QVDocument copy(*doc(), false);
        EXPECT_EQ(copy.editModeWidget(), nullptr);
    }
    EXPECT_EQ(doc()->editModeWidget(), slider);
    EXPECT_TRUE(slider->isInEditMode());
    slider->willCancelEditMode();
}

} // namespace
} // namespace qvcommandtest
