#include <Vantrix/VxSolidRenderer.h>

#include <Vantrix/Multipass.h>
#include <Vantrix/VxSolidUtils.h>

#include <Vantrix/VxClipPlaneInfo.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxMaterialFilter.h>
#include <Vantrix/VxSceneDrawer.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/VxTextureCoordinator.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMetric.h>
#include <Vantrix/Shading/YDProgram.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/ProgramHandle.h>
#include <rasterine/RSInfo.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <vector>
#include <string>
#include <memory>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>

namespace GLe = Rasterine::GLenums;

namespace {

constexpr unsigned kMaxSamplesQuery = Rasterine::GLenums::kMaxSamples; // GL_MAX_SAMPLES
constexpr unsigned kFramebufferComplete = Rasterine::GLenums::kFramebufferComplete;
constexpr unsigned kFramebufferUnsupported = Rasterine::GLenums::kFramebufferUnsupported;
constexpr unsigned kColorAttachment0 = Rasterine::GLenums::kColorAttachment0;
constexpr unsigned kDepthAttachment = Rasterine::GLenums::kDepthAttachment;
constexpr int kRGBA16F = Rasterine::GLenums::kRGBA16F;
constexpr int kDepth32 = Rasterine::GLenums::kDepthComponent32; // GL_DEPTH_COMPONENT32
constexpr unsigned kProjection = Rasterine::GLenums::kProjection;
constexpr unsigned kModelview = Rasterine::GLenums::kModelview;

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
    gl.getIntegerv(GLe::kFramebufferBinding, &previous);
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
            gl.bindFramebuffer(GLe::kFramebuffer, static_cast<unsigned>(previous));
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
    gl.clear(GLe::kColorBufferBit | GLe::kDepthBufferBit);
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

namespace {

constexpr unsigned kFramebuffer = Rasterine::GLenums::kFramebuffer;
constexpr unsigned kFramebufferBinding = Rasterine::GLenums::kFramebufferBinding;
constexpr unsigned kViewport = Rasterine::GLenums::kViewport;
constexpr unsigned kTexture2D = Rasterine::GLenums::kTexture2D;
constexpr unsigned kDepthTest = Rasterine::GLenums::kDepthTest;
constexpr unsigned kBlend = Rasterine::GLenums::kBlend;
constexpr unsigned kCullFace = Rasterine::GLenums::kCullFace;
constexpr unsigned kClockwise = 0x0900;
constexpr unsigned kCounterClockwise = 0x0901;
constexpr unsigned kFront = Rasterine::GLenums::kFront;
constexpr unsigned kBack = Rasterine::GLenums::kBack;
constexpr unsigned kScissorTest = Rasterine::GLenums::kScissorTest;
constexpr unsigned kMultisample = Rasterine::GLenums::kMultisample;
constexpr unsigned kTextureCubeMapSeamless = 0x884F;
constexpr unsigned kTextureRectangle = 0x84F5;

/// The GL state renderScene changes, put back when it goes, however it goes.
class RenderStateKeeper {
public:
    explicit RenderStateKeeper(Rasterine::GL& gl) : _gl(gl)
    {
        gl.getIntegerv(kFramebufferBinding, &_framebuffer);
        gl.getIntegerv(kViewport, _viewport);
        _depthTest = gl.isEnabled(kDepthTest) != 0;
        _blend = gl.isEnabled(kBlend) != 0;
        _cull = gl.isEnabled(kCullFace) != 0;
        _scissor = gl.isEnabled(kScissorTest) != 0;
        gl.matrixMode(kProjection);
        gl.pushMatrix();
        gl.matrixMode(kModelview);
        gl.pushMatrix();
    }
    ~RenderStateKeeper()
    {
        _gl.useProgram(0);
        _gl.bindFramebuffer(kFramebuffer, static_cast<unsigned>(_framebuffer));
        _gl.viewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
        set(kDepthTest, _depthTest);
        set(kBlend, _blend);
        set(kCullFace, _cull);
        set(kScissorTest, _scissor);
        _gl.matrixMode(kProjection);
        _gl.popMatrix();
        _gl.matrixMode(kModelview);
        _gl.popMatrix();
    }
    RenderStateKeeper(const RenderStateKeeper&) = delete;
    RenderStateKeeper& operator=(const RenderStateKeeper&) = delete;

