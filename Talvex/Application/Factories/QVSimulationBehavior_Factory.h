#pragma once

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/TalvexExport.h>

/// The factory of QVSimulationBehavior. It builds every new behaviour directly (no prototype)
/// and hands it out as its constructor leaves it (no finishInitializing).
class QV_EXPORT QVSimulationBehavior_Factory : public QVCoreBehaviorFactory<QVBehaviorFactory> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVSimulationBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                                 const KWUUID& appliesTo);
    ~QVSimulationBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVSimulationBehavior_Factory* _instance;

    /// A new QVSimulationBehavior named `name`; `objectID` 0 draws the next object ID.
    QVBehavior* createBehavior(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` made with `copyFlags`; null unless `source` is a
    /// QVSimulationBehavior.
    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override;
};
