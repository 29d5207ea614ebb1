#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

#include <cstdint>

/// A scene-node reference restricted to footage.
class QV_EXPORT QVChanFootageRef : public QVChanSceneNodeRef {
public:
    /// No parent folder, flags 0.
    QVChanFootageRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of any QVChanSceneNodeRef, appended to `parent` unless it is null.
    QVChanFootageRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    ~QVChanFootageRef() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
