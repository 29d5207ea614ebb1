// Shapes and masks changing role: the conversions between a group's children
// and an element's masks with their undo, when each role is active, the
// channels a mask hides and the icons of the layers list; a shape behaviour
// dropped onto a rectangle asks before the shape becomes a Bézier shape.

#include "Talvex/CompositorObject/ElementTestSupport.h"
#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVRotoshapeStyle.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Application/QVLocking.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelPosition.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <typeinfo>
#include <thread>
#include <vector>

namespace qvcommandtest {
namespace {

// Builds small scenes of groups, shapes and masks, then checks what changes when a node switches
// role, receives a drop or is asked about its state. A test adds a layer to the scene, hangs
// shapes from it with addChild or masks from an element with addMask, acts on one node and
// compares the ordered children and masks lists, channel values and undo stack. Lists are compared
// by node pointer, so undo and redo have to bring back the same objects in the same order. The
// undo stack is shared by the steps of a test, so tests that count steps clear it, or note its
// size, before the action they measure.
class QVRotoshapeRolesTest : public SceneCommandTest {
protected:
    QVGroup* addLayer(const char* name)
    {
        auto* layer = make<QVGroup>(kLayerClass, name);
        scene->addRootNode(layer);
        return layer;
    }
    // Both factories have to yield a QVRotoshape; the flag picks whether the node starts out as a
    // mask. The result has no parent yet, so a test that never attaches it deletes it itself.
    QVRotoshape* newShape(const char* name, bool maskFactory = false)
    {
        auto* node = dynamic_cast<QVRotoshape*>(_app.createSceneNode(
            elementtest::classOf(maskFactory ? "QVRotoMask_Factory" : "QVRotoshape_Factory"), KWString(name), 0));
        EXPECT_NE(node, nullptr) << name;
        // Appending at the current vertex count keeps the order given here: indices 0, 1 and 2
        // become (0,0), (40,0) and (0,30), a right triangle.
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {40.0, 0.0}, {0.0, 30.0}})
            node->addVertex(node->getNumberOfVertices(), x, y);
        // The outline has to be closed for the mask tests: a mask whose closed channel is 0 counts
        // as inactive, as WhenEachRoleIsActive checks.
        node->getClosedChannel().setValue(kCMTimeZero, 1);
        return node;
    }
    /// A shape appended to the group's children.
    QVRotoshape* addChild(QVGroup* group, const char* name)
    {
        QVRotoshape* node = newShape(name);
        // The last child is looked up before the insertion, and an empty group gives null as the
        // node to insert after. Successive calls therefore build the list in call order, which the
        // expected lists rely on.
        group->addDescendantAfter(node, last(children(group)));
        return node;
    }
    /// A mask appended to the element's masks.
    QVRotoshape* addMask(QVSceneNode* owner, const char* name)
    {
        QVRotoshape* node = newShape(name, true);
        owner->addMaskAfter(node, last(masks(owner)));
        return node;
    }
    static std::vector<QVSceneNode*> children(QVSceneNode* node)
    {
        // Copies the range into a vector, so a list taken before a conversion is not disturbed by
        // it, and comparing two lists checks membership and order at once.
        return {node->begin_descendants(), node->end_descendants()};
    }
    static std::vector<QVSceneNode*> masks(QVSceneNode* node) { return {node->masks_begin(), node->masks_end()}; }
    static QVSceneNode* last(const std::vector<QVSceneNode*>& nodes) { return nodes.empty() ? nullptr : nodes.back(); }
};

