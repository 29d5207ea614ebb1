#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVSolid;

/// Makes solids: copies of a prototype QVSolid (QVSceneNodeFactoryT).
class QV_EXPORT QVSolid_Factory : public QVSceneNodeFactoryT<QVSolid> {
public:
    QVSolid_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVSolid_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVSolid_Factory* _instance;
};
