/*
 * Turns a 256-texel ramp into four float maps on the processor and uploads a map as a mipmapped GL
 * texture on request. setGradientImage() works as a chain: the sharp copy feeds the low blur, the
 * low blur feeds the high one, and the sharp copy shrunk to 64 texels feeds the diffuse integral.
 * Only buildTexture() makes GL calls, so it alone needs a current context. The texture getters
 * upload whatever the vectors hold, which is zeros until setGradientImage() has run.
 */
#include <Vantrix/VxGradientEnvGenerator.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBTextureWrap.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBTransform.h>

#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <rasterine/GLConstants.h>

namespace {

constexpr unsigned kEnvTexture2D = Rasterine::GLenums::kTexture2D;
constexpr unsigned kEnvBaseLevel = 0x813C;
constexpr unsigned kEnvMaxLevel = 0x813D;
constexpr unsigned kEnvGenerateMipmap = Rasterine::GLenums::kGenerateMipmap;
constexpr unsigned kEnvMinFilter = Rasterine::GLenums::kTextureMinFilter;
constexpr unsigned kEnvMagFilter = Rasterine::GLenums::kTextureMagFilter;
constexpr unsigned kEnvWrapS = Rasterine::GLenums::kTextureWrapS;
constexpr unsigned kEnvWrapT = Rasterine::GLenums::kTextureWrapT;
constexpr unsigned kEnvMaxAnisotropy = 0x84FE;
constexpr int kEnvLinear = Rasterine::GLenums::kLinear;
constexpr int kEnvLinearMipmapLinear = Rasterine::GLenums::kLinearMipmapLinear;
constexpr int kEnvClampToEdge = Rasterine::GLenums::kClampToEdge;
constexpr unsigned kEnvRGBA = Rasterine::GLenums::kRGBA;
constexpr unsigned kEnvFloat = Rasterine::GLenums::kFloat;
// The renderer option that must be off for these small one-row renders.

/// The 256 × 1 ramp as a float bitmap node, clamped at its ends.
NBRef<NBNode> envWrappedRamp(const float* ramp)
{
    const NBRect rect{0, 0, VxGradientEnvGenerator::kTexels, 1};
    // The single row is 256 * 4 * 4 = 4096 bytes long.
    NBRef<NBBitmap> bitmap = NBMakeRef<NBBitmap>(const_cast<float*>(ramp),
                                                 VxGradientEnvGenerator::kTexels * 4 * sizeof(float), rect,
                                                 kNBFormatRGBAFloat);
    NBRef<NBNode> source = NBMakeRef<NBBitmapLoader>(bitmap.get());
    // A wide blur reads far beyond texels 0 and 255. Clamping repeats the end colours there;
    // without it those reads would fall outside the one-row image.
    NBRef<NBNode> wrap = NBMakeRef<NBTextureWrap>(NBTextureWrap::kClamp);
    wrap->SetInput(0, source);
    return wrap;
}

/// Renders `node` over `rect` in float RGBA on a fresh processor renderer;
/// false when the result is not float RGBA.
bool envRenderFloat(const NBRef<NBNode>& node, NBRect rect, float* out)
{
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    renderer->SetOption(kNBOption35, 0);
    NBRendererOutput output;
    output.node = node;
    output.rect = rect;
    output.format = kNBFormatRGBAFloat;
    output.location = kNBBufferMainMemory;
    output.bitmap = NBMakeRef<NBBitmap>(rect, kNBFormatRGBAFloat);
    // `out` is written only after this check, so a failed render leaves the caller's buffer as it
    // was.
    if (renderer->RenderNode(output) != 0 || !output.bitmap || output.bitmap->GetFormat() != kNBFormatRGBAFloat)
        return false;
    const auto* rows = static_cast<const unsigned char*>(output.bitmap->GetData());
    const std::size_t rowBytes = static_cast<std::size_t>(rect.Width()) * 4 * sizeof(float);
    // The rows are copied one at a time because the bitmap's row stride may be larger than the
    // packed width, while `out` is tightly packed.
    for (int y = 0; y < rect.Height(); ++y)
        std::memcpy(reinterpret_cast<unsigned char*>(out) + y * rowBytes, rows + y * output.bitmap->GetRowBytes(),
                    rowBytes);
    return true;
}

} // namespace

