#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>

#include <cstdint>

/// An object reference restricted to scene nodes.
class QV_EXPORT QVChanSceneNodeRef : public QVChanObjectManipRef {
public:
    /// No parent folder, flags 0.
    QVChanSceneNodeRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChanSceneNodeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    ~QVChanSceneNodeRef() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
