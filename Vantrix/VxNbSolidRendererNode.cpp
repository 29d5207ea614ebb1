#include <Vantrix/VxNbSolidRendererNode.h>

#include <Vantrix/VxSSAASolidRenderer.h>

#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxCachingDelegate.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/VxSolidUtils.h>

#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBPage.h>
#include <nimbrel/core/NBTile.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Matrix = KWMatrix44Tmpl<double>;

/// Turns the host cache's limits off for a page and on again when the page
/// ends, also when it ends by an exception.
class CacheLimitsOff {
public:
    CacheLimitsOff() { VxCachingDelegateDisableLimits(); }
    ~CacheLimitsOff() { VxCachingDelegateEnableLimits(); }
    CacheLimitsOff(const CacheLimitsOff&) = delete;
    CacheLimitsOff& operator=(const CacheLimitsOff&) = delete;
};

/// The 2-D bounds of points, as a whole-pixel rectangle around them.
NBRect boundsOf(const std::vector<KWVector4<double>>& points)
{
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const KWVector4<double>& p : points) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
        return NBRectInfinite();
    const double limit = kNBRectLimit;
    if (std::fabs(x0) > limit || std::fabs(x1) > limit || std::fabs(y0) > limit || std::fabs(y1) > limit)
        return NBRectInfinite();
    return NBRectMake4i(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                        static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(y1)));
}

/// The eight corners of the box, x fastest, then y, then z.
std::vector<KWVector4<double>> cornersOf(const KWBox<double>& b)
{
    std::vector<KWVector4<double>> out;
    for (int c = 0; c < 8; ++c)
        out.emplace_back(c & 1 ? b.maxX : b.minX, c & 2 ? b.maxY : b.minY, c & 4 ? b.maxZ : b.minZ, 1.0);
    return out;
}

/// Maps x from x0…x1 and y from y0…y1 onto −1…1 and leaves z as it is.
Matrix pageOrtho(const NBRect& r)
{
    Matrix m;
    const double w = r.x1 - r.x0, h = r.y1 - r.y0;
    m(0, 0) = 2.0 / w;
    m(0, 3) = -(r.x1 + r.x0) / w;
    m(1, 1) = 2.0 / h;
    m(1, 3) = -(r.y1 + r.y0) / h;
    return m;
}

} // namespace

VxNbSolidRendererNode::VxNbSolidRendererNode() : NBNode(1, 0) {}

VxNbSolidRendererNode::~VxNbSolidRendererNode() = default;

int VxNbSolidRendererNode::maxTransparencyLayersFor(std::uint32_t samples, float factor)
{
    if (samples <= 1 && factor <= 1.0f)
        return 0;
    return factor > 1.0f ? 5 : 4;
}

void VxNbSolidRendererNode::setPixelTransform(const KWMatrix44Tmpl<double>& m)
{
    const double d = std::sqrt(m(3, 0) * m(3, 0) + m(3, 1) * m(3, 1) + m(3, 2) * m(3, 2) + m(3, 3) * m(3, 3));
    Matrix p = m;
    if (d > 0)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                p(r, c) /= d;
    for (int i = 0; i < 4; ++i) {
        p(2, i) = i == 2 ? 1.0 : 0.0;
        p(i, 2) = i == 2 ? 1.0 : 0.0;
    }
    _pixel = p;
}

std::uint32_t VxNbSolidRendererNode::getTilePadding() const
{
    if (!dof.apply || !_scene)
        return 0;
    const KWBox<double> box = VxSolidUtils::getBoundsOfGeometry(_scene.get());
    double r = 0;
    for (const KWVector4<double>& corner : cornersOf(box)) {
        const KWVector4<double> e = modelView.transform(corner);
        r = std::max(r, static_cast<double>(dof.getCircleOfConfusionRadius(-e.z)));
    }
    r = std::max(r, 3.0 * dof.aperture);
    return static_cast<std::uint32_t>(std::ceil(std::min(r, 150.0)));
}

void VxNbSolidRendererNode::prepareAllLights(VxSceneObject* scene)
{
    int id = 0;
    for (VxSceneIterator<VxLight, VxSceneIteratorAlways> it(scene); it; ++it) {
        it->setSolidSceneID(id++);
        VxLightInfo::setup(*it);
    }
}

NBRect VxNbSolidRendererNode::GetROI(NBRenderer*, int, NBRect)
{
    return NBRectNull();
}

