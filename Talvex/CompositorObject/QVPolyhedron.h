#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSolid.h>

#include <cstdint>

/// A solid polyhedron.
class QV_EXPORT QVPolyhedron : public QVSolid {
public:
    QVPolyhedron(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVPolyhedron(const QVPolyhedron& source, std::uint32_t copyFlags);
    ~QVPolyhedron() override;
};
