/*
 * Renders a 3-D scene as one node of an image graph. setScene walks the scene, turns the
 * materials' image sources into graph inputs and records them in _textureInfos; GetDOD and GetROI
 * then tell the graph which areas are drawn and read. RenderPage copies the input textures, hands
 * them to the materials, sets up lights and, in mode 0, shadow maps, and lets a solid renderer
 * draw into the page's texture. Shadow maps are kept between pages in a process-wide,
 * mutex-guarded store keyed by hash. Guard objects on RenderPage's stack undo shared state when
 * the page ends.
 */
#include <Vantrix/VxNbSolidRendererNode.h>

#include <Vantrix/VxSSAASolidRenderer.h>

#include <Vantrix/LightShadowInfo.h>
#include <Vantrix/ShadowFBO.h>
#include <Vantrix/ShadowUtility.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>

#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxCachingDelegate.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxSolidGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxNodeTextureEvaluator.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxTextureCoordinator.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/VxSolidUtils.h>

#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBPage.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBCrop.h>

#include <kernwell/KWColorLuminance.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWRect.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSContext.h>
#include <kernwell/KWException.h>
#include <rasterine/TextureMetaData.h>

#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

using Matrix = KWMatrix44Tmpl<double>;

/// Turns the host cache's limits off for a page and on again when the page
/// ends, also when it ends by an exception.
class CacheLimitsOff {
public:
    // Copying is deleted below so that one enabling call answers each disabling one.
    CacheLimitsOff() { VxCachingDelegateDisableLimits(); }
    ~CacheLimitsOff() { VxCachingDelegateEnableLimits(); }
    CacheLimitsOff(const CacheLimitsOff&) = delete;
    CacheLimitsOff& operator=(const CacheLimitsOff&) = delete;
};

/// Unbinds the 2-D and rectangle textures of every texture unit when a page
/// ends (also by an exception) and makes unit 0 active, so that nothing the
/// page's materials bound reaches the next node.
class TextureUnitsUnbound {
public:
    explicit TextureUnitsUnbound(Rasterine::GL& gl) : _gl(gl) {}
    ~TextureUnitsUnbound()
    {
        // The count is read once, when the first guard goes, and held for the process. If the
        // query leaves n at 0, unit 0 is still covered.
        static const int units = [this] {
            int n = 0;
            _gl.getIntegerv(GLe::kMaxTextureUnits, &n);
            return std::max(n, 1);
        }();
        for (int i = 0; i < units; ++i) {
            _gl.activeTexture(GLe::kTexture0 + static_cast<unsigned>(i));
            _gl.bindTexture(GLe::kTexture2D, 0);
            _gl.bindTexture(GLe::kTextureRectangle, 0);
        }
        // Texture binds act on the active unit, so later code that binds without choosing one
        // lands on unit 0.
        _gl.activeTexture(GLe::kTexture0);
    }
    TextureUnitsUnbound(const TextureUnitsUnbound&) = delete;
    TextureUnitsUnbound& operator=(const TextureUnitsUnbound&) = delete;

private:
    // Only a reference is held, so the GL object must outlive the guard; RenderPage declares it
    // first for that.
    Rasterine::GL& _gl;
};

Matrix inverseOf(const Matrix& m)
{
    Matrix out;
    out.invert(m, 0.0);
    return out;
}

/// The matrix as the lighting programs keep it, in single precision.
Matrix inSinglePrecision(const Matrix& m)
{
    Matrix out;
    // Each element is rounded to a float and widened again, so 0.1 becomes about 0.1000000015.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out(r, c) = static_cast<double>(static_cast<float>(m(r, c)));
    return out;
}

// The one test of which lights get a map. Gathering, light linking, shouldUseShadows and the
// sampler reset all rely on it, so a light whose samplers were set is also one whose samplers are
// cleared.
bool castsShadowMap(const VxLight& light)
{
    return light.castsShadows &&
           (light.type == VxLight::kDirectional || light.type == VxLight::kPoint || light.type == VxLight::kSpot);
}

/// The shadow samplers of the lights that got a map point at no texture
/// again when the page ends, however it ends.
class ShadowSamplersReset {
public:
    explicit ShadowSamplersReset(const std::vector<LightShadowInfo>& infos, VxSceneObject* scene)
        : _infos(infos), _scene(scene)
    {
    }
    ~ShadowSamplersReset()
    {
        // The list is looked at here and not at construction, because RenderPage fills it after
        // making this guard. If it is still empty no map was set up, and there is nothing to take
        // back.
        if (_infos.empty())
            return;
        for (VxSceneIterator<VxLight, VxSceneIteratorAlways> it(_scene); it; ++it) {
            if (!castsShadowMap(*it))
                continue;
            VxLightInfo& record = VxLightInfo::get(*it);
            record.jitter->setTexture(0);
            record.shadowMap.setTexture(0);
            record.shadowBlurMap.setTexture(0);
            record.shadowCubeMap.setTexture(0);
        }
    }
    ShadowSamplersReset(const ShadowSamplersReset&) = delete;
    ShadowSamplersReset& operator=(const ShadowSamplersReset&) = delete;

private:
    // A reference to the caller's list, which must be declared before the guard so that it is
    // destroyed after it.
    const std::vector<LightShadowInfo>& _infos;
    VxSceneObject* _scene;
};

/// A shadow pass of the page (mode 1) draws every layered material without
/// shadows; their flags come back when the page ends, however it ends.
class MaterialShadowsOff {
public:
    explicit MaterialShadowsOff(VxSceneObject* scene)
    {
        for (VxSceneIterator<VxLayeredMaterial, VxSceneIteratorAlways> it(scene); it; ++it) {
            VxLayeredMaterial& material = *it;
            _kept.emplace_back(&material, material.useShadows);
            material.useShadows = false;
        }
    }
    ~MaterialShadowsOff()
    {
        for (const auto& [material, flag] : _kept)
            material->useShadows = flag;
    }
    MaterialShadowsOff(const MaterialShadowsOff&) = delete;
    MaterialShadowsOff& operator=(const MaterialShadowsOff&) = delete;

private:
    std::vector<std::pair<VxLayeredMaterial*, bool>> _kept;
};

/// The 2-D bounds of points, as a whole-pixel rectangle around them.
NBRect boundsOf(const std::vector<KWVector4<double>>& points)
{
    // Starting from reversed infinities lets the first point set all four bounds. An empty list
    // leaves them as they are, fails the finite test below and gives the infinite rectangle.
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
    // Checked before the casts below, since converting a double that does not fit an int is
    // undefined behaviour.
    if (std::fabs(x0) > limit || std::fabs(x1) > limit || std::fabs(y0) > limit || std::fabs(y1) > limit)
        return NBRectInfinite();
    // Rounds outwards, so bounds from 1.2 to 3.1 become 1 to 4 and no partly covered pixel is
    // lost.
    return NBRectMake4i(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                        static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(y1)));
}

/// The eight corners of the box, x fastest, then y, then z.
std::vector<KWVector4<double>> cornersOf(const KWBox<double>& b)
{
    std::vector<KWVector4<double>> out;
    // The bits of c choose the sides: c = 5, binary 101, takes maxX, minY and maxZ. The w of 1
    // makes each corner a point that translations move.
    for (int c = 0; c < 8; ++c)
        out.emplace_back(c & 1 ? b.maxX : b.minX, c & 2 ? b.maxY : b.minY, c & 4 ? b.maxZ : b.minZ, 1.0);
    return out;
}

} // namespace

