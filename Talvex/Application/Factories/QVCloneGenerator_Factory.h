#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVCloneGenerator;

/// Makes clone layers: copies of a prototype QVCloneGenerator (QVSceneNodeFactoryT).
class QV_EXPORT QVCloneGenerator_Factory : public QVSceneNodeFactoryT<QVCloneGenerator> {
public:
    QVCloneGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVCloneGenerator_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVCloneGenerator_Factory* _instance;
};
