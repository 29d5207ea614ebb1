#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVViewController.h>
#include <paneline/QVViewControllerGroup.h>

#include <memory>
#include <vector>

/// A folder's heading and the group of its rows, one below the other.
class PN_EXPORT QVFolderGroupController : public QVViewController {
public:
    QVFolderGroupController(std::unique_ptr<QVViewController> heading, std::unique_ptr<QVViewControllerGroup> group,
                            YNBuildContext* context);
    QVViewController* heading() const { return _heading; }
    QVViewControllerGroup* group() const { return _group; }

    /// Whether the folder's own edits (its heading's) address the channels
    /// of the rows below rather than the folder; with recurse the folder
    /// controllers below take the setting too.
    void setIsTargetingSubctlrChans(bool on, bool recurse);
    bool isTargetingSubctlrChans() const { return _targetsSubctlrChans; }
    /// The channels of the rows below, each once, in order: through the
    /// folders below to their rows (a folder's heading is not a row of its
    /// own), the rows' associated channels too. What the folder's edits
    /// address while it targets its subcontrollers' channels.
    std::vector<QVChannelBase*> subcontrollerChannels() const;

    /// The edit menu's Delete on a folder row is its heading's.
    void deleteThisHelper() override;

protected:
    /// Puts in the group of a folder built without one (its rows made on
    /// first opening); nothing when it has one.
    void setGroup(std::unique_ptr<QVViewControllerGroup> group);

private:
    QVViewController* _heading;
    QVViewControllerGroup* _group;
    bool _targetsSubctlrChans = false;
};