NBRect VxNbSolidRendererNode::GetDOD(NBRenderer*, int input, NBRect)
{
    if (input != 0 || !_scene)
        return NBRectNull();
    const KWBox<double> box = VxSolidUtils::getBoundsOfGeometry(_scene.get(), modelView);
    if (box.isEmpty())
        return NBRectNull();
    const Matrix toPixels = _pixel * projection;
    const std::vector<KWVector4<double>> corners = cornersOf(box);
    bool anyBehind = false, allBehind = true;
    for (const KWVector4<double>& c : corners) {
        const bool behind = c.z > 0;
        anyBehind = anyBehind || behind;
        allBehind = allBehind && behind;
        const KWVector4<double> p = projection.transform(c);
        const KWVector4<double> q = _pixel.transform(KWVector4<double>(p.x / p.w, p.y / p.w, 1, 1));
        if (q.w < 0)
            return NBRectInfinite();
    }
    const bool ortho = std::fabs(projection(3, 2)) < 1e-7;
    auto projected = [&](const std::vector<KWVector4<double>>& points) {
        std::vector<KWVector4<double>> out;
        for (const KWVector4<double>& c : points) {
            const KWVector4<double> h = toPixels.transform(c);
            out.emplace_back(h.x / h.w, h.y / h.w, 0, 1);
        }
        return boundsOf(out);
    };
    NBRect result;
    if (!anyBehind || (mode == 1 && ortho)) {
        result = projected(corners);
    } else if (allBehind) {
        if (!ortho)
            return NBRectNull();
        result = projected(corners);
    } else if (mode == 1) {
        const int a = static_cast<int>(_pixel(0, 3)), b = static_cast<int>(_pixel(1, 3));
        result = NBRectMake4i(-2 * a, -2 * b, 2 * a, 2 * b);
    } else if (std::fabs(cameraAngleOfView) < 1e-7) {
        result = projected(corners);
    } else {
        // Only what lies at least 1 unit in front of the eye.
        KWBox<double> front = box;
        front.minZ = std::min(front.minZ, -1.0);
        front.maxZ = std::min(front.maxZ, -1.0);
        result = projected(cornersOf(front));
    }
    if (NBRectIsInfinite(result) || NBRectIsNull(result))
        return result;
    const int pad = static_cast<int>(getTilePadding());
    return NBRectMake4i(result.x0 - pad, result.y0 - pad, result.x1 + pad, result.y1 + pad);
}

int VxNbSolidRendererNode::RenderTile(NBTile* tile)
{
    if (!tile || !tile->output)
        return 0;
    const NBVec4f clear{clearColor[0], clearColor[1], clearColor[2], clearColor[3]};
    for (int y = tile->rect.y0; y < tile->rect.y1; ++y) {
        NBVec4f* row = tile->OutputRow(y);
        std::fill(row, row + (tile->rect.x1 - tile->rect.x0), clear);
    }
    return 0;
}

int VxNbSolidRendererNode::RenderPage(NBPage* page)
{
    if (!page || !page->target || !_scene)
        return -1;
    const NBGLTexture& target = *page->target;
    const NBRect& rect = page->rect;
    const int width = rect.x1 - rect.x0, height = rect.y1 - rect.y0;
    if (width < 1 || height < 1)
        return 0;
    Rasterine::GL gl;

    // The page's texture with a framebuffer of its own.
    Rasterine::Framebuffer framebuffer(gl);
    const Rasterine::TextureHandle texture = Rasterine::TextureHandle::wrap(
        target.name, Rasterine::TextureDescription(target.target, target.rect.x1 - target.rect.x0,
                                                   target.rect.y1 - target.rect.y0,
                                                   static_cast<int>(target.internalFormat)));
    int previous = 0;
    gl.getIntegerv(0x8CA6 /* GL_FRAMEBUFFER_BINDING */, &previous);
    framebuffer.attachTexture(gl, 0x8CE0 /* GL_COLOR_ATTACHMENT0 */, texture);
    gl.bindFramebuffer(0x8D40, static_cast<unsigned>(previous));

    // Anti-aliasing type 4 draws supersampled tiles and filters them down.
    std::unique_ptr<VxSolidRenderer> ownRenderer;
    if (aaType == 4)
        ownRenderer = std::make_unique<VxSSAASolidRenderer>();
    else
        ownRenderer = std::make_unique<VxSolidRenderer>();
    VxSolidRenderer& renderer = *ownRenderer;
    if (aaType == 4) {
        renderer.setRenderingParameter(kSolidRendererSupersampling, &supersampling);
        const std::uint32_t kernel = static_cast<std::uint32_t>(filterKernel);
        renderer.setRenderingParameter(kSolidRendererFilterKernel, &kernel);
    }
    renderer.setShouldTile(true);
    for (int i = 0; i < 4; ++i)
        renderer.clearColor[i] = clearColor[i];
    renderer.setOutputFbo(framebuffer.name());
    renderer.setOutputToFbo(true);
    renderer.outputX = rect.x0 + target.offsetX;
    renderer.outputY = rect.y0 + target.offsetY;
    const std::uint32_t samples = multisampleCount;
    renderer.setRenderingParameter(kSolidRendererSampleCount, &samples);
    renderer.dof = dof;
    renderer.tilePadding = getTilePadding();
    renderer.passKind = mode;
    renderer.reflectionPass = reflectionPass;
    renderer.fadePlanes = fadePlanes;
    renderer.setMaxTransparencyLayers(maxTransparencyLayersFor(samples, supersampling));
    renderer.setProjectionMatrix(pageOrtho(rect) * _pixel * projection);
    // Window depth of the page back to eye distance for the blur.
    if (renderer.dof.apply)
        renderer.dof.projection = renderer.projectionMatrix;
    renderer.setModelViewMatrix(modelView);
    renderer.setInverseViewMatrix(inverseView);
    renderer.clipSet = clipSet;
    renderer.materialFilters = materialFilters;

    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::rootMatrix(), objectToWorld);
    data.set(VxMaterial::eyePosH(), eyePosition);
    prepareAllLights(_scene.get());
    CacheLimitsOff limitsOff;

    if (mode == 1)
        renderer.shadowGenerationPass = false;
    renderer.renderScene(gl, _scene.get(), nullptr, width, height);
    _lastStats = renderer.statistics();
    return 0;
}