    unsigned framebuffer() const { return static_cast<unsigned>(_framebuffer); }

private:
    void set(unsigned cap, bool on)
    {
        if (on)
            _gl.enable(cap);
        else
            _gl.disable(cap);
    }
    Rasterine::GL& _gl;
    int _framebuffer = 0;
    int _viewport[4] = {0, 0, 0, 0};
    bool _depthTest = false, _blend = false, _cull = false, _scissor = false;
};

/// A 2-D depth texture of 32-bit window depth, read texel for pixel.
Rasterine::TextureHandle makeDepthTexture(Rasterine::GL& gl, int width, int height)
{
    return VxSolidUtils::createDepthTexture(gl, width, height);
}

Rasterine::TextureHandle makeColorTexture(Rasterine::GL& gl, int width, int height, int format = kRGBA16F)
{
    return VxSolidUtils::createColorTexture(gl, width, height, format);
}

/// A shadow map's casters keep their depth in the colour: in half floats
/// it would round by up to 2^-12 near the far plane, more than the
/// casters' bias, and let surfaces shadow themselves.
constexpr int kRGBA32F = Rasterine::GLenums::kRGBA32F;

/// The framebuffers one tile is drawn in: a multisampled one resolved into
/// textures, and the textures' own (colour and, when `withDepth`, a depth
/// texture, which the depth of field and the peel read and a single-sampled
/// tile draws with).
struct TileTarget {
    TileTarget(Rasterine::GL& gl, int width, int height, int samples, bool withDepth, int format = kRGBA16F)
        : resolved(gl), texture(makeColorTexture(gl, width, height, format)),
          depth(withDepth ? makeDepthTexture(gl, width, height) : Rasterine::TextureHandle())
    {
        resolved.attachTexture(gl, kColorAttachment0, texture);
        if (withDepth)
            resolved.attachTexture(gl, kDepthAttachment, depth);
        if (samples > 1) {
            multisampled.emplace(gl);
            multisampled->attachRenderbuffer(
                gl, kColorAttachment0,
                format == VxSolidUtils::preferredColorFormat()
                    ? VxSolidUtils::createMultisampleColorBuffer(gl, samples, width, height)
                    : Rasterine::RenderbufferHandle::create(gl, format, width, height, samples));
            multisampled->attachRenderbuffer(
                gl, kDepthAttachment, VxSolidUtils::createMultisampleDepthBuffer(gl, samples, width, height));
        }
        const Rasterine::Framebuffer& drawn = multisampled ? *multisampled : resolved;
        if (drawn.status(gl) != kFramebufferComplete)
            KW_THROW(KWException, "the solid renderer's tile framebuffer is not complete");
    }
    const Rasterine::Framebuffer& drawTarget() const { return multisampled ? *multisampled : resolved; }

