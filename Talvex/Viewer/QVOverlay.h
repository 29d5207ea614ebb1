#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/state/QVSnap.h>

#include <handlewick/HKOnScreenControl.h>

#include <memory>
#include <set>

/// A set of snap candidates, as overlays offer them and hear of the ones
/// snapped to.
using QVSnapSet = std::set<QVSnap>;

/// A canvas layer that belongs to the viewer rather than to a scene object
/// (grid, guides, rulers, safe and film zones, smart guides and the like).
/// Overlays draw in film space unless they clear _drawInFilmSpace; the
/// viewer keeps them sorted by drawing order: overlays with an order of 0 or
/// less lie beneath the onscreen controls (and are hit-tested after them),
/// positive orders above.
///
/// Conventions of the built-in overlays: draw, the mouse handlers, cursors
/// and snap candidates do nothing unless the viewer state's onscreen-control
/// options have bit 0x10 set (the switch that shows overlays).
class QV_EXPORT QVOverlay : public HKOnScreenControl {
public:
    /// The viewer passes itself as host and view delegate and a fresh
    /// object delegate without channel, which the overlay retains.
    QVOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVOverlay() override;

    /// The overlay's place among the others (QVOverlayDrawingOrder).
    int getDrawingOrder() override;

    /// Called once when snapping starts, with the user's snap-to choices
    /// (object centres, object sides) and whether only the selection moves.
    /// A new set the snapping takes over, or none when the overlay offers
    /// nothing.
    virtual std::unique_ptr<QVSnapSet> snapStartWithCenters(bool centers, bool sides, bool selectedOnly);
    /// After each snap check: the overlay's candidates that were snapped to,
    /// each stretched over the moved object, or none. The set lives only
    /// for the call.
    virtual void snappedTo(const QVSnapSet* snaps);
    virtual void snapEnd();

    /// The viewer became, or stops being, the active canvas view.
    virtual void didActivate();
    virtual void willDeactivate();

    /// The switching overlays (expose, drop zones, object highlight): shown
    /// in a mode, with the drag's pasteboard and drop record when a drag
    /// shows them (either may be null), and hidden again. The base does
    /// nothing.
    virtual void enable(int mode, void* pasteboard, void* dropInfo);
    virtual void disable();
    /// Whether expose shows objects now: the expose overlay answers; every
    /// other overlay shows none.
    virtual bool anythingExposed() const;

    /// The canvas's GL context is about to go, current now: an overlay
    /// that keeps GL objects between draws deletes them (it makes them
    /// again in the next context it draws in). The base keeps none.
    virtual void clearGLContext();
};

/// An overlay with nothing of its own.
class QV_EXPORT QVDefaultOverlay : public QVOverlay {
public:
    using QVOverlay::QVOverlay;
    ~QVDefaultOverlay() override;
};

/// The drawing order of every overlay class of the canvas, by class name:
/// grid and out-of-gamut -600, film zones -500, safe zones -400, guides and
/// smart guides -300, the base classes, the debug, camera and light overlays
/// 0, drop zones and object highlight 100, rulers 200, camera options,
/// compass and inset view 300, expose 1000. Another name answers 0.
QV_EXPORT int QVOverlayDrawingOrder(const char* overlayClass);
