/*
 * Binds gradients, noise tables, image maps and bump maps to the samplers of a Vantrix material.
 * Gradients and noise are turned into factories keyed by a hash and handed to the texture store,
 * which yields a token; image maps are looked up in the render cache under a hash of the node's
 * state, or bound as an image source under that same key. Each binding sets the texture, its
 * rectangle and matrices as uniforms, and then the sampler attributes that describe placement,
 * wrapping and inversion. Bump maps go through the image path, but their sampler attributes must
 * be prepared first, because that path reads them to choose colour space and key. The last
 * function places a layer beneath the topmost run of bump-affected layers.
 */
#include <Talvex/CompositorObject/QVMaterialTextureMaps.h>

#include <Contourkit/QVGradientGroupShader.h>
#include <Contourkit/QVGradientRadial.h>
#include <Talvex/Channels/QVChannelGradientWithTransform.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <rasterine/RSTexture.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/Render360GroupAsEquirectSentry.h>
#include <Talvex/CompositorObject/QVMaterialBumpIF.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayer.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxGradientEnvGenerator.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxTextureFactory.h>
#include <Vantrix/VxTextureStore.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWRandom.h>

#include <paramlink/QVChannel.h>

#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <rasterine/GLConstants.h>

namespace {

constexpr unsigned kQvTexture2D = Rasterine::GLenums::kTexture2D;
constexpr unsigned kQvBaseLevel = 0x813C;
constexpr unsigned kQvMaxLevel = 0x813D;
constexpr unsigned kQvGenerateMipmap = Rasterine::GLenums::kGenerateMipmap;
constexpr unsigned kQvMinFilter = Rasterine::GLenums::kTextureMinFilter;
constexpr unsigned kQvMagFilter = Rasterine::GLenums::kTextureMagFilter;
constexpr unsigned kQvWrapS = Rasterine::GLenums::kTextureWrapS;
constexpr unsigned kQvWrapT = Rasterine::GLenums::kTextureWrapT;
constexpr unsigned kQvMaxAnisotropy = 0x84FE;
constexpr int kQvNearest = Rasterine::GLenums::kNearest;
constexpr int kQvLinear = Rasterine::GLenums::kLinear;
constexpr int kQvLinearMipmapLinear = Rasterine::GLenums::kLinearMipmapLinear;
constexpr int kQvClampToEdge = Rasterine::GLenums::kClampToEdge;
constexpr int kQvRepeat = Rasterine::GLenums::kRepeat;
constexpr unsigned kQvRGBA = Rasterine::GLenums::kRGBA;
constexpr unsigned kQvFloat = Rasterine::GLenums::kFloat;

// The noise table is 2048 by 16 RGBA floats, 131072 values. The generator and the texture
// rectangle both use these constants, so they change together.
constexpr int kQvNoiseWidth = 2048;
constexpr int kQvNoiseHeight = 16;
// Half of this size, 512, is written out as the radius limit and as the centring offset of radial
// gradients. A different size needs those numbers changed as well.
constexpr int kQvRadialSize = 1024;
// Samples are RGBA, so the buffers sized from this hold 1024 floats.
constexpr int kQvGradientSamples = 256;

/// The map channel's sub-channel IDs read here.
constexpr std::uint32_t kQvMapTransformID = 7;
constexpr std::uint32_t kQvMapInvertID = 8;

/// An RGBA float texture made from its texels in the drawing context.
class QVFloatTextureImpl : public VxTextureFactoryImpl {
public:
    // Chooses both the texel generator and the filtering. Noise uses only the amount; radial uses
    // only the samples and the radius.
    enum Kind { kNoise, kRadial };
    // The key has to cover every input that changes the texels, since the texture is requested by
    // it. The callers build it from the amount, or from the gradient's hash and the radius.
    QVFloatTextureImpl(const KWHash128& key, Kind kind, int width, int height, std::vector<float> samples,
                       double radius, float amount)
        : VxTextureFactoryImpl(key), _kind(kind), _width(width), _height(height), _samples(std::move(samples)),
          _radius(radius), _amount(amount)
    {
    }
    // Nothing is prepared ahead: the texels are computed when the texture is made.
    void start() override {}
    Rasterine::TextureHandle makeTexture(Rasterine::GL& gl) override
    {
        // The radial image is generated as a square from the width alone, so a radial factory must
        // be given a height equal to its width; otherwise the upload size would not match the
        // texel array.
        const std::vector<float> texels = _kind == kNoise ? QVMakeNoiseTable(_amount)
                                                          : QVMakeRadialGradientImage(_samples, _radius, _width);
        unsigned name = 0;
        gl.genTextures(1, &name);
        Rasterine::TextureHandle texture =
            Rasterine::TextureHandle::wrap(name, Rasterine::TextureDescription(kQvTexture2D, _width, _height, kQvRGBA));
        // The name was generated just above and is not deleted in this function, so the handle has
        // to own it.
        texture.takeOwnershipOfTexture();
        gl.bindTexture(kQvTexture2D, name);
        gl.texParameteri(kQvTexture2D, kQvBaseLevel, 0);
        // Limits the mipmap chain to levels 0 to 7. For the 1024-pixel disc, level 7 is 8 by 8.
        gl.texParameteri(kQvTexture2D, kQvMaxLevel, 7);
        // Must be set before the upload: with this legacy parameter on, OpenGL builds the smaller
        // levels when level 0 is specified.
        gl.texParameteri(kQvTexture2D, kQvGenerateMipmap, 1);
        gl.texParameterf(kQvTexture2D, kQvMaxAnisotropy, 8.0f);
        // Noise cells hold separate random values, so they are read unblended. Rows repeat
        // vertically, while columns stop at the edge.
        if (_kind == kNoise) {
            gl.texParameteri(kQvTexture2D, kQvMinFilter, kQvNearest);
            gl.texParameteri(kQvTexture2D, kQvMagFilter, kQvNearest);
            gl.texParameteri(kQvTexture2D, kQvWrapS, kQvClampToEdge);
            gl.texParameteri(kQvTexture2D, kQvWrapT, kQvRepeat);
        } else {
            // The disc is filtered smoothly across mipmap levels, and coordinates outside the
            // image keep the colour of its border.
            gl.texParameteri(kQvTexture2D, kQvMinFilter, kQvLinearMipmapLinear);
            gl.texParameteri(kQvTexture2D, kQvMagFilter, kQvLinear);
            gl.texParameteri(kQvTexture2D, kQvWrapS, kQvClampToEdge);
            gl.texParameteri(kQvTexture2D, kQvWrapT, kQvClampToEdge);
        }
        // OpenGL copies the texels before the call returns, so the local vector may be destroyed
        // afterwards.
        gl.texImage2D(kQvTexture2D, 0, static_cast<int>(kQvRGBA), _width, _height, 0, kQvRGBA, kQvFloat,
                      texels.data());
        gl.flush();
        // The levels exist by now; switching generation off keeps a later write to level 0 from
        // rebuilding them.
        if (_kind != kNoise)
            gl.texParameteri(kQvTexture2D, kQvGenerateMipmap, 0);
        return texture;
    }

private:
    const Kind _kind;
    const int _width;
    const int _height;
    const std::vector<float> _samples;
    const double _radius;
    const float _amount;
};

/// A linear gradient strip, made by the environment generator's upload.
class QVGradientStripImpl : public VxTextureFactoryImpl {
public:
    // Takes the samples by value so that the caller can move its buffer in. They are kept until
    // the texture is made.
    QVGradientStripImpl(const KWHash128& key, std::vector<float> samples)
        : VxTextureFactoryImpl(key), _samples(std::move(samples))
    {
    }
    void start() override {}
    Rasterine::TextureHandle makeTexture(Rasterine::GL&) override
    {
        return VxGradientEnvGenerator::buildTexture(_samples);
    }

private:
    const std::vector<float> _samples;
};

// Returns the material's own record for the sampler, marked as having attributes even when the
// caller only reads it. Throws when the material gives no record. Functions that set textures in
// between fetch the record again instead of holding the reference.
VxMaterialSamplerInfo& qvSamplerInfo(VxMaterial& material, const Tintwork::Sampler& sampler)
{
    VxMaterialSamplerInfo* info = material.obtainSamplerInfo(sampler.get());
    if (!info)
        throw KWNullPointerException();
    info->hasAttributes = true;
    return *info;
}

// The fallback covers a null folder, a missing child and a child that is not a value channel, so
// callers need no checks of their own.
double qvChildValue(QVChannelFolder* folder, std::uint32_t id, const CMTime& time, double fallback)
{
    auto* channel = folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(id)) : nullptr;
    return channel ? channel->getValueAsDouble(time) : fallback;
}

