#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVMotionToForcesBehavior;

/// The factory of QVMotionToForcesBehavior. It builds every new behaviour directly (no prototype)
/// and hands it out as its constructor leaves it (no finishInitializing).
class QV_EXPORT QVMotionToForcesBehavior_Factory : public QVBehaviorFactoryT<QVMotionToForcesBehavior, QVBehaviorFactory, false> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVMotionToForcesBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                                     const KWUUID& appliesTo);
    ~QVMotionToForcesBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVMotionToForcesBehavior_Factory* _instance;
};
