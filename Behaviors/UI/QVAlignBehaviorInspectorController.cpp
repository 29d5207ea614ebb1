#include <Behaviors/UI/QVAlignBehaviorInspectorController.h>

#include <Behaviors/UI/detail/QVAlignBehaviorLabels.h>

#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <paramlink/QVChannelEnum.h>

QVAlignBehaviorInspectorController::QVAlignBehaviorInspectorController(const std::vector<QVBehavior*>& behaviors)
    : QVBehaviorInspectorController(behaviors, true)
{
}

QVAlignBehaviorInspectorController::~QVAlignBehaviorInspectorController() = default;

std::unique_ptr<QVAlignBehaviorInspectorController>
QVAlignBehaviorInspectorController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    if (!firstOfKind<QVAlignToBehavior>(behaviors) || !behaviors.front()->getRootChannel())
        return nullptr;
    std::unique_ptr<QVAlignBehaviorInspectorController> page(new QVAlignBehaviorInspectorController(behaviors));
    if (!page->buildRows())
        return nullptr;
    return page;
}

QVAlignToBehavior* QVAlignBehaviorInspectorController::alignBH() const
{
    return dynamic_cast<QVAlignToBehavior*>(behavior());
}

void QVAlignBehaviorInspectorController::didBuildUI()
{
    QVBehaviorInspectorController::didBuildUI();
    updateTargetAlignmentLabel();
    updateSourceAlignmentLabel();
}

void QVAlignBehaviorInspectorController::setCustomAlignmentLabelString(const KWString& name, QVChannelBase* channel)
{
    if (channel)
        qvalignlabels::setCustomAlignmentLabel(*this, name, channel);
}

void QVAlignBehaviorInspectorController::updateTargetAlignmentLabel()
{
    QVAlignToBehavior* b = alignBH();
    if (!b)
        return;
    if (QVTransformNode* target = b->getTargetObject())
        setCustomAlignmentLabelString(target->getName(), &b->getTargetAlignmentChannel());
}

void QVAlignBehaviorInspectorController::updateSourceAlignmentLabel()
{
    QVAlignToBehavior* b = alignBH();
    if (!b)
        return;
    QVTransformNode* source = b->getSourceObject();
    setCustomAlignmentLabelString(source ? source->getName() : KWString(), &b->getSourceAlignmentChannel());
}

void QVAlignBehaviorInspectorController::notify(std::uint32_t flags)
{
    QVBehaviorInspectorController::notify(flags);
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
