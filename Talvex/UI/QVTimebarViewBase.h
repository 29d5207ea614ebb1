#pragma once

#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWString.h>
#include <ui/Image.h>
#include <ui/View.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVCanvasModule;
class QVDocument;
class QVFrameSet;
struct QVTimeSnap;

/// Supplies further snap targets to a time bar when it gathers its snaps.
class QV_EXPORT QVTimebarSnapsDelegate {
public:
    virtual ~QVTimebarSnapsDelegate() = default;
    virtual void findSnaps(std::vector<QVTimeSnap>& snaps, bool forceAllVisible) = 0;
};

/// The base time bar of the time ruler, the canvas's time bar and the play
/// line: the mapping of times to x over the control bounds (the bounds
/// narrowed on each side by the in handle's width less 3, time 0 at the
/// left of them whatever the bounds' origin, the display duration across
/// them), the drawing frame (background, midground, foreground, then the
/// current-time mark, through a view-rect cache when that is on) with the
/// well or the grey field, the play-range region and its handles, the top
/// and end lines, the current-time mark and the snap lines, and the mouse:
/// a press grabs the current-time mark, the play
/// range's in or out handle, or (with Command, or when the bar shows no
/// mark) the whole play range, and a drag moves it by whole frames inside
/// the active range, snapping with Shift to the targets of `findSnaps`.
/// A press anywhere else scrubs the current time to the frame under the
/// pointer. Time changes post the frame-changed flags, play-range changes
/// 0x800 while dragging and 0x1000 on release.
///
/// A subclass supplies the time and the ranges (the base's own answers say
/// "must be implemented by a subclass" and give zero values) and may replace
/// any step of the geometry or the drawing.
///
/// As a display of the canvas's cache display manager it marks the frames
/// the RAM cache holds with a band along its bottom.
class QV_EXPORT QVTimebarViewBase : public ui::View, public QVCacheDisplay {
public:
    /// Drag modes of `_moving`.
    enum Moving : std::uint32_t {
        kMovingNone = 0,
        kMovingTime = 1,
        kMovingPlayRangeIn = 2,
        kMovingPlayRangeOut = 4,
        kMovingPlayRange = 6,
    };
    /// Added to a play-range mode while the current time follows the drag.
    static constexpr std::uint32_t kMovingFollows = 1;
    /// The distance in points within which a drag snaps to a target.
    static constexpr double kSnapDistance = 8.0;
    /// Drag events closer than this (seconds, by their time stamps) to the
    /// last handled one are skipped.
    static constexpr double kDragInterval = 1.0 / 30.0;
    /// The gap between a play-range handle's image and its time, in points.
    static constexpr double kHandleOverlap = 3.0;
    /// The current-time mark's width.
    static constexpr double kPlayheadRectWidth = 15.0;
    /// The well of a bar in the canvas leaves this much on each side.
    static constexpr double kPlayRangeMargin = 8.0;

    explicit QVTimebarViewBase(const ui::Rect& frame = ui::Rect());
    ~QVTimebarViewBase() override;

    /// Not owned.
    void setSnapsDelegate(QVTimebarSnapsDelegate* delegate) { _snapsDelegate = delegate; }
    QVTimebarSnapsDelegate* snapsDelegate() const { return _snapsDelegate; }
    bool scrubbingAudio() const { return _scrubbingAudio; }
    /// The play head's time while it is dragged, else null.
    const CMTime* getDraggingTime() const;
    /// Not owned: leaves the previous manager's displays and joins the new
    /// one's (null: leaves only).
    void setCacheDisplayManager(QVCacheDisplayManager* manager) override;
    QVCacheDisplayManager* getCacheDisplayManager() const { return _pCacheDisplayManager; }
    /// The cached frames changed: redrawn, through the view-rect cache too.
    void updateCacheDisplay() override;
    /// The band of cached frames: the strip image stretched over each range
    /// of `frames` (x = nearest(seconds × pixelsPerSecond) + xOffset), its
    /// bottom 2 points above `height`. Nothing without frames.
    static void drawCachedFrames(ui::Painter& painter, const QVFrameSet* frames, double pixelsPerSecond,
                                 double xOffset, double height);
    /// The strip image ("M_Timeline_RAMPreviewRegion").
    static const ui::Image& cachedFramesImage();
    void setFrameChangedDelta(std::uint32_t delta, std::uint32_t done);
    std::uint32_t getFrameChangedDelta() const { return _frameChangedDelta; }
    std::uint32_t getFrameChangedDone() const { return _frameChangedDone; }
    bool useViewRectCache() const { return _useViewRectCache; }
    void setUseViewRectCache(bool on);
    bool viewRectCacheNeedsRedraw() const { return _viewRectCacheNeedsRedraw; }
    std::uint32_t moving() const { return _moving; }
    bool isScrubbing() const { return _scrubbing; }
    bool isSnapping() const { return _snapping; }
    /// Whether the bar is the canvas's mini timeline (it then draws the well
    /// and leaves out the lines and the grey fill).
    bool livesInCanvas() const { return _livesInCanvas; }
    void setLivesInCanvas(bool on) { _livesInCanvas = on; }
    /// The canvas module playback is asked of and handed to: the one set,
    /// else the main canvas module of the window's controller (null
    /// without either).
    QVCanvasModule* canvasModule() const;
    /// Not owned.
    void setCanvasModule(QVCanvasModule* canvas) { _canvasModule = canvas; }
    /// The targets of the current drag, or null before any were gathered.
    const std::vector<QVTimeSnap>* snaps() const { return _snaps.get(); }
    /// The old and the new current-time mark need drawing, the rest comes
    /// from the view-rect cache (sent on each frame change).
    void updateRectInPlayhead();

