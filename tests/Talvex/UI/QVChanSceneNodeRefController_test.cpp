// The scene-node reference rows and the reference wells: the link test
// (cycles, self, the typed kinds), moveable pictures whose offsets differ,
// drops of paste lists onto the wells, and dragging a picture out.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanElementRef.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Channels/QVChannelMoveableImage.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>
#include <Talvex/UI/QVChanSceneNodeRefController.h>
#include <Talvex/UI/QVSceneNodeDragTarget.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <footloom/FLTestClip.h>
#include <handlewick/HKPoof.h>
#include <kernwell/KWRect.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>

#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <memory>
#include <string>
#include <vector>

namespace scenenoderef_test {

class SceneNodeRefWellTest : public layerdoc::LayerDocumentFixture {
protected:
    SceneNodeRefWellTest() : delegate(&scene())
    {
        objc->getDocument()->setUndoRegistered(true);
        // Undo steps look their objects up in the current document.
        app.setCurrentDoc(objc->getDocument());
        context.setDelegate(&delegate);
        context.setShouldDisplayAnimIndicator(false);
        a = layer("A");
        b = layer("B");
        owner = layer("Owner");
        fx = effect(owner, "Displace");
    }
    ~SceneNodeRefWellTest() override
    {
        QVPasteList::SetForPasteboard(rt::Pasteboard::drag(), nullptr);
        app.setCurrentDoc(nullptr);
    }
    std::uint32_t idOf(QVObjectManipulator* o) { return o->getRootChannel()->getID(); }
    /// A drag of `objects` (lent, in this order) offering every operation.
    ui::DraggingInfo dragOf(std::vector<QVObjectManipulator*> objects, ui::View* source = nullptr)
    {
        auto list = std::make_shared<QVPasteList>();
        for (QVObjectManipulator* o : objects)
            list->append(new QVPasteEntry(o, o, nullptr, KWString(), KWString(), 0));
        EXPECT_TRUE(list->writeToPasteboard(rt::Pasteboard::drag()));
        ui::DraggingInfo info;
        info.pasteboard = &rt::Pasteboard::drag();
        info.sourceOperationMask = ui::kDragOperationEvery;
        info.source = source;
        return info;
    }

    /// Presses the well at its middle and drags: answers the session the drag
    /// starts (null when none) and gives the middle in window points.
    template <class Well> static ui::DragSession* dragFromMiddle(Well& well, ui::Point& middle)
    {
        const ui::Rect bounds = well.bounds();
        middle = well.convertToWindow(ui::Point{bounds.width() / 2, bounds.height() / 2});
        ui::Event down;
        down.type = ui::EventType::leftMouseDown;
        down.locationInWindow = middle;
        well.mouseDown(down);
        ui::Event drag = down;
        drag.type = ui::EventType::leftMouseDragged;
        well.mouseDragged(drag);
        return ui::DragSession::current();
    }

    QVYtViewCtlrDelegate delegate;
    YNBuildContext context{false, KWString("test")};
    QVSceneNode *a = nullptr, *b = nullptr, *owner = nullptr;
    QVEffect* fx = nullptr;
};

} // namespace scenenoderef_test

using namespace scenenoderef_test;

