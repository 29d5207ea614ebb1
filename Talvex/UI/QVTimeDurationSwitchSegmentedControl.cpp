#include <Talvex/UI/QVTimeDurationSwitchSegmentedControl.h>

#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVToolbarModule.h>

QVTimeDurationSwitchSegmentedControl::QVTimeDurationSwitchSegmentedControl(const ui::Rect& frame)
    : WGSegmentedControl(1, frame)
{
}

void QVTimeDurationSwitchSegmentedControl::initializeStateImages()
{
    _currentTimeStateImage = KWImageForResource(kCurrentTimeStateImage);
    _durationStateImage = KWImageForResource(kDurationStateImage);
    const ui::Size size = _currentTimeStateImage.size();
    const ui::Rect at = frame();
    setFrame(ui::Rect(at.minX(), at.minY(), size.width, size.height));
    segment(0).width = size.width;
    if (_trackingTag)
        removeTrackingArea(_trackingTag);
    _trackingTag = addTrackingArea(bounds(), ui::kTrackMouseEnteredAndExited);
    updateStateImage();
}

const ui::Image& QVTimeDurationSwitchSegmentedControl::stateImage() const
{
    return !_toolbarModule || _toolbarModule->isDisplayingCurrentTime() ? _currentTimeStateImage : _durationStateImage;
}

void QVTimeDurationSwitchSegmentedControl::updateStateImage()
{
    Segment& s = segment(0);
    const bool current = !_toolbarModule || _toolbarModule->isDisplayingCurrentTime();
    s.imageName = current ? kCurrentTimeStateImage : kDurationStateImage;
    s.image = stateImage();
    setNeedsDisplay();
}

void QVTimeDurationSwitchSegmentedControl::mouseEntered(const ui::Event&) { _mouseIn = true; }

void QVTimeDurationSwitchSegmentedControl::mouseExited(const ui::Event&) { _mouseIn = false; }

void QVTimeDurationSwitchSegmentedControl::mouseDown(const ui::Event&) { setNeedsDisplay(); }

void QVTimeDurationSwitchSegmentedControl::mouseUp(const ui::Event&)
{
    if (_mouseIn && _toolbarModule)
        _toolbarModule->toggleTimeDisplay();
    setNeedsDisplay();
}
