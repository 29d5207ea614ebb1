/*
 * Ties the spinner's visibility and its response to clicks to the animation: starting shows it and
 * arms the click, stopping disarms and hides it.
 */
#include <Talvex/UI/QVClickableProgressIndicator.h>

#include <ui/Responder.h>

std::shared_ptr<QVClickableProgressIndicator> QVClickableProgressIndicator::fromLayout(const ui::Rect& frame)
{
    auto indicator = std::make_shared<QVClickableProgressIndicator>(
        ui::Rect(frame.minX(), frame.minY(), frame.width() - 1, frame.height() - 1));
    indicator->_clickable = false;
    indicator->setHidden(true);
    return indicator;
}

void QVClickableProgressIndicator::startAnimation(void* sender)
{
    WGProgressIndicator::startAnimation(sender);
    setHidden(false);
    _clickable = true;
}

void QVClickableProgressIndicator::stopAnimation(void* sender)
{
    _clickable = false;
    setHidden(true);
    WGProgressIndicator::stopAnimation(sender);
}

void QVClickableProgressIndicator::mouseDown(const ui::Event& e)
{
    WGProgressIndicator::mouseDown(e);
    // The target is asked first, so with no target, or one that does not know the command, the
    // click ends with the base class's handling.
    if (_clickable && _target && _target->respondsToCommand(kProgressClickedCommand))
        _target->perform(kProgressClickedCommand, this);
}
