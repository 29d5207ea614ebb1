/*
 * Stacks a folder's heading and the group of rows under it as children of one controller. The base
 * class's child list owns both, while _heading and _group are plain pointers into that list. Two
 * recursive helpers walk the tree below: one passes the targeting flag on to nested folder groups,
 * the other gathers the channels that the rows show.
 */
#include <paneline/QVFolderGroupController.h>

#include <paneline/QVLabeledParamController.h>

#include <algorithm>

QVFolderGroupController::QVFolderGroupController(std::unique_ptr<QVViewController> heading,
                                                 std::unique_ptr<QVViewControllerGroup> group,
                                                 YNBuildContext* context)
    : QVViewController(heading ? heading->channel() : nullptr, context), _heading(heading.get()), _group(group.get())
{
    // The heading row must have its final height before addController stacks it, because the group
    // is placed directly below that height.
    if (auto* row = dynamic_cast<QVLabeledParamController*>(heading.get()))
        row->buildHeading(context);
    addController(std::move(heading), true);
    addController(std::move(group), true);
}

void QVFolderGroupController::setGroup(std::unique_ptr<QVViewControllerGroup> group)
{
    // The group can be set only once. A later one is refused and destroyed with the argument.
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

void rowChannelsBelow(const QVViewController& controller, std::vector<QVChannelBase*>& out)
{
    for (const auto& child : controller.controllers()) {
        // A nested folder contributes only the rows of its group; the channel of its heading is
        // left out.
        if (auto* folder = dynamic_cast<const QVFolderGroupController*>(child.get())) {
            if (folder->group())
                rowChannelsBelow(*folder->group(), out);
        } else if (dynamic_cast<const QVViewControllerGroup*>(child.get())) {
            rowChannelsBelow(*child, out);
        } else {
            // A channel shown by several rows is listed once, at its first place.
            for (QVChannelBase* channel : child->allChannels())
                if (std::find(out.begin(), out.end(), channel) == out.end())
                    out.push_back(channel);
        }
    }
}

} // namespace

std::vector<QVChannelBase*> QVFolderGroupController::subcontrollerChannels() const
{
    std::vector<QVChannelBase*> channels;
    if (_group)
        rowChannelsBelow(*_group, channels);
    return channels;
}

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