VxNbSolidRendererNode::VxNbSolidRendererNode() : NBNode(1, 0)
{
    // The matrices start at zero and not at identity, so the camera and the pixel transform must
    // be set before GetDOD or RenderPage uses them.
    const Matrix zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    modelView = inverseView = projection = objectToWorld = _pixel = zero;
}

VxNbSolidRendererNode::~VxNbSolidRendererNode() = default;

// Layers are wanted only with some anti-aliasing, and supersampling outranks the sample count: 1
// sample at factor 1 gives 0, 4 samples at factor 1 give 4, and a factor of 2 gives 5 whatever the
// samples.
int VxNbSolidRendererNode::maxTransparencyLayersFor(std::uint32_t samples, float factor)
{
    if (samples <= 1 && factor <= 1.0f)
        return 0;
    return factor > 1.0f ? 5 : 4;
}

// Stores the 2-D pixel transform with its bottom row scaled to unit length and with z passing
// through untouched. RenderPage and GetDOD multiply it onto the projection, so any z terms left in
// it would disturb depth.
void VxNbSolidRendererNode::setPixelTransform(const KWMatrix44Tmpl<double>& m)
{
    const double d = std::sqrt(m(3, 0) * m(3, 0) + m(3, 1) * m(3, 1) + m(3, 2) * m(3, 2) + m(3, 3) * m(3, 3));
    Matrix p = m;
    // The division changes no mapped point, as the whole homogeneous matrix shrinks alike: a
    // bottom row of (0, 0, 0, 2) turns an x scale of 4 into 2 and the corner into 1. An all-zero
    // bottom row is left undivided.
    if (d > 0)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                p(r, c) /= d;
    // Done after the division, so that the z row and column hold exact zeros and a one.
    for (int i = 0; i < 4; ++i) {
        p(2, i) = i == 2 ? 1.0 : 0.0;
        p(i, 2) = i == 2 ? 1.0 : 0.0;
    }
    _pixel = p;
}

// Gives the border in pixels that depth-of-field blur needs, from the largest blur radius at the
// eight corners of the scene's box. GetDOD widens the domain by it and RenderPage hands the same
// number to the renderer, so both must keep using this method.
std::uint32_t VxNbSolidRendererNode::getTilePadding() const
{
    if (!dof.apply || !_scene)
        return 0;
    const KWBox<double> box = VxSolidUtils::getBoundsOfGeometry(_scene.get());
    double r = 0;
    for (const KWVector4<double>& corner : cornersOf(box)) {
        // The eye looks along -z, so -e.z is the corner's distance in front of it.
        const KWVector4<double> e = modelView.transform(corner);
        r = std::max(r, static_cast<double>(dof.getCircleOfConfusionRadius(-e.z)));
    }
    // At least three apertures and at most 150 pixels: a radius of 12.3 with an aperture of 5
    // gives 15, and a radius of 400 gives 150. The cap comes before the conversion to an integer.
    r = std::max(r, 3.0 * dof.aperture);
    return static_cast<std::uint32_t>(std::ceil(std::min(r, 150.0)));
}

// Numbers the lights from 0 in scene order, afresh for each page, and sets up their shading
// records. It runs before shadow gathering and drawing in RenderPage.
void VxNbSolidRendererNode::prepareAllLights(VxSceneObject* scene)
{
    int id = 0;
    for (VxSceneIterator<VxLight, VxSceneIteratorAlways> it(scene); it; ++it) {
        it->setSolidSceneID(id++);
        VxLightInfo::setup(*it);
    }
}

// A material may sample its image at any texture coordinate, so the requested area says nothing
// about what is read, and it is ignored. Indexes from _imageInputCount on get nothing.
NBRect VxNbSolidRendererNode::GetROI(NBRenderer*, int input, NBRect)
{
    // The graph bounds this by the input's domain: the whole input.
    return input >= 0 && input < _imageInputCount ? NBRectInfinite() : NBRectNull();
}

// Replaces the scene and rebuilds the graph inputs from its materials. A null scene is accepted
// and leaves the node without inputs, since both walks below stop at null.
void VxNbSolidRendererNode::setScene(const KWPtr<VxSceneObject>& scene, const VxRenderParameters& parameters)
{
    _scene = scene;
    // A scene given again starts its inputs afresh.
    for (std::int32_t i = 0; i < _imageInputCount; ++i)
        SetInput(i, nullptr);
    // Reset only after the loop above has used the old count. The three containers are emptied
    // together, because _inputMap and _uniqueInputs hold positions in _textureInfos.
    _imageInputCount = 0;
    _textureInfos.clear();
    _inputMap.clear();
    _uniqueInputs.clear();
    createNimbrelNodesFromImageSources(scene.get(), parameters);
    // workingGamut is read at this moment, so it has to be set before setScene for the materials
    // to receive it.
    setWorkingGamutForSceneObject(scene.get(), workingGamut);
}

// Walks down through the groups and writes the gamut into each material it meets. A null object
// matches neither cast and ends the walk.
void VxNbSolidRendererNode::setWorkingGamutForSceneObject(VxSceneObject* object, std::int32_t gamut)
{
    if (auto* material = dynamic_cast<VxMaterial*>(object))
        material->workingColorSpace = gamut;
    if (auto* group = dynamic_cast<VxGroup*>(object))
        for (int i = 0; i < group->numChildren(); ++i)
            setWorkingGamutForSceneObject(group->child(i).get(), gamut);
}