    // --- What a subclass supplies ------------------------------------------

    virtual KWTimeRange getDisplayRange();
    virtual KWTimeRange getActiveRange();
    /// The active range in the base.
    virtual KWTimeRange getTotalRange() { return getActiveRange(); }
    virtual CMTime getCurrentTime();
    virtual void setCurrentTime(const CMTime& time);
    virtual void setPlayRange(const KWTimeRange& range);
    /// An empty range in the base.
    virtual KWTimeRange getPlayRange();
    /// Nothing in the base.
    virtual void addPlayRangeToUndo(const KWString& undoName);
    /// NO in the base.
    virtual bool movePlayHeadWithPlayRange();
    virtual bool snapPlayHeadToMarkers() { return false; }
    /// Whether the view shows a current-time mark (YES in the base).
    virtual bool drawPlayHead() { return true; }
    /// The display duration over the control bounds' width (kCMTimeZero
    /// when the width is not positive).
    virtual CMTime getSecondsPerPixel();
    /// The control bounds' width over the display duration's seconds (0
    /// when the duration is not positive).
    virtual double getPixelsPerSecond();
    /// The canvas module's playback (not playing without one).
    virtual bool isPlaying();
    virtual void play();
    virtual void pause();
    /// Tells the canvas module that playback resuming after a scrub needs no
    /// preroll.
    virtual void setDidPreroll(bool didPreroll);
    /// The artwork, read on first use ("M_MiniTimeline_Playhead",
    /// "M_MiniTimeline_Marker-PlayRangeIn", "M_MiniTimeline_Marker-PlayRangeOut");
    /// null when the resources lack it.
    virtual const ui::Image* playheadImage() const;
    virtual const ui::Image* inPointImage() const;
    virtual const ui::Image* outPointImage() const;
    /// The core document of the time bar, or null (the one set, in the base).
    virtual QVDocument* currentQVDocument();
    /// Not owned: the document whose scene and notifications the bar follows.
    void setDocument(QVDocument* document) { _document = document; }
    /// Moving into a window takes the document of the window's controller;
    /// without one (or when it has none) the application's current document,
    /// unless a document was set and the window has no controller.
    void viewDidMoveToWindow() override;

