#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVFootageLayer;

/// Makes media lists: copies of a prototype QVFootageLayer (QVSceneNodeFactoryT).
class QV_EXPORT QVFootageLayer_Factory : public QVSceneNodeFactoryT<QVFootageLayer> {
public:
    QVFootageLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVFootageLayer_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVFootageLayer_Factory* _instance;
};
