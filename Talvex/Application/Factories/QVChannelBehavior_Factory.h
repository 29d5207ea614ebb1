#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVChannelBehavior;

/// The factory of QVChannelBehavior. It builds every new behaviour directly (no prototype)
/// and runs its finishInitializing.
class QV_EXPORT QVChannelBehavior_Factory : public QVBehaviorFactoryT<QVChannelBehavior> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVChannelBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                              const KWUUID& appliesTo);
    ~QVChannelBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVChannelBehavior_Factory* _instance;
};