// The converted mask sits between two others, so undo has to restore its position and not merely
// append it: {first, mask, third} becomes {first, third} and back. The shape lands in the owner's
// parent when the owner is itself a shape, and in the owner when that is the group, so both cases
// expect the same children of the layer.
TEST_F(QVRotoshapeRolesTest, AMaskBecomesTheLastChildOfItsOwnersGroupAndUndoPutsItBack)
{
    struct Case {
        bool ownerIsGroup;
        const char* what;
    };
    for (const Case& c : {Case{false, "owner inside a group"}, Case{true, "the owner is the group"}}) {
        SCOPED_TRACE(c.what);
        // Both rounds use the same scene and undo stack; clearing it here lets the count of 1
        // below refer to this round's conversion alone.
        undo().removeAllActions();
        QVGroup* layer = addLayer("Layer");
        QVRotoshape* owner = addChild(layer, "Owner");
        QVRotoshape* sibling = addChild(layer, "Sibling");
        // The cast gives the two branches a common type, since a group pointer and a shape pointer
        // do not convert to each other.
        QVSceneNode* maskOwner = c.ownerIsGroup ? static_cast<QVSceneNode*>(layer) : owner;
        QVRotoshape* first = addMask(maskOwner, "First");
        QVRotoshape* mask = addMask(maskOwner, "Mask");
        QVRotoshape* third = addMask(maskOwner, "Third");
        ASSERT_TRUE(mask->isMask());

        mask->convertToShape();
        EXPECT_FALSE(mask->isMask());
        EXPECT_EQ(mask->getParent(), layer);
        EXPECT_EQ(children(layer), (std::vector<QVSceneNode*>{owner, sibling, mask}));
        EXPECT_EQ(masks(maskOwner), (std::vector<QVSceneNode*>{first, third}));
        EXPECT_EQ(lastUndoName(), localized("Undo Convert to Shape"));
        EXPECT_EQ(undo().undoCount(), 1u) << "one step";

        undo().undo();
        EXPECT_TRUE(mask->isMask());
        EXPECT_EQ(mask->getParent(), maskOwner);
        EXPECT_EQ(masks(maskOwner), (std::vector<QVSceneNode*>{first, mask, third})) << "back in its place";
        EXPECT_EQ(children(layer), (std::vector<QVSceneNode*>{owner, sibling}));

        // Redo has to reproduce the result of the first conversion exactly, with the mask again
        // last among the children and its two neighbours left behind.
        undo().redo();
        EXPECT_FALSE(mask->isMask());
        EXPECT_EQ(children(layer), (std::vector<QVSceneNode*>{owner, sibling, mask}));
        EXPECT_EQ(masks(maskOwner), (std::vector<QVSceneNode*>{first, third}));
    }
}

// A drop copies the colour stops into the fill and switches the fill mode, and both changes have
// to share one undo step. The source is a second shape's gradient, so target and source are
// separate channels that can be compared afterwards.
TEST_F(QVRotoshapeRolesTest, AGradientDroppedOnAShapeFillsItWithOneUndoStep)
{
    QVGroup* layer = addLayer("Layer");
    QVRotoshape* shape = addChild(layer, "Shape");
    QVRotoshape* source = addChild(layer, "Source");
    QVChannelGradient* dragged = source->getShape().getGradientChannel();
    QVChannelGradient* fill = shape->getShape().getGradientChannel();
    ASSERT_TRUE(dragged && fill);
    // These stops differ from the ones the target fill starts with; the inequality check after the
    // ignored drop depends on that.
    dragged->setColorStops({{0.0, 1.0f, 0.0f, 0.0f}, {0.25, 0.0f, 1.0f, 0.0f}, {1.0, 0.0f, 0.0f, 1.0f}});
    // A fold state set on the target alone shows that the drop takes over the stops and not the
    // whole state of the dragged channel.
    fill->setFoldFlags(3);

    // allowDrag: a gradient from elsewhere, one item; not onto itself.
    std::uint32_t operation = 7, extra = 0;
    // The call returns true in both cases, so the verdict is in the operation value: 1 accepts the
    // drop and 0 refuses it. Starting from 7 proves that the call wrote the 1.
    EXPECT_TRUE(shape->allowDrag(dragged, nullptr, 0xFF, &operation, &extra, 1));
    EXPECT_EQ(operation, 1u);
    EXPECT_TRUE(shape->allowDrag(dragged, dragged, 0xFF, &operation, &extra, 1));
    EXPECT_EQ(operation, 0u) << "onto the dragged channel itself";

    // Dropped with the no-undo bit: not this drop.
    scene->setCurrentTime(CMTimeMake(2, 1));
    shape->performDragOperation(dragged, nullptr, 0, 0, 1, 0x10, scene->getCurrentTime());
    EXPECT_NE(fill->getColorStops(), dragged->getColorStops());

    undo().removeAllActions();
    // Declared with plain auto, this holds its own copy of the stops, so it still has the old ones
    // after the drop has changed the channel.
    const auto stopsBefore = fill->getColorStops();
    QVChannelEnum* mode = shape->getShape().getFillModeChannel();
    // The mode is read at two seconds, the scene's current time, because that is the time at which
    // the drop sets it.
    const int modeBefore = mode->getValueAsInt(CMTimeMake(2, 1));
    EXPECT_TRUE(shape->performDragOperation(dragged, nullptr, 0, 0, 1, 0, scene->getCurrentTime()));
    EXPECT_EQ(fill->getColorStops(), dragged->getColorStops());
    EXPECT_EQ(fill->getFoldFlags(), 3u) << "the fill keeps its fold state";
    EXPECT_EQ(mode->getValueAsInt(CMTimeMake(2, 1)), 1) << "gradient fill at the current time";
    EXPECT_EQ(lastUndoName(), localized("Undo Gradient Change"));
    EXPECT_EQ(undo().undoCount(), 1u) << "one step";

    // Undone, the fill and its mode are as they were; redone, the drop's.
    undo().undo();
    EXPECT_EQ(fill->getColorStops(), stopsBefore);
    EXPECT_EQ(mode->getValueAsInt(CMTimeMake(2, 1)), modeBefore);
    undo().redo();
    EXPECT_EQ(fill->getColorStops(), dragged->getColorStops());
    EXPECT_EQ(mode->getValueAsInt(CMTimeMake(2, 1)), 1);
}

