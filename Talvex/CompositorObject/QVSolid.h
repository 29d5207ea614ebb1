#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>

#include <cstdint>

/// A generator drawn as solid 3D geometry of one colour: the base of the
/// sphere and the polyhedron.
class QV_EXPORT QVSolid : public QVImageGenerator {
public:
    QVSolid(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVSolid(const QVSolid& source, std::uint32_t copyFlags);
    ~QVSolid() override;
};