/// Whether binding the node's image into the material of `map` would make
/// the material's own object render itself: the node is that object, or it
/// depends on it.
bool qvImageDependsOnOwner(QVChannelMaterialLayerMap& map, QVSceneNode* target)
{
    // A map whose manipulator is not a material has no known owner, and the answer is then false,
    // which lets the image be bound.
    auto* material = dynamic_cast<QVMaterialBase*>(map.getObjectManipulator());
    QVSceneNode* owner = material ? material->getOwnerSceneNode() : nullptr;
    if (!owner || !target)
        return false;
    if (owner == target)
        return true;
    auto* scene = dynamic_cast<QVScene*>(owner->getScene());
    if (!scene)
        return false;
    std::set<std::uint32_t> referenced;
    // The direction matters: the nodes collected are those the target refers to, and the owner is
    // looked for among them. If object 12 wears an image of group 30 and group 30 refers to 12,
    // the set contains 12 and the binding is refused.
    scene->getReferencedNodes(target->getObjectID(), &referenced);
    return referenced.count(owner->getObjectID()) != 0;
}

} // namespace

// Fills the table row by row with red, green, blue and a zero alpha. Every value follows from
// column, row and amount alone, so equal amounts give identical tables and can share one key. The
// amount affects green only: 0 leaves green at 1 everywhere.
std::vector<float> QVMakeNoiseTable(float amount)
{
    std::vector<float> table(static_cast<std::size_t>(kQvNoiseWidth) * kQvNoiseHeight * 4, 0.0f);
    constexpr double kMax = 4294967295.0;
    // The exclusive-or of the two hash words is a 32-bit value, so dividing by kMax gives a number
    // from 0 to 1, both ends included.
    auto h = [](std::uint32_t key, std::uint32_t a, std::uint32_t b) {
        const auto words = KWRandom::tea32(key, a, b);
        return static_cast<double>(words[0] ^ words[1]);
    };
    for (int r = 0; r < kQvNoiseHeight; ++r) {
        double red = 0.0, green = 1.0, blue = 0.0;
        float* row = table.data() + static_cast<std::size_t>(r) * kQvNoiseWidth * 4;
        for (int i = 0; i < kQvNoiseWidth; ++i) {
            // Each row starts 16 seeds further on: row 1, column 0 uses t = 16. The largest t is
            // 2047 + 240 = 2287, so the multiples passed to the hash stay far from 32-bit
            // overflow.
            const std::uint32_t t = static_cast<std::uint32_t>(i) + 16u * static_cast<std::uint32_t>(r);
            // Red and blue are redrawn every third column and held in between; 2048 is not a
            // multiple of 3, so the last run, from column 2046, has two columns. Red lies in 0 to
            // 2048, blue between 2π − 0.5 and 2π.
            if (i % 3 == 0) {
                red = h(t, t, 2u * t) / kMax * 2048.0;
                blue = 2.0 * std::numbers::pi - 0.5 * h(t, 3u * t, 4u * t) / kMax;
            }
            // Green is held for 64 columns, giving 32 runs in a row, and lies between 1 − 0.3 ×
            // amount and 1. An amount of 0.5 gives at least 0.85. Column 0 passes both tests, so
            // the starting values above are never stored.
            if (i % 64 == 0)
                green = 1.0 - 0.3 * static_cast<double>(amount) * h(t, 3u * t, 4u * t) / kMax;
            row[4 * i + 0] = static_cast<float>(red);
            row[4 * i + 1] = static_cast<float>(green);
            row[4 * i + 2] = static_cast<float>(blue);
            row[4 * i + 3] = 0.0f;
        }
        // Makes the last column end on the green the row began with; its red and blue stay as
        // drawn.
        row[4 * (kQvNoiseWidth - 1) + 1] = row[1];
    }
    return table;
}

