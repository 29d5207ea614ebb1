#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVTVRootDrag.h>
#include <Talvex/UI/QVTimelineBar.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <ui/Event.h>
#include <ui/Geometry.h>
#include <ui/Image.h>
#include <widgetry/WGCursor.h>

#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QVChannel;
class QVChannelFolder;
class QVChannelObjectRoot;
class QVObjectManipulator;
class QVScene;
class QVTimelineView;
struct QVTimeSnap;

namespace ui {
class Menu;
class Painter;
}

/// The cursors of a row's bar edges and bodies (names of the interface's
/// shared cursor set).
inline constexpr const char* kQVTimelineCursorBegin = JXCursorResizeLeadingEdge;
inline constexpr const char* kQVTimelineCursorEnd = JXCursorResizeTrailingEdge;
inline constexpr const char* kQVTimelineCursorSlip = JXCursorSlip;
inline constexpr const char* kQVTimelineCursorLoop = JXCursorAdjustLoop;
inline constexpr const char* kQVTimelineCursorRetime = JXCursorRetime;
inline constexpr const char* kQVTimelineCursorLeftRight = "resizeLeftRightCursor";
inline constexpr const char* kQVTimelineCursorOpenHand = "openHandCursor";
inline constexpr const char* kQVTimelineCursorUpDown = "resizeUpDownCursor";

/// The bar images of every colour, loaded once per process: for each colour
/// with images (0, 1, 3 and 5) the plain bars (tall, small, mini) and the
/// three pieces of a looped bar in each height, plus the group header. Each
/// list holds up to four states: normal, selected, inactive, selected and
/// inactive (missing images are left out).
class QV_EXPORT TimelineBarFacets {
public:
    /// The process-wide set (made on first use).
    static TimelineBarFacets& shared();

    using ImageList = std::vector<ui::Image>;
    /// The state images "<base><suffix>_Normal", "…_Selected_Normal",
    /// "…_Inactive", "…_Selected_Inactive" that exist.
    static ImageList imageArray(const std::string& base, const std::string& suffix);
    /// The image of a state in a list, or null beyond its end.
    static const ui::Image* imageAt(const ImageList& list, bool selected, bool active);

    /// Draws a bar, or one piece of a looped bar (first and last both: the
    /// whole bar; first: the first piece; neither: a middle piece; last: the
    /// last piece), into `rect` with the bar's alpha.
    void draw(ui::Painter& painter, const QVTimelineBar& bar, const ui::Rect& rect, bool first, bool last, bool mini,
              bool group, bool active) const;
    /// The image of a loop piece (0 first, 1 middle, 2 last) for a rectangle;
    /// narrow pieces fall back to the plain bar, and pieces under 2 points
    /// wide have none.
    const ui::Image* getLoopImage(const ui::Rect& rect, int colorIndex, int piece, bool mini, bool selected,
                                  bool active) const;

    /// The loop lists of a piece (0 first, 1 middle, 2 last; others are
    /// clamped) for a colour index (any, taken modulo the colour count).
    const ImageList& loopMini(int piece, int colorIndex) const;
    const ImageList& loopTall(int piece, int colorIndex) const;
    const ImageList& loopSmall(int piece, int colorIndex) const;

    ImageList clipTall[kQVTimelineBarColorCount];
    ImageList clipSmall[kQVTimelineBarColorCount];
    ImageList clipMini[kQVTimelineBarColorCount];
    ImageList loopSmallFirst[kQVTimelineBarColorCount];
    ImageList loopSmallMiddle[kQVTimelineBarColorCount];
    ImageList loopSmallLast[kQVTimelineBarColorCount];
    ImageList loopTallFirst[kQVTimelineBarColorCount];
    ImageList loopTallMiddle[kQVTimelineBarColorCount];
    ImageList loopTallLast[kQVTimelineBarColorCount];
    ImageList loopMiniFirst[kQVTimelineBarColorCount];
    ImageList loopMiniMiddle[kQVTimelineBarColorCount];
    ImageList loopMiniLast[kQVTimelineBarColorCount];
    ImageList group;

private:
    TimelineBarFacets();
};

