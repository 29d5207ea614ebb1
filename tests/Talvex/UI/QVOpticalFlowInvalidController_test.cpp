// The dialog that asks whether a clip is analysed again: its buttons end
// the modal run with their answer and the window closes.

#include <Talvex/UI/QVOpticalFlowInvalidController.h>

#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>

#include <gtest/gtest.h>

namespace ofinvalid_test {

TEST(QVOpticalFlowInvalidControllerTest, EachButtonEndsTheQuestionWithItsAnswer)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    {
        ui::offscreen::Backend backend;
        ui::Application application{backend, loop};
        QVOpticalFlowInvalidController dialog;
        ASSERT_NE(dialog.window(), nullptr);
        struct Case {
            bool reanalyze;
        };
        for (const Case c : {Case{true}, Case{false}, Case{true}}) {
            WGButton* button = c.reanalyze ? dialog._reanalyzeButton.get() : dialog._frameBlendingButton.get();
            ASSERT_NE(button, nullptr);
            // The click arrives while the dialog runs.
            loop.post([button] { button->performClick(); });
            EXPECT_EQ(dialog.askAboutReanalysis(), c.reanalyze);
            EXPECT_FALSE(dialog.window()->isVisible());
        }
        loop.runUntilIdle();
    }
    rt::MainLoop::install(nullptr);
}

} // namespace ofinvalid_test