// Paints a square disc image by distance from the middle, blending neighbouring RGBA samples.
// Pixels beyond the radius take the last sample. With fewer than four floats of samples the image
// stays all zero.
std::vector<float> QVMakeRadialGradientImage(const std::vector<float>& samples, double radius, int size)
{
    std::vector<float> image(static_cast<std::size_t>(size) * size * 4, 0.0f);
    const int count = static_cast<int>(samples.size() / 4);
    if (count == 0)
        return image;
    const double centre = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distances are measured from pixel centres, hence the 0.5. In a 1024 image, pixel
            // (511, 511) is about 0.71 from the middle.
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            // A radius of 0 or less would divide by zero or turn the ramp around; the whole image
            // takes the last sample instead.
            const double u = radius > 0.0 ? std::clamp(d / radius, 0.0, 1.0) : 1.0;
            const double p = u * (count - 1);
            const int i0 = static_cast<int>(std::floor(p));
            // Keeps the upper neighbour inside the samples. With 256 samples, u = 0.5 gives p =
            // 127.5, an even blend of 127 and 128; u = 1 gives p = 255, where both neighbours are
            // 255.
            const int i1 = std::min(i0 + 1, count - 1);
            const double f = p - i0;
            float* out = image.data() + (static_cast<std::size_t>(y) * size + x) * 4;
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<float>(samples[4 * i0 + c] * (1.0 - f) + samples[4 * i1 + c] * f);
        }
    return image;
}

