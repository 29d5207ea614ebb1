/*
 * Turns a material layer's channels into one renderer layer each: diffuse, flat, Fresnel, specular
 * or bump. Each append function first obtains the renderer material from the record, builds its
 * layer, places it in the material's stack, and only then fetches the layer's uniform handles or
 * binds maps. Values are evaluated at the record's render time, and the helpers in the unnamed
 * namespace add the glyph's share when the record is per glyph. Channels are only read here;
 * results go into the material's uniform values, its samplers and flags on the renderer layer.
 * Colours are converted to the render's working space just before they are written.
 */
#include <Talvex/CompositorObject/QVMaterialLayerAppend.h>

#include <Talvex/CompositorObject/QVMaterialBumpIF.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialFresnelIF.h>
#include <Talvex/CompositorObject/QVMaterialGenericSubstanceIF.h>
#include <Talvex/CompositorObject/QVMaterialSpecularFinishIF.h>
#include <Talvex/CompositorObject/QVMaterialTextureMaps.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBumpMapLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>
#include <Talvex/Channels/QVChannelGradientWithTransform.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/BumpMaterialLayer.h>
#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/FlatMaterialLayer.h>
#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxMaterialSamplerInfo.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurveData.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

constexpr std::int32_t kQvDiffuseOver = static_cast<std::int32_t>(DiffuseMaterialLayer::ColorOperator::OverDiffuseColor);

// A record without render parameters is evaluated at time zero, so animated channels then give
// their value at the start.
CMTime qvAppendTime(const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    return info.renderParams ? info.renderParams->getTime() : kCMTimeZero;
}

// Each append function calls this before it creates anything, so a record without a renderer
// material throws while the layer stack is still untouched.
VxLayeredMaterial& qvAppendMaterial(const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    if (!info.layeredMaterial)
        throw KWNullPointerException();
    return *info.layeredMaterial;
}

// The exact value -1.0 is the marker for "not per glyph". Every other index counts as a glyph,
// including 0.0 for the first one, so this must not become a test for a positive number.
bool qvAppendPerGlyph(const QVMaterialLayerBase::LayeredMaterialInfo& info) { return info.sequenceIndex != -1.0; }

/// The value the per-glyph sequence channels are evaluated with.
double qvAppendGlyph(const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    // Only the argument for evaluation comes from the construction info. Whether the record is per
    // glyph at all is still decided by sequenceIndex, so a construction info alone does not switch
    // the sequence channels on.
    return info.construction ? info.construction->sequenceArgument : info.sequenceIndex;
}

// The cast covers two cases at once: a null channel and a channel object that is not a QVChannel
// both give the fallback. Callers can therefore pass optional channels without testing them.
double qvAppendValue(const QVChannelBase* channel, const CMTime& time, double fallback)
{
    auto* c = dynamic_cast<const QVChannel*>(channel);
    return c ? c->getValueAsDouble(time) : fallback;
}

/// The component of a channel folder (a scale's x or y), or its own value.
double qvAppendComponent(const QVChannelBase* channel, std::size_t index, const CMTime& time, double fallback)
{
    // An index past the last child falls through to the channel's own value. With a folder holding
    // 0.8 and 0.3, index 0 gives 0.8 and index 1 gives 0.3; a plain channel at 0.8 gives 0.8 for
    // both, which makes the light and environment values equal.
    if (auto* folder = dynamic_cast<const QVChannelFolder*>(channel))
        if (index < folder->getNumberOfChildren())
            return qvAppendValue(const_cast<QVChannelFolder*>(folder)->getChild(index), time, fallback);
    return qvAppendValue(channel, time, fallback);
}

/// The per-glyph factor of a sequence channel: its value for the glyph when
/// the record is per glyph and the channel is on, else 1.
double qvAppendSequenceFactor(const QVChannelBase* channel, const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    auto* c = dynamic_cast<const QVChannel*>(channel);
    // The result is meant for multiplication, so 1.0 is the neutral answer. A layer opacity of 0.8
    // with a glyph value of 0.5 ends as 0.4, and stays 0.8 when the sequence channel is off.
    if (!c || !qvAppendPerGlyph(info) || !c->isEnabled())
        return 1.0;
    return c->getValueAsDouble(qvAppendTime(info), qvAppendGlyph(info));
}

/// The value a component's curve-processing chain gives for the glyph when
/// its own value is `base`: the sequence behaviour's change applied to the
/// layer's value, without writing the layer's value into the channel.
double qvAppendChainValue(const QVChannel& channel, double base, const CMTime& time, double glyph)
{
    // A temporary curve stands in for the channel's own one, so the shared channel is not modified
    // while it is evaluated. The base goes in as the default value, the only value this curve is
    // given.
    QVCurveData constant;
    // The limits span the whole double range so that they do not restrict the base. lowest() is
    // needed because min() is the smallest positive normal double, which would shut out zero and
    // negative values.
    constant.minimum = std::numeric_limits<double>::lowest();
    constant.maximum = std::numeric_limits<double>::max();
    constant.defaultValue = base;
    // The cache is rebuilt after the three fields are set and before the chain reads the curve;
    // keep that order when adding fields.
    constant.rebuildCache();
    return channel.getCurveChain().evaluate(constant, time, glyph);
}

