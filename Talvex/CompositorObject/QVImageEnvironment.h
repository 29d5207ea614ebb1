#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>

#include <cstdint>

/// An environment map: the picture that surrounds a 3D scene and lights its
/// reflective surfaces.
class QV_EXPORT QVImageEnvironment : public QVImageGenerator {
public:
    QVImageEnvironment(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVImageEnvironment(const QVImageEnvironment& source, std::uint32_t copyFlags);
    ~QVImageEnvironment() override;
};
