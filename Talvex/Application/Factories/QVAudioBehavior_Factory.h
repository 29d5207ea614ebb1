#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVAudioBehavior;

/// The factory of QVAudioBehavior. It builds every new behaviour directly (no prototype)
/// and runs its finishInitializing.
class QV_EXPORT QVAudioBehavior_Factory : public QVBehaviorFactoryT<QVAudioBehavior, QVChannelBehaviorFactory> {
public:
    /// `appliesTo` is accepted for symmetry with the other behaviour
    /// factories and not used: parameter behaviours of this kind may be
    /// added to any scene node (all-zero applies-to identifier).
    QVAudioBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                            const KWUUID& appliesTo = KWUUID());
    ~QVAudioBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVAudioBehavior_Factory* _instance;
};
