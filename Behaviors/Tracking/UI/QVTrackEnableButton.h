#pragma once

// The enable checkbox of a track's folder row: it remembers the modifier
// keys of the last click, so that an Option-click can solo the track.

#include <Behaviors/BehaviorsExport.h>

#include <widgetry/WGButton.h>

#include <cstdint>

class BH_EXPORT QVTrackEnableButton : public WGButton {
public:
    using WGButton::WGButton;

    void mouseDown(const ui::Event& e) override;
    std::int32_t keyModifiers() const { return _keyModifiers; }
    void setKeyModifiers(std::int32_t flags) { _keyModifiers = flags; }

private:
    std::int32_t _keyModifiers = 0;
};
