/*
 * Turns a swipe's deltas into a direction number, the horizontal one deciding whenever it is not
 * zero, and withholds the context menu while interaction is off.
 */
#include <Talvex/UI/QVMovieViewToo.h>

#include <ui/Menu.h>

std::int32_t getSwipeDirection(const ui::Event& event)
{
    if (static_cast<int>(event.type) != kQVSwipeEventType)
        return 0;
    if (event.deltaX != 0)
        return event.deltaX == 1.0 ? 0 : 1;
    return event.deltaY == 1.0 ? 2 : 3;
}

std::shared_ptr<ui::Menu> QVMovieViewToo::menuForEvent(const ui::Event&)
{
    return _isUserInteractionEnabled ? _menu : nullptr;
}
