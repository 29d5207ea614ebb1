#pragma once

#include <splinery/QVCurveEditorInterfaces.h>
#include <splinery/QVCurveSelectionList.h>
#include <splinery/SplineryExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <ui/Color.h>
#include <ui/Geometry.h>
#include <ui/View.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QVChannel;
class QVCurveEditorAppDelegate;
class QVCurveEditorCtrlBase;

namespace ui {
class Menu;
class Painter;
struct Event;
}

/// The visible part of the curve world: x, the left edge in seconds of scene
/// time; top, the highest value shown; width in seconds and height in value
/// units. A volume with a width or height that is not positive is none.
struct SP_EXPORT QVCurveViewVolume {
    double x = 0;
    double top = 1;
    double width = 1;
    double height = 1;
    bool isValid() const;
    bool operator==(const QVCurveViewVolume&) const = default;
};

/// The curve view: the curves of its channels over time, sampled from the
/// channel library (the curve alone, and the processed curve where curve
/// processing such as a behaviour changes it), their keypoints and, for the
/// selected Bézier keys, their tangent handles; the current time, markers
/// (drawMarkers, a subclass hook), a rubber band and the edit box round the
/// selection. Presses select keypoints (Shift adds or removes) and drag
/// them, one undo request per gesture; empty space starts a rubber band.
///
/// World to view: x_view = (seconds − volume.x) × width / volume.width,
/// y_view = (volume.top − value) × height / volume.height (flipped view).
class SP_EXPORT QVCurveEditorViewBase : public ui::View, public QVCurveEditorView {
public:
    explicit QVCurveEditorViewBase(const ui::Rect& frame = ui::Rect());
    ~QVCurveEditorViewBase() override;

    void setController(QVCurveEditorCtrlBase* controller) { _controller = controller; }
    QVCurveEditorCtrlBase* controller() const { return _controller; }
    QVCurveEditorAppDelegate* appDelegate() const;

    // --- Channels ----------------------------------------------------------------------------
    void setChannels(std::vector<QVChannel*> channels);
    const std::vector<QVChannel*>& channels() const { return _channels; }
    /// The colour a channel's curve is drawn in (by its place in the list).
    virtual ui::Color colorForChannel(std::size_t index) const;

    // --- Mapping -----------------------------------------------------------------------------
    const QVCurveViewVolume& viewVolume() const { return _volume; }
    /// Takes a valid volume; an invalid one frames all curves instead.
    void setViewVolume(const QVCurveViewVolume& volume);
    ui::Point worldToView(double seconds, double value) const;
    /// The world point (seconds, value) of a view point.
    std::pair<double, double> viewToWorld(ui::Point p) const;
    /// Moves the volume's left edge and top to world (x, y).
    virtual void setOrigin(double x, double y);
    /// Frames every curve (keys and samples) of the display range with a margin.
    virtual void frameAll();
    /// Scales the shown world about its left and top edges: the width in
    /// seconds is multiplied by fx and the curves are magnified fy times
    /// (the height divided by fy). A factor that is not positive and finite
    /// leaves its direction as it is.
    void zoomWithFactor(double fx, double fy);
    /// The view point of a world point (seconds, value), and back.
    ui::Point getPointScreen(double seconds, double value) const { return worldToView(seconds, value); }
    std::pair<double, double> getPointWorld(ui::Point p) const { return viewToWorld(p); }
    /// The time range the view shows horizontally.
    KWTimeRange displayRange() const;
    void setDisplayRange(const KWTimeRange& range);
    /// The time range shown was changed from outside (the timing the view
    /// follows): the view takes it and samples every curve again.
    virtual void displayRangeModified(const KWTimeRange& range);
    /// The view's drawing state made again after its size changed (every
    /// resize runs it): the curves are sampled afresh for the new width.
    virtual void renewGState();
    void frameDidChange(const ui::Rect& old) override;

    // --- Sampling ----------------------------------------------------------------------------
    struct Samples {
        std::vector<double> seconds; // scene time
        std::vector<double> original;
        std::vector<double> processed; // empty when nothing processes the curve
    };
    /// count samples of the channel across the display range.
    Samples getSamples(const QVChannel& channel, std::size_t count) const;