// Runs the same drop on several kinds of shape with different answers to the question. For a
// rectangle, answer 0 refuses the drop and leaves it a rectangle, while answer 1 turns it into
// kLinear, adds the behaviour, and one undo takes back both. With no question installed the drop
// goes through without any conversion.
TEST_F(QVRotoshapeRolesTest, AShapeBehaviorOnARectangleAsksAndConvertsInTheSameStep)
{
    QVGroup* layer = addLayer("Layer");
    QVRotoshape* shape = addChild(layer, "Shape");
    auto kind = [&] { return shape->getInterpolationModeChannel().getValueAsInt(kCMTimeZero); };
    int asked = 0;
    struct Case {
        int interpolation;
        int answer; // -1: no question installed
        bool added;
        int kindAfter;
        int questions;
        const char* why;
    } cases[] = {
        {QVShape::kRectangle, 0, false, QVShape::kRectangle, 1, "declined: nothing changes"},
        {QVShape::kRectangle, 1, true, QVShape::kLinear, 1, "accepted: converted (straight sides) and added"},
        {QVShape::kEllipse, 1, true, QVShape::kBezier, 1, "a circle too"},
        {QVShape::kBezier, 0, true, QVShape::kBezier, 0, "a Bézier shape is not asked about"},
        {QVShape::kRectangle, -1, true, QVShape::kRectangle, 0, "no window: added as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A round that passes ends with no behaviours, so this loop clears what a failed check
        // left behind and keeps the expected sizes of 0 or 1 valid for the next row. It takes the
        // front element anew each time because removal changes the list.
        while (!shape->getBehaviors().empty()) {
            // A removed behaviour is the caller's to delete.
            QVBehavior* removed = shape->getBehaviors().front();
            shape->removeBehavior(removed);
            delete removed;
        }
        // The starting kind is set before the stack is cleared, so this edit cannot be counted as
        // part of the drop's single step.
        shape->getInterpolationModeChannel().setValue(kCMTimeZero, c.interpolation);
        undo().removeAllActions();
        asked = 0;
        const int answer = c.answer;
        if (answer < 0)
            QVShapeBehavior::setGeometricShapeDropQuestion(nullptr);
        else
            QVShapeBehavior::setGeometricShapeDropQuestion([&asked, answer](QVDocument* document) {
                // The counter is captured by reference so that the test sees the calls; the answer
                // is captured by value and stays fixed for this row.
                ++asked;
                EXPECT_NE(document, nullptr);
                return answer;
            });
        QVBehavior* behavior =
            _app.createBehavior(elementtest::classOf("QVShapeBehavior_Factory"), KWString("Wave"), 0);
        ASSERT_NE(dynamic_cast<QVShapeBehavior*>(behavior), nullptr);
        const bool dropped = shape->performDragOperation(behavior, nullptr, 0, 1, 1, 0, kCMTimeZero);
        EXPECT_EQ(dropped, c.added);
        EXPECT_EQ(asked, c.questions);
        EXPECT_EQ(shape->getBehaviors().size(), c.added ? 1u : 0u);
        EXPECT_EQ(kind(), c.kindAfter);
        // A refused drop leaves the behaviour with the caller, which deletes it, and must leave no
        // undo step. After an accepted drop the test no longer frees it.
        if (!dropped) {
            EXPECT_EQ(undo().undoCount(), 0u);
            delete behavior;
            continue;
        }
        EXPECT_EQ(lastUndoName(), localized("Undo Add Behavior"));
        EXPECT_EQ(undo().undoCount(), 1u) << "the conversion and the behaviour in one step";
        undo().undo();
        EXPECT_TRUE(shape->getBehaviors().empty());
        EXPECT_EQ(kind(), c.interpolation) << "undo gives the shape back";
    }
    // The question is installed statically and outlives this test, while the lambda refers to the
    // local counter. Clearing it keeps later drops from calling into a variable that is gone.
    QVShapeBehavior::setGeometricShapeDropQuestion(nullptr);
}

// Each conversion is called on a node that cannot take it: a shape to a shape, a mask to a mask,
// and a node with no parent, which has no list to move into. None may move the node or record a
// step.
TEST_F(QVRotoshapeRolesTest, ConversionsOfTheWrongKindDoNothing)
{
    QVGroup* layer = addLayer("Layer");
    QVRotoshape* shape = addChild(layer, "Shape");
    QVRotoshape* owner = addChild(layer, "Owner");
    QVRotoshape* mask = addMask(owner, "Mask");
    const std::size_t steps = undo().undoCount();

    shape->convertToShape();
    EXPECT_EQ(shape->getParent(), layer) << "a shape is no mask to convert";
    mask->convertToMask();
    EXPECT_EQ(masks(owner), (std::vector<QVSceneNode*>{mask})) << "a mask already is one";
    QVRotoshape* loose = newShape("Loose", true);
    loose->convertToShape();
    loose->convertToMask();
    EXPECT_EQ(loose->getParent(), nullptr) << "without a parent";
    // Closes any group still being collected, so that a step recorded by mistake would show up in
    // the count.
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps) << "no undo step";
    delete loose;
}

