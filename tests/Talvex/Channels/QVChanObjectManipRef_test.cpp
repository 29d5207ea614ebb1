/*
 * Exercises the plain object reference channel: what it stores, which targets it takes and which
 * options travel with a copy. Each fixture test starts with a scene of three root nodes and one
 * reference in the first node's properties folder. A new target is looked up in the scene and put
 * to the owner through canChanRefBeSetTo, and a refusal leaves the old value in place. The edge
 * counter shows that this reference, unlike the scene-node references, leaves the scene's
 * dependency graph untouched.
 */
#include "ReferenceTestKit.h"

#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/Channels/QVChanObjectManipRefInfo.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <Talvex/Application/Factories/QVChanObjectManipRef_Factory.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVCurve.h>

#include <gtest/gtest.h>

#include <memory>

namespace objectmanipref_test {

using namespace reftest;

// A node that refuses one object to its references.
class Choosy : public QVTransformNode {
public:
    Choosy() : QVTransformNode(factoryOf(kTransformNodeClass), "Choosy", 0) {}
    bool canChanRefBeSetTo(const QVChanObjectManipRef*, const QVObjectManipulator* object) const override
    {
        // While refused is null, the only object turned down is null itself. Clearing does not
        // hang on this answer: ClearingFollowsTheDefaultOption writes ID 0 with refused still null
        // and the reference ends up empty.
        return object != refused;
    }
    const QVObjectManipulator* refused = nullptr;
};

class ObjectManipRefTest : public ::testing::Test {
protected:
    ObjectManipRefTest()
    {
        owner = new Choosy;
        b = make<QVTransformNode>(kTransformNodeClass, "B");
        c = make<QVTransformNode>(kTransformNodeClass, "C");
        // The casts give the braced list one element type; Choosy and QVTransformNode pointers
        // mixed would not deduce.
        for (QVSceneNode* node :
             {static_cast<QVSceneNode*>(owner), static_cast<QVSceneNode*>(b), static_cast<QVSceneNode*>(c)})
            scene.addRootNode(node);
        // The folder is the channel's link to its owner, and through the owner to the scene that
        // getScene reports.
        ref = new QVChanObjectManipRef("Target", &owner->getPropertiesFolder(), 300, 0);
    }