// Builds the matrix that turns a position into the strip coordinate u, held in the x row: 0 at the
// gradient's start and 1 at its end. The quarterTurn result goes into the sampler's
// rotateSideTexture attribute.
KWMatrix44Tmpl<double> QVLinearGradientMatrix(double sx, double sy, double ex, double ey, int placementMode,
                                              double extrusionDepth, bool& quarterTurn)
{
    KWMatrix44Tmpl<double> m;
    if (placementMode == 1) {
        // Along the extrusion: x = −depth at u = 0, the front at u = 1. A
        // depth of 0 would divide by zero: no scaling then.
        const double d = extrusionDepth < 1e-7 ? 1.0 : 1.0 / extrusionDepth;
        if (d != 1.0)
            for (int c = 0; c < 4; ++c)
                m(0, c) *= d;
        // Added after the scaling so that the 1 is not scaled too. With a depth of 20, x = −20
        // gives 0, x = −5 gives 0.75 and x = 0 gives 1.
        m(0, 3) += 1.0;
        quarterTurn = true;
        return m;
    }
    quarterTurn = false;
    const double len = std::hypot(ex - sx, ey - sy);
    const double theta = std::atan2(ey - sy, ex - sx);
    // The start moves to the origin first, so that the rotation turns about it, and the length is
    // scaled last. From (10, 20) to (10, 70) the length is 50 and the angle 90 degrees: the point
    // (10, 45) becomes (0, 25), then (25, 0), then u = 0.5.
    if (sx != 0.0)
        m(0, 3) = -sx;
    if (sy != 0.0)
        m(1, 3) = -sy;
    if (theta != 0.0)
        m.leftRotate(-theta, KWMatrix44Tmpl<double>::kZAxis);
    // Start equal to end has no direction to stretch along: left unscaled.
    if (len >= 1e-7 && 1.0 / len != 1.0)
        for (int c = 0; c < 4; ++c)
            m(0, c) *= 1.0 / len;
    return m;
}

// Limits the drawn radius to half of the 1024-pixel image. Beyond that the placement is shrunk by
// QVRadialGradientFactor, and length × factor equals this radius.
double QVRadialGradientRadius(double length) { return std::min(length, 512.0); }

// A length of 800 gives 512 / 800 = 0.64, so a point at the gradient's end lands 512 from the
// middle; a length of 300 is drawn at its own size with a factor of 1.
double QVRadialGradientFactor(double length) { return length > 512.0 ? 512.0 / length : 1.0; }

