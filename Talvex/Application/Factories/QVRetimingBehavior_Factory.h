#pragma once

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <kernwell/KWUUID.h>

class QVRetimingBehavior;

/// The class identifier of the retiming behaviours' factory. The retime
/// behaviours of the behaviours bundle descend from it by their parent
/// identifier alone: test a factory with isKindOfClass, not by its C++ type.
inline constexpr KWUUID kQVRetimingBehaviorClassID{0xF838F9B4u, 0xF3434019u, 0x88E1DCFCu, 0x99DC5BC9u};

/// The factory of QVRetimingBehavior. It builds every new behaviour directly (no prototype)
/// and runs its finishInitializing.
class QV_EXPORT QVRetimingBehavior_Factory : public QVBehaviorFactoryT<QVRetimingBehavior> {
public:
    /// `appliesTo`: the scene-node type a behaviour of this type may be added to.
    QVRetimingBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                               const KWUUID& appliesTo);
    ~QVRetimingBehavior_Factory() override;

    /// The process's factory; null until start-up registration makes it.
    static QVRetimingBehavior_Factory* _instance;
};