// Goes through the scene depth first and handles each material in two rounds: first the samplers
// with an image source, which become graph inputs or share one, then the samplers that already
// carry a GL texture. Each record lands in _textureInfos, in that order.
void VxNbSolidRendererNode::createNimbrelNodesFromImageSources(VxSceneObject* object,
                                                               const VxRenderParameters& parameters)
{
    if (!object)
        return;
    if (auto* group = dynamic_cast<VxGroup*>(object)) {
        for (int i = 0; i < group->numChildren(); ++i)
            createNimbrelNodesFromImageSources(group->child(i).get(), parameters);
        return;
    }
    auto* material = dynamic_cast<VxMaterial*>(object);
    if (!material)
        return;
    std::vector<VxMaterialSamplerInfo*> infos;
    material->getSamplerInfos(infos);
    for (VxMaterialSamplerInfo* info : infos) {
        if (!info->source)
            continue;
        const SamplerAttributes& a = info->attributes;
        // The attributes are part of the key because they change the node built below: one image
        // used both as a colour and as a bump map needs two inputs.
        const KWHash128 key = info->sourceHash + a.getHash();
        NimbrelImageSourceInputInfo input;
        input.material = material;
        input.samplerInfo = info;
        // The position the record will take when addNimbrelImageSourceInput appends it, so nothing
        // may be appended to _textureInfos in between.
        const auto next = static_cast<std::int32_t>(_textureInfos.size());
        bool shared = false;
        for (const UniqueInputInfo& u : _uniqueInputs) {
            if (u.key != key)
                continue;
            const VxMaterialTextureInfo& earlier = _textureInfos[static_cast<std::size_t>(u.textureInfo)];
            if (!earlier.node)
                continue;
            // Appending may move the elements and leave u dangling, so u is not touched again and
            // the loop ends below. The first match in the list is the record that owns the input,
            // so sharedIndex does not lead to another sharer.
            _uniqueInputs.push_back({key, next, u.textureInfo});
            input.node = earlier.node;
            input.matrix = earlier.textureMatrix;
            for (int k = 0; k < 4; ++k)
                input.rect[k] = earlier.rectangle[k];
            shared = true;
            break;
        }
        if (!shared) {
            // A shared index of -1 marks the record that owns its graph input.
            _uniqueInputs.push_back({key, next, -1});
            VxAgent agent(parameters, true);
            if (!info->colorSpace.isNull())
                agent.setRequestedColorSpace(info->colorSpace);
            // A negative size stands for an unknown boundary and fails the tests for a positive
            // size further down.
            KWRect<double> rect(0, 0, -1, -1);
            if (!info->source->getBoundary(agent, &rect))
                rect = KWRect<double>(0, 0, -1, -1);
            const double s = info->sourceScale;
            Matrix m;
            // Moves the image's corner to the origin first and scales afterwards: with rect.x = 10
            // and s = 2, x = 15 goes to 5 and then to 10.
            m.rightTranslate(-rect.x, -rect.y, 0);
            if (s != 1.0) {
                Matrix scale;
                scale.rightScale(s, s, s);
                m = scale * m;
            }
            agent.setPixelTransform(m);
            rect = KWRect<double>(rect.x * s, rect.y * s, rect.width * s, rect.height * s);
            NBRef<NBNode> node = agent.getNimbrel(info->source.get());
            // With an empty node in its place the record still counts as an image, where later
            // steps skip records without a node.
            if (!node)
                node = NBRef<NBNode>(new NBNode());
            const KWRect<int> dod = agent.getDOD();
            // An image without a usable boundary is measured by the domain of what was pulled.
            if (!(rect.width > 0) || !(rect.height > 0))
                rect = KWRect<double>(dod.x, dod.y, dod.width, dod.height);
            // The pixel transform has already brought the corner to the origin, so the crop starts
            // at 0, 0. Fractions of a pixel in the size are cut off.
            NBRef<NBNode> crop(new NBCrop(0, 0, static_cast<int>(rect.width), static_cast<int>(rect.height)));
            crop->SetInput(0, node);
            node = crop;
            KWRect<double> boundary(0, 0, -1, -1);
            try {
                boundary = agent.getBoundary();
            } catch (const KWException&) {
                // No boundary of the pull: its domain stands.
            }
            if (boundary.width > 0 && boundary.height > 0)
                rect = boundary;
            else
                rect = KWRect<double>(dod.x, dod.y, dod.width, dod.height);
            // The root of the 2-by-2 determinant is the length scale of the transform: a scale of
            // 2 gives a determinant of 4 and f = 2. Only the height-map conversion below uses it.
            const float f = static_cast<float>(std::sqrt(m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)));
            const KWVector3<double> lc = KWGetColorSpaceLuminanceCoefficients(info->colorSpace);
            const float weights[3] = {static_cast<float>(lc.x), static_cast<float>(lc.y), static_cast<float>(lc.z)};
            const int width = static_cast<int>(rect.width), height = static_cast<int>(rect.height);
            if (a.bumpKind >= 1 && a.bumpKind <= 3) {
                node = a.bumpIsHeight
                           ? VxSolidUtils::createBumpMapFromHeightMap(node, width, height, f, a.invert, weights)
                           : VxSolidUtils::createBumpMapFromNormalMap(node, a.invert);
                // Kinds 2 and 3 are built from the bump map made just above; kind 1 uses it as it
                // is.
                if (a.bumpKind == 2)
                    node = VxSolidUtils::createLean1MapFromBumpMap(node);
                else if (a.bumpKind == 3)
                    node = VxSolidUtils::createLean2MapFromBumpMap(node);
            }
            input.node = node;
            input.matrix = m;
            input.rect[0] = rect.x;
            input.rect[1] = rect.y;
            input.rect[2] = rect.width;
            input.rect[3] = rect.height;
        }
        addNimbrelImageSourceInput(input, !shared);
    }
    // Plain GL textures the materials were given.
    for (VxMaterialSamplerInfo* info : infos) {
        // A GL name of 0 is no texture. The records made here carry no node, so the input
        // collection leaves their textures alone, but their materials still take part in the
        // transparency test.
        if (info->texture.isNull() || info->texture.getName() == 0)
            continue;
        VxMaterialTextureInfo t;
        t.material = material;
        t.mode = static_cast<std::int32_t>(info->attributes.wrapMode);
        t.wrapMode = info->attributes.wrapMode;
        t.mipmap = true;
        t.setTexture(info->texture);
        _textureInfos.push_back(t);
    }
}

// Passes the image to its sampler, appends a record of it and, for an image not met before, adds a
// graph input. A sharing record ends up without an input and gets its texture at the end of
// collectInputTextures.
void VxNbSolidRendererNode::addNimbrelImageSourceInput(const NimbrelImageSourceInputInfo& input, bool makeGraphInput)
{
    if (input.node)
        input.node->SetFlags(-1, 2);
    const VxMaterialSamplerInfo* info = input.samplerInfo;
    if (input.material && info)
        input.material->setSamplerProperties(
            info->sampler.get(), input.node,
            KWRect<double>(input.rect[0], input.rect[1], input.rect[2], input.rect[3]), input.matrix);
    VxMaterialTextureInfo t;
    t.material = input.material;
    t.node = input.node;
    if (info) {
        t.imageSource = info->source;
        t.mode = static_cast<std::int32_t>(info->attributes.wrapMode);
        t.wrapMode = info->attributes.wrapMode;
        t.imageHash = info->sourceHash;
        t.mipmap = info->attributes.mipmap;
        t.checkTransparency = info->attributes.checkTransparency;
    }
    t.textureMatrix = input.matrix;
    _textureInfos.push_back(t);
    if (!makeGraphInput)
        return;
    const std::int32_t index = _imageInputCount;
    SetInput(index, input.node);
    SetFlags(index, 2);
    if (index > 0)
        SetFlags(index, 16);
    // Input numbers and record positions drift apart, because shared images and plain textures add
    // records without inputs: input 1 may belong to record 3. The record was just appended, hence
    // the size less one.
    _inputMap[index] = static_cast<std::int32_t>(_textureInfos.size()) - 1;
    ++_imageInputCount;
}