/// One row of the timeline's track view: it turns the object shown on its
/// row (and, for a group, its visible children) into an ordered list of bars
/// with keyframe marks, locked stretches, media spans and the regions where
/// children overlap, and draws, hit-tests and snaps to them.
///
/// The list is built lazily: every entry point builds it first when the row
/// is not built; the view discards it with clearData when the scene changes.
/// The view is the row's only source of context. Main thread only.
class QV_EXPORT QVTimelineRow {
public:
    /// Stores the view (not owned) and the row index; no bars yet.
    QVTimelineRow(QVTimelineView* timeline, int row);
    virtual ~QVTimelineRow();
    QVTimelineRow(const QVTimelineRow&) = delete;
    QVTimelineRow& operator=(const QVTimelineRow&) = delete;

    QVTimelineView* timeline() const { return _timeline; }
    int row() const { return _row; }
    bool isBuilt() const { return _built; }
    /// The bars in drawing order (back to front), as last built.
    const std::vector<QVTimelineBar>& bars() const { return _bars; }
    /// The overlap regions sorted by start, or null when there are none.
    const std::vector<QVTimelineOverlap>* overlaps() const { return _overlaps.get(); }
    /// The last keyframe hit span, if any.
    const std::optional<KWTimeRange>& lastKeyframeMouse() const { return _lastKeyframeMouse; }

    // ---- Rows and bars ----

    /// Frees every bar and empties the overlap list; the row is then unbuilt.
    virtual void clearData();
    /// Forgets the last keyframe hit span.
    virtual void clearKeyframeSelection();
    /// The view's object root of this row, or null.
    virtual QVChannelObjectRoot* getRoot() const;
    /// Whether child bars sit below a group bar (yes here).
    virtual bool topped() const;
    /// Whether the row's background has the keyframe gutter.
    virtual bool showKeyframesGutter() const;
    /// Whether the view's window is the key window.
    virtual bool shouldDrawActive() const;
    /// The colour index of an object: 3 audio, 0 effects and behaviours, 1
    /// groups, 5 masks, 1 anything else.
    virtual int colorIndexOf(QVChannelObjectRoot* root) const;
    /// The media span of an object: from its time offset over its natural
    /// duration at its speed, in whole frames.
    KWTimeRange naturalMediaRange(QVChannelObjectRoot* root) const;
    /// The rectangle of a bar over the span (offset, duration).
    virtual ui::Rect barRectFrom(const QVTimelineBar& bar, const ui::Rect& rowRect, double pixelsPerSecond,
                                 CMTime offset, CMTime duration) const;
    /// The rectangle of a bar over its own span.
    ui::Rect barRectFrom(const QVTimelineBar& bar, const ui::Rect& rowRect, double pixelsPerSecond) const;
    /// (r.x, r.y − 4, r.width, r.height − 1): where a bar's markers sit.
    static ui::Rect markerRectFromBarRect(const ui::Rect& r);
    /// Builds the bar list (see the class comment); nothing without a root.
    virtual void buildout();
    /// Adds a root through its visible children (a group with some) or as
    /// itself; answers whether its children were shown. The keyframe vectors
    /// come both or neither.
    virtual bool addRoot(QVChannelObjectRoot* root, std::vector<QVTimelineBar>* bars,
                         std::vector<QVTimelineBar>* selectedBars, std::vector<QVTimelineBar>* ghostBars,
                         std::vector<QVTimelineBar>* keyframesBars, std::vector<QVTimelineBar>* selectedKeyframesBars,
                         std::vector<QVTimelineOverlap>* overlaps);
    /// Adds one object's bar (and its keyframe and ghost bars) without its
    /// children.
    virtual void addRootNoRecursion(QVChannelObjectRoot* root, std::vector<QVTimelineBar>* bars,
                                    std::vector<QVTimelineBar>* selectedBars, std::vector<QVTimelineBar>* ghostBars,
                                    std::vector<QVTimelineBar>* keyframesBars,
                                    std::vector<QVTimelineBar>* selectedKeyframesBars);
    /// Gathers the keyframe times of a folder's animated channels (and of the
    /// sub-folders that count with it) in scene time.
    virtual void getAllKeyframes(QVTimelineKeyframeMap& keyframes, QVChannelFolder* folder) const;
    static TimelineBarFacets& timelineBarFacets();

