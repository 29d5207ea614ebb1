// The view-rect cache: what it keeps (whole window pixels around the
// rectangle, clipped to what is visible), restoring after whole-pixel moves,
// and refusing after fractional moves, resizes, bounds changes, another
// window, a zero rectangle or nothing visible.

#include <Talvex/UI/QVViewRectCache.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui/Application.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <ui-offscreen/Offscreen.h>

#include <gtest/gtest.h>

#include <memory>

namespace viewrectcache_test {

class ViewRectCacheTest : public ::testing::Test {
protected:
    ViewRectCacheTest()
    {
        rt::MainLoop::install(&loop);
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 300, 200));
        view = std::make_shared<ui::View>(ui::Rect(20, 10, 100, 40));
        window->contentView()->addSubview(view);
    }
    ~ViewRectCacheTest() override
    {
        view->removeFromSuperview();
        window.reset();
        rt::MainLoop::install(nullptr);
    }

    /// Red on the left half of the view, blue on the right.
    static void paint(ui::Painter& p)
    {
        p.setFillColor(ui::Color::rgb(1, 0, 0));
        p.fillRect(ui::Rect(0, 0, 50, 40));
        p.setFillColor(ui::Color::rgb(0, 0, 1));
        p.fillRect(ui::Rect(50, 0, 50, 40));
    }
    /// What restore draws, in the view's points, or an empty image when it
    /// refuses.
    ui::Image restored(QVViewRectCache& cache, bool* answer)
    {
        ui::Image image(100, 40);
        image.fill(0, 0, 0, 255);
        EXPECT_TRUE(ui::paintIntoImage(image, [&](ui::Painter& p) { *answer = cache.restore(p); }));
        return image;
    }

    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<ui::View> view;
};

TEST_F(ViewRectCacheTest, KeepsTheVisiblePixelsAndPutsThemBackWhereTheyWere)
{
    QVViewRectCache cache(view.get());
    ASSERT_TRUE(cache.cacheRect(view->bounds(), paint));
    EXPECT_TRUE(cache.isValid());
    // Grown by one pixel, then clipped to the view's visible part.
    EXPECT_EQ(cache.savedRect(), ui::Rect(20, 10, 100, 40));

    bool answer = false;
    const ui::Image image = restored(cache, &answer);
    EXPECT_TRUE(answer);
    EXPECT_EQ(image.pixel(10, 20), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(90, 20), 0x0000FFFFu);
    EXPECT_EQ(image.pixel(49, 0), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(50, 39), 0x0000FFFFu);
}

TEST_F(ViewRectCacheTest, FollowsWholePixelMovesAndRefusesFractionalOnes)
{
    QVViewRectCache cache(view.get());
    ASSERT_TRUE(cache.cacheRect(view->bounds(), paint));

    view->setFrame(ui::Rect(30, 10, 100, 40)); // the content moved 10 pixels
    bool answer = false;
    ui::Image image = restored(cache, &answer);
    EXPECT_TRUE(answer);
    EXPECT_EQ(cache.savedRect(), ui::Rect(30, 10, 100, 40));
    EXPECT_EQ(image.pixel(10, 20), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(90, 20), 0x0000FFFFu);

    view->setFrame(ui::Rect(40.5, 10, 100, 40));
    image = restored(cache, &answer);
    EXPECT_FALSE(answer);
    EXPECT_EQ(image.pixel(10, 20), 0x000000FFu); // untouched
}

TEST_F(ViewRectCacheTest, RefusesAfterAResizeABoundsChangeOrAnotherWindow)
{
    bool answer = true;
    {
        QVViewRectCache cache(view.get());
        ASSERT_TRUE(cache.cacheRect(view->bounds(), paint));
        view->setFrame(ui::Rect(20, 10, 101, 40));
        restored(cache, &answer);
        EXPECT_FALSE(answer);
    }
    {
        view->setFrame(ui::Rect(20, 10, 100, 40));
        QVViewRectCache cache(view.get());
        ASSERT_TRUE(cache.cacheRect(view->bounds(), paint));
        view->setBoundsOrigin(ui::Point{5, 0});
        restored(cache, &answer);
        EXPECT_FALSE(answer);
        view->setBoundsOrigin(ui::Point{0, 0});
        restored(cache, &answer);
        EXPECT_TRUE(answer);
    }
    {
        QVViewRectCache cache(view.get());
        ASSERT_TRUE(cache.cacheRect(view->bounds(), paint));
        ui::Window other(application, ui::Rect(0, 0, 300, 200));
        other.contentView()->addSubview(view);
        restored(cache, &answer);
        EXPECT_FALSE(answer);
        window->contentView()->addSubview(view);
    }
}

TEST_F(ViewRectCacheTest, AFractionalRectangleKeepsTheWholePixelsAroundIt)
{
    view->setFrame(ui::Rect(0, 0, 200, 50));
    QVViewRectCache cache(view.get());
    ASSERT_TRUE(cache.cacheRect(ui::Rect(0.3, 0, 100, 20), paint));
    EXPECT_EQ(cache.windowRect(), ui::Rect(0.3, 0, 100, 20));
    EXPECT_EQ(cache.savedRect(), ui::Rect(0, 0, 102, 21));
    EXPECT_EQ(cache.savedImage().pixelWidth(), 102);
    EXPECT_EQ(cache.savedImage().pixelHeight(), 21);
}

TEST_F(ViewRectCacheTest, AZeroRectangleOrNothingVisibleKeepsNothing)
{
    QVViewRectCache cache(view.get());
    EXPECT_FALSE(cache.cacheRect(ui::Rect(), paint));
    EXPECT_FALSE(cache.isValid());

    // Wholly outside what the window shows: yes, but nothing to restore.
    EXPECT_TRUE(cache.cacheRect(ui::Rect(400, 0, 10, 10), paint));
    EXPECT_FALSE(cache.isValid());
    bool answer = true;
    restored(cache, &answer);
    EXPECT_FALSE(answer);

    // Without a window there is nothing to keep.
    view->removeFromSuperview();
    EXPECT_FALSE(cache.cacheRect(view->bounds(), paint));
    window->contentView()->addSubview(view);

    QVViewRectCache none(nullptr);
    EXPECT_FALSE(none.cacheRect(ui::Rect(0, 0, 10, 10), paint));
}

} // namespace viewrectcache_test
