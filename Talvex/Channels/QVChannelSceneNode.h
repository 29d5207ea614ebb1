#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <cstdint>

/// The root channel folder of a scene node.
class QV_EXPORT QVChannelSceneNode : public QVChannelObjectRoot {
public:
    /// No parent folder, flags 0.
    QVChannelSceneNode(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelSceneNode(const QVChannelSceneNode& other, QVChannelFolder* parent);
    ~QVChannelSceneNode() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