TEST_F(SceneNodeRefWellTest, TheLinkTestRefusesCyclesSelfAndOtherKinds)
{
    auto* source = new QVChanSceneNodeRef(KWString("Source"), fx->getRootChannel(), 9100, 0);
    QVChanSceneNodeRefController row(source, &context);
    // A already takes its picture from the owner: pointing at A closes a cycle.
    auto* back = new QVChanSceneNodeRef(KWString("Back"), a->getRootChannel(), 9101, 0);
    back->setObjectID(idOf(owner));
    EXPECT_FALSE(row.doesAllowLink(a));
    EXPECT_TRUE(row.doesAllowLink(b));
    source->setAllowsCyclicDependencies(true);
    EXPECT_TRUE(row.doesAllowLink(a)) << "cycles allowed";
    EXPECT_FALSE(row.doesAllowLink(owner)) << "its own layer";
    EXPECT_FALSE(row.doesAllowLink(nullptr));
    // A reference that may point at its own layer takes it, and keeps that
    // permission through a copy; another reference still refuses it.
    source->setAllowsSelfReference(true);
    EXPECT_TRUE(source->canReferenceObject(owner));
    EXPECT_TRUE(row.doesAllowLink(owner)) << "self-reference allowed";
    auto* copied = new QVChanSceneNodeRef(KWString("Copied"), fx->getRootChannel(), 9103, 0);
    QVChanSceneNodeRefController copiedRow(copied, &context);
    EXPECT_FALSE(copiedRow.doesAllowLink(owner));
    copied->assign(source);
    EXPECT_TRUE(copied->getAllowsSelfReference());
    EXPECT_TRUE(copiedRow.doesAllowLink(owner));
    std::unique_ptr<QVChannelBase> clone(source->clone());
    EXPECT_TRUE(dynamic_cast<QVChanSceneNodeRef&>(*clone).getAllowsSelfReference());

    auto* element = new QVChanElementRef(KWString("Element"), fx->getRootChannel(), 9102, 0);
    QVChanElementRefController elementRow(element, &context);
    auto* cam = make<QVCamera>("QVCamera_Factory", "Camera");
    place(cam, nullptr);
    EXPECT_FALSE(elementRow.doesAllowLink(cam)) << "an element well refuses a camera";
    EXPECT_TRUE(elementRow.doesAllowLink(b));
}

TEST_F(SceneNodeRefWellTest, LinkingNamesTheNodeAndIsOneUndoStep)
{
    QVBehavior* follow = behavior(owner, "Follow");
    auto* source = new QVChanSceneNodeRef(KWString("Source"), follow->getRootChannel(), 9100, 0);
    source->setAllowsDelete(true);
    QVChanSceneNodeRefController row(source, &context);
    ASSERT_NE(row._pName, nullptr);
    ASSERT_NE(row._pTarget, nullptr);
    EXPECT_EQ(row._pName->stringValue(), "Source: " + QVLocalizedString("Channel Node Ref None").toUTF8());
    rt::UndoManager& undo = *objc->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();

    // A drop of a paste list whose first entry is B.
    ui::DraggingInfo info = dragOf({b, a});
    EXPECT_EQ(row._pTarget->draggingEntered(info), ui::kDragOperationLink);
    EXPECT_TRUE(row._pTarget->performDragOperation(info));
    undo.closeEventGroup();
    EXPECT_EQ(source->getObjectID(), idOf(b));
    EXPECT_EQ(row._pName->stringValue(), "Source: B");
    EXPECT_EQ(undo.undoCount(), steps + 1);
    EXPECT_EQ(row._pTarget->renderNode(), dynamic_cast<QVRenderNode*>(b));

    // Refused: the well's own drag, a list whose first entry is a filter, a
    // board without a paste list.
    EXPECT_EQ(row._pTarget->draggingEntered(dragOf({a}, row._pTarget.get())), ui::kDragOperationNone);
    EXPECT_EQ(row._pTarget->draggingEntered(dragOf({fx, a})), ui::kDragOperationNone);
    rt::Pasteboard::drag().declareTypes({"public.utf8-plain-text"});
    EXPECT_EQ(row._pTarget->draggingEntered(info), ui::kDragOperationNone);

    // Dragged out and let go inside: kept; outside: cleared.
    // Only a picture let go outside ends with the puff, where it was let go.
    HKClearRecordedPoofs();
    const ui::Rect frame = row._pTarget->frame();
    row._pTarget->draggedImageEndedAt(row._pTarget->convertToWindow(ui::Point{frame.width() / 2, frame.height() / 2}),
                                      ui::kDragOperationNone);
    EXPECT_EQ(source->getObjectID(), idOf(b));
    EXPECT_TRUE(HKRecordedPoofs().empty()) << "no puff inside the well";
    undo.closeEventGroup();
    const std::size_t beforeClearing = undo.undoCount();
    row._pTarget->draggedImageEndedAt(row._pTarget->convertToWindow(ui::Point{-50, -50}), ui::kDragOperationNone);
    const std::vector<HKPoofRecord> puffs = HKRecordedPoofs();
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_EQ(puffs[0].view, row._pTarget.get());
    EXPECT_DOUBLE_EQ(puffs[0].x, -50.0);
    EXPECT_DOUBLE_EQ(puffs[0].y, -50.0);
    EXPECT_TRUE(puffs[0].animate);
    EXPECT_EQ(source->getObjectID(), 0u);
    EXPECT_EQ(row._pTarget->renderNode(), nullptr);
    EXPECT_EQ(row._pName->stringValue(), "Source: " + QVLocalizedString("Channel Node Ref None").toUTF8());
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), beforeClearing + 1);
    undo.undo();
    EXPECT_EQ(source->getObjectID(), idOf(b)) << "the clearing undoes";

    // A reference that may not be cleared cannot be dragged from.
    source->setAllowsDelete(false);
    EXPECT_EQ(row._pTarget->draggingSourceOperationMaskForLocal(true), ui::kDragOperationNone);
}

