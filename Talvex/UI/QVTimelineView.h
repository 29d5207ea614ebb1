#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVTVRootDrag.h>
#include <Talvex/UI/QVTimingMarkersBase.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <ui/Color.h>
#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/Geometry.h>
#include <ui/TextStyle.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QVChannel;
class QVChannelBase;
class QVChannelFolder;
class QVChannelObjectRoot;
class QVDocument;
class QVDropTargetInfo;
class QVScene;
class QVSceneNode;
class QVTimeAxis;
class QVTimelineRow;
class QVTimelineMenuBox;
class QVTimelineKeyframesDragWrapper;
class QVTimelineViewTestAccess;
class QVTVRootDrag;
class QVViewRectCache;
class QVDropMenuView;

namespace rt {
class Pasteboard;
class RunLoopTimer;
struct Notification;
}

namespace ui {
class Menu;
class MenuItem;
class Painter;
}

/// The moving mode of the timeline view: one word for the whole pointer
/// gesture (zero: idle), also the answer of a row's hit test.
enum QVTimelineMoving : std::uint32_t {
    kQVTimelineMoveMarkerStart = 0x1,          ///< the start of a ranged object marker
    kQVTimelineMoveMarkerEnd = 0x2,            ///< the end of a ranged object marker
    kQVTimelineMoveMarker = 0x3,               ///< a whole object marker
    kQVTimelineMoveContent = 0x400,            ///< bit: the content moves inside the bar (slip)
    kQVTimelineMoveStart = 0x1000,             ///< bit: the start of a bar moves (trim start)
    kQVTimelineMoveEnd = 0x2000,               ///< bit: the end of a bar moves (trim end)
    kQVTimelineMoveBar = 0x3400,               ///< content, start and end: the whole bar moves
    kQVTimelineMoveKeyframes = 0x4000,         ///< dragging keyframes
    kQVTimelineSqueezeKeyframes = 0x8000,      ///< squeezing keyframes
    kQVTimelineBoxSelect = 0x10000,            ///< box selection
    kQVTimelineBoxSelectAdd = 0x20000,         ///< bit: the box adds to the selection
    kQVTimelineRangeSelect = 0x40000,          ///< drawing a new time range selection
    kQVTimelineGlobalRangeSelect = 0x80000,    ///< the ruler drags the global time range selection
    kQVTimelineMoveRangeStart = 0x100000,      ///< the start of the range selection
    kQVTimelineMoveRangeEnd = 0x200000,        ///< the end of the range selection
    kQVTimelineMoveRange = 0x300000,           ///< the whole range selection
    kQVTimelineRangeSelectAdd = 0x400000,      ///< adding rows to the range selection
    kQVTimelineReverseDelta = 0x800000,        ///< bit on a slip: the drag negates its delta
    kQVTimelineScale = 0x1000000,              ///< bit on an end drag: the objects are retimed
    kQVTimelineHandScroll = 0x2000000,         ///< space-bar hand scrolling
    kQVTimelineMoveLoop = 0x4000000,           ///< a loop handle
    kQVTimelineShortcutEndCondition = 0x8000000, ///< bit on an end drag: extended by looping
    kQVTimelineClickOnly = 0x80000000u,        ///< the press was consumed; nothing is dragged
};

/// Bits of a bar drag, and of its start and end sides.
inline constexpr std::uint32_t kQVTimelineBarDragBits = 0x3400;
inline constexpr std::uint32_t kQVTimelineStartSideBits = 0x1400;
inline constexpr std::uint32_t kQVTimelineEndSideBits = 0x2400;

/// Name of the notification that carries a change of the modifier keys to
/// every timeline; its user info holds, under "eventKey", the modifier flags
/// of the event in decimal.
QV_EXPORT extern const char* const QVTimelineViewFlagsChangedNotification;

/// A run of row indices.
struct QVTimelineRowRange {
    int location = 0;
    int length = 0;
    bool operator==(const QVTimelineRowRange&) const = default;
};

using QVTimelineRootSet = std::set<QVChannelObjectRoot*>;
using QVTimelineRangeSelectedMap = std::map<QVChannelObjectRoot*, bool>;

