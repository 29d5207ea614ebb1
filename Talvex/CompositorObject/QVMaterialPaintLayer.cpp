/*
 * Turns the paint channels of a material layer into render layers for smooth latex, textured
 * latex, watercolour and car paint. Car paint is built here from presets as three coats, or as a
 * single Fresnel role for type 9; the other kinds run through the compound layer, with overrides
 * here that supply descriptions, colours, gains and uniforms. Small shared kind objects answer
 * which channels the inspector shows. Channels are looked up by ID on use, so a missing one falls
 * back to a fixed value or is skipped. Stored values are repaired after loading, because getLayer
 * throws for an unknown kind.
 */
#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>

#include <Talvex/Application/Factories/QVMaterialPaintLayer_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelGradientWithTransform.h>
#include <Talvex/CompositorObject/QVMaterialDescriptions.h>
#include <Talvex/CompositorObject/QVMaterialLayerAppend.h>
#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayerSequenceFolder.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/AbsorbLayer.h>
#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxTextureFactory.h>

#include <kernwell/KWColorHSB.h>
#include <kernwell/KWColorLuminance.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix33Tmpl.h>
#include <kernwell/KWSerializerReadStream.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The flag that repairStoredValues clears on the stroke map gain after loading.
constexpr std::uint64_t kPaintHiddenFlag = 0x2;

/// The colour space the library's average colours and the car paint's hue,
/// saturation and brightness are given in: sRGB (identifier 3 of the cache).
KWColorSpaceHandle paintDescriptionSpace()
{
    return KWColorSpaceCache::getColorSpaceByID(3);
}

// Falls back to sRGB when there are no render parameters or they carry no working space, so that
// the colour conversions below still have a target.
KWColorSpaceHandle paintWorkingSpace(const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    if (info.renderParams && info.renderParams->getWorkingColorSpace())
        return info.renderParams->getWorkingColorSpace();
    return KWColorSpaceCache::sRGB();
}

// Without render parameters the channels are read at time zero.
CMTime paintTime(const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    return info.renderParams ? info.renderParams->getTime() : kCMTimeZero;
}

// The build steps get the material through this check, so a missing one ends in an exception
// rather than a null dereference.
VxLayeredMaterial& paintMaterial(const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    if (!info.layeredMaterial)
        throw KWNullPointerException();
    return *info.layeredMaterial;
}

/// A colour's components in another space.
void paintComponents(const KWColor& color, const KWColorSpaceHandle& space, float out[4])
{
    // Starts from the raw components and converts only when both spaces are known. If either is
    // missing, the components come out unchanged.
    float r = color.getRed(), g = color.getGreen(), b = color.getBlue(), a = color.getAlpha();
    if (color.getColorSpace() && space)
        color.getRGBA(space, r, g, b, a);
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

// Looks the uniforms up by material and layer together, so a layer must belong to the material
// before this is called. Throws when there are none.
const VxMaterialLayerUniform& paintUniforms(VxLayeredMaterial& material, const KWPtr<VxMaterialLayer>& layer)
{
    const VxMaterialLayerUniform* u = VxMaterialLayerUniform::get(&material, layer);
    if (!u)
        throw KWNullPointerException();
    return *u;
}

// A NaN gives `lo`, because std::max keeps its first argument when the comparison is false. With
// the range -1 to 1, 1.7 becomes 1.
double paintClamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

} // namespace

// --- The kind objects ------------------------------------------------------------------------------

QVPaintLayer::~QVPaintLayer() = default;
bool QVPaintLayer::usesTexture() const { return true; }
bool QVPaintLayer::usesColorType() const { return true; }
bool QVPaintLayer::usesSurfaceType() const { return false; }
bool QVPaintLayer::usesTextureDepth() const { return false; }

// Asks the uses... methods virtually, so a kind can change what is shown by overriding one small
// answer. Unlisted IDs are hidden; the gradient is among them, and layerUIParameterChanged shows
// it afterwards where it applies.
bool QVPaintLayer::shouldShowChannel(std::uint32_t id, const QVMaterialPaintLayer&) const
{
    switch (id) {
    case QVMaterialPaintLayer::kColorID:
    case QVMaterialPaintLayer::kAlphaID:
    case QVMaterialPaintLayer::kGlossinessID:
        return true;
    case QVMaterialPaintLayer::kStrokeMapGainID:
        return usesTextureDepth();
    case QVMaterialPaintLayer::kColorTypeID:
        return usesColorType();
    case QVMaterialPaintLayer::kSurfaceTypeID:
        return usesSurfaceType();
    case QVMaterialCompoundLayer::kMapTransformID:
        return usesTexture();
    default:
        return false;
    }
}

// Hands the work back to the paint layer, which builds the kinds other than car paint itself. The
// paint layer calls the kind object for car paint, so QVCarPaintLayer must override this method,
// or the two would call each other without end.
void QVPaintLayer::appendLayersToLayeredMaterial(const QVMaterialPaintLayer& layer,
                                                 QVMaterialLayerBase::LayeredMaterialInfo& info) const
{
    layer.appendLayersToLayeredMaterial(info);
}

bool QVLatexPaintSmooth::usesTexture() const { return false; }
bool QVLatexPaintSmooth::usesSurfaceType() const { return false; }

bool QVLatexPaintTextured::usesTexture() const { return true; }
bool QVLatexPaintTextured::usesSurfaceType() const { return true; }
bool QVLatexPaintTextured::usesTextureDepth() const { return true; }

bool QVWatercolorPaintLayer::shouldShowChannel(std::uint32_t id, const QVMaterialPaintLayer& layer) const
{
    // Watercolour offers no choice between colour and gradient; layerUIParameterChanged leaves the
    // gradient out for this kind as well.
    if (id == QVMaterialPaintLayer::kColorTypeID)
        return false;
    return QVPaintLayer::shouldShowChannel(id, layer);
}

bool QVCarPaintLayer::usesTexture() const { return false; }
bool QVCarPaintLayer::usesColorType() const { return false; }

bool QVCarPaintLayer::shouldShowChannel(std::uint32_t id, const QVMaterialPaintLayer& layer) const
{
    const std::int32_t t = layer.getCarPaintType();
    switch (id) {
    case QVMaterialPaintLayer::kAlphaID:
    case QVMaterialPaintLayer::kGlossinessID:
        // Type 9 is the Fresnel mode, which has its own six channels below. Alpha and glossiness
        // feed the presets, so they show for the other types.
        return t != 9;
    case QVMaterialPaintLayer::kCarPaintTypeID:
        return true;
    case QVMaterialPaintLayer::kFresnelDiffuseID:
    case QVMaterialPaintLayer::kFresnelSpecularID:
    case QVMaterialPaintLayer::kFresnelShininessID:
    case QVMaterialPaintLayer::kFresnelFaceID:
    case QVMaterialPaintLayer::kFresnelEdgeID:
    case QVMaterialPaintLayer::kFresnelExponentID:
        return t == 9;
    case QVMaterialPaintLayer::kColor2ID:
        // These are the types whose preset reads the second colour. The same list stands in
        // appendLayersToLayeredMaterial, and the two must stay in step.
        return t == 3 || t == 5 || t == 6 || t == 7;
    case QVMaterialPaintLayer::kStrokeMapGainID:
    case QVMaterialCompoundLayer::kMapTransformID:
        return false;
    // The first colour is shown for every type this way, and the colour type is hidden because
    // usesColorType is false here.
    default:
        return QVPaintLayer::shouldShowChannel(id, layer);
    }
}