// Gives each image record a 2-D texture for this page. Rectangle textures have neither mipmaps nor
// repeating wrap modes, so the inputs are copied and not bound directly. Records that own an input
// are filled first, the sharing ones from them afterwards.
void VxNbSolidRendererNode::collectInputTextures(Rasterine::GL& gl, NBPage* page)
{
    namespace gle = Rasterine::GLenums;
    constexpr unsigned kTextureRectangle = Rasterine::GLenums::kTextureRectangle;
    for (std::int32_t i = 0; i < _imageInputCount; ++i) {
        // A missing page or a short input list yields null and falls through to the black texel
        // below.
        const NBGLTexture* in =
            page && static_cast<std::size_t>(i) < page->inputs.size() ? page->inputs[static_cast<std::size_t>(i)].get()
                                                                       : nullptr;
        const auto found = _inputMap.find(i);
        if (found == _inputMap.end())
            continue;
        VxMaterialTextureInfo& t = _textureInfos[static_cast<std::size_t>(found->second)];
        int x0 = 0, y0 = 0, w = 0, h = 0;
        if (in) {
            x0 = in->rect.x0;
            y0 = in->rect.y0;
            w = in->rect.x1 - in->rect.x0;
            h = in->rect.y1 - in->rect.y0;
        }
        Rasterine::TextureHandle copy;
        if (in && w > 0 && h > 0) {
            // The offset turns graph coordinates into texel positions: a rectangle starting at -20
            // with an offset of 20 is read from texel 0.
            const int sx = x0 + in->offsetX, sy = y0 + in->offsetY;
            copy = t.mipmap ? VxSolidUtils::copyTextureRectToTexture2DMipmap(gl, in->name, in->target, sx, sy, w, h)
                            : VxSolidUtils::copyTextureRectToTexture2D(gl, in->name, in->target, sx, sy, w, h);
        } else {
            // An empty input: one opaque black texel.
            unsigned name = 0;
            gl.genTextures(1, &name);
            const Rasterine::TextureHandle black = Rasterine::TextureHandle::wrap(
                name, Rasterine::TextureDescription(kTextureRectangle, 1, 1, gle::kRGBA16F));
            const float texel[4] = {0, 0, 0, 1};
            gl.bindTexture(kTextureRectangle, name);
            // Rectangle textures accept no mipmapping filter and no repeating wrap, so these are
            // set explicitly.
            gl.texParameteri(kTextureRectangle, gle::kTextureMinFilter, int(gle::kNearest));
            gl.texParameteri(kTextureRectangle, GLe::kTextureMagFilter, int(gle::kNearest));
            gl.texParameteri(kTextureRectangle, gle::kTextureWrapS, int(gle::kClampToEdge));
            gl.texParameteri(kTextureRectangle, gle::kTextureWrapT, int(gle::kClampToEdge));
            gl.texImage2D(kTextureRectangle, 0, gle::kRGBA16F, 1, 1, 0, gle::kRGBA, gle::kFloat, texel);
            gl.bindTexture(kTextureRectangle, 0);
            // The record describes the one texel that stands in, so its width and height are at
            // least 1 in either branch.
            x0 = y0 = 0;
            w = h = 1;
            copy = t.mipmap ? VxSolidUtils::copyTextureRectToTexture2DMipmap(gl, name, kTextureRectangle, 0, 0, 1, 1)
                            : VxSolidUtils::copyTextureRectToTexture2D(gl, name, kTextureRectangle, 0, 0, 1, 1);
            // The texel has been copied by now, so the temporary texture can go.
            gl.deleteTextures(1, &name);
        }
        t.setTexture(copy);
        t.rectangle[0] = x0;
        t.rectangle[1] = y0;
        t.rectangle[2] = w;
        t.rectangle[3] = h;
        t.rect = KWVector4<float>(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w),
                                  static_cast<float>(h));
        bool transparent = false;
        if (t.checkTransparency)
            transparent = VxSolidUtils::hasTransparency(gl, copy);
        // The flag is written for unchecked textures too, as false, so each copy has an entry.
        Rasterine::TextureHandle::getMetaDataMap().set<bool>(
            Rasterine::Private::TextureMetaDataKey(Rasterine::Private::kTextureTagHasTransparency, copy.getImpl()),
            transparent);
    }
    // Runs after the loop above, because a sharer copies the texture and rectangle that its owner
    // received there.
    for (const UniqueInputInfo& u : _uniqueInputs) {
        if (u.sharedIndex < 0)
            continue;
        VxMaterialTextureInfo& t = _textureInfos[static_cast<std::size_t>(u.textureInfo)];
        const VxMaterialTextureInfo& e = _textureInfos[static_cast<std::size_t>(u.sharedIndex)];
        t.setTexture(e.texture);
        std::copy(std::begin(e.rectangle), std::end(e.rectangle), std::begin(t.rectangle));
        t.rect = e.rect;
    }
}

// Makes this page's textures known to the coordinator by image source, offers them to the host
// cache by hash, and then looks for a material that is not opaque. It needs the textures that
// collectInputTextures has set.
void VxNbSolidRendererNode::matchMaterialsWithTextures(VxTextureCoordinator& coordinator, int virtualScreen)
{
    for (const VxMaterialTextureInfo& t : _textureInfos) {
        if (!t.node)
            continue;
        coordinator.setTextureForImage(t.imageSource.get(), t);
        // An image without a hash cannot be told from others, so it stays out of the cache.
        if (t.imageHash.isZero())
            continue;
        VxTextureCacheEntry entry;
        // An entry already held under the hash is left in place.
        if (VxCachingDelegateGet(virtualScreen, t.imageHash, entry))
            continue;
        entry.texture = t.texture;
        entry.matrix = t.textureMatrix;
        entry.rect = KWRect<int>(t.rectangle[0], t.rectangle[1], t.rectangle[2], t.rectangle[3]);
        VxCachingDelegateAdd(entry, virtualScreen, t.imageHash, 1.0);
    }
    // A second loop, since the evaluator works on the coordinator, which has to know all the
    // textures first. One material that is not opaque settles the question.
    for (const VxMaterialTextureInfo& t : _textureInfos) {
        if (!t.material)
            continue;
        const VxNodeTextureEvaluator evaluator(&coordinator, t.material);
        if (!t.material->isOpaque(&evaluator)) {
            coordinator.setAnyTextureWithTransparency(true);
            break;
        }
    }
}

// Finds the pixels the scene can touch by projecting the corners of its eye-space box, then widens
// them by the blur border. Geometry behind the eye has no meaningful perspective image, so the
// branches below sort the box by whether none, some or all of it lies there.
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
        // In eye space the view runs along -z, so a positive z is behind the eye.
        const bool behind = c.z > 0;
        anyBehind = anyBehind || behind;
        allBehind = allBehind && behind;
        const KWVector4<double> p = projection.transform(c);
        const KWVector4<double> q = _pixel.transform(KWVector4<double>(p.x / p.w, p.y / p.w, 1, 1));
        // A negative weight means the pixel transform's own perspective has turned the corner
        // over, and no finite rectangle can be trusted to hold the image.
        if (q.w < 0)
            return NBRectInfinite();
    }
    // The element that copies z into w is 0 in an orthographic projection and -1 in the usual
    // perspective one.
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
    // The plain case: the projected corners bound the whole box. In mode 1 an orthographic view
    // may also use it for corners behind the eye, as it does not divide by depth.
    if (!anyBehind || (mode == 1 && ortho)) {
        result = projected(corners);
    } else if (allBehind) {
        // In perspective nothing behind the eye is seen, so a box wholly there is empty.
        if (!ortho)
            return NBRectNull();
        result = projected(corners);
    } else if (mode == 1) {
        // Built from the pixel transform's translation alone: a translation of (400, 300) gives
        // -800, -600 to 800, 600.
        const int a = static_cast<int>(_pixel(0, 3)), b = static_cast<int>(_pixel(1, 3));
        result = NBRectMake4i(-2 * a, -2 * b, 2 * a, 2 * b);
    } else if (std::fabs(cameraInfo.verticalAngleOfView) < 1e-7) {
        result = projected(corners);
    } else {
        // Only what lies at least 1 unit in front of the eye.
        KWBox<double> front = box;
        // Both ends are clamped, so the box cannot turn inside out: z from -10 to 5 becomes -10 to
        // -1, and z from -0.5 to 5 collapses to -1.
        front.minZ = std::min(front.minZ, -1.0);
        front.maxZ = std::min(front.maxZ, -1.0);
        result = projected(cornersOf(front));
    }
    // Padding would give a null rectangle an area and push an infinite one past its limits, so
    // both are returned as they are.
    if (NBRectIsInfinite(result) || NBRectIsNull(result))
        return result;
    const int pad = static_cast<int>(getTilePadding());
    return NBRectMake4i(result.x0 - pad, result.y0 - pad, result.x1 + pad, result.y1 + pad);
}

// The tile path does not draw the scene: it fills the tile with the clear colour, row by row. The
// drawing is in RenderPage.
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

