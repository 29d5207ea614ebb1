/*
 * Gives tests a view and an event with no window system behind them. The platform view answers
 * from public fields and counts the redraws asked of it; the event returns constants, apart from
 * the few values a test sets through its fields. makeView joins the platform view and a camera in
 * a real VxNSView, so a test works on the view and reads the effects back from the fake.
 */
#pragma once

// Fixed-value stand-ins for the platform view and event, and a camera view
// of a given size, for tests of the renderer's views, controls and icons.

#include <Vantrix/VxNSEvent.h>
#include <Vantrix/VxNSView.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWPtr.h>

#include <stdexcept>
#include <string>

namespace vxview_test {

/// A platform view whose window coordinates are its own, moved by offset.
class FakePlatformView : public VxPlatformView {
public:
    explicit FakePlatformView(KWRect<double> b) : bounds_(b) {}
    KWRect<double> bounds() const override { return bounds_; }
    void setNeedsDisplay() override { ++redraws; }
    KWVector2<double> convertFromWindow(const KWVector2<double>& p) const override
    {
        // A window point of (30, 40) with an offset of (10, 5) becomes (20, 35). The bounds take
        // no part, so a point outside them is converted as well.
        return KWVector2<double>(p.x - offset.x, p.y - offset.y);
    }

    KWRect<double> bounds_;
    KWVector2<double> offset{0, 0};
    int redraws = 0;
};

/// A platform event of fixed values; characters throws when `reason` is set.
class FakePlatformEvent : public VxPlatformEvent {
public:
    int type() const override { return type_; }
    int subtype() const override { return subtype_; }
    long buttonNumber() const override { return buttonNumber_; }
    std::uint64_t modifierFlags() const override { return modifiers; }
    double timestamp() const override { return 12.5; }
    KWVector2<double> locationInWindow() const override { return location; }
    std::string characters() const override
    {
        // The exception carries the text of reason, so a test can recognise it.
        // charactersIgnoringModifiers has no such check and still returns chars.
        if (!reason.empty())
            throw std::runtime_error(reason);
        return chars;
    }
    std::string charactersIgnoringModifiers() const override { return chars; }
    bool isARepeat() const override { return true; }
    unsigned short keyCode() const override { return 36; }
    long clickCount() const override { return 2; }
    float pressure() const override { return 0.3f; }
    double deltaX() const override { return 1; }
    double deltaY() const override { return -2; }
    double deltaZ() const override { return 3; }
    unsigned long capabilityMask() const override { return 0x55; }
    // The device, tablet and vendor numbers from here on differ from one another, so a caller that
    // swaps two of them gets a visibly wrong value.
    unsigned long deviceID() const override { return 7; }
    bool isEnteringProximity() const override { return false; }
    unsigned long pointingDeviceID() const override { return 8; }
    unsigned long pointingDeviceSerialNumber() const override { return 9; }
    unsigned long pointingDeviceType() const override { return pointingType; }
    unsigned long systemTabletID() const override { return 10; }
    unsigned long tabletID() const override { return 11; }
    // Needs more than 32 bits: cut to 32 it would read 0x34567890, so a narrowing on the way shows
    // up.
    std::uint64_t uniqueID() const override { return 0x1234567890ull; }
    unsigned long vendorID() const override { return 12; }
    unsigned long vendorPointingDeviceType() const override { return 13; }
    int absoluteX() const override { return 100; }
    int absoluteY() const override { return -200; }
    int absoluteZ() const override { return 300; }
    float rotation() const override { return 0.1f; }
    float tangentialPressure() const override { return -0.5f; }
    KWVector2<double> tilt() const override { return KWVector2<double>(0.25, -0.75); }

    int type_ = 1;
    int subtype_ = 0;
    long buttonNumber_ = 0;
    std::uint64_t modifiers = 0;
    unsigned long pointingType = 1;
    KWVector2<double> location{0, 0};
    std::string chars = "a";
    std::string reason;
};

/// A view of the given size showing camera (a default camera when empty).
inline KWPtr<VxNSView> makeView(double width, double height, KWPtr<VxCamera> camera = KWPtr<VxCamera>())
{
    KWPtr<VxNSView> v(new VxNSView());
    // The static type given to the view is VxPlatformView; a test that wants redraws or offset
    // casts the result of view() back to FakePlatformView.
    v->setView(KWPtr<VxPlatformView>(new FakePlatformView(KWRect<double>(0, 0, width, height))));
    // Each call without a camera makes a new one, so two such views never share camera state.
    v->setCamera(camera ? camera : KWPtr<VxCamera>(new VxSimpleCamera()));
    return v;
}

} // namespace vxview_test