// Bends glossiness `g` around the pivot `d`: 0 gives 0, 0.5 gives `d` and 1 gives 1. With d =
// 0.79, g = 0.25 gives 2 * 0.25 * 0.79 = 0.395, and g = 0.75 gives 1 - 2 * 0.25 * 0.21 = 0.895.
// Both halves meet at `d`, so the slider has no jump in the middle.
double QVCarPaintLayer::shininess(double g, double d)
{
    if (g < 0.5)
        return 2.0 * g * d;
    if (g > 0.5)
        return 1.0 - 2.0 * (1.0 - g) * (1.0 - d);
    return d;
}

// Describes three coats: a diffuse base, a middle Fresnel coat and a clear Fresnel coat. The
// initialiser goes by position, so its values must follow the field order of Preset. h2, s2 and b2
// matter only for types 3, 5, 6 and 7; the caller passes zeros for the rest.
QVCarPaintLayer::Preset QVCarPaintLayer::preset(std::int32_t type, float h, float s, float b, float h2, float s2,
                                                float b2)
{
    // The default parameters, the starting values of every preset.
    Preset p{h, s, b, h, s, b, 0.78, 1.0, 14.98, 0.1728, 5.0, 0.6475, 0.99, 0.11560000000000001, 5.0,
             0.08888889f, 0.03f};
    // Each case sets only what differs from the starting values, and a type without a case keeps
    // them all.
    switch (type) {
    // The base is made darker and the middle coat lighter than the paint colour. A brightness of
    // 0.8 gives 0.67 for the base and 0.93 for the middle coat.
    case 0: // Metal
        p.baseH = h + 0.01111111f;
        p.baseS = s - 0.034999996f;
        p.baseB = b - 0.13f;
        p.midH = h - 0.01111111f;
        p.midS = s + 0.034999996f;
        p.midB = b + 0.13f;
        p.glossPivot = 0.79;
        p.midDiffuse = 0.47100000000000003;
        p.midExponent = 2.0;
        p.clearSpecular = 0.2798;
        break;
    // The middle coat has a fixed pale colour whatever the paint colour is. With clearSpecular at
    // 0, the clear coat adds no highlight.
    case 1: // Velvet
        p.midH = 0.08888889f;
        p.midS = 0.03f;
        p.midB = 1.0f;
        p.glossPivot = 0.9;
        p.midDiffuse = 0.4204;
        p.midSpecular = 0.1301;
        p.midFace = 0.11560000000000001;
        p.midExponent = 5.81;
        p.clearSpecular = 0.0;
        break;
    case 2: // Tinted
        p.midH = h - 0.041666687f;
        p.midS = s - 0.65f;
        p.midB = b + 0.09100002f;
        p.midFace = 0.1149;
        p.clearShininess = 0.97;
        break;
    case 3: // Pearl
        p.midH = h2;
        p.midS = s2;
        p.midB = b2;
        p.midFace = 0.1149;
        p.clearShininess = 0.97;
        break;
    // The base brightness is fixed at 0.118, so the brightness of the paint colour shows through
    // the middle coat alone.
    case 4: // Dark
        p.baseH = h - 0.049999952f;
        p.baseS = s + 0.23f;
        p.baseB = 0.118f;
        p.midH = h + 0.049999952f;
        p.midS = s - 0.23f;
        p.glossPivot = 0.85;
        p.midDiffuse = 0.2234;
        p.midFace = 0.1821;
        p.clearSpecular = 0.28;
        break;
    case 5: // Vivid
        p.midH = h2;
        p.midS = s2;
        p.midB = b2;
        p.glossPivot = 0.79;
        p.midDiffuse = 0.47100000000000003;
        p.midExponent = 2.0;
        p.clearSpecular = 0.2798;
        p.clearShininess = 0.95;
        break;
    case 6: // Wild
        p.midH = h2;
        p.midS = s2;
        p.midB = b2;
        p.glossPivot = 0.6279999999999999;
        p.midDiffuse = 0.7628;
        p.midFace = 0.5;
        p.midExponent = 2.1;
        p.clearSpecular = 2.93;
        p.clearShininess = 0.951;
        p.clearFace = 0.1775;
        p.clearExponent = 2.0;
        break;
    // The one preset that changes the hue and saturation of the clear coat.
    case 7: // Electric
        p.midH = h2;
        p.midS = s2;
        p.midB = b2;
        p.glossPivot = 0.79;
        p.midDiffuse = 0.49;
        p.midExponent = 0.76;
        p.clearSpecular = 5.0347;
        p.clearShininess = 0.92;
        p.clearH = 0.31111112f;
        p.clearS = 0.3f;
        break;
    // The base is black; the paint colour appears only in the middle coat, which keeps the
    // starting hue, saturation and brightness.
    case 8: // Ghost
        p.baseH = 0.0f;
        p.baseS = 0.0f;
        p.baseB = 0.0f;
        p.midFace = 0.018000000000000002;
        p.midExponent = 1.56;
        p.clearShininess = 0.97;
        break;
    default:
        break;
    }
    return p;
}

