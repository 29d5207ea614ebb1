#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVReflexiveBehavior;

/// The factory of QVReflexiveBehavior. It builds every new behaviour directly (no prototype)
/// and hands it out as its constructor leaves it (no finishInitializing).
class QV_EXPORT QVReflexiveBehavior_Factory : public QVBehaviorFactoryT<QVReflexiveBehavior, QVBehaviorFactory, false> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVReflexiveBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                                const KWUUID& appliesTo);
    ~QVReflexiveBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVReflexiveBehavior_Factory* _instance;
};