/// The layer colour, or for a glyph the colour its enabled sequence colour
/// channel makes of the layer colour. Only evaluates: render threads write no
/// channel.
KWColor qvAppendGlyphColor(const KWColor& layerColor, const QVChannelBase* sequenceColor,
                   const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    auto* c = dynamic_cast<const QVChannelColorNoAlpha*>(sequenceColor);
    // Without an enabled colour channel or a glyph, the input colour is returned as it is, still
    // in its own colour space.
    if (!c || !qvAppendPerGlyph(info) || !c->isEnabled())
        return layerColor;
    const CMTime time = qvAppendTime(info);
    const double glyph = qvAppendGlyph(info);
    const KWColorSpaceHandle space = c->getColorSpace();
    float r = layerColor.getRed(), g = layerColor.getGreen(), b = layerColor.getBlue(), a = layerColor.getAlpha();
    // The chain works on numbers in the sequence channel's colour space, so the layer colour is
    // converted first. If either side has no colour space, the raw components are used unchanged.
    if (space && layerColor.getColorSpace())
        layerColor.getRGBA(space, r, g, b, a);
    // Red, green and blue each go through their own component's chain, while alpha bypasses them.
    // If red's chain halves its input, red 0.8 becomes 0.4 and alpha stays as it was. The result
    // is tagged with the channel's space, because that is the space the numbers are now in.
    return KWColor(static_cast<float>(qvAppendChainValue(c->getRed(), r, time, glyph)),
                   static_cast<float>(qvAppendChainValue(c->getGreen(), g, time, glyph)),
                   static_cast<float>(qvAppendChainValue(c->getBlue(), b, time, glyph)), a,
                   space ? space : layerColor.getColorSpace());
}

/// The layer's sequence folder from its role interface, when the record is
/// drawn per glyph.
const QVMaterialLayerSequenceFolder* qvAppendSequenceFolder(const QVChannelFolder* folder,
                                                            const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    // Null is a normal answer here: callers read it as "no glyph channels" and place maps by the
    // layer's own transform alone. A folder of another type gives null too.
    if (!qvAppendPerGlyph(info))
        return nullptr;
    return dynamic_cast<const QVMaterialLayerSequenceFolder*>(folder);
}

/// The placement of a map with the per-glyph texture channels given (null
/// where there are none).
void qvAppendPlacement(const CMTime& time, QVChannelMaterialMapTransform& transform, QVLayeredMaterial* layered,
                       const QVChannelBase* glyphPosition, const QVChannelBase* glyphScale,
                       const QVChannelBase* glyphRotation, const QVMaterialLayerBase::LayeredMaterialInfo& info,
                       KWMatrix44Tmpl<double>& placement, Tintwork::TextureTransformBasis& basis)
{
    // The casts serve two ends: they drop const for the parameters of composeTextureTransform and
    // turn a missing or differently typed channel into null. Each of the three channels can be
    // absent independently of the others.
    auto* position = dynamic_cast<QVChannelPosition*>(const_cast<QVChannelBase*>(glyphPosition));
    auto* scale = dynamic_cast<QVChannelScale*>(const_cast<QVChannelBase*>(glyphScale));
    auto* rotation = dynamic_cast<QVChannelRotation3D*>(const_cast<QVChannelBase*>(glyphRotation));
    // The font size follows the construction info when there is one and the record's text size
    // otherwise, the same precedence as for the glyph argument.
    const double fontSize = info.construction ? info.construction->fontSize : info.textSize;
    MaterialTextureTransformer::composeTextureTransform(time, transform, layered, qvAppendPerGlyph(info), position,
                                                        scale, rotation, static_cast<int>(info.sequenceIndex),
                                                        fontSize, info.forPreview, info.textureScale, placement,
                                                        basis);
}

/// The placement of a map with the per-glyph texture channels of the folder
/// (none without one).
void qvAppendPlacement(const CMTime& time, QVChannelMaterialMapTransform& transform, QVLayeredMaterial* layered,
                       const QVMaterialLayerSequenceFolder* folder,
                       const QVMaterialLayerBase::LayeredMaterialInfo& info, KWMatrix44Tmpl<double>& placement,
                       Tintwork::TextureTransformBasis& basis)
{
    qvAppendPlacement(time, transform, layered, folder ? folder->translationChannel() : nullptr,
                      folder ? folder->scaleChannel() : nullptr, folder ? folder->rotationChannel() : nullptr, info,
                      placement, basis);
}

/// The layered material's shared map placement, or null.
QVChannelMaterialMapTransform* qvAppendSharedTransform(QVLayeredMaterial* layered)
{
    // Null results when there is no layered material, when it has no root channel, or when the
    // child with the shared ID is absent or of another type. Callers must accept null.
    return layered && layered->getRootChannel()
        ? dynamic_cast<QVChannelMaterialMapTransform*>(
              layered->getRootChannel()->getChildWithID(MaterialTextureTransformer::kSharedTransformID))
        : nullptr;
}

