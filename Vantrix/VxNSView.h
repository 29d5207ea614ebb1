#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxBaseView.h>
#include <Vantrix/VxPlatformView.h>

#include <kernwell/KWPtr.h>

#include <cstdint>

/// A camera view drawn in a platform view, which it holds shared.
class VX_EXPORT VxNSView : public VxBaseView {
public:
    VxNSView() = default;
    ~VxNSView() override;

    KWPtr<VxPlatformView> view() const { return _view; }
    /// Holds v instead of the current platform view (nothing when it is the
    /// same).
    void setView(const KWPtr<VxPlatformView>& v);

    /// Asks the platform view to draw again (nothing without one).
    void redisplay() override;
    /// The platform view's bounds; a zero rectangle without one.
    KWRect<double> deviceBounds() const override;
    /// 1 while any button-held flag is set, else the button state.
    int mouseButtons() const override;

    /// The button-held flags (0 to 3) and the button state, which the owner
    /// keeps up to date.
    void setButtonHeld(int index, bool held);
    void setButtonState(std::uint8_t state) { _buttonState = state; }

private:
    KWPtr<VxPlatformView> _view;
    std::uint8_t _buttonHeld[4] = {0, 0, 0, 0};
    std::uint8_t _buttonState = 0;
};
