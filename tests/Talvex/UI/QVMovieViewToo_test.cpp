/*
 * Pins down two things about the movie view: the direction code a swipe event yields, and what
 * switching user interaction off takes away. The first test feeds hand-built events to a free
 * function; the second puts the view inside a parent and flips the switch off and on again. Hit
 * tests go through the parent, so a click can be seen to fall through to it.
 */
#include <Talvex/UI/QVMovieViewToo.h>

#include <ui/Menu.h>

#include <gtest/gtest.h>

#include <memory>

TEST(QVMovieViewTooTest, SwipesGiveTheirDirectionAndOtherEventsNone)
{
    struct Case {
        int type;
        double dx, dy;
        int direction;
    };
    // Code 0 is both the swipe with deltaX 1.0 and the answer for events that are no swipe, as
    // types 1 and 10 show; a deltaX of 0.5 gives 1.
    const Case cases[] = {
        {kQVSwipeEventType, 1.0, 0, 0},  {kQVSwipeEventType, -1.0, 0, 1}, {kQVSwipeEventType, 0, 1.0, 2},
        {kQVSwipeEventType, 0, -1.0, 3}, {kQVSwipeEventType, 0.5, 0, 1},  {1, -1.0, 0, 0},
        {10, 0, -1.0, 0},
    };
    for (const Case& c : cases) {
        ui::Event e;
        e.type = static_cast<ui::EventType>(c.type);
        e.deltaX = c.dx;
        e.deltaY = c.dy;
        EXPECT_EQ(getSwipeDirection(e), c.direction) << c.type << " " << c.dx << " " << c.dy;
    }
}

TEST(QVMovieViewTooTest, WithInteractionOffClicksPassThroughAndNoMenuShows)
{
    auto back = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
    auto movie = std::make_shared<QVMovieViewToo>(ui::Rect(10, 10, 50, 50));
    back->addSubview(movie);
    movie->setMenu(std::make_shared<ui::Menu>("Movie"));
    EXPECT_TRUE(movie->isUserInteractionEnabled());
    EXPECT_EQ(back->hitTest(ui::Point{20, 20}), movie.get());
    EXPECT_TRUE(movie->menuForEvent(ui::Event{}));
    EXPECT_TRUE(movie->acceptsFirstResponder());
    movie->setUserInteractionEnabled(false);
    EXPECT_EQ(back->hitTest(ui::Point{20, 20}), back.get());
    EXPECT_FALSE(movie->menuForEvent(ui::Event{}));
    EXPECT_FALSE(movie->acceptsFirstResponder());
    movie->setUserInteractionEnabled(true);
    EXPECT_EQ(back->hitTest(ui::Point{20, 20}), movie.get());
    EXPECT_TRUE(movie->menuForEvent(ui::Event{}));
}
