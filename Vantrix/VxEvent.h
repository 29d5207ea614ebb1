#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxString.h>

#include <kernwell/KWRay3.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <array>
#include <cstdint>

class VxView;

/// An input event that knows the view it happened in. Plain object, owned
/// by whoever makes it; type() and button() answer the bits of VxEventType
/// and VxMouseButton.
class VX_EXPORT VxEvent {
public:
    VxEvent() = default;
    VxEvent(const VxEvent&) = default;
    VxEvent& operator=(const VxEvent&) = default;
    virtual ~VxEvent();

    virtual VxView* view() const = 0;
    virtual KWVector2<double> deviceLocation() const = 0;
    virtual KWVector2<double> displayLocation() const = 0;
    /// The view's device ray through the event's device location.
    virtual void ray(KWRay3<double>& r) const;
    /// 1 while a modifier key or a mouse button is held, else 0.
    virtual int modifierFlags() const = 0;
    virtual double timestamp() const = 0;
    virtual int type() const = 0;
    virtual VxString characters() const = 0;
    virtual VxString charactersIgnoringModifiers() const = 0;
    virtual bool isARepeat() const = 0;
    virtual unsigned short keyCode() const = 0;
    virtual int button() const = 0;
    virtual long buttonNumber() const = 0;
    virtual long clickCount() const = 0;
    virtual double pressure() const = 0;
    virtual KWVector3<double> delta() const = 0;
    virtual unsigned long capabilityMask() const = 0;
    virtual unsigned long deviceID() const = 0;
    virtual bool isEnteringProximity() const = 0;
    virtual unsigned long pointingDeviceID() const = 0;
    virtual unsigned long pointingDeviceSerialNumber() const = 0;
    virtual unsigned long pointingDeviceType() const = 0;
    virtual unsigned long systemTabletID() const = 0;
    virtual unsigned long tabletID() const = 0;
    virtual std::uint64_t uniqueID() const = 0;
    virtual unsigned long vendorID() const = 0;
    virtual unsigned long vendorPointingDeviceType() const = 0;
    virtual std::array<std::int32_t, 3> absoluteLocation() const = 0;
    virtual double rotation() const = 0;
    virtual double tangentialPressure() const = 0;
    virtual KWVector2<double> tilt() const = 0;
};
