#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Geometry.h>

#include <string>

namespace ui {
class Application;
class Window;
} // namespace ui

/// The shared floating tip that canvas overlays show beside the pointer (a
/// ruler's position, a guide's value): one borderless window for the whole
/// process.
///
/// Placement code: the low nibble places it above the pointer (1), below it
/// (2) or centred on it vertically (3); bits 0x10 put it left of the
/// pointer, 0x20 right of it, 0x30 centred on it; 0x100 sizes the window to
/// its text. The gap to the pointer is 10 points. Overlays that follow the
/// pointer use kind 512.
class QV_EXPORT QVHUDRovingTip {
public:
    static constexpr double kGap = 10.0;
    static constexpr int kFollowsPointer = 512;

    /// Opens the tip for owner with a placement code.
    static void startTip(int placement, const void* owner);
    /// Sets the text and places the tip near the pointer.
    static void updateTip(const std::string& text);
    /// Sets the text and the window's screen frame.
    static void updateTip(const std::string& text, const ui::Rect& screenFrame);
    /// The window size the text needs (4 points of margin round it).
    static ui::Size tipSize(const std::string& text);
    static ui::Window* tip();
    static bool isTipUp();
    static void hideTip();
    /// Hides and releases the tip and forgets its owner.
    static void endTip();
    /// endTip, only when owner opened the tip.
    static void endTip(const void* owner);

    /// Where the pointer is on the screen (top-left origin, y down); the
    /// canvas keeps it current from its mouse events.
    static void setPointerLocation(const ui::Point& screenPoint);
    static ui::Point pointerLocation();

    /// The tip's frame for a placement code, text size and pointer.
    static ui::Rect frameFor(int placement, const ui::Size& size, const ui::Point& pointer);

    static const std::string& text();
    static int placement();
    static const void* owner();
};
