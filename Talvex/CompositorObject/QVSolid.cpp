/*
 * Gives 3D solids their shared material, bounds and shadow switches, and leaves the shape to
 * subclasses. A render adds a two-layer material to the graph builder and then calls addGeometry,
 * which throws here and which a subclass overrides; addSizedMesh is there to place a mesh at a
 * given size under the node's transform. The shadow decision is made twice per solid, once for
 * receiving on the material and once for casting on the mesh's group. Flat bounds are derived from
 * the local volume by dropping its depth.
 */
#include <Talvex/CompositorObject/QVSolid.h>

#include <Talvex/CompositorObject/QVFolderElementShadows.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelFlags.h>

#include <algorithm>

namespace {

// Default colour components. Alpha gets no default of its own in the constructor.
constexpr double kSolidRed = 0.25;
constexpr double kSolidGreen = 0.6;
constexpr double kSolidBlue = 1.0;
constexpr double kSolidShininess = 90;

// Source identifiers of the two layers.
constexpr std::int32_t kSolidDiffuseSource = -1;
constexpr std::int32_t kSolidFresnelSource = 1;
// The diffuse layer lays its colour over the colour beneath.
constexpr std::int32_t kSolidOverDiffuse = static_cast<std::int32_t>(DiffuseMaterialLayer::ColorOperator::OverDiffuseColor);

void solidSetDefault(QVChannelDouble& channel, double value)
{
    channel.setDefaultValue(value);
    channel.reset();
}

// The inherited size channels mean nothing to a solid: hidden, with the state
// kept as default.
void solidHide(QVChannel& channel)
{
    // Hidden first, then saved, so that the default state includes the flag.
    channel.setFlag(kQVChannelFlagHidden);
    channel.saveStateAsDefault();
}

} // namespace

// Answers whether the solid receives shadows (receive true) or casts them (receive false). The
// channel decides only after the checks on the scene have passed; a failed check means no shadow.
bool QVSolid::shadowSwitch(const QVRenderParams& params, const VxGraphBuilder& builder, bool receive)
{
    // Shadows reach a solid only from a light of the partition that casts
    // them (directional, point or spot), with shadows shown, as they reach
    // a flat layer.
    if (!params.getShowShadows())
        return false;
    bool shadowLight = false;
    // The range test relies on the light types from kDirectional to kSpot being consecutive. One
    // light that qualifies is enough.
    for (const VxLight& light : builder.getLights().lights)
        if (light.type >= VxLight::kDirectional && light.type <= VxLight::kSpot && light.castsShadows)
            shadowLight = true;
    if (!shadowLight)
        return false;
    const CMTime& time = params.getTime();
    // A precomposed solid takes part in shadows only when it is flattened as well.
    if (isPrecomposed(time) && !isFlattened())
        return false;
    auto* shadows = dynamic_cast<QVFolderElementShadows*>(&getElementShadowsFolder());
    if (!shadows)
        return false;
    const QVChannelBool& channel = receive ? shadows->receive() : shadows->cast();
    // The channel is read at the solid's local time, whereas the precomposed test above uses the
    // render time. Any value other than zero counts as on.
    return channel.getValueAsDouble(globalToLocalTime(time)) != 0.0;
}