// Draws one page of the scene into its target texture. A missing page, target or scene gives -1,
// and an empty rectangle gives 0 with nothing drawn. The order matters: renderer settings, then
// input textures, materials, lights and shadow maps, and the scene last. A render that was stopped
// ends in an exception.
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
    // Declared directly after gl, so it is destroyed last but for gl and what the later guards do
    // to textures is over by then.
    const TextureUnitsUnbound unbound(gl);

    // The page's texture with a framebuffer of its own.
    Rasterine::Framebuffer framebuffer(gl);
    // Described with the size of the whole target, which can be larger than the page's rectangle.
    const Rasterine::TextureHandle texture = Rasterine::TextureHandle::wrap(
        target.name, Rasterine::TextureDescription(target.target, target.rect.x1 - target.rect.x0,
                                                   target.rect.y1 - target.rect.y0,
                                                   static_cast<int>(target.internalFormat)));
    // The caller's framebuffer binding is read before the attachment and put back after it, and
    // again after the shadow maps have been drawn.
    int previous = 0;
    gl.getIntegerv(GLe::kFramebufferBinding, &previous);
    framebuffer.attachTexture(gl, GLe::kColorAttachment0, texture);
    gl.bindFramebuffer(GLe::kFramebuffer, static_cast<unsigned>(previous));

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
    // The page's corner as a texel position in the target, by the same offset rule as for the
    // inputs.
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
    // The page's x0…x1 and y0…y1 onto −1…1, z as it is.
    Matrix pageOrtho;
    // A page from x = 100 to 300 sends 100 to -1, 200 to 0 and 300 to 1. Near 1 and far -1 make
    // the z scale -2 / (-1 - 1) = 1 with no shift.
    pageOrtho.leftOrtho(rect.x0, rect.x1, rect.y0, rect.y1, 1.0, -1.0);
    // Applied from right to left: eye to clip space, then the pixel transform, then the page's
    // window. It must be set before the depth-of-field block below copies it.
    renderer.setProjectionMatrix(pageOrtho * _pixel * projection);
    // Window depth of the page back to eye distance for the blur.
    if (renderer.dof.apply)
        renderer.dof.projection = renderer.projectionMatrix;
    renderer.setModelViewMatrix(modelView);
    renderer.setInverseViewMatrix(inverseView);
    renderer.blendMode = blendModeOfScene(_scene.get());
    renderer.clipSet = clipSet;
    renderer.materialFilters = materialFilters;

    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::rootMatrix(), objectToWorld);
    data.set(VxMaterial::eyePosH(), eyePosition);
    // The inputs' textures for this page, and what the materials make of them.
    collectInputTextures(gl, page);
    VxTextureCoordinator coordinator;
    // Cached textures are kept apart by virtual screen, so the current context's screen goes
    // along.
    matchMaterialsWithTextures(coordinator, RSContext::getVirtualScreen(gl.context()));
    prepareAllLights(_scene.get());
    CacheLimitsOff limitsOff;

    // These three are declared in order of need: the reset guard refers to the list, so the list
    // must outlive it.
    std::vector<LightShadowInfo> shadowInfos;
    ShadowSamplersReset samplersReset(shadowInfos, _scene.get());
    std::optional<MaterialShadowsOff> shadowsOff;
    // Maps are drawn for ordinary pages alone; a shadow pass does not start shadow passes of its
    // own.
    if (mode == 0 && shouldUseShadows()) {
        gatherLightsAndShadowMapsForScene(gl, _scene.get(), &coordinator, shadowInfos);
        // The shadow cameras wrote their matrices: the page's own again.
        Tintwork::UniformData& uniforms = Tintwork::UniformData::getCurrentContextUniformData();
        uniforms.set(VxMaterial::rootMatrix(), objectToWorld);
        uniforms.set(VxMaterial::eyePosH(), eyePosition);
        // Drawing the maps bound other framebuffers.
        gl.bindFramebuffer(GLe::kFramebuffer, static_cast<unsigned>(previous));
    }
    // A shadow pass, or a page that drew no map, draws the materials
    // unshadowed (a shadowed material would look its shadows up in no
    // texture and come out black).
    if (mode == 1 || shadowInfos.empty())
        shadowsOff.emplace(_scene.get());
    renderer.shadowGenerationPass = false;
    NBRenderer* pageRenderer = page->renderer;
    // Copied to a local so that the callback carries the pointer itself and not the node.
    int (*test)() = abortTest;
    if (pageRenderer || test)
        renderer.stopRequested = [pageRenderer, test] {
            return (pageRenderer && pageRenderer->AbortRequested()) || (test && test() != 0);
        };
    renderer.renderScene(gl, _scene.get(), &coordinator, width, height);
    // Stored before the check below, so a stopped render leaves its counts as well.
    _lastStats = renderer.statistics();
    if (renderer.wasStopped())
        KW_THROW(KWRenderAbortedException, "the solid render was given up");
    return 0;
}

// Takes the mode of the first solid group in scene order; a scene without one, or no scene, gives
// 0.
std::int32_t VxNbSolidRendererNode::blendModeOfScene(VxSceneObject* scene)
{
    if (!scene)
        return 0;
    VxSceneIterator<VxSolidGroup, VxSceneIteratorAlways> first(scene);
    return first ? first->renderMode : 0;
}

// Shadows need three things at once: a non-zero setting, a light that casts a map and a group
// whose flag1 is set.
bool VxNbSolidRendererNode::shouldUseShadows() const
{
    if (shadowSetting == 0 || !_scene)
        return false;
    for (VxSceneIterator<VxLight, VxSceneIteratorAlways> it(_scene.get()); it; ++it) {
        if (!castsShadowMap(*it))
            continue;
        for (VxSceneIterator<VxGroup, VxSceneIteratorAlways> group(_scene.get()); group; ++group)
            if (group->getAttributesPerRenderInstance().flag1)
                return true;
        // The search for a group does not depend on the light, so its failure for the first
        // casting light holds for the others too.
        return false;
    }
    return false;
}

namespace {

// Walks the scene and opens a link for each group that keeps its lights inside. enclosing counts
// such groups around the object; at 0 a light acts on the whole scene and is not listed. A count
// above 0 also means that links has an element, which links.back() needs.
void linkLights(VxSceneObject* object, int enclosing, std::vector<VxNbSolidRendererNode::LightLink>& links)
{
    if (!object)
        return;
    if (auto* group = dynamic_cast<VxGroup*>(object)) {
        int inside = enclosing;
        if (!group->letsLightsOut) {
            links.push_back(VxNbSolidRendererNode::LightLink{group->groupIdentifier, {}});
            ++inside;
        }
        for (int i = 0; i < group->numChildren(); ++i)
            linkLights(group->child(i).get(), inside, links);
        return;
    }
    if (auto* light = dynamic_cast<const VxLight*>(object))
        if (enclosing > 0 && castsShadowMap(*light))
            links.back().lights.push_back(light);
}

} // namespace