void QVCarPaintLayer::appendLayersToLayeredMaterial(const QVMaterialPaintLayer& layer,
                                                    QVMaterialLayerBase::LayeredMaterialInfo& info) const
{
    VxLayeredMaterial& material = paintMaterial(info);
    const CMTime time = paintTime(info);
    const std::int32_t t = layer.getCarPaintType();
    // Taken before this method appends anything, so that it tells about the layers already there.
    // Asked later, the paint's own coats would count too. All three coats share the one answer.
    const bool opaqueOnly = material.getLayers().size() > 1;
    const double alpha = layer.getAlpha(time);
    const double g = layer.getGlossiness(time);

    // The presets add their offsets to sRGB hue, saturation and brightness, so the colour is
    // converted to that space first.
    auto hsb = [](const KWColor& c, float& h, float& s, float& b) {
        float v[4];
        paintComponents(c, paintDescriptionSpace(), v);
        KWRGBToHSB(v[0], v[1], v[2], h, s, b);
    };
    float h = 0, s = 0, b = 0, h2 = 0, s2 = 0, b2 = 0;
    hsb(layer.getColor(info), h, s, b);
    // For the other types the second colour stays at zero, which their presets do not read.
    if (t == 3 || t == 5 || t == 6 || t == 7)
        hsb(layer.getColor2(info), h2, s2, b2);
    const Preset p = preset(t, h, s, b, h2, s2, b2);
    // Glossiness reaches the middle coat only; the clear coat takes its shininess from the preset.
    // For type 0, whose pivot is 0.79, the default glossiness of 0.5 gives exactly 0.79.
    const double S = shininess(g, p.glossPivot);

    // The way back: hue, saturation and brightness become sRGB components, which are then
    // converted to the working space the uniforms are given in.
    auto coat = [&](float H, float Sa, float B, double out[4]) {
        float r = 0, gr = 0, bl = 0;
        KWHSBToRGB(H, Sa, B, r, gr, bl);
        float v[4];
        paintComponents(KWColor(r, gr, bl, 1.0f, paintDescriptionSpace()), paintWorkingSpace(info), v);
        for (int i = 0; i < 4; ++i)
            out[i] = v[i];
    };
    // All the coats carry the address of this kind object. getLayer keeps its kinds for the life
    // of the process, so the number stays the same from one build to the next.
    const std::intptr_t source = reinterpret_cast<std::intptr_t>(this);

    KWPtr<DiffuseMaterialLayer> base(new DiffuseMaterialLayer(source));
    base->setBlendMode(static_cast<std::int32_t>(DiffuseMaterialLayer::ColorOperator::OverDiffuseColor));
    // Appended before its uniforms are set, because paintUniforms needs the layer in the material.
    material.appendLayer(base);
    base->onlyWhereOpaque = opaqueOnly;
    {
        const VxMaterialLayerUniform& u = paintUniforms(material, base);
        double c[4];
        coat(p.baseH, p.baseS, p.baseB, c);
        material.addUniformValue(u.occlusion, 1.0);
        material.addUniformValue(u.color, c[0], c[1], c[2], c[3]);
        material.addUniformValue(u.diffuseIntensity, 1.0);
        material.addUniformValue(u.envIntensity, 1.0);
        material.addUniformValue(u.diffuseAlpha, alpha);
    }
    // Appends one Fresnel coat. The environment values repeat the specular ones, so reflections
    // follow the highlights. The edge value is fixed at 1, which leaves the face value and the
    // exponent to shape the falloff. Alpha goes to every coat, as it does to the base, so the
    // paint fades as a whole.
    auto fresnel = [&](const double c[4], double diffuse, double specular, double shine, double face,
                       double exponent) {
        KWPtr<FresnelLayer> coatLayer(new FresnelLayer(source));
        material.appendLayer(coatLayer);
        coatLayer->onlyWhereOpaque = opaqueOnly;
        const VxMaterialLayerUniform& u = paintUniforms(material, coatLayer);
        material.addUniformValue(u.color, c[0], c[1], c[2], c[3]);
        material.addUniformValue(u.diffuseIntensity, diffuse);
        material.addUniformValue(u.specularIntensity, specular);
        material.addUniformValue(u.shininess, shine);
        material.addUniformValue(u.faceForeground, face);
        material.addUniformValue(u.edgeForeground, 1.0);
        material.addUniformValue(u.fresnelExponent, exponent);
        material.addUniformValue(u.envIntensity, specular);
        material.addUniformValue(u.envShininess, shine);
        material.addUniformValue(u.diffuseAlpha, alpha);
    };
    double mid[4], clear[4];
    coat(p.midH, p.midS, p.midB, mid);
    // The clear coat's colour has full brightness whatever the paint is, and only its hue and
    // saturation come from the preset.
    coat(p.clearH, p.clearS, 1.0f, clear);
    // Order matters: the middle coat goes over the base and the clear coat comes last. The clear
    // coat gets no diffuse part, so it adds only highlights and reflections.
    fresnel(mid, p.midDiffuse, p.midSpecular, S, p.midFace, p.midExponent);
    fresnel(clear, 0.0, p.clearSpecular, p.clearShininess, p.clearFace, p.clearExponent);
}

// --- The paint layer -----------------------------------------------------------------------------------

rt::PropertyList QVGetPaintTextureStyles()
{
    // The descriptions are ordered by paint kind, and the textured styles hang on entry 1. A list
    // with fewer than two entries gives an empty result, which callers catch with isArray.
    const rt::PropertyList all = QVGetPaintLayerDescriptions();
    if (!all.isArray() || all.array().size() < 2)
        return {};
    return all.array()[1].valueForKey("surface texture styles");
}

rt::PropertyList QVGetPaintSmoothStyles()
{
    const rt::PropertyList all = QVGetPaintLayerDescriptions();
    if (!all.isArray() || all.array().empty())
        return {};
    return all.array()[0].valueForKey("surface smooth styles");
}

// The name passed in is not used; the layer takes its localised standard name. The channels must
// exist before initPaint, which looks them up by ID.
QVMaterialPaintLayer::QVMaterialPaintLayer(QVFactory* factory, const KWString&, std::uint32_t id)
    : QVMaterialCompoundLayer(factory, QVLocalizedString("Material Paint Layer"), id)
{
    makePaintChannels(true);
    initPaint();
}

QVMaterialPaintLayer::QVMaterialPaintLayer(QVFactory* factory, const KWString&, QVChannelFolder* parent,
                                           std::uint32_t id, std::uint64_t flags)
    : QVMaterialCompoundLayer(factory, QVLocalizedString("Material Paint Layer"), id)
{
    if (flags)
        setFlag(flags);
    makePaintChannels(false);
    initPaint();
    // The layer joins its parent last, when its channels and their ranges are complete.
    if (parent)
        parent->push_back(this);
}

QVMaterialPaintLayer::QVMaterialPaintLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                           std::uint64_t flags)
    : QVMaterialPaintLayer(QVMaterialPaintLayer_Factory::getInstance(), name, parent, id, flags)
{
}

// Makes no channels and skips initPaint: the copy relies on the compound layer's copy for them,
// and a second set would share the same IDs.
QVMaterialPaintLayer::QVMaterialPaintLayer(const QVMaterialPaintLayer& other, QVChannelFolder* parent)
    : QVMaterialCompoundLayer(other, parent)
{
}

QVMaterialPaintLayer::~QVMaterialPaintLayer()
{
    // Repeats because there may be several children with this ID. The loop ends only because
    // deleteDescendant takes the child out of the folder.
    while (QVChannelBase* owned = getChildWithID(kOwnedChildID))
        deleteDescendant(owned);
}

QVChannelBase* QVMaterialPaintLayer::clone() const
{
    return new QVMaterialPaintLayer(*this, nullptr);
}

