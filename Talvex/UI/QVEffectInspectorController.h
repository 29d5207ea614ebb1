#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewControllerGroup.h>

#include <memory>

class QVEffect;

/// The controller of an effect in the inspector's effects tab: a group
/// built on the effect's root channel. Effects with rows of their own
/// (plug-in filters) add them.
class QV_EXPORT QVEffectInspectorController : public QVViewControllerGroup {
public:
    QVEffectInspectorController(QVChannelBase* rootChannel, YNBuildContext* context);
    /// The page of a plain effect: the row of its root channel (its folder
    /// with the effect's parameters), built with a context of its own.
    explicit QVEffectInspectorController(QVEffect* effect);
    ~QVEffectInspectorController() override;

    /// With one child group, that group twiddles; otherwise every folder row.
    void twiddle() override;
};
