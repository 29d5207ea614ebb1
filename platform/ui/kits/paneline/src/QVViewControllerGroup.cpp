#include <paneline/QVViewControllerGroup.h>

#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelFolder.h>

namespace {

/// Flags of channels the inspector does not show: hidden, and hidden in the
/// inspector and HUD for the moment.
constexpr std::uint64_t kHiddenFlags = 0x2 | 0x400000;

} // namespace

void QVViewControllerGroup::augmentUIWithChan(QVChannelBase* channel, YNBuildContext* context)
{
    if (!channel || !context)
        return;
    addController(context->parameterControllerForChan(channel), true);
}

void QVViewControllerGroup::augmentUIWithFolder(QVChannelBase* folder, YNBuildContext* context)
{
    auto* children = dynamic_cast<QVChannelFolder*>(folder);
    if (!children)
        return;
    for (QVChannelBase* child : children->getChildren())
        if (!child->testFlag(kHiddenFlags))
            augmentUIWithChan(child, context);
}
