#pragma once

#include <ui/Accessibility.h>
#include <ui/Geometry.h>
#include <ui/Responder.h>
#include <ui/UiExport.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Painter;
class Window;

/// Options of a tracking area.
using TrackingOptions = unsigned;
inline constexpr TrackingOptions kTrackMouseEnteredAndExited = 0x01;
inline constexpr TrackingOptions kTrackMouseMoved = 0x02;
inline constexpr TrackingOptions kTrackCursorUpdate = 0x04;
/// The area is the view's bounds whatever they become (its rect unused).
inline constexpr TrackingOptions kTrackInVisibleRect = 0x200;

struct TrackingArea {
    Rect rect; // in the view's bounds coordinates
    TrackingOptions options = 0;
    int tag = 0;
    /// Told the area's entered, exited and moved events in place of the
    /// view (null: the view). Not owned: whoever sets it removes the area
    /// before it goes.
    Responder* owner = nullptr;
    /// The area's rectangle now (the bounds with kTrackInVisibleRect).
    Rect rectIn(const Rect& bounds) const { return (options & kTrackInVisibleRect) ? bounds : rect; }
};

/// A rectangle of a window that draws itself and receives the events inside
/// it. The frame is in the superview's coordinates; the bounds are the view's
/// own, of the frame's size, with an origin that can move (scrolling). Views
/// are flipped by default: y grows downwards from the top edge.
class UI_EXPORT View : public Responder, public AccessibilityElement {
public:
    explicit View(const Rect& frame = Rect());
    ~View() override;

