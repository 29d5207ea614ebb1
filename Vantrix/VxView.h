#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxEventDelegator.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

/// Event type bits (VxEvent::type), so that a handler can test several at
/// once; 0 for every other kind of event.
enum VxEventType : int {
    kVxMouseDown = 1,
    kVxMouseDragged = 2,
    kVxMouseUp = 4,
    kVxMouseMoved = 8,
    kVxMouseEntered = 16,
    kVxMouseExited = 32,
    kVxScrollWheel = 64,
    kVxKeyDown = 128,
    kVxKeyUp = 256,
    kVxFlagsChanged = 512,
    kVxPeriodic = 4096,
};

/// Mouse button bits (VxEvent::button); 0 for any other button.
enum VxMouseButton : int {
    kVxLeftButton = 1,
    kVxMiddleButton = 2,
    kVxRightButton = 4,
};

/// A view of the scene in four coordinate systems: world (the scene's),
/// device (the platform view's own), display (physical units: device units
/// over the display pitch, centred on the origin) and filmback (the camera's
/// filmback rectangle). Rectangles are (x, y, width, height); matrices act on
/// column vectors. A view passes its events on to its handlers. Main thread
/// only.
class VX_EXPORT VxView : public VxEventDelegator {
public:
    VxView() = default;
    ~VxView() override;

    /// Identity of the two views.
    virtual bool operator==(const VxView& other) const { return this == &other; }
    virtual bool operator!=(const VxView& other) const { return this != &other; }

    /// Asks the platform to draw the view again.
    virtual void redisplay() = 0;
    /// Load the matching matrices into the current OpenGL context.
    virtual void loadWorld() = 0;
    virtual void loadDevice() = 0;
    virtual void loadDisplay() = 0;
    virtual KWRect<double> deviceBounds() const = 0;
    virtual KWRect<double> displayBounds() const = 0;
    /// Device width / device height.
    virtual double aspect() const = 0;
    virtual void modelviewMatrix(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void projectionMatrix(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void worldDeviceMatrix(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void deviceMatrix(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void worldDisplayMatrix(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void displayMatrix(KWMatrix44Tmpl<double>& m) const = 0;
    /// Device units per display unit, in x and y.
    virtual KWVector2<double> displayPitch() const = 0;
    virtual void deviceRay(const KWVector2<double>& p, KWRay3<double>& r) const = 0;
    virtual void deviceProject(const KWVector3<double>& v, KWVector3<double>& out) const = 0;
    virtual void displayProject(const KWVector3<double>& v, KWVector3<double>& out) const = 0;
    /// The mouse button bits held.
    virtual int mouseButtons() const = 0;
};
