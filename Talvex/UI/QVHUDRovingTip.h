#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVRovingTip.h>

#include <ui/Geometry.h>

#include <string>

namespace ui {
class Application;
class Window;
} // namespace ui

/// The dark, rounded, translucent roving tip shown over the canvas (a
/// ruler's position, a guide's value, the object under the pointer): white
/// text at 9 points (14 with 0x200) on a rounded ground of white 64/255 at
/// alpha 0.75. Its window is measured with the plain tip's 12- or 17-point
/// font, so it comes out larger than the text it shows. One shared tip and
/// owner, independent of the plain tip's.
///
/// The class methods keep the canvas's coordinates: screen points with the
/// origin at the top left, y growing downward (converted to the tip's
/// upward rules inside). Overlays that place the tip by frame use kind 512.
class QV_EXPORT QVHUDRovingTip : public QVRovingTip {
public:
    static constexpr double kGap = 10.0;
    static constexpr int kFollowsPointer = 512;
    static constexpr double kHUDTextSize = 9;
    static constexpr double kHUDLargeTextSize = 14;

    using QVRovingTip::QVRovingTip;

    /// Opens the tip for owner with placement flags.
    static void startTip(int placement, const void* owner);
    static void startTip(int placement, int distance, const void* owner);
    /// Sets the text and places the tip by the pointer.
    static void updateTip(const std::string& text);
    /// Sets the text and the window's screen frame (top-left origin).
    static void updateTip(const std::string& text, const ui::Rect& screenFrame);
    /// At a screen point (top-left origin).
    static void updateTipAtPoint(const std::string& text, const ui::Point& screenPoint);
    /// The window size the text needs.
    static ui::Size tipSize(const std::string& text);
    /// The shared tip's window (callers make it ignore the mouse).
    static ui::Window* tip();
    static QVHUDRovingTip* sharedTip();
    static bool isTipUp();
    static void hideTip();
    /// Hides and releases the tip and forgets its owner.
    static void endTip();
    /// endTip, only when owner opened the tip.
    static void endTip(const void* owner);

    /// The tip's frame (top-left origin) for placement flags, a size and
    /// the pointer, before the screen-edge rule.
    static ui::Rect frameFor(int placement, const ui::Size& size, const ui::Point& pointer);

    static const std::string& text();
    static int placement();
    static const void* owner();

protected:
    void initializeContents(const ui::Rect& bounds) override;
};