    const Rect& frame() const { return _frame; }
    void setFrame(const Rect& frame);
    Rect bounds() const { return Rect(_boundsOrigin.x, _boundsOrigin.y, _frame.width(), _frame.height()); }
    void setBoundsOrigin(Point origin);
    virtual bool isFlipped() const { return true; }
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden);
    /// Whether the view fills its bounds completely when it draws.
    virtual bool isOpaque() const { return false; }
    /// Hidden itself or under a hidden superview.
    bool isHiddenOrHasHiddenAncestor() const;

    View* superview() const { return _superview; }
    Window* window() const { return _window; }

    /// The key-view loop: the view Tab moves the keyboard to from this one,
    /// and the one Shift-Tab moves to (null: none). Setting a next view makes
    /// this its previous one; a view that goes leaves the loop.
    View* nextKeyView() const { return _nextKeyView; }
    View* previousKeyView() const { return _previousKeyView; }
    void setNextKeyView(View* view);
    const std::vector<std::shared_ptr<View>>& subviews() const { return _subviews; }
    /// Adds `view` on top of the others (removing it from any other superview).
    void addSubview(std::shared_ptr<View> view);
    void removeFromSuperview();
    bool isDescendantOf(const View* ancestor) const;

    /// Marks (part of) the view as needing drawing: the window draws it in a
    /// coming pass.
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const Rect& rect);
    bool needsDisplay() const { return !_dirty.isEmpty(); }
    Rect dirtyRect() const { return _dirty; }
    /// Draws the view and its subviews now, through the window's back-end.
    void display();

    /// Draws the view's content; `dirty` (bounds coordinates) bounds what must
    /// be drawn. The default draws nothing.
    virtual void draw(Painter& painter, const Rect& dirty);
    /// Draws this view and then its subviews, with `painter` set to the
    /// superview's coordinates on entry. Back-ends call it on the content view.
    void drawTree(Painter& painter, const Rect& dirtyInSuperview);
    /// Clears the dirty marks of this view and its subviews.
    void clearNeedsDisplay();

    /// The deepest visible view under p (p in the superview's coordinates), or null.
    virtual View* hitTest(Point p);

    /// A key pressed with Command or Control, offered to the window's views
    /// before the main menu's key equivalents: a view that handles it
    /// answers true and the key goes no further. The default offers it to
    /// each visible subview in turn and answers whether one took it.
    virtual bool performKeyEquivalent(const Event& e);
    /// Maps between this view's bounds coordinates and the window's (or,
    /// with a view, that view's) coordinates.
    /// Conversions go through every view between, each turning y over when
    /// its orientation differs from its superview's (the window counts as
    /// flipped).
    Point convertToWindow(Point p) const;
    Point convertFromWindow(Point p) const;
    Point convertTo(Point p, const View* other) const;
    Point convertFrom(Point p, const View* other) const;
    Rect convertRectToWindow(const Rect& r) const;
    Rect convertRectFromWindow(const Rect& r) const;
    /// Whether the view's y runs as its superview's does (as the window's
    /// for a view without one).
    bool orientedAsSuperview() const;

    /// Pixels per point of the window (1 without one).
    double backingScale() const;
    /// A point moved to the centre of the device pixel holding it: at 1x,
    /// floor(v + 1e-7) + 0.5 in window coordinates.
    Point backingAlignedPoint(Point p) const;
    /// A rectangle whose four edges are each moved to the nearest device
    /// pixel boundary (floor(v + 0.5 + 1e-7) in device pixels, in window
    /// coordinates); a width or height that would turn negative is 0.
    Rect backingAlignedRect(const Rect& r) const;

    /// Cursor rectangles: reset asks the view to add them again.
    virtual void resetCursorRects() {}
    void addCursorRect(const Rect& rect, const std::string& cursorName);
    void discardCursorRects() { _cursorRects.clear(); }
    /// The cursor of the last cursor rectangle holding p (bounds
    /// coordinates), or empty.
    std::string cursorAt(Point p) const;

    int addTrackingArea(const Rect& rect, TrackingOptions options, Responder* owner = nullptr);
    /// The area of the tag, or null.
    const TrackingArea* trackingAreaWithTag(int tag) const;
    void removeTrackingArea(int tag);
    const std::vector<TrackingArea>& trackingAreas() const { return _tracking; }

    /// The view's own tool tip, shown anywhere in it where no tool-tip
    /// rectangle is.
    void setToolTip(std::string tip) { _toolTip = std::move(tip); }
    const std::string& toolTip() const { return _toolTip; }
    /// Tool-tip rectangles: parts of the view (bounds coordinates) with a
    /// tip of their own. Each answers a tag (never 0) that removes it again;
    /// the user data is kept for the owner only.
    struct ToolTipRect {
        Rect rect;
        std::string text;
        void* userData = nullptr;
        std::uint64_t tag = 0;
    };
    std::uint64_t addToolTipRect(const Rect& rect, std::string text, void* userData = nullptr);
    /// Removes the rectangle of the tag (nothing for 0 or an unknown tag).
    void removeToolTip(std::uint64_t tag);
    void removeAllToolTips() { _toolTipRects.clear(); }
    const std::vector<ToolTipRect>& toolTipRects() const { return _toolTipRects; }
    /// The tip shown at p (bounds coordinates): the text of the last added
    /// rectangle holding p, else the view's own tip (empty: none). `area`,
    /// when given, receives the rectangle the tip belongs to (the bounds for
    /// the view's own).
    /// A view whose parts carry tips of their own (a segmented control's
    /// segments) answers them here.
    virtual std::string toolTipAt(Point p, Rect* area = nullptr) const;
    /// What assistive technology reads out for the view: a help text and a
    /// short description (both empty unless set).
    void setAccessibilityHelp(std::string help) { _accessibilityHelp = std::move(help); }
    const std::string& accessibilityHelp() const { return _accessibilityHelp; }
    void setAccessibilityDescription(std::string text) { _accessibilityDescription = std::move(text); }
    const std::string& accessibilityDescription() const { return _accessibilityDescription; }
    /// The view as an accessibility element. The view's answers: role
    /// "window" for a window's content view, else "group"; description its
    /// accessibility description; position and size its frame on the screen;
    /// enabled; parent its superview (the content view has none); children
    /// its unignored shown subviews in stacking order. A view with parts of
    /// its own answers them by overriding these and falls back to these.
    AccessibilityValue accessibilityAttributeValue(AccessibilityAttribute attribute) override;
    /// Ignored while hidden or under a hidden superview.
    bool accessibilityIsIgnored() override;
    /// The deepest unignored shown view under the point, this one when no
    /// subview holds it.
    AccessibilityElement* accessibilityHitTest(Point screenPoint) override;
    /// Maps between the screen (points, y down) and the view's bounds
    /// coordinates, through its window's frame (a view outside a window
    /// takes the window's coordinates for the screen's).
    Rect convertRectToScreen(const Rect& r) const;
    Point convertFromScreen(Point p) const;

    /// Called when the view moves into or out of a window.
    virtual void viewDidMoveToWindow() {}
    virtual void frameDidChange(const Rect& /*old*/) {}

private:
    friend class Window;
    void setWindow(Window* window);
    void propagateDirty(const Rect& rectInBounds);

    struct CursorRect {
        Rect rect;
        std::string cursor;
    };
    Rect _frame;
    Point _boundsOrigin;
    bool _hidden = false;
    View* _superview = nullptr;
    View* _nextKeyView = nullptr;
    View* _previousKeyView = nullptr;
    Window* _window = nullptr;
    std::vector<std::shared_ptr<View>> _subviews;
    Rect _dirty;
    std::vector<CursorRect> _cursorRects;
    std::vector<TrackingArea> _tracking;
    int _nextTrackingTag = 1;
    std::string _toolTip;
    std::vector<ToolTipRect> _toolTipRects;
    std::uint64_t _nextToolTipTag = 1;
    std::string _accessibilityHelp;
    std::string _accessibilityDescription;
};

/// Links the views below root that take the keyboard (shown ones, in the
/// order they are stacked: depth first, subviews in order) into one key-view
/// loop, the last back to the first; answers how many it linked.
UI_EXPORT std::size_t connectKeyViewLoop(View& root);

} // namespace ui