    // --- Time --------------------------------------------------------------------------------
    virtual CMTime getCurrentTime() const;
    virtual void setCurrentTime(const CMTime& time);
    /// With auto pan on, a current time outside the shown span moves the
    /// view so that the time becomes its left edge.
    bool autoPan() const { return _autoPan; }
    void setAutoPan(bool on) { _autoPan = on; }
    /// The current time changed elsewhere: the view pans (auto pan) and
    /// redraws.
    virtual void currentFrameChanged();
    /// Keys keep their times while they are dragged (only values change).
    bool lockKeyframesInU() const { return _lockKeyframesInU; }
    void setLockKeyframesInU(bool on) { _lockKeyframesInU = on; }
    /// The curves are sampled again at the next drawing (the channels
    /// changed behind the view's back).
    void setAllOriginalCurveDirty(bool dirty);
    /// One channel's curve alone (original), or its processed curve (the
    /// one behaviours make), to be sampled again at the next drawing. Every
    /// drawing samples the curves afresh, so the marks last until the next
    /// drawing (tests and the refresh read them).
    void setOriginalCurveDirty(const QVChannel* channel, bool enable);
    void setProcessedCurveDirty(const QVChannel* channel, bool enable);
    bool isOriginalCurveDirty(const QVChannel* channel) const;
    bool isProcessedCurveDirty(const QVChannel* channel) const;
    /// With auto zoom on, the next drawing fits the view to the curves
    /// again (a paste changed their values); off in every other case.
    void setUpdateScale(bool on);
    bool updateScale() const { return _updateScale; }
    /// The cursor (current time line) drawn at a snapped time (none: unsnapped).
    virtual void snapCursorTo(std::optional<CMTime> time) { _snappedCursor = time; }
    /// Whether dragged keys snap in time: the pressed key's place goes
    /// through snapCursorTo(point) on every drag step (off unless told).
    bool snapCursor() const { return _snapCursor; }
    void setSnapCursor(bool on) { _snapCursor = on; }
    /// The world point (seconds, value) a view point snaps to; the base
    /// snaps nothing (the application's view snaps to its own targets).
    virtual std::pair<double, double> snapCursorTo(ui::Point p) { return viewToWorld(p); }

    // --- Selection and the edit box (QVCurveEditorView) ---------------------------------------
    std::shared_ptr<QVCurveSelectionList> getSelection() const override;
    /// The shown channel whose curve has the identifier (a selection
    /// entry's getCurveId), or null when it is no longer shown.
    QVChannel* channelItemWithIdentifier(std::uintptr_t identifier) const;
    void validateSelectedHandles(const std::shared_ptr<QVCurveSelectionList>& selection) override;
    QVCurveEditBox getEditBox() const override;
    void setEditBox(const QVCurveEditBox& box) override;
    QVCurveSelectionList& selection() { return _selection; }
    /// The channels the selection's keys belong to, in selection order (the
    /// undo records of keypoint and edit-box edits keep these).
    std::vector<QVChannel*> channelsForSelection() const { return _selection.channels(); }
    void selectAll();
    void selectNone();
    /// The keypoint nearest to p within the pick radius, if any.
    std::optional<QVCurveSelectionList::Entry> keypointAt(ui::Point p) const;
    /// Moves the selected keys by dt seconds and dv value units from where
    /// they stood at the start of the gesture.
    void moveSelection(double dt, double dv);
    /// Deletes the selected keys (locked ones stay), one undo step; false
    /// when none went.
    bool deleteSelectedKeypoints();
    /// Whether a deletion would remove a key: an unlocked one is selected.
    bool shouldDeleteKeypoints() const;
    /// Whether the wheel may move the shown values (vertically) and the
    /// shown time (sideways); both on unless told.
    bool canPanVertically() const { return _canPanVertically; }
    void setCanPanVertically(bool on) { _canPanVertically = on; }
    bool canPanHorizontally() const { return _canPanHorizontally; }
    void setCanPanHorizontally(bool on) { _canPanHorizontally = on; }

    // --- Hooks of the application's view ----------------------------------------------------
    /// Draws the markers over the curves (nothing in the base).
    virtual void drawMarkers(ui::Painter& /*painter*/) {}
    /// Opens the timing move pop-up for a typed time below `parentRect`:
    /// true with the time entered (a change when `timeIsDelta`), false when
    /// it was cancelled (always, in the base).
    virtual bool openTimingMoveWithEvent(const ui::Event& /*event*/, const ui::Rect& /*parentRect*/,
                                         double* /*timeValue*/, bool* /*timeIsDelta*/)
    {
        return false;
    }
    /// Whether keys keep to whole frames while they are dragged.
    virtual bool shouldConstrainToFrames() const { return true; }
    /// The application's number field at a point of the window showing a
    /// value: true with the typed number (false, cancelled, in the base).
    virtual bool openValueEditor(ui::Point /*locationInWindow*/, double& /*value*/) { return false; }
    /// A double click on a keypoint: its time (in frames of scene time) and
    /// then its value are typed; a typed time or value moves the key, one
    /// undo step. Numbers that are not finite count as cancelled. False
    /// when nothing changed.
    bool editKeypointValues(QVChannel* channel, std::uint64_t handle);
    /// Moves the selected, unlocked keys in time, one undo step: by `frames`
    /// frames of scene time when `relative`, else so that the earliest of
    /// them lands on frame `frames` and the others keep their distance to
    /// it. Whole frames unless keys may sit between frames. False when no
    /// key moved.
    bool moveSelectedKeypointsInTime(double frames, bool relative);