/// Binds one map of a highlight to its sampler and matrix (no transparency
/// check), placed with the per-glyph texture channels given.
void qvAppendSpecularMap(QVChannelMaterialLayerMap& map, QVLayeredMaterial* layered, const QVChannelBase* glyphPosition,
                         const QVChannelBase* glyphScale, const QVChannelBase* glyphRotation,
                         QVMaterialLayerBase::LayeredMaterialInfo& info, VxMaterialLayerUniform& u,
                         Tintwork::Sampler2D& sampler, Tintwork::Uniform& matrix)
{
    KWMatrix44Tmpl<double> placement;
    Tintwork::TextureTransformBasis basis = 0;
    // The matrix and basis have to be composed before the texture is bound, because the binding
    // call takes both as finished input. The map's own transform is used for them; the shared one
    // is handed to the binding separately.
    qvAppendPlacement(qvAppendTime(info), map.getTransform(), layered, glyphPosition, glyphScale, glyphRotation, info,
                      placement, basis);
    AddTextureToMaterial(info, map, qvAppendSharedTransform(layered), u, sampler, matrix, placement, basis,
                         kCheckTransNone);
}

/// The colour's components in the render's working colour space.
void qvAppendWorkingColor(const KWColor& color, const QVMaterialLayerBase::LayeredMaterialInfo& info, double out[4])
{
    float r = color.getRed(), g = color.getGreen(), b = color.getBlue(), a = color.getAlpha();
    // Conversion needs a colour space on both sides; otherwise the components pass through
    // unconverted. The alpha written to the fourth slot is replaced by 1.0 in each append function
    // that uses this, so opacity travels through diffuseAlpha instead.
    if (info.renderParams && info.renderParams->getWorkingColorSpace() && color.getColorSpace())
        color.getRGBA(info.renderParams->getWorkingColorSpace(), r, g, b, a);
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

// This is the space given to default colours and to gradients, so both have a valid colour space
// even when the record has no render parameters. It then falls back to sRGB.
KWColorSpaceHandle qvAppendWorkingSpace(const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    if (info.renderParams && info.renderParams->getWorkingColorSpace())
        return info.renderParams->getWorkingColorSpace();
    return KWColorSpaceCache::sRGB();
}

void qvAppendVector3(VxLayeredMaterial& material, const Tintwork::Uniform& uniform, const KWVector3<double>& v)
{
    const double values[3] = {v.x, v.y, v.z};
    Tintwork::Value value;
    value.set(Tintwork::TypeFloat, Tintwork::ShapeVec3, values);
    material.addUniformValue(uniform, value);
}


/// Binds the layer's gradient (selection 1) or image map (selection 2) to
/// the renderer layer's texture map; nothing for a colour.
void qvAppendFill(int selection, const QVMaterialGenericSubstanceIF& layer, QVMaterialLayerBase::LayeredMaterialInfo& info,
                  VxMaterialLayerUniform& u)
{
    VxLayeredMaterial& material = qvAppendMaterial(info);
    const CMTime time = qvAppendTime(info);
    // Selection 0 and values other than 1 and 2 bind nothing, which leaves the colour uniform
    // written by the caller as the layer's only fill.
    if (selection == 1) {
        auto* gradient = dynamic_cast<QVChannelGradientWithTransform*>(layer.gradientChannel());
        if (!gradient)
            return;
        // The construction info, when present, supplies both the bounds and the depth the gradient
        // is laid out in; the record's own values are used only without it. The two are switched
        // together so that they describe the same geometry.
        const QVMaterialConstructionInfo* c = info.construction;
        const KWRect<double> bounds = c ? c->bounds : info.bounds;
        const double depth = c ? c->extrusionDepth : info.depth;
        AddGradientToMaterial(time, &material, u.textureMap, u.textureMapMatrix, *gradient, bounds, depth, kCheckTrans,
                              qvAppendWorkingSpace(info),
                              info.renderParams ? info.renderParams->getBlendingGamma() : 1.0f);
    } else if (selection == 2) {
        QVChannelMaterialLayerMap* map = layer.imageChannel();
        if (!map)
            return;
        // If the layer's owner is not a layered material this is null, and the shared placement
        // looked up from it is null as well. The map is still bound in that case.
        auto* layered = dynamic_cast<QVLayeredMaterial*>(layer.objectManipulator());
        QVChannelMaterialMapTransform* own = &map->getTransform();
        QVChannelMaterialMapTransform* shared = qvAppendSharedTransform(layered);
        KWMatrix44Tmpl<double> placement;
        Tintwork::TextureTransformBasis basis = 0;
        if (own)
            qvAppendPlacement(time, *own, layered, qvAppendSequenceFolder(layer.sequenceChannels(), info), info,
                              placement, basis);
        // Fills ask for the transparency check with kCheckTrans, whereas the highlight and bump
        // maps below pass kCheckTransNone.
        AddTextureToMaterial(info, *map, shared, u, u.textureMap, u.textureMapMatrix, placement, basis, kCheckTrans);
    }
}

} // namespace