    Rasterine::Framebuffer resolved;
    Rasterine::TextureHandle texture;
    Rasterine::TextureHandle depth;
    std::optional<Rasterine::Framebuffer> multisampled;
};

} // namespace

void VxSolidRenderer::renderScene(Rasterine::GL& gl, VxSceneObject* scene, VxTextureCoordinator* coordinator,
                                  int width, int height)
{
    stats = Statistics();
    stopped = false;
    if (!scene || width < 1 || height < 1)
        return;
    RenderStateKeeper keeper(gl);
    if (!shouldTile) {
        // The scene once, as it stands, into the framebuffer bound now:
        // no peeling, no lighting in passes, no depth of field, no
        // multisampling and no metric sample.
        depthPeel.count = 0;
        gl.clearColor(float(clearColor[0]), float(clearColor[1]), float(clearColor[2]), float(clearColor[3]));
        gl.depthMask(1);
        gl.viewport(0, 0, width, height);
        gl.clear(GLe::kColorBufferBit | GLe::kDepthBufferBit);
        stats.passes = 1;
        if (!shouldStop()) {
            renderTile(gl, scene, coordinator, 0, 0, width, height, width, height);
            stats.tiles = 1;
        }
        return;
    }
    const unsigned output = outputToFbo ? outputFbo : keeper.framebuffer();
    std::uint32_t tileWidth = 0, tileHeight = 0;
    getTileSize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), tileWidth, tileHeight);
    std::uint32_t columns = 0, rows = 0;
    tileCounts(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), tileWidth, tileHeight, columns,
               rows);
    // The tile size is the largest a tile may have; the tiles are of equal
    // size that just covers the output, so that a small output (a 128-pixel
    // preview) does not draw, peel and multisample full-size tiles: at four
    // samples with four peeled layers those take 92 MB where 128-pixel
    // tiles take 1.4 MB. The last column and row may reach a few pixels
    // beyond the output; drawTile places only what lies inside it.
    tileWidth = (static_cast<std::uint32_t>(width) + columns - 1) / columns;
    tileHeight = (static_cast<std::uint32_t>(height) + rows - 1) / rows;
    const int padding = static_cast<int>(tilePadding);
    std::uint32_t paddedWidth = 0, paddedHeight = 0;
    getFullSizePaddedTileSize(tileWidth + 2 * tilePadding, tileHeight + 2 * tilePadding, paddedWidth, paddedHeight);
    // Transparent texels peel the scene in layers, uniform transparency
    // draws it back to front (painter's mode).
    setupTransparency(gl, scene, coordinator);
    const bool blur = dof.apply;
    const bool peel = peeling();
    const int peelLayers = peel ? std::min<int>(depthPeel.count, kMaxPeelLayers) : 0;
    // Painter's mode outside the peel composites into single-sampled tiles:
    // its compositor takes the sample count instead.
    const int samples = sampleCount > 1 && (peel || !painters.enabled) ? static_cast<int>(sampleCount) : 0;
    // A multisampled tile draws with its renderbuffers' depth: the depth
    // texture is made only for what reads it (the peel, the depth of field).
    // Painter's order asked for with multisampling draws through its
    // compositor, whose buffers carry their own depth: its tile takes none.
    const bool paintersMultisampled = painters.enabled && !peel && sampleCount > 1;
    TileTarget target(gl, static_cast<int>(paddedWidth), static_cast<int>(paddedHeight), samples,
                      peel || blur || (samples == 0 && !paintersMultisampled),
                      shadowGenerationPass ? kRGBA32F : kRGBA16F);
    stats.multisampled = samples > 1;
    stats.peelLayers = peelLayers;
    const int W = static_cast<int>(paddedWidth), H = static_cast<int>(paddedHeight);
    // The layers of a peeled pass, front first, and the second depth texture
    // the single-sampled peel alternates with the tile's.
    Rasterine::TextureHandle layers[kMaxPeelLayers];
    Rasterine::TextureHandle peelDepth;
    for (int j = 0; j < peelLayers; ++j)
        layers[j] = makeColorTexture(gl, W, H);
    if (peel && samples == 0)
        peelDepth = makeDepthTexture(gl, W, H);
    // A peeled layer brought down to the output's resolution before its
    // depth of field, and the tile they composite to (made on first use).
    Rasterine::TextureHandle placedLayers[kMaxPeelLayers];
    Rasterine::TextureHandle placedPeel;
    // The peel state and the peel sampler's texture are this render's only.
    struct PeelReset {
        VxDepthPeelInfo& info;
        ~PeelReset()
        {
            info.currentLayer = 0;
            VxMaterial::depthPeel().setTexture(-1);
        }
    } peelReset{depthPeel};
    // Scenes whose materials need more texture units than the GPU has are
    // lit in passes, added up in a composite of the tile's size.
    std::unique_ptr<Multipass> multipass;
    if (!shadowGenerationPass && needsMultipass(scene, peel)) {
        multipass = std::make_unique<Multipass>(&gl, tileWidth, tileHeight, scene, peel);
        multipass->verifyShaders();
    }
    addMetricSample("multipass", multipass ? 1.0 : 0.0);
    const int passes = multipass ? multipass->getNumPasses() : 1;
    Rasterine::TextureHandle lastPlaced;
    stats.passes = passes;
    for (std::uint32_t row = 0; row < rows && !stopped; ++row) {
        for (std::uint32_t column = 0; column < columns && !shouldStop(); ++column) {
            const int x = static_cast<int>(column), y = static_cast<int>(row);
            const int tw = static_cast<int>(tileWidth), th = static_cast<int>(tileHeight);
            for (int pass = 0; pass < passes && !shouldStop(); ++pass) {
                if (multipass)
                    multipass->setupForPass(pass);
                // The peeled pass's tile at the output's resolution, once
                // its layers were placed one by one (see below).
                Rasterine::TextureHandle peeledPlaced;
                if (peel) {
                    // Layer j draws, of every pixel, the nearest fragment
                    // behind layer j − 1's depth.
                    Rasterine::TextureHandle front = target.depth, back = peelDepth;
                    // The layers the depth of field blurs: each at the
                    // output's resolution, as the unpeeled tile is blurred.
                    // A renderer drawing at another resolution brings each
                    // layer down first; the others blur the layer itself.
                    Rasterine::TextureHandle blurred[kMaxPeelLayers];
                    bool layersPlaced = false;
                    int blurredLayers = 0;
                    for (int j = 0; j < peelLayers && !shouldStop(); ++j) {
                        depthPeel.currentLayer = j;
                        if (samples > 0) {
                            // The previous layer's resolved depth is read
                            // while the multisampled buffers draw.
                            VxMaterial::depthPeel().setTexture(static_cast<int>(front.getName()));
                            renderMultisampleTile(gl, scene, coordinator, *target.multisampled, target.resolved, x, y,
                                                  tw, th, W, H, width, height, layers[j], front, true);
                        } else {
                            renderNonMultisampleTile(gl, scene, coordinator, target.resolved, x, y, tw, th, width,
                                                     height, layers[j], front, back.getName(), true);
                        }
                        if (blur) {
                            blurred[j] = downsampleTile(gl, layers[j], tw, th);
                            if (blurred[j].getName() != layers[j].getName()) {
                                // The brought-down texture is the renderer's
                                // to reuse for the next layer: this layer
                                // keeps a copy of its own.
                                const int pw = tw + 2 * padding, ph = th + 2 * padding;
                                if (placedLayers[j].isNull())
                                    placedLayers[j] = makeColorTexture(gl, pw, ph);
                                VxSolidUtils::copyTexture(gl, blurred[j].getName(), pw, ph,
                                                          placedLayers[j].getName());
                                blurred[j] = placedLayers[j];
                                layersPlaced = true;
                            }
                            depthBlur(gl, dof, blurred[j].getName(), front.getName(), tw + 2 * padding,
                                      th + 2 * padding);
                            blurredLayers = j + 1;
                            ++stats.depthBlurs;
                        }
                        if (samples == 0)
                            std::swap(front, back);
                    }
                    depthPeel.currentLayer = 0;
                    unsigned names[kMaxPeelLayers] = {};
                    for (int j = 0; j < peelLayers; ++j)
                        names[j] = (layersPlaced ? blurred[j] : layers[j]).getName();
                    if (layersPlaced) {
                        // Composited where they were blurred, at the
                        // output's resolution: nothing left to bring down.
                        // (A render stopped within the layers composites
                        // those it blurred; its tile is not placed.)
                        const int pw = tw + 2 * padding, ph = th + 2 * padding;
                        if (placedPeel.isNull())
                            placedPeel = makeColorTexture(gl, pw, ph);
                        VxSolidUtils::compositeColorPasses(gl, blurredLayers, names, pw, ph, placedPeel.getName());
                        peeledPlaced = placedPeel;
                    } else {
                        VxSolidUtils::compositeColorPasses(gl, peelLayers, names, W, H, target.texture.getName());
                    }
                } else {
                    if (samples > 0)
                        renderMultisampleTile(gl, scene, coordinator, *target.multisampled, target.resolved, x, y, tw,
                                              th, W, H, width, height, target.texture, target.depth, blur);
                    else
                        renderNonMultisampleTile(gl, scene, coordinator, target.resolved, x, y, tw, th, width, height,
                                                 target.texture, target.depth, 0, false);
                }
                const Rasterine::TextureHandle placed =
                    peeledPlaced.isNull() ? downsampleTile(gl, target.texture, tw, th) : peeledPlaced;
                // Outside the peel the depth of field blurs the placed tile
                // (at the output's resolution) by the drawn tile's depth.
                if (blur && !peel) {
                    depthBlur(gl, dof, placed.getName(), target.depth.getName(), tw + 2 * padding, th + 2 * padding);
                    ++stats.depthBlurs;
                }
                if (multipass)
                    multipass->add(placed);
                lastPlaced = placed;
            }
            if (stopped)
                break;
            const Rasterine::TextureHandle& drawn = multipass ? multipass->getComposite() : lastPlaced;
            gl.bindFramebuffer(kFramebuffer, output);
            drawTile(gl, width, height, x, y, static_cast<int>(tileWidth), static_cast<int>(tileHeight),
                     drawn.getName());
            ++stats.tiles;
        }
    }
}