// Passing `this` as the parent puts each channel into the folder, so most of the new pointers need
// not be kept. The order of creation is the order of the children. `factoryForm` changes nothing
// but the name key of the surface type channel.
void QVMaterialPaintLayer::makePaintChannels(bool factoryForm)
{
    new QVChannelEnum(1, QVLocalizedString("Material Paint Selection Enum"),
                      QVLocalizedString("Material Layer Type"), this, kLayerTypeID, 0);
    new QVChannelEnum(0, QVLocalizedString("Material Layer Subselection Enum"),
                      QVLocalizedString("Material Layer Subselection"), this, kSubTypeID, 0);
    // Called here so that the compound layer's channels come after the two type pop-ups and before
    // the paint's own channels.
    makeCompoundChannels();
    new QVChannelEnum(0, QVLocalizedString("Material Paint Car Paint Type Enum"),
                      QVLocalizedString("Material Paint Car Paint Type"), this, kCarPaintTypeID, 0);
    new QVChannelEnum(0, QVLocalizedString("Material Paint Color Type Enum"),
                      QVLocalizedString("Material Paint Color Type"), this, kColorTypeID, 0);
    auto* color = new QVChannelColorNoAlpha(QVLocalizedString("Material Paint Color"), this, kColorID, 0);
    // This colour and the second one below are repeated as fallbacks in getColor, getColor2 and
    // setupTextureColorAdjustment. A change here needs the same change there.
    color->setColor(kCMTimeZero, KWColor(0.6f, 0.7f, 0.8f, 1.0f, KWColorSpaceCache::sRGB()));
    auto* color2 = new QVChannelColorNoAlpha(QVLocalizedString("Material Paint Color 2"), this, kColor2ID, 0);
    color2->setColor(kCMTimeZero, KWColor(0.6f, 0.8f, 0.7f, 1.0f, KWColorSpaceCache::sRGB()));
    new QVChannelGradientWithTransform(QVLocalizedString("Material Paint Gradient Color"), this, kGradientID, 0);
    new QVChannelPercent(0.5, QVLocalizedString("Material Paint Glossiness"), this, kGlossinessID, 0);
    new QVChannelEnum(1, QVLocalizedString("Material Paint Surface Type Enum"),
                      QVLocalizedString(factoryForm ? "Material Paint Surface Type" : "Material Paint Surface Types"),
                      this, kSurfaceTypeID, 0);
    new QVChannelPercent(QVLocalizedString("Material Paint Stroke Map Gain"), this, kStrokeMapGainID, 0);
    new QVChannelPercent(1.0, QVLocalizedString("Material Paint Alpha"), this, kAlphaID, 0);
    auto* diffuse =
        new QVChannelPercent(1.0, QVLocalizedString("Material Fresnel Diffuse Brightness"), this, kFresnelDiffuseID, 0);
    auto* specular = new QVChannelPercent(1.0, QVLocalizedString("Material Fresnel Specular Brightness"), this,
                                          kFresnelSpecularID, 0);
    new QVChannelPercent(0.5, QVLocalizedString("Material Fresnel Shininess"), this, kFresnelShininessID, 0);
    new QVChannelPercent(0.2, QVLocalizedString("Material Fresnel Face Opacity"), this, kFresnelFaceID, 0);
    new QVChannelPercent(0.9, QVLocalizedString("Material Fresnel Edge Opacity"), this, kFresnelEdgeID, 0);
    new QVChannelDouble(5, QVLocalizedString("Material Fresnel Fresnel Exponent"), this, kFresnelExponentID, 0);
    diffuse->setMax(1000000.0);
    specular->setMax(1000000.0);
}

KWString QVMaterialPaintLayer::getLayerTypes() const
{
    // The same key supplies the items of the layer type pop-up in makePaintChannels, so the two
    // lists agree.
    return QVLocalizedString("Material Paint Selection Enum");
}

// Sets ranges, defaults and pop-up contents on channels that already exist. Each lookup is tested,
// so a missing channel loses its set-up without stopping the rest.
void QVMaterialPaintLayer::initPaint()
{
    // The layer's base set-up first: its pop-ups, defaults and inspector
    // controllers, as every layer kind has them.
    initBase();
    auto* exponent = dynamic_cast<QVChannel*>(getChildWithID(kFresnelExponentID));
    auto* gain = dynamic_cast<QVChannel*>(getChildWithID(kStrokeMapGainID));
    if (exponent)
        exponent->setMin(0.0);
    if (gain) {
        // The gain may be negative: getBumpGain keeps the sign, while the colour mix and the
        // specular levels use its absolute value limited to 1.
        gain->setMax(1000000.0);
        gain->setMin(-1000000.0);
    }
    // The surface items, from the texture styles that have a "ui name".
    if (auto* surface = dynamic_cast<QVChannelEnum*>(getChildWithID(kSurfaceTypeID))) {
        std::string items;
        const rt::PropertyList styles = QVGetPaintTextureStyles();
        if (styles.isArray())
            for (const rt::PropertyList& style : styles.array())
                if (QVDescriptionHas(style, "ui name"))
                    items += QVLocalizedString(KWString(QVDescriptionString(style, "ui name"))).toUTF8() + ";";
        // Each name was added with a semicolon, so \"A;B;\" loses its last character to become
        // \"A;B\". Without any named style, the strings given at construction stay.
        if (!items.empty()) {
            items.pop_back();
            surface->setStrings(KWString(items));
        }
    }
    setTexturedSubtypeTags();
    for (std::uint32_t id : {kFresnelDiffuseID, kFresnelSpecularID})
        if (auto* c = dynamic_cast<QVChannel*>(getChildWithID(id)))
            c->setMax(1000000.0);
    if (auto* shininess = dynamic_cast<QVChannel*>(getChildWithID(kFresnelShininessID))) {
        shininess->setDefaultValue(0.5);
        shininess->setMax(1.0);
        shininess->setSliderMax(1.0);
    }
    if (exponent)
        exponent->setSliderMax(10.0);
    // Matches the value the channel is made with and the fallback in getPaintType, so a paint
    // starts as textured latex.
    if (QVChannelEnum* type = getLayerTypeChannel())
        type->setDefaultValue(1.0);
    if (auto* surface = dynamic_cast<QVChannelEnum*>(getChildWithID(kSurfaceTypeID)))
        surface->setImages(KWString("Combed;Cracked;Eggshell;Knockdown;Latex;Orange_Peel;Oil;Sand_Plaster;Scraped;"
                                    "Stucco;Thick_plaster;Venetian_Plaster"));
    if (auto* car = dynamic_cast<QVChannelEnum*>(getChildWithID(kCarPaintTypeID))) {
        car->setImages(KWString("Metal;Velvet;Tinted;Pearl;Dark;Vivid;Wild;Electric;Ghost"));
        // Tags, not positions, are the numbers the code tests. They part at the end: the tenth
        // item has tag 10 and the eleventh has tag 9, the Fresnel mode. Sorting this list would
        // tie that mode to the wrong item.
        car->setTags(std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9});
    }
}

void QVMaterialPaintLayer::setTexturedSubtypeTags()
{
    setTexturedSubtypeTags(QVGetPaintTextureStyles());
}

void QVMaterialPaintLayer::setTexturedSubtypeTags(const rt::PropertyList& styles)
{
    auto* surface = dynamic_cast<QVChannelEnum*>(getChildWithID(kSurfaceTypeID));
    if (!surface || !styles.isArray())
        return;
    // Collected first and set at the end, so that it is all or nothing: one style without a tag
    // returns early and leaves the present tags as they were.
    std::vector<std::int32_t> tags;
    for (const rt::PropertyList& style : styles.array()) {
        if (!QVDescriptionHas(style, "tag"))
            return;
        tags.push_back(QVDescriptionInt(style, "tag", 0));
    }
    if (!tags.empty())
        surface->setTags(tags);
}

// Gives the fallback when the child is missing or is not a value channel, so readers need no null
// test. The fallbacks used in this class repeat the channels' starting values.
double QVMaterialPaintLayer::valueAt(std::uint32_t id, const CMTime& time, double fallback) const
{
    auto* c = dynamic_cast<const QVChannel*>(getChildWithID(id));
    return c ? c->getValueAsDouble(time) : fallback;
}

std::int32_t QVMaterialPaintLayer::getPaintType() const
{
    // Read at time zero, so the kind does not change during an animation. Rounding matters because
    // the channel gives a double: 1.9999 must become 2, where a plain cast would give 1.
    return static_cast<std::int32_t>(std::llround(valueAt(kLayerTypeID, kCMTimeZero, 1.0)));
}