// The session tells the well where the pointer is in the window it is
// over. Over another window of the application the picture is outside the
// well, even at the numbers of a point inside it in the well's own window;
// let go there, the reference is cleared with the puff at that place.
TEST_F(SceneNodeRefWellTest, APictureDraggedOverAnotherWindowIsOutsideTheWell)
{
    QVBehavior* follow = behavior(owner, "Follow");
    auto* source = new QVChanSceneNodeRef(KWString("Source"), follow->getRootChannel(), 9100, 0);
    source->setAllowsDelete(true);
    QVChanSceneNodeRefController row(source, &context);
    ui::Window home(application, ui::Rect(0, 0, 400, 300));
    ui::Window other(application, ui::Rect(500, 0, 400, 300));
    home.contentView()->addSubview(row._pNibView);
    ASSERT_TRUE(row._pTarget->performDragOperation(dragOf({b})));
    QVSceneNodeDragTarget& well = *row._pTarget;
    auto* shown = dynamic_cast<QVRenderNode*>(b);
    ASSERT_EQ(well.renderNode(), shown);
    ASSERT_EQ(well.window(), &home);
    const ui::Rect bounds = well.bounds();
    ui::Point middle;
    ui::DragSession* session = dragFromMiddle(well, middle);
    ASSERT_NE(session, nullptr);
    session->moveTo(home, middle, 0);
    EXPECT_EQ(well.renderNode(), shown) << "over the well";
    session->moveTo(other, middle, 0);
    EXPECT_EQ(well.renderNode(), nullptr) << "over another window";
    session->moveTo(home, middle, 0);
    EXPECT_EQ(well.renderNode(), shown) << "back over the well";

    session->moveTo(other, middle, 0);
    HKClearRecordedPoofs();
    session->drop();
    loop.runUntilIdle();
    EXPECT_EQ(source->getObjectID(), 0u) << "let go outside: unlinked";
    const std::vector<HKPoofRecord> puffs = HKRecordedPoofs();
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_DOUBLE_EQ(puffs[0].x, bounds.width() / 2 + 500) << "where it was let go, 500 to the right";
    EXPECT_DOUBLE_EQ(puffs[0].y, bounds.height() / 2);
}