namespace {

// Folds all sixteen elements by value, row by row, so the smallest change in a matrix gives
// another key.
void foldMatrix(KWHashWriteStream& stream, const Matrix& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            stream.writeValue(m(r, c));
}

void foldBox(KWHashWriteStream& stream, const KWBox<double>& b)
{
    // Emptiness is folded besides the bounds, so an empty box is told apart by more than its
    // numbers.
    stream.writeValue(b.isEmpty());
    for (double v : {b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ})
        stream.writeValue(v);
}

void foldJitter(KWHashWriteStream& stream, const VxSceneObject::Optional<KWVector2<double>>& v)
{
    // Folding the flag as well keeps an unset jitter apart from one set to zero.
    stream.writeValue(v.isSet);
    stream.writeValue(v.value.x);
    stream.writeValue(v.value.y);
}

// Hashes the elements as raw bytes, so T must have no padding; the assertions below check that for
// points and triangles. The count goes first and marks where an array ends: two points with no
// normals must not fold like one point with one normal.
template <class T>
void foldValues(KWHashWriteStream& stream, const std::vector<T>& values)
{
    stream.writeValue(static_cast<std::uint64_t>(values.size()));
    if (!values.empty())
        stream.writeValue(KWHashBytes(values.data(), values.size() * sizeof(T)));
}

static_assert(sizeof(KWVector3<float>) == 3 * sizeof(float), "mesh points are packed floats");
static_assert(sizeof(VxPolyMesh::Triangle) == 3 * sizeof(std::int32_t), "triangles are packed indices");

/// Folds the object and what lies below it into the stream as the shadow
/// pass's drawer walks them: false when a solid's drawing is not known from
/// its fields (a kind other than the poly mesh).
bool foldCasters(KWHashWriteStream& stream, const VxSceneObject* object)
{
    if (!object) {
        // A null child is recorded too, so it differs from a child that is not there.
        stream.writeValue("none");
        return true;
    }
    stream.writeValue(typeid(*object).name());
    foldMatrix(stream, object->transform);
    // The flag precedes the optional matrix, so a stream with the matrix cannot be read as one
    // without it.
    stream.writeValue(object->placementTransformSet);
    if (object->placementTransformSet)
        foldMatrix(stream, object->placementTransform);
    stream.writeValue(object->placementBoundsTransformSet);
    if (object->placementBoundsTransformSet)
        foldMatrix(stream, object->placementBoundsTransform);
    foldJitter(stream, object->placementJitterX);
    foldJitter(stream, object->placementJitterY);
    foldJitter(stream, object->placementJitterZ);
    stream.writeValue(object->index().isSet);
    stream.writeValue(object->index().value);
    stream.writeValue(object->doesReflect);
    stream.writeValue(object->visibleOutsideReflection);
    if (const auto* solid = dynamic_cast<const VxSolid*>(object)) {
        // Compares the exact type, because a class derived from the poly mesh could draw more than
        // the fields folded here.
        if (typeid(*object) != typeid(VxPolyMesh))
            return false;
        const auto& mesh = static_cast<const VxPolyMesh&>(*object);
        stream.writeValue(solid->index());
        foldValues(stream, mesh.points);
        foldValues(stream, mesh.normals);
        foldValues(stream, mesh.triangles);
        return true;
    }
    if (const auto* group = dynamic_cast<const VxGroup*>(object)) {
        const VxAttributesPerRenderInstance& a = group->getAttributesPerRenderInstance();
        stream.writeValue(a.flag0);
        stream.writeValue(a.flag1);
        stream.writeValue(a.flag3);
        stream.writeValue(group->groupIdentifier);
        stream.writeValue(static_cast<std::int32_t>(group->letsLightsIn));
        stream.writeValue(static_cast<std::int32_t>(group->letsLightsOut));
        const int count = group->numChildren();
        // The count fixes how many of the following objects belong to this group, so moving an
        // object between nested groups changes the key.
        stream.writeValue(static_cast<std::int32_t>(count));
        // The first unknown solid ends the whole walk, and the caller drops the half-written hash.
        for (int i = 0; i < count; ++i)
            if (!foldCasters(stream, group->child(i).get()))
                return false;
    }
    // Materials and lights draw nothing in a shadow pass.
    return true;
}

/// The shadow maps pages drew, kept between pages and frames by key and
/// share group; the least recently used go first past the byte limit.
/// Every GL purge (engine stop, memory pressure) empties it; a kept map is
/// let go too once the context it was made in and the first of its share
/// group are gone. Thread-safe.
class KeptShadowMaps {
public:
    // Element 0 is the map itself and element 1 its softened copy, which stays null when none was
    // made.
    struct Maps {
        Rasterine::TextureHandle textures[2];
    };

    static KeptShadowMaps& instance()
    {
        // Initialisation of a local static runs once even with several threads arriving, so the
        // purge callback is registered a single time.
        static KeptShadowMaps* kept = [] {
            auto* made = new KeptShadowMaps; // outlives every render and the purge list
            RSAddPurge([] { KeptShadowMaps::instance().clear(); }, 0);
            return made;
        }();
        return *kept;
    }

    // Looks a map up and, on a hit, copies its handles out and marks it as the newest.
    bool find(const KWHash128& key, std::uint64_t group, Maps& out)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto it = _index.find(key);
        // Texture names mean something only inside one share group, so a matching key from another
        // group is a miss.
        if (it == _index.end() || it->second->group != group)
            return false;
        // splice relinks the node without moving it in memory, so the iterator in _index stays
        // valid.
        _entries.splice(_entries.begin(), _entries, it->second);
        out = _entries.front().maps;
        ++_found;
        return true;
    }

    // Keeps a map as the newest entry. It drops an older entry of the same key, then entries whose
    // contexts are gone, and at last the oldest ones until the total fits the limit. There is one
    // entry for a key, so a map from another share group replaces it.
    void store(const KWHash128& key, std::uint64_t group, const Maps& maps)
    {
        std::size_t bytes = 0;
        for (const Rasterine::TextureHandle& t : maps.textures)
            bytes += t.getSizeInBytes();
        std::list<Entry> freed; // let go of outside the lock
        // Locals are destroyed in reverse order, so the mutex is released before the list above
        // lets its textures go.
        std::lock_guard<std::mutex> lock(_mutex);
        if (const auto it = _index.find(key); it != _index.end()) {
            _bytes -= it->second->bytes;
            freed.splice(freed.end(), _entries, it->second);
            _index.erase(it);
        }
        for (auto it = _entries.begin(); it != _entries.end();) {
            // Taken before the splice, after which it belongs to the other list and its successor
            // would be found there.
            const auto next = std::next(it);
            if (!Rasterine::contextAlive(it->maps.textures[0].getContextGeneration()) &&
                !Rasterine::contextAlive(it->group)) {
                _bytes -= it->bytes;
                _index.erase(it->key);
                freed.splice(freed.end(), _entries, it);
            }
            it = next;
        }
        // A map that exceeds the limit by itself is not kept, and the others stay: 4096 by 4096
        // texels of 16 bytes take 256 MiB, twice the starting limit.
        if (bytes > _limit)
            return;
        _entries.push_front(Entry{key, group, maps, bytes});
        _index[key] = _entries.begin();
        _bytes += bytes;
        // The new entry fits the limit alone, so the loop ends before it reaches the front.
        while (_bytes > _limit && !_entries.empty()) {
            _bytes -= _entries.back().bytes;
            _index.erase(_entries.back().key);
            freed.splice(freed.end(), _entries, std::prev(_entries.end()));
        }
    }

    void clear()
    {
        std::list<Entry> freed;
        std::lock_guard<std::mutex> lock(_mutex);
        freed.swap(_entries);
        _index.clear();
        _bytes = 0;
    }

    // Lowering the limit evicts from the old end at once; raising it just makes room for later
    // maps.
    void setLimit(std::size_t bytes)
    {
        std::list<Entry> freed;
        std::lock_guard<std::mutex> lock(_mutex);
        _limit = bytes;
        while (_bytes > _limit && !_entries.empty()) {
            _bytes -= _entries.back().bytes;
            _index.erase(_entries.back().key);
            freed.splice(freed.end(), _entries, std::prev(_entries.end()));
        }
    }

    // Counts maps drawn, whether or not they are kept afterwards, while find counts the hits.
    void noteDrawn()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_drawn;
    }

    VxNbSolidRendererNode::ShadowMapCacheCounts counts() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The order must follow the fields of ShadowMapCacheCounts. All five are read under one
        // lock, so they fit together.
        return {_drawn, _found, _entries.size(), _bytes, _limit};
    }

