/*
 * Exercises an intrusive reference-counted pointer: objects derive from KWShared, and the first
 * KWPtr to hold one attaches a count block that later holders share. Test classes at the top
 * report their destruction to a variable owned by the test, which tells a mere release from a
 * deletion. The tests wrap, copy, move, cast and reset pointers, then compare use count, weak
 * count and deaths. Counters are declared before the pointers, because a pointer still holding at
 * the end of a test writes to its counter while it is destroyed.
 */
#include <kernwell/KWPtr.h>

#include "KWTestAllocation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <new>
#include <thread>
#include <vector>

namespace {

// A small camera family with the conversion kinds the renderer needs: plain
// single inheritance, a two-level chain, and a class that reaches the shared
// base along two paths (through `Camera` and through `Renderable`).
class Camera : public virtual KWShared {
public:
    explicit Camera(int* deaths = nullptr) : _deaths(deaths) {}
    ~Camera() override
    {
        // Null means that this object's end is not counted, as with the Camera built without
        // arguments further down.
        if (_deaths)
            ++*_deaths;
    }

private:
    // Borrowed, so it must outlive the object. A copied camera gets the same address and would add
    // to the same counter.
    int* _deaths;
};

class SimpleCamera : public Camera {
public:
    using Camera::Camera;
};

class SceneCamera : public SimpleCamera {
public:
    using SimpleCamera::SimpleCamera;
};

class Renderable : public virtual KWShared {
public:
    int renderOrder = 7;
};

// KWShared is a virtual base of both parents, so a node has one shared part and one count block,
// whichever parent a pointer goes through. With ordinary inheritance there would be two, and two
// separate counts could each delete the node.
class NodeCamera : public Camera, public Renderable {
public:
    using Camera::Camera;
};

// The shared base sits behind another base, so the complete object's address
// differs from the shared part's.
struct Payload {
    virtual ~Payload() = default;
    double values[3] = {1, 2, 3};
};

// Unlike in the cameras, KWShared is an ordinary base here. The destructor writes without a null
// check, so a counter must be passed.
class LightWrapOptions : public Payload, public KWShared {
public:
    explicit LightWrapOptions(int* deaths) : _deaths(deaths) {}
    ~LightWrapOptions() override { ++*_deaths; }

private:
    int* _deaths;
};

class Reporter : public KWShared {
public:
    explicit Reporter(bool* aliveDuringDestruction) : _report(aliveDuringDestruction) {}
    // This body runs before the KWShared part is destroyed, so _alive() can still be asked here.
    ~Reporter() override { *_report = _alive(); }

private:
    bool* _report;
};

} // namespace

TEST(KWPtr, FirstHoldAttachesABlockAndTheLastReleaseDeletesObjectThenBlock)
{
    int deaths = 0;
    auto* camera = new Camera(&deaths);
    EXPECT_EQ(camera->countBlock(), nullptr);

    KWPtr<Camera> first(camera);
    KW_Sp_counted_base* block = camera->countBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(first.countBlock(), block);
    EXPECT_EQ(first.useCount(), 1);
    EXPECT_EQ(first.weakCount(), 2); // the object's own reference + "held"

    {
        // A copy raises the use count alone. The holders together account for one weak reference,
        // so the weak count stays at 2 however many there are.
        KWPtr<Camera> second = first;
        EXPECT_EQ(first.useCount(), 2);
        EXPECT_EQ(first.weakCount(), 2);
    }
    EXPECT_EQ(first.useCount(), 1);

    // The block is followed by its address, since reading its counts after the reset would touch
    // freed memory. The watch has to start before the release it observes.
    kwtest::watchDeallocation(block);
    first.reset();
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(kwtest::watchedAddressFreed());
    kwtest::watchDeallocation(nullptr);
}

