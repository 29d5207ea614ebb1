#pragma once

#include <widgetry/WidgetryExport.h>

#include <string>
#include <string_view>
#include <vector>

// The product family's shared cursors, by name. Tools and controls ask for
// one through WGCursor::JXCursorWithName and hand the answer to the view's
// cursor; the window layer draws it.
inline constexpr const char JXCursorCrossHairs[] = "JXCursorCrossHairs";
inline constexpr const char JXCursorCrossHairsX[] = "JXCursorCrossHairsX";
inline constexpr const char JXCursorSpecialSelect[] = "JXCursorSpecialSelect";
inline constexpr const char JXCursorMove[] = "JXCursorMove";
inline constexpr const char JXCursorEditDropShadow[] = "JXCursorEditDropShadow";
inline constexpr const char JXCursorPen[] = "JXCursorPen";
inline constexpr const char JXCursorPenBspline[] = "JXCursorPenBspline";
inline constexpr const char JXCursorPenX[] = "JXCursorPenX";
inline constexpr const char JXCursorPenMask[] = "JXCursorPenMask";
inline constexpr const char JXCursorPenMaskBspline[] = "JXCursorPenMaskBspline";
inline constexpr const char JXCursorPenMaskX[] = "JXCursorPenMaskX";
inline constexpr const char JXCursorPenCloseShape[] = "JXCursorPenCloseShape";
inline constexpr const char JXCursorEyeDropper[] = "JXCursorEyeDropper";
inline constexpr const char JXCursorWalkCamera[] = "JXCursorWalkCamera";
inline constexpr const char JXCursorSelectText[] = "JXCursorSelectText";
inline constexpr const char JXCursorResizeLeadingEdge[] = "JXCursorResizeLeadingEdge";
inline constexpr const char JXCursorResizeTrailingEdge[] = "JXCursorResizeTrailingEdge";
inline constexpr const char JXCursorSlip[] = "JXCursorSlip";
inline constexpr const char JXCursorAdjustLoop[] = "JXCursorAdjustLoop";
inline constexpr const char JXCursorRetime[] = "JXCursorRetime";

/// The kit's cursors: the window layer's own ones and the shared set above.
/// A cursor is its name; the window layer maps each name onto a shape.
class WG_EXPORT WGCursor {
public:
    static std::string arrowCursor() { return "arrow"; }
    static std::string openHandCursor() { return "openHand"; }
    static std::string closedHandCursor() { return "closedHand"; }
    static std::string IBeamCursor() { return "IBeam"; }
    static std::string zoomInCursor() { return "zoomIn"; }
    static std::string zoomOutCursor() { return "zoomOut"; }
    static std::string resizeLeftRightCursor() { return "resizeLeftRight"; }
    static std::string resizeUpDownCursor() { return "resizeUpDown"; }
    /// The diagonal resize cursors: top left to bottom right, and top right
    /// to bottom left.
    static std::string resizeTopLeftCursor() { return "resizeTopLeft"; }
    static std::string resizeTopRightCursor() { return "resizeTopRight"; }

    /// A shared cursor by its name; a name outside the shared set gives the
    /// arrow, so a misspelt name shows a cursor rather than none.
    static std::string JXCursorWithName(std::string_view name);
    /// Whether name is one of the shared set.
    static bool isSharedCursorName(std::string_view name);
    /// The shared set, in a fixed order.
    static const std::vector<std::string_view>& sharedCursorNames();
};
