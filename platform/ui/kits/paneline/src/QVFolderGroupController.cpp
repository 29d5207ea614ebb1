#include <paneline/QVFolderGroupController.h>

#include <paneline/QVLabeledParamController.h>

QVFolderGroupController::QVFolderGroupController(std::unique_ptr<QVViewController> heading,
                                                 std::unique_ptr<QVViewControllerGroup> group,
                                                 YNBuildContext* context)
    : QVViewController(heading ? heading->channel() : nullptr, context), _heading(heading.get()), _group(group.get())
{
    if (auto* row = dynamic_cast<QVLabeledParamController*>(heading.get()))
        row->buildHeading(context);
    addController(std::move(heading), true);
    addController(std::move(group), true);
}

void QVFolderGroupController::setGroup(std::unique_ptr<QVViewControllerGroup> group)
{
    if (_group || !group)
        return;
    _group = group.get();
    addController(std::move(group), true);
}

namespace {

void targetBelow(QVViewController& controller, bool on)
{
    for (const auto& child : controller.controllers()) {
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(child.get()))
            folder->setIsTargetingSubctlrChans(on, true);
        else
            targetBelow(*child, on);
    }
}

} // namespace

void QVFolderGroupController::deleteThisHelper()
{
    if (_heading)
        _heading->deleteThisHelper();
}

void QVFolderGroupController::setIsTargetingSubctlrChans(bool on, bool recurse)
{
    _targetsSubctlrChans = on;
    if (recurse)
        targetBelow(*this, on);
}