/// The track area of the timeline: every object root the view shows is one
/// row, drawn as bars along time with keyframes, markers, loops and
/// overlaps.
///
/// The view keeps the moving mode of the running pointer gesture, the row
/// objects (made on demand), the range-selection map and the time ↔ pixel
/// mapping: a time t lies at x = seconds(t) × getPixelsPerSecond; a point x
/// maps back to the frame at or before x × getSecondsPerPixel + half a frame;
/// edges that fall on pixels use floor(x + 0.5 + 1e-7) and one-point lines
/// are drawn at that value + 0.5.
///
/// The base class is a working but minimal timeline: one row covering the
/// view, no root, one pixel per second and one frame per pixel (the two base
/// answers are not each other's inverse; real timelines override both).
/// Subclasses say which rows exist, how wide a second is and how the view
/// scrolls through the hooks below.
///
/// As a drag destination it takes file names and the process's own paste
/// lists: the dropped items land at the time under the pointer (20 points
/// to its right), on the row's object, into the row's group, or after the
/// row's object in its group, with a drop bar showing where and a drop menu
/// offering composite, insert, overwrite and replace (or composite and
/// sequential timing for several files).
///
/// Main thread only.
class QV_EXPORT QVTimelineView : public QVTimingMarkersBase, public ui::DragDestination {
public:
    explicit QVTimelineView(const ui::Rect& frame = ui::Rect());
    ~QVTimelineView() override;

    // --- Menus -------------------------------------------------------------------------

    void setGutterMenu(std::shared_ptr<ui::Menu> gutterMenu, std::shared_ptr<ui::Menu> objectMenu,
                       std::shared_ptr<ui::Menu> objectBlendMenu);
    ui::Menu* getGutterMenu() const { return _gutterMenu.get(); }
    ui::Menu* getObjectMenu() const { return _objectMenu.get(); }
    ui::Menu* getObjectBlendMenu() const { return _objectBlendMenu.get(); }

    // --- Rows --------------------------------------------------------------------------

    /// The row object of an index, made with allocRow on a miss (a null
    /// answer is not kept, so the next call asks again).
    QVTimelineRow* getRow(unsigned row);
    /// A new row object for the index; subclasses return their own rows.
    virtual std::shared_ptr<QVTimelineRow> allocRow(unsigned row);
    /// Drops every row object.
    void clearRows();
    /// The rows rebuild their bars on next use; cursor rects, the picture and
    /// the view-rect cache are renewed.
    virtual void reloadData();
    /// Invalidates the view-rect cache and redraws.
    void forceDisplay();
    /// The scene's selection changed.
    virtual void updateSelection();

    // --- Hooks -------------------------------------------------------------------------

    virtual int numberOfRows() const;
    virtual QVTimelineRowRange rowsInRect(const ui::Rect& rect) const;
    virtual QVChannelObjectRoot* rootAtRow(int row) const;
    virtual ui::Rect rectOfRow(int row) const;
    /// The first row among rowsInRect of the bounds whose rect holds p, or -1.
    virtual int rowAtPoint(ui::Point p) const;
    /// The object root a child channel of a row's root is shown as, or null.
    virtual QVChannelObjectRoot* rootFilter(QVChannelBase* channel) const;
    /// The folder a child channel is searched further as, or null.
    virtual QVChannelFolder* folderFilter(QVChannelBase* channel) const;
    CMTime getSecondsPerPixel() const override;
    double getPixelsPerSecond() const override;
    /// The scene's time range, or null without a scene.
    virtual const KWTimeRange* getSceneRange() const;
    virtual KWTimeRange getPlayRange() const;
    virtual bool useMiniTimebars() const { return false; }
    virtual bool showName() const { return true; }
    virtual bool showImages() const { return false; }
    virtual bool showFilmstrip() const { return false; }
    virtual bool showKeyframes() const { return false; }
    virtual KWTimeRange* getTimeRangeSelection() const { return nullptr; }
    virtual void setTimeRangeSelection(const KWTimeRange& range);
    virtual void clearTimeRangeSelection() {}
    virtual void clearGlobalTimeRangeSelection() {}
    virtual double currentVerticalScroll() const { return 0; }
    virtual void verticalScrollBy(double points);
    virtual double verticalLineScroll() const { return 1.0; }
    virtual void horizontalOffset(const CMTime& offset);
    virtual void horizontalAutoscroll(double distance);
    virtual void setPreventCurrentTimeScrolling(bool prevent);
    /// Appends this view's snaps to the list.
    virtual void findCommonSnaps(QVTimeSnapList* snaps);
    virtual void updatePreviews() {}
    virtual void stopTimers() {}
    virtual void verticalZoomChanged() {}
    virtual void currentFrameChanged() {}
    /// The name shown on the drop bar, if any.
    virtual std::optional<std::string> getDropName() const { return std::nullopt; }
    virtual bool dropEditing() const { return true; }
    /// The drop record of a drop at a point of the view: the scene, visual
    /// media only (0x2), replacing allowed and splitting the target, the
    /// drop time kept (0xB2 in all). Views of other media change the media
    /// bits.
    virtual void createDropInfo(QVDropTargetInfo& info, ui::Point location);

    // --- Drops -------------------------------------------------------------------------

