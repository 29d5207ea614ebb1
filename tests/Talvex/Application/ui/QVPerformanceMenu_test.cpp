// The performance menu when its description does not load: the failure is
// logged, the controller goes on without an item, the main menu keeps what
// it held and the two recording commands are still there.

#include <Talvex/Application/ui/QVPerformanceMenu.h>

#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qvperformancemenu_test {

/// An owner of another class: a description registered for it does not load
/// for the performance menu.
struct OtherOwner {};

TEST(QVPerformanceMenuTest, AFailedLoadIsLoggedAndTheMenuGoesOnWithoutItsItem)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    {
        ui::offscreen::Backend backend;
        ui::Application application{backend, loop};
        auto main = std::make_shared<ui::Menu>("Main");
        main->addItem("File", "");
        application.setMainMenu(main);
        ui::NibRegistry::registerBuilder<OtherOwner>(QVPerformanceMenu::kMenuName, [](OtherOwner&) {});

        std::vector<std::string> errors;
        rt::Log::Sink previous = rt::Log::setSink([&errors](rt::LogLevel level, const std::string& message) {
            if (level == rt::LogLevel::Error)
                errors.push_back(message);
        });
        QVPerformanceMenu::installPerformanceMenu(application);
        rt::Log::setSink(previous);

        // The registry says why; the controller says what it could not make.
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), "PerformanceController NOT CREATED!!!");
        EXPECT_EQ(std::count(errors.begin(), errors.end(), errors.back()), 1);
        EXPECT_EQ(QVPerformanceMenu::shared()._performanceMenuItem, nullptr);
        ASSERT_EQ(application.mainMenu()->items().size(), 1u);
        EXPECT_EQ(application.mainMenu()->items().front()->title(), "File");
        EXPECT_TRUE(application.respondsToCommand(QVPerformanceMenu::kRecordRAMUsage));
        EXPECT_TRUE(application.respondsToCommand(QVPerformanceMenu::kRecordDropFrames));
        ui::NibRegistry::remove(QVPerformanceMenu::kMenuName);
    }
    rt::MainLoop::install(nullptr);
}

} // namespace qvperformancemenu_test
