#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVSingleChannelBehavior;

/// The factory of QVSingleChannelBehavior. It builds every new behaviour directly (no prototype)
/// and runs its finishInitializing.
class QV_EXPORT QVSingleChannelBehavior_Factory : public QVBehaviorFactoryT<QVSingleChannelBehavior> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVSingleChannelBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                                    const KWUUID& appliesTo);
    ~QVSingleChannelBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVSingleChannelBehavior_Factory* _instance;
};