void VxSolidRenderer::setupTransparency(Rasterine::GL&, VxSceneObject* scene, VxTextureCoordinator* coordinator)
{
    if (static_cast<std::uint32_t>(maxTransparencyLayers) > 1)
        applyTransparency(VxSolidUtils::anyTransparencyInScene(scene),
                          coordinator && coordinator->anyTextureWithTransparency());
    addMetricSample("transp", depthPeel.count > 1 ? 1.0 : 0.0);
}

void VxSolidRenderer::renderMultisampleTile(Rasterine::GL& gl, VxSceneObject* scene, VxTextureCoordinator* coordinator,
                                            Rasterine::Framebuffer& multisampled,
                                            Rasterine::Framebuffer& resolve, int x, int y, int tileWidth,
                                            int tileHeight, int width, int height, int fullWidth, int fullHeight,
                                            const Rasterine::TextureHandle& colour,
                                            const Rasterine::TextureHandle& depth, bool resolveDepth)
{
    multisampled.bind(gl);
    renderTile(gl, scene, coordinator, x, y, tileWidth, tileHeight, fullWidth, fullHeight);
    resolve.attachTexture(gl, kColorAttachment0, colour);
    const bool withDepth = (dof.apply || resolveDepth) && !depth.isNull();
    if (withDepth)
        resolve.attachTexture(gl, kDepthAttachment, depth);
    Rasterine::Framebuffer::blit(gl, multisampled, resolve, width, height, GLe::kColorBufferBit, GLe::kLinear);
    if (withDepth)
        Rasterine::Framebuffer::blit(gl, multisampled, resolve, width, height, GLe::kDepthBufferBit, GLe::kNearest);
    multisampled.bind(gl);
}