void QVMaterialPaintLayer::setPaintType(std::int32_t kind)
{
    if (QVChannelEnum* type = getLayerTypeChannel())
        type->setValue(kCMTimeZero, static_cast<double>(kind));
}

// The position in the array is the paint kind number, so the order must match the values of the
// layer type channel. The objects are shared by all paint layers, hence the const pointers.
const QVPaintLayer* QVMaterialPaintLayer::getLayer(std::int32_t kind)
{
    // Made once, on first use, and kept for the life of the process.
    static const std::array<const QVPaintLayer*, 4> kinds = {new QVLatexPaintSmooth, new QVLatexPaintTextured,
                                                             new QVWatercolorPaintLayer, new QVCarPaintLayer};
    // Throws rather than reading outside the array. The inspector code clamps the kind before it
    // calls, and loading replaces kinds above 3.
    if (kind < 0 || kind > 3)
        throw KWBadIndexException(KWString("paint kind out of range"));
    return kinds[static_cast<std::size_t>(kind)];
}

std::int32_t QVMaterialPaintLayer::getCarPaintType() const
{
    return static_cast<std::int32_t>(std::llround(valueAt(kCarPaintTypeID, kCMTimeZero, 0.0)));
}
std::int32_t QVMaterialPaintLayer::getColorType() const
{
    return static_cast<std::int32_t>(std::llround(valueAt(kColorTypeID, kCMTimeZero, 0.0)));
}
std::int32_t QVMaterialPaintLayer::getSurfaceType() const
{
    return static_cast<std::int32_t>(std::llround(valueAt(kSurfaceTypeID, kCMTimeZero, 1.0)));
}
double QVMaterialPaintLayer::getAlpha(const CMTime& time) const { return valueAt(kAlphaID, time, 1.0); }
double QVMaterialPaintLayer::getGlossiness(const CMTime& time) const { return valueAt(kGlossinessID, time, 0.5); }
double QVMaterialPaintLayer::getStrokeMapGain(const CMTime& time) const
{
    return valueAt(kStrokeMapGainID, time, 0.0);
}

rt::PropertyList QVMaterialPaintLayer::getPaintSurfaceTextureDescription() const
{
    const rt::PropertyList styles = QVGetPaintTextureStyles();
    if (!styles.isArray())
        return {};
    const std::int64_t v = getSurfaceType();
    // Matches the stored surface type against the tags, not the list positions, so styles can be
    // reordered without changing saved paints. The first match wins, and a style without a tag
    // counts as 0.
    for (const rt::PropertyList& style : styles.array())
        if (QVDescriptionInt(style, "tag", 0) == v)
            return style;
    return {};
}

rt::PropertyList QVMaterialPaintLayer::getCurrentLayers(const CMTime&) const
{
    // Picks the part list by kind: smooth latex takes the first smooth style, textured latex the
    // style of its surface type, and any other kind the entry with its own number.
    const std::int32_t kind = getPaintType();
    if (kind == kSmoothLatex) {
        const rt::PropertyList smooth = QVGetPaintSmoothStyles();
        if (!smooth.isArray() || smooth.array().empty())
            return {};
        return smooth.array()[0].valueForKey("layers");
    }
    if (kind == kTexturedLatex)
        return getPaintSurfaceTextureDescription().valueForKey("layers");
    const rt::PropertyList all = QVGetPaintLayerDescriptions();
    // The sign is tested before the cast, since -1 as std::size_t would be a huge number. A kind
    // outside the list gives an empty result.
    if (!all.isArray() || kind < 0 || static_cast<std::size_t>(kind) >= all.array().size())
        return {};
    return all.array()[static_cast<std::size_t>(kind)].valueForKey("layers");
}

KWColor QVMaterialPaintLayer::getColor(const LayeredMaterialInfo& info) const
{
    KWColor c(0.6f, 0.7f, 0.8f, 1.0f, KWColorSpaceCache::sRGB());
    if (auto* channel = dynamic_cast<const QVChannelColorNoAlpha*>(getChildWithID(kColorID)))
        c = channel->getColor(paintTime(info));
    // The glyph's sequence colour changes the paint colour; no channel is
    // written from the render thread.
    return QVMaterialSequenceGlyphColor(c, getSequenceColorChannel(), info);
}

KWColor QVMaterialPaintLayer::getColor2(const LayeredMaterialInfo& info) const
{
    // Unlike getColor, this does not apply the glyph's sequence colour; only the first colour
    // varies from glyph to glyph.
    if (auto* channel = dynamic_cast<const QVChannelColorNoAlpha*>(getChildWithID(kColor2ID)))
        return channel->getColor(paintTime(info));
    return KWColor(0.6f, 0.8f, 0.7f, 1.0f, KWColorSpaceCache::sRGB());
}

QVChannelBase* QVMaterialPaintLayer::getColorChannelForHUD() const
{
    // Null whenever the colour type is not the plain colour, as there is then no single colour to
    // offer.
    return getColorType() == 0 ? getChildWithID(kColorID) : nullptr;
}

bool QVMaterialPaintLayer::anyGradientChannels() const
{
    return getColorType() == 1;
}

void QVMaterialPaintLayer::getGradientChannels(std::vector<QVChannelBase*>& list) const
{
    // Adds to the list without clearing it, so one list can be passed from layer to layer.
    if (QVChannelBase* gradient = getChildWithID(kGradientID))
        list.push_back(gradient);
}

QVMaterialLayerSequenceFolder* QVMaterialPaintLayer::makeMaterialLayerSequenceChannelFolder() const
{
    // The new folder takes the layer's name and ID and has no parent, so the caller has to place
    // it or delete it.
    return new QVMaterialPaintLayerSequenceFolder(getName(), nullptr, getID(), 0);
}

const QVChannelBase* QVMaterialPaintLayer::getSequenceColorChannel() const
{
    // A dynamic_cast of null is null, so this covers both a layer without a sequence folder and
    // one whose folder is of another kind.
    auto* folder = dynamic_cast<QVMaterialPaintLayerSequenceFolder*>(getSequenceChannels());
    return folder ? &folder->colorChannel() : nullptr;
}

const QVChannelBase* QVMaterialPaintLayer::getSequenceOpacityChannel() const
{
    auto* folder = dynamic_cast<QVMaterialPaintLayerSequenceFolder*>(getSequenceChannels());
    return folder ? &folder->alphaChannel() : nullptr;
}

// --- Build ----------------------------------------------------------------------------------------------

void QVMaterialPaintLayer::appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const
{
    const CMTime time = paintTime(info);
    const std::int32_t kind = getPaintType();
    if (kind == kCarPaint) {
        // Type 9 has no preset. It goes to the Fresnel builder, which gets this layer and its
        // Fresnel channel getters.
        if (getCarPaintType() == 9)
            AppendFresnelLayerToLayeredMaterial(*this, info);
        else
            getLayer(kCarPaint)->appendLayersToLayeredMaterial(*this, info);
        return;
    }
    // With nothing counted beneath it, watercolour first appends the description's \"fallback\"
    // layers, and its own layers follow on top of them.
    if (kind == kWatercolor && info.layerCount == 0) {
        const rt::PropertyList all = QVGetPaintLayerDescriptions();
        if (all.isArray() && all.array().size() > 2)
            appendLayers(info, time, all.array()[2].valueForKey("fallback"));
    }
    QVMaterialCompoundLayer::appendLayersToLayeredMaterial(info);
}

