// The roving tips: the placement flags in upward screen coordinates, the
// horizontal screen-edge rule, the two looks, and one shared tip and owner
// per class, independent of each other.

#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/QVRovingTip.h>

#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

namespace {

const ui::Rect kScreen(0, 0, 1280, 800);

// The starting frame is a 1 × 1 rectangle at (7, 7), far from every expected spot, so a result of
// (7, 7) can only mean that the origin was left alone. The 10 is the gap kept between pointer and
// tip: for 0x111 at (500, 300), x is 500 − 10 − 80 = 410 and y is 300 + 10 = 310.
ui::Rect place(int move, ui::Point p, ui::Size size = {80, 18})
{
    return QVRovingTip::placeFrame(move, 10, ui::Rect(7, 7, 1, 1), size, p, kScreen);
}

} // namespace

TEST(QVRovingTip, PlacementFlagsPutTheTipByThePointerInUpwardCoordinates)
{
    struct Case {
        int move;
        ui::Point point;
        double x, y;
    };
    const Case cases[] = {
        {0x111, {500, 300}, 410, 310},   // left, above
        {0x113, {500, 300}, 410, 291},   // left, centred: 300 − nearest(9)
        {0x121, {500, 300}, 510, 310},   // right, above
        {0x123, {500, 300}, 510, 291},   // right, centred
        {0x131, {500, 300}, 460, 310},   // centred, above
        {0x112, {500, 300}, 410, 272},   // below: 300 − 10 − 18
        {0x144, {500.5, 299.49}, 501, 299}, // other values: at the point, rounded
        {0x200, {500, 300}, 7, 7},       // no direction: where it was
        {0x121, {1250, 795}, 1200, 805}, // right edge: moved left; never vertically
        {0x111, {30, 300}, 0, 310},      // left edge
    };
    // At the right edge 1250 + 10 + 80 = 1340 passes 1280, so x becomes 1280 − 80 = 1200, while y
    // stays 805 although the screen ends at 800. At the left edge 30 − 10 − 80 = −60 becomes 0.
    for (const Case& c : cases) {
        const ui::Rect r = place(c.move, c.point);
        EXPECT_DOUBLE_EQ(r.minX(), c.x) << std::hex << c.move;
        EXPECT_DOUBLE_EQ(r.minY(), c.y) << std::hex << c.move;
        EXPECT_DOUBLE_EQ(r.width(), 80);
        EXPECT_DOUBLE_EQ(r.height(), 18);
    }
    // Halves go up rather than away from zero, so −0.5 gives 0 and not −1.
    EXPECT_EQ(QVRovingTip::nearest(2.5), 3);
    EXPECT_EQ(QVRovingTip::nearest(-0.5), 0);
    EXPECT_EQ(QVRovingTip::nearest(2.4999999), 3) << "the 1e-7 nudge";
}

TEST(QVRovingTip, BothTipsAreUpTogetherEachWithItsOwnerAndLook)
{
    rt::ManualLoop loop;
    // The loop is installed before the application is built and outlives it: the inner block
    // destroys application and backend before the loop is uninstalled.
    rt::MainLoop::install(&loop);
    {
        ui::offscreen::Backend backend;
        ui::Application application{backend, loop};
        // Owners are told apart by address alone, so plain integers serve and their values don't
        // matter.
        int plainOwner = 0, hudOwner = 0, other = 0;
        QVRovingTip::setPointerLocation(ui::Point{500, 500}); // y down: 300 up
        QVRovingTip::startTip(0x111, &plainOwner);
        QVHUDRovingTip::startTip(0x321, &hudOwner);
        ASSERT_TRUE(QVRovingTip::isTipUp());
        ASSERT_TRUE(QVHUDRovingTip::isTipUp());
        QVRovingTip* plain = QVRovingTip::sharedTip();
        QVHUDRovingTip* hud = QVHUDRovingTip::sharedTip();
        ASSERT_NE(static_cast<QVRovingTip*>(hud), plain);

        QVRovingTip::updateTip("12:00");
        const ui::Size size = plain->sizeWithString("12:00");
        EXPECT_DOUBLE_EQ(plain->frame().minX(), 500 - 10 - size.width);
        EXPECT_DOUBLE_EQ(plain->frame().minY(), 310);
        // Window frames count y downward from the top of the 800-high screen, so the tip's top
        // edge is 800 less its upward bottom edge and its height.
        EXPECT_DOUBLE_EQ(plain->window()->frame().minY(), 800 - 310 - size.height) << "converted once";
        EXPECT_TRUE(plain->window()->isVisible());
        EXPECT_EQ(plain->window()->style(), ui::kBorderlessWindowMask);
        EXPECT_DOUBLE_EQ(plain->opacity(), 0.8);
        EXPECT_DOUBLE_EQ(plain->window()->alphaValue(), 0.8) << "the tip's window is translucent";
        EXPECT_DOUBLE_EQ(plain->textBackground().green, 0.96);
        EXPECT_DOUBLE_EQ(plain->textBackground().blue, 0.77);
        EXPECT_EQ(plain->windowLevel(), 1000);
        EXPECT_EQ(plain->window()->level(), 1000) << "the window floats over panels and menus";
        EXPECT_TRUE(plain->window()->hasShadow());
        EXPECT_EQ(hud->window()->level(), 1000);
        EXPECT_TRUE(hud->window()->hasShadow());

        // The HUD tip shows 14-point text with 0x200 but is measured at 17.
        EXPECT_DOUBLE_EQ(hud->textSize(), 17);
        EXPECT_DOUBLE_EQ(hud->shownTextSize(), 14);
        EXPECT_DOUBLE_EQ(hud->opacity(), 1);
        EXPECT_DOUBLE_EQ(hud->window()->alphaValue(), 1);
        EXPECT_DOUBLE_EQ(hud->textColor().alpha, 0.9);
        const ui::Size hudSize = QVHUDRovingTip::tipSize("x");
        EXPECT_GT(hudSize.width, QVRovingTip::tipSize("x").width) << "the larger measuring font";
        QVHUDRovingTip::updateTip("x");
        // The HUD tip was started with a right-hand flag, so its left edge is 500 + 10 whatever
        // the text's width.
        EXPECT_DOUBLE_EQ(hud->frame().minX(), 510);

        // Neither a stranger nor the owner of the other class's tip may end this one; both calls
        // must leave it up.
        QVRovingTip::endTip(&other);
        QVRovingTip::endTip(&hudOwner);
        EXPECT_TRUE(QVRovingTip::isTipUp()) << "only its owner ends it";
        QVRovingTip::endTip(&plainOwner);
        EXPECT_FALSE(QVRovingTip::isTipUp());
        EXPECT_TRUE(QVHUDRovingTip::isTipUp()) << "the other class's tip stays";
        // Hiding takes the window off the screen but keeps the tip and its owner, so it still
        // counts as up until the owner ends it.
        QVHUDRovingTip::hideTip();
        EXPECT_TRUE(QVHUDRovingTip::isTipUp());
        EXPECT_FALSE(QVHUDRovingTip::tip()->isVisible());
        QVHUDRovingTip::endTip(&hudOwner);
        EXPECT_FALSE(QVHUDRovingTip::isTipUp());
    }
    rt::MainLoop::install(nullptr);
}