void VxSolidRenderer::renderNonMultisampleTile(Rasterine::GL& gl, VxSceneObject* scene,
                                               VxTextureCoordinator* coordinator,
                                               Rasterine::Framebuffer& framebuffer, int x, int y, int tileWidth,
                                               int tileHeight, int fullWidth, int fullHeight,
                                               const Rasterine::TextureHandle& colour,
                                               const Rasterine::TextureHandle& depth, unsigned peelTexture,
                                               bool peelingOn)
{
    framebuffer.attachTexture(gl, kColorAttachment0, colour);
    if (!depth.isNull())
        framebuffer.attachTexture(gl, kDepthAttachment, depth);
    framebuffer.bind(gl);
    if (peelingOn)
        VxMaterial::depthPeel().setTexture(static_cast<int>(peelTexture));
    renderTile(gl, scene, coordinator, x, y, tileWidth, tileHeight, fullWidth, fullHeight);
}

Rasterine::TextureHandle VxSolidRenderer::downsampleTile(Rasterine::GL&, const Rasterine::TextureHandle& drawn, int, int)
{
    return drawn;
}

bool VxSolidRenderer::needsMultipass(VxSceneObject* scene, bool peeling)
{
    return Multipass::multipassNeeded(scene, peeling);
}

namespace {

/// The renderer's two metrics, registered with the process's metrics when
/// the library is loaded: each tiled render adds 1 or 0 to each.
const bool sMetricsRegistered = [] {
    KWMetric::addMetric("transp", -0.5, 1.5, 0.0f, 0.0f, 1.0f, 1.0f);
    KWMetric::addMetric("multipass", -0.5, 1.5, 0.0f, 0.8f, 0.8f, 1.0f);
    return true;
}();

} // namespace

void VxSolidRenderer::addMetricSample(const std::string& name, double value)
{
    KWMetric::addSample(name, value);
}

std::vector<double> VxSolidRenderer::metricSamples(const std::string& name)
{
    return KWMetric::metric(name).samples;
}

void VxSolidRenderer::depthBlur(Rasterine::GL& gl, const VxSolidDofInfo& dofInfo, unsigned colour, unsigned depth,
                                int width, int height)
{
    if (!stopped && !VxSolidUtils::depthBlur(gl, dofInfo, colour, depth, width, height, stopRequested))
        stopped = true;
}