void AppendDiffuseLayerToLayeredMaterial(const QVMaterialGenericSubstanceIF& layer,
                                         QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    VxLayeredMaterial& material = qvAppendMaterial(info);
    const CMTime time = qvAppendTime(info);

    // The address of the layer object, as an integer, is passed to the renderer layer's
    // constructor. The number therefore stays the same between builds only while the layer object
    // stays where it is.
    KWPtr<DiffuseMaterialLayer> diffuse(new DiffuseMaterialLayer(reinterpret_cast<std::intptr_t>(&layer)));
    diffuse->setBlendMode(kQvDiffuseOver);
    // The uniform handles on the next line are looked up by material and layer together, so the
    // layer is put into the material first. The other append functions keep the same order.
    material.appendLayer(diffuse);
    VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, diffuse);

    // White is what gets written when a gradient or an image is selected; the layer's colour is
    // evaluated only for selection 0.
    double color[4] = {1.0, 1.0, 1.0, 1.0};
    if (layer.selection() == 0) {
        KWColor c(1.0f, 1.0f, 1.0f, 1.0f, qvAppendWorkingSpace(info));
        layer.getColor(time, &c);
        // The glyph's change is applied before the conversion to the working space, since the
        // sequence colour works in its own channel's space. Swapping the two calls would change
        // the numbers the chain sees.
        qvAppendWorkingColor(qvAppendGlyphColor(c, layer.getSequenceColorChannelIF(), info), info, color);
        color[3] = 1.0;
    }
    material.addUniformValue(u.color, color[0], color[1], color[2], color[3]);
    qvAppendFill(layer.selection(), layer, info, u);

    const double lights = qvAppendComponent(layer.brightnessChannel(), 0, time, 1.0);
    const double environment = qvAppendComponent(layer.brightnessChannel(), 1, time, 1.0);
    material.addUniformValue(u.diffuseIntensity, lights);
    material.addUniformValue(u.envIntensity, environment);
    // The comparison is exact, so the split is asked for as soon as the two components differ at
    // all. A single brightness channel feeds both values and leaves this false; a folder with 1.0
    // and 0.5 makes it true.
    diffuse->separateEnvResponse = lights != environment;

    const double alpha = qvAppendValue(layer.alphaChannel(), time, 1.0) * qvAppendSequenceFactor(layer.getSequenceOpacityChannelIF(), info);
    material.addUniformValue(u.diffuseAlpha, alpha);
}

void AppendFlatLayerToLayeredMaterial(const QVMaterialGenericSubstanceIF& layer,
                                      QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    VxLayeredMaterial& material = qvAppendMaterial(info);
    const CMTime time = qvAppendTime(info);

    KWPtr<FlatMaterialLayer> flat(new FlatMaterialLayer(reinterpret_cast<std::intptr_t>(&layer)));
    // Adding 0.5 before the cast rounds non-negative channel values to the nearest whole number:
    // 0.6 and 1.4 both select case 1. A missing channel reads as 0.0 and selects Over.
    switch (static_cast<int>(qvAppendValue(layer.flatOperatorChannel(), time, 0.0) + 0.5)) {
    case 0:
        flat->blendOperator = KWPtr<VxMaterialLayerOperator>(new FlatMaterialLayer::Over(flat.get()));
        break;
    case 1:
        flat->blendOperator = KWPtr<VxMaterialLayerOperator>(new FlatMaterialLayer::Multiply(flat.get()));
        break;
    case 2:
        flat->blendOperator = KWPtr<VxMaterialLayerOperator>(new FlatMaterialLayer::Add(flat.get()));
        break;
    default:
        break; // the renderer layer's own operator
    }
    // The operator is chosen before the layer joins the material. Each operator is constructed
    // with a plain pointer to the layer it belongs to, so the layer object has to exist first.
    material.appendLayer(flat);
    VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, flat);

    // The flat layer starts from black, not from white as the diffuse layer does, and writes that
    // black when a gradient or image is selected.
    double color[4] = {0.0, 0.0, 0.0, 1.0};
    if (layer.flatSelection() == 0) {
        KWColor c(0.0f, 0.0f, 0.0f, 1.0f, qvAppendWorkingSpace(info));
        layer.flatColor(time, &c);
        qvAppendWorkingColor(qvAppendGlyphColor(c, layer.getSequenceColorChannelIF(), info), info, color);
        color[3] = 1.0;
    }
    material.addUniformValue(u.color, color[0], color[1], color[2], color[3]);
    qvAppendFill(layer.flatSelection(), layer, info, u);
    // Although the layer is unlit, its opacity uses the same diffuseAlpha uniform and the same
    // product of layer opacity and glyph factor as the diffuse layer.
    material.addUniformValue(u.diffuseAlpha, qvAppendValue(layer.alphaChannel(), time, 1.0) *
                                                 qvAppendSequenceFactor(layer.getSequenceOpacityChannelIF(), info));
    material.addUniformValue(u.diffuseIntensity, qvAppendValue(layer.flatIntensityChannel(), time, 1.0));

    flat->edgeMode = false;
    flat->invertEdge = false;
    // The edge effect needs a channel that exists and is enabled. Both flags are set to false
    // beforehand, so a layer without the effect does not depend on the renderer layer's defaults.
    if (const QVChannelBase* edge = layer.edgeChannel(); edge && edge->isEnabled()) {
        flat->edgeMode = true;
        // For a flat layer, the shininess uniform carries the edge amount. Without an amount
        // channel it is 0.5.
        material.addUniformValue(u.shininess, qvAppendValue(layer.edgeAmountChannel(), time, 0.5));
        // The invert switch is read at time zero, not at the render time, so keyframes on it do
        // not flip the edge during playback. Any value other than 0.0 counts as on.
        flat->invertEdge = qvAppendValue(layer.edgeInvertChannel(), kCMTimeZero, 0.0) != 0.0;
    }
}