    QVScene scene{nullptr};
    Choosy* owner = nullptr;
    QVTransformNode* b = nullptr;
    QVTransformNode* c = nullptr;
    QVChanObjectManipRef* ref = nullptr;
};

TEST_F(ObjectManipRefTest, EveryReferenceSharesOneSetOfRecords)
{
    QVChanSceneNodeRef nodeRef("Node", nullptr, 301, 0);
    QVChanObjectRefWithPicker picker("Picker", nullptr, 302, 0);
    QVChanTrackerMixedRefWithPicker tracker("Tracker", nullptr, 303, 0);
    for (const QVChannel* channel : {static_cast<const QVChannel*>(ref), static_cast<const QVChannel*>(&nodeRef),
                                     static_cast<const QVChannel*>(&picker), static_cast<const QVChannel*>(&tracker)}) {
        // These compare pointers, so a private copy with equal contents would fail too.
        EXPECT_EQ(channel->getInfo(), QVChanObjectManipRefInfo::getShared());
        EXPECT_EQ(channel->getDefaultInfo(), QVChanObjectManipRefInfo::getShared());
        EXPECT_EQ(channel->getImpl(), QVChanObjectManipRef::getSharedImpl());
        EXPECT_EQ(channel->getDefaultImpl(), QVChanObjectManipRef::getSharedImpl());
        EXPECT_TRUE(channel->testFlag(kQVChannelFlagSubChannel));
        EXPECT_TRUE(channel->testFlag(kQVChannelFlagDoNotPublish));
        EXPECT_FALSE(channel->isStateModified()) << "the bits are part of the initial state";
        EXPECT_FALSE(channel->isKeyframable()) << "a step curve without keys";
    }
    const QVChannelInfo& info = *QVChanObjectManipRefInfo::getShared();
    EXPECT_EQ(info.getSliderMin(), 0.0);
    // This is 2^32 - 1, the largest 32-bit ID, which a double holds exactly.
    EXPECT_EQ(info.getSliderMax(), 4294967295.0);
    EXPECT_EQ(info.getCoarseStep(), 1.0);
    EXPECT_EQ(info.getFineStep(), 1.0);
    EXPECT_EQ(info.getDisplayScale(), 1.0);
    EXPECT_TRUE(info.getUnitSuffix().empty());
    EXPECT_EQ(ref->getMax(), 4294967295.0) << "every object ID fits";
    EXPECT_EQ(ref->getFactory(), QVChanObjectManipRef_Factory::getInstance());
}

TEST_F(ObjectManipRefTest, ADefaultGivenAtConstruction)
{
    // Nothing is set after construction, so the object ID 7 is read from the default itself.
    QVChanObjectManipRef withDefault(7.0, "Seven", nullptr, 304, 0);
    EXPECT_EQ(withDefault.getDefaultValue(), 7.0);
    EXPECT_EQ(withDefault.getObjectID(), 7u);
    // Built after the channel above on purpose: had its 7 been written into the shared record, it
    // would show up here.
    QVChanObjectManipRef without("None", nullptr, 305, 0);
    EXPECT_EQ(without.getDefaultValue(), 0.0) << "a default given to one channel stays its own";
    EXPECT_EQ(QVChanObjectManipRef::getSharedImpl()->getDefaultValue(), 0.0);
}

TEST_F(ObjectManipRefTest, PointsAtWhatTheOwnerAllows)
{
    ref->setObject(b);
    EXPECT_EQ(ref->getObject(), b);
    EXPECT_EQ(ref->getScene(), &scene);

    owner->refused = c;
    EXPECT_FALSE(ref->canReferenceObject(c));
    ref->setObject(c);
    EXPECT_EQ(ref->getObject(), b) << "the owner's last word";

    ref->setObjectID(0xFFFF0000u);
    EXPECT_EQ(ref->getObject(), b) << "nothing is registered under the ID";

    ref->setObject(nullptr);
    EXPECT_EQ(ref->getObjectID(), 0u);
    EXPECT_EQ(ref->getObject(), nullptr);
}

TEST_F(ObjectManipRefTest, TheGeneralReferenceKeepsNoEdge)
{
    // Created before the first setObject, so the move to B and the move from B to C would both be
    // counted.
    const EdgeMoves moves;
    ref->setObject(b);
    ref->setObject(c);
    EXPECT_EQ(moves.added(), 0u);
    EXPECT_EQ(moves.removed(), 0u);
    EXPECT_FALSE(dependsOn(scene, owner, c));
}

TEST_F(ObjectManipRefTest, ClearingFollowsTheDefaultOption)
{
    // With the option on, the default follows each accepted value: first B's ID, then 0 once the
    // reference is cleared.
    ref->setAlwaysUpdateDefaultValue(true);
    ref->setObject(b);
    EXPECT_EQ(ref->getDefaultValue(), static_cast<double>(b->getObjectID()));
    ref->setObjectID(0);
    EXPECT_EQ(ref->getObjectID(), 0u);
    EXPECT_EQ(ref->getDefaultValue(), 0.0);
}

TEST_F(ObjectManipRefTest, AssignmentKeepsTheOptions)
{
    // Both options are set to the opposite of what ref holds, so an assignment that carried them
    // over would flip the two checks below.
    QVChanObjectManipRef source("Source", nullptr, 305, 0);
    source.setAllowsDelete(false);
    source.setAlwaysUpdateDefaultValue(true);
    // The source has no parent to find a scene through, so the ID is stored with setValue instead
    // of being resolved as an object.
    source.setValue(kCMTimeZero, c->getObjectID());
    *ref = source;
    EXPECT_EQ(ref->getObjectID(), c->getObjectID());
    EXPECT_TRUE(ref->getAllowsDelete());
    EXPECT_FALSE(ref->getAlwaysUpdateDefaultValue());

    // Copies take them; a fresh channel of a factory takes only them.
    QVChanObjectManipRef copy(source, nullptr);
    EXPECT_FALSE(copy.getAllowsDelete());
    EXPECT_TRUE(copy.getAlwaysUpdateDefaultValue());
    EXPECT_EQ(copy.getObjectID(), c->getObjectID());
    QVChanObjectManipRef fresh(QVChanObjectManipRef_Factory::getInstance(), source, nullptr);
    EXPECT_FALSE(fresh.getAllowsDelete());
    EXPECT_EQ(fresh.getObjectID(), 0u);
    // The prototype's ID is left behind, but the do-not-publish bit is present even though no
    // flags are passed.
    EXPECT_EQ(fresh.getFlags() & kQVChannelFlagDoNotPublish, kQVChannelFlagDoNotPublish);
    std::unique_ptr<QVChannelBase> clone(ref->clone());
    EXPECT_NE(dynamic_cast<QVChanObjectManipRef*>(clone.get()), nullptr);
    // The clone starts outside any folder although ref sits in one, so the unique_ptr is what
    // frees it.
    EXPECT_EQ(clone->getParent(), nullptr);
}

} // namespace objectmanipref_test
