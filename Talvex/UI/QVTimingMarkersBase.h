#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVTimingView.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Geometry.h>
#include <ui/Image.h>
#include <ui/View.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QVChannelObjectRoot;
class QVDocument;
class QVObjCDocument;
class QVTimeMarker;
class QVTimeMarkerSet;
class QVTimingCoordinator;

namespace ui {
class Menu;
class MenuItem;
class Painter;
}

/// One snap target of a time view: the colour of its snap line (none for
/// targets that are never drawn, such as the current time), its kind and its
/// time.
struct QVTimeSnap {
    /// Kinds of snap targets.
    enum : std::uint32_t {
        kPoint = 0,    ///< an ordinary snap at a point
        kSpanStart = 1, ///< the start of a span (a cached range, say)
        kSpanEnd = 2,   ///< the end of a span given by its last frame: matched and drawn one frame later
    };

    QVTimeSnap() = default;
    QVTimeSnap(std::optional<ui::Color> color_, std::uint32_t kind_, const CMTime& time_)
        : color(std::move(color_)), kind(kind_), time(time_)
    {
    }

    std::optional<ui::Color> color;
    std::uint32_t kind = kPoint;
    CMTime time = kCMTimeZero;
};

using QVTimeSnapList = std::vector<QVTimeSnap>;

/// The base view of the time views that show markers and snap to them (the
/// marker strip and the timeline): the view's snap list and its snapping
/// toggle, the snap test, the mapping of the visible part of the view to the
/// display range of the window's timing coordinator, and the marker
/// operations its subclasses share.
///
/// Times lie at x = seconds × pixels per second in the view's own
/// coordinates; the view keeps its bounds' x origin at the start of the
/// display range, so that its visible part is the display range.
///
/// The view reaches its window's document through the document it is given
/// (setWindowDocument); subclasses that find their document elsewhere
/// override currentQVDocument.
class QV_EXPORT QVTimingMarkersBase : public ui::View, public QVTimingView {
public:
    /// Distance in points within which a time snaps.
    static constexpr double kSnapDistance = 8.0;

    explicit QVTimingMarkersBase(const ui::Rect& frame = ui::Rect());
    ~QVTimingMarkersBase() override;
    QVTimingMarkersBase(const QVTimingMarkersBase&) = delete;
    QVTimingMarkersBase& operator=(const QVTimingMarkersBase&) = delete;

    // --- Document ----------------------------------------------------------------------

    /// The window's document (not owned); null detaches the view.
    void setWindowDocument(QVObjCDocument* document) { _windowDocument = document; }
    QVObjCDocument* windowDocument() const { return _windowDocument; }
    /// The core document of the window's document, or null.
    virtual QVDocument* currentQVDocument() const;

    // --- Time --------------------------------------------------------------------------

    /// The time range the view shows (empty in the base).
    virtual KWTimeRange getDisplayRange() const;
    /// The current time (zero in the base).
    virtual CMTime getCurrentTime() const;
    /// Moves the current time (nothing in the base).
    virtual void setCurrentTime(const CMTime& time);
    /// Width of one second in points (1 in the base).
    virtual double getPixelsPerSecond() const;
    /// The frame duration of the document's scene; 1/30 s without one.
    CMTime sceneFrameDuration() const;

    /// p with x moved onto the centre of its device pixel: at 1x
    /// floor(x + 1e-7) + 0.5, otherwise x floored in backing pixels; y
    /// unchanged.
    ui::Point backingAlignedPoint(ui::Point p) const;

    // --- QVTimingView ------------------------------------------------------------------

    /// Stores the coordinator (not owned).
    void setTimingCoordinator(QVTimingCoordinator* coordinator) override { _timingCoordinator = coordinator; }
    QVTimingCoordinator* timingCoordinator() const { return _timingCoordinator; }
    /// Keeps the bounds' x origin at the display start × pixels per second,
    /// rounded, and redraws.
    void timeDisplayRangeModified() override;