    // --- Drawing and events ----------------------------------------------------------------------
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    /// The press of the editing tool: keypoint picks (Shift adds or
    /// removes), key drags, a double click's value fields, a rubber band
    /// on empty space. mouseDown hands every press to it.
    virtual void mouseDownEdit(const ui::Event& e);
    /// The context menus: over a keypoint (it is selected first when it was
    /// not) the keyframe menu, "Delete Keyframes", "Paste", "Select All";
    /// elsewhere the default menu, "Paste", "Select All", "Frame All". The
    /// controller enables the items and runs the chosen one.
    void rightMouseDown(const ui::Event& e) override;
    /// The menu a right click at a view point opens (see rightMouseDown).
    std::shared_ptr<ui::Menu> contextMenuAt(ui::Point p);
    /// The last context menu opened (null before the first).
    const std::shared_ptr<ui::Menu>& contextMenu() const { return _contextMenu; }
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void scrollWheel(const ui::Event& e) override;
    /// A time typed while keys are selected ("+", "-" or a digit) opens the
    /// timing move pop-up under the view with the typed character
    /// (openTimingMoveWithEvent); confirmed, the selected keys move to the
    /// entered frame, or by it for a relative entry. Other keys, or no
    /// selected key, go on to the next responder.
    void keyDown(const ui::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }

    /// Pick radius of keypoints, in points.
    static constexpr double kPickRadius = 5.0;
    /// Half the size of a keypoint mark.
    static constexpr double kKeyRadius = 4.0;
    /// Samples drawn per point of width.
    static constexpr double kSamplesPerPoint = 0.5;

    bool processedCurvesShown() const { return _showProcessed; }
    void setProcessedCurvesShown(bool on) { _showProcessed = on; }
    std::optional<ui::Rect> rubberBand() const { return _rubberBand; }
    /// A press is being dragged (keys or a rubber band).
    bool gestureInProgress() const { return _dragging || _rubberBand.has_value(); }

protected:
    virtual void drawBackground(ui::Painter& painter);
    /// The line of the edit cursor: the snapped time while a drag snaps,
    /// else the current time.
    virtual void drawCurrentTime(ui::Painter& painter);
    virtual void drawCurve(ui::Painter& painter, const QVChannel& channel, std::size_t index);
    virtual void drawKeypoints(ui::Painter& painter, QVChannel& channel, std::size_t index);
    /// The copy of a channel the selected set keeps (takeSnapshot), dimmed
    /// behind its curve.
    virtual void drawSnapshot(ui::Painter& painter, const QVChannel& channel, const QVChannel& snapshot,
                              std::size_t index);
    void beginKeypointGesture(bool editBox);

    QVCurveEditorCtrlBase* _controller = nullptr;
    std::vector<QVChannel*> _channels;
    QVCurveViewVolume _volume;
    QVCurveSelectionList _selection;
    QVCurveEditBox _editBox{};
    std::optional<CMTime> _snappedCursor;
    bool _showProcessed = true;
    bool _autoPan = false;
    bool _lockKeyframesInU = false;
    bool _snapCursor = false;
    bool _updateScale = false;
    std::vector<const QVChannel*> _dirtyOriginal;
    std::vector<const QVChannel*> _dirtyProcessed;

private:
    struct HeldKey {
        QVChannel* channel;
        std::uint64_t handle;
        CMTime time; // local time at the start of the gesture
        double value;
    };
    ui::Point _downAt;
    bool _dragging = false;
    bool _gestureRecorded = false;
    std::vector<HeldKey> _held;
    // The pressed key's world place at the press (the point that snaps).
    std::optional<std::pair<double, double>> _pressedKey;
    std::optional<ui::Rect> _rubberBand;
    bool _rubberBandAdds = false;
    std::shared_ptr<ui::Menu> _contextMenu;
    // The context menus' items go here (and on to the controller), outside
    // the responder chain, so that the menu bar's commands of the same
    // names stay the window's.
    ui::Responder _contextMenuTarget;
    bool _canPanVertically = true;
    bool _canPanHorizontally = true;
};
