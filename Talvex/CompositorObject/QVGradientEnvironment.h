#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageEnvironment.h>

#include <cstdint>

/// An environment map drawn as a colour gradient around the viewer.
class QV_EXPORT QVGradientEnvironment : public QVImageEnvironment {
public:
    QVGradientEnvironment(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVGradientEnvironment(const QVGradientEnvironment& source, std::uint32_t copyFlags);
    ~QVGradientEnvironment() override;
};
