/*
 * Builds an effect's inspector page as a controller group on its root channel and chooses which
 * rows a twiddle reaches.
 */
#include <Talvex/UI/QVEffectInspectorController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Effects/QVEffect.h>

#include <paneline/YNBuildContext.h>

#include <ui/View.h>

QVEffectInspectorController::QVEffectInspectorController(QVChannelBase* rootChannel, YNBuildContext* context)
    : QVViewControllerGroup(rootChannel, context)
{
}

QVEffectInspectorController::QVEffectInspectorController(QVEffect* effect)
    : QVViewControllerGroup(effect ? effect->getRootChannel() : nullptr, nullptr)
{
    // A null effect, or one without a root channel, leaves a group with no rows.
    if (!pChan)
        return;
    YNBuildContext context(false, KWString(QVTalvexBundleID()));
    view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, 0));
    augmentUIWithChan(pChan, &context);
}

QVEffectInspectorController::~QVEffectInspectorController() = default;

void QVEffectInspectorController::twiddle()
{
    // A lone child that is not a group falls through to the base class, as do no children and
    // several.
    if (controllers().size() == 1)
        if (auto* group = dynamic_cast<QVViewControllerGroup*>(controllers().front().get())) {
            group->twiddle();
            return;
        }
    QVViewControllerGroup::twiddle();
}
