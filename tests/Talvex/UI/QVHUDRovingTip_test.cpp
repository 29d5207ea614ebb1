/*
 * Checks where the roving tip lands for a placement code, first through the pure frameFor and then
 * on a live tip. The live test starts one tip for an owner, changes its text twice, hides it, and
 * asks for its end as a stranger and then as the owner. The tip is reached through static calls
 * only, so each step acts on what the step before left.
 */
#include <Talvex/UI/QVHUDRovingTip.h>

#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

TEST(QVHUDRovingTipTest, ThePlacementCodePutsTheTipTenPointsFromThePointer)
{
    const ui::Size size{60, 20};
    const ui::Point p{500, 300}; // screen: y grows downwards
    struct Case {
        int code;
        double x, y;
    };
    // The low hex digit picks the vertical place (1 above, 2 below, 3 centred), the next one the
    // horizontal place (1 left, 2 right, 3 centred). A centred axis takes half the size and no
    // gap: 500 - 60 / 2 = 470 for 0x32, 300 - 20 / 2 = 290 for 0x23.
    const Case cases[] = {
        {0x11, 500 - 10 - 60, 300 - 10 - 20}, // above, left
        {0x21, 510, 270},                     // above, right
        {0x32, 470, 310},                     // below, centred
        {0x23, 510, 290},                     // centred vertically, right
        {0x131, 470, 270},                    // sized to the text: placed the same
    };
    for (const Case& c : cases) {
        const ui::Rect r = QVHUDRovingTip::frameFor(c.code, size, p);
        EXPECT_DOUBLE_EQ(r.minX(), c.x) << std::hex << c.code;
        EXPECT_DOUBLE_EQ(r.minY(), c.y) << std::hex << c.code;
        EXPECT_DOUBLE_EQ(r.width(), 60);
    }
}

TEST(QVHUDRovingTipTest, OneBorderlessTipSizedToItsTextEndsOnlyForItsOwner)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    {
        // The inner block makes the application and its backend go before the loop is uninstalled
        // and destroyed.
        ui::offscreen::Backend backend;
        ui::Application application{backend, loop};
        int owner = 0, other = 0;
        QVHUDRovingTip::setPointerLocation(ui::Point{200, 200});
        // Sized to the text, right of and below the pointer. The corner nearest the pointer is
        // then the frame's minimum, 200 + 10 = 210 on both axes, so longer text widens the tip
        // without moving that corner.
        QVHUDRovingTip::startTip(0x100 | 0x20 | 0x2, &owner);
        ASSERT_TRUE(QVHUDRovingTip::isTipUp());
        EXPECT_EQ(QVHUDRovingTip::tip()->style(), ui::kBorderlessWindowMask);
        QVHUDRovingTip::updateTip("x: 10");
        const ui::Rect shortFrame = QVHUDRovingTip::tip()->frame();
        QVHUDRovingTip::updateTip("x: 10000000");
        const ui::Rect longFrame = QVHUDRovingTip::tip()->frame();
        EXPECT_GT(longFrame.width(), shortFrame.width());
        EXPECT_DOUBLE_EQ(longFrame.minX(), 210);
        EXPECT_DOUBLE_EQ(longFrame.minY(), 210);
        EXPECT_TRUE(QVHUDRovingTip::tip()->isVisible());
        // Hiding takes the tip off the screen but does not end it.
        QVHUDRovingTip::hideTip();
        EXPECT_TRUE(QVHUDRovingTip::isTipUp());
        EXPECT_FALSE(QVHUDRovingTip::tip()->isVisible());
        QVHUDRovingTip::endTip(&other);
        EXPECT_TRUE(QVHUDRovingTip::isTipUp());
        QVHUDRovingTip::endTip(&owner);
        EXPECT_FALSE(QVHUDRovingTip::isTipUp());
    }
    rt::MainLoop::install(nullptr);
}
