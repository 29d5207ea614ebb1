/*
 * Brackets the base class's press handling with two commands to the target; _started pairs them,
 * so a release without an earlier press sends nothing.
 */
#include <Talvex/UI/QVZoomScroller.h>

#include <ui/Responder.h>

namespace {
void sendIfAnswered(WGZoomScroller& scroller, const char* command)
{
    if (ui::Responder* target = scroller.target(); target && target->respondsToCommand(command))
        target->perform(command, &scroller);
}
} // namespace

void QVZoomScroller::mouseDown(const ui::Event& e)
{
    sendIfAnswered(*this, "startScrollerAction:");
    _started = true;
    WGZoomScroller::mouseDown(e);
}

void QVZoomScroller::mouseUp(const ui::Event& e)
{
    WGZoomScroller::mouseUp(e);
    // The kit's tracking of a press ends with its release.
    if (_started) {
        // Cleared before the command goes out, so a release arriving during it cannot send a
        // second one.
        _started = false;
        sendIfAnswered(*this, "endScrollerAction:");
    }
}