void nimbrelBlurGradientEnvironment(const float* source, std::vector<float>& destination, float radius)
{
    NBRef<NBNode> blur = NBMakeRef<NBBlur>();
    blur->SetParameter(0, radius, 0.0f, 0.0f, 0.0f);
    blur->SetInput(0, envWrappedRamp(source));
    // Rendering into a separate vector keeps `destination` intact on failure.
    std::vector<float> result(VxGradientEnvGenerator::kTexels * 4);
    if (envRenderFloat(blur, NBRect{0, 0, VxGradientEnvGenerator::kTexels, 1}, result.data()))
        destination = std::move(result);
}

VxGradientEnvGenerator::VxGradientEnvGenerator()
    : specular(kTexels * 4, 0.0f), specularBlurLow(kTexels * 4, 0.0f), specularBlurHigh(kTexels * 4, 0.0f),
      diffuse(kDiffuseTexels * 4, 0.0f)
{
}

void VxGradientEnvGenerator::setGradientImage(const float* gradient)
{
    valid = 1;
    std::copy(gradient, gradient + kTexels * 4, specular.begin());
    // The order matters, since the second blur starts from the first one's result. Gaussian widths
    // add as squares, so away from the clamped ends the high map is about as soft as a single blur
    // of sqrt(128 * 128 + 256 * 256), roughly 286. If the low blur fails, the high one works on
    // what that vector held before.
    nimbrelBlurGradientEnvironment(specular.data(), specularBlurLow, 128.0f);
    nimbrelBlurGradientEnvironment(specularBlurLow.data(), specularBlurHigh, 256.0f);

    // The ramp resampled to 64 texels.
    NBRef<NBXForm> scale = NBMakeRef<NBXForm>();
    NBTransform t;
    // Scales x by 64 / 256 = 0.25 and leaves y alone, so an output texel stands for four texels of
    // the ramp.
    const double h[9] = {static_cast<double>(kDiffuseTexels) / kTexels, 0, 0, 0, 1, 0, 0, 0, 1};
    t.SetH(h);
    scale->SetTransform(t);
    scale->SetInput(0, envWrappedRamp(specular.data()));
    std::vector<float> source(kDiffuseTexels * 4, 0.0f);
    // A failed render yields a zero ramp and from it a zero diffuse map; the specular maps are not
    // affected.
    if (!envRenderFloat(scale, NBRect{0, 0, kDiffuseTexels, 1}, source.data()))
        std::fill(source.begin(), source.end(), 0.0f);
    computeDiffuse(source.data(), diffuse.data());
}

