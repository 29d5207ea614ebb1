#include <paneline/QVFolderGroupController.h>

QVFolderGroupController::QVFolderGroupController(std::unique_ptr<QVViewController> heading,
                                                 std::unique_ptr<QVViewControllerGroup> group,
                                                 YNBuildContext* context)
    : QVViewController(heading ? heading->channel() : nullptr, context), _heading(heading.get()), _group(group.get())
{
    addController(std::move(heading), true);
    addController(std::move(group), true);
}
