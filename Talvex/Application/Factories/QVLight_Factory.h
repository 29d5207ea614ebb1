#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVLight;

/// Makes lights: copies of a prototype QVLight (QVSceneNodeFactoryT).
class QV_EXPORT QVLight_Factory : public QVSceneNodeFactoryT<QVLight> {
public:
    QVLight_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVLight_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVLight_Factory* _instance;
};
