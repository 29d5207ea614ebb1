#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVImageMask;

/// Makes image masks: copies of a prototype QVImageMask (QVSceneNodeFactoryT).
class QV_EXPORT QVImageMask_Factory : public QVSceneNodeFactoryT<QVImageMask> {
public:
    QVImageMask_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVImageMask_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVImageMask_Factory* _instance;
};
