/*
 * Keeps the source and target alignment labels of a HUD in step with its align behavior. The
 * labels are refreshed once the base class has built the rows and again after each notification,
 * with the text work left to the qvalignlabels helpers.
 */
#include <Behaviors/UI/QVAlignBehaviorHUDController.h>

#include <Behaviors/UI/detail/QVAlignBehaviorLabels.h>

#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paramlink/QVChannelEnum.h>

#include <ui/View.h>

QVAlignBehaviorHUDController::QVAlignBehaviorHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVAutoBehaviorHUDController(objects)
{
}

QVAlignBehaviorHUDController::~QVAlignBehaviorHUDController() = default;

QVAlignToBehavior* QVAlignBehaviorHUDController::alignBH() const
{
    // Only the first behavior in the list counts; an empty list or a first entry of another type
    // gives null, which is passed on to the label helpers.
    const std::vector<QVBehavior*>& list = getBehaviorList();
    return list.empty() ? nullptr : dynamic_cast<QVAlignToBehavior*>(list.front());
}

void QVAlignBehaviorHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                         QVViewCtlrRoot& root, YNBuildContext& context)
{
    // The base class goes first because the labels can only be set on rows that exist.
    QVAutoBehaviorHUDController::buildUIWithObjectList(objects, root, context);
    updateTargetAlignmentLabel();
    updateSourceAlignmentLabel();
}

void QVAlignBehaviorHUDController::setCustomAlignmentLabelString(const KWString& name, QVChannelBase* channel)
{
    QVViewCtlrRoot* root = viewController();
    if (!root || !channel)
        return;
    // A redraw is requested only when a matching label was found and already has a view.
    if (QVChanLabelController* label = qvalignlabels::setCustomAlignmentLabel(*root, name, channel))
        if (ui::View* view = label->view())
            view->setNeedsDisplay();
}

void QVAlignBehaviorHUDController::updateTargetAlignmentLabel()
{
    qvalignlabels::updateTargetLabel(alignBH(), qvalignlabels::labelSetterOf(*this));
}

void QVAlignBehaviorHUDController::updateSourceAlignmentLabel()
{
    qvalignlabels::updateSourceLabel(alignBH(), qvalignlabels::labelSetterOf(*this));
}

void QVAlignBehaviorHUDController::notify(std::uint32_t flags)
{
    QVAutoBehaviorHUDController::notify(flags);
    qvalignlabels::followNotification(alignBH(), qvalignlabels::labelSetterOf(*this));
}
