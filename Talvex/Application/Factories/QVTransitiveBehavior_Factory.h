#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVTransitiveBehavior;

/// The factory of QVTransitiveBehavior. It builds every new behaviour directly (no prototype)
/// and hands it out as its constructor leaves it (no finishInitializing).
class QV_EXPORT QVTransitiveBehavior_Factory : public QVBehaviorFactoryT<QVTransitiveBehavior, QVBehaviorFactory, false> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVTransitiveBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                                 const KWUUID& appliesTo);
    ~QVTransitiveBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVTransitiveBehavior_Factory* _instance;
};