// Both channels take the address of _materialFolder. Members are initialised in declaration order,
// so the folder must stay declared ahead of them.
QVSolid::QVSolid(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVImageGenerator(factory, name, objectID),
      _materialFolder(nullptr, getClassString("Solid", "Material"), &getGeneratorFolder(), kMaterialFolderID, 0),
      _color(getClassString("Solid", "Color"), &_materialFolder, kColorID, 0),
      _shininess(kSolidShininess, getClassString("Solid", "Shininess"), &_materialFolder, kShininessID, 0)
{
    solidSetDefault(_color.getRed(), kSolidRed);
    solidSetDefault(_color.getGreen(), kSolidGreen);
    solidSetDefault(_color.getBlue(), kSolidBlue);
    solidHide(getWidthChannel());
    solidHide(getHeightChannel());
    solidHide(getPixelAspectRatioChannel());
}

QVSolid::QVSolid(const QVSolid& source, std::uint32_t copyFlags)
    : QVImageGenerator(source, copyFlags),
      _materialFolder(source._materialFolder, nullptr),
      _color(source._color, [this]() {
          // Runs before _color is built: children that came along with the copied folder are
          // removed, so that the folder holds just the channels added from here on. The folder
          // must already be constructed at this point.
          _materialFolder.deleteAllDescendants();
          return &_materialFolder;
      }()),
      _shininess(source._shininess, &_materialFolder)
{
    // The folder was copied with a null parent, so it is attached to this object's generator
    // folder here.
    getGeneratorFolder().push_back(&_materialFolder);
}

QVSolid::~QVSolid() = default;

// Every node gets the element's assignment; the material is taken over only when the other node is
// a solid too.
QVSceneNode& QVSolid::operator=(const QVSceneNode& other)
{
    QVElement::operator=(other);
    if (const auto* source = dynamic_cast<const QVSolid*>(&other)) {
        _materialFolder.assign(&source->_materialFolder);
        _color.assign(&source->_color);
        _shininess.assign(&source->_shininess);
    }
    return *this;
}

bool QVSolid::is3D() const { return true; }

void QVSolid::getOriginalBounds(KWRect<double>& rect, const QVRenderState& state)
{
    // The volume comes from the subclass's geometry. A bare solid has none:
    // the element's volume would ask the bounds again, which come here, so a
    // second visit on this thread leaves the volume empty.
    thread_local const QVSolid* visiting = nullptr;
    KWBox<double> box;
    if (visiting != this) {
        // The previous solid is remembered because one solid's volume may ask for another's
        // bounds; it is put back afterwards.
        const QVSolid* outer = visiting;
        visiting = this;
        try {
            getLocalVolume(box, state);
        } catch (...) {
            // Without this, an exception would leave the mark set, and the next call for this
            // solid on the thread would skip its volume.
            visiting = outer;
            throw;
        }
        visiting = outer;
    }
    // Depth is dropped: a box from -50 to 50 in x gives x = -50 and width 100.
    rect = KWRect<double>(box.minX, box.minY, box.maxX - box.minX, box.maxY - box.minY);
}

void QVSolid::getImageBoundsWithEffectsAndCrop(KWRect<double>* rect, const QVRenderState& state)
{
    // A null rect is accepted and ignored. The qualified call uses this class's bounds even when a
    // subclass overrides them, and nothing is added for effects or crop.
    if (rect)
        QVSolid::getOriginalBounds(*rect, state);
}

void QVSolid::buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState&)
{
    addMaterial(params, builder);
    addGeometry(params, builder);
}

