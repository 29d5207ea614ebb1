#pragma once

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

/// The factory of the abstract QVSceneNode type: it names the type in the class
/// tree (scene nodes descend from it) and creates nothing.
class QV_EXPORT QVSceneNode_Factory : public QVCoreFactory<QVFactory> {
public:
    QVSceneNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVSceneNode_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVSceneNode_Factory* _instance;
};
