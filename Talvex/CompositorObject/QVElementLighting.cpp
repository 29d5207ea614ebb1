// The element's lighting, material properties and shadows in the renderer's
// scene.

#include <Talvex/CompositorObject/QVElement.h>

#include <Talvex/CompositorObject/QVFolderElementShadows.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLightingFolder.h>
#include <Talvex/CompositorObject/QVTransformMath.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include <cmath>
#include <memory>

namespace {

// A light of a type that can cast shadows (directional, point, spot) with
// its shadows switched on.
bool hasShadowLight(const VxLightSet& lights)
{
    // One matching light is enough. A light of type 0 does not count even with castsShadows set.
    for (const VxLight& light : lights.lights)
        if (light.type != 0 && light.castsShadows)
            return true;
    return false;
}

// Any value other than zero counts as on, so the channel is read as a number and not compared with
// 1.
bool switchedOn(const QVChannelBool& channel, const CMTime& t) { return channel.getValueAsDouble(t) != 0.0; }

} // namespace

// Mirrors the conditions under which buildMaterials can turn casting or receiving on.
// setGeodeProperties asks this first, because the bounds it then stores in the geode are what
// setShadowBounds later copies into the material. If the conditions drift apart, shadows get stale
// bounds.
bool QVElement::canBeAffectedByShadows(const VxLightSet& lights, const QVRenderParams& params)
{
    if (lights.count() == 0)
        return false;
    if (!params.getShowShadows() && !isLit(params))
        return false;
    if (!hasShadowLight(lights))
        return false;
    const CMTime& time = params.getTime();
    // A precomposed element takes part in shadows only when flattened; mayShadow in buildMaterials
    // keeps the same rule.
    if (isPrecomposed(time) && !isFlattened())
        return false;
    auto* shadows = dynamic_cast<QVFolderElementShadows*>(_elementShadowsFolder);
    if (!shadows)
        return false;
    const CMTime t = globalToLocalTime(time);
    return switchedOn(shadows->cast(), t) || switchedOn(shadows->receive(), t);
}

void QVElement::buildLighting(VxGeode& geode, const VxLightSet& lights, const QVRenderParams& params)
{
    const bool lit = isLit(params);
    // With no lights, or with shadows hidden on an unlit element, the geode is marked unlit and
    // neither matrices nor materials are worked out.
    if (lights.count() == 0 || (!params.getShowShadows() && !lit)) {
        geode.setLit(false);
        return;
    }

    QVGroup* partition = isInWorldPartition();
    QVRenderParams copy(params);
    QVRenderState& state = copy.getRenderState();
    state.setIncludeFlattenTransform(false);

    KWMatrix44Tmpl<double> partitionInverse;
    if (partition) {
        const bool ignoredAspect = state.getIgnorePixelAspect();
        // Pixel aspect is ignored for the partition's matrix alone. The caller's setting goes back
        // before the element's own matrix is read from the same state.
        state.setIgnorePixelAspect(true);
        KWMatrix44Tmpl<double> partitionMatrix;
        partition->getTransformMatrix(&partitionMatrix, state);
        state.setIgnorePixelAspect(ignoredAspect);
        // A singular partition matrix gets its planar inverse (or stays as
        // the identity) rather than stopping the build.
        if (!partitionInverse.invert(partitionMatrix, 0.0) &&
            !partitionInverse.planarInverseZ(partitionMatrix, 0.0))
            partitionInverse.setIdentity();
        // Set only after the partition's own matrix has been taken, so it changes the element's
        // matrix and not the partition's.
        if (isInPrecomposedWorld() == partition)
            state.setLocalOriginNode(partition);
    }

    KWMatrix44Tmpl<double> matrix;
    getTransformMatrix(&matrix, state);
    // The changed copy is passed on, not the caller's params, so getShadowMat starts from the same
    // flatten setting and local origin as the matrix above.
    const VxMaterialProperties properties = buildMaterials(copy, lights, geode);
    geode.setLighting(lit, lights, properties, matrix, partition != nullptr, partitionInverse);
}

