/*
 * Registers interface builders by name and loads them into an owner, checking that the builder's
 * work reaches the owner, and that a wrong owner type or an unknown name makes load return false
 * and log the reason.
 */
#include <ui/NibRegistry.h>
#include <ui/View.h>

#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

namespace {

struct Inspector {
    std::shared_ptr<ui::View> view;
    // Not owned: it points into the tree that view holds.
    ui::View* nameField = nullptr; // an outlet
};
struct Other {};

class NibRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { rt::MainLoop::install(&loop); }
    void TearDown() override
    {
        // Registrations outlive a test, and both tests use this name, so it is taken out before
        // the next one.
        ui::NibRegistry::remove("TestInspector");
        rt::MainLoop::install(nullptr);
    }
    rt::ManualLoop loop;
};

TEST_F(NibRegistryTest, ABuilderMakesTheViewsAndSetsTheOwnersOutlets)
{
    ui::NibRegistry::registerBuilder<Inspector>("TestInspector", [](Inspector& owner) {
        owner.view = std::make_shared<ui::View>(ui::Rect(0, 0, 200, 100));
        auto field = std::make_shared<ui::View>(ui::Rect(10, 10, 100, 20));
        owner.view->addSubview(field);
        // The local pointer ends with the builder; the field lives on as a subview.
        owner.nameField = field.get();
    });
    Inspector owner;
    ASSERT_TRUE(ui::NibRegistry::load("TestInspector", owner));
    ASSERT_NE(owner.view, nullptr);
    EXPECT_EQ(owner.nameField->superview(), owner.view.get());
}

TEST_F(NibRegistryTest, AMissingNameOrAnotherKindOfOwnerLoadsNothing)
{
    ui::NibRegistry::registerBuilder<Inspector>("TestInspector", [](Inspector& owner) { owner.nameField = nullptr; });
    rt::LogCapture log;
    Other other;
    EXPECT_FALSE(ui::NibRegistry::load("TestInspector", other));
    EXPECT_TRUE(log.contains("\"TestInspector\" is for another kind of owner"));
    Inspector owner;
    EXPECT_FALSE(ui::NibRegistry::load("NoSuchInterface", owner));
    EXPECT_TRUE(log.contains("no interface builder named \"NoSuchInterface\""));
}

} // namespace