const QVChannelBase* QVMaterialPaintLayer::getColorChannel(const CMTime&) const
{
    return getChildWithID(kColorID);
}

QVChannelGradientWithTransform* QVMaterialPaintLayer::getGradientChannel(const CMTime&) const
{
    return dynamic_cast<QVChannelGradientWithTransform*>(getChildWithID(kGradientID));
}

double QVMaterialPaintLayer::getOpacity(const rt::PropertyList&, const CMTime& time,
                                        const LayeredMaterialInfo& info) const
{
    // The layer's alpha times the glyph's factor: an alpha of 0.8 and a factor of 0.5 give 0.4.
    return getAlpha(time) * QVMaterialSequenceFactor(getSequenceOpacityChannel(), info);
}

KWPtr<VxMaterialLayer> QVMaterialPaintLayer::appendDiffuseLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                                const rt::PropertyList& part) const
{
    if (QVDescriptionBool(part, "simple", false))
        return QVMaterialCompoundLayer::appendDiffuseLayer(info, time, part);
    VxLayeredMaterial& material = paintMaterial(info);
    const rt::PropertyList texture = QVGetImageAsset(part);
    const std::string blend = QVDescriptionString(part, "blend mode");
    const float scale = static_cast<float>(QVDescriptionDouble(part, "scale", 1.0));
    const double brightness = QVDescriptionDouble(part, "brightness", 1.0);
    // Comparing two flags with != makes the description flip the layer's own setting: when both
    // are true the side is not rotated, and when just one is true it is.
    const bool rotateSide = QVDescriptionBool(part, "rotate side", false) != getShouldRotateSide(time);
    const std::int32_t kind = static_cast<std::int32_t>(std::llround(valueAt(kLayerTypeID, time, 1.0)));
    const double opacity = getOpacity(part, time, info);

    KWPtr<VxMaterialLayer> layer;
    if (getColorType() != 0) {
        layer = createDiffusePaintGradientLayer(info, time, getGradientChannel(time), texture, rotateSide, scale);
        // createDiffusePaintGradientLayer takes no opacity, so it is set afterwards. The plain
        // colour branch hands it to createDiffuseLayer instead, along with the blend mode and
        // brightness, which the gradient does not use.
        material.addUniformValue(paintUniforms(material, layer).diffuseAlpha, opacity);
    } else {
        using Op = DiffuseMaterialLayer::ColorOperator;
        // Any blend mode other than \"simple multiply\", including a missing one, gives
        // OverDiffuseColor.
        const std::int32_t mode = static_cast<std::int32_t>(blend == "simple multiply" ? Op::SimpleMultiplyDiffuseColor
                                                                                       : Op::OverDiffuseColor);
        layer = createDiffuseLayer(info, time, getColorChannel(time), getSequenceColorChannel(), opacity, texture,
                                   mode, rotateSide, scale, brightness);
    }
    const VxMaterialLayerUniform& u = paintUniforms(material, layer);
    material.addUniformValue(u.envIntensity, 1.0);
    // The specular and absorb layers use the same threshold, so the parts of one paint agree on
    // where they draw.
    if (info.layerCount >= 2)
        layer->onlyWhereOpaque = true;
    // The two switches below belong to the diffuse layer class, so they are set only if the layer
    // is one. The uniforms are filled in either case.
    auto* diffuse = dynamic_cast<DiffuseMaterialLayer*>(layer.get());
    if (!texture.isNull() && kind >= 0 && kind <= 2) {
        setupTextureColorAdjustment(info, time, part, u);
        if (diffuse)
            diffuse->colorAdjust = true;
    }
    if (!texture.isNull() && kind == kTexturedLatex) {
        float grey[4];
        paintComponents(KWColor(0.2f, 0.2f, 0.2f, 1.0f, KWColorSpaceCache::sRGB()), paintWorkingSpace(info), grey);
        addVector3(material, u.mixColor, grey[0], grey[1], grey[2]);
        // A gain of 0 gives the grey its full amount of 1, and a gain of 1 or -1 and beyond gives
        // 0. A gain of -0.3 gives 0.7, since the sign does not matter here.
        material.addUniformValue(u.mixColorAmount, 1.0 - std::fabs(paintClamp(getStrokeMapGain(time), -1.0, 1.0)));
        if (diffuse)
            diffuse->colorMix = true;
    }
    return layer;
}

// Finds a matrix in YCbCr that moves a texture's average colour `a` towards the paint colour `c`:
// a scale by the luma ratio, then a chroma shift in proportion to luma. With a grey average (0.5,
// 0, 0) and a paint of (0.25, 0.1, -0.05), k is 0.5, u is 0.4 and v is -0.2. The first column
// becomes 0.5, 0.2, -0.1, which takes the average exactly to the paint.
KWMatrix44Tmpl<double> QVMaterialPaintLayer::textureColorAdjustment(const double a[3], const double c[3],
                                                                    double average[3])
{
    const KWMatrix33Tmpl<double> M = KWGetRec709YCbCrMatrix();
    double A[3], C[3];
    for (int r = 0; r < 3; ++r) {
        A[r] = M(r, 0) * a[0] + M(r, 1) * a[1] + M(r, 2) * a[2];
        C[r] = M(r, 0) * c[0] + M(r, 1) * c[1] + M(r, 2) * c[2];
        // Filled before the early return below, so the caller gets the average, in YCbCr, in every
        // case.
        average[r] = A[r];
    }
    KWMatrix44Tmpl<double> R;
    // An average without luma would give infinite entries: no adjustment.
    if (std::fabs(A[0]) < 0.0000001)
        return R;
    const double k = C[0] / A[0];
    double u = 0.0, v = 0.0;
    // A paint without luma would mean a division by zero. The shift then stays 0, and the scale
    // alone takes the texture to black.
    if (!(std::fabs(C[0]) < 0.0000001)) {
        u = (C[1] - A[1]) / C[0];
        v = (C[2] - A[2]) / C[0];
    }
    KWMatrix44Tmpl<double> S;
    if (k != 1.0)
        S(0, 0) = S(1, 1) = S(2, 2) = k;
    KWMatrix44Tmpl<double> T;
    T(1, 0) = u;
    T(2, 0) = v;
    // The product T * S, with the scale applied first, so the shift works on luma that already has
    // the paint's level.
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) {
            double sum = 0.0;
            for (int i = 0; i < 4; ++i)
                sum += T(r, i) * S(i, col);
            R(r, col) = sum;
        }
    return R;
}

