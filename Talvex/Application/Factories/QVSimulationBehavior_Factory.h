#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVSimulationBehavior;

/// The factory of QVSimulationBehavior. It builds every new behaviour directly (no prototype)
/// and hands it out as its constructor leaves it (no finishInitializing).
class QV_EXPORT QVSimulationBehavior_Factory : public QVBehaviorFactoryT<QVSimulationBehavior, QVBehaviorFactory, false> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVSimulationBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                                 const KWUUID& appliesTo);
    ~QVSimulationBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVSimulationBehavior_Factory* _instance;
};