// Binds a gradient to a sampler: type 0 as a one-dimensional strip, other types as a radial disc
// image. The two branches fill the texture, rectangle and matrix; the attributes they have in
// common are written at the end. Throws on a null material.
void AddGradientToMaterial(const CMTime& time, VxMaterial* material, Tintwork::Sampler2D& sampler,
                           Tintwork::Uniform& uniform, QVChannelGradientWithTransform& gradient,
                           const KWRect<double>& bounds, double extrusionDepth, CheckTrans check,
                           const KWColorSpaceHandle& workingSpace, float)
{
    if (!material)
        throw KWNullPointerException();
    VxMaterial& vx = *material;
    vx.addUniformValue(sampler.textureMatrix, KWMatrix44Tmpl<double>());
    VxMaterialSamplerInfo& info = qvSamplerInfo(vx, sampler);
    // Works on a copy, so attributes not assigned below keep the values they had.
    SamplerAttributes a = info.attributes;
    // Without a working space the colours are sampled in sRGB. The space is part of both hashes,
    // because it changes the samples.
    const KWColorSpaceHandle space = workingSpace ? workingSpace : KWColorSpaceCache::sRGB();

    double sx = 0.0, sy = 0.0, ex = 0.0, ey = 0.0;
    gradient.getStartChannel().getValue(time, sx, sy);
    gradient.getEndChannel().getValue(time, ex, ey);
    bool quarterTurn = false;
    std::vector<float> samples(static_cast<std::size_t>(kQvGradientSamples) * 4, 0.0f);
    gradient.getGradient(time, 1, space, samples.data(), kQvGradientSamples);

    if (gradient.getGradientType(time) == 0) {
        KWHashWriteStream stream;
        stream.writeValue("QVMaterialLayer::gradient1d");
        gradient.calcHashForState(stream, time);
        stream.writeValue(space.getMD5());
        const VxTextureStoreToken token = VxTextureStore::getToken(VxTextureFactoryHelper::makeFactoryWithImpl(
            std::make_shared<QVGradientStripImpl>(stream.getHash(), std::move(samples))));
        vx.setTexture(sampler, token, false, KWMatrix44Tmpl<double>());
        vx.addUniformValue(sampler.textureRect, 0.0, 0.0, 1.0, 1.0);
        // Placement is read at time zero, so animating that channel does not move the gradient,
        // unlike the start and end points, which are read at the render time.
        const int placementMode = gradient.getPlacementMode().getValueAsInt(kCMTimeZero);
        vx.addUniformValue(uniform,
                           QVLinearGradientMatrix(sx, sy, ex, ey, placementMode, extrusionDepth, quarterTurn));
        a.gradient = true;
        a.checkTransparency = check != kCheckTransNone;
    } else {
        const double length = std::hypot(ex - sx, ey - sy);
        const double radius = QVRadialGradientRadius(length);
        const double k = QVRadialGradientFactor(length);
        // The radial gradient of the channel's gradient shader (scale 1),
        // copied and brought to the time: its samples colour the disc.
        {
            QVGradientGroupShader shader(&gradient, space, 1.0);
            shader.update(time);
            if (QVGradientRadial* shaded = shader.getRadialGradient()) {
                QVGradientRadial radial(*shaded);
                radial.update(time);
                // Copies no more than the buffer's 1024 floats. If the shader has fewer samples,
                // or no radial gradient, the values from getGradient remain in the rest.
                const std::size_t count =
                    std::min(samples.size(), static_cast<std::size_t>(radial.getSampleCount()) * 4);
                std::copy(radial.getSamples(), radial.getSamples() + count, samples.begin());
            }
        }
        KWHashWriteStream stream;
        stream.writeValue("QVMaterialLayer::gradient2d");
        stream.writeValue(gradient.getGradientHash(time, 1, space, kQvGradientSamples));
        // The drawn radius changes the image: two radii are two textures.
        stream.writeValue(radius);
        const VxTextureStoreToken token = VxTextureStore::getToken(VxTextureFactoryHelper::makeFactoryWithImpl(
            std::make_shared<QVFloatTextureImpl>(stream.getHash(), QVFloatTextureImpl::kRadial, kQvRadialSize,
                                                 kQvRadialSize, std::move(samples), radius, 0.0f)));
        KWMatrix44Tmpl<double> m;
        if (sx != 0.0)
            m(0, 3) = -sx;
        // Only y is offset by half the bounds' height: with a height of 200 and a start at y = 30
        // the shift is 70. The x shift uses the start alone.
        const double ty = bounds.height / 2.0 - sy;
        if (ty != 0.0)
            m(1, 3) = ty;
        // Scales the translation column along with the rest, which keeps the start at the origin.
        // With k = 0.5 and a start at x = 100 the shift becomes −50, and x = 100 gives 50 − 50 =
        // 0.
        if (k != 1.0)
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 4; ++c)
                    m(r, c) *= k;
        vx.addUniformValue(uniform, m);
        vx.addUniformValue(sampler.textureRect, 0.0, 0.0, static_cast<double>(kQvRadialSize),
                           static_cast<double>(kQvRadialSize));
        // Moves the origin, where the start now lies, to the middle of the 1024-pixel image. The
        // rectangle here is in pixels, while the strip's runs from 0 to 1.
        KWMatrix44Tmpl<double> centre;
        centre(0, 3) = 512.0;
        centre(1, 3) = 512.0;
        vx.setTexture(sampler, token, false, centre);
        a.mipmap = true;
        a.gradient = false;
        a.checkTransparency = false;
    }
    a.used = true;
    a.triplanar = false;
    // True only for a linear gradient placed along the extrusion; the radial branch leaves it
    // false.
    a.rotateSideTexture = quarterTurn;
    a.invert = false;
    a.wrapMode = Tintwork::WrapClamp;
    a.placementBasis = gradient.getMapTransformMode().getValueAsInt(kCMTimeZero) == 1 ? 1 : 0;
    // Fetched again after the texture and uniforms were set, then overwritten as a whole with the
    // edited copy.
    VxMaterialSamplerInfo& out = qvSamplerInfo(vx, sampler);
    out.attributes = a;
}

