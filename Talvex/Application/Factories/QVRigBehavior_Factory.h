#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVRigBehavior;

/// The factory of QVRigBehavior. It builds every new behaviour directly (no prototype)
/// and runs its finishInitializing.
class QV_EXPORT QVRigBehavior_Factory : public QVBehaviorFactoryT<QVRigBehavior, QVChannelBehaviorFactory> {
public:
    /// `appliesTo` is accepted for symmetry with the other behaviour
    /// factories and not used: parameter behaviours of this kind may be
    /// added to any scene node (all-zero applies-to identifier).
    QVRigBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                          const KWUUID& appliesTo = KWUUID());
    ~QVRigBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVRigBehavior_Factory* _instance;
};
