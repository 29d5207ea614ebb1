#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVCollisionBehavior;

/// The factory of QVCollisionBehavior. It builds every new behaviour directly (no prototype)
/// and hands it out as its constructor leaves it (no finishInitializing).
class QV_EXPORT QVCollisionBehavior_Factory : public QVBehaviorFactoryT<QVCollisionBehavior, QVBehaviorFactory, false> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVCollisionBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                                const KWUUID& appliesTo);
    ~QVCollisionBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVCollisionBehavior_Factory* _instance;
};