// Binds the noise table for the given amount and takes the placement kind from the layer's own
// transform or the shared one. Throws on a null material.
void Add1DNoiseToMaterial(VxMaterial* material, QVChannelMaterialMapTransform* transform,
                          QVChannelMaterialMapTransform* sharedTransform, float amount, Tintwork::Sampler2D& sampler,
                          Tintwork::Uniform& uniform, const KWMatrix44Tmpl<double>& placement,
                          Tintwork::TextureTransformBasis basis)
{
    if (!material)
        throw KWNullPointerException();
    VxMaterial& vx = *material;
    KWHashWriteStream stream;
    stream.writeValue(static_cast<std::int32_t>(1));
    // The amount is the one input that alters the noise texels, so layers with equal amounts ask
    // for the same key.
    stream.writeValue(amount);
    stream.writeValue("Add1DNoiseToMaterial");
    const VxTextureStoreToken token = VxTextureStore::getToken(VxTextureFactoryHelper::makeFactoryWithImpl(
        std::make_shared<QVFloatTextureImpl>(stream.getHash(), QVFloatTextureImpl::kNoise, kQvNoiseWidth,
                                             kQvNoiseHeight, std::vector<float>(), 0.0, amount)));
    vx.addUniformValue(sampler.textureMatrix, KWMatrix44Tmpl<double>());
    vx.setTexture(sampler, token, false, KWMatrix44Tmpl<double>());
    vx.addUniformValue(sampler.textureRect, 0.0, 0.0, static_cast<double>(kQvNoiseWidth),
                       static_cast<double>(kQvNoiseHeight));
    vx.addUniformValue(uniform, placement);

    QVChannelMaterialMapTransform* placing = transform;
    // A non-zero source value in the layer's transform hands the placement over to the shared one.
    // A null transform is passed on as null, without falling back to the shared one.
    if (transform && qvChildValue(transform, MaterialTextureTransformer::kTransformSourceID, kCMTimeZero, 0.0) != 0.0)
        placing = sharedTransform;
    const int placementValue = MaterialTextureTransformer::placementOf(placing);

    VxMaterialSamplerInfo& info = qvSamplerInfo(vx, sampler);
    SamplerAttributes& a = info.attributes;
    a.used = true;
    // Placement 2 turns triplanar mapping off; 0 keeps it on and also rotates the side texture;
    // other values keep it on without the rotation.
    a.triplanar = placementValue != 2;
    a.rotateSideTexture = placementValue == 0;
    a.invert = false;
    a.wrapMode = Tintwork::WrapRepeat;
    a.placementBasis = basis;
    a.gradient = false;
    a.checkTransparency = false;
}

