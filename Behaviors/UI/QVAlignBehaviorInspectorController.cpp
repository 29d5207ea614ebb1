/*
 * Builds the inspector page of an Align To behaviour and keeps its two alignment labels up to
 * date. A page is obtained through initWithBehaviors, which hands it out once its rows are built.
 * didBuildUI and notify let the base do its part first, then pass the behaviour and a label setter
 * made from this page to the qvalignlabels helpers, which do the label work.
 */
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
    // A first behaviour without a root channel is refused as well, before a page is allocated.
    if (!firstOfKind<QVAlignToBehavior>(behaviors) || !behaviors.front()->getRootChannel())
        return nullptr;
    std::unique_ptr<QVAlignBehaviorInspectorController> page(new QVAlignBehaviorInspectorController(behaviors));
    // The page is already owned here, so a refused build destroys it on return.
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
    qvalignlabels::updateTargetLabel(alignBH(), qvalignlabels::labelSetterOf(*this));
}

void QVAlignBehaviorInspectorController::updateSourceAlignmentLabel()
{
    qvalignlabels::updateSourceLabel(alignBH(), qvalignlabels::labelSetterOf(*this));
}

void QVAlignBehaviorInspectorController::notify(std::uint32_t flags)
{
    QVBehaviorInspectorController::notify(flags);
    qvalignlabels::followNotification(alignBH(), qvalignlabels::labelSetterOf(*this));
}
