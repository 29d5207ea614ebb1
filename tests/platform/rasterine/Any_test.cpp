/*
 * Checks the value semantics of a type-erased holder: copying clones the value, and asking for
 * another type gives null.
 */
#include <rasterine/Any.h>

#include <gtest/gtest.h>

#include <string>

using Rasterine::Private::Any;

namespace {

// Constructors add one and the destructor takes one away, so the shared counter equals the number
// of live objects. Assignment is deleted, so a holder can only be replaced, not assigned into.
struct Counted {
    explicit Counted(int& live) : live(&live) { ++*this->live; }
    Counted(const Counted& other) : live(other.live) { ++*live; }
    Counted& operator=(const Counted&) = delete;
    ~Counted() { --*live; }
    int* live;
};

} // namespace

TEST(Any, copiesCloneTheValue)
{
    Any a(std::string("first"));
    Any b(a);
    ASSERT_NE(b.get<std::string>(), nullptr);
    EXPECT_NE(b.get<std::string>(), a.get<std::string>());
    EXPECT_EQ(*b.get<std::string>(), "first");
    EXPECT_TRUE(b.type() == typeid(std::string));
    EXPECT_TRUE(Any().empty());
    EXPECT_TRUE(Any().type() == typeid(void));
    EXPECT_EQ(a.get<int>(), nullptr);
}

TEST(Any, assignmentDestroysTheOldHolderAndDestructionTheLast)
{
    int live = 0;
    {
        Any a{Counted(live)};
        // The temporary is already destroyed, which leaves only the held copy.
        EXPECT_EQ(live, 1);
        Any b{Counted(live)};
        EXPECT_EQ(live, 2);
        b = a; // b's old value goes, a clone of a's arrives
        EXPECT_EQ(live, 2);
        b = Any(42);
        EXPECT_EQ(live, 1);
        EXPECT_EQ(*b.get<int>(), 42);
    }
    EXPECT_EQ(live, 0);
}