// Binds a map's image to a sampler, from the render cache when possible and otherwise as an image
// source. It reads the bump fields already in the sampler's attributes, so these must be set
// before the call. When there is nothing to bind it returns early with the sampler marked unused.
void AddTextureToMaterial(QVMaterialLayerBase::LayeredMaterialInfo& info, QVChannelMaterialLayerMap& map,
                          QVChannelMaterialMapTransform* sharedTransform, VxMaterialLayerUniform&,
                          Tintwork::Sampler2D& sampler, Tintwork::Uniform& uniform,
                          const KWMatrix44Tmpl<double>& placement, Tintwork::TextureTransformBasis basis,
                          CheckTrans check)
{
    if (!info.layeredMaterial)
        throw KWNullPointerException();
    VxMaterial& vx = *info.layeredMaterial;
    {
        VxMaterialSamplerInfo& start = qvSamplerInfo(vx, sampler);
        // Cleared first, so that each early return below leaves the sampler unused and not in the
        // state of an earlier binding.
        start.attributes.used = false;
    }

    QVImageNode* node = map.getImage().getImageNode();
    if (!node || !info.renderParams)
        return;
    if (qvImageDependsOnOwner(map, map.getImage().getNode()))
        return;

    auto* ownTransform = dynamic_cast<QVChannelMaterialMapTransform*>(map.getChildWithID(kQvMapTransformID));
    const bool shared =
        ownTransform && qvChildValue(ownTransform, MaterialTextureTransformer::kTransformSourceID, kCMTimeZero, 0.0) != 0.0;

    const CMTime time = info.renderParams->getTime();
    // The copy takes the time of the map's own frame and the media switches below, leaving the
    // caller's parameters unchanged. The invert and wrap values are still read at the render time.
    QVRenderParams params(*info.renderParams);
    params.setTime(map.getFrame(time));
    // A 360 group shows its equirectangular image for the whole binding.
    const Render360GroupAsEquirectSentry equirect(node, params);

    SamplerAttributes a = qvSamplerInfo(vx, sampler).attributes;
    const bool invert = qvChildValue(&map, kQvMapInvertID, time, 0.0) != 0.0;
    KWColorSpaceHandle space;
    if (a.bumpKind == 0) {
        if (!a.invert)
            space = params.getWorkingColorSpace();
    } else if (a.bumpIsHeight) {
        // Height images are read in sRGB. For other bump images the handle stays null, and that
        // null space goes into the key and the source.
        space = KWColorSpaceCache::cgsRGB();
    }

    // Map textures are made from full-resolution media whatever the render
    // asks for (playback reads media at reduced resolution): the texture's
    // size follows only the resolution factor, so one key answers playback
    // and final renders alike, and the node's state is hashed as the texture
    // is made. Frame requests read the override; shapes and text read the
    // media switch itself, so that goes off as well.
    params.setReducedResolutionOverride(true);
    params.setReducedResolutionMedia(false);
    KWHashWriteStream stream;
    QVRenderNode::ObjectList visited;
    // Starts the key from the node's state hash; the values written after it separate textures
    // made differently from the same image.
    stream.setHash(node->getHashForStateRN(stream, params, visited));
    // A positive scale given with the construction info wins; zero or less means it is worked out
    // from the render parameters.
    const float scale =
        info.textureScale > 0.0f ? info.textureScale : QVMaterialLayerBase::calcTextureScale(params);
    stream.writeValue(scale);
    stream.writeValue(invert);
    // The kind keeps the two LEAN maps of one image apart: kinds 2 and 3 give two keys. Maps that
    // are not bumps add nothing here.
    if (a.bumpKind != 0) {
        stream.writeValue(a.bumpKind);
        stream.writeValue(a.bumpIsHeight);
    }
    stream.writeValue(space.getMD5());
    // Thumbnails, drag images and plug-in image requests render apart from
    // the viewer (audio gives no picture there): their textures are their own.
    stream.writeValue(params.getRenderState()._isPreview);
    const KWHash128 key = stream.getHash();

    QVChannelMaterialMapTransform* placing = shared ? sharedTransform : ownTransform;
    const int placementValue = MaterialTextureTransformer::placementOf(placing);
    const int wrap = map.getWrapMode().getValueAsInt(time);

    // A texture the render cache holds under the key for this screen is
    // bound as it is; otherwise the image node's source, which the renderer
    // turns into a texture under the same key.
    KWMatrix44Tmpl<double> textureMatrix;
    std::shared_ptr<RSTexture> cached;
    // Uses the cache only if one already exists, without creating it. The lookup can also fill in
    // the texture matrix.
    if (QVCacheManager* cache = QVCacheManager::existingInstance())
        cached = cache->getTextureForKey(params.getVirtualScreen(), key, &textureMatrix);
    if (cached && !cached->getHandle().isNull()) {
        vx.setTexture(sampler, cached->getHandle(), textureMatrix);
        float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        cached->getTexCoords(rect);
        vx.addUniformValue(sampler.textureRect, static_cast<double>(rect[0]), static_cast<double>(rect[1]),
                           static_cast<double>(rect[2]), static_cast<double>(rect[3]));
        if (info.statistics)
            info.statistics->registerTexture(cached->getHandle());
    } else {
        // Back to the default, because the failed lookup was given this matrix to write to.
        textureMatrix = KWMatrix44Tmpl<double>();
        // The image source call needs a state it may modify, so the constness is cast away; when
        // the caller has none, an empty local state takes its place.
        QVRenderGraphState* graphState = const_cast<QVRenderGraphState*>(info.renderGraphState);
        QVRenderGraphState localState;
        KWPtr<VxImageSource> source = node->makeImageSource(params, graphState ? *graphState : localState, false);
        // Without a source the matrices and attributes below are not written, and the sampler
        // stays unused.
        if (!source)
            return;
        vx.setTexture(sampler, source, space, scale, &key);
    }

    vx.addUniformValue(sampler.textureMatrix, textureMatrix);
    vx.addUniformValue(uniform, placement);

    // Marking the sampler used comes last, once a texture has been bound. Placement values have
    // the same meaning as for noise.
    VxMaterialSamplerInfo& out = qvSamplerInfo(vx, sampler);
    out.attributes.used = true;
    out.attributes.triplanar = placementValue != 2;
    out.attributes.rotateSideTexture = placementValue == 0;
    out.attributes.invert = invert;
    // The clamp keeps a channel value outside 0 to 3 from becoming an undefined wrap mode: 7
    // becomes 3 and −1 becomes 0.
    out.attributes.wrapMode = static_cast<Tintwork::WrapMode>(std::clamp(wrap, 0, 3));
    out.attributes.placementBasis = basis;
    out.attributes.checkTransparency = check != kCheckTransNone;
}

