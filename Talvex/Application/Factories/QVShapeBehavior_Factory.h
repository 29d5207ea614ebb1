#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

class QVShapeBehavior;

/// The factory of QVShapeBehavior. It builds every new behaviour directly (no prototype)
/// and runs its finishInitializing.
class QV_EXPORT QVShapeBehavior_Factory : public QVBehaviorFactoryT<QVShapeBehavior> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVShapeBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                            const KWUUID& appliesTo);
    ~QVShapeBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVShapeBehavior_Factory* _instance;
};
