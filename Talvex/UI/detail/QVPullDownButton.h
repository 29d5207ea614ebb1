#pragma once

// A pop-up button whose owner fills its menu when the user presses it, before
// the interface's back-end shows the menu (rows whose menus are gathered
// only when they open). Private to Talvex/UI.

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <ui/Event.h>

#include <functional>

namespace qvpulldown {

class PullDownButton final : public WGPopUpButton {
public:
    using WGPopUpButton::WGPopUpButton;
    /// Called on a press of an enabled button, before the menu pops up.
    std::function<void()> willPopUp;
    void mouseDown(const ui::Event& e) override
    {
        if (willPopUp && cell().isEnabled())
            willPopUp();
        WGPopUpButton::mouseDown(e);
    }
};

} // namespace qvpulldown
