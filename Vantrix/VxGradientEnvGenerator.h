#pragma once

#include <Vantrix/VantrixExport.h>

#include <cstdint>
#include <vector>

namespace Rasterine {
class TextureHandle;
}

/// The four textures of a gradient environment, made from a ramp of 256 RGBA
/// float texels running from one pole to the other: the sharp specular map,
/// two blurred specular maps for rougher surfaces and the diffuse
/// (irradiance) map of 64 texels. Used on the thread of the current GL
/// context.
class VX_EXPORT VxGradientEnvGenerator {
public:
    static constexpr int kTexels = 256;
    static constexpr int kDiffuseTexels = 64;

    VxGradientEnvGenerator();

    /// Reads exactly 256 RGBA texels and builds all four maps.
    void setGradientImage(const float* gradient);

    /// A new texture of each map; nothing is cached here.
    Rasterine::TextureHandle getSpecularTexture() const;
    Rasterine::TextureHandle getSpecularBlurLowTexture() const;
    Rasterine::TextureHandle getSpecularBlurHighTexture() const;
    Rasterine::TextureHandle getDiffuseTexture() const;

    /// A 2-D texture of the ramp (texel count × 1, RGBA float) with mipmaps,
    /// trilinear filtering and clamped edges.
    static Rasterine::TextureHandle buildTexture(const std::vector<float>& texels);
    /// The diffuse map of a 64-texel ramp: each output texel averages the
    /// ramp over the sphere weighted by the squared clamped cosine.
    static void computeDiffuse(const float* source64, float* out64);

    int32_t valid = 0;
    std::vector<float> specular;
    std::vector<float> specularBlurLow;
    std::vector<float> specularBlurHigh;
    std::vector<float> diffuse;
};

/// Blurs a 256-texel ramp (clamped at its ends) with the graph's Gaussian of
/// `radius` on a fresh processor renderer; `destination` is left alone when
/// the render does not come back in float RGBA.
VX_EXPORT void nimbrelBlurGradientEnvironment(const float* source, std::vector<float>& destination, float radius);