    /// File names and paste lists (none where dropEditing answers no).
    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo& info) override;
    bool prepareForDragOperation(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    void concludeDragOperation(const ui::DraggingInfo& info) override;
    /// The record of a drag position: the snapped time 20 points left of
    /// the pointer, the nodes of the target (on the row's object, or after
    /// it in its group), a drop by time of kind 1.
    void createDropInfo(QVDropTargetInfo& info, const ui::DraggingInfo& sender, bool doOn);
    /// The target rules: the row under the pointer (below the rows, the
    /// last one); a group's row receives the items itself.
    void setDropInfoNodes(QVDropTargetInfo& info, const ui::DraggingInfo& sender, bool doOn);
    /// The media bits of the record become "both" for the drop itself.
    static void prepDropInfoForPerformingDrop(QVDropTargetInfo& info, bool doOn);
    /// Takes the durations, the menu kind and the colour of a validated record.
    void updateDropData(rt::Pasteboard& board, const QVDropTargetInfo& info);
    /// Ends the drop bar and the snapped line (not while the menu is open).
    void clearDrop();
    /// The roots that follow the drop point in its group (all of a group
    /// dropped into), with the video linked to audio among them; whether any.
    bool getDropFollowingRoots(QVTimelineRootSet* roots) const;
    void dropMenuEntered();
    /// The drop bar takes the length of the highlighted timing choice.
    void dropMenuUpdated(bool sequential);
    void dropMenuUpdated(QVDropMenuView* item);
    void dropMenuExited();
    void dropMenuComposite();
    void dropMenuInsert();
    void dropMenuOverwrite();
    void dropMenuReplace();
    void dropComposite();
    void dropSequential();
    bool isDropping() const { return _dropping; }
    bool dropRangeValid() const { return _dropRangeValid; }
    bool dropMenuOn() const { return _dropMenuOn; }
    bool dropWithMenu() const { return _dropWithMenu; }
    bool dropWithMultiItemMenu() const { return _dropWithMultiItemMenu; }
    bool dropOnTargetOk() const { return _dropOnTargetOk; }
    bool dropAfterTargetOk() const { return _dropAfterTargetOk; }
    bool dropCanReplace() const { return _dropCanReplace; }
    bool dropCanOverwrite() const { return _dropCanOverwrite; }
    bool dropsOnLayer() const { return _dropOnLayer; }
    int dropRow() const { return _dropRow; }
    int dropItemCount() const { return _dropItemCount; }
    const CMTime& dropCompositeDuration() const { return _dropCompositeDuration; }
    const CMTime& dropSequentialDuration() const { return _dropSequentialDuration; }
    const QVDropTargetInfo* dropOnTargetInfo() const { return _dropOnTargetInfo.get(); }
    const QVDropTargetInfo* dropAfterTargetInfo() const { return _dropAfterTargetInfo.get(); }

    // --- Accessors ---------------------------------------------------------------------

    /// The ruler above the view (not owned).
    void setTimeAxis(QVTimeAxis* axis) { _timeAxis = axis; }
    QVTimeAxis* timeAxis() const { return _timeAxis; }
    bool showTimeAxis() const { return _showTimeAxis != 0; }
    void setShowTimeAxis(bool show) { _showTimeAxis = show ? 1 : 0; }
    const KWTimeRange& getDropRange() const { return _dropRange; }
    int getDropColor() const { return _dropColor; }
    bool droppingOnLayer(int row) const { return _dropping && _dropOnLayer && row == _dropRow; }
    /// Stores the snapped state and redraws.
    virtual void setSnapped(bool snapped, const CMTime& time);
    /// Yes (with the time) while a snap is shown.
    bool isSnappedAtTime(CMTime* time) const;
    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return true; }
    QVTimelineRangeSelectedMap* rangeSelected() const { return _rangeSelected.get(); }
    const ui::Color& overlapOutlineColor() const { return _overlapOutlineColor; }
    const ui::Color& overlapFillColor() const { return _overlapFillColor; }
    const ui::TextAttributes& barTextAttributes() const { return _barTextAttributes; }
    const ui::TextAttributes& selectedBarTextAttributes() const { return _selectedBarTextAttributes; }
    std::uint32_t moving() const { return _moving; }
    int startingRow() const { return _startingRow; }
    int currentRow() const { return _currentRow; }
    int finishedRow() const { return _finishedRow; }
    bool slipping() const { return _slipping != 0; }
    bool shortcutting() const { return _shortcutting != 0; }
    bool spaceArmed() const { return _space; }
    const KWTimeRange& getStartRange() const { return _startRange; }
    const ui::Rect& selectionRect() const { return _selectionRect; }
    bool usesViewRectCache() const { return _useViewRectCache; }
    void setUsesViewRectCache(bool on) { _useViewRectCache = on; }
    bool viewRectCacheNeedsRedraw() const { return _viewRectCacheNeedsRedraw; }
    /// Turns the view-rect cache off and marks it stale.
    void invalidateViewRectCache();
    QVViewRectCache* viewRectCache() const { return _viewRectCache.get(); }
    bool allowsBoxSelect() const { return _allowBoxSelect; }
    void setAllowsBoxSelect(bool on) { _allowBoxSelect = on; }
    bool allowsRangeSelect() const { return _allowRangeSelect; }
    void setAllowsRangeSelect(bool on) { _allowRangeSelect = on; }

    // --- Time ↔ pixels -----------------------------------------------------------------

    /// seconds(t) × getPixelsPerSecond.
    double xForTime(const CMTime& t) const;
    /// The frame at or before x × getSecondsPerPixel + half a frame.
    CMTime timeForX(double x) const;
    /// floor(v + 0.5 + 1e-7): where an edge falls on the pixel grid.
    static double pixelEdge(double v);
    /// pixelEdge(v) + 0.5: where a one-point line is drawn.
    static double pixelLine(double v) { return pixelEdge(v) + 0.5; }

    // --- Range selection ---------------------------------------------------------------

    /// The root's entry of the range-selection map, made (from its nearest
    /// ancestor with an entry) when missing; the map must exist.
    bool& getRangeSelectedIterator(QVChannelObjectRoot* root);
    /// The entry of the nearest ancestor object root that has one; no when none.
    bool isParentRangeSelected(QVChannelObjectRoot* root) const;
    /// Whether any ancestor of the channel that is an object root is in the set.
    static bool isParentRangeSelected(const QVChannelBase* channel, const QVTimelineRootSet& roots);
    bool isRootRangeSelected(QVChannelObjectRoot* root);
    /// The rect of the time range selection within a row rect.
    ui::Rect rangeSelectRectFor(const ui::Rect& rowRect, double pixelsPerSecond) const;
    /// The ruler is dragging (finished: has dragged) the global range selection.
    void globalTimeRangeSelectionDone(bool finished);
    void timeRangeSelectionUpdated();

    // --- Display range -----------------------------------------------------------------

    void timeDisplayRangeModified() override;

    // --- Events ------------------------------------------------------------------------

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;
    void mouseMoved(const ui::Event& e) override;
    void scrollWheel(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;
    void flagsChanged(const ui::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    bool resignFirstResponder() override;
    bool respondsToCommand(const std::string& name) const override;
    bool perform(const std::string& name, void* sender) override;
    /// Undo is the next responders' (and off while a gesture runs).
    bool validate(const std::string& name, ui::MenuItem* item) override;
    void resetCursorRects() override;

    /// One drag step.
    virtual void qv_mouseDragged(const ui::Event& e);
    /// A key-down of the space character arms hand scrolling (yes).
    bool customKeyEquivalent(const ui::Event& e);
    /// Handles the modifier flags carried by the notification.
    void timelineViewFlagsChanged(const rt::Notification& notification);
    /// Moves the selected objects by the time.
    virtual void nudgeBy(const CMTime& delta);
    /// Sends the command to the first responder after the view that answers it.
    bool performSelectorOnFirstResponder(const std::string& command, void* sender);
    /// That responder: along the next responders, else along the window's chain.
    ui::Responder* responderBehind(const std::string& command) const;
    /// The module's snapping setting exclusive-or the view's own toggle.
    virtual bool isSnapping() const;
    void setSnapping(bool snapping);
    /// Rebuilds the snap list: the current time, time zero, the subclass's.
    void findSnaps();
    /// Asks every visible row to append its snaps.
    void findSnaps(QVTimeSnapList* snaps, bool forceAllVisible);
    void verticalAutoscroll(double distance);
    void verticalAutoscrollUpdate();
    double verticalAutoscrollAmount() const { return _verticalAutoscrollAmount; }
    bool verticalAutoscrollPending() const { return static_cast<bool>(_verticalAutoscrollTimer); }
    void updateDragTip(const ui::Event& e);
    /// A press on a row hit an object marker.
    void setDragMarker(QVChannelObjectRoot* root, const ui::Rect& barRect);

    // --- Markers dragged out of the view -------------------------------------------------

    /// The pasteboard type of a marker's drag out of a timeline (nothing
    /// else is on its board; only the timeline it came from answers it).
    static constexpr const char* kMarkerDragType = "QVTimelineMarkerDragType";
    /// Move and delete to the application's own views, nothing to others.
    ui::DragOperation draggingSourceOperationMaskForLocal(bool local) const
    {
        return local ? ui::kDragOperationMove | ui::kDragOperationDelete : ui::kDragOperationNone;
    }
    bool ignoreModifierKeysWhileDragging() const { return true; }
    /// A marker dragged off its bar's strip leaves the view as a drag of
    /// its picture (from the step's event and the pointer in the view).
    void startMarkerDragOut(const ui::Event* e, ui::Point location);
    /// The drag of the marker ended with the pointer at `windowPoint` of the
    /// window and `operation` performed: let go over its bar it takes the
    /// frame under its picture, anywhere else it stays deleted. The gesture
    /// ends; nothing happens without a document.
    void draggedImageEndedAt(ui::Point windowPoint, ui::DragOperation operation);
    /// The drag of a marker out of the view while it runs, else null.
    ui::DragSession* markerDragSession() const { return _markerDragSession.get(); }

    // --- Context menus and the keyframe clipboard --------------------------------------

    using QVTimingMarkersBase::menuForEvent;
    /// The menu of a right click: the row's (keyframes, marker, overlapping
    /// objects, the object menu), else the gutter menu after the selection
    /// is cleared.
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e);
    /// Keeps a box that an item of the menu being made carries (until the
    /// next menu is made).
    void keepMenuBox(std::shared_ptr<QVTimelineMenuBox> box);
    /// Shows the menu at the event in the view's window.
    void presentMenu(const std::shared_ptr<ui::Menu>& menu, const ui::Event& e);
    /// The last menu shown.
    const std::shared_ptr<ui::Menu>& lastContextMenu() const { return _lastContextMenu; }
    /// Edits one keyframe's value in the value pop-up (one undo step).
    void modifyKeyframe(const QVTimelineKeyframesDragWrapper* box);
    void menuKeyframeSelected(ui::MenuItem* item);
    void menuKeyframeShow(ui::MenuItem* item);
    void menuKeyframeDelete(ui::MenuItem* item);
    void menuKeyframeDeleteAll(ui::MenuItem* item);
    void menuObjectSelected(ui::MenuItem* item);
    void menuAddInfoDelete(ui::MenuItem* item);
    void menuNextPrevious(ui::MenuItem* item);
    /// Removes the keyframes (the caller opens the undo capture).
    static void deleteKeyframes(const QVTimelineKeyframeTimes* keyframes);
    /// Puts the keyframes on the general pasteboard: one entry per channel,
    /// a clone holding only the copied (enabled) keyframes.
    static void copyKeyframes(const QVTimelineKeyframeTimes* keyframes, QVDocument* document);
    /// Pastes the copied keyframes onto the same channels of every selected
    /// element, at the playhead.
    static void pasteKeyframes(void* unused, QVDocument* document);

    // --- The keyframe selection ---------------------------------------------------------

    const QVTimelineKeyframeTimes* draggingKeyframes() const { return &_draggingKeyframes; }
    /// A click on keyframes (those under it in `underClick`, which is
    /// emptied): Shift adds them, Command toggles them, a plain click on a
    /// selected one keeps the selection and adds the rest, any other click
    /// selects just them.
    void updateDraggingKeyframes(QVTimelineKeyframeTimes* underClick, const ui::Event& e);
    /// Whether the channel's keyframe at the local time is selected.
    bool isKeyframeSelected(const QVChannel* channel, const CMTime& localTime) const;
    void clearDraggingKeyframes();
    /// The keyframes of a folder's channels (not of nested objects but
    /// style roots) with their times in the timeline, within the range when
    /// given, without the channels retiming leaves out when `retiming`.
    void getAllKeyframes(QVTimelineKeyframeTimes* keyframes, QVChannelFolder* folder, const KWTimeRange* range,
                         bool retiming) const;
    /// The shown channels under a folder that hold at least one keyframe,
    /// walked as `getAllKeyframes` walks them but into every folder it
    /// would search, including those retiming leaves alone.
    static void getAllChannelsWithKeyframes(std::vector<QVChannel*>* channels, QVChannelFolder* folder);
    /// The user's wheel multiplier, read once per process (not above zero: 1).
    static double scrollWheelMultiplier();
    /// Applies the wheel events gathered since the first of a burst, once.
    void flushScrollWheel();

    // --- Gestures handed to the drags -------------------------------------------------

    virtual void initializeDraggingRoots(const QVTimelineRootSet& roots, const KWTimeRange* selectRange, bool recurse,
                                         bool doLinked, bool useRangeForLinked, bool retimeEffectsAndBehaviors);
    virtual void dragRoots(ui::Point location, std::uint32_t flags);
    virtual void dragLoopBarrier(ui::Point location, std::uint32_t flags);
    virtual void dragKeyframes(ui::Point location, std::uint32_t flags);
    virtual void dragSqueezeKeyframes(ui::Point location, std::uint32_t flags);
    virtual void dragMarker(const ui::Event* e, ui::Point location, std::uint32_t flags);
    virtual void moveRoots(const CMTime& delta, std::uint32_t flags);

    // --- The drag set ------------------------------------------------------------------

    /// Adds one folder (with, as asked, its linked objects and children).
    void addFolderToDraggingRoots(QVChannelFolder* folder, const KWTimeRange* range, bool recurse, bool doLinked,
                                  bool useRangeForLinked, bool retimeEffectsAndBehaviors);
    /// Whether the root takes part in the running drag.
    bool isRootMoving(const QVChannelObjectRoot* root) const;
    /// Whether the root's object can slip (an image element or audio track).
    static bool isRootSlipable(const QVChannelObjectRoot* root);
    /// The largest allowed delta for the mode (see the move rules in the
    /// source). Changes nothing.
    CMTime validMove(std::uint32_t mode, const CMTime& delta, const KWTimeRange* mediaRange,
                     const KWTimeRange* timeExtent, const CMTime& loopOffset, std::uint32_t durationFlags,
                     const KWTimeRange* sceneRange) const;
    /// validMove with the frame duration given.
    static CMTime validMove(std::uint32_t mode, const CMTime& delta, const KWTimeRange& mediaRange,
                            const KWTimeRange& timeExtent, const CMTime& loopOffset, std::uint32_t durationFlags,
                            const KWTimeRange& sceneRange, const CMTime& frameDuration);
    /// Clears the time-independent flags that the drag no longer needs.
    void resetIndependentFlag();
    /// The records of the running drag, by object identifier.
    const std::map<unsigned, std::shared_ptr<QVTVRootDrag>>& draggingRoots() const { return _draggingRoots; }
    /// Whether the running gesture has opened its undo capture.
    bool captureOpen() const { return _captureOpen; }
    double lastTimeScale() const { return _timeScale; }
    const CMTime& lastLoopDuration() const { return _loopDuration; }
    /// The drag tip's text for the drop range.
    std::string dragTipText() const;
    /// A whole bar drag at once, as a press, a drag by `delta` and a release
    /// would make it: the drag set of the roots for the mode (bits of 0x3400,
    /// 0x1000000), one step and the release, in one undo step under the
    /// gesture's name. For scripts and the command line.
    void dragRootsBy(const QVTimelineRootSet& roots, std::uint32_t mode, const CMTime& delta);

    /// Yes when the folder (or, checked, its linked partners) holds a locked
    /// object: an edit of it is refused.
    static bool anyRootsLocked(QVChannelFolder* folder, bool checkLinked, bool ignoreBehaviorsAndEffects);
    static bool anyRootsInSetLocked(const QVTimelineRootSet& roots, bool ignoreBehaviorsAndEffects);
    /// Replaces linked audio tracks of `audio` by the objects they are linked with.
    static void getLinkedVideo(QVTimelineRootSet* video, QVTimelineRootSet* audio);

    // --- Range editing -----------------------------------------------------------------

    /// One pair per object visited by a range edit: the part before the
    /// time and the part from it (either may be null).
    using SplitResults = std::vector<std::pair<QVChannelObjectRoot*, QVChannelObjectRoot*>>;

    static void splitRoots(QVTimelineRootSet* roots, const CMTime& t, SplitResults* results, bool splitLinked,
                           const QVTimelineRootSet* onlyLinkedIn, QVDocument* document);
    static void deleteTimeRange(const KWTimeRange& range, QVTimelineRootSet* roots, SplitResults* results,
                                bool deleteLinked, const QVTimelineRootSet* onlyLinkedIn, QVDocument* document);
    static void shiftSecond(const SplitResults& results, const CMTime& delta, const CMTime* frameDuration);
    static void insertNewRoots(const SplitResults& results);
    static void recomputeTimeRanges(const SplitResults& results);
    /// The commands: each one undo step on the document. Insert time and
    /// split answer false (and change nothing) when locked objects refuse.
    static bool editingInsertRange(const KWTimeRange& range, QVTimelineRootSet* roots, bool insertInLinked,
                                   const QVTimelineRootSet* onlyLinkedIn, QVDocument* document);
    static void editingDeleteRange(const KWTimeRange& range, QVTimelineRootSet* roots, bool deleteLinked,
                                   const QVTimelineRootSet* onlyLinkedIn, QVDocument* document);
    static void editingRippleDeleteRange(const KWTimeRange& range, QVTimelineRootSet* roots, bool deleteLinked,
                                         const QVTimelineRootSet* onlyLinkedIn, SplitResults* splitList,
                                         QVDocument* document);
    static bool editingSplitAt(const CMTime& t, QVTimelineRootSet* roots, bool splitLinked,
                               const QVTimelineRootSet* onlyLinkedIn, QVDocument* document);
    /// Puts the parts of the objects inside the range (each copied, trimmed
    /// with the objects inside it to the range) on the general pasteboard;
    /// objects inside another of the set come with it. Changes nothing.
    static void editingCopyRange(const KWTimeRange& range, const QVTimelineRootSet* roots, bool copyLinked,
                                 const QVTimelineRootSet* onlyLinkedIn, QVDocument* document);

    // --- Selection ---------------------------------------------------------------------

    virtual void clearSelection();
    virtual void selectRoot(QVChannelObjectRoot* root, bool addToCurrent);
    virtual bool isRootSelected(QVChannelObjectRoot* root) const;
    /// Every root found through rootFilter (and folderFilter) below the
    /// folder (null: the scene's root-object folder) that is selected.
    virtual void getSelectedRoots(QVChannelFolder* folder, QVTimelineRootSet* roots) const;
    virtual void getAllRoots(QVChannelFolder* folder, QVTimelineRootSet* roots) const;
    virtual bool isAnyRootSelected(QVChannelFolder* folder) const;
    /// The document posts the selection-changed flag.
    virtual void notifyOthersOfSelectionChange();

    void dragBoxSelect(const ui::Event& e, bool finished);
    void dragRangeSelect(const ui::Event& e, bool finished);
    void moveRangeSelect(const ui::Event& e, bool finished);
    void addToSelection(const ui::Event& e, bool finished);
    /// Inserts the root when its extent touches the range (both ends
    /// included), then its child roots the same way.
    void addRoot(QVChannelObjectRoot* root, const KWTimeRange* range, QVTimelineRootSet* roots) const;
    void rangeSelectAll();
    void getRangeSelectedRoots(QVTimelineRootSet* roots) const;
    bool getRoots(QVTimelineRootSet* roots, QVSceneNode* parent, QVSceneNode* after) const;
    void getSiblingRoots(QVTimelineRootSet* roots, QVSceneNode* parent) const;
    /// The rectangle between the press and the current point (at least one
    /// point each way).
    ui::Rect gestureRect() const;

    // --- Drawing -----------------------------------------------------------------------

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// The background (cached or not) and the foreground of draw.
    void drawLayers(ui::Painter& painter, const ui::Rect& dirty);
    virtual void drawBackground(ui::Painter& painter, const ui::Rect& rect);
    virtual void drawForeground(ui::Painter& painter, const ui::Rect& rect);
    virtual void drawRowBackgroundAndGutters(ui::Painter& painter, int row, const ui::Rect& rect);
    virtual void drawRow(ui::Painter& painter, int row, const ui::Rect& rect);
    virtual void drawMarkersAndSnaps(ui::Painter& painter, const ui::Rect& rect);
    virtual void drawPlayRange(ui::Painter& painter, const ui::Rect& rect);
    virtual void drawBoxSelect(ui::Painter& painter, const ui::Rect& rect);
    virtual void drawDropBar(ui::Painter& painter, const ui::Rect& rect);
    /// The stippled lines of the ruler's labelled major steps, up to xEnd.
    virtual void drawTickLines(ui::Painter& painter, const ui::Rect& rect, double xEnd);

protected:
    friend class QVTimelineViewTestAccess;

    /// Option without command; option and shift without command.
    void updateModifierStates(ui::ModifierFlags flags);
    /// A press on a row of the time range selection (Shift adds rows,
    /// Command toggles the row, a press on the range moves it or an edge).
    void pressInRangeSelection(const ui::Event& e);
    /// The release of a running gesture.
    void finishGesture(const ui::Event& e);
    /// Brings the window's inspector forward showing the root's object.
    void showInInspector(QVChannelObjectRoot* root);
    /// Replaces the selection by the roots (the selection rule).
    void replaceSelection(const QVTimelineRootSet& roots);
    /// The selection and snapping effects of a press on a bar; false when
    /// the press is dropped.
    bool applyBarRules(const ui::Event& e, const QVTimelineRootSet& hit, bool selected, const KWTimeRange& selectRange);
    /// Drops the view's cursor rects and, unless a gesture holds them off,
    /// adds them again.
    void rebuildCursorRects();
    /// The scene of the current document, or null.
    QVScene* currentScene() const;
    /// Whether the view's window shows a sheet (drops are refused then).
    bool windowHasSheet() const;
    /// Performs the pending drop of the drop menu with the record of the
    /// chosen target (the after-target first), inside the action's frame.
    void performDropMenuChoice(bool replace, bool sequential, int around);
    /// The timeline module's snapping setting (off in the base).
    virtual bool moduleSnapping() const { return false; }

    std::shared_ptr<ui::Menu> _gutterMenu;
    std::shared_ptr<ui::Menu> _objectMenu;
    std::shared_ptr<ui::Menu> _objectBlendMenu;
    ui::TextAttributes _barTextAttributes;
    ui::TextAttributes _selectedBarTextAttributes;
    ui::Color _overlapOutlineColor;
    ui::Color _overlapFillColor;
    std::map<unsigned, std::shared_ptr<QVTimelineRow>> _rows;
    std::map<unsigned, std::shared_ptr<QVTVRootDrag>> _draggingRoots;
    QVChannelObjectRoot* _draggingMarkerRoot = nullptr;
    ui::Rect _draggingMarkerRect;
    std::unique_ptr<ui::DragSession> _markerDragSession;
    /// Where the pointer holds the dragged marker's picture (from its top left).
    ui::Point _markerDragHotSpot;
    /// The keyframe selection: each selected keyframe with its time in the
    /// timeline (its object's offset plus its local time) when last refreshed.
    QVTimelineKeyframeTimes _draggingKeyframes;
    std::unique_ptr<QVTimelineRootSet> _selected;
    std::unique_ptr<QVTimelineRangeSelectedMap> _rangeSelected;
    std::unique_ptr<QVTimelineRangeSelectedMap> _startingRangeSelected;
    std::unique_ptr<KWTimeRange> _startingRangeSelect;
    std::unique_ptr<QVViewRectCache> _viewRectCache;
    std::optional<ui::Event> _lastEvent;
    std::shared_ptr<rt::RunLoopTimer> _verticalAutoscrollTimer;
    double _verticalAutoscrollAmount = 0;
    KWTimeRange _startRange;
    KWTimeRange _dropRange;
    int _dropRow = -1;
    int _dropColor = 0;
    CMTime _dropCompositeDuration = kCMTimeZero;
    CMTime _dropSequentialDuration = kCMTimeZero;
    int _dropItemCount = 0;
    bool _dropping : 1 = false;
    bool _dropRangeValid : 1 = false;
    bool _dropMenuOn : 1 = false;
    bool _dropOnLayer : 1 = false;
    bool _dropWithMenu : 1 = false;
    bool _dropWithMultiItemMenu : 1 = false;
    bool _dropOnTargetOk : 1 = false;
    bool _dropAfterTargetOk : 1 = false;
    bool _dropCanReplace : 1 = false;
    bool _dropCanOverwrite : 1 = false;
    std::shared_ptr<QVDropTargetInfo> _dropOnTargetInfo;
    std::shared_ptr<QVDropTargetInfo> _dropAfterTargetInfo;
    ui::Rect _currentTimeRect;
    ui::Rect _selectionRect;
    ui::Point _startingLocation;
    ui::Point _currentLocation;
    ui::Point _lastLocation;
    ui::Point _lastWindowLocation;
    int _startingRow = -1;
    int _currentRow = -1;
    int _finishedRow = -1;
    std::uint32_t _moving = 0;
    char _slipping = 0;
    char _shortcutting = 0;
    bool _useViewRectCache : 1 = false;
    bool _viewRectCacheNeedsRedraw : 1 = true;
    bool _allowBoxSelect : 1 = true;
    bool _allowRangeSelect : 1 = true;
    bool _space : 1 = false;
    double _timeScale = 1.0;
    CMTime _loopDuration = kCMTimeZero;
    QVTimeAxis* _timeAxis = nullptr;
    char _showTimeAxis = 0;
    char _isSnapped = 0;
    CMTime _snappedTime = kCMTimeZero;
    /// The undo capture of the running gesture is open (from its first real move).
    bool _captureOpen = false;
    /// The undo name the running gesture captures under.
    std::string _captureName;

    /// Opens the gesture's capture on the scene when not yet open.
    void openGestureCapture();
    /// Ends the gesture's capture when open.
    void closeGestureCapture();

    /// Registers the menu items' commands.
    void installMenuCommands();
    /// The window document posts "keyframes changed".
    void postKeyframesChanged();

private:
    std::vector<std::shared_ptr<QVTimelineMenuBox>> _menuBoxes;
    std::shared_ptr<ui::Menu> _lastContextMenu;
    std::uint64_t _flagsObserver = 0;
    /// Off while a gesture runs.
    bool _cursorRectsEnabled = true;
    /// Lets work posted for later find out whether the view still lives.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    /// Wheel events of the running burst (the first is the one delivered).
    std::vector<ui::Event> _pendingWheel;
    bool _wheelFlushPosted = false;
};
