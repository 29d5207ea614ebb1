#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

#include <cstdint>

/// A scene-node reference restricted to image nodes.
class QV_EXPORT QVChanImageNodeRef : public QVChanSceneNodeRef {
public:
    /// No parent folder, flags 0.
    QVChanImageNodeRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of any QVChanSceneNodeRef, appended to `parent` unless it is null.
    QVChanImageNodeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    ~QVChanImageNodeRef() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