// A picture dragged from over the well straight out of the application's
// windows (over the desktop) is outside the well, though the last place the
// well heard in its window was inside it: let go there, both wells unlink
// in one undo step, with one puff where it was let go.
TEST_F(SceneNodeRefWellTest, APictureLetGoOverNoWindowUnlinksWithOnePuffThere)
{
    ui::Window home(application, ui::Rect(100, 50, 400, 300));
    const ui::Point desktop{20, 10}; // on the screen, left of and above the window
    rt::UndoManager& undo = *objc->undoManager();
    // Drags the well's picture from its middle over the desktop, checks it is
    // hidden there, lets it go and checks the one puff.
    auto dragOut = [&](auto& well, QVRenderNode* shown) {
        ASSERT_EQ(well.window(), &home);
        ASSERT_EQ(well.renderNode(), shown);
        ui::Point middle;
        ui::DragSession* session = dragFromMiddle(well, middle);
        ASSERT_NE(session, nullptr);
        session->moveTo(home, middle, 0);
        EXPECT_EQ(well.renderNode(), shown) << "over the well";
        session->exitWindows(desktop);
        EXPECT_EQ(well.renderNode(), nullptr) << "over no window";
        HKClearRecordedPoofs();
        undo.closeEventGroup();
        const std::size_t steps = undo.undoCount();
        session->drop();
        loop.runUntilIdle();
        undo.closeEventGroup();
        EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
        EXPECT_EQ(well.renderNode(), nullptr);
        const std::vector<HKPoofRecord> puffs = HKRecordedPoofs();
        ASSERT_EQ(puffs.size(), 1u);
        EXPECT_EQ(puffs[0].view, &well);
        const ui::Point at = well.convertFromWindow(ui::Point{desktop.x - 100, desktop.y - 50});
        EXPECT_DOUBLE_EQ(puffs[0].x, at.x) << "where it was let go";
        EXPECT_DOUBLE_EQ(puffs[0].y, at.y);
    };

    QVBehavior* follow = behavior(owner, "Follow");
    auto* source = new QVChanSceneNodeRef(KWString("Source"), follow->getRootChannel(), 9100, 0);
    source->setAllowsDelete(true);
    QVChanSceneNodeRefController row(source, &context);
    home.contentView()->addSubview(row._pNibView);
    ASSERT_TRUE(row._pTarget->performDragOperation(dragOf({b})));
    dragOut(*row._pTarget, dynamic_cast<QVRenderNode*>(b));
    EXPECT_EQ(source->getObjectID(), 0u) << "unlinked";
    undo.undo();
    EXPECT_EQ(source->getObjectID(), idOf(b)) << "the unlinking undoes";
    row._pNibView->removeFromSuperview();

    auto* ref = new QVChanObjectRefWithPicker(KWString("Picked"), fx->getRootChannel(), 9300, 0);
    ref->addAcceptedFactoryUUID(qvChanRefClassID::kSceneNode);
    ref->setAllowsDelete(true);
    QVChanObjectRefWithPickerController picker(ref, &context);
    home.contentView()->addSubview(picker._pNibView);
    ASSERT_TRUE(picker._pTarget->performDragOperation(dragOf({a})));
    dragOut(*picker._pTarget, dynamic_cast<QVRenderNode*>(a));
    EXPECT_EQ(ref->getObjectID(), 0u) << "unlinked";
}

TEST_F(SceneNodeRefWellTest, MoveablePicturesWithDifferentOffsetsAreMixed)
{
    auto* one = new QVChannelMoveableImage(KWString("Image"), fx->getRootChannel(), 9200, 0);
    auto* oneOffset = new QVChannel2D(KWString("Offset"), fx->getRootChannel(), 9201, 0);
    one->setOffsetChannel(oneOffset);
    QVEffect* other = effect(b, "Displace 2");
    auto* two = new QVChannelMoveableImage(KWString("Image"), other->getRootChannel(), 9200, 0);
    auto* twoOffset = new QVChannel2D(KWString("Offset"), other->getRootChannel(), 9201, 0);
    two->setOffsetChannel(twoOffset);
    one->setObjectID(idOf(a));
    two->setObjectID(idOf(a));
    QVChannelMoveableImageController row(one, &context);
    EXPECT_EQ(row.getImageChannel(), one);
    EXPECT_NE(dynamic_cast<QVMoveableImageDragTarget*>(row._pTarget.get()), nullptr);
    row.addAssociatedChannel(two);
    EXPECT_TRUE(row.areAllChannelsEqual());
    twoOffset->getX().setValue(kCMTimeZero, 12.5);
    EXPECT_FALSE(row.areAllChannelsEqual()) << "the offsets count";
    row.update();
    EXPECT_EQ(row._pName->stringValue(), "Image: " + QVLocalizedString("Inspector Multiple Selected").toUTF8());
}

