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
    const std::vector<QVBehavior*>& list = getBehaviorList();
    return list.empty() ? nullptr : dynamic_cast<QVAlignToBehavior*>(list.front());
}

void QVAlignBehaviorHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                         QVViewCtlrRoot& root, YNBuildContext& context)
{
    QVAutoBehaviorHUDController::buildUIWithObjectList(objects, root, context);
    updateTargetAlignmentLabel();
    updateSourceAlignmentLabel();
}

void QVAlignBehaviorHUDController::setCustomAlignmentLabelString(const KWString& name, QVChannelBase* channel)
{
    QVViewCtlrRoot* root = viewController();
    if (!root || !channel)
        return;
    if (QVChanLabelController* label = qvalignlabels::setCustomAlignmentLabel(*root, name, channel))
        if (ui::View* view = label->view())
            view->setNeedsDisplay();
}

void QVAlignBehaviorHUDController::updateTargetAlignmentLabel()
{
    QVAlignToBehavior* b = alignBH();
    if (!b)
        return;
    if (QVTransformNode* target = b->getTargetObject())
        setCustomAlignmentLabelString(target->getName(), &b->getTargetAlignmentChannel());
}

void QVAlignBehaviorHUDController::updateSourceAlignmentLabel()
{
    QVAlignToBehavior* b = alignBH();
    if (!b)
        return;
    QVTransformNode* source = b->getSourceObject();
    setCustomAlignmentLabelString(source ? source->getName() : KWString(), &b->getSourceAlignmentChannel());
}

void QVAlignBehaviorHUDController::notify(std::uint32_t flags)
{
    QVAutoBehaviorHUDController::notify(flags);
    QVAlignToBehavior* b = alignBH();
    QVNotificationManager* manager = b ? qvalignlabels::notificationManagerOf(*b) : nullptr;
    if (!manager)
        return;
    switch (qvalignlabels::changeOf(*manager, *b)) {
    case qvalignlabels::Change::source: updateSourceAlignmentLabel(); break;
    case qvalignlabels::Change::targetAlignment: b->setTargetAlignmentUntouched(false); break;
    case qvalignlabels::Change::sourceAlignment: b->setSourceAlignmentUntouched(false); break;
    case qvalignlabels::Change::none: break;
    }
}
