#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVRotoMask;

/// Makes shape masks: copies of a prototype QVRotoMask (QVSceneNodeFactoryT).
class QV_EXPORT QVRotoMask_Factory : public QVSceneNodeFactoryT<QVRotoMask> {
public:
    QVRotoMask_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVRotoMask_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVRotoMask_Factory* _instance;
};
