/*
 * Forwards redraws and bounds queries to a platform view that may be absent, and answers button
 * queries from state its owner sets.
 */
#include <Vantrix/VxNSView.h>

VxNSView::~VxNSView() = default;

void VxNSView::setView(const KWPtr<VxPlatformView>& v)
{
    if (v.get() != _view.get())
        _view = v;
}

void VxNSView::redisplay()
{
    if (_view)
        _view->setNeedsDisplay();
}

KWRect<double> VxNSView::deviceBounds() const { return _view ? _view->bounds() : KWRect<double>(0, 0, 0, 0); }

int VxNSView::mouseButtons() const
{
    // A held flag outranks the stored state.
    for (std::uint8_t held : _buttonHeld)
        if (held != 0)
            return 1;
    return _buttonState;
}

void VxNSView::setButtonHeld(int index, bool held)
{
    if (index >= 0 && index < 4)
        _buttonHeld[index] = held ? 1 : 0;
}
