#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

#include <cstdint>

/// A scene-node reference to an element or a footage item used as an image source.
class QV_EXPORT QVChanElementOrFootageRef : public QVChanSceneNodeRef {
public:
    /// No parent folder, flags 0.
    QVChanElementOrFootageRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of any QVChanSceneNodeRef, appended to `parent` unless it is null.
    QVChanElementOrFootageRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    ~QVChanElementOrFootageRef() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