void AppendFresnelLayerToLayeredMaterial(const QVMaterialFresnelIF& layer,
                                         QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    VxLayeredMaterial& material = qvAppendMaterial(info);
    const CMTime time = qvAppendTime(info);

    KWPtr<FresnelLayer> fresnel(new FresnelLayer(reinterpret_cast<std::intptr_t>(&layer)));
    material.appendLayer(fresnel);
    // With a count of 0 or 1 the flag is not written at all and keeps whatever the renderer layer
    // was constructed with.
    if (info.layerCount >= 2)
        fresnel->onlyWhereOpaque = true;
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, fresnel);

    KWColor c(1.0f, 1.0f, 1.0f, 1.0f, qvAppendWorkingSpace(info));
    // The white set above remains when the colour channel is missing or of another type. The
    // glyph's sequence colour is then applied to that white.
    if (auto* channel = dynamic_cast<const QVChannelColorNoAlpha*>(layer.colorChannel()))
        c = channel->getColor(time);
    double color[4];
    qvAppendWorkingColor(qvAppendGlyphColor(c, layer.getSequenceColorChannelIF(), info), info, color);
    material.addUniformValue(u.color, color[0], color[1], color[2], 1.0);

    // The value is kept because it is written twice: unchanged as shininess and divided by 100 as
    // envShininess. A channel value of 50 gives 50 and 0.5.
    const double shininess = qvAppendValue(layer.fresnelSpecularShininessChannel(), time, 0.0);
    material.addUniformValue(u.diffuseIntensity, qvAppendValue(layer.fresnelDiffuseIntensityChannel(), time, 0.0));
    material.addUniformValue(u.specularIntensity, qvAppendValue(layer.fresnelSpecularIntensityChannel(), time, 0.0));
    material.addUniformValue(u.shininess, shininess);
    material.addUniformValue(u.faceForeground, qvAppendValue(layer.fresnelFaceForegroundChannel(), time, 0.0));
    material.addUniformValue(u.edgeForeground, qvAppendValue(layer.fresnelEdgeForegroundChannel(), time, 0.0));
    material.addUniformValue(u.fresnelExponent, qvAppendValue(layer.fresnelExponentChannel(), time, 0.0));
    // The rim takes no opacity channel and no sequence opacity here; only its colour varies from
    // glyph to glyph.
    material.addUniformValue(u.diffuseAlpha, 1.0);
    material.addUniformValue(u.envShininess, shininess / 100.0);
}

// Quarter turns are returned as constants because cos and sin do not give exact zeros there:
// cos(π/2) in double precision is about 6e-17. An angle of -3π/2 gives (0, 1, 0), the same as π/2,
// while π/4 takes the general path to about (0.707, 0.707, 0).
KWVector3<double> QVLinearAnisotropicAxis(double a)
{
    constexpr double pi = std::numbers::pi;
    auto near = [a](double b) { return std::fabs(a - b) <= 1e-7; };
    if (near(-pi / 2) || near(3 * pi / 2))
        return {0.0, -1.0, 0.0};
    if (near(pi / 2) || near(-3 * pi / 2))
        return {0.0, 1.0, 0.0};
    if (near(-pi) || near(pi))
        return {-1.0, 0.0, 0.0};
    if (a == 0.0)
        return {1.0, 0.0, 0.0};
    return {std::cos(a), std::sin(a), 0.0};
}

