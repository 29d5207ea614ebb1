/*
 * Checks which objects a shape mask reference accepts, and what its copies carry over. The fixture
 * builds a scene with a mask on each of two elements and one rotoshape that is no mask, then hangs
 * the picker on the first element. The first test widens the picker from that element's masks to
 * those of other elements; the second compares clone, copying constructor and assignment.
 */
#include "ReferenceTestKit.h"

#include <Talvex/Channels/QVChanShapeMaskRefWithPicker.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <Talvex/Application/Factories/QVChanShapeMaskRefWithPicker_Factory.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace shapemaskref_test {

using namespace reftest;
namespace id = qvChanRefClassID;

class ShapeMaskTest : public ::testing::Test {
protected:
    ShapeMaskTest()
    {
        owner = make<QVElement>(id::kElement, "Owner");
        other = make<QVElement>(id::kElement, "Other");
        loose = make<QVRotoshape>(id::kRotoshape, "Shape");
        // The vector type is spelled out because the pointers differ in type, so a bare braced
        // list would not compile here.
        for (QVSceneNode* node : std::vector<QVSceneNode*>{owner, other, loose})
            scene.addRootNode(node);
        ownMask = make<QVRotoshape>(id::kRotoshape, "Own mask");
        owner->addMaskAfter(ownMask, nullptr);
        otherMask = make<QVRotoshape>(id::kRotoshape, "Other mask");
        other->addMaskAfter(otherMask, nullptr);
        // The parent folder decides which element counts as the picker's own, so ownMask qualifies
        // by default and otherMask does not.
        picker = new QVChanShapeMaskRefWithPicker("Mask", &owner->getPropertiesFolder(), 300, 0);
    }

    QVScene scene{nullptr};
    QVElement* owner = nullptr;
    QVElement* other = nullptr;
    QVRotoshape* loose = nullptr;
    QVRotoshape* ownMask = nullptr;
    QVRotoshape* otherMask = nullptr;
    QVChanShapeMaskRefWithPicker* picker = nullptr;
};

TEST_F(ShapeMaskTest, MasksOfTheOwnNodeOrOfEveryNode)
{
    ASSERT_TRUE(ownMask->isMask());
    EXPECT_EQ(picker->getAcceptedFactorys(), std::vector<KWUUID>{id::kRotoshape});
    EXPECT_FALSE(picker->canReferenceObject(loose)) << "a shape that is no mask";
    EXPECT_FALSE(picker->canReferenceObject(otherMask)) << "a mask of another element";
    EXPECT_FALSE(picker->canReferenceObject(other)) << "no shape";
    EXPECT_TRUE(picker->canReferenceObject(ownMask));

    // The option lifts only the same-element condition: loose is still refused because it is not a
    // mask.
    picker->setAcceptMasksOnAllSceneNodes(true);
    EXPECT_TRUE(picker->canReferenceObject(otherMask));
    EXPECT_FALSE(picker->canReferenceObject(loose));

    picker->setObject(ownMask);
    EXPECT_EQ(picker->getNode(), ownMask);
    EXPECT_TRUE(dependsOn(scene, owner, ownMask));
}

TEST_F(ShapeMaskTest, CopiesKeepTheOptionAndAppendNothing)
{
    picker->setAcceptMasksOnAllSceneNodes(true);
    std::unique_ptr<QVChannelBase> clone(picker->clone());
    auto* cloned = dynamic_cast<QVChanShapeMaskRefWithPicker*>(clone.get());
    ASSERT_NE(cloned, nullptr) << "a clone keeps its class";
    EXPECT_TRUE(cloned->getAcceptMasksOnAllSceneNodes());
    EXPECT_EQ(cloned->getAcceptedFactorys().size(), 1u);

    // Unlike the clone, which keeps its single accepted identifier, this constructor carries the
    // option over but leaves the accepted list empty.
    QVChanShapeMaskRefWithPicker fresh(QVChanShapeMaskRefWithPicker_Factory::getInstance(), *picker, nullptr);
    EXPECT_TRUE(fresh.getAcceptMasksOnAllSceneNodes());
    EXPECT_TRUE(fresh.getAcceptedFactorys().empty());

    QVChanShapeMaskRefWithPicker built("Built", nullptr, 301, 0);
    EXPECT_FALSE(built.getAcceptMasksOnAllSceneNodes());
    built = *picker;
    EXPECT_FALSE(built.getAcceptMasksOnAllSceneNodes()) << "assignment is the channel library's";
}

} // namespace shapemaskref_test