void QVMaterialPaintLayer::setupTextureColorAdjustment(LayeredMaterialInfo& info, const CMTime& time,
                                                       const rt::PropertyList& part,
                                                       const VxMaterialLayerUniform& uniforms) const
{
    VxLayeredMaterial& material = paintMaterial(info);
    // Both colours go to linear Rec. 709, the RGB space that the YCbCr matrix in
    // textureColorAdjustment belongs to.
    const KWColorSpaceHandle linear = KWColorSpaceCache::linearRec709();
    float av[4];
    // The defaults are 1, 0, 0, so a description without averages is treated as a pure red
    // texture.
    paintComponents(KWColor(static_cast<float>(QVDescriptionDouble(part, "avgR", 1.0)),
                            static_cast<float>(QVDescriptionDouble(part, "avgG", 0.0)),
                            static_cast<float>(QVDescriptionDouble(part, "avgB", 0.0)), 1.0f, paintDescriptionSpace()),
                    linear, av);
    // Takes the channel's own colour, without the glyph's sequence colour that getColor applies.
    KWColor paint(0.6f, 0.7f, 0.8f, 1.0f, KWColorSpaceCache::sRGB());
    if (auto* channel = dynamic_cast<const QVChannelColorNoAlpha*>(getChildWithID(kColorID)))
        paint = channel->getColor(time);
    float cv[4];
    paintComponents(paint, linear, cv);
    const double a[3] = {av[0], av[1], av[2]};
    const double c[3] = {cv[0], cv[1], cv[2]};
    double average[3];
    const KWMatrix44Tmpl<double> R = textureColorAdjustment(a, c, average);
    material.addUniformValue(uniforms.textureColorAdjustMatrix, R);
    // This average is in YCbCr, as textureColorAdjustment returns it, and not in RGB.
    addVector3(material, uniforms.averageColor, average[0], average[1], average[2]);
}

KWPtr<VxMaterialLayer> QVMaterialPaintLayer::createDiffusePaintGradientLayer(LayeredMaterialInfo& info,
                                                                             const CMTime& time,
                                                                             QVChannelGradientWithTransform* gradient,
                                                                             const rt::PropertyList& asset,
                                                                             bool rotateSide, float scale) const
{
    KWPtr<VxMaterialLayer> layer = createDiffuseGradientLayer(info, time, gradient);
    // Without an asset, or with an empty URL just below, the plain gradient layer is a complete
    // result.
    if (asset.isNull())
        return layer;
    const KWURL url = QVGetAssetURL(asset);
    if (url.isEmpty())
        return layer;
    VxLayeredMaterial& material = paintMaterial(info);
    // The const is cast away because acquireTexture is handed the texture map and its matrix from
    // this object.
    auto& u = const_cast<VxMaterialLayerUniform&>(paintUniforms(material, layer));
    float white[4];
    paintComponents(KWColor(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB()), paintWorkingSpace(info), white);
    // The gradient supplies the colour, so the layer's own colour is set to white.
    material.addUniformValue(u.color, white[0], white[1], white[2], white[3]);
    QVTexturePlacement placement;
    getTextureTransform(info, time, scale, placement.matrix, placement.basis);
    placement.rotateSide = rotateSide;
    placement.triplanar = getUseTriplanarMapping(time);
    acquireTexture(info, VxMakeDiffuseTextureFactory(url, paintWorkingSpace(info)), u.extraTextureMap,
                   u.extraTextureMapMatrix, placement, asset);
    // Must follow acquireTexture, since the sampler is looked up by the texture map filled there.
    // Without a sampler the transparency check is skipped.
    if (VxMaterialSamplerInfo* s = material.obtainSamplerInfo(u.extraTextureMap.get())) {
        s->attributes.checkTransparency = true;
        s->hasAttributes = true;
    }
    return layer;
}

KWPtr<VxMaterialLayer> QVMaterialPaintLayer::appendSpecularLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                                 const rt::PropertyList& part) const
{
    // The compound layer builds the specular layer first, and the values below are then set on the
    // material's top layer. Done the other way round, the top layer would be an earlier one.
    KWPtr<VxMaterialLayer> made = QVMaterialCompoundLayer::appendSpecularLayer(info, time, part);
    VxLayeredMaterial& material = paintMaterial(info);
    KWPtr<VxMaterialLayer> top = material.getTopLayer();
    const VxMaterialLayerUniform& u = paintUniforms(material, top);
    // Values in the description win; without them both come from the getters below, which return
    // the glossiness.
    const double I = QVDescriptionDouble(part, "specular intensity", getSpecularIntensity(part, time));
    const double Sh = QVDescriptionDouble(part, "specular shininess", getSpecularShininess(part, time));
    const double G = getGlossiness(time);
    const double A = getAlpha(time);
    // The 0.1 keeps a faint highlight at zero glossiness. With I = 1, Sh = 0.8, G = 0.5 and A = 1
    // the result is 0.5 * 0.8 * 0.5 + 0.1 = 0.3, and the shininess below is 0.4.
    const double intensity = I * (0.5 * Sh * G + 0.1) * A;
    material.addUniformValue(u.specularIntensity, intensity);
    material.addUniformValue(u.envIntensity, intensity);
    material.addUniformValue(u.shininess, Sh * G);
    material.addUniformValue(u.envShininess, Sh * G);
    material.addUniformValue(u.specularShininessBlackLevel, 0.0);
    material.addUniformValue(u.specularShininessWhiteLevel, 1.0);
    if (info.layerCount >= 2)
        top->onlyWhereOpaque = true;
    if (std::llround(valueAt(kLayerTypeID, time, 1.0)) == kTexturedLatex) {
        // The weaker the stroke map gain, the closer the black level moves to the white level. At
        // gain 0 they are equal and the map has no contrast; at 1 or -1 the described black point
        // is used. Points of 0.2 and 0.8 with a gain of 0.25 give r = 0.75 and a black level of
        // 0.65.
        const double r = 1.0 - std::fabs(paintClamp(getStrokeMapGain(time), -1.0, 1.0));
        const double ib = QVDescriptionDouble(part, "specular intensity black point", 0.0);
        const double iw = QVDescriptionDouble(part, "specular intensity white point", 1.0);
        material.addUniformValue(u.specularIntensityBlackLevel, (iw - ib) * r + ib);
        material.addUniformValue(u.specularIntensityWhiteLevel, iw);
        const double sb = QVDescriptionDouble(part, "specular shininess black point", 0.0);
        const double sw = QVDescriptionDouble(part, "specular shininess white point", 1.0);
        material.addUniformValue(u.specularShininessBlackLevel, r * (sw - sb) + sb);
        material.addUniformValue(u.specularShininessWhiteLevel, sw);
    }
    return made;
}

double QVMaterialPaintLayer::getSpecularIntensity(const rt::PropertyList&, const CMTime& time) const
{
    return getGlossiness(time);
}

double QVMaterialPaintLayer::getSpecularShininess(const rt::PropertyList&, const CMTime& time) const
{
    return getGlossiness(time);
}

double QVMaterialPaintLayer::getBumpGain(const rt::PropertyList& part, const CMTime& time,
                                         const LayeredMaterialInfo&) const
{
    double gain = getStrokeMapGain(time);
    if (QVDescriptionHas(part, "bump gain"))
        gain *= QVDescriptionDouble(part, "bump gain", 1.0);
    // Alpha is limited to 0 to 1, so it can fade the relief but not strengthen or invert it. A
    // gain of 2, a \"bump gain\" of 0.5 and an alpha of 0.4 give 0.4.
    return gain * paintClamp(getAlpha(time), 0.0, 1.0);
}

