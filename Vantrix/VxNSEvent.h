#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxEvent.h>
#include <Vantrix/VxPlatformEvent.h>

/// An event that wraps a platform event (not owned: it must outlive the
/// wrapper) in the view it happened in.
class VX_EXPORT VxNSEvent : public VxEvent {
public:
    VxNSEvent(VxView* view, const VxPlatformEvent* event) : _view(view), _event(event) {}
    ~VxNSEvent() override;

    /// The event type bit of a platform type; 0 for any other type.
    static int eventType(int platformType);
    /// The button bit of a platform button number; 0 for any other button.
    static int buttonBit(long buttonNumber);

    /// Window to view coordinates through the platform view of a VxNSView;
    /// p itself in any other view.
    KWVector2<double> windowToView(const KWVector2<double>& p) const;
    KWVector2<double> windowToDevice(const KWVector2<double>& p) const;
    KWVector2<double> windowToDisplay(const KWVector2<double>& p) const;

    VxView* view() const override { return _view; }
    KWVector2<double> deviceLocation() const override;
    KWVector2<double> displayLocation() const override;
    int modifierFlags() const override;
    double timestamp() const override;
    int type() const override;
    /// @throws KWUnsupportedOperationException with the platform's reason
    ///         when the platform cannot answer.
    VxString characters() const override;
    VxString charactersIgnoringModifiers() const override;
    bool isARepeat() const override;
    unsigned short keyCode() const override;
    int button() const override;
    long buttonNumber() const override;
    long clickCount() const override;
    double pressure() const override;
    KWVector3<double> delta() const override;
    /// @throws KWUnsupportedOperationException unless the subtype is 2
    ///         (tablet proximity) or 24.
    unsigned long capabilityMask() const override;
    unsigned long deviceID() const override;
    bool isEnteringProximity() const override;
    unsigned long pointingDeviceID() const override;
    unsigned long pointingDeviceSerialNumber() const override;
    /// @throws KWException for a platform value of 4 or more.
    unsigned long pointingDeviceType() const override;
    unsigned long systemTabletID() const override;
    unsigned long tabletID() const override;
    std::uint64_t uniqueID() const override;
    unsigned long vendorID() const override;
    unsigned long vendorPointingDeviceType() const override;
    std::array<std::int32_t, 3> absoluteLocation() const override;
    double rotation() const override;
    double tangentialPressure() const override;
    KWVector2<double> tilt() const override;

private:
    const VxPlatformEvent& ev() const;

    VxView* _view;
    const VxPlatformEvent* _event;
};
