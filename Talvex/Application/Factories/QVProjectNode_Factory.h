#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVProjectNode;

/// Makes project nodes: copies of a prototype QVProjectNode (QVSceneNodeFactoryT).
class QV_EXPORT QVProjectNode_Factory : public QVSceneNodeFactoryT<QVProjectNode> {
public:
    QVProjectNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVProjectNode_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVProjectNode_Factory* _instance;
};
