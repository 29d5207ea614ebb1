#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVMotionPathBehavior;

/// The factory of QVMotionPathBehavior. It builds every new behaviour directly (no prototype)
/// and runs its finishInitializing.
class QV_EXPORT QVMotionPathBehavior_Factory : public QVBehaviorFactoryT<QVMotionPathBehavior> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVMotionPathBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                                 const KWUUID& appliesTo);
    ~QVMotionPathBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVMotionPathBehavior_Factory* _instance;
};
