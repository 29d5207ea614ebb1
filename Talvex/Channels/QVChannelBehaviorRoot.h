#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <cstdint>

/// The root channel folder of a behaviour.
class QV_EXPORT QVChannelBehaviorRoot : public QVChannelObjectRoot {
public:
    /// No parent folder, flags 0.
    QVChannelBehaviorRoot(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelBehaviorRoot(const QVChannelBehaviorRoot& other, QVChannelFolder* parent);
    ~QVChannelBehaviorRoot() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
