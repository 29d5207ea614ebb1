#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVFootage;

/// Makes media items: copies of a prototype QVFootage (QVSceneNodeFactoryT).
class QV_EXPORT QVFootage_Factory : public QVSceneNodeFactoryT<QVFootage> {
public:
    QVFootage_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVFootage_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVFootage_Factory* _instance;
};
