/*
 * Checks a store that keeps one slot for each combination of virtual screen, context address and
 * context generation. The first two tests set the key by hand through a global, so an address can
 * be reused without any real context. The others make real contexts current on worker threads and
 * let the store find its own key. In all of them the key or the current context has to be in place
 * before get or set is called, and the created flag tells a new slot from a found one.
 */
#include <Vantrix/VxPerContext.h>

#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// A getter whose key the test sets: the same context address with another
// generation, as when a new context is made where a destroyed one lived.
VxContextKey gKey;
struct TestGetter {
    // The store is declared without a getter argument, so the test can only reach the key through
    // the global.
    VxContextKey operator()() const { return gKey; }
};

int gLiving = 0;
struct Counted {
    Counted() { ++gLiving; }
    ~Counted() { --gLiving; }
    int value = 0;
};

} // namespace

TEST(VxPerContextTest, AContextAtAReusedAddressGetsAFreshSlot)
{
    // The address is just a part of the key; no context lives there.
    const auto* address = reinterpret_cast<const Rasterine::Context*>(0x1000);
    VxPerContext<int, VxPerContextValue_Traits<int>, TestGetter> store;
    gKey = {0, address, 1};
    bool created = false;
    // get returns a reference into the slot, so the assignment is what the next get reads.
    store.get(created) = 42;
    EXPECT_TRUE(created);
    EXPECT_EQ(store.get(created), 42);
    EXPECT_FALSE(created);

    gKey = {0, address, 2}; // the first context died; a new one took its address
    // Only the generation differs, yet the slot is new and starts at 0 instead of showing the 42
    // of the earlier context.
    EXPECT_EQ(store.get(created), 0);
    EXPECT_TRUE(created);
    gKey = {1, address, 2}; // another virtual screen
    EXPECT_EQ(store.get(created), 0);
    EXPECT_TRUE(created);
    EXPECT_EQ(store.size(), 3u) << "slots are never removed";
}

TEST(VxPerContextTest, ObjectSlotsAreMadeOnceAndDeletedWithTheStore)
{
    gLiving = 0;
    {
        VxPerContext<Counted*, VxPerContextObject_Traits<Counted>, TestGetter> store;
        gKey = {0, nullptr, 0};
        bool created = false;
        Counted* first = store.get(created);
        EXPECT_TRUE(created);
        EXPECT_EQ(store.get(created), first);
        gKey = {0, nullptr, 7};
        EXPECT_NE(store.get(created), first);
        // Two keys, two objects: the repeated get for the first key made none.
        EXPECT_EQ(gLiving, 2);
    }
    // The inner scope has ended, so the store's destructor has already deleted both objects.
    EXPECT_EQ(gLiving, 0);
}

TEST(VxPerContextTest, RealContextsGetTheirOwnSlots)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    VxPerContextObject<Counted> store;
    // Declared outside the thread so that it outlives the contexts placed in it.
    alignas(Rasterine::Context) unsigned char storage[sizeof(Rasterine::Context)];
    // The current context belongs to a thread, so this work leaves the main thread's state alone.
    // A failing ASSERT returns from the lambda only, and the join still takes place.
    std::thread([&] {
        Rasterine::makeNextContextIn(storage);
        Rasterine::ContextPtr first = Rasterine::makeContext();
        ASSERT_TRUE(first->makeCurrent());
        store.get().value = 1;
        Rasterine::ContextPtr second = Rasterine::makeContext();
        ASSERT_TRUE(second->makeCurrent());
        bool created = false;
        EXPECT_EQ(store.get(created).value, 0);
        EXPECT_TRUE(created);
        ASSERT_TRUE(first->makeCurrent());
        EXPECT_EQ(store.get(created).value, 1);
        EXPECT_FALSE(created);
        Rasterine::Context::clearCurrent();
        // A destroyed context's successor at the same address never finds
        // its slot.
        first.reset();
        // This has to follow the reset, because until then the first context still occupies the
        // storage.
        Rasterine::makeNextContextIn(storage);
        Rasterine::ContextPtr next = Rasterine::makeContext();
        // Confirms that the address really is reused; otherwise the fresh slot below would prove
        // nothing.
        ASSERT_EQ(static_cast<void*>(next.get()), static_cast<void*>(storage));
        ASSERT_TRUE(next->makeCurrent());
        EXPECT_EQ(store.get(created).value, 0);
        EXPECT_TRUE(created);
        Rasterine::Context::clearCurrent();
    }).join();
}

TEST(VxPerContextTest, FlagsPerContextAndScreen)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    VxPerContext<bool, VxPerContextValue_Traits<bool>, VxOpenGLContextGetter> flags;
    std::thread([&] {
        Rasterine::ContextPtr context = Rasterine::makeContext();
        ASSERT_TRUE(context->makeCurrent());
        bool created = false;
        EXPECT_FALSE(flags.get(created));
        EXPECT_TRUE(created);
        EXPECT_FALSE(flags.get(created));
        EXPECT_FALSE(created);
        flags.set(true);
        EXPECT_TRUE(flags.get(created));
        // The same context on another virtual screen has a flag of its own,
        // made by set without a read first.
        context->setVirtualScreen(1);
        // set makes the missing slot itself, so the get that follows finds it and reports created
        // as false.
        flags.set(false);
        EXPECT_FALSE(flags.get(created));
        EXPECT_FALSE(created);
        context->setVirtualScreen(0);
        EXPECT_TRUE(flags.get(created));
        Rasterine::Context::clearCurrent();
    }).join();
    // One context on two virtual screens makes two slots.
    EXPECT_EQ(flags.size(), 2u);
}

TEST(VxPerContextTest, FlagsFromTwoRenderThreads)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    VxPerContext<bool, VxPerContextValue_Traits<bool>, VxOpenGLContextGetter> flags;
    // Each thread has its own context and so its own flag. Reading the other thread's value would
    // mean that the slots got mixed up.
    auto worker = [&flags](bool value) {
        Rasterine::ContextPtr context = Rasterine::makeContext();
        ASSERT_TRUE(context->makeCurrent());
        for (int i = 0; i < 500; ++i) {
            flags.set(value);
            bool created = false;
            EXPECT_EQ(flags.get(created), value);
        }
        Rasterine::Context::clearCurrent();
    };
    std::thread a(worker, true), b(worker, false);
    a.join();
    b.join();
    // A thousand set calls from two threads still leave one slot per context.
    EXPECT_EQ(flags.size(), 2u);
}
