/*
 * Loads the switch's two images and picks one by asking the toolbar on each call, so no stored
 * state can go stale. Both images stay default-constructed until initializeStateImages runs.
 */
#include <Talvex/UI/QVTimeDurationSwitchCell.h>

#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVToolbarModule.h>

void QVTimeDurationSwitchCell::initializeStateImages()
{
    _currentTimeStateImage = KWImageForResource(kCurrentTimeStateImage);
    _durationStateImage = KWImageForResource(kDurationStateImage);
}

bool QVTimeDurationSwitchCell::showsCurrentTime() const
{
    return !_toolbarModule || _toolbarModule->isDisplayingCurrentTime();
}

const ui::Image& QVTimeDurationSwitchCell::stateImage() const
{
    return showsCurrentTime() ? _currentTimeStateImage : _durationStateImage;
}
