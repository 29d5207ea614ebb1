/*
 * Translates between a plug-in's drawing spaces and the viewer's, and puts mouse positions and
 * modifier keys into the plug-in's terms. Point conversion scales normalised object coordinates up
 * to the bounds, lets the viewer convert, and normalises the result again when the target is an
 * object space. Event positions arrive already computed in several spaces, so there only a choice
 * and a normalisation remain. Both roads depend on the bounds set beforehand.
 */
#include <Talvex/Effects/FxFilter/QVExtendaOnscreenControl.h>

#include <extenda/FxPlugIn.h>
#include <runtime/Log.h>

#include <string>

// Defined out of line, so compilers that tie a class's vtable to its first such virtual function
// emit it here.
QVExtendaOSCViewer::~QVExtendaOSCViewer() = default;

int QVExtendaOnscreenControl::viewerSpaceOfPlugInSpace(std::uint32_t space, const char* which)
{
    switch (space) {
    case kFxDrawingCoordinates_SCREEN:
        return QVExtendaOSCViewer::kView;
    case kFxDrawingCoordinates_CANVAS:
        return QVExtendaOSCViewer::kWorld;
    // Both object spaces are one space to the viewer; only eventPosition tells them apart.
    case kFxDrawingCoordinates_OBJECT:
    case kFxDrawingCoordinates_OBJECT_BOUNDS:
        return QVExtendaOSCViewer::kObject;
    default: {
        std::string message(__FILE__ ":");
        message.append(std::to_string(__LINE__)).append(": internal error: Invalid ").append(which).append(" ");
        rt::Log::error(message.append(std::to_string(space)));
        return QVExtendaOSCViewer::kView;
    }
    }
}

std::uint64_t QVExtendaOnscreenControl::plugInModifiers(std::uint64_t platformFlags)
{
    static constexpr std::pair<std::uint64_t, std::uint64_t> kMap[] = {
        {kCapsLockFlag, kFxModifierKey_CAPS_LOCK}, {kShiftFlag, kFxModifierKey_SHIFT},
        {kControlFlag, kFxModifierKey_CONTROL},    {kOptionFlag, kFxModifierKey_OPTION},
        {kCommandFlag, kFxModifierKey_COMMAND},
    };
    // Flags missing from the table are dropped: 0x120000 gives the shift and command bits.
    std::uint64_t bits = 0;
    for (const auto& [platform, plugIn] : kMap)
        if (platformFlags & platform)
            bits |= plugIn;
    return bits;
}

void QVExtendaOnscreenControl::convertPointFromSpace(std::uint32_t fromSpace, double fromX, double fromY,
                                                     std::uint32_t toSpace, double* toX, double* toY)
{
    if (fromSpace == toSpace)
        return;
    const KWRect<double>& b = _bounds;
    int source = viewerSpaceOfPlugInSpace(fromSpace, "srcSpace");
    int destination = viewerSpaceOfPlugInSpace(toSpace, "dstSpace");
    double x = fromX;
    double y = fromY;
    // This must precede the screen-space switch, after which `source` is no longer kObject. With
    // bounds (100, 50, 200, 100), the point (0.5, 0.5) becomes (200, 100).
    if (source == QVExtendaOSCViewer::kObject && boundsHaveArea()) {
        x = x * b.width + b.x;
        y = y * b.height + b.y;
    }
    if (_screenSpace) {
        if (source == QVExtendaOSCViewer::kObject)
            source = QVExtendaOSCViewer::kFilm;
        if (destination == QVExtendaOSCViewer::kObject)
            destination = QVExtendaOSCViewer::kFilm;
    }
    double u = 0;
    double v = 0;
    if (_viewer)
        _viewer->convertPoint(x, y, source, destination, &u, &v);
    // The test reads `toSpace` because `destination` may have become kFilm by now.
    const bool toObject = toSpace == static_cast<std::uint32_t>(kFxDrawingCoordinates_OBJECT) ||
                          toSpace == static_cast<std::uint32_t>(kFxDrawingCoordinates_OBJECT_BOUNDS);
    if (toObject && boundsHaveArea()) {
        u = (u - b.x) / b.width;
        v = (v - b.y) / b.height;
    }
    if (toX)
        *toX = u;
    if (toY)
        *toY = v;
}

void QVExtendaOnscreenControl::eventPosition(std::uint32_t drawingCoordinates, double filmX, double filmY,
                                             double viewX, double viewY, double projectedX, double projectedY,
                                             double* x, double* y) const
{
    double px = filmX;
    double py = filmY;
    const KWRect<double>& b = _bounds;
    switch (drawingCoordinates) {
    case kFxDrawingCoordinates_SCREEN:
        px = viewX;
        py = viewY;
        break;
    case kFxDrawingCoordinates_OBJECT:
        px = projectedX;
        py = projectedY;
        if (boundsHaveArea()) {
            // Only the size counts here, not the corner: with width 200, a projected x of 50 gives
            // (50 + 100) / 200 = 0.75.
            px = (px + b.width / 2) / b.width;
            py = (py + b.height / 2) / b.height;
        }
        break;
    case kFxDrawingCoordinates_OBJECT_BOUNDS:
        px = projectedX;
        py = projectedY;
        if (boundsHaveArea()) {
            // Measured from the corner instead: with b.x = 100 and width 200, a projected x of 200
            // gives 0.5.
            px = (px - b.x) / b.width;
            py = (py - b.y) / b.height;
        }
        break;
    // The film position set at the top stands for the canvas and for unknown numbers, which are
    // not logged here.
    default:
        break;
    }
    if (x)
        *x = px;
    if (y)
        *y = py;
}
