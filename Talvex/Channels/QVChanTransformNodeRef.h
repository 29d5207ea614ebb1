#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

#include <cstdint>

/// A scene-node reference restricted to transform nodes.
class QV_EXPORT QVChanTransformNodeRef : public QVChanSceneNodeRef {
public:
    /// No parent folder, flags 0.
    QVChanTransformNodeRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of any QVChanSceneNodeRef, appended to `parent` unless it is null.
    QVChanTransformNodeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    ~QVChanTransformNodeRef() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
