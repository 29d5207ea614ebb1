#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Geometry.h>
#include <ui/Image.h>

#include <functional>

namespace ui {
class Painter;
class View;
class Window;
}

/// A kept copy of what a view drew in one rectangle of its window, put back
/// later instead of drawing it again: views split their drawing into an
/// expensive background and a cheap foreground, draw the background once
/// into the cache and, while nothing in it changes, restore it and draw only
/// the foreground over it.
///
/// The background is drawn into the cache's own bitmap (cacheRect, with the
/// view's background drawing), at whole pixels of the window, over the
/// visible part of the rectangle grown by one pixel. It survives the view
/// moving in its window by whole pixels; it refuses after a resize, any
/// change of the view's bounds, a move to another window or a fractional
/// move. Every refusal answers false and leaves the view untouched: the
/// caller then draws normally.
///
/// Main thread only, inside the owning view's drawing; the view must outlive
/// the cache.
class QV_EXPORT QVViewRectCache {
public:
    /// Draws the background in the view's coordinates.
    using Drawer = std::function<void(ui::Painter&)>;

    explicit QVViewRectCache(ui::View* view);
    ~QVViewRectCache();
    QVViewRectCache(const QVViewRectCache&) = delete;
    QVViewRectCache& operator=(const QVViewRectCache&) = delete;

    /// Keeps the pixels that `draw` paints in rect (view coordinates). True
    /// when the cache now holds them, or when nothing of the rectangle is
    /// visible (nothing kept: the next restore answers false).
    bool cacheRect(const ui::Rect& rect, const Drawer& draw);
    /// Draws the kept pixels back where they belong when the view has not
    /// changed in a way that would misplace them; true when it drew.
    bool restore(ui::Painter& painter);

    bool isValid() const { return _savedImageIsValid; }
    const ui::Rect& viewRect() const { return _viewRect; }
    /// The area kept, in window coordinates, whole pixels.
    const ui::Rect& savedRect() const { return _savedRect; }
    const ui::Rect& windowRect() const { return _windowRect; }
    const ui::Image& savedImage() const { return _savedImage; }

private:
    ui::View* _view;
    ui::Window* _window = nullptr;
    ui::Rect _viewRect;
    ui::Rect _viewBounds;
    ui::Rect _windowRect;
    ui::Rect _savedRect;
    ui::Image _savedImage;
    bool _savedImageIsValid = false;
};