KWPtr<VxMaterialLayer> QVMaterialPaintLayer::createAbsorbLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                               const rt::PropertyList& asset, float scale,
                                                               float intensity, float blackPoint,
                                                               float whitePoint) const
{
    // The compound layer sets the layer up first; the paint's colour and strengths are added
    // afterwards.
    KWPtr<VxMaterialLayer> layer =
        QVMaterialCompoundLayer::createAbsorbLayer(info, time, asset, scale, intensity, blackPoint, whitePoint);
    VxLayeredMaterial& material = paintMaterial(info);
    const VxMaterialLayerUniform& u = paintUniforms(material, layer);
    if (!asset.isNull()) {
        // Fixed averages under the keys that setupTextureColorAdjustment reads, so it can be used
        // here without a part description.
        const rt::PropertyList average(rt::PropertyList::Dictionary{{"avgR", rt::PropertyList(double(0.44f))},
                                                                    {"avgG", rt::PropertyList(double(0.45f))},
                                                                    {"avgB", rt::PropertyList(double(0.49f))}});
        setupTextureColorAdjustment(info, time, average, u);
        // The absorb layer's colour-adjustment switch: the adjustment just
        // set applies to its texture.
        if (auto* absorb = dynamic_cast<AbsorbLayer*>(layer.get()))
            absorb->useExtraTexture = true;
    }
    float c[4];
    paintComponents(getColor(info), paintWorkingSpace(info), c);
    const double A = getAlpha(time);
    double rgb[3] = {c[0], c[1], c[2]};
    double E = 1.0;
    if (getPaintType() == kWatercolor) {
        // Watercolour keeps its colour as it is and works at half strength: an alpha of 0.6 gives
        // intensities of 0.3.
        E = 0.5;
    } else {
        // The other kinds limit each component to 0 to 1 and then darken it to 80 percent: 1.3
        // becomes 0.8, 0.5 becomes 0.4 and -0.1 becomes 0.
        for (double& x : rgb)
            x = x < 0.0 ? 0.0 : std::min(1.0, x) * 0.8;
    }
    material.addUniformValue(u.color, rgb[0], rgb[1], rgb[2], 1.0);
    material.addUniformValue(u.diffuseIntensity, A * E);
    material.addUniformValue(u.specularIntensity, A * E);
    material.addUniformValue(u.diffuseAlpha, 0.0);
    if (info.layerCount >= 2)
        layer->onlyWhereOpaque = true;
    return layer;
}

// --- Inspector and files ------------------------------------------------------------------------------

void QVMaterialPaintLayer::hideOrShowChannel(const QVPaintLayer& kind, std::uint32_t id)
{
    showHideParam(getChildWithID(id), kind.shouldShowChannel(id, *this));
}

void QVMaterialPaintLayer::layerUIParameterChanged()
{
    const std::int32_t kind = getPaintType();
    // Clamped because getLayer throws outside 0 to 3. A kind of 7 is answered by the car paint
    // object.
    const QVPaintLayer* k = getLayer(std::clamp(kind, 0, 3));
    const std::initializer_list<std::uint32_t> order = {kMapTransformID, kCarPaintTypeID, kGlossinessID,
                             kStrokeMapGainID, kColorTypeID, kColorID, kColor2ID, kGradientID, kSurfaceTypeID,
                             kFresnelDiffuseID, kFresnelSpecularID, kFresnelShininessID, kFresnelFaceID,
                             kFresnelEdgeID, kFresnelExponentID, kAlphaID};
    // This first pass follows the kind object and hides the gradient for all kinds; the steps
    // below then correct the colour and the gradient.
    for (std::uint32_t id : order)
        hideOrShowChannel(*k, id);
    // Car paint has no colour type, so the choice between colour and gradient must not override
    // what its kind object decided.
    if (kind == kCarPaint)
        return;
    // Exactly one of the two is shown: the gradient for a latex paint with a colour type other
    // than 0, otherwise the colour.
    const bool gradient = kind != kWatercolor && getColorType() != 0;
    showHideParam(getChildWithID(kColorID), !gradient);
    showHideParam(getChildWithID(kGradientID), gradient);
    if (kind == kTexturedLatex)
        setTexturedSubtypeTags();
}

bool QVMaterialPaintLayer::parseEnd(KWSerializerReadStream& stream)
{
    const bool result = QVMaterialCompoundLayer::parseEnd(stream);
    // Runs after the base has finished reading, whatever its result, so that the repair sees the
    // stored values. The base's result is what the caller gets.
    repairStoredValues();
    return result;
}

void QVMaterialPaintLayer::repairStoredValues()
{
    const std::int32_t kind = getPaintType();
    if (kind > 3) {
        // A kind above 3 has no kind object, so the paint becomes kind 0 with the first
        // subselection.
        setPaintType(0);
        if (QVChannelEnum* subtype = getSubTypeChannel())
            subtype->setValue(kCMTimeZero, 0.0);
    } else if (kind == kTexturedLatex && getSurfaceType() == 0) {
        // Textured latex with surface type 0 gets type 1, the value a new layer starts with.
        if (auto* surface = dynamic_cast<QVChannel*>(getChildWithID(kSurfaceTypeID)))
            surface->setValue(kCMTimeZero, 1.0);
    }
    // Cleared for every kind; whether the gain is shown is then up to layerUIParameterChanged.
    if (QVChannelBase* gain = getChildWithID(kStrokeMapGainID))
        gain->resetFlag(kPaintHiddenFlag);
}

// --- The Fresnel role --------------------------------------------------------------------------------------

QVChannelBase* QVMaterialPaintLayer::colorChannel() const { return getChildWithID(kColorID); }
// This and the following getters give the Fresnel builder its channels. They look the child up on
// each call and keep no pointer, and the result is null if the child is missing.
QVChannelBase* QVMaterialPaintLayer::fresnelDiffuseIntensityChannel() const
{
    return getChildWithID(kFresnelDiffuseID);
}
QVChannelBase* QVMaterialPaintLayer::fresnelSpecularIntensityChannel() const
{
    return getChildWithID(kFresnelSpecularID);
}
QVChannelBase* QVMaterialPaintLayer::fresnelSpecularShininessChannel() const
{
    return getChildWithID(kFresnelShininessID);
}
QVChannelBase* QVMaterialPaintLayer::fresnelFaceForegroundChannel() const { return getChildWithID(kFresnelFaceID); }
QVChannelBase* QVMaterialPaintLayer::fresnelEdgeForegroundChannel() const { return getChildWithID(kFresnelEdgeID); }
QVChannelBase* QVMaterialPaintLayer::fresnelExponentChannel() const { return getChildWithID(kFresnelExponentID); }
QVChannelFolder* QVMaterialPaintLayer::sequenceChannels() const { return getSequenceChannels(); }
QVObjectManipulator* QVMaterialPaintLayer::objectManipulator() const { return getObjectManipulator(); }
QVChannelBase* QVMaterialPaintLayer::getSequenceColorChannelIF() const
{
    // The Fresnel role asks for a pointer that is not const, so the const of the ordinary getter
    // is cast away. Null passes through unchanged.
    return const_cast<QVChannelBase*>(getSequenceColorChannel());
}