bool VxSolidRenderer::shouldStop()
{
    if (!stopped && stopRequested && stopRequested())
        stopped = true;
    return stopped;
}

void VxSolidRenderer::renderTile(Rasterine::GL& gl, VxSceneObject* scene, VxTextureCoordinator* coordinator, int x,
                                 int y, int tileWidth, int tileHeight, int fullWidth, int fullHeight)
{
    const int padding = static_cast<int>(tilePadding);
    // The drawn tile's padding and full size (a supersampling renderer
    // draws at a multiple of the output's resolution).
    const int drawnPadding = tileScale(padding);
    KWMatrix44Tmpl<double> projection;
    int viewport[4] = {0, 0, tileWidth + 2 * drawnPadding, tileHeight + 2 * drawnPadding};
    if (setUpTile) {
        setupTile(gl, x, y, tileWidth, tileHeight, fullWidth, fullHeight, padding);
        projection =
            tileProjection(x, y, tileWidth, tileHeight, tileScale(fullWidth), tileScale(fullHeight), drawnPadding);
    } else {
        // The caller has set the viewport and the projection: the drawer
        // takes them as GL holds them.
        gl.getIntegerv(kViewport, viewport);
        double column[16] = {};
        gl.getDoublev(GLe::kProjectionMatrix, column);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                projection(r, c) = column[4 * c + r];
    }
    gl.enable(kDepthTest);
    gl.depthFunc(GLe::kLess);
    gl.depthMask(1);
    if (sampleCount > 1)
        gl.enable(kMultisample);
    applyWinding(gl, projection);
    if (blendMode == 8) {
        // Added: colours summed, the larger alpha kept, nothing hidden.
        gl.enable(kBlend);
        gl.blendFunc(1 /* GL_ONE */, 1 /* GL_ONE */);
        gl.blendEquationSeparate(GLe::kFuncAdd, GLe::kMax);
        gl.disable(kDepthTest);
    } else if (blendMode == 49) {
        // Premultiplied over in drawing order, nothing hidden.
        gl.enable(kBlend);
        gl.blendFunc(1 /* GL_ONE */, GLe::kOneMinusSrcAlpha);
        gl.blendEquation(GLe::kFuncAdd);
        gl.disable(kDepthTest);
    } else if (painters.enabled && !peeling()) {
        // Painter's order: the drawer's compositor draws its batches over
        // what they already hold.
        gl.enable(kBlend);
        gl.blendFunc(1 /* GL_ONE */, GLe::kOneMinusSrcAlpha);
    } else {
        // Every pixel keeps its nearest fragment: a peeled layer, and a
        // translucent solid drawn without peeling or painter's order alike.
        gl.disable(kBlend);
    }
    const bool seamless = !shadowGenerationPass && seamlessCubeMaps;
    if (seamless)
        gl.enable(kTextureCubeMapSeamless);
    drawScene(scene, coordinator, projection, viewport);
    if (seamless)
        gl.disable(kTextureCubeMapSeamless);
    gl.blendEquation(GLe::kFuncAdd);
    gl.disable(kBlend);
    gl.disable(kDepthTest);
    gl.disable(kCullFace);
    gl.frontFace(kCounterClockwise);
}

bool VxSolidRenderer::singleMaterialModeFor() const
{
    if (passKind == 1 && depthPeel.count <= 1 && !painters.enabled)
        return true;
    return shadowGenerationPass;
}

bool VxSolidRenderer::frontFacesClockwise(const KWMatrix44Tmpl<double>& projection,
                                          const KWMatrix44Tmpl<double>& modelView, bool shadowPass)
{
    const auto det3 = [](const KWMatrix44Tmpl<double>& m, double scale) {
        const auto a = [&](int r, int c) { return m(r, c) / scale; };
        return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) - a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
               a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
    };
    double w = 0;
    for (int c = 0; c < 4; ++c)
        w += projection(3, c) * projection(3, c);
    w = std::sqrt(w);
    const double d = det3(projection, w > 0 ? w : 1.0) * det3(modelView, 1.0);
    return (d > 0) != shadowPass;
}

VxSolidRenderer::Culling VxSolidRenderer::cullingFor() const
{
    if (shadowGenerationPass)
        return cullFrontFaces ? Culling::Front : Culling::Back;
    if (depthPeel.count > 0 || painters.enabled || blendMode == 8)
        return painters.enabled ? Culling::Back : Culling::None;
    return Culling::Back;
}

