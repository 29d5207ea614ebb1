#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVWriteOnBehavior;

/// The factory of QVWriteOnBehavior. It builds every new behaviour directly (no prototype)
/// and runs its finishInitializing.
class QV_EXPORT QVWriteOnBehavior_Factory : public QVBehaviorFactoryT<QVWriteOnBehavior> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVWriteOnBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                              const KWUUID& appliesTo);
    ~QVWriteOnBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVWriteOnBehavior_Factory* _instance;
};
