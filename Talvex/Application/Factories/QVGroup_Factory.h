#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVGroup;

/// Makes groups: copies of a prototype QVGroup (QVSceneNodeFactoryT).
class QV_EXPORT QVGroup_Factory : public QVSceneNodeFactoryT<QVGroup> {
public:
    QVGroup_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVGroup_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVGroup_Factory* _instance;
};
