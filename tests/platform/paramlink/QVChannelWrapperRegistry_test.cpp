/*
 * Tests the process-wide table that maps a channel class name to the maker of its binding. The
 * tests register makers built by makerNamed, have the registry call them through makeWrapper, and
 * read the result back with asBinding to see which maker ran and on which channel. Since the
 * registry outlives a test, the fixture removes the registered names afterwards, so the tests
 * don't depend on their order.
 */
#include <paramlink/QVChannelWrapperRegistry.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Bindings record the channel they were made for and the maker that made
// them.
struct Binding {
    QVChannelBase* channel;
    std::string madeBy;
};

QVChannelWrapperRegistry::Maker makerNamed(std::string name)
{
    // The name is captured by value because the maker is kept in the registry after this call
    // returns. The shared_ptr to Binding turns into a shared_ptr to void that still destroys a
    // Binding.
    return [name](QVChannelBase* channel) { return std::make_shared<Binding>(Binding{channel, name}); };
}

const Binding* asBinding(const std::shared_ptr<void>& made)
{
    // A void pointer carries no type, so this cast holds just for bindings that makerNamed's
    // makers produced.
    return static_cast<const Binding*>(made.get());
}

QVChannelBase* fakeChannel()
{
    // Only passed through, never dereferenced.
    static int storage;
    // The static gives the same address on each call, so results can be compared with a second
    // fakeChannel().
    return reinterpret_cast<QVChannelBase*>(&storage);
}

QVChannelWrapperRegistry& registry()
{
    return QVChannelWrapperRegistry::getInstance();
}

// The registry is process-wide: each test removes the names it registered.
class QVChannelWrapperRegistryTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A test that registers a further name has to add it here; removing a name that isn't
        // registered merely returns false.
        for (const char* name : {"CHChannelEnum", "CHChannelBase", "CHChannelCurve", "CHChannelShape",
                                 "CHCompoundChannel"})
            registry().removeWrapper(name);
    }
};

TEST_F(QVChannelWrapperRegistryTest, startsEmpty)
{
    EXPECT_FALSE(registry().hasWrapper("CHChannelFont"));
    EXPECT_FALSE(registry().findWrapper("CHChannelFont"));
    EXPECT_EQ(registry().makeWrapper("CHChannelFont", fakeChannel()), nullptr);
}

TEST_F(QVChannelWrapperRegistryTest, makesTheBindingOfARegisteredName)
{
    // The return value tells whether an earlier maker was replaced, so a new name gives false.
    EXPECT_FALSE(registry().registerWrapper("CHChannelEnum", makerNamed("python")));
    EXPECT_TRUE(registry().hasWrapper("CHChannelEnum"));
    EXPECT_FALSE(registry().hasWrapper("CHChannelEnumX"));

    const std::shared_ptr<void> made = registry().makeWrapper("CHChannelEnum", fakeChannel());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(asBinding(made)->channel, fakeChannel());
    EXPECT_EQ(asBinding(made)->madeBy, "python");

    const QVChannelWrapperRegistry::Maker maker = registry().findWrapper("CHChannelEnum");
    ASSERT_TRUE(maker);
    EXPECT_EQ(asBinding(maker(nullptr))->channel, nullptr);
}

TEST_F(QVChannelWrapperRegistryTest, aLaterRegistrationReplacesTheEarlier)
{
    registry().registerWrapper("CHChannelBase", makerNamed("first"));
    EXPECT_TRUE(registry().registerWrapper("CHChannelBase", makerNamed("second")));
    EXPECT_EQ(asBinding(registry().makeWrapper("CHChannelBase", fakeChannel()))->madeBy, "second");

    // An empty maker changes nothing.
    EXPECT_FALSE(registry().registerWrapper("CHChannelBase", {}));
    EXPECT_EQ(asBinding(registry().makeWrapper("CHChannelBase", fakeChannel()))->madeBy, "second");
}

TEST_F(QVChannelWrapperRegistryTest, removeForgetsAName)
{
    registry().registerWrapper("CHChannelCurve", makerNamed("ui"));
    EXPECT_TRUE(registry().removeWrapper("CHChannelCurve"));
    EXPECT_FALSE(registry().removeWrapper("CHChannelCurve"));
    EXPECT_EQ(registry().makeWrapper("CHChannelCurve", fakeChannel()), nullptr);
}

TEST_F(QVChannelWrapperRegistryTest, aMakerMayUseTheRegistry)
{
    // A compound's binding builds its children's bindings through the
    // registry; making must not hold the registry's lock.
    registry().registerWrapper("CHChannelShape", makerNamed("child"));
    registry().registerWrapper("CHCompoundChannel", [](QVChannelBase* channel) {
        return registry().makeWrapper("CHChannelShape", channel);
    });
    const std::shared_ptr<void> made = registry().makeWrapper("CHCompoundChannel", fakeChannel());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(asBinding(made)->madeBy, "child");
}

} // namespace
