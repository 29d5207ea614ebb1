#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewControllerGroup.h>

/// The controller of an effect in the inspector's effects tab: a group
/// built on the effect's root channel. Effects with rows of their own
/// (plug-in filters) add them.
class QV_EXPORT QVEffectInspectorController : public QVViewControllerGroup {
public:
    QVEffectInspectorController(QVChannelBase* rootChannel, YNBuildContext* context);
    ~QVEffectInspectorController() override;
};