// Sums directly over a grid of 64 polar by 128 azimuth directions for each of the 64 output
// normals, about 524,000 weights in all. The ramp varies only with the polar angle, so one texel
// `j` serves a whole ring of azimuths. `out` must not overlap `s`, which is read again for every
// output texel.
void VxGradientEnvGenerator::computeDiffuse(const float* s, float* out)
{
    constexpr int n = kDiffuseTexels;
    constexpr int w = kDiffuseTexels;
    constexpr double pi = std::numbers::pi;
    // The azimuth given to the normal: the `psi` formula below at k = 64, which is pi / 127. It
    // therefore lies exactly on a grid column.
    const double psiStar = (2.0 * n / (2.0 * n - 1.0) - 1.0) * pi;
    for (int i = 0; i < n; ++i) {
        // Dividing by n - 1 puts the first and last texels exactly on the poles: i = 0 gives 0, i
        // = 21 gives pi / 3 and i = 63 gives pi.
        const double theta = static_cast<double>(i) / (n - 1) * pi;
        const double ct = std::cos(theta), st = std::sin(theta);
        double sum[4] = {0, 0, 0, 0};
        double total = 0.0;
        for (int j = 0; j < w; ++j) {
            const double phi = static_cast<double>(j) / (w - 1) * pi;
            const double cp = std::cos(phi), sp = std::sin(phi);
            for (int k = 0; k < 2 * w; ++k) {
                const double psi = (2.0 * k / (2.0 * w - 1.0) - 1.0) * pi;
                // The cosine of the angle between the sampled direction and the normal, from their
                // spherical coordinates. Directions behind the normal clamp to 0 and add nothing.
                // At theta = 0 the azimuth drops out, so phi = pi / 3 gives c = 0.5 and a weight
                // of 0.25.
                const double c = std::clamp(cp * ct + sp * st * std::cos(psi - psiStar), 0.0, 1.0);
                const double weight = c * c;
                total += weight;
                for (int ch = 0; ch < 4; ++ch)
                    sum[ch] += weight * s[4 * j + ch];
            }
        }
        // Dividing by the summed weights makes this an average, so a ramp of one colour comes back
        // as that colour.
        for (int ch = 0; ch < 4; ++ch)
            out[4 * i + ch] = total > 0.0 ? static_cast<float>(sum[ch] / total) : 0.0f;
    }
}

Rasterine::TextureHandle VxGradientEnvGenerator::buildTexture(const std::vector<float>& texels)
{
    Rasterine::GL gl;
    const int count = static_cast<int>(texels.size() / 4);
    unsigned name = 0;
    gl.genTextures(1, &name);
    Rasterine::TextureHandle texture =
        Rasterine::TextureHandle::wrap(name, Rasterine::TextureDescription(kEnvTexture2D, count, 1, kEnvRGBA));
    // From here the handle owns the GL name, so callers have no separate name to delete.
    texture.takeOwnershipOfTexture();
    gl.bindTexture(kEnvTexture2D, name);
    gl.texParameteri(kEnvTexture2D, kEnvBaseLevel, 0);
    // For 256 texels level 7 is 256 / 128 = 2 texels wide, the smallest level sampled. A 64-texel
    // map already reaches one texel at level 6.
    gl.texParameteri(kEnvTexture2D, kEnvMaxLevel, 7);
    // Must be set before the upload, because it is the upload of level 0 that makes GL fill the
    // smaller levels.
    gl.texParameteri(kEnvTexture2D, kEnvGenerateMipmap, 1);
    gl.texParameteri(kEnvTexture2D, kEnvMinFilter, kEnvLinearMipmapLinear);
    gl.texParameteri(kEnvTexture2D, kEnvMagFilter, kEnvLinear);
    gl.texParameterf(kEnvTexture2D, kEnvMaxAnisotropy, 8.0f);
    // The ends of the ramp are opposite poles, so filtering must not blend one into the other.
    gl.texParameteri(kEnvTexture2D, kEnvWrapS, kEnvClampToEdge);
    gl.texParameteri(kEnvTexture2D, kEnvWrapT, kEnvClampToEdge);
    gl.texImage2D(kEnvTexture2D, 0, static_cast<int>(kEnvRGBA), count, 1, 0, kEnvRGBA, kEnvFloat, texels.data());
    gl.flush();
    // Automatic generation is switched off again once the levels exist, so that a later change to
    // level 0 does not rebuild them.
    gl.texParameteri(kEnvTexture2D, kEnvGenerateMipmap, 0);
    return texture;
}

Rasterine::TextureHandle VxGradientEnvGenerator::getSpecularTexture() const
{
    return buildTexture(specular);
}

Rasterine::TextureHandle VxGradientEnvGenerator::getSpecularBlurLowTexture() const
{
    return buildTexture(specularBlurLow);
}

Rasterine::TextureHandle VxGradientEnvGenerator::getSpecularBlurHighTexture() const
{
    return buildTexture(specularBlurHigh);
}

Rasterine::TextureHandle VxGradientEnvGenerator::getDiffuseTexture() const
{
    return buildTexture(diffuse);
}
