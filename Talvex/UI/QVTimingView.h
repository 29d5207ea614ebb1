#pragma once

#include <Talvex/TalvexExport.h>

class QVTimingCoordinator;

/// A view that follows a window's timing coordinator: the coordinator keeps
/// one display range and one scale for every time view of the window and tells
/// each of them when either changes. Views read what they need back from the
/// coordinator.
class QV_EXPORT QVTimingView {
public:
    virtual ~QVTimingView() = default;

    /// Stores the coordinator without owning it; null detaches the view.
    virtual void setTimingCoordinator(QVTimingCoordinator* coordinator) = 0;
    /// The display range or the scale changed: read them again and redraw.
    virtual void timeDisplayRangeModified() = 0;

    /// Whether the view wants to hear when the user lets go of a zoom control.
    virtual bool respondsToTimeDisplayRangeModificationEnd() const { return false; }
    /// The user has let go of a zoom control (asked only of views that answer
    /// yes above).
    virtual void timeDisplayRangeModificationEnd() {}
};
