#pragma once

#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVPolyhedron;

/// Makes polyhedra: copies of a prototype QVPolyhedron (QVSceneNodeFactoryT).
class QV_EXPORT QVPolyhedron_Factory : public QVSceneNodeFactoryT<QVPolyhedron> {
public:
    QVPolyhedron_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVPolyhedron_Factory() override;

    /// The registered singleton (null until start-up makes it).
    static QVPolyhedron_Factory* _instance;
};
