#include <Talvex/UI/QVEffectInspectorController.h>

QVEffectInspectorController::QVEffectInspectorController(QVChannelBase* rootChannel, YNBuildContext* context)
    : QVViewControllerGroup(rootChannel, context)
{
}

QVEffectInspectorController::~QVEffectInspectorController() = default;
