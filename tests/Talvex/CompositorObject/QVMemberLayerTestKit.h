#pragma once

// The member list the media containers share (footage layer, audio layer):
// one set of cases, instantiated for each container class. Test-only.

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvmembertest {

/// The names of a container's members, in list order, and of the object
/// roots among its root channel's children, in channel order.
inline std::string memberNames(QVSceneNode& holder)
{
    std::string out;
    for (QVSceneNode* node : holder.descendantList())
        out += node->getName().toUTF8() + " ";
    return out;
}

inline std::string rootNames(QVSceneNode& holder)
{
    std::string out;
    for (QVChannelBase* child : holder.getRootChannel()->getChildren())
        if (child->testFlag(kQVChannelFlagObjectRoot))
            out += child->getName().toUTF8() + " ";
    return out;
}

/// Holder: the container class; Member: the class its index counts;
/// Other: a node class it does not count.
template <class Holder, class Member, class Other>
void checkMemberList()
{
    Holder holder(nullptr, KWString("Holder"), 0);
    auto* a = new Member(nullptr, KWString("A"), 0);
    auto* b = new Member(nullptr, KWString("B"), 0);
    auto* c = new Other(nullptr, KWString("C"), 0);
    auto* d = new Member(nullptr, KWString("D"), 0);

    holder.addDescendantAfter(a, nullptr);  // first
    holder.addDescendantBefore(b, nullptr); // last
    holder.addDescendantAfter(c, a);        // after a
    EXPECT_EQ(memberNames(holder), "A C B ");
    EXPECT_EQ(rootNames(holder), "A C B ");
    EXPECT_EQ(a->getParent(), &holder);
    EXPECT_TRUE(holder.canHaveDescendants());
    EXPECT_TRUE(holder.hasDescendants());
    EXPECT_EQ(holder.numberOfDescendants(), 3u);

    // An absent sibling: after → the front, before → the end.
    Member stranger(nullptr, KWString("S"), 0);
    holder.addDescendantAfter(d, &stranger);
    EXPECT_EQ(memberNames(holder), "D A C B ");
    EXPECT_EQ(rootNames(holder), "D A C B ");

    // The index counts members of the class only.
    EXPECT_EQ(holder.getDescendantAtIndex(0), static_cast<QVObjectManipulator*>(d));
    EXPECT_EQ(holder.getDescendantAtIndex(1), static_cast<QVObjectManipulator*>(a));
    EXPECT_EQ(holder.getDescendantAtIndex(2), static_cast<QVObjectManipulator*>(c));
    EXPECT_EQ(holder.getDescendantAtIndex(3), static_cast<QVObjectManipulator*>(nullptr));

    // Removal hands the node back; a non-member's root leaves in any case.
    holder.removeDescendant(c);
    EXPECT_EQ(c->getParent(), nullptr);
    EXPECT_EQ(memberNames(holder), "D A B ");
    holder.getRootChannel()->push_back(c->getRootChannel());
    holder.removeDescendant(c);
    EXPECT_EQ(rootNames(holder), "D A B ");
    delete c;

    // The members folder sits in the object folder and is not saved.
    QVChannelBase* folder = holder.getObjectFolder().getChildWithID(Holder::kMembersFolderID);
    ASSERT_EQ(folder, static_cast<QVChannelBase*>(&holder.getMembersFolder()));
    EXPECT_TRUE(folder->testFlag(kQVChannelFlagNotSaved));
}

/// Members are registered with the holder's scene while it is in one.
template <class Holder, class Member>
void checkRegistration()
{
    QVScene scene(nullptr);
    auto* holder = new Holder(nullptr, KWString("Holder"), 0);
    scene.addRootNode(holder);
    auto* a = new Member(nullptr, KWString("A"), 0);
    holder->addDescendantBefore(a, nullptr);
    EXPECT_EQ(scene.getNode(a->getInstanceID()), a);
    EXPECT_EQ(a->getScene(), &scene);
    EXPECT_EQ(scene.getDependencyCount(a->getInstanceID(), holder->getInstanceID()), 1u);
    holder->removeDescendant(a);
    EXPECT_EQ(scene.getNode(a->getInstanceID()), nullptr);
    EXPECT_EQ(a->getScene(), nullptr);
    EXPECT_EQ(scene.getDependencyCount(a->getInstanceID(), holder->getInstanceID()), 0u);
    holder->addDescendantBefore(a, nullptr);
}

/// Copies copy their members through the members' factories, unless told not to.
template <class Holder>
void checkCopies(Holder& source, QVSceneNode* member)
{
    source.addDescendantBefore(member, nullptr);
    Holder plain(source, 0x1);
    EXPECT_FALSE(plain.hasDescendants());
    EXPECT_EQ(plain.getObjectFolder().getNumberOfChildren(), source.getObjectFolder().getNumberOfChildren());
    Holder full(source, 0);
    ASSERT_EQ(full.numberOfDescendants(), 1u);
    QVSceneNode* copy = full.descendantList().front();
    EXPECT_NE(copy, member);
    EXPECT_EQ(copy->getName(), member->getName());
    EXPECT_EQ(copy->getParent(), &full);
    EXPECT_EQ(rootNames(full), member->getName().toUTF8() + " ");
}

} // namespace qvmembertest
