#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWVector2.h>

#include <cstdint>
#include <string>

/// What the renderer's events read of a platform input event, with the
/// platform's own numbers: types 1 to 34 (1 left mouse down, 2 left mouse up,
/// 3 right mouse down, 4 right mouse up, 5 mouse moved, 6 left mouse dragged,
/// 7 right mouse dragged, 8 mouse entered, 9 mouse exited, 10 key down, 11 key
/// up, 12 flags changed, 16 periodic, 22 scroll wheel, 25 other mouse down, 26
/// other mouse up, 27 other mouse dragged); modifier bits 16 to 20 (caps lock,
/// shift, control, option, command); button numbers 0 left, 1 right, 2
/// middle. The interface layer implements it over its events.
class VX_EXPORT VxPlatformEvent {
public:
    virtual ~VxPlatformEvent();

    virtual int type() const = 0;
    virtual int subtype() const = 0;
    virtual long buttonNumber() const = 0;
    virtual std::uint64_t modifierFlags() const = 0;
    /// Seconds.
    virtual double timestamp() const = 0;
    virtual KWVector2<double> locationInWindow() const = 0;
    /// UTF-8. May throw (a std::exception whose what() is the reason) for an
    /// event that has no characters.
    virtual std::string characters() const = 0;
    virtual std::string charactersIgnoringModifiers() const = 0;
    virtual bool isARepeat() const = 0;
    virtual unsigned short keyCode() const = 0;
    virtual long clickCount() const = 0;
    virtual float pressure() const = 0;
    virtual double deltaX() const = 0;
    virtual double deltaY() const = 0;
    virtual double deltaZ() const = 0;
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
    virtual int absoluteX() const = 0;
    virtual int absoluteY() const = 0;
    virtual int absoluteZ() const = 0;
    virtual float rotation() const = 0;
    virtual float tangentialPressure() const = 0;
    virtual KWVector2<double> tilt() const = 0;
};