private:
    struct Entry {
        KWHash128 key;
        std::uint64_t group = 0;
        Maps maps;
        std::size_t bytes = 0;
    };

    // Mutable so that the const counts() can lock it.
    mutable std::mutex _mutex;
    std::list<Entry> _entries; // newest first
    // Holds iterators into _entries, which is a list because its iterators survive insertions,
    // removals of other entries and reordering.
    std::unordered_map<KWHash128, std::list<Entry>::iterator> _index;
    // 128 shifted by 20 bits is 134217728 bytes, or 128 MiB.
    std::size_t _limit = std::size_t(128) << 20;
    std::size_t _bytes = 0;
    long _drawn = 0;
    long _found = 0;
};

/// The key of one light's map: the casters', the light's, its shadow
/// camera's and the drawing's settings.
KWHash128 shadowMapKeyFor(const KWHash128& casters, const VxLight& light, const LightShadowInfo& info, int size,
                          std::int64_t isolated, bool reflectionPass, std::int32_t mode)
{
    KWHashWriteStream stream;
    // The key has to cover whatever changes the texels of a map; a setting added to drawShadowMap
    // but not here would bring back an outdated map. Light intensity and shadow colour are absent
    // because they reach the shaders as uniforms on each page.
    stream.writeValue("solid shadow map");
    stream.writeValue(casters);
    stream.writeValue(light.type);
    for (const KWVector3<double>& v : {light.position, light.direction})
        stream.writeValue(v.x), stream.writeValue(v.y), stream.writeValue(v.z);
    stream.writeValue(light.spotAngle);
    stream.writeValue(light.spotPenumbraAngle);
    stream.writeValue(light.shadowSoftness);
    stream.writeValue(light.uniformSoftness);
    // The shadow camera, which the scene's bounds and the groups above the
    // light place.
    foldBox(stream, info.bounds);
    stream.writeValue(info.singleMap);
    // Folded as the light camera set it up, before gathering multiplies it by the viewer's inverse
    // view.
    foldMatrix(stream, info.lightViewMatrix);
    foldMatrix(stream, info.lightProjectionMatrix);
    foldMatrix(stream, info.cameraProjection);
    foldMatrix(stream, info.cameraView);
    stream.writeValue(static_cast<std::int32_t>(size));
    stream.writeValue(isolated);
    stream.writeValue(reflectionPass);
    stream.writeValue(mode);
    return stream.getHash();
}

/// The shadow camera of one map for the casters' untiled render, which sets
/// up no tile of its own: the GL projection and model-view and the material
/// uniforms. The GL matrices the page had are put back when it goes.
class ShadowCamera {
public:
    // Saves both GL matrix stacks once for all the faces; load then overwrites the tops as often
    // as needed.
    explicit ShadowCamera(Rasterine::GL& gl) : _gl(gl)
    {
        gl.matrixMode(GLe::kProjection);
        gl.pushMatrix();
        gl.matrixMode(GLe::kModelview);
        gl.pushMatrix();
    }
    ~ShadowCamera()
    {
        // Undoes the two pushes, and leaves the model-view stack as the current one. The material
        // uniforms are not put back here; RenderPage writes its own after gathering.
        _gl.matrixMode(GLe::kProjection);
        _gl.popMatrix();
        _gl.matrixMode(GLe::kModelview);
        _gl.popMatrix();
    }
    ShadowCamera(const ShadowCamera&) = delete;
    ShadowCamera& operator=(const ShadowCamera&) = delete;

    // The camera is kept in three places, the GL matrices, the material uniforms and the renderer,
    // and they have to agree for a draw.
    void load(VxSolidRenderer& casters, const KWMatrix44Tmpl<double>& projection, const KWMatrix44Tmpl<double>& view)
    {
        loadInto(GLe::kProjection, projection);
        loadInto(GLe::kModelview, view);
        ShadowUtility::setupProjectionModelView(projection, view);
        casters.setModelViewMatrix(view);
        casters.setInverseViewMatrix(inverseOf(view));
    }

private:
    void loadInto(unsigned mode, const KWMatrix44Tmpl<double>& m)
    {
        double column[16];
        // GL takes matrices column by column, so element (r, c) goes to 4 * c + r: the x
        // translation m(0, 3) lands at index 12.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                column[4 * c + r] = m(r, c);
        _gl.matrixMode(mode);
        _gl.loadMatrixd(column);
    }
    Rasterine::GL& _gl;
};

/// Draws one light's map: the casters with the shadow material, their depth
/// in red (six cube faces for a point light that needs them), blurred for a
/// directional light; the second texture is the softened copy a soft shadow
/// reads, when it has one. The casters are drawn untiled, straight into the
/// map's framebuffer, with the light's camera set up here.
KeptShadowMaps::Maps drawShadowMap(Rasterine::GL& gl, VxSceneObject* scene, VxTextureCoordinator* coordinator,
                                   const VxLight& light, const LightShadowInfo& info, int size, std::int64_t isolated,
                                   bool cube, bool reflectionPass)
{
    VxSolidRenderer casters;
    casters.shadowGenerationPass = true;
    casters.passKind = 0;
    casters.setShouldTile(false);
    casters.setUpTile = false;
    casters.reflectionPass = reflectionPass;
    casters.setMaxTransparencyLayers(0);
    casters.setIsolatedGroupToRender(isolated);
    // Depth is drawn as colour, so clearing to 1 marks texels that no caster covers as farthest
    // away.
    for (double& c : casters.clearColor)
        c = 1.0;
    ShadowFBO fbo;
    Rasterine::TextureHandle shadowTexture;
    ShadowCamera camera(gl);
    if (cube) {
        fbo.createCubeMap(gl, size);
        // Each face is drawn into a 2-D map of its own and its depth written
        // into the cube's face.
        ShadowFBO face;
        face.createDepth(gl, size);
        casters.cullFrontFaces = true;
        const KWMatrix44Tmpl<double>& v = info.lightViewMatrix;
        // Reads the light's place back from its view matrix, whose last column holds it negated: a
        // light at (3, 4, 5) has -3, -4, -5 there. This holds for a view matrix that only
        // translates.
        const KWVector3<double> position(-v(0, 3), -v(1, 3), -v(2, 3));
        for (int f = 0; f < 6; ++f) {
            face.renderBegin(gl);
            // The projection is the same for all six faces; only the view turns. The face is drawn
            // first and then transferred, since each step binds its own target.
            camera.load(casters, info.lightProjectionMatrix, ShadowUtility::cubeFaceView(position, f));
            casters.renderScene(gl, scene, coordinator, size, size);
            face.renderEnd(gl);
            fbo.renderBeginCubeMap(gl, light, info, f);
            fbo.writeFaceDepth(gl, face.texture());
            fbo.renderEndCubeMap(gl);
        }
        shadowTexture = fbo.depthTexture();
    } else {
        fbo.createDepth(gl, size);
        casters.cullFrontFaces = false;
        fbo.renderBegin(gl);
        camera.load(casters, info.cameraProjection, info.cameraView);
        casters.renderScene(gl, scene, coordinator, size, size);
        fbo.renderEnd(gl);
        shadowTexture = fbo.texture();
    }
    // Blurs the map in place, ahead of the copy below, so a softened copy starts from the blurred
    // map.
    if (light.type == VxLight::kDirectional)
        VxSolidUtils::blur(gl, shadowTexture.getName(), size, size, 2, 1.5f, false, true);
    KeptShadowMaps::Maps maps;
    maps.textures[0] = shadowTexture;
    // Cube maps, lights with uniform softness and lights of zero softness get no second texture.
    if (!cube && !light.uniformSoftness && light.shadowSoftness > 0) {
        ShadowFBO soft;
        soft.createDepth(gl, size);
        VxSolidUtils::copyTexture(gl, shadowTexture.getName(), size, size, soft.texture().getName());
        // The argument grows with the softness from 2 upwards: 40 gives 3 and 100 gives 4, the
        // fraction being cut off.
        VxSolidUtils::blur(gl, soft.texture().getName(), size, size,
                           static_cast<int>(light.shadowSoftness / 40 + 2), 1.5f, false, true);
        maps.textures[1] = soft.texture();
    }
    return maps;
}

} // namespace