    // --- Snapping ----------------------------------------------------------------------

    /// Looks for the snap of the list nearest to time + delta within
    /// kSnapDistance points. For side 1 (a start is snapped) snaps of the
    /// span-end kind count one frame later; for side 2 (an end is snapped)
    /// snaps of the span-start kind one frame earlier. When the snap found is
    /// nearer than *nearest, stores its distance in *nearest and the delta
    /// that lands on it in *nearestDelta and answers yes.
    bool checkSnap(const CMTime& time, const CMTime& delta, int whichSide, CMTime* nearest, CMTime* nearestDelta) const;
    const QVTimeSnapList& snaps() const { return _snaps; }
    QVTimeSnapList& snaps() { return _snaps; }

    // --- Markers (drawing and dragging them belongs to the marker views) ---------------

    /// Empties the snap list; subclasses then append their marker snaps.
    virtual void markerFindSnaps();
    /// Draws the markers of the set that lie in the display range and in
    /// *boundsRange.
    virtual void drawMarkers(ui::Painter& painter, const QVTimeMarkerSet* markers, const CMTime& offset,
                             const ui::Rect& boundsRect, const KWTimeRange* boundsRange);
    /// One drag step (or the release) of a marker drag of the given mode.
    virtual void markerDrag(const ui::Event* event, QVChannelObjectRoot* root, KWTimeRange* range, const CMTime& offset,
                            ui::Point startingLocation, ui::Point currentLocation, const ui::Rect& boundsRect, int moving,
                            std::uint32_t notificationFlags);
    /// The marker or gutter menu for a press, or null.
    virtual ui::Menu* menuForEvent(const ui::Event& event, const QVTimeMarkerSet* markers, const CMTime& offset,
                                   ui::Point startingLocation, const ui::Rect& boundsRect, bool gutterMenu);
    /// The marker of the root's set whose image lies under the point, or null.
    virtual QVTimeMarker* checkForMarker(const ui::Event& event, QVChannelObjectRoot* root, const CMTime& offset,
                                         ui::Point startingLocation, const ui::Rect& boundsRect);
    /// The drag mode a press on a marker starts (0 none, 1 span start, 2 span
    /// end, 3 the marker).
    virtual int checkForMarkerSelected(const ui::Event& event, QVChannelObjectRoot* root, const CMTime& offset,
                                       ui::Point startingLocation, const ui::Rect& boundsRect);
    /// A dragged-out marker was let go at endedAt (screen coordinates).
    virtual void markerDropped(const ui::Image& image, ui::Point endedAt, int operation, QVTimeMarkerSet* markers,
                               const CMTime& offset, const ui::Rect& boundsRect);
    virtual void updateMarkerToolTips(const QVTimeMarkerSet* markers, const CMTime& offset, const ui::Rect& boundsRect);
    virtual void resetMarkerCursorRects(const QVTimeMarkerSet* markers, const CMTime& offset,
                                        const ui::Rect& boundsRect);
    virtual void markerMenuNextPrevious(ui::MenuItem* item, const QVTimeMarkerSet* markers, const CMTime& offset);
    virtual void markerMenuAddInfoDelete(ui::MenuItem* item, QVChannelObjectRoot* root, KWTimeRange* range,
                                         const CMTime& offset, ui::Point startingLocation);
    virtual ui::Size markerImageSize(const QVTimeMarker& marker) const;

protected:
    QVObjCDocument* _windowDocument = nullptr;
    QVTimingCoordinator* _timingCoordinator = nullptr;
    /// The view's snap targets.
    QVTimeSnapList _snaps;
    /// The view's own snapping toggle.
    bool _snapping = false;
    /// Whether markers show their names.
    bool _markerDisplayNames = false;
    /// A copy of the marker being dragged, or null; the subclass clears it at
    /// the release.
    std::unique_ptr<QVTimeMarker> _markerDragging;
};
