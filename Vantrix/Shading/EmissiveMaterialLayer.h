#pragma once

#include <Vantrix/Shading/VxMaterialLayer.h>

/// A glow: "emissionColor" (or "emissionMap") times "emissionIntensity",
/// with "emissionAlpha" its opacity, added to the surface's emission.
class VX_EXPORT EmissiveMaterialLayer : public VxMaterialLayer {
public:
    explicit EmissiveMaterialLayer(std::intptr_t sourceID);
    ~EmissiveMaterialLayer() override;

    void computeColor(const LayerContext& context, SurfaceProperties& surface) override;
    /// The base's hash and the class name.
    void writeHash(KWHashWriteStream& out) override;
};
