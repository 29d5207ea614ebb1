#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVViewController.h>
#include <paneline/QVViewControllerGroup.h>

#include <memory>

/// A folder's heading and the group of its rows, one below the other.
class PN_EXPORT QVFolderGroupController : public QVViewController {
public:
    QVFolderGroupController(std::unique_ptr<QVViewController> heading, std::unique_ptr<QVViewControllerGroup> group,
                            YNBuildContext* context);
    QVViewController* heading() const { return _heading; }
    QVViewControllerGroup* group() const { return _group; }

private:
    QVViewController* _heading;
    QVViewControllerGroup* _group;
};
