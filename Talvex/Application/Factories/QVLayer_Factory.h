#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVLayer;

/// Makes layers: copies of a prototype QVLayer (QVSceneNodeFactoryT).
class QV_EXPORT QVLayer_Factory : public QVSceneNodeFactoryT<QVLayer> {
public:
    QVLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVLayer_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVLayer_Factory* _instance;
};
