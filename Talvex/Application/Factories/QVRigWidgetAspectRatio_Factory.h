#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVRigWidgetAspectRatio;

/// Makes aspect-ratio rig widgets: copies of a prototype QVRigWidgetAspectRatio (QVSceneNodeFactoryT).
class QV_EXPORT QVRigWidgetAspectRatio_Factory : public QVSceneNodeFactoryT<QVRigWidgetAspectRatio> {
public:
    QVRigWidgetAspectRatio_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVRigWidgetAspectRatio_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVRigWidgetAspectRatio_Factory* _instance;
};
