/*
 * Gives the overlay hooks defaults that do nothing or offer nothing, so a subclass overrides just
 * what it needs, and looks up drawing orders by class name. Classes such as the rulers overlay
 * also answer their order through getDrawingOrder, so a changed order has to be changed in both
 * places.
 */
#include <Talvex/Viewer/QVOverlay.h>

#include <string_view>

QVOverlay::QVOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    // Subclasses that work in view pixels clear this in their own constructors, which run after
    // this one.
    _drawInFilmSpace = true;
}

QVOverlay::~QVOverlay() = default;

int QVOverlay::getDrawingOrder() { return 0; }

std::unique_ptr<QVSnapSet> QVOverlay::snapStartWithCenters(bool, bool, bool) { return nullptr; }

void QVOverlay::snappedTo(const QVSnapSet*) {}
void QVOverlay::snapEnd() {}
void QVOverlay::didActivate() {}
void QVOverlay::willDeactivate() {}
void QVOverlay::enable(int, void*, void*) {}
void QVOverlay::disable() {}
void QVOverlay::clearGLContext() {}

bool QVOverlay::anythingExposed() const { return false; }

QVDefaultOverlay::~QVDefaultOverlay() = default;

int QVOverlayDrawingOrder(const char* overlayClass)
{
    static constexpr struct {
        std::string_view name;
        int order;
    } kOrders[] = {
        {"QVGridOverlay", -600},          {"QVOutOfGamutOverlay", -600},    {"QVFilmZonesOverlay", -500},
        {"QVSafeZonesOverlay", -400},     {"QVGuidesOverlay", -300},        {"QVSmartGuidesOverlay", -300},
        {"QVOverlay", 0},                 {"QVDefaultOverlay", 0},          {"QVDebugOverlay", 0},
        {"QVCameraOverlay", 0},           {"QVLightOverlay", 0},            {"QVDropZonesOverlay", 100},
        {"QVObjectHighlightOverlay", 100}, {"QVRulersOverlay", 200},        {"QVCameraOptionsOverlay", 300},
        {"QVCompassOverlay", 300},        {"QVInsetViewOverlay", 300},      {"QVExposeOverlay", 1000},
    };
    // Has to come before the loop, as comparing a string_view with a null pointer is undefined.
    if (!overlayClass)
        return 0;
    // Compares characters, not addresses, and needs the exact name.
    for (const auto& entry : kOrders)
        if (entry.name == overlayClass)
            return entry.order;
    return 0;
}