// The parent is the same before and after, so the change of role shows in isMask and in the two
// lists, not in getParent. An existing mask and siblings on both sides make the positions
// checkable: last among the masks after converting, back in the middle of the children after undo.
TEST_F(QVRotoshapeRolesTest, AShapeBecomesItsParentsLastMaskWithoutTransformOfItsOwn)
{
    QVGroup* layer = addLayer("Layer");
    QVRotoshape* before = addChild(layer, "Before");
    QVRotoshape* shape = addChild(layer, "Shape");
    QVRotoshape* after = addChild(layer, "After");
    QVRotoshape* existing = addMask(layer, "Existing");
    // The values set here differ from the neutral ones, so a reset can be told from a channel that
    // was never touched: z goes from 5 to 0 and the x scale from 2 to 1, while x has to keep its
    // 12.
    shape->getPositionChannel().getX().setValue(kCMTimeZero, 12.0);
    shape->getPositionChannel().getZ().setValue(kCMTimeZero, 5.0);
    shape->getRotationChannel().getZ().setValue(kCMTimeZero, 0.5);
    shape->getScaleChannel().getX().setValue(kCMTimeZero, 2.0);
    shape->getShearChannel().getX().setValue(kCMTimeZero, 0.25);
    shape->getAnchorPointChannel().getY().setValue(kCMTimeZero, 7.0);
    undo().removeAllActions();

    shape->convertToMask();
    EXPECT_TRUE(shape->isMask());
    EXPECT_EQ(shape->getParent(), layer);
    EXPECT_EQ(masks(layer), (std::vector<QVSceneNode*>{existing, shape})) << "after the existing mask";
    EXPECT_EQ(children(layer), (std::vector<QVSceneNode*>{before, after}));
    EXPECT_DOUBLE_EQ(shape->getPositionChannel().getX().getValueAsDouble(kCMTimeZero), 12.0) << "x and y stay";
    EXPECT_DOUBLE_EQ(shape->getPositionChannel().getZ().getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_DOUBLE_EQ(shape->getRotationChannel().getZ().getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_DOUBLE_EQ(shape->getScaleChannel().getX().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_DOUBLE_EQ(shape->getShearChannel().getX().getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_DOUBLE_EQ(shape->getAnchorPointChannel().getY().getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_EQ(lastUndoName(), localized("Undo Convert to Mask"));
    EXPECT_EQ(undo().undoCount(), 1u) << "one step";

    undo().undo();
    EXPECT_FALSE(shape->isMask());
    EXPECT_EQ(children(layer), (std::vector<QVSceneNode*>{before, shape, after})) << "back between its siblings";
    EXPECT_EQ(masks(layer), (std::vector<QVSceneNode*>{existing}));
    EXPECT_DOUBLE_EQ(shape->getPositionChannel().getZ().getValueAsDouble(kCMTimeZero), 5.0) << "and its state";
    EXPECT_DOUBLE_EQ(shape->getScaleChannel().getX().getValueAsDouble(kCMTimeZero), 2.0);

    undo().redo();
    EXPECT_TRUE(shape->isMask());
    EXPECT_EQ(masks(layer), (std::vector<QVSceneNode*>{existing, shape}));
    EXPECT_EQ(children(layer), (std::vector<QVSceneNode*>{before, after}));
    EXPECT_DOUBLE_EQ(shape->getPositionChannel().getZ().getValueAsDouble(kCMTimeZero), 0.0);
}

// Conditions are turned off one at a time, and the owner's flag and the closed outline are
// restored before the next check, so a failure points to a single cause.
TEST_F(QVRotoshapeRolesTest, WhenEachRoleIsActive)
{
    QVGroup* layer = addLayer("Layer");
    QVRotoshape* owner = addChild(layer, "Owner");
    QVRotoshape* shape = addChild(layer, "Shape");
    QVRotoshape* mask = addMask(owner, "Mask");
    // All four nodes cover the tested time zero, which rules out timing as the reason for an
    // inactive result.
    for (QVSceneNode* node : {static_cast<QVSceneNode*>(layer), static_cast<QVSceneNode*>(owner),
                              static_cast<QVSceneNode*>(shape), static_cast<QVSceneNode*>(mask)})
        place(node, secs(0), secs(10));
    const CMTime t = kCMTimeZero;
    EXPECT_TRUE(mask->isActiveAtTime(t, false, true, true));
    EXPECT_TRUE(shape->isActiveAtTime(t, false, true, true));

    // The layer's flag stays set for the rest of the test. The mask is active again below once its
    // owner's flag is cleared, so the flag on the layer does not reach the masks of its children.
    layer->setFlags(layer->getFlags() | kQVSceneNodeMasksOff);
    EXPECT_TRUE(shape->isActiveAtTime(t, false, true, true)) << "a shape ignores its parent's masks-off flag";
    owner->setFlags(owner->getFlags() | kQVSceneNodeMasksOff);
    EXPECT_FALSE(mask->isActiveAtTime(t, false, true, true)) << "its owner's masks are off";
    // The cast makes the complement as wide as the flag word, so just this bit is cleared and the
    // others survive.
    owner->setFlags(owner->getFlags() & ~std::uint32_t(kQVSceneNodeMasksOff));
    EXPECT_TRUE(mask->isActiveAtTime(t, false, true, true));

    mask->getClosedChannel().setValue(t, 0);
    EXPECT_FALSE(mask->isActiveAtTime(t, false, true, true)) << "an open outline encloses nothing";
    mask->getClosedChannel().setValue(t, 1);

    shape->getRootChannel()->enable(false);
    EXPECT_FALSE(shape->isActiveAtTime(t, false, true, false)) << "a shape's switch always counts";
    // The last argument decides whether a mask's own switch counts: with the switch off, false
    // still reports it active and true does not. The shape above was already inactive with false.
    mask->getRootChannel()->enable(false);
    EXPECT_TRUE(mask->isActiveAtTime(t, false, true, false)) << "a mask's only when asked";
    EXPECT_FALSE(mask->isActiveAtTime(t, false, true, true));
}

// The node is moved into the mask role by hand, not through convertToMask, so the hiding has to
// follow from being added as a mask. Going back uses convertToShape.
TEST_F(QVRotoshapeRolesTest, AMaskHidesTheElementChannelsItHasNoUseFor)
{
    QVGroup* layer = addLayer("Layer");
    QVRotoshape* owner = addChild(layer, "Owner");
    QVRotoshape* node = addChild(layer, "Node");
    // The pointers are collected while the node is still a shape and used across both role
    // changes, since the channels belong to the node.
    const std::vector<QVChannelBase*> hidden = {&node->getBlendModeChannel(), &node->getPreserveTransparencyChannel(),
                                                &node->getPositionChannel().getZ(), &node->getCropChannel(),
                                                &node->getRotationChannel().getX(), &node->getRotationChannel().getY(),
                                                &node->getScaleChannel().getZ(), &node->getAnchorPointChannel().getZ(),
                                                &node->getLightingFolder(), &node->getReflectionFolder()};
    EXPECT_FALSE(node->getPositionChannel().getX().testFlag(kQVChannelFlagHidden));
    // The node is still a child of the layer and has to leave it before another element takes it
    // as a mask.
    node->removeFromParent();
    owner->addMaskAfter(node, nullptr);
    for (QVChannelBase* channel : hidden)
        EXPECT_TRUE(channel->testFlag(kQVChannelFlagHidden)) << "hidden on a mask: " << channel->getName().toUTF8();
    EXPECT_FALSE(node->getPositionChannel().getX().testFlag(kQVChannelFlagHidden)) << "x stays";
    EXPECT_FALSE(node->getRotationChannel().getZ().testFlag(kQVChannelFlagHidden)) << "the rotation in the plane";
    node->convertToShape();
    // Leaving the role shows them again as on a shape that never was a
    // mask (whose 2D element keeps its lighting and reflection hidden).
    QVRotoshape* fresh = addChild(layer, "Fresh");
    // The order has to match the list above, because the two are compared by index: entry 2, for
    // example, is the z position in both.
    const std::vector<QVChannelBase*> freshChannels = {
        &fresh->getBlendModeChannel(),       &fresh->getPreserveTransparencyChannel(),
        &fresh->getPositionChannel().getZ(), &fresh->getCropChannel(),
        &fresh->getRotationChannel().getX(), &fresh->getRotationChannel().getY(),
        &fresh->getScaleChannel().getZ(),    &fresh->getAnchorPointChannel().getZ(),
        &fresh->getLightingFolder(),         &fresh->getReflectionFolder()};
    for (std::size_t i = 0; i < hidden.size(); ++i)
        EXPECT_EQ(hidden[i]->testFlag(kQVChannelFlagHidden), freshChannels[i]->testFlag(kQVChannelFlagHidden))
            << "as on a shape: " << hidden[i]->getName().toUTF8();
    // Comparing with a fresh shape would also pass if both were hidden, so two channels are
    // checked to be visible outright.
    EXPECT_FALSE(node->getBlendModeChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_FALSE(node->getCropChannel().testFlag(kQVChannelFlagHidden));
}

// For a mask the type alone picks the icon, whatever the fill and stroke. For a shape, stroke
// without fill comes first and gives 9 for a rectangle and a Bézier alike; otherwise the type
// decides, so an ellipse with neither still gets 35.
TEST_F(QVRotoshapeRolesTest, IconsFollowRoleTypeAndFill)
{
    QVGroup* layer = addLayer("Layer");
    QVRotoshape* owner = addChild(layer, "Owner");
    struct Case {
        bool mask;
        std::int32_t type;
        bool fill, stroke;
        std::uint32_t id;
        const char* image;
    };
    const Case cases[] = {
        {true, QVShape::kRectangle, true, false, 36, "ShapeMask"},
        {true, QVShape::kEllipse, false, true, 36, "ShapeMask"},
        {true, QVShape::kBezier, true, false, 15, "SplineShapeMask"},
        {false, QVShape::kRectangle, true, true, 35, "Shape"},
        {false, QVShape::kEllipse, false, false, 35, "Shape"},
        {false, QVShape::kBezier, true, true, 14, "SplineShape"},
        {false, QVShape::kBezier, false, true, 9, "PaintShape"},
        {false, QVShape::kRectangle, false, true, 9, "PaintShape"},
    };
    for (const Case& c : cases) {
        QVRotoshape* node = c.mask ? addMask(owner, "M") : addChild(layer, "S");
        node->getInterpolationModeChannel().setValue(kCMTimeZero, c.type);
        node->getShape().getFillFolder()->enable(c.fill);
        node->getShape().getStrokeFolder()->enable(c.stroke);
        const std::string what = std::string(c.image) + " " + std::to_string(c.id);
        EXPECT_EQ(node->getIconID(), c.id) << what;
        // The colour and grey names share the same ending and differ in their prefix, so one table
        // column serves both.
        EXPECT_EQ(node->getIconName().toUTF8(), std::string("M_LayersList_ObjectIconColor-") + c.image) << what;
        EXPECT_EQ(node->getIconNameBW().toUTF8(), std::string("M_LayersList_ObjectIconGrey-") + c.image) << what;
    }
}

TEST_F(QVRotoshapeRolesTest, AShapeLastsOneFrameAndStartsWhereItIsPlaced)
{
    QVRotoshape* loose = newShape("Loose");
    // CMTimeCompare compares the moments and not the fields, so equal durations written with
    // different timescales still match.
    EXPECT_EQ(CMTimeCompare(loose->getNaturalDuration(), kCMTimeZero), 0) << "outside a scene";
    QVGroup* layer = addLayer("Layer");
    QVRotoshape* node = addChild(layer, "Shape");
    EXPECT_EQ(CMTimeCompare(node->getNaturalDuration(), frames(1)), 0) << "one frame at 30 a second";
    EXPECT_EQ(node->getNaturalDurationFlags(), 6u);

    // One call has to reach two places: the shape's initial position channel, checked for x and y,
    // and the defaults of the node's position channel.
    node->setDefaultTranslation(12.0, -4.0, 3.0);
    auto* initial = dynamic_cast<QVChannelPosition*>(
        node->getShape().getRootFolder()->getDescendant(QVShape::kInitialPositionID));
    ASSERT_NE(initial, nullptr);
    EXPECT_DOUBLE_EQ(initial->getX().getValueAsDouble(kCMTimeZero), 12.0);
    EXPECT_DOUBLE_EQ(initial->getY().getValueAsDouble(kCMTimeZero), -4.0);
    // Resetting first makes the check read the default itself; without it, a call that had merely
    // set the current value would pass too.
    node->getPositionChannel().reset();
    EXPECT_DOUBLE_EQ(node->getPositionChannel().getX().getValueAsDouble(kCMTimeZero), 12.0) << "the new default";
    EXPECT_DOUBLE_EQ(node->getPositionChannel().getZ().getValueAsDouble(kCMTimeZero), 3.0);
    delete loose;
}

// Both hash calls have to leave the stream's hash as it was, yet they still require a hash stream.
TEST_F(QVRotoshapeRolesTest, AShapeStyleHashesNothingOfItsOwn)
{
    auto* style = dynamic_cast<QVRotoshapeStyle*>(
        _app.createStyle(elementtest::classOf("QVRotoshapeStyle_Factory"), KWString("Style"), 0));
    ASSERT_NE(style, nullptr);
    KWHashWriteStream hash;
    // Writing a value first gives the stream some content, so the comparison is made against a
    // hash already in progress.
    hash.writeValue(std::int32_t{42});
    const KWHash128 before = hash.getHash();
    QVObjectList visited;
    style->calcStaticHash(hash, visited);
    EXPECT_EQ(hash.getHash(), before) << "static hash";
    style->calcHashForState(hash, QVRenderParams(), visited);
    EXPECT_EQ(hash.getHash(), before) << "hash for a state";
    std::ostringstream text;
    KWXMLWriteStream xml(text, 1, 0);
    // An XML stream is a write stream too, but the style needs the hash kind, and a failed
    // dynamic_cast to a reference throws std::bad_cast. The exception is expected even though the
    // style has nothing to write.
    EXPECT_THROW(style->calcStaticHash(xml, visited), std::bad_cast) << "a stream that is not a hash stream";
    EXPECT_THROW(style->calcHashForState(xml, QVRenderParams(), visited), std::bad_cast);
    delete style;
}

TEST_F(QVRotoshapeRolesTest, TheObjectLockIsTheShapesLock)
{
    QVGroup* layer = addLayer("Layer");
    QVRotoshape* node = addChild(layer, "Shape");
    auto* holder = dynamic_cast<QVLocking*>(node);
    ASSERT_NE(holder, nullptr) << "a shape holds a lock";
    EXPECT_EQ(holder->getLockingID(), node->getObjectID());
    // Comparing addresses shows that node and shape share one lock object, not two locks in the
    // same state.
    EXPECT_EQ(&node->getLock(), &node->getShape().getLock());
    // Another thread cannot take the shape's lock while the object lock is
    // held, and can once it is released (each probe joins before the next).
    const auto otherThreadGets = [&] {
        bool got = false;
        // The probe needs its own thread: the lock is recursive, so trying it on the holding
        // thread would succeed even while it is held. The probe also unlocks there, on the thread
        // that took the lock.
        std::thread probe([&] {
            got = node->getShape().getLock().tryLock();
            if (got)
                node->getShape().getLock().unlock();
        });
        // Joining first makes the result complete before it is read, and no probe is left running
        // when the lock is next acquired or released.
        probe.join();
        return got;
    };
    // Taken twice so that the first release must not free it; the other thread gets the lock after
    // the second release.
    holder->acquireObjectLock();
    holder->acquireObjectLock();
    EXPECT_FALSE(otherThreadGets()) << "held twice (recursive)";
    holder->releaseObjectLock();
    EXPECT_FALSE(otherThreadGets()) << "still held once";
    holder->releaseObjectLock();
    EXPECT_TRUE(otherThreadGets()) << "released";
}

// The filter removes the tools that belong to other kinds of shape and leaves the rest in order.
// For the ellipse, {points, circle, other, rectangle, points} shrinks to {circle, other}: both
// copies of points go, and an identifier tied to no kind stays.
TEST_F(QVRotoshapeRolesTest, EachKindOfShapeOffersItsOwnEditTools)
{
    const KWUUID points{0x78D3795Bu, 0x32E611D7u, 0x98680003u, 0x9389B702u};
    const KWUUID circle{0xF4A636EFu, 0x9B72469Du, 0xB001B7E0u, 0x81D8070Du};
    const KWUUID rectangle{0x65155018u, 0xA0B643ACu, 0xA3FCA8CDu, 0x7F737221u};
    const KWUUID other{0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    QVGroup* layer = addLayer("Layer");
    QVRotoshape* shape = addChild(layer, "Shape");
    struct Case {
        int interpolation;
        std::vector<KWUUID> kept;
        const char* what;
    };
    // The list as gathered, with one component twice: every copy goes.
    const std::vector<KWUUID> gathered = {points, circle, other, rectangle, points};
    const Case cases[] = {
        {0, {points, other, points}, "a spline edits its control points"},
        {2, {points, other, points}, "a B-spline too"},
        {4, {circle, other}, "an ellipse only its circle"},
        {5, {other, rectangle}, "a rectangle only its rectangle"},
    };
    for (const Case& c : cases) {
        shape->getInterpolationModeChannel().setValue(kCMTimeZero, c.interpolation);
        // filterEditTools edits the vector it is given, so each row works on a fresh copy of the
        // gathered list.
        std::vector<KWUUID> list = gathered;
        shape->filterEditTools(list);
        EXPECT_EQ(list, c.kept) << c.what;
        EXPECT_TRUE(shape->offersEditTool(other)) << c.what;
    }
}

} // namespace
} // namespace qvcommandtest