VxMaterialProperties QVElement::buildMaterials(const QVRenderParams& params, const VxLightSet& lights, VxGeode& geode)
{
    const CMTime& time = params.getTime();
    const CMTime t = globalToLocalTime(time);
    const bool shadowsShown = hasShadowLight(lights) && params.getShowShadows();
    const bool mayShadow = isPrecomposed(time) ? isFlattened() : true;

    VxMaterialProperties properties;
    if (auto* folder = dynamic_cast<QVLightingFolder*>(_lightingFolder)) {
        std::unique_ptr<VxMaterialProperties> built(folder->buildVxMaterialProperties(t));
        properties = *built;
    }
    // Replaces whatever the lighting folder put in this field.
    properties.lit = isLit(params);

    auto* shadows = dynamic_cast<QVFolderElementShadows*>(_elementShadowsFolder);
    const bool cast = shadows && switchedOn(shadows->cast(), t);
    const bool receive = shadows && switchedOn(shadows->receive(), t);
    const bool only = shadows && switchedOn(shadows->only(), t);
    // Casting and receiving need a shadow light, shadows shown, a permitted precomposition state
    // and their own switch. The shadows-only flag does not depend on the precomposition state.
    properties.castsShadows = shadowsShown && mayShadow && cast;
    properties.receivesShadows = shadowsShown && mayShadow && receive;
    properties.shadowsOnly = shadowsShown && only;
    properties.filterCastShadows = false;
    properties.shadowScale.x = castShadowMaxScale(params);

    const QVRenderState& state = params.getRenderState();
    // Must follow the casting and receiving flags, which decide whether the bounds are copied.
    setShadowBounds(state, properties, geode);
    if (properties.receivesShadows) {
        QVGroup* precomposed = isInPrecomposedWorld();
        // Applies only when the precomposed world is also the partition. A render ratio of 1 with
        // a group ratio of 2 gives a y scale of 0.5.
        if (precomposed && precomposed == isInWorldPartition())
            properties.shadowScale.y = state.getPixelAspectRatio() / precomposed->getPixelAspectRatio();
        properties.matrix = getShadowMat(state);
    }
    return properties;
}

void QVElement::setShadowBounds(const QVRenderState&, VxMaterialProperties& properties, VxGeode& geode)
{
    if (properties.castsShadows || properties.receivesShadows)
        properties.bounds = geode.shadowBounds;
}

// Builds the matrix of the element's plane, not of its image: the parent's transform without scale
// and shear, times the element's X and Y rotation, moved along the normal onto the plane. Spin
// about Z and position within the plane are dropped. An unrotated element at (3, 4, 5) has normal
// (0, 0, 1), so k is 5 and the shift is (0, 0, 5).
KWMatrix44Tmpl<double> QVElement::getShadowMat(const QVRenderState& state)
{
    QVRenderState copy = state;
    std::uint32_t mask = copy.getComponentMask() & ~(kQVMaskShearX | kQVMaskShearY | kQVMaskScaleX | kQVMaskScaleY);
    copy.setComponentMask(mask);

    KWMatrix44Tmpl<double> parent;
    if (auto* owner = dynamic_cast<QVElement*>(getParent()))
        owner->getTransformMatrix(&parent, copy);

    // Switched on after the parent's matrix is read, so that one still follows the caller's
    // setting. It stays on for the rotation matrix below.
    copy.setLocalOnly(true);
    copy.setComponentMask(mask & ~kQVMaskRotationZ);
    KWMatrix44Tmpl<double> local;
    getTransformMatrix(&local, copy);

    // The third column is where the matrix sends the Z axis, which is the plane's normal; the
    // fourth, divided by w, is the element's position.
    KWVector3<double> n(local(0, 2), local(1, 2), local(2, 2));
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length > 1.0000000116860974e-7 || length < -1.0000000116860974e-7)
        n = KWVector3<double>(n.x / length, n.y / length, n.z / length);
    const double w = local(3, 3) != 0.0 ? local(3, 3) : 1.0;
    const KWVector3<double> p(local(0, 3) / w, local(1, 3) / w, local(2, 3) / w);
    // The point of the element's plane nearest to the parent's origin; a
    // degenerate normal leaves it at the origin.
    const double nn = n.x * n.x + n.y * n.y + n.z * n.z;
    // Dividing by the squared length keeps the projection right even when the normal was too short
    // to be normalised.
    const double k = nn != 0.0 ? (n.x * p.x + n.y * p.y + n.z * p.z) / nn : 0.0;

    copy.setComponentMask(kQVMaskRotationX | kQVMaskRotationY);
    KWMatrix44Tmpl<double> rotation;
    getTransformMatrix(&rotation, copy);
    rotation.leftTranslate(k * n.x, k * n.y, k * n.z);
    return parent * rotation;
}