    // --- Drawing -----------------------------------------------------------

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    virtual void drawBackground(ui::Painter& painter, const ui::Rect& rect);
    virtual void drawMidground(ui::Painter& painter, const ui::Rect& rect);
    virtual void drawForeground(ui::Painter& painter, const ui::Rect& rect);
    virtual void drawPlayhead(ui::Painter& painter, const ui::Rect& rect);
    virtual void drawPlayRangeHandles(ui::Painter& painter);
    virtual void drawCachedRange(ui::Painter& painter, const ui::Rect& rect);
    /// The bounds narrowed on each side by the in handle's width less 3
    /// points, at full height.
    virtual ui::Rect controlBounds() const;
    /// The in-point image's size with its right edge 3 points past the
    /// play-range start, at the control bounds' top, every edge on the
    /// nearest backing pixel.
    virtual ui::Rect playRangeBeginRect();
    /// The out-point image's size with its left edge 3 points before the
    /// play-range end, every edge on the nearest backing pixel.
    virtual ui::Rect playRangeEndRect();
    /// The current-time mark: 15 points wide over the control bounds'
    /// height, its middle on the backing-aligned x of the time (the dragged
    /// time while the mark is dragged): at 1x on a half point, floor(x +
    /// 1e-7) + 0.5; at 2x on a whole backing pixel.
    virtual ui::Rect playHeadRect();
    /// From the play-range start + 3 to its end − 3 over the control
    /// bounds' height, every edge on the nearest backing pixel.
    virtual ui::Rect playRangeRect();
    /// The horizontal place of a time: the control bounds' inset plus
    /// seconds × pixels per second.
    double xForTime(const CMTime& time);
    /// At a backing scale of 1, x on the middle of its pixel
    /// (floor(x + 1e-7) + 0.5); at other scales floored (after adding 1e-7)
    /// in the window's backing pixels. y is kept.
    ui::Point backingAlignedPoint(ui::Point p) const;

    // --- Events ------------------------------------------------------------

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// While scrubbing, Option starts and stops the audio scrub; Shift
    /// re-snaps the current-time mark where it is.
    void flagsChanged(const ui::Event& e) override;
    /// One step of a drag at a point of the bounds: the current time in
    /// mode 1, the play range in modes 2, 4 and 6; snap turns snapping on.
    void mouseAction(ui::Point location, bool snap, bool done);
    /// Matches value + delta against every snap target (sides: 0 the current
    /// time, 1 an in point, 2 an out point); a target nearer in time than
    /// `nearest` and within kSnapDistance points sets both answers.
    void checkSnapDelta(const CMTime& delta, const CMTime& value, int whichSide, CMTime& nearest,
                        CMTime& nearestDelta);
    /// Document notification flags passed on by the owner.
    virtual void notify(std::uint32_t flags);
    /// Posts the done flag when done, else the in-progress flag.
    virtual void postFrameChanged(bool done);
    /// With a snaps delegate: the current time, the play range's ends, the
    /// active range's ends and the cached ranges, then the delegate's
    /// targets, sorted by time with one target a time. Nothing without one.
    virtual void findSnaps();

    /// The frame start under an x of the bounds: the frame at or before
    /// x × seconds per pixel + half a frame.
    CMTime timeAtX(double x);
    /// The scene's frame duration (one thirtieth of a second without one).
    CMTime frameDuration();

protected:
    /// Sorts the snaps by time and keeps the first of each time.
    void sortAndUniqueSnaps();
    /// Shows a time as a frame count in the roving tip.
    void updateRovingTip(const CMTime& time);
    /// The last frame of a range (start + duration − one frame).
    CMTime lastFrame(const KWTimeRange& range);

    bool _scrubbing = false;
    bool _scrubbingAudio = false;
    bool _useViewRectCache = false;
    bool _viewRectCacheNeedsRedraw = true;
    bool _snapping = false;
    bool _wasPlaying = false;
    bool _livesInCanvas = false;
    QVDocument* _document = nullptr;
    /// The time stamp of the last drag event handled; negative before one.
    double _lastMouseDragTime = -1.0;
    ui::Point _currentLocation;
    ui::Point _startingLocation;
    ui::Rect _currentTimeRect;
    std::uint32_t _moving = kMovingNone;
    std::uint32_t _frameChangedDelta = 0x1;
    std::uint32_t _frameChangedDone = 0x2;
    /// Owned; null until snaps are gathered (shared only so that the snap
    /// type may stay incomplete here).
    std::shared_ptr<std::vector<QVTimeSnap>> _snaps;
    QVTimebarSnapsDelegate* _snapsDelegate = nullptr;
    QVCacheDisplayManager* _pCacheDisplayManager = nullptr;
    /// Not owned; see canvasModule().
    QVCanvasModule* _canvasModule = nullptr;
    /// The time being dragged to (the playhead's, or the one a range drag
    /// follows); invalid while nothing is dragged.
    CMTime _cachedCurrentTime = kCMTimeInvalid;
    /// The play range as it stood when a range drag began.
    KWTimeRange _startingRange;
    /// Read on first use by the accessors (a subclass may fill them first).
    mutable std::shared_ptr<ui::Image> _inPointImage;
    mutable std::shared_ptr<ui::Image> _outPointImage;
    mutable std::shared_ptr<ui::Image> _playheadImage;
};
