#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Color.h>
#include <ui/Geometry.h>
#include <ui/TextStyle.h>

#include <memory>
#include <string>

namespace ui {
class View;
class Window;
} // namespace ui

/// A small borderless window that shows a short text beside the pointer
/// while something is dragged, and follows it: the plain tip is a pale
/// yellow label in a box at opacity 0.8. Each class keeps one shared tip at
/// a time, owned by the object that started it; the plain tip and the HUD
/// tip (QVHUDRovingTip) are independent and can be up together.
///
/// Placement flags (OR-ed): horizontal 0x10 left of the point (x = nearest(px)
/// − distance − width), 0x20 right (x = nearest(px) + distance), 0x30 centred
/// (x = nearest(px) − nearest(width / 2)), another non-zero value at the
/// point, 0 where the tip is; vertical 1 above (y = nearest(py) + distance),
/// 2 below (y = nearest(py) − distance − height), 3 centred, another
/// non-zero value at the point, 0 where it is; 0x100 sizes the tip to its
/// text; 0x200 large text. nearest(v) = floor(v + 0.5 + 1e-7). The rules
/// work in screen coordinates that grow upward (the main screen's bottom
/// at 0), converted once to the interface layer's, which grow downward.
/// Tips are kept on the main screen's visible frame horizontally only.
///
/// Main thread only.
class QV_EXPORT QVRovingTip {
public:
    static constexpr int kDefaultDistance = 10;
    static constexpr int kSizeToText = 0x100;
    static constexpr int kLargeFont = 0x200;
    /// The measuring font's sizes (normal and large).
    static constexpr double kTextSize = 12;
    static constexpr double kLargeTextSize = 17;
    /// The window level the tips float at (over panels and menus).
    static constexpr int kWindowLevel = 1000;

    QVRovingTip(int move, int distance = kDefaultDistance);
    virtual ~QVRovingTip();
    QVRovingTip(const QVRovingTip&) = delete;
    QVRovingTip& operator=(const QVRovingTip&) = delete;

    /// Makes the window at the pointer (initWithMove): 1 × 1 at first, kept
    /// left of the main screen's right edge; then initializeContents.
    void init();

    static double nearest(double v);
    /// The frame (upward coordinates) for the flags: a frame of `size` (the
    /// current frame's origin kept where a direction is 0) placed relative
    /// to the point, then kept on `visible` horizontally.
    static ui::Rect placeFrame(int move, int distance, const ui::Rect& current, const ui::Size& size,
                               const ui::Point& point, const ui::Rect& visible);
    /// The main screen's height, frame and visible frame in upward
    /// coordinates (a 1280 × 800 screen without an application).
    static double screenHeight();
    static ui::Rect visibleFrameUp();
    static ui::Rect toUpward(const ui::Rect& downward);
    static ui::Rect toDownward(const ui::Rect& upward);
    /// Where the pointer is on the screen (top-left origin, y down); the
    /// canvas keeps it current from its mouse events. Both tips follow it.
    static void setPointerLocation(const ui::Point& screenPoint);
    static ui::Point pointerLocation();
    /// The same in upward coordinates.
    static ui::Point pointerUp();
    /// The tips' text attributes at a size.
    static ui::TextAttributes textAttributes(double size, const ui::Color& color);

    // --- The shared plain tip --------------------------------------------------------
    static void startTip(int move, const void* who);
    static void startTip(int move, int distance, const void* who);
    static void updateTip(const std::string& text);
    /// At a point in upward screen coordinates.
    static void updateTipAtPoint(const std::string& text, const ui::Point& point);
    /// In a frame in upward screen coordinates.
    static void updateTipWithFrame(const std::string& text, const ui::Rect& frame);
    static ui::Size tipSize(const std::string& text);
    static void hideTip();
    static bool isTipUp();
    static void endTip();
    static void endTip(const void* who);
    static QVRovingTip* sharedTip();
    static const void* tipOwner();

    // --- One tip -----------------------------------------------------------------------
    void updateString(const std::string& text);
    void updateString(const std::string& text, const ui::Point& point);
    void updateStringWithFrame(const std::string& text, const ui::Rect& frame);
    /// The text's size in the measuring font plus 20 points wide and 4 high.
    ui::Size sizeWithString(const std::string& text) const;
    void hide();
    /// Shows the text in the frame (upward coordinates, made integral).
    void setStringValue(const std::string& text, const ui::Rect& frame);

    int move() const { return _move; }
    int distance() const { return _distance; }
    double textSize() const { return (_move & kLargeFont) ? kLargeTextSize : kTextSize; }
    const std::string& text() const { return _text; }
    ui::Window* window() const { return _window.get(); }
    /// The window's frame in upward coordinates.
    ui::Rect frame() const;
    double opacity() const { return _opacity; }
    /// The level the tip's window floats at (kWindowLevel once it is made).
    int windowLevel() const;
    /// The colour behind the text (the HUD tip: none).
    const ui::Color& textBackground() const { return _textBackground; }
    const ui::Color& textColor() const { return _textColor; }
    /// The size the text is drawn at.
    double shownTextSize() const { return _shownTextSize; }

protected:
    /// The plain tip: opacity 0.8, the text on (1, 0.96, 0.77), in a box.
    virtual void initializeContents(const ui::Rect& bounds);
    void setContent(std::shared_ptr<ui::View> content);

    double _opacity = 0.8;
    ui::Color _textBackground{1, 0.96, 0.77, 1};
    ui::Color _textColor{0, 0, 0, 1};
    double _shownTextSize = kTextSize;

private:
    int _move;
    int _distance;
    std::string _text;
    std::unique_ptr<ui::Window> _window;
    std::shared_ptr<ui::View> _content;
};
