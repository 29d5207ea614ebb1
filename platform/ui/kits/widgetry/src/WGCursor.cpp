/*
 * Keeps a fixed list of shared cursor names and resolves a requested name against it, with the
 * arrow cursor as the fallback.
 */
#include <widgetry/WGCursor.h>

#include <algorithm>

// The list is built on first use and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string_view>& WGCursor::sharedCursorNames()
{
    static const std::vector<std::string_view> names = {
        JXCursorCrossHairs,      JXCursorCrossHairsX,        JXCursorSpecialSelect,     JXCursorMove,
        JXCursorEditDropShadow,  JXCursorPen,                JXCursorPenBspline,        JXCursorPenX,
        JXCursorPenMask,         JXCursorPenMaskBspline,     JXCursorPenMaskX,          JXCursorPenCloseShape,
        JXCursorEyeDropper,      JXCursorWalkCamera,         JXCursorSelectText,        JXCursorResizeLeadingEdge,
        JXCursorResizeTrailingEdge, JXCursorSlip,            JXCursorAdjustLoop,        JXCursorRetime,
    };
    return names;
}

bool WGCursor::isSharedCursorName(std::string_view name)
{
    const auto& names = sharedCursorNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A name must match a list entry exactly, including case.
std::string WGCursor::JXCursorWithName(std::string_view name)
{
    return isSharedCursorName(name) ? std::string(name) : arrowCursor();
}
