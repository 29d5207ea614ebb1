#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVRig;

/// Makes rigs: copies of a prototype QVRig (QVSceneNodeFactoryT).
class QV_EXPORT QVRig_Factory : public QVSceneNodeFactoryT<QVRig> {
public:
    QVRig_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVRig_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVRig_Factory* _instance;
};