    // ---- Drawing ----

    /// The row's bars, overlaps, markers, disabled veil and selected range.
    virtual void drawRect(ui::Painter& painter, const ui::Rect& dirty);
    /// The track background, up to the scene's end.
    virtual void drawBackgroundAndGutters(ui::Painter& painter, const ui::Rect& dirty);
    virtual void drawBars(ui::Painter& painter, const std::vector<QVTimelineBar>& bars, const ui::Rect& clipRect,
                          const ui::Rect& rowRect);
    virtual void drawOverlaps(ui::Painter& painter, const std::vector<QVTimelineOverlap>& overlaps,
                              const ui::Rect& clipRect, const ui::Rect& rowRect);
    virtual void drawMarkers(ui::Painter& painter, const std::vector<QVTimelineBar>& bars, const ui::Rect& clipRect,
                             const ui::Rect& rowRect);
    virtual void drawSelectedRange(ui::Painter& painter, const ui::Rect& rowRect);
    /// The middle layer of a bar: its name, or its overlays' names. Rows of
    /// pictures and sound draw their thumbnails and waveforms here first.
    virtual void drawMidground(ui::Painter& painter, const QVTimelineBar& bar, const ui::Rect& clipRect,
                               const ui::Rect& barRect, double pixelsPerSecond, CMTime secondsPerPixel);
    /// One line of text in the bar, 5 points in from each side; nothing
    /// without a name.
    virtual void drawName(ui::Painter& painter, const std::optional<KWString>& name, const ui::Color& color,
                          const ui::Rect& barRect);
    /// A hook for objects that draw their own marks on their bar: the drawer
    /// a framework installed (setSequencedObjectDrawer), else nothing.
    virtual void drawKeyframesForSequencedObject(ui::Painter& painter, QVObjectManipulator* object,
                                                 const ui::Rect& barRect);
    using SequencedObjectDrawer =
        std::function<void(QVTimelineRow& row, ui::Painter& painter, QVObjectManipulator* object, const ui::Rect& barRect)>;
    /// What every row draws in drawKeyframesForSequencedObject (main thread).
    static void setSequencedObjectDrawer(SequencedObjectDrawer drawer);

    // ---- Hit testing, cursors and snaps ----

    /// The edge width of a bar rectangle w points wide: floor(w / 3) under
    /// 18 points, else 6.
    static double edgeWidth(double width);
    /// What a press at `location` hits, as a value of the view's moving-mode
    /// word (0 nothing); fills the roots to drag, whether the hit object is
    /// selected (−1) or not (0), the selection range and the drag range.
    virtual int checkMouseInBars(const ui::Event& event, ui::Point location,
                                 std::set<QVChannelObjectRoot*>& rootList, signed char* selected,
                                 KWTimeRange& selectRange, KWTimeRange& dragRange);
    /// A press in an overlap region: the region becomes both ranges, the drag
    /// range grown over every child touching it.
    virtual void checkMouseInOverlaps(CMTime mouseTime, KWTimeRange& selectRange, KWTimeRange& dragRange);
    /// A press on a keyframe strip: 0, or the keyframe move (0x4000) or
    /// squeeze (0x8000) mode.
    virtual int checkMouseForKeyframes(const ui::Event& event, const QVTimelineBar& bar, ui::Point location);
    /// Adds the root (with `includeRoot`, when it touches `matching` or there
    /// is no range) and searches its visible children; with `selectedOnly`
    /// only selected children, and nothing below unselected ones.
    virtual void findRootsFrom(QVChannelObjectRoot* root, const KWTimeRange* matching, bool includeRoot,
                               std::set<QVChannelObjectRoot*>& rootList, bool selectedOnly);
    /// Adds the root and its visible descendants whose extents hold the time.
    virtual void findRootsFrom(QVChannelObjectRoot* root, CMTime mouseTime,
                               std::set<QVChannelObjectRoot*>& rootList);
    /// Registers the row's cursor rectangles with the view.
    virtual void resetCursorRects();
    /// Appends the row's snap points: keyframes, bar and media ends, markers
    /// of unselected bars and overlap regions.
    virtual void findSnaps(std::vector<QVTimeSnap>& snaps, bool forceAllVisible);

