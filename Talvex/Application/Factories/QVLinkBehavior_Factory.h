#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVLinkBehavior;

/// The factory of QVLinkBehavior. It builds every new behaviour directly (no prototype)
/// and runs its finishInitializing.
class QV_EXPORT QVLinkBehavior_Factory : public QVBehaviorFactoryT<QVLinkBehavior, QVChannelBehaviorFactory> {
public:
    /// `appliesTo` is accepted for symmetry with the other behaviour
    /// factories and not used: parameter behaviours of this kind may be
    /// added to any scene node (all-zero applies-to identifier).
    QVLinkBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                           const KWUUID& appliesTo = KWUUID());
    ~QVLinkBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVLinkBehavior_Factory* _instance;
};
