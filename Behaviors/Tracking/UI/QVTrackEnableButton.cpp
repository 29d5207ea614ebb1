/*
 * Stores the modifier flags before the base class handles the press, so that an action run from it
 * can already read them.
 */
#include "QVTrackEnableButton.h"

#include <ui/Event.h>

void QVTrackEnableButton::mouseDown(const ui::Event& e)
{
    _keyModifiers = std::int32_t(e.modifierFlags);
    WGButton::mouseDown(e);
}