// Command-dragging a moveable well's picture moves its offset in percent of
// the picture's size, step by step from the last one, each step posting a
// change step; without a size the offset stays.
TEST_F(SceneNodeRefWellTest, CommandDraggingAMoveablePictureMovesItsOffsetInPercentOfItsSize)
{
    struct Step {
        double x, y;
        double offsetX, offsetY;
    };
    struct Case {
        const char* name;
        int width, height;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a picture 200 by 100", 200, 100, {{30, 20, 10, 10}, {40, 20, 15, 10}, {40, 0, 15, -10}}},
        {"a picture of no size yet", 0, 0, {{30, 20, 0, 0}}},
    };
    std::uint32_t id = 9300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The effect's root owns the channels.
        auto* image = new QVChannelMoveableImage(KWString("Image"), fx->getRootChannel(), id, 0);
        auto* offset = new QVChannel2D(KWString("Offset"), fx->getRootChannel(), id + 1000, 0);
        image->setOffsetChannel(offset);
        image->setObjectID(idOf(a));
        QVChannelMoveableImageController row(image, &context);
        auto* well = dynamic_cast<QVMoveableImageDragTarget*>(row._pTarget.get());
        ASSERT_NE(well, nullptr);
        well->setImageSize(c.width, c.height);
        well->setOffsets(0, 0);
        ui::Event down;
        down.type = ui::EventType::leftMouseDown;
        down.modifierFlags = ui::kCommandKeyMask;
        down.locationInWindow = well->convertToWindow(ui::Point{10, 10});
        well->mouseDown(down);
        EXPECT_TRUE(well->isMovingImage());
        for (const Step& step : c.steps) {
            ui::Event drag = down;
            drag.type = ui::EventType::leftMouseDragged;
            drag.locationInWindow = well->convertToWindow(ui::Point{step.x, step.y});
            QVNotificationManager* manager = objc->getDocument()->getNotificationManager();
            ASSERT_NE(manager, nullptr);
            manager->processNotifications();
            well->mouseDragged(drag);
            EXPECT_EQ(manager->getPendingFlags() & 0x4, 0x4u) << "each step is a change step, sized or not";
            EXPECT_DOUBLE_EQ(well->offsetX(), step.offsetX);
            EXPECT_DOUBLE_EQ(well->offsetY(), step.offsetY);
            EXPECT_DOUBLE_EQ(offset->getX().getValueAsDouble(kCMTimeZero), step.offsetX);
            EXPECT_DOUBLE_EQ(offset->getY().getValueAsDouble(kCMTimeZero), step.offsetY);
        }
        ui::Event up = down;
        up.type = ui::EventType::leftMouseUp;
        well->mouseUp(up);
        EXPECT_FALSE(well->isMovingImage());
        ++id;
    }
}

// The pictures of the other selected objects' channels move with the
// dragged one, each by the step in percent of its own node's size.
TEST_F(SceneNodeRefWellTest, CommandDraggingMovesTheAssociatedPicturesByTheirOwnNodesSize)
{
    auto* image = new QVChannelMoveableImage(KWString("Image"), fx->getRootChannel(), 9400, 0);
    auto* offset = new QVChannel2D(KWString("Offset"), fx->getRootChannel(), 9401, 0);
    image->setOffsetChannel(offset);
    image->setObjectID(idOf(a));
    QVEffect* other = effect(owner, "Displace 2");
    auto* two = new QVChannelMoveableImage(KWString("Image"), other->getRootChannel(), 9400, 0);
    auto* twoOffset = new QVChannel2D(KWString("Offset"), other->getRootChannel(), 9401, 0);
    two->setOffsetChannel(twoOffset);
    two->setObjectID(idOf(b));
    twoOffset->getX().setValue(kCMTimeZero, 5.0);
    QVChannelMoveableImageController row(image, &context);
    row.addAssociatedChannel(two);
    auto* well = dynamic_cast<QVMoveableImageDragTarget*>(row._pTarget.get());
    ASSERT_NE(well, nullptr);
    auto* element = dynamic_cast<QVImageElement*>(b);
    ASSERT_NE(element, nullptr);
    auto* footage = new QVFootage(nullptr, "media", 9402);
    scene().addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/associated.png")));
    clip->setVideo(400, 50);
    footage->setClip(clip);
    element->setFootage(footage, false, 0);
    KWRect<double> bounds(0, 0, -1, -1);
    element->getBounds(&bounds, QVRenderState(kCMTimeZero));
    ASSERT_GT(int(bounds.width), 0) << "the associated node needs a size";
    ASSERT_GT(int(bounds.height), 0) << "the associated node needs a size";
    const double w = int(bounds.width), h = int(bounds.height);
    well->setImageSize(200, 100);
    well->setOffsets(0, 0);

    ui::Event down;
    down.type = ui::EventType::leftMouseDown;
    down.modifierFlags = ui::kCommandKeyMask;
    down.locationInWindow = well->convertToWindow(ui::Point{10, 10});
    well->mouseDown(down);
    ui::Event drag = down;
    drag.type = ui::EventType::leftMouseDragged;
    drag.locationInWindow = well->convertToWindow(ui::Point{30, 20});
    well->mouseDragged(drag);
    EXPECT_DOUBLE_EQ(offset->getX().getValueAsDouble(kCMTimeZero), 10.0) << "the dragged picture by its own size";
    EXPECT_DOUBLE_EQ(twoOffset->getX().getValueAsDouble(kCMTimeZero), 5.0 + 20.0 / w * 100);
    EXPECT_DOUBLE_EQ(twoOffset->getY().getValueAsDouble(kCMTimeZero), 10.0 / h * 100);
    ui::Event up = down;
    up.type = ui::EventType::leftMouseUp;
    well->mouseUp(up);
}

