#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVCamera;

/// Makes cameras: copies of a prototype QVCamera (QVSceneNodeFactoryT).
class QV_EXPORT QVCamera_Factory : public QVSceneNodeFactoryT<QVCamera> {
public:
    QVCamera_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVCamera_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVCamera_Factory* _instance;
};