void QVSolid::addMaterial(const QVRenderParams& params, VxGraphBuilder& builder)
{
    const CMTime& time = params.getTime();
    KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
    material->addUniformValue(VxMaterial::globalAlpha(), 1.0);

    // Layers are appended from the bottom up, diffuse first and Fresnel over it. The uniforms of
    // each are looked up for the pair of material and layer, after the layer has been appended.
    KWPtr<DiffuseMaterialLayer> diffuse(new DiffuseMaterialLayer(kSolidDiffuseSource));
    material->appendLayer(diffuse);
    const VxMaterialLayerUniform& u1 = *VxMaterialLayerUniform::get(material.get(), diffuse);
    diffuse->setBlendMode(kSolidOverDiffuse);

    const KWColor color = _color.getColor(time);
    float r = color.getRed();
    float g = color.getGreen();
    float b = color.getBlue();
    float a = color.getAlpha();
    const KWColorSpaceHandle& space = params.getWorkingColorSpace();
    // Converted only when both sides have a colour space; otherwise the raw components go to the
    // layer. Unlike opacity, which is applied further down, this alpha belongs to the layer's
    // colour.
    if (space && color.getColorSpace())
        color.getRGBA(space, r, g, b, a);
    material->addUniformValue(u1.color, r, g, b, a);
    material->addUniformValue(u1.diffuseAlpha, 1.0);
    material->addUniformValue(u1.diffuseIntensity, 1.0);

    KWPtr<FresnelLayer> fresnel(new FresnelLayer(kSolidFresnelSource));
    material->appendLayer(fresnel);
    const VxMaterialLayerUniform& u2 = *VxMaterialLayerUniform::get(material.get(), fresnel);
    material->addUniformValue(u2.diffuseIntensity, 1.0);
    material->addUniformValue(u2.diffuseAlpha, 1.0);
    material->addUniformValue(u2.specularIntensity, 10.0);
    material->addUniformValue(u2.color, 1.0, 1.0, 1.0, 1.0);
    // Shininess is entered twice, and the order matters because the later entry counts. With the
    // default of 90 this one holds 90 and the later one about 0.9.
    material->addUniformValue(u2.shininess, _shininess.getValueAsDouble(time));
    material->addUniformValue(u2.faceForeground, 0.1);
    material->addUniformValue(u2.edgeForeground, 0.2);
    material->addUniformValue(u2.fresnelExponent, 3.0);
    // The shading program reads the later entry: the shininess in single
    // precision, on its own scale.
    material->addUniformValue(u2.shininess,
                                 static_cast<double>(static_cast<float>(_shininess.getValueAsDouble(time))) / 100.0);

    // A solid below full opacity is drawn translucent: the opacity becomes
    // the material's alpha (the later global-alpha entry is the one drawn).
    const double opacity = getOpacity(time);
    // At an opacity of 1 or more no alpha is set. An opacity of 0.4 is passed on as 0.4, and a
    // negative one is clamped to 0.
    if (opacity < 1.0) {
        VxMaterialAlpha alpha;
        alpha.first = std::max(0.0, opacity);
        material->setAlpha(alpha);
    }
    material->workingColorSpace = static_cast<int>(params.getWorkingGamut());
    material->useShadows = shadowSwitch(params, builder, true);
    builder.add3d(material, params.getWorkingGamut());
}

// Reached only when a subclass has no geometry of its own. The material is already in the builder
// by then, and buildRenderGraph lets the exception through.
void QVSolid::addGeometry(const QVRenderParams&, VxGraphBuilder&)
{
    KW_THROW(KWUnsupportedOperationException, "subclass must implement");
}

void QVSolid::addSizedMesh(const QVRenderParams& params, VxGraphBuilder& builder, const KWPtr<VxSceneObject>& mesh,
                           double sizeX, double sizeY, double sizeZ)
{
    KWPtr<VxGroup> group(new VxGroup());
    // The transform must be set before it is read below, since the size is multiplied into it.
    setVantrixTransform(*group, params);
    KWMatrix44Tmpl<double> m = group->transform;
    const double scale[3] = {sizeX, sizeY, sizeZ};
    // Scaling the first three columns applies the size in the mesh's own space, before the node's
    // transform; column 3, the translation, is untouched. Sizes 200, 1 and 50 multiply column 0 by
    // 200, skip column 1 and multiply column 2 by 50.
    for (int column = 0; column < 3; ++column) {
        if (scale[column] == 1.0)
            continue;
        for (int row = 0; row < 4; ++row)
            m(row, column) *= scale[column];
    }
    group->setTransform(m);
    // A solid whose shadows are switched off stays out of the shadow maps.
    if (!shadowSwitch(params, builder, false))
        group->getAttributesPerRenderInstance().flag1 = false;
    // The mesh goes into whichever group is current, so it is added between these two calls, and
    // the group must be closed again for later nodes.
    builder.addGroupAndMakeCurrent(group);
    builder.add3d(mesh, params.getWorkingGamut());
    builder.endInsertingIntoGroup();
}

KWString QVSolid::getString(const char* text) { return KWString(text); }

// The class name is ignored: "Solid" with "Color" gives "Color".
KWString QVSolid::getClassString(const char*, const char* text) { return KWString(text); }

// Only the third argument is used; the text comes back as given.
KWString QVSolid::getString2(const char*, const char*, const char* value) { return KWString(value); }

bool QVSolid::isLocalized() { return false; }
