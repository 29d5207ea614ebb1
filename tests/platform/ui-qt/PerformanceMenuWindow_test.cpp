// The performance menu in the real Qt window of samples/hello, under an X
// server of the test's own: with performance monitoring on, installing the
// menu puts "Performance" last in the window's menu bar; its two items are
// enabled, any other item the controller is asked about is not, and choosing
// them records the process's memory and the frame-rate item on the
// facility's "General" instrument.

#include "HelloWindowFixture.h"

#include <Talvex/Application/ui/QVPerformanceMenu.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <paneline/QVUIComponents.h>

#include <reelbase/RBPMR.h>
#include <reelbase/RBPMRContext.h>
#include <reelbase/RBPMRInstrument.h>
#include <reelbase/RBPerformanceController.h>
#include <runtime/Log.h>
#include <ui/Menu.h>

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <string>
#include <variant>
#include <vector>

namespace performancemenuwindow_test {

class PerformanceMenuWindowTest : public uitest::HelloWindowFixture {
protected:
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        RBPerformanceController::setSwitchSource([] { return true; });
    }
    void beforeClosing() override { RBPerformanceController::setSwitchSource({}); }
    static QAction* actionTitled(QMenu& menu, const QString& title)
    {
        for (QAction* a : menu.actions())
            if (a->text().section('\t', 0, 0) == title)
                return a;
        return nullptr;
    }
};

TEST_F(PerformanceMenuWindowTest, ThePerformanceMenuRecordsMemoryAndFrameRateItems)
{
    application->setMainMenu(QVMakeMainMenu());
    const std::size_t menusBefore = application->mainMenu()->items().size();
    std::vector<std::string> errors;
    rt::Log::Sink previous = rt::Log::setSink([&errors](rt::LogLevel level, const std::string& message) {
        if (level == rt::LogLevel::Error)
            errors.push_back(message);
    });
    QVPerformanceMenu::installPerformanceMenu(*application);
    // A second install finds the item in the main menu already.
    QVPerformanceMenu::installPerformanceMenu(*application);
    rt::Log::setSink(previous);
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(application->mainMenu()->items().size(), menusBefore + 1);
    EXPECT_EQ(application->mainMenu()->items().back()->title(), "Performance");
    settle();

    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr) << "the main window shows no menu bar";
    ASSERT_FALSE(bar->actions().isEmpty());
    QAction* last = bar->actions().back();
    EXPECT_EQ(last->text().toStdString(), "Performance") << "the menu is not last in the bar";
    QMenu* performance = last->menu();
    ASSERT_NE(performance, nullptr);
    emit performance->aboutToShow();
    QAction* ram = actionTitled(*performance, "Record RAM Usage");
    QAction* frames = actionTitled(*performance, "Record Drop Frames");
    ASSERT_NE(ram, nullptr);
    ASSERT_NE(frames, nullptr);
    EXPECT_TRUE(ram->isEnabled());
    EXPECT_TRUE(frames->isEnabled());

    // The controller enables exactly its two recording actions.
    const struct {
        const char* command;
        bool enabled;
    } validations[] = {
        {"performance_recordRAMUsage:", true},
        {"performance_recordDropFrames:", true},
        {"createBogusLogEntry:", false},
        {"showHelp:", false},
        {"", false},
    };
    for (const auto& v : validations)
        EXPECT_EQ(QVPerformanceMenu::validateMenuItem(ui::MenuItem("Item", v.command)), v.enabled) << v.command;

    RBPMR::setEnabled(true);
    RBPMRInstrument* general = RBPMRContext::sharedInstance().instrument("General");
    ASSERT_NE(general, nullptr);
    general->clear();
    ram->trigger();
    settle();
    frames->trigger();
    settle();
    const auto items = general->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].key, "Resident RAM");
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(items[0].value));
    EXPECT_GT(std::get<std::int64_t>(items[0].value), 0);
    EXPECT_EQ(items[1].key, "Virtual RAM");
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(items[1].value));
    EXPECT_GE(std::get<std::int64_t>(items[1].value), std::get<std::int64_t>(items[0].value));
    EXPECT_EQ(items[2].key, "Frames per Second");
    ASSERT_TRUE(std::holds_alternative<std::string>(items[2].value));
    EXPECT_EQ(std::get<std::string>(items[2].value), "29.97");
}

} // namespace performancemenuwindow_test
