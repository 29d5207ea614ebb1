#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVRigWidget;

/// Makes rig widgets: copies of a prototype QVRigWidget (QVSceneNodeFactoryT).
class QV_EXPORT QVRigWidget_Factory : public QVSceneNodeFactoryT<QVRigWidget> {
public:
    QVRigWidget_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVRigWidget_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVRigWidget_Factory* _instance;
};
