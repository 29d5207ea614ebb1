#pragma once

#include <Talvex/UI/QVTimelineRow.h>

class QVTimelineViewForViewer;

/// The one row of the canvas's mini timeline. It has no object root of its
/// own: its bars are the scene's selected objects, each as one bar (a group
/// too, its children not shown), merged apart by their mini-timeline
/// selection state, then the ghosts of a trim or slip in front and the drop
/// bar last.
class QV_EXPORT QVTimelineRowForViewer : public QVTimelineRow {
public:
    explicit QVTimelineRowForViewer(QVTimelineViewForViewer* timeline);
    ~QVTimelineRowForViewer() override;

    bool topped() const override { return false; }
    void buildout() override;
    void findRootsFrom(QVChannelObjectRoot* root, const KWTimeRange* matching, bool includeRoot,
                       std::set<QVChannelObjectRoot*>& rootList, bool selectedOnly) override;
    void findRootsFrom(QVChannelObjectRoot* root, CMTime mouseTime, std::set<QVChannelObjectRoot*>& rootList) override;
    void checkMouseInOverlaps(CMTime mouseTime, KWTimeRange& selectRange, KWTimeRange& dragRange) override;

private:
    QVTimelineViewForViewer* viewer() const;
};
