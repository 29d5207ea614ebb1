#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVTimingView.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Geometry.h>
#include <ui/Image.h>
#include <ui/TextStyle.h>
#include <ui/View.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Talvex/UI/state/QVTimeMarkerSet.h>

class QVChannelObjectRoot;
class QVDocument;
class QVObjCDocument;
class QVTimeMarker;
class QVTimeMarkerSet;
class QVTimingCoordinator;
struct QVTimingMarkerArtwork;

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
    /// The core document of the window's document; out of a window, and
    /// without one set, the document opened last; else null.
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
    /// Moves the bounds origin to the display range's start (its pixel) and
    /// draws again when the zoom or the start changed; the same range at
    /// the same zoom changes nothing.
    void timeDisplayRangeModified() override;
    /// The zoom (pixels per second) the last range change was drawn at.
    double lastPixelsPerSecond() const { return _lastPixelsPerSecond; }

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

    // --- Marker artwork and mapping ----------------------------------------------------

    /// Seconds per point (the scene's frame duration in the base).
    virtual CMTime getSecondsPerPixel() const;
    /// The notification flags posted after the current time was moved (2).
    virtual std::uint32_t getFrameChangedDone() const { return 2; }
    /// The x of a time: floor(seconds × pixels per second + 0.5 + 1e-7).
    double pixelForTime(const CMTime& time) const;
    /// Takes the marker artwork (the 45 colour images by colour and state,
    /// the build-in, build-out and loop-end images); the view holds it from
    /// its making on.
    void loadAssetImages();
    /// The artwork of a colour, state (0 normal … 4 disabled) and kind; a null
    /// image for a kind without artwork.
    const ui::Image& getMarkerImage(int color, long state, int type) const;
    ui::Size markerColorImageSize(int color, int type) const;
    /// The attributes of the marker names (the marker text colour, the
    /// system font at 9 points, cut at the tail).
    const ui::TextAttributes& markerTextAttributes() const;
    double markerImageMiddle(const QVTimeMarker& marker) const { return markerImageSize(marker).width * 0.5; }
    /// The picture of the held marker as it is dragged out (null without one).
    ui::Image getDragImage(const CMTime& offset) const;
    const QVTimeMarker* markerDragging() const { return _markerDragging.get(); }
    void clearMarkerDragging() { _markerDragging.reset(); }
    const KWTimeRange& markerStartingRange() const { return _markerStartingRange; }
    /// The marker whose extent holds p.x, searched from the latest start, or end.
    QVTimeMarkerSet::const_reverse_iterator findMarker(const QVTimeMarkerSet& markers, const CMTime& offset,
                                                       ui::Point p) const;
    /// The nearest start at or beyond start + delta, clamped to the scene,
    /// that no other marker holds; start when none is free.
    CMTime findEmptySpot(const QVTimeMarkerSet& markers, const CMTime& start, const CMTime& delta) const;

    /// The tool-tip rectangles the last updateMarkerToolTips made, with their texts.
    struct MarkerToolTip {
        ui::Rect rect;
        std::string text;
    };
    const std::vector<MarkerToolTip>& markerToolTips() const { return _markerToolTips; }
    /// The marker menu (tags 2 info, 3 delete, 4 next, 5 previous, 6 delete all)
    /// and the gutter menu (1 add, 4, 5, 6).
    ui::Menu* markerObjectMenu() const { return _markerObjectMenu.get(); }
    ui::Menu* markerGutterMenu() const { return _markerGutterMenu.get(); }
    /// Whether the last drag took the held marker out of the strip.
    bool markerDraggedOut() const { return _markerDraggedOut; }
    /// The play line's handles take presses before markers (empty in the base).
    virtual std::vector<ui::Rect> playlineRects() const { return {}; }

    /// Opens the marker info panel for a marker of the root (a subclass hook:
    /// nothing in the base).
    virtual void openMarkerInfo(QVChannelObjectRoot* root, const QVTimeMarker& marker, KWTimeRange* range);
    /// The disappearing-item animation of a deleted marker, at a view point
    /// (records the point in the base).
    virtual void poofAt(ui::Point p) { _lastPoof = p; }
    std::optional<ui::Point> lastPoof() const { return _lastPoof; }

protected:
    /// Posts the flags to the current document.
    void postToDocument(std::uint32_t flags) const;
    /// Records the root's markers for undo under the localised name.
    void recordMarkersUndo(QVChannelObjectRoot* root, const char* name) const;
    void markerRovingTip(const KWTimeRange& range, int moving, std::uint32_t flags);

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
    KWTimeRange _markerStartingRange;
    std::shared_ptr<ui::Menu> _markerObjectMenu;
    std::shared_ptr<ui::Menu> _markerGutterMenu;
    std::vector<MarkerToolTip> _markerToolTips;
    bool _markerDraggedOut = false;
    std::optional<ui::Point> _lastPoof;
    /// The time the roving tip shows (none while it is down).
    std::optional<std::string> _markerTipText;
    std::shared_ptr<const QVTimingMarkerArtwork> _artwork;
    double _lastPixelsPerSecond = 0;
};
