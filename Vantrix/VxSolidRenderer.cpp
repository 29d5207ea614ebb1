#include <Vantrix/VxSolidRenderer.h>

#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/YDProgram.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/RSInfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>

namespace {

constexpr unsigned kMaxSamplesQuery = 0x8D57; // GL_MAX_SAMPLES
constexpr unsigned kFramebufferComplete = 0x8CD5;
constexpr unsigned kFramebufferUnsupported = 0x8CDD;
constexpr unsigned kColorAttachment0 = 0x8CE0;
constexpr unsigned kDepthAttachment = 0x8D00;
constexpr int kRGBA16F = 0x881A;
constexpr int kDepth32 = 0x81A7; // GL_DEPTH_COMPONENT32
constexpr unsigned kProjection = 0x1701;
constexpr unsigned kModelview = 0x1700;

std::int32_t gMaxSamples = 0;
std::int32_t gTileSize = 1024;
bool gSeamlessCubeMap = false;
std::once_flag sGlobalsOnce;

/// The row-major matrix in GL's column order.
void loadMatrix(Rasterine::GL& gl, unsigned mode, const KWMatrix44Tmpl<double>& m)
{
    double column[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            column[4 * c + r] = m(r, c);
    gl.matrixMode(mode);
    gl.loadMatrixd(column);
}

void setupGlobals()
{
    Rasterine::GL gl; // throws without a current context, leaving the set-up to the next renderer
    while (gl.getError() != 0) {
    }
    int samples = 0;
    gl.getIntegerv(kMaxSamplesQuery, &samples);
    // Texture memory is the configured budget of the GL layer.
    const std::uint64_t megabytes = Rasterine::kTextureMemoryBudget >> 20;
    const std::int32_t tile = VxSolidRenderer::tileSizeForBudget(VxSolidRenderer::textureBudgetForMemory(megabytes),
                                                                 samples);
    const std::int32_t working = VxSolidRenderer::probeWorkingSamples(gl, samples, tile);
    gMaxSamples = working;
    gTileSize = tile;
    gSeamlessCubeMap = gl.hasExtension("GL_ARB_seamless_cube_map");
}

} // namespace

VxSolidRenderer::VxSolidRenderer()
{
    std::call_once(sGlobalsOnce, setupGlobals);
    seamlessCubeMaps = gSeamlessCubeMap;
}

VxSolidRenderer::~VxSolidRenderer() = default;

std::int32_t VxSolidRenderer::maxSamples() { return gMaxSamples; }
std::int32_t VxSolidRenderer::tileSize() { return gTileSize; }
bool VxSolidRenderer::seamlessCubeMapAvailable() { return gSeamlessCubeMap; }

std::int64_t VxSolidRenderer::textureBudgetForMemory(std::uint64_t megabytes)
{
    const std::uint64_t even = megabytes & ~std::uint64_t(1);
    return static_cast<std::int64_t>(even * 524288u) - 52428800;
}

std::int32_t VxSolidRenderer::tileSizeForBudget(std::int64_t budgetBytes, std::int32_t samples)
{
    if (budgetBytes <= 0)
        return 128;
    const float bytesPerPixel = float(std::max(samples, 0)) * 20.0f + 36.0f;
    const float side = std::sqrt(float(budgetBytes) / bytesPerPixel);
    const float edge = std::exp2(std::floor(std::log2(side)));
    return static_cast<std::int32_t>(std::clamp(edge, 128.0f, 1024.0f));
}

std::int32_t VxSolidRenderer::probeWorkingSamples(Rasterine::GL& gl, std::int32_t samples, std::int32_t size)
{
    int previous = 0;
    gl.getIntegerv(0x8CA6 /* GL_FRAMEBUFFER_BINDING */, &previous);
    std::int32_t s = samples;
    while (s > 0) {
        unsigned status = 0;
        {
            Rasterine::Framebuffer framebuffer(gl);
            auto color = Rasterine::RenderbufferHandle::create(gl, kRGBA16F, size, size, s);
            auto depth = Rasterine::RenderbufferHandle::create(gl, kDepth32, size, size, s);
            framebuffer.attachRenderbuffer(gl, kColorAttachment0, color);
            framebuffer.attachRenderbuffer(gl, kDepthAttachment, depth);
            const unsigned error = gl.getError();
            status = error != 0 ? error : framebuffer.status(gl);
            gl.bindFramebuffer(0x8D40, static_cast<unsigned>(previous));
        }
        if (status == kFramebufferComplete)
            break;
        if (status == kFramebufferUnsupported) {
            --s;
            continue;
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", status);
        std::cerr << "Other Framebuffer error: 0x" << hex << "while trying to find max multisamples!" << std::endl;
        break;
    }
    return s;
}

void VxSolidRenderer::setRenderingParameter(SolidRendererParams params, const void* value)
{
    if (value == nullptr) {
        std::cerr << "Invalid object type sent to VxSolidRenderer::setRenderingParameter()" << std::endl;
        return;
    }
    if (params == kSolidRendererSampleCount)
        sampleCount = std::min(static_cast<std::uint32_t>(std::max(gMaxSamples, 0)),
                               *static_cast<const std::uint32_t*>(value));
}

void VxSolidRenderer::getFullSizePaddedTileSize(std::uint32_t paddedWidth, std::uint32_t paddedHeight,
                                                std::uint32_t& outWidth, std::uint32_t& outHeight) const
{
    outWidth = paddedWidth;
    outHeight = paddedHeight;
}

void VxSolidRenderer::getTileSize(std::uint32_t, std::uint32_t, std::uint32_t& outWidth,
                                  std::uint32_t& outHeight) const
{
    outWidth = static_cast<std::uint32_t>(gTileSize);
    outHeight = static_cast<std::uint32_t>(gTileSize);
}

void VxSolidRenderer::tileCounts(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth,
                                 std::uint32_t tileHeight, std::uint32_t& columns, std::uint32_t& rows)
{
    columns = tileWidth == 0 ? 0 : (width + tileWidth - 1) / tileWidth;
    rows = tileHeight == 0 ? 0 : (height + tileHeight - 1) / tileHeight;
}

KWMatrix44Tmpl<double> VxSolidRenderer::tileProjection(int x, int y, int tileWidth, int tileHeight, int fullWidth,
                                                       int fullHeight, int padding) const
{
    KWMatrix44Tmpl<double> p = projectionMatrix;
    const double sx = double(fullWidth) / tileWidth, sy = double(fullHeight) / tileHeight;
    p.leftTranslate(1.0 - 1.0 / sx - 2.0 * tileWidth * x / fullWidth,
                    1.0 - 1.0 / sy - 2.0 * tileHeight * y / fullHeight, 0.0);
    const double kx = double(fullWidth) / (tileWidth + 2 * padding);
    const double ky = double(fullHeight) / (tileHeight + 2 * padding);
    if (kx != 1.0)
        for (int c = 0; c < 4; ++c)
            p(0, c) *= kx;
    if (ky != 1.0)
        for (int c = 0; c < 4; ++c)
            p(1, c) *= ky;
    return p;
}

void VxSolidRenderer::setupTile(Rasterine::GL& gl, int x, int y, int tileWidth, int tileHeight, int fullWidth,
                                int fullHeight, int padding)
{
    gl.clearColor(float(clearColor[0]), float(clearColor[1]), float(clearColor[2]), float(clearColor[3]));
    gl.depthMask(1);
    gl.clear(0x4000 | 0x0100);
    gl.viewport(0, 0, tileWidth + 2 * padding, tileHeight + 2 * padding);
    const KWMatrix44Tmpl<double> p = tileProjection(x, y, tileWidth, tileHeight, fullWidth, fullHeight, padding);
    loadMatrix(gl, kProjection, p);
    loadMatrix(gl, kModelview, modelViewMatrix);
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::projectionMatrix(), p);
    data.set(VxMaterial::viewMatrix(), modelViewMatrix);
    data.set(VxMaterial::inverseViewMatrix(), inverseViewMatrix);
}

void VxSolidRenderer::applyTransparency(int transparency, bool anyTextureWithTransparency)
{
    if (static_cast<std::uint32_t>(maxTransparencyLayers) > 1) {
        const int t = anyTextureWithTransparency ? 1 : transparency;
        if (t == 1) {
            depthPeel.count = maxTransparencyLayers;
        } else if (t == 2) {
            painters.enabled = true;
            painters.compositorSampleCount = static_cast<std::int32_t>(sampleCount);
            depthPeel.count = 0;
        } else {
            depthPeel.count = 0;
        }
    }
}

void VxSolidRenderer::setProjectionMatrix(const KWMatrix44Tmpl<double>& m)
{
    if (&m != &projectionMatrix)
        projectionMatrix = m;
}

void VxSolidRenderer::setModelViewMatrix(const KWMatrix44Tmpl<double>& m)
{
    if (&m != &modelViewMatrix)
        modelViewMatrix = m;
}

void VxSolidRenderer::setInverseViewMatrix(const KWMatrix44Tmpl<double>& m)
{
    if (&m != &inverseViewMatrix)
        inverseViewMatrix = m;
}

void VxSolidRenderer::setMaxTransparencyLayers(int layers)
{
    maxTransparencyLayers = std::clamp(layers, 0, kMaxPeelLayers);
}