    // ---- Context menus ----

    /// The menu of a right click at the location: the keyframes under it,
    /// the bar's object markers, the objects overlapping there, or the
    /// view's object menu (selecting the row's object first); null when no
    /// bar is under it.
    virtual std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& event, ui::Point location);
    /// The keyframes of the bar within 10.5 points of the location, each an
    /// item, then Show, Delete and Delete All; null when none is hit.
    virtual std::shared_ptr<ui::Menu> menuForEventKeyframes(const ui::Event& event, const QVTimelineBar& bar,
                                                            ui::Point location);
    /// The row's objects at the location's time, when it lies in an overlap
    /// region (possibly no item); null outside the regions.
    virtual std::shared_ptr<ui::Menu> menuForEventOverlaps(const ui::Event& event, ui::Point location);
    /// A double click on keyframes: the value pop-up for one, a menu of them
    /// for several.
    virtual void modifySelectedKeyframes(const ui::Event& event, ui::Point location);

    // ---- Merging ----

    /// Merges child bars into a bar list (see ::mergeBars) with the frame
    /// duration and scene of the view's document.
    void mergeBars(std::vector<QVTimelineBar>& bars, std::vector<QVTimelineOverlap>* overlaps,
                   std::vector<QVTimelineBar>& childBars) const;
    void checkBarsForOverlaps(const std::vector<QVTimelineBar>& first, const std::vector<QVTimelineBar>& second,
                              std::vector<QVTimelineOverlap>& overlaps, CMTime frameDuration) const;
    /// Recounts the regions: the number of unselected visible children over
    /// each, 0 where a selected child covers it.
    virtual void updateOverlapCounts(QVChannelObjectRoot* root, std::vector<QVTimelineOverlap>* overlaps) const;

protected:
    /// The front bar under the location that is neither a ghost nor locked
    /// there, with its rectangle; null when none.
    const QVTimelineBar* barForMenu(ui::Point location, ui::Rect* barRect);
    /// The keyframes of the bar hit at the location and the objects they
    /// belong to; false when no keyframe is hit.
    bool gatherMenuKeyframes(const QVTimelineBar& bar, ui::Point location, QVTimelineKeyframeTimes& keyframes,
                             std::set<QVChannelObjectRoot*>& roots);
    /// One item per keyframe: its label and shown value.
    void addKeyframeItems(ui::Menu& menu, const QVTimelineBar& bar, const QVTimelineKeyframeTimes& keyframes,
                          const ui::Event& event);
    /// Builds the bar list when it is not current.
    void ensureBuilt();
    /// Whether the view lets the object be slipped (no by default: nothing
    /// is slipped from this timeline yet).
    virtual bool isRootSlipable(QVChannelObjectRoot* root) const;
    /// Whether the object takes part in the running bar drag (none runs
    /// here yet).
    virtual bool isRootMoving(QVChannelObjectRoot* root) const;
    /// Whether a key of the channel (at its local time) is being dragged.
    virtual bool isKeyframeDragged(QVChannel* channel, const CMTime& localTime) const;
    /// Whether the view drags keyframes already.
    virtual bool isDraggingKeyframes() const;
    /// The object root of a scene object by identifier, or null.
    QVChannelObjectRoot* rootOfObject(std::uint32_t objectID) const;
    /// The scene of the view's document, or null.
    QVScene* scene() const;
    /// The scene's frame duration (1/30 s without a scene).
    CMTime frameDuration() const;

    QVTimelineView* _timeline;
    std::vector<QVTimelineBar> _bars;
    std::unique_ptr<std::vector<QVTimelineOverlap>> _overlaps;
    int _row;
    std::optional<KWTimeRange> _lastKeyframeMouse;
    bool _built = false;
};
