#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVRotoshape;

/// Makes shapes: copies of a prototype QVRotoshape (QVSceneNodeFactoryT).
class QV_EXPORT QVRotoshape_Factory : public QVSceneNodeFactoryT<QVRotoshape> {
public:
    QVRotoshape_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVRotoshape_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVRotoshape_Factory* _instance;
};