// Sets the bump gain, prepares the attributes of the bump samplers in use, then binds the layer's
// bump image. A null layer, or one without an image map, still gets the gain and the prepared
// attributes. Throws without a layered material.
void AddBumpTextureToMaterial(QVMaterialLayerBase::LayeredMaterialInfo& info, const QVMaterialBumpIF* layer,
                              int layerID, const KWMatrix44Tmpl<double>& placement,
                              Tintwork::TextureTransformBasis basis, CheckTrans, double strength)
{
    if (!info.layeredMaterial)
        throw KWNullPointerException();
    VxLayeredMaterial& material = *info.layeredMaterial;
    VxMaterialLayerUniform& record = *VxMaterialLayerUniform::get(&material, layerID);
    material.addUniformValue(record.bumpMapGain, strength);

    const CMTime time = info.renderParams ? info.renderParams->getTime() : kCMTimeZero;
    auto valueOf = [&](QVChannelBase* channel) {
        auto* c = dynamic_cast<QVChannel*>(channel);
        // Rounds to the nearest integer, so a menu value stored as 1.9999 reads as 2. A missing
        // channel reads as 0.
        return c ? static_cast<int>(std::lround(c->getValueAsDouble(time))) : 0;
    };
    // Multiply scales the bump by the luminance of the texture map; add and
    // replace read the image as bumps, through the two LEAN maps at the best
    // qualities.
    const bool multiply = layer && valueOf(layer->bumpMapOperatorChannel()) == 2;
    // Type 0 means a height image, and a null layer counts as one too.
    const bool height = !layer || valueOf(layer->bumpMapTypePopupChannel()) == 0;
    const int quality = info.renderParams ? static_cast<int>(info.renderParams->getRenderQuality()) : 0;
    const bool lean = quality == 6 || quality == 7;
    // Has to run before AddTextureToMaterial, which takes the colour space and part of the cache
    // key from the kind and height set here.
    auto prepare = [&](Tintwork::Sampler2D& sampler, std::int32_t kind) {
        SamplerAttributes& a = qvSamplerInfo(material, sampler).attributes;
        a.bumpKind = kind;
        a.bumpIsHeight = height;
        a.placementBasis = basis;
        a.gradient = false;
    };
    if (!multiply) {
        if (lean) {
            prepare(record.bumpMapLean1, 2);
            prepare(record.bumpMapLean2, 3);
        } else {
            prepare(record.bumpMap, 1);
        }
    }
    QVChannelMaterialLayerMap* map = layer ? layer->bumpMapImageChannel() : nullptr;
    if (!map)
        return;
    auto* shared = dynamic_cast<QVChannelMaterialMapTransform*>(layer->sharedTransformChannel());
    if (multiply) {
        AddTextureToMaterial(info, *map, shared, record, record.textureMap, record.textureMapMatrix, placement, basis,
                             kCheckTransNone);
    } else if (lean) {
        // The same image is bound twice. Both maps share one placement uniform, and their prepared
        // kinds, 2 and 3, give them separate textures.
        AddTextureToMaterial(info, *map, shared, record, record.bumpMapLean1, record.bumpMapMatrix, placement, basis,
                             kCheckTransNone);
        AddTextureToMaterial(info, *map, shared, record, record.bumpMapLean2, record.bumpMapMatrix, placement, basis,
                             kCheckTransNone);
    } else {
        AddTextureToMaterial(info, *map, shared, record, record.bumpMap, record.bumpMapMatrix, placement, basis,
                             kCheckTransNone);
    }
}

// Index 0 is the bottom of the stack. The new layer goes under the topmost run of bump-affected
// layers that share a source. With layers 2 and 3 affected and from one source, and layer 4
// unaffected, top is 3, the scan stops at 1 and the layer is inserted at 2.
void QVInsertLayerBelowGroupAffectedByBump(VxLayeredMaterial& material, const KWPtr<VxMaterialLayer>& layer)
{
    const auto& layers = material.getLayers();
    int top = static_cast<int>(layers.size()) - 1;
    while (top >= 0 && !(layers[static_cast<std::size_t>(top)] && layers[static_cast<std::size_t>(top)]->affectedByBump))
        --top;
    // With no bump-affected layer there is no group to go beneath, so the new layer becomes the
    // bottom one.
    if (top < 0) {
        material.insertLayer(0, layer);
        return;
    }
    const std::intptr_t source = layers[static_cast<std::size_t>(top)]->getSourceID();
    int i = top - 1;
    // Stops at the first null, unaffected or differently sourced layer, so a neighbouring group
    // from another source stays below the new layer. If the run reaches the bottom, i ends at −1
    // and the insertion index is 0.
    while (i >= 0 && layers[static_cast<std::size_t>(i)] && layers[static_cast<std::size_t>(i)]->affectedByBump &&
           layers[static_cast<std::size_t>(i)]->getSourceID() == source)
        --i;
    material.insertLayer(i + 1, layer);
}