TEST_F(SceneNodeRefWellTest, ThePickersWellLinksADroppedObject)
{
    auto* ref = new QVChanObjectRefWithPicker(KWString("Source"), fx->getRootChannel(), 9300, 0);
    ref->addAcceptedFactoryUUID(qvChanRefClassID::kSceneNode);
    QVChanObjectRefWithPickerController row(ref, &context);
    ASSERT_NE(row._pTarget, nullptr);
    ui::DraggingInfo info = dragOf({a});
    info.sourceOperationMask = ui::kDragOperationCopy;
    EXPECT_EQ(row._pTarget->draggingEntered(info), ui::kDragOperationNone) << "the source does not offer a link";
    info.sourceOperationMask = ui::kDragOperationEvery;
    EXPECT_EQ(row._pTarget->draggingEntered(info), ui::kDragOperationLink);
    EXPECT_TRUE(row._pTarget->performDragOperation(info));
    EXPECT_EQ(ref->getObjectID(), idOf(a));
    row.notify(0x10);
    EXPECT_EQ(row._pName->stringValue(), "Source: A");
    EXPECT_EQ(row._pTarget->draggingEntered(dragOf({owner})), ui::kDragOperationNone) << "its own layer";

    // Dragged out and let go outside: unlinked, with the puff there.
    HKClearRecordedPoofs();
    row._pTarget->draggedImageEndedAt(row._pTarget->convertToWindow(ui::Point{-20, -30}), ui::kDragOperationNone);
    EXPECT_EQ(ref->getObjectID(), 0u);
    const std::vector<HKPoofRecord> puffs = HKRecordedPoofs();
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_EQ(puffs[0].view, row._pTarget.get());
    EXPECT_DOUBLE_EQ(puffs[0].x, -20.0);
    EXPECT_DOUBLE_EQ(puffs[0].y, -30.0);
}

namespace scenenoderef_test {

/// Counts which of the two aborts the row asks for.
class CountingDelegate : public QVYtViewCtlrDelegate {
public:
    using QVYtViewCtlrDelegate::QVYtViewCtlrDelegate;
    void abort() override
    {
        ++aborts;
        QVYtViewCtlrDelegate::abort();
    }
    void abortAndWait() override
    {
        ++waits;
        QVYtViewCtlrDelegate::abortAndWait();
    }
    int aborts = 0;
    int waits = 0;
};

} // namespace scenenoderef_test

TEST_F(SceneNodeRefWellTest, AReferenceThatWaitsOnLinkLetsTheRunningRendersFinishFirst)
{
    CountingDelegate counting(&scene());
    YNBuildContext waitingContext{false, KWString("test")};
    waitingContext.setDelegate(&counting);
    waitingContext.setShouldDisplayAnimIndicator(false);
    QVBehavior* follow = behavior(owner, "Follow");
    for (bool wait : {false, true}) {
        auto* source = new QVChanSceneNodeRef(KWString(wait ? "Waits" : "Plain"), follow->getRootChannel(),
                                              wait ? 9102 : 9101, 0);
        source->setWaitOnLink(wait);
        QVChanSceneNodeRefController row(source, &waitingContext);
        counting.aborts = counting.waits = 0;
        ASSERT_TRUE(row.linkSceneNode(b));
        EXPECT_EQ(source->getObjectID(), idOf(b)) << wait;
        EXPECT_EQ(counting.waits, wait ? 1 : 0) << wait;
        EXPECT_EQ(counting.aborts, wait ? 0 : 1) << wait;
        // A copy keeps the option.
        std::unique_ptr<QVChannelBase> copy(source->clone());
        EXPECT_EQ(dynamic_cast<QVChanObjectManipRef&>(*copy).getWaitOnLink(), wait);
    }
}
