#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVSimSystemMoToFoBehavior;

/// The factory of QVSimSystemMoToFoBehavior. It builds every new behaviour directly (no prototype)
/// and hands it out as its constructor leaves it (no finishInitializing).
class QV_EXPORT QVSimSystemMoToFoBehavior_Factory : public QVBehaviorFactoryT<QVSimSystemMoToFoBehavior, QVBehaviorFactory, false> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVSimSystemMoToFoBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                                      const KWUUID& appliesTo);
    ~QVSimSystemMoToFoBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVSimSystemMoToFoBehavior_Factory* _instance;
};