void VxSolidRenderer::applyWinding(Rasterine::GL& gl, const KWMatrix44Tmpl<double>& projection) const
{
    gl.frontFace(frontFacesClockwise(projection, modelViewMatrix, shadowGenerationPass) ? kClockwise
                                                                                        : kCounterClockwise);
    const Culling culling = cullingFor();
    if (culling == Culling::None) {
        gl.disable(kCullFace);
        return;
    }
    gl.enable(kCullFace);
    gl.cullFace(culling == Culling::Front ? kFront : kBack);
}

void VxSolidRenderer::setupClipPlanes(VxSceneObject*, const VxClipSet& set) const
{
    // A clip set keeps the side where a·x + b·y + c·z + d ≥ 0 (as the
    // drawer's culling and the flat renders read it); the programs' clip
    // keeps the side where the plane's product is at most 0, so the plane
    // goes in negated.
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    for (int i = 0; i < set.count(); ++i) {
        const KWVector4<double>& p = set.plane(i);
        data.set(VxClipPlaneInfo::get(i).plane, KWVector4<double>(-p.x, -p.y, -p.z, -p.w));
    }
}

void VxSolidRenderer::setupFilters()
{
    for (int i = 0; i < materialFilters.count(); ++i) {
        const KWPtr<VxMaterialFilter>& filter = materialFilters[i];
        if (!filter)
            throw KWNullPointerException();
        filter->setUniforms(i);
    }
}

void VxSolidRenderer::drawScene(VxSceneObject* scene, VxTextureCoordinator* coordinator,
                                const KWMatrix44Tmpl<double>& projection, const int viewport[4])
{
    VxSceneDrawer drawer;
    drawer.passKind = passKind;
    drawer.singleMaterialMode = singleMaterialModeFor();
    drawer.reflectionPass = reflectionPass;
    drawer.setIsolatedGroupToRender(isolatedGroup);
    drawer.viewMatrix = modelViewMatrix;
    drawer.projectionMatrix = projection;
    for (int i = 0; i < 4; ++i)
        drawer.viewport[i] = viewport[i];
    drawer.coordinator = coordinator;
    setupClipPlanes(scene, clipSet);
    setupFilters();
    drawer.beginRender(scene, clipSet, fadePlanes, depthPeel, painters, materialFilters);
    stats.drawn += drawer.counts().drawn;
    stats.skipped += drawer.counts().skipped;
}

void VxSolidRenderer::drawTile(Rasterine::GL& gl, int fullWidth, int fullHeight, int x, int y, int tileWidth,
                               int tileHeight, unsigned texture)
{
    gl.disable(kBlend);
    gl.disable(kDepthTest);
    gl.disable(kTextureRectangle);
    gl.disable(kCullFace);
    gl.useProgram(0);
    gl.viewport(outputX, outputY, fullWidth, fullHeight);
    gl.matrixMode(kProjection);
    gl.loadIdentity();
    const double halfWidth = fullWidth / 2.0, halfHeight = fullHeight / 2.0;
    gl.ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, -1.0, 1.0);
    gl.matrixMode(kModelview);
    gl.loadIdentity();
    gl.activeTexture(GLe::kTexture0);
    gl.bindTexture(kTexture2D, texture);
    gl.enable(kTexture2D);
    gl.texParameteri(kTexture2D, GLe::kTextureMinFilter, GLe::kLinear);
    gl.texParameteri(kTexture2D, GLe::kTextureMagFilter, GLe::kLinear);
    gl.texParameteri(kTexture2D, GLe::kTextureWrapS, GLe::kClampToEdge);
    gl.texParameteri(kTexture2D, GLe::kTextureWrapT, GLe::kClampToEdge);
    gl.color4f(1, 1, 1, 1);
    // The padding is cut off: the quad shows the tile's own texels.
    const int padding = static_cast<int>(tilePadding);
    const double du = double(padding) / (tileWidth + 2 * padding);
    const double dv = double(padding) / (tileHeight + 2 * padding);
    VxSolidUtils::drawRect(gl, -halfWidth + double(x) * tileWidth, -halfHeight + double(y) * tileHeight, tileWidth,
                           tileHeight, 0, du, dv);
    gl.bindTexture(kTexture2D, 0);
    gl.disable(kTexture2D);
}
