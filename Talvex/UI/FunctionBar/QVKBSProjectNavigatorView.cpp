/*
 * Hands each mouse event to its callback, if one is set; calling an empty std::function would
 * throw.
 */
#include <Talvex/UI/FunctionBar/QVKBSProjectNavigatorView.h>

#include <ui/Event.h>

void QVKBSProjectNavigatorView::mouseDown(const ui::Event& e)
{
    if (onMouseDown)
        onMouseDown(e);
}

void QVKBSProjectNavigatorView::mouseDragged(const ui::Event& e)
{
    if (onMouseDragged)
        onMouseDragged(e);
}

void QVKBSProjectNavigatorView::mouseUp(const ui::Event& e)
{
    if (onMouseUp)
        onMouseUp(e);
}
