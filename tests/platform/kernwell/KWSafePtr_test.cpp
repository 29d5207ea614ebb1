/*
 * Checks a pointer that reads null once its object has died, without keeping that object alive.
 * The first safe pointer to an object creates a handle, which the object remembers and later
 * pointers share by count. Whichever side goes first has to inform the other: a dying object
 * clears the handle, and the last pointer to go makes a living object forget it. The tests run
 * both orders, then assignment, copying and failed allocations.
 */
#include <kernwell/KWSafePtr.h>

#include <kernwell/KWException.h>

#include "KWTestAllocation.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

namespace {

class SceneNode : public KWSafe {
public:
    int id = 0;
};

// The safe base reached through a virtual base, beside another base.
class Editable : public virtual KWSafe {};
struct Named {
    virtual ~Named() = default;
    const char* name = "document";
};
// KWSafe is a virtual base here, and C++ does not allow a static_cast from a virtual base back to
// the derived class. The pointer therefore has to reach the Document some other way than by
// casting its KWSafe part.
class Document : public Named, public Editable {};

} // namespace

TEST(KWSafePtr, ReadsNullAfterTheObjectDiedAndTheHandleGoesWithTheLastPointer)
{
    auto node = std::make_unique<SceneNode>();
    node->id = 4;
    EXPECT_EQ(node->safeHandle(), nullptr);

    KWSafePtr<SceneNode> first(node.get());
    KWSafePtr<SceneNode> second = first;
    // The address is kept because the object that would supply it dies before the handle does.
    KWSafeHandle* handle = node->safeHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(first.handle().get(), handle);
    EXPECT_EQ(second.handle().useCount(), 2);
    EXPECT_EQ(second->id, 4);

    node.reset();
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_FALSE(second);
    EXPECT_TRUE(first == nullptr);

    // The watch starts after the object's death. The handle must survive the first reset, since
    // the second pointer still reads it, and be freed by the second.
    kwtest::watchDeallocation(handle);
    first.reset();
    EXPECT_FALSE(kwtest::watchedAddressFreed());
    second.reset();
    EXPECT_TRUE(kwtest::watchedAddressFreed());
    kwtest::watchDeallocation(nullptr);
}

TEST(KWSafePtr, WhenThePointersGoFirstTheObjectForgetsTheHandle)
{
    // The node outlives the pointer. Had it kept the old handle address, the next safe pointer
    // would pick up freed memory.
    SceneNode node;
    {
        KWSafePtr<SceneNode> pointer(&node);
        EXPECT_NE(node.safeHandle(), nullptr);
    }
    EXPECT_EQ(node.safeHandle(), nullptr);

    KWSafePtr<SceneNode> later(&node); // a fresh handle
    EXPECT_NE(node.safeHandle(), nullptr);
    EXPECT_EQ(later.get(), &node);
    EXPECT_EQ(later.handle().useCount(), 1);
}

TEST(KWSafePtr, ObjectNeverNamedHasNoHandle)
{
    auto node = std::make_unique<SceneNode>();
    EXPECT_EQ(node->safeHandle(), nullptr);
    node.reset(); // nothing to tell anyone
}

TEST(KWSafePtr, MadeFromNullThrowsNullPointerExceptionWithTheCallStack)
{
    try {
        KWSafePtr<SceneNode> pointer(nullptr);
        // Reaching this line means that construction from null was accepted.
        FAIL() << "no exception";
    } catch (const KWNullPointerException& e) {
        EXPECT_STREQ(e.what(), "KWNullPointerException");
        EXPECT_NE(e.callStackSymbols(), nullptr);
    }
}

TEST(KWSafePtr, ObjectReachedThroughAVirtualBase)
{
    auto document = std::make_unique<Document>();
    KWSafePtr<Document> pointer(document.get());
    EXPECT_EQ(pointer.get(), document.get());
    EXPECT_STREQ(pointer->name, "document");
    document.reset();
    EXPECT_EQ(pointer.get(), nullptr);
}

TEST(KWSafePtr, AssignmentSharesTheSourceHandleAndReleasesTheOldOne)
{
    SceneNode a;
    SceneNode b;
    KWSafePtr<SceneNode> toA(&a);
    KWSafePtr<SceneNode> toB(&b);
    // Two counts change: the handle of b goes from 1 to 2, and that of a drops to 0 and is
    // released.
    toA = toB;
    EXPECT_EQ(toA.get(), &b);
    EXPECT_EQ(toB.handle().useCount(), 2);
    EXPECT_EQ(a.safeHandle(), nullptr); // its last safe pointer went

    // Through a reference, as self-assignment happens in real code (a plain
    // `toA = toA` draws a compiler warning).
    const KWSafePtr<SceneNode>& same = toA;
    // Assigning a pointer to itself must leave the count at 2, for toA and toB.
    toA = same;
    EXPECT_EQ(toB.handle().useCount(), 2);
}

TEST(KWSafePtr, ACopiedObjectGetsItsOwnHandle)
{
    SceneNode original;
    KWSafePtr<SceneNode> toOriginal(&original);
    // A shared handle would tie two lifetimes together: the death of one object would turn
    // pointers to the other null. Neither copy construction nor assignment may therefore carry it
    // over.
    SceneNode copy(original);
    EXPECT_EQ(copy.safeHandle(), nullptr);
    copy = original;
    EXPECT_EQ(copy.safeHandle(), nullptr);
    KWSafePtr<SceneNode> toCopy(&copy);
    EXPECT_NE(toCopy.handle().get(), toOriginal.handle().get());
}

TEST(KWSafePtr, AllocationFailureLeavesTheObjectWithoutAHandle)
{
    // With 1, the handle has been allocated when its count block fails, so it must be undone. The
    // object must be left without a handle and able to get one on a later attempt.
    for (int allocation : {0, 1}) { // the handle, then its count block
        SceneNode node;
        {
            kwtest::FailAllocationAfter failure(allocation);
            EXPECT_THROW(KWSafePtr<SceneNode>{&node}, std::bad_alloc) << "allocation " << allocation;
        }
        EXPECT_EQ(node.safeHandle(), nullptr) << "allocation " << allocation;
        KWSafePtr<SceneNode> pointer(&node);
        EXPECT_EQ(pointer.get(), &node);
    }
}
