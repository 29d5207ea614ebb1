#pragma once

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/TalvexExport.h>

/// The factory of QVRetimingBehavior. It builds every new behaviour directly (no prototype)
/// and runs its finishInitializing.
class QV_EXPORT QVRetimingBehavior_Factory : public QVCoreBehaviorFactory<QVBehaviorFactory> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVRetimingBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                               const KWUUID& appliesTo);
    ~QVRetimingBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVRetimingBehavior_Factory* _instance;

    /// A new QVRetimingBehavior named `name`; `objectID` 0 draws the next object ID.
    QVBehavior* createBehavior(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` made with `copyFlags`; null unless `source` is a
    /// QVRetimingBehavior.
    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override;
};
