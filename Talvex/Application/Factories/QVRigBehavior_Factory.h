#pragma once

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/TalvexExport.h>

/// The factory of QVRigBehavior. It builds every new behaviour directly (no prototype)
/// and runs its finishInitializing.
class QV_EXPORT QVRigBehavior_Factory : public QVCoreBehaviorFactory<QVChannelBehaviorFactory> {
public:
    /// `appliesTo` is accepted for symmetry with the other behaviour
    /// factories and not used: parameter behaviours of this kind may be
    /// added to any scene node (all-zero applies-to identifier).
    QVRigBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                          const KWUUID& appliesTo = KWUUID());
    ~QVRigBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVRigBehavior_Factory* _instance;

    /// A new QVRigBehavior named `name`; `objectID` 0 draws the next object ID.
    QVBehavior* createBehavior(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` made with `copyFlags`; null unless `source` is a
    /// QVRigBehavior.
    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override;
};