// Hashes what the shadow pass draws. Zero tells the caller to draw without keeping, which is the
// answer for a scene holding a solid whose drawing its fields do not describe.
KWHash128 VxNbSolidRendererNode::shadowCastersKey(const VxSceneObject* scene)
{
    KWHashWriteStream stream;
    stream.writeValue("solid shadow casters");
    if (!foldCasters(stream, scene))
        return KWHash128();
    const KWHash128 key = stream.getHash();
    // (Zero means "no key": a scene that hashed to it keeps nothing.)
    return key;
}

VxNbSolidRendererNode::ShadowMapCacheCounts VxNbSolidRendererNode::shadowMapCacheCounts()
{
    return KeptShadowMaps::instance().counts();
}

void VxNbSolidRendererNode::clearShadowMapCache()
{
    KeptShadowMaps::instance().clear();
}

void VxNbSolidRendererNode::setShadowMapCacheLimit(std::size_t bytes)
{
    KeptShadowMaps::instance().setLimit(bytes);
}

// Starts the walk with no enclosing group, so a null scene or one without closed groups yields an
// empty list.
std::vector<VxNbSolidRendererNode::LightLink> VxNbSolidRendererNode::buildLightLinking(VxSceneObject* scene, bool)
{
    std::vector<LightLink> links;
    linkLights(scene, 0, links);
    return links;
}

// Prepares the shadow maps of the scene's lights, one after the other: place the light's camera,
// find a kept map or draw one, then set the samplers and uniforms the materials read. One entry is
// added to infos for each light with a map, and RenderPage judges by that list whether any shadows
// exist.
void VxNbSolidRendererNode::gatherLightsAndShadowMapsForScene(Rasterine::GL& gl, VxSceneObject* scene,
                                                              VxTextureCoordinator* coordinator,
                                                              std::vector<LightShadowInfo>& infos)
{
    if (!scene)
        return;
    // A light kept inside a group casts shadows only from that group's
    // members: its map is drawn with the group isolated. The caster renderer
    // keeps the last group it was given for the lights after.
    const std::vector<LightLink> links = buildLightLinking(scene, false);
    std::int64_t isolated = -1;
    const KWBox<double> bounds = VxSolidUtils::getBoundsOfGeometry(scene);
    // At least one texel, so a size of 0 still makes a valid texture.
    const int size = std::max(1, static_cast<int>(shadowMapSize));
    Tintwork::UniformData& uniforms = Tintwork::UniformData::getCurrentContextUniformData();
    // What the shadow pass draws of the scene, once for every light.
    // (A context of no known share group keeps nothing.)
    const Rasterine::Context* context = Rasterine::currentContext();
    const std::uint64_t shareGroup = context ? context->shareGroup() : 0;
    // Hashing walks all the mesh data, so it is done once for all lights and skipped when maps are
    // not kept. The zero key then turns the store off for each light below.
    const KWHash128 castersKey =
        ShadowUtility::keepsShadowMaps() && shareGroup != 0 ? shadowCastersKey(scene) : KWHash128();
    KeptShadowMaps& kept = KeptShadowMaps::instance();
    int index = 0;
    for (VxSceneIterator<VxLight, VxSceneIteratorAlways> it(scene); it; ++it, ++index) {
        const VxLight& light = *it;
        VxLightInfo& record = VxLightInfo::setup(light);
        if (index == 0)
            record.jitter->setTexture(0);
        if (!castsShadowMap(light)) {
            // A light without a map must not leave an earlier texture name in its samplers.
            record.shadowMap.setTexture(0);
            record.shadowBlurMap.setTexture(0);
            record.shadowCubeMap.setTexture(0);
            continue;
        }
        for (const LightLink& link : links) {
            if (std::find(link.lights.begin(), link.lights.end(), &light) == link.lights.end())
                continue;
            // An identifier of 0 names no group that could be isolated.
            if (link.group != 0)
                isolated = link.group;
            break;
        }
        infos.emplace_back();
        // Appending may move the elements, so this reference is good for the current light alone.
        LightShadowInfo& info = infos.back();
        info.bounds = bounds;
        // Fills in the view, the projections and singleMap, so it has to come before the cube test
        // and the key, which read them.
        ShadowUtility::setupLightCamera(gl, scene, light, info);
        const bool cube = light.type == VxLight::kPoint && !info.singleMap;

        // A map kept under the same key is the one this page would draw.
        const KWHash128 key = castersKey.isZero()
                                  ? KWHash128()
                                  : shadowMapKeyFor(castersKey, light, info, size, isolated, reflectionPass, mode);
        KeptShadowMaps::Maps maps;
        // A zero key goes straight to drawing, without a lookup.
        if (key.isZero() || !kept.find(key, shareGroup, maps)) {
            maps = drawShadowMap(gl, scene, coordinator, light, info, size, isolated, cube, reflectionPass);
            kept.noteDrawn();
            if (!key.isZero()) {
                // A kept map may next be read in another context of the
                // group: its drawing is finished before it is handed out.
                gl.finish();
                kept.store(key, shareGroup, maps);
            }
        }
        const Rasterine::TextureHandle& shadowTexture = maps.textures[0];
        if (!maps.textures[1].isNull()) {
            info.shadowTextures[1] = maps.textures[1];
            record.shadowBlurMap.setTexture(static_cast<int>(maps.textures[1].getName()));
            uniforms.set(record.shadowBlurMap.textureMatrix, KWMatrix44Tmpl<double>());
        }
        // The list carries the handles back to RenderPage, which keeps them until the page ends.
        info.shadowTextures[0] = shadowTexture;

        // What the lighting programs look the map up with.
        info.lightViewMatrix = info.lightViewMatrix * inverseView;
        uniforms.set(record.eyeToShadow, inSinglePrecision(info.lightViewMatrix));
        uniforms.set(record.lightProjectionMatrix, info.lightProjectionMatrix);
        // Grows linearly with the softness: 0 gives 0.1 and 9 gives 1.
        uniforms.set(record.shadowBlurScale, (light.shadowSoftness + 1) * 0.1);
        record.pointShadowIn2D.get() = light.type == VxLight::kPoint && info.singleMap;
        // The intensity scales the shadow's colour but not its alpha: a red of 0.5 at intensity 2
        // becomes 1.
        const double k = light.intensity;
        uniforms.set(record.shadowColor, KWVector4<double>(light.shadowColor[0] * k, light.shadowColor[1] * k,
                                                           light.shadowColor[2] * k, light.shadowColor[3]));
        // A light uses either the cube or the 2-D sampler, and the other one is set to no texture
        // so that no old map stays bound to it.
        if (cube) {
            record.shadowCubeMap.setTexture(static_cast<int>(shadowTexture.getName()));
            record.shadowMap.setTexture(0);
            uniforms.set(record.shadowCubeMap.textureMatrix, KWMatrix44Tmpl<double>());
        } else {
            record.shadowMap.setTexture(static_cast<int>(shadowTexture.getName()));
            record.shadowCubeMap.setTexture(0);
            uniforms.set(record.shadowMap.textureMatrix, KWMatrix44Tmpl<double>());
        }
        record.jitter->setTexture(static_cast<int>(VxSolidUtils::getJitterTexture(gl)));
    }
}