void AppendSpecularLayerToLayeredMaterial(const QVMaterialSpecularFinishIF& layer,
                                          QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    VxLayeredMaterial& material = qvAppendMaterial(info);
    const CMTime time = qvAppendTime(info);

    const int metallic = layer.specularMetallicSelection();
    // Selection 2 takes the metallic colour from an image, 1 from a colour channel, and any other
    // value blends by a scalar amount. The end of this function tests the same variable to decide
    // which uniforms to write, so a new model needs a branch in both places.
    const std::int32_t colorModel = metallic == 2 ? VxMaterialLayer::Map : metallic == 1 ? VxMaterialLayer::Solid
                                                                                       : VxMaterialLayer::LerpWhiteToDiffuse;
    KWPtr<SpecularMaterialLayer> specular(new SpecularMaterialLayer(reinterpret_cast<std::intptr_t>(&layer)));
    specular->specularModel = SpecularMaterialLayer::Ward;
    specular->colorOperator =
        KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::ReplaceSpecularColor(specular.get()));
    specular->colorModel = colorModel;
    material.appendLayer(specular);
    VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, specular);
    auto* layered = dynamic_cast<QVLayeredMaterial*>(layer.objectManipulator());
    // Per-glyph factors and texture channels come only from a finish layer's
    // sequence folder.
    const auto* finish =
        dynamic_cast<const QVMaterialFinishLayerSequenceFolder*>(qvAppendSequenceFolder(layer.sequenceChannels(), info));

    // Remembers that anisotropy is on and its geometry is the angle map. The angle image is bound
    // further down only in that case, so an image assigned to a layer with another geometry has no
    // effect.
    bool angleMap = false;
    if (layer.isAnisotropyEnabled()) {
        const int geometry = layer.anisotropicGeometrySelection();
        // A selection of 3 or more leaves the model the renderer layer was constructed with, and
        // the branches below test the layer's field, not the selection.
        if (geometry < 3)
            specular->anisotropicModel = geometry;
        KWVector3<double> axis{0.0, 0.0, 0.0};
        KWVector3<double> point{0.0, 0.0, 0.0};
        double angle = 0.0;
        // Source 0: the layer's own orientation and position. Source 1: the
        // layered material's shared placement, whose inverse moves the
        // grooves' centre and whose turn about z turns them.
        const double source = qvAppendValue(layer.anisotropicTransformSourceChannel(), time, 0.0);
        // The source is compared exactly. Any value other than 0.0 and 1.0 keeps the angle at 0
        // and the point at the origin.
        if (source == 0.0) {
            layer.anisotropicOrientation(time, &angle);
            layer.anisotropicPosition(time, &point);
        } else if (source == 1.0) {
            if (QVChannelMaterialMapTransform* shared = qvAppendSharedTransform(layered)) {
                const QVMaterialLayerSequenceFolder* folder = qvAppendSequenceFolder(layer.sequenceChannels(), info);
                KWMatrix44Tmpl<double> placement;
                Tintwork::TextureTransformBasis basis = 0;
                qvAppendPlacement(time, *shared, layered, folder, info, placement, basis);
                KWMatrix44Tmpl<double> inverse;
                // The point is the translation column of the inverse, with z dropped. A placement
                // that only shifts by (2, 3) gives the point (-2, -3). If the matrix cannot be
                // inverted, the point stays at the origin, while the angle below is still taken.
                if (inverse.invert(placement, 0.0))
                    point = {inverse(0, 3), inverse(1, 3), 0.0};
                // The angle is read from the shared transform's own z rotation, not from the
                // composed matrix, so the glyph's rotation channel affects the point but not this
                // angle.
                angle = shared->getRotation().getZ().getValueAsDouble(time);
            }
        }
        if (specular->anisotropicModel == SpecularMaterialLayer::AnisotropicAngleMap) {
            angleMap = true;
        } else if (specular->anisotropicModel == SpecularMaterialLayer::Cylindrical) {
            axis = {0.0, 0.0, 1.0};
            KWMatrix44Tmpl<double> m;
            m(0, 3) = point.x;
            m(1, 3) = point.y;
            m(2, 3) = point.z;
            // Mode 1 turns the per-glyph flag off and, when the record has a first matrix, takes
            // the point from the product with it. In the other modes the point comes back out of
            // the matrix unchanged.
            if (qvAppendValue(layer.anisotropicTransformModeChannel(), time, 0.0) == 1.0) {
                specular->cylindricalPerGlyph = false;
                if (info.firstMatrix)
                    m = m * *info.firstMatrix;
            } else {
                specular->cylindricalPerGlyph = true;
            }
            point = {m(0, 3), m(1, 3), m(2, 3)};
        } else if (specular->anisotropicModel == SpecularMaterialLayer::Linear) {
            // Only the linear geometry uses the angle. The cylindrical one has a fixed z axis, and
            // the angle-map geometry writes a zero axis.
            axis = QVLinearAnisotropicAxis(angle);
        }
        qvAppendVector3(material, u.anisotropicAxis, axis);
        qvAppendVector3(material, u.anisotropicPoint, point);
        // Maps -1..1 to 0..1: -1 gives 0, 0 gives 0.5 and 0.5 gives 0.75. Nothing clamps the
        // result, so the input range carries through.
        material.addUniformValue(u.anisotropicGrooviness, (layer.anisotropicGrooviness(time) + 1.0) * 0.5);
    } else {
        // Set explicitly so that a layer with anisotropy off does not depend on the model the
        // renderer layer was constructed with.
        specular->anisotropicModel = SpecularMaterialLayer::Isotropic;
    }

    // Returns 1.0 without a finish folder. The conditionals at the call sites are still needed,
    // because the channel's address is formed by calling through finish before this runs.
    const auto factor = [&](const QVChannelBase* channel) { return finish ? qvAppendSequenceFactor(channel, info) : 1.0; };
    // Component 0 goes with the folder's x channel and drives the lights; component 1 goes with y
    // and drives the environment. A missing brightness counts as 1.0, a missing shininess as 0.5.
    const double lights = qvAppendComponent(layer.brightnessChannel(), 0, time, 1.0) *
                          factor(finish ? &finish->brightnessChannel().getX() : nullptr);
    const double environment = qvAppendComponent(layer.brightnessChannel(), 1, time, 1.0) *
                               factor(finish ? &finish->brightnessChannel().getY() : nullptr);
    const double shininess = qvAppendComponent(layer.shininessChannel(), 0, time, 0.5) *
                             factor(finish ? &finish->shininessChannel().getX() : nullptr);
    const double envShininess = qvAppendComponent(layer.shininessChannel(), 1, time, 0.5) *
                                factor(finish ? &finish->shininessChannel().getY() : nullptr);
    material.addUniformValue(u.specularIntensity, lights);
    material.addUniformValue(u.envIntensity, environment);
    material.addUniformValue(u.envShininess, envShininess);
    material.addUniformValue(u.shininess, shininess);
    // The test runs on the values after the glyph factors. One brightness of 0.8 with glyph
    // factors of 0.5 and 1.0 gives 0.4 and 0.8, so the responses are separated for that glyph
    // although the layer has a single brightness.
    specular->separateEnvResponse = lights != environment || shininess != envShininess;

    // Both conditions are needed: an image that is still assigned but not selected is ignored, and
    // a selection without an image binds nothing. The intensity uniforms above are written either
    // way.
    if (QVChannelMaterialLayerMap* map = layer.specularIntensityImageChannel();
        map && layer.specularIntensitySelection() != 0) {
        qvAppendSpecularMap(*map, layered, finish ? &finish->brightnessTexturePositionChannel() : nullptr,
                            finish ? &finish->brightnessTextureScaleChannel() : nullptr,
                            finish ? &finish->brightnessTextureRotationChannel() : nullptr, info, u,
                            u.specularIntensityMap, u.specularIntensityMapMatrix);
        // The white and black levels are written as separate uniforms, evaluated from the map at
        // the render time. They are skipped together with the map.
        material.addUniformValue(u.specularIntensityWhiteLevel, map->getWhiteLevel().getValueAsDouble(time));
        material.addUniformValue(u.specularIntensityBlackLevel, map->getBlackLevel().getValueAsDouble(time));
    }
    if (QVChannelMaterialLayerMap* map = layer.specularShininessImageChannel();
        map && layer.specularShininessSelection() != 0) {
        qvAppendSpecularMap(*map, layered, finish ? &finish->shininessTexturePositionChannel() : nullptr,
                            finish ? &finish->shininessTextureScaleChannel() : nullptr,
                            finish ? &finish->shininessTextureRotationChannel() : nullptr, info, u,
                            u.specularShininessMap, u.specularShininessMapMatrix);
        material.addUniformValue(u.specularShininessWhiteLevel, map->getWhiteLevel().getValueAsDouble(time));
        material.addUniformValue(u.specularShininessBlackLevel, map->getBlackLevel().getValueAsDouble(time));
    }
    // The angle map gets no glyph channels, hence the three nulls; it is placed by its own
    // transform for every glyph.
    if (QVChannelMaterialLayerMap* map = layer.anisotropicAngleImageChannel(); map && angleMap) {
        qvAppendSpecularMap(*map, layered, nullptr, nullptr, nullptr, info, u, u.specularAnisotropicAngleMap,
                            u.specularAnisotropicAngleMapMatrix);
        // The binding starts the sampler's settings afresh: it is the
        // grooves' angle map again.
        VxMaterialSamplerInfo* sampler = material.obtainSamplerInfo(u.specularAnisotropicAngleMap.get());
        if (!sampler)
            throw KWNullPointerException();
        sampler->attributes.lastFlag = true;
        sampler->hasAttributes = true;
    }

    if (colorModel == VxMaterialLayer::Map) {
        // The metallic image goes to the layer's general texture map, the slot the diffuse and
        // flat layers use for their fill. Without an image nothing is bound and the colour model
        // stays Map.
        if (QVChannelMaterialLayerMap* map = layer.specularMetallicImageChannel())
            qvAppendSpecularMap(*map, layered, finish ? &finish->metallicTexturePositionChannel() : nullptr,
                                finish ? &finish->metallicTextureScaleChannel() : nullptr,
                                finish ? &finish->metallicTextureRotationChannel() : nullptr, info, u, u.textureMap,
                                u.textureMapMatrix);
    } else if (colorModel == VxMaterialLayer::Solid) {
        KWColor c(1.0f, 1.0f, 1.0f, 1.0f, qvAppendWorkingSpace(info));
        if (auto* channel = dynamic_cast<const QVChannelColorNoAlpha*>(layer.specularMetallicColorChannel()))
            c = channel->getColor(time);
        // The glyph's colour change is applied here only with a finish folder; otherwise the
        // layer's metallic colour goes straight to the conversion.
        if (finish)
            c = qvAppendGlyphColor(c, &finish->metallicColorChannel(), info);
        double color[4];
        qvAppendWorkingColor(c, info, color);
        material.addUniformValue(u.color, color[0], color[1], color[2], 1.0);
    } else if (colorModel == VxMaterialLayer::LerpWhiteToDiffuse) {
        // The scalar is the layer's metallic amount times the glyph's factor: 0.6 with a factor of
        // 0.5 gives 0.3. Only this colour model writes it.
        material.addUniformValue(u.specularMetallicScalar,
                                 layer.specularMetallic(time) * factor(finish ? &finish->metallicChannel() : nullptr));
    }
    // A highlight writes a constant zero diffuse alpha, where the diffuse and flat layers write
    // their opacity. No opacity channel is read in this function.
    material.addUniformValue(u.diffuseAlpha, 0.0);
}

