#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/state/QVSnap.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class HKOnScreenControl;
class QVOverlay;
class QVViewerState;

/// A viewer's snapping: when a move starts it collects the overlays' snap
/// lines; each check corrects a proposed offset so that the moved
/// rectangle's edges or centre (or a moved point) land on the nearest line
/// within 8 film units (rounded), and tells each overlay which of its lines
/// were snapped to. Silent lines move the object without being reported.
/// An overlay that got no report in a check (none of its lines in range, or
/// all of them displaced by a nearer line of another overlay) is told none,
/// so smart guides never outlive the snap that drew them. Main thread only.
class QV_EXPORT QVViewerSnaps {
public:
    /// `state` answers the viewer state whose overlay options hold the
    /// snapping switch (null: snapping off).
    explicit QVViewerSnaps(std::function<QVViewerState*()> state);
    ~QVViewerSnaps();

    void setSnapping(bool on);
    bool isSnapping() const;

    /// Asks every overlay of the list (others are skipped) for its lines,
    /// with the snap-to preference's choices (centres bit 0x1, sides 0x2).
    void startSnapping(const std::vector<HKOnScreenControl*>& overlays, bool selectedOnly);
    void startSnapping(const std::vector<QVOverlay*>& overlays, bool selectedOnly);
    /// The same with explicit choices.
    void startSnapping(const std::vector<HKOnScreenControl*>& overlays, bool centers, bool sides, bool selectedOnly);
    /// A moved rectangle (film units) with proposed offsets dx, dy, replaced
    /// by the snapped ones. `exact` snaps only at a rounded distance of 0.
    void checkSnapsFor(double x, double y, double width, double height, double& dx, double& dy, bool exact);
    /// A moved point.
    void checkSnapsForX(double x, double y, double& dx, double& dy, bool exact);
    /// Every overlay with lines is told none.
    void dismissSnaps();
    /// Every overlay with lines is told the end; the lines are dropped.
    void endSnapping();

    bool hasEntries() const { return !_snaps.empty(); }

private:
    using Entry = std::pair<QVOverlay*, std::shared_ptr<const QVSnapSet>>;
    void check(bool rectangle, double x, double y, double width, double height, double& dx, double& dy, bool exact);

    // The overlays' lines in the order the overlays were asked.
    std::vector<Entry> _snaps;
    std::function<QVViewerState*()> _state;
};
