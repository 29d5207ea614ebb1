#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <memory>
#include <string>
#include <vector>

class QVRigWidgetAspectRatio;
class WGPopUpButton;
class WGSegmentedControl;

/// The list of an aspect-ratio rig widget's snapshots: the ratios a
/// template keeps settings for, a menu that makes one active, and add and
/// remove segments (add stores the rigged channels at the widget's present
/// ratio, remove deletes the active snapshot). Main thread only.
class QV_EXPORT QVRigAspectRatioListCtlr : public QVViewController {
public:
    static constexpr int kAddSegment = 0;
    static constexpr int kRemoveSegment = 1;

    QVRigAspectRatioListCtlr(QVRigWidgetAspectRatio* widget, YNBuildContext* context);
    ~QVRigAspectRatioListCtlr() override;

    QVRigWidgetAspectRatio* widget() const { return _widget; }
    /// The snapshots' names, in the widget's order.
    std::vector<std::string> snapshotNames() const;
    void update() override;
    /// The menu chose the snapshot at index: its ratio becomes the widget's.
    void selectSnapshot(int index);
    void addSnapshot();
    void removeSnapshot();
    void segmentClicked(WGSegmentedControl& sender);

    std::shared_ptr<WGPopUpButton> _pSnapshotPopUp;
    std::shared_ptr<WGSegmentedControl> _pAddRemoveControl;

private:
    QVRigWidgetAspectRatio* _widget;
};