void AppendBumpMapLayerToLayeredMaterial(const QVMaterialBumpIF& layer, QVMaterialLayerBase::LayeredMaterialInfo& info,
                                         bool insertBelowBumpGroups)
{
    VxLayeredMaterial& material = qvAppendMaterial(info);
    const CMTime time = qvAppendTime(info);

    KWPtr<BumpMaterialLayer> bump(new BumpMaterialLayer(reinterpret_cast<std::intptr_t>(&layer),
                                                        static_cast<KWWorkingGamutValue>(material.workingColorSpace)));
    // Rounds as the flat operator does, but with Add as the default, so 0, a missing channel and
    // values that round to 3 or more all add.
    switch (static_cast<int>(qvAppendValue(layer.bumpMapOperatorChannel(), time, 0.0) + 0.5)) {
    case 1:
        bump->blendOperator = KWPtr<VxMaterialLayerOperator>(new BumpMaterialLayer::Replace(bump.get()));
        break;
    case 2:
        bump->blendOperator = KWPtr<VxMaterialLayerOperator>(new BumpMaterialLayer::Multiply(bump.get()));
        break;
    default:
        bump->blendOperator = KWPtr<VxMaterialLayerOperator>(new BumpMaterialLayer::Add(bump.get()));
        break;
    }
    // The flag changes only the position in the stack. The operator is already set, and the
    // texture and gain below are handled the same way for both positions.
    if (insertBelowBumpGroups)
        QVInsertLayerBelowGroupAffectedByBump(material, bump);
    else
        material.appendLayer(bump);

    QVChannelMaterialLayerMap* map = layer.bumpMapImageChannel();
    // Without an image the bump layer stays in the material with its operator, but no texture is
    // bound and no gain is passed.
    if (!map)
        return;
    auto* layered = dynamic_cast<QVLayeredMaterial*>(layer.objectManipulator());
    const QVMaterialLayerSequenceFolder* folder = qvAppendSequenceFolder(layer.sequenceChannels(), info);
    KWMatrix44Tmpl<double> placement;
    Tintwork::TextureTransformBasis basis = 0;
    qvAppendPlacement(time, map->getTransform(), layered, folder, info, placement, basis);
    // The glyph's gain: the first channel of a bump-map or distress folder.
    const QVChannelBase* sequenceGain = nullptr;
    // When the folder is null or of neither kind, both casts give null and sequenceGain stays
    // null, which makes the factor below 1.0.
    if (auto* bumpFolder = dynamic_cast<const QVMaterialBumpMapLayerSequenceFolder*>(folder))
        sequenceGain = &bumpFolder->diffuseGainChannel();
    else if (auto* distressFolder = dynamic_cast<const QVMaterialDistressLayerSequenceFolder*>(folder))
        sequenceGain = &distressFolder->gainChannel();
    // Layer gain and glyph factor multiply: 2.0 with a factor of 0.25 gives 0.5. A missing gain
    // channel counts as 1.0, so the relief then depends on the glyph alone.
    const double gain = qvAppendValue(layer.bumpMapDiffuseGainChannel(), time, 1.0) *
                        qvAppendSequenceFactor(sequenceGain, info);
    // The renderer layer is passed by its ID, so no uniform handles are fetched in this function;
    // the gain goes along with the texture.
    AddBumpTextureToMaterial(info, &layer, bump->getID(), placement, basis, kCheckTransNone, gain);
}

// Gives code outside this file the same rule the append functions use, since the helper itself has
// internal linkage. Change the rule in the helper so that both stay in step.
double QVMaterialSequenceFactor(const QVChannelBase* channel, const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    return qvAppendSequenceFactor(channel, info);
}

// Forwards to the colour helper used by the diffuse, flat, Fresnel and specular layers. The
// returned colour may be in the sequence channel's colour space instead of the layer colour's, so
// callers should read its space before using the components.
KWColor QVMaterialSequenceGlyphColor(const KWColor& layerColor, const QVChannelBase* sequenceColor,
                                     const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    return qvAppendGlyphColor(layerColor, sequenceColor, info);
}
