#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVRetimingBehavior;

/// The factory of QVRetimingBehavior. It builds every new behaviour directly (no prototype)
/// and runs its finishInitializing.
class QV_EXPORT QVRetimingBehavior_Factory : public QVBehaviorFactoryT<QVRetimingBehavior> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVRetimingBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                               const KWUUID& appliesTo);
    ~QVRetimingBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVRetimingBehavior_Factory* _instance;
};
