#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Geometry.h>
#include <ui/View.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QVDocument;
class QVRigSnapshot;
class QVRigWidget;
class QVViewController;

namespace ui {
class Image;
}

/// The strip of tags under a rig slider: one tag per snapshot at the
/// snapshot's position. A click on a tag moves the slider onto it, a drag
/// moves the snapshot, a drag out of the strip (and the keep zone around
/// it) deletes it on release, a double click on empty track adds a
/// snapshot there, a double click on a tag types its position. Each
/// gesture is one undo step. The widget is held by its object ID, so a
/// widget deleted meanwhile leaves an empty strip that ignores the mouse;
/// so does a strip too narrow for a track (20 points or less).
class QV_EXPORT QVRigWidgetTagsView : public ui::View {
public:
    /// The track starts and ends this far inside the strip.
    static constexpr double kTrackInset = 10.0;
    /// Points either side of a tag that still pick it.
    static constexpr double kPickPoints = 14.0;

    /// controller (the slider's, not owned) and widget (looked up by ID
    /// from here on).
    QVRigWidgetTagsView(const ui::Rect& frame, QVViewController* controller, QVRigWidget* widget);
    ~QVRigWidgetTagsView() override;
    static double defaultHeight() { return 24.0; }

    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled);

    /// The track's width: the strip's width less the insets (≤ 0 for a
    /// strip too narrow to hold one).
    double trackWidth() const;
    bool hasTrack() const { return trackWidth() > 0.0; }
    /// The x of a tag at value v (the centre of its pixel column).
    double xForValue(double v) const;
    /// The value under x, clamped to 0 … 1 (0 without a track).
    double valueForMousePos(double x) const;
    /// The pick radius in value units (0 without a track).
    double tagPickRadiusInValue() const;
    /// The first snapshot, in position order, within the pick radius of the
    /// value under x; null when none (or without a track or widget).
    QVRigSnapshot* snapshotForMousePos(double x);
    /// The widget the strip shows, or null when it is gone.
    QVRigWidget* lookUpWidget() const;

    void drawTagWithValue(ui::Painter& painter, double value, bool isSelected);
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// The values of the tags in the order the last draw drew them, and
    /// whether each was drawn selected (for tests).
    struct DrawnTag {
        double value;
        bool selected;
    };
    const std::vector<DrawnTag>& lastDrawnTags() const { return _drawnTags; }

    void moveSnapshotToValue(double value);
    void moveSnapshotToMousePos(double x);
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

    /// The disappearing-item animation at p (strip coordinates): a short
    /// fade where the window can show one; recorded here.
    virtual void poofAt(ui::Point p) { _lastPoof = p; }
    std::optional<ui::Point> lastPoof() const { return _lastPoof; }
    QVRigSnapshot* draggingSnapshot() const { return _pDraggingSnapshot; }
    bool isSnapshotRemoved() const { return _isSnapshotRemoved; }

private:
    void resetGesture();
    void endGestureUndo();
    bool typePosition(const ui::Event& e);
    void addSnapshotAt(double x);

    QVViewController* _pController;
    QVDocument* _pDocument = nullptr;
    std::uint32_t _widgetID = 0;
    QVRigWidget* _pWidget = nullptr;
    QVRigSnapshot* _pDraggingSnapshot = nullptr;
    std::unique_ptr<QVRigSnapshot> _hiddenSnapshot;
    bool _didReorderUndo = false;
    bool _didMoveSnapshot = false;
    bool _isSnapshotRemoved = false;
    bool _undoGroupOpen = false;
    bool _enabled = true;
    std::vector<DrawnTag> _drawnTags;
    std::optional<ui::Point> _lastPoof;
};
