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

class QVDocument;
class QVFrameSet;
struct QVTimeSnap;

/// Supplies further snap targets to a time bar when it gathers its snaps.
class QV_EXPORT QVTimebarSnapsDelegate {
public:
    virtual ~QVTimebarSnapsDelegate() = default;
    virtual void findSnaps(std::vector<QVTimeSnap>& snaps, bool forceAllVisible) = 0;
};

/// The base time bar of the time ruler and of the other time bars: the
/// drawing frame (background, midground, foreground, then the current-time
/// mark, through a view-rect cache when that is on), the play-range handle
/// places, and the mouse: a press scrubs the current time to the frame under
/// the pointer, following the drag, and posts the frame-changed flags.
///
/// A subclass supplies the time and the ranges (the base's own answers say
/// "must be implemented by a subclass" and give zero values) and the scale.
///
/// As a display of the canvas's cache display manager it marks the frames
/// the RAM cache holds with a band along its bottom.
class QV_EXPORT QVTimebarViewBase : public ui::View, public QVCacheDisplay {
public:
    /// Drag modes of `_moving`.
    enum Moving : std::uint32_t {
        kMovingNone = 0,
        kMovingCurrentTime = 1,
        kMovingPlayRangeIn = 2,
        kMovingPlayRangeOut = 4,
        kMovingPlayRange = 6,
    };
    /// The gap between a play-range handle's image and its time, in points.
    static constexpr double kHandleOverlap = 3.0;
    /// The current-time mark's width without an image of its own.
    static constexpr double kPlayheadWidth = 11.0;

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
    QVCacheDisplayManager* cacheDisplayManager() const { return _cacheDisplayManager; }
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

    // --- What a subclass supplies ------------------------------------------

    virtual KWTimeRange getDisplayRange();
    virtual KWTimeRange getActiveRange();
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
    virtual CMTime getSecondsPerPixel();
    virtual double getPixelsPerSecond();
    virtual bool isPlaying() { return false; }
    virtual void play() {}
    virtual void pause() {}
    virtual const ui::Image* inPointImage() const { return _inPointImage.get(); }
    virtual const ui::Image* outPointImage() const { return _outPointImage.get(); }
    /// The core document of the time bar, or null.
    virtual QVDocument* currentQVDocument();

    // --- Drawing -----------------------------------------------------------

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    virtual void drawBackground(ui::Painter& painter, const ui::Rect& rect);
    virtual void drawMidground(ui::Painter& painter, const ui::Rect& rect);
    virtual void drawForeground(ui::Painter& painter, const ui::Rect& rect);
    virtual void drawPlayhead(ui::Painter& painter, const ui::Rect& rect);
    virtual void drawPlayRangeHandles(ui::Painter& painter);
    virtual void drawCachedRange(ui::Painter& painter, const ui::Rect& rect);
    /// The bounds inset by 0 horizontally and 5 points vertically.
    virtual ui::Rect controlBounds() const;
    /// The in-point image's size with its right edge 3 points past the
    /// play-range start, at the control bounds' top.
    virtual ui::Rect playRangeBeginRect();
    /// The out-point image's size with its left edge 3 points before the
    /// play-range end.
    virtual ui::Rect playRangeEndRect();
    /// The rect of the current-time mark.
    virtual ui::Rect playHeadRect();

    // --- Events ------------------------------------------------------------

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// Document notification flags passed on by the owner.
    virtual void notify(std::uint32_t flags);
    /// Posts the done flag when done, else the in-progress flag.
    virtual void postFrameChanged(bool done);
    /// Rebuilds the snap list when a snaps delegate is set.
    virtual void findSnaps();

    /// The frame start under an x of the bounds: the frame at or before
    /// x × seconds per pixel + half a frame.
    CMTime timeAtX(double x);
    /// The scene's frame duration (one thirtieth of a second without one).
    CMTime frameDuration();

protected:
    /// Applies one step of the base's drag at a point of the bounds.
    virtual void dragStep(ui::Point location, bool done);

    bool _scrubbing = false;
    bool _scrubbingAudio = false;
    bool _useViewRectCache = false;
    bool _viewRectCacheNeedsRedraw = true;
    bool _snapping = false;
    bool _wasPlaying = false;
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
    QVCacheDisplayManager* _cacheDisplayManager = nullptr;
    CMTime _draggingTime = kCMTimeInvalid;
    KWTimeRange _startingPlayRange;
    std::shared_ptr<ui::Image> _inPointImage;
    std::shared_ptr<ui::Image> _outPointImage;
    std::shared_ptr<ui::Image> _playheadImage;
};
