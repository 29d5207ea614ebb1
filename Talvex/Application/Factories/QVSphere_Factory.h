#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVSphere;

/// Makes spheres: copies of a prototype QVSphere (QVSceneNodeFactoryT).
class QV_EXPORT QVSphere_Factory : public QVSceneNodeFactoryT<QVSphere> {
public:
    QVSphere_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVSphere_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVSphere_Factory* _instance;
};
