/*
 * Answers event queries by reading the wrapped platform event on each call, translating its type
 * and button numbers into kVx values and its window position into view, device or display
 * coordinates. Reads of the event go through ev(), so an accessor called without one throws
 * instead of dereferencing null. Positions are first taken from window to view, then moved by the
 * origin of the view's device or display bounds. Nothing is cached, so an answer reflects the
 * event and the view as they are at the time of the call.
 */
#include <Vantrix/VxNSEvent.h>
#include <Vantrix/VxNSView.h>

#include <kernwell/KWException.h>

#include <exception>

VxNSEvent::~VxNSEvent() = default;

const VxPlatformEvent& VxNSEvent::ev() const
{
    if (_event == nullptr)
        throw KWNullPointerException("VxNSEvent: no platform event");
    return *_event;
}

// Three platform numbers fold into each of the down, dragged and up bits: 1, 3 and 25 all give
// kVxMouseDown. Which button it was has to be read from button() or buttonNumber().
int VxNSEvent::eventType(int platformType)
{
    switch (platformType) {
    case 1: case 3: case 25: return kVxMouseDown;
    case 6: case 7: case 27: return kVxMouseDragged;
    case 2: case 4: case 26: return kVxMouseUp;
    case 5: return kVxMouseMoved;
    case 8: return kVxMouseEntered;
    case 9: return kVxMouseExited;
    case 22: return kVxScrollWheel;
    case 10: return kVxKeyDown;
    case 11: return kVxKeyUp;
    case 12: return kVxFlagsChanged;
    case 16: return kVxPeriodic;
    default: return 0;
    }
}

// Numbers from 3 upwards give 0, so a caller that must tell further buttons apart needs the raw
// buttonNumber().
int VxNSEvent::buttonBit(long buttonNumber)
{
    switch (buttonNumber) {
    case 0: return kVxLeftButton;
    case 1: return kVxRightButton;
    case 2: return kVxMiddleButton;
    default: return 0;
    }
}

KWVector2<double> VxNSEvent::windowToView(const KWVector2<double>& p) const
{
    // The cast also yields null for a null _view, so a missing view, another kind of view and a
    // VxNSView without a platform view all fall through to returning p.
    if (auto* ns = dynamic_cast<VxNSView*>(_view))
        if (KWPtr<VxPlatformView> v = ns->view())
            return v->convertFromWindow(p);
    return p;
}

KWVector2<double> VxNSEvent::windowToDevice(const KWVector2<double>& p) const
{
    const KWVector2<double> q = windowToView(p);
    if (_view == nullptr)
        return q;
    // Only the origin of the bounds is used: view point (10, 20) with origin (5, 0) gives (15,
    // 20).
    const KWRect<double> b = _view->deviceBounds();
    return KWVector2<double>(q.x + b.x, q.y + b.y);
}

KWVector2<double> VxNSEvent::windowToDisplay(const KWVector2<double>& p) const
{
    const KWVector2<double> q = windowToView(p);
    if (_view == nullptr)
        return q;
    // The pitch scales the view point before the display origin is added, so x = 100 with pitch 2
    // and origin 10 gives 60, not 55. Both pitch components must be non-zero.
    const KWVector2<double> pitch = _view->displayPitch();
    const KWRect<double> b = _view->displayBounds();
    return KWVector2<double>(q.x / pitch.x + b.x, q.y / pitch.y + b.y);
}

KWVector2<double> VxNSEvent::deviceLocation() const { return windowToDevice(ev().locationInWindow()); }

KWVector2<double> VxNSEvent::displayLocation() const { return windowToDisplay(ev().locationInWindow()); }

int VxNSEvent::modifierFlags() const
{
    // The mask covers bits 16 to 20; flags outside it do not count.
    constexpr std::uint64_t kModifierBits = 0x1Full << 16; // caps lock, shift, control, option, command
    if ((ev().modifierFlags() & kModifierBits) != 0)
        return 1;
    // The result is only 0 or 1, never the mask itself, and a held mouse button counts like a
    // modifier key.
    return _view != nullptr && _view->mouseButtons() != 0 ? 1 : 0;
}

double VxNSEvent::timestamp() const { return ev().timestamp(); }

int VxNSEvent::type() const { return eventType(ev().type()); }

VxString VxNSEvent::characters() const
{
    try {
        return VxString(ev().characters());
    } catch (const KWException&) {
        // This handler stands before the general one so that a KWException keeps its own type and
        // is not wrapped again.
        throw;
    } catch (const std::exception& e) {
        throw KWUnsupportedOperationException(e.what());
    }
}

VxString VxNSEvent::charactersIgnoringModifiers() const { return VxString(ev().charactersIgnoringModifiers()); }

bool VxNSEvent::isARepeat() const { return ev().isARepeat(); }
unsigned short VxNSEvent::keyCode() const { return ev().keyCode(); }
int VxNSEvent::button() const { return buttonBit(ev().buttonNumber()); }
long VxNSEvent::buttonNumber() const { return ev().buttonNumber(); }
long VxNSEvent::clickCount() const { return ev().clickCount(); }
double VxNSEvent::pressure() const { return ev().pressure(); }

KWVector3<double> VxNSEvent::delta() const
{
    const VxPlatformEvent& e = ev();
    return KWVector3<double>(e.deltaX(), e.deltaY(), e.deltaZ());
}

unsigned long VxNSEvent::capabilityMask() const
{
    const int subtype = ev().subtype();
    if (subtype != 2 && subtype != 24)
        throw KWUnsupportedOperationException("capabilityMask: not a tablet proximity event");
    return ev().capabilityMask();
}

unsigned long VxNSEvent::deviceID() const { return ev().deviceID(); }
bool VxNSEvent::isEnteringProximity() const { return ev().isEnteringProximity(); }
unsigned long VxNSEvent::pointingDeviceID() const { return ev().pointingDeviceID(); }
unsigned long VxNSEvent::pointingDeviceSerialNumber() const { return ev().pointingDeviceSerialNumber(); }

unsigned long VxNSEvent::pointingDeviceType() const
{
    const unsigned long t = ev().pointingDeviceType();
    // Values 0 to 3 pass through unchanged.
    if (t >= 4)
        throw KWException("pointingDeviceType: unknown pointing device");
    return t;
}

unsigned long VxNSEvent::systemTabletID() const { return ev().systemTabletID(); }
unsigned long VxNSEvent::tabletID() const { return ev().tabletID(); }
std::uint64_t VxNSEvent::uniqueID() const { return ev().uniqueID(); }
unsigned long VxNSEvent::vendorID() const { return ev().vendorID(); }
unsigned long VxNSEvent::vendorPointingDeviceType() const { return ev().vendorPointingDeviceType(); }

std::array<std::int32_t, 3> VxNSEvent::absoluteLocation() const
{
    const VxPlatformEvent& e = ev();
    return {e.absoluteX(), e.absoluteY(), e.absoluteZ()};
}

double VxNSEvent::rotation() const { return ev().rotation(); }
double VxNSEvent::tangentialPressure() const { return ev().tangentialPressure(); }
KWVector2<double> VxNSEvent::tilt() const { return ev().tilt(); }