TEST(KWPtr, SeparateWrapsOfOneRawPointerShareOneCount)
{
    int deaths = 0;
    auto* camera = new SceneCamera(&deaths);
    // Kept in a unique_ptr, so first.reset() below runs the KWPtr destructor and not KWPtr's own
    // reset.
    auto first = std::make_unique<KWPtr<Camera>>(camera);
    KWPtr<SceneCamera> second(camera); // wrapped again, through another type
    // The second wrap finds the block through the object. Two separate counts of 1 would delete
    // the camera twice.
    EXPECT_EQ(first->countBlock(), second.countBlock());
    EXPECT_EQ(second.useCount(), 2);

    first.reset();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(second.useCount(), 1);
    second.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(KWPtr, BasesReachedAlongTwoPathsShareOneCount)
{
    int deaths = 0;
    auto* node = new NodeCamera(&deaths);
    KWPtr<Camera> asCamera(node);
    KWPtr<Renderable> asRenderable(node);
    EXPECT_EQ(asCamera.countBlock(), asRenderable.countBlock());
    EXPECT_EQ(asRenderable.useCount(), 2);
    EXPECT_EQ(asRenderable->renderOrder, 7);

    KWPtr<NodeCamera> down;
    down = asRenderable; // checked downcast from the second base
    EXPECT_EQ(down.get(), node);
    EXPECT_EQ(down.useCount(), 3);
    asCamera.reset();
    asRenderable.reset();
    EXPECT_EQ(deaths, 0);
    down.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(KWPtr, AssigningThePointerItHoldsChangesNoCount)
{
    int deaths = 0;
    auto* camera = new SimpleCamera(&deaths);
    KWPtr<SimpleCamera> holder(camera);
    KWPtr<Camera> sameObject(holder);
    ASSERT_EQ(holder.useCount(), 2);

    struct Case {
        const char* what;
        std::function<void()> assign;
    };
    // Each case leaves both pointers on the same camera with a use count of 2, so the cases can
    // run one after another without a new setup. The *& in the first two still names holder
    // itself.
    const Case cases[] = {
        {"self copy-assignment", [&] { holder = *&holder; }},
        {"self move-assignment", [&] { holder = std::move(*&holder); }},
        {"another pointer to the same object", [&] { sameObject = holder; }},
        {"downcast of a pointer to the same object", [&] { holder = sameObject; }},
        {"the raw pointer it already holds", [&] { holder = camera; }},
    };
    for (const Case& c : cases) {
        c.assign();
        EXPECT_EQ(holder.get(), camera) << c.what;
        EXPECT_EQ(holder.useCount(), 2) << c.what;
        EXPECT_EQ(holder.weakCount(), 2) << c.what;
        EXPECT_EQ(deaths, 0) << c.what;
    }
}

TEST(KWPtr, AssigningNullEmptiesTheTargetAndReleasesItsObject)
{
    struct Case {
        const char* what;
        std::function<void(KWPtr<Camera>&)> assign;
    };
    // The casts give the null a pointer type, so assignment from a raw pointer is exercised apart
    // from assignment of a bare nullptr.
    const Case cases[] = {
        {"null raw pointer", [](KWPtr<Camera>& p) { p = static_cast<Camera*>(nullptr); }},
        {"null raw pointer of a derived type", [](KWPtr<Camera>& p) { p = static_cast<SceneCamera*>(nullptr); }},
        {"empty KWPtr", [](KWPtr<Camera>& p) { p = KWPtr<Camera>(); }},
        {"empty KWPtr of a derived type", [](KWPtr<Camera>& p) { p = KWPtr<SimpleCamera>(); }},
        {"nullptr", [](KWPtr<Camera>& p) { p = nullptr; }},
        {"reset", [](KWPtr<Camera>& p) { p.reset(); }},
    };
    for (const Case& c : cases) {
        // A new counter and camera for each case, so a death count of 1 belongs to that one
        // assignment.
        int deaths = 0;
        KWPtr<Camera> target(new Camera(&deaths));
        c.assign(target);
        EXPECT_FALSE(target) << c.what;
        EXPECT_EQ(target.countBlock(), nullptr) << c.what;
        EXPECT_EQ(deaths, 1) << c.what;
    }
}

TEST(KWPtr, FailedCheckedDowncastOfAPointerLeavesTargetEmptyAndSourceUntouched)
{
    int deaths = 0;
    KWPtr<Camera> source(new SimpleCamera(&deaths));
    int otherDeaths = 0;
    KWPtr<NodeCamera> target(new NodeCamera(&otherDeaths));

    // The object is a SimpleCamera, so the cast to NodeCamera fails. The target then behaves as if
    // assigned null and lets go of its old object, while the source keeps its count of 1.
    target = source;
    EXPECT_FALSE(target);
    EXPECT_EQ(target.countBlock(), nullptr);
    EXPECT_EQ(otherDeaths, 1); // what the target held is released
    EXPECT_TRUE(source);
    EXPECT_EQ(source.useCount(), 1);
    EXPECT_EQ(deaths, 0);
}

TEST(KWPtr, SuccessfulCheckedDowncastsShareTheCount)
{
    int deaths = 0;
    auto* scene = new SceneCamera(&deaths);
    KWPtr<Camera> source(scene);

    KWPtr<SimpleCamera> simple;
    simple = source;
    KWPtr<SceneCamera> exact;
    exact = source;
    EXPECT_EQ(simple.get(), scene);
    EXPECT_EQ(exact.get(), scene);
    EXPECT_EQ(source.useCount(), 3);

    KWPtr<SceneCamera> fromRaw;
    // The camera already has a block, so the raw pointer joins the existing holders: source,
    // simple, exact and fromRaw make 4.
    fromRaw = static_cast<Camera*>(scene); // raw downcast of a held object
    EXPECT_EQ(fromRaw.get(), scene);
    EXPECT_EQ(source.useCount(), 4);
    EXPECT_EQ(deaths, 0);
}

TEST(KWPtr, FailedCheckedDowncastOfARawPointerDeletesAnUnownedObject)
{
    int deaths = 0;
    Camera* camera = new SimpleCamera(&deaths);
    KWPtr<NodeCamera> target;
    // Assigning a raw pointer takes charge of the object even when the cast fails. Nobody else
    // holds this one, so it is deleted, and camera dangles from here on.
    target = camera;
    EXPECT_FALSE(target);
    EXPECT_EQ(deaths, 1);
}

TEST(KWPtr, FailedCheckedDowncastOfARawPointerKeepsAnObjectHeldElsewhere)
{
    int deaths = 0;
    auto* camera = new SimpleCamera(&deaths);
    KWPtr<Camera> owner(camera);
    KWPtr<NodeCamera> target;
    // The same refused cast, but this object has an owner; deleting it here would leave that owner
    // dangling.
    target = static_cast<Camera*>(camera);
    EXPECT_FALSE(target);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(owner.useCount(), 1);
}

TEST(KWPtr, RawUpcastAssignmentHoldsTheObject)
{
    int deaths = 0;
    auto* scene = new SceneCamera(&deaths);
    KWPtr<Camera> camera;
    camera = scene;
    EXPECT_EQ(camera.get(), static_cast<Camera*>(scene));
    EXPECT_EQ(camera.useCount(), 1);
    camera = nullptr;
    EXPECT_EQ(deaths, 1);
}

TEST(KWPtr, VoidPointerNamesTheCompleteObjectAndSharesItsCount)
{
    int deaths = 0;
    auto* options = new LightWrapOptions(&deaths);
    KWPtr<LightWrapOptions> typed(options);
    // A precondition of the test: if the two addresses were equal, a KWPtr<void> that stored the
    // address of the shared part would pass unnoticed.
    ASSERT_NE(static_cast<void*>(static_cast<KWShared*>(options)), static_cast<void*>(options));

    KWPtr<void> untyped;
    untyped = typed;
    EXPECT_EQ(untyped.get(), static_cast<void*>(options));
    EXPECT_EQ(untyped.countBlock(), typed.countBlock());
    EXPECT_EQ(typed.useCount(), 2);

    KWPtr<void> copy = untyped; // void to void
    EXPECT_EQ(copy.get(), static_cast<void*>(options));
    // The typed pointer goes first, which leaves a KWPtr<void> as the last holder. Its release
    // must still run the LightWrapOptions destructor, which deleting through a plain void* could
    // not do.
    typed.reset();
    untyped.reset();
    EXPECT_EQ(deaths, 0);
    copy.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(KWPtr, ConvertingCopyAndMovesKeepOneCount)
{
    int deaths = 0;
    KWPtr<SceneCamera> scene(new SceneCamera(&deaths));
    KWPtr<Camera> upcast(scene);
    EXPECT_EQ(upcast.get(), scene.get());
    EXPECT_EQ(scene.useCount(), 2);

    // A move hands over the hold: the source ends up empty and the use count stays at 2, where a
    // copy would make it 3. The same is checked below for a move that also converts and for move
    // assignment.
    KWPtr<Camera> moved(std::move(upcast));
    EXPECT_FALSE(upcast);
    EXPECT_EQ(moved.useCount(), 2);

    KWPtr<Camera> movedUp(std::move(scene));
    EXPECT_FALSE(scene);
    EXPECT_EQ(movedUp.useCount(), 2);

    KWPtr<Camera> target;
    target = std::move(moved);
    EXPECT_FALSE(moved);
    EXPECT_EQ(target.useCount(), 2);
    target.reset();
    movedUp.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(KWPtr, BlockAllocationFailureLeavesTargetAsItWasAndDeletesTheUnownedObject)
{
    int heldDeaths = 0;
    KWPtr<Camera> target(new Camera(&heldDeaths));
    KW_Sp_counted_base* heldBlock = target.countBlock();

    int deaths = 0;
    // Allocated before the failure object exists, so the first allocation that can fail is the one
    // made by the assignment.
    auto* fresh = new SimpleCamera(&deaths);
    {
        kwtest::FailAllocationAfter failure(0); // the block's allocation
        // The throw must leave both sides settled: fresh has no holder and is deleted, while the
        // target keeps its old object, block and count.
        EXPECT_THROW(target = fresh, std::bad_alloc);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(target.countBlock(), heldBlock);
    EXPECT_EQ(target.useCount(), 1);
    EXPECT_EQ(heldDeaths, 0);
}

TEST(KWPtr, ManyThreadsWrappingOneFreshObjectAttachOneBlock)
{
    constexpr int threads = 8;
    constexpr int rounds = 200;
    for (int round = 0; round < rounds; ++round) {
        int deaths = 0;
        auto* camera = new Camera(&deaths);
        // Sized up front, so each thread assigns to its own element and the vector itself does not
        // change while they run.
        std::vector<KWPtr<Camera>> holders(threads);
        std::barrier start(threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                // Releases the eight threads together, so that they compete to attach the first
                // block.
                start.arrive_and_wait();
                holders[t] = camera;
            });
        // Joined before the ASSERT lines, which leave the function on failure: destroying a
        // std::thread that is still joinable ends the program.
        for (auto& worker : workers)
            worker.join();

        KW_Sp_counted_base* block = camera->countBlock();
        for (const auto& holder : holders)
            ASSERT_EQ(holder.countBlock(), block) << "round " << round;
        // One use for each of the 8 holders and still a weak count of 2: whichever thread won, the
        // object has a single reference on a single block.
        ASSERT_EQ(block->useCount(), threads) << "round " << round;
        ASSERT_EQ(block->weakCount(), 2) << "round " << round;
        holders.clear();
        ASSERT_EQ(deaths, 1) << "round " << round;
    }
}

TEST(KWPtr, ConcurrentCopiesAndReleasesKeepTheCountExact)
{
    int deaths = 0;
    KWPtr<Camera> shared(new Camera(&deaths));
    constexpr int threads = 4;
    constexpr int copies = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < copies; ++i) {
                // Several threads read shared at once, which works because none of them assigns to
                // it; what changes is the count in the block.
                KWPtr<Camera> copy = shared;
                KWPtr<SimpleCamera> failed;
                failed = copy; // a refused downcast touches no count
            }
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(shared.useCount(), 1);
    EXPECT_EQ(shared.weakCount(), 2);
    shared.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(KWPtr, LastHolderOnAnotherThreadDeletesTheObject)
{
    int deaths = 0;
    KWPtr<Camera> camera(new Camera(&deaths));
    // The lambda is mutable because it resets its own captured pointer. The join below orders the
    // other thread's write to the plain int before the read here.
    std::thread other([moved = std::move(camera)]() mutable { moved.reset(); });
    other.join();
    EXPECT_EQ(deaths, 1);
}

TEST(KWPtr, AnObjectNeverHeldIsDeletedByItsOwnerWithoutABlock)
{
    int deaths = 0;
    {
        // Must not be wrapped in a KWPtr, whose last release would call delete on a stack object.
        Camera onStack(&deaths);
        EXPECT_EQ(onStack.countBlock(), nullptr);
        EXPECT_TRUE(onStack._alive());
    }
    EXPECT_EQ(deaths, 1);
}

TEST(KWPtr, ObjectIsAliveWhileHeldAndNotDuringItsFinalDestruction)
{
    // Starts as true, so the test also fails if the destructor never writes its answer.
    bool aliveDuringDestruction = true;
    KWPtr<Reporter> reporter(new Reporter(&aliveDuringDestruction));
    EXPECT_TRUE(reporter->_alive());
    reporter.reset();
    EXPECT_FALSE(aliveDuringDestruction);
}

TEST(KWPtr, CopyOfASharedObjectStartsWithoutABlock)
{
    KWPtr<Camera> original(new Camera);
    auto* copy = new Camera(*original);
    EXPECT_EQ(copy->countBlock(), nullptr);
    *copy = *original; // assignment keeps each object's own block
    EXPECT_EQ(copy->countBlock(), nullptr);
    // Had the block been copied along with the object, this hold would raise the use count of
    // original to 2.
    KWPtr<Camera> heldCopy(copy);
    EXPECT_NE(heldCopy.countBlock(), original.countBlock());
    EXPECT_EQ(original.useCount(), 1);
}

TEST(KWPtr, MakePtrAndComparisons)
{
    int deaths = 0;
    KWPtr<SimpleCamera> made = KWMakePtr<SimpleCamera>(&deaths);
    ASSERT_TRUE(made);
    EXPECT_EQ(made.useCount(), 1);

    KWPtr<Camera> same(made);
    KWPtr<Camera> other = KWMakePtr<Camera>(&deaths);
    KWPtr<Camera> empty;
    EXPECT_TRUE(same == made);
    EXPECT_FALSE(other == made);
    EXPECT_TRUE(other != same);
    EXPECT_TRUE(empty == nullptr);
    EXPECT_TRUE(nullptr != made);
    // For two different objects exactly one of the two orders holds, which ordered containers rely
    // on.
    EXPECT_NE(same < other, other < same);
    EXPECT_EQ(&*made, made.get());
}
