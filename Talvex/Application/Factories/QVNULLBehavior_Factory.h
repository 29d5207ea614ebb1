#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVNULLBehavior;

/// The factory of QVNULLBehavior. It builds every new behaviour directly (no prototype)
/// and runs its finishInitializing.
class QV_EXPORT QVNULLBehavior_Factory : public QVBehaviorFactoryT<QVNULLBehavior> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVNULLBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                           const KWUUID& appliesTo);
    ~QVNULLBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVNULLBehavior_Factory* _instance;
};
