// The group's part in building the renderer's scene: members shown directly
// or precomposed into one image, partitions, lights and effects for the
// members, the camera lock and the 360 view.

#include <Talvex/CompositorObject/QVGroup.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVVxCachingImageSource.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxEquirectProject.h>
#include <Vantrix/VxEquirectReorient.h>
#include <Vantrix/VxFixedSize.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxOverlayDrawing.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix33Tmpl.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>

#include <rasterine/GL.h>

#include <cmath>
#include <numbers>

namespace {

using RenderGraphMatrix = KWMatrix44Tmpl<double>;

// A null parent and a parent that is not a group both give null, which the walk below takes as the
// top of the group tree.
const QVGroup* renderGraphOwner(const QVSceneNode& node) { return dynamic_cast<const QVGroup*>(node.getParent()); }

bool renderGraphIsolating(int blendMode) { return QVGroup::isIsolatingBlendMode(blendMode); }

// Walks up from the group while the group reached does not partition the
// world: false when an owner group of another dimension type than 3D is met,
// true at a partitioning group or at the top of the group tree.
bool renderGraphReachesLightingWorld(const QVGroup& group)
{
    // Each turn of the loop moves one owner up. The group passed in is tested for partitioning
    // first, so a group that partitions the world itself gives true whatever its owners are.
    const QVGroup* g = &group;
    while (!g->partitionsWorld()) {
        const QVGroup* owner = renderGraphOwner(*g);
        if (!owner)
            return true;
        if (owner->getDimensionType() != QVGroup::kDimension3D)
            return false;
        g = owner;
    }
    return true;
}

// The render camera's matrix that a camera-locked group is carried by:
// C · T(0, 0, −f) (camera model 0 with a focal distance) · S(s) (a camera
// scale other than 1).
RenderGraphMatrix renderGraphCameraLock(const VxCamera& camera)
{
    // Both later factors are multiplied on the right, so they act on a point before the camera's
    // matrix does, the scale first. With f = 1000 and s = 2 the point (10, 0, 0) becomes (20, 0,
    // 0), then (20, 0, −1000), and is then carried into the world.
    RenderGraphMatrix c = camera.localToWorldMatrix();
    if (camera.getCameraModel() == 0) {
        const double f = camera.getFocalDistance();
        if (f != 0)
            c.rightTranslate(0, 0, -f);
    }
    const double s = camera.getScale();
    if (s != 1)
        c.rightScale(s, s, s);
    return c;
}

// The upper-left 3×3 of the camera's local-to-world matrix decomposed with
// rotation order 4, two of its angles negated and rebuilt; the identity when
// the matrix cannot be decomposed.
KWMatrix33Tmpl<float> renderGraphViewRotation(const VxCamera& camera, bool negateX, bool negateY, bool negateZ)
{
    KWMatrix33Tmpl<float> out;
    KWMatrix44Parameters<double> p;
    // The order has to be set before the matrix is taken apart: the angles read out are only valid
    // for the order they were read in, and the rebuild below uses 4 again.
    p.rotationOrder = static_cast<RotationOrder>(4);
    if (!camera.localToWorldMatrix().getTransformation(p))
        return out;
    RenderGraphMatrix m;
    // Only the signs of the chosen angles change. The scale is put back as it was read, so the 3×3
    // copied out below carries the matrix's scale along with its turn.
    m.setTransformation(p.translationX, p.translationY, p.translationZ, negateX ? -p.rotationX : p.rotationX,
                        negateY ? -p.rotationY : p.rotationY, negateZ ? -p.rotationZ : p.rotationZ, p.scaleX, p.scaleY,
                        p.scaleZ, 0, 0, 0, 0, 0, 1, static_cast<TransformOrder>(0), static_cast<RotationOrder>(4));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out(r, c) = static_cast<float>(m(r, c));
    return out;
}

bool renderGraphNearIdentity(const KWMatrix33Tmpl<float>& m, float tolerance)
{
    // All nine entries are compared, so a scale counts as a difference as much as a turn does.
    // With a tolerance of 0.00001, a turn of 0.001 degrees (sine about 0.0000175) is already not
    // the identity.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const float expected = r == c ? 1.0f : 0.0f;
            if (std::fabs(m(r, c) - expected) > tolerance)
                return false;
        }
    return true;
}

// The scene's frame size, the default settings' without a scene.
void renderGraphSceneSize(const QVGroup& group, int* width, int* height)
{
    const QVScene* scene = group.getScene();
    // The defaults are a local object because the reference below may bind to them; they must stay
    // alive until both sizes are read.
    QVSceneSettings defaults;
    const QVSceneSettings& settings = scene ? scene->getSettings() : defaults;
    *width = static_cast<int>(settings.width);
    *height = static_cast<int>(settings.height);
}

// Rendered in the own space of a node inside it, a group moves nothing:
// that node's space has no parent transforms above it.
bool holdsOwnSpaceNode(const QVGroup& group, const QVRenderState& state)
{
    // The group does not count as lying inside itself. When the group is the own-space node, the
    // callers go on and ask for its transform.
    const QVTransformNode* own = state.ownSpaceNode;
    return own && own != &group && own->isDescendantOf(&group);
}

} // namespace

// --- Adding the group ------------------------------------------------------------------------------

void QVGroup::buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state)
{
    // Four ways to build are tried in turn and the first that fits is taken: frozen footage, the
    // cached render, one image for a precomposed or 360 group, and last the members placed
    // directly in the scene. A dirty cache still renders the members, through makeRender.
    if (hasValidFreezeFootage()) {
        buildFreezeRenderGraph(params, builder);
        return;
    }
    const int type = getDimensionType();
    if (shouldCacheRenders()) {
        buildCachedRenderGraph(params, builder, state);
        return;
    }
    if (isPrecomposed(kCMTimeZero) || type == kDimension360) {
        // The params are a copy: the resolution a 360 group changes is the
        // copy's, so the caller's is untouched when the build returns.
        QVRenderParams own(params);
        // Outside a full view render the 360 image is built at resolution (1, 1) whatever the
        // caller asked for; addPostEffects hands the scene's whole frame size to the projection
        // that reads it.
        if (type == kDimension360 && !params.getRenderState().fullViewRender)
            own.setResolution(KWVector2<double>(1, 1));
        // The type is read once into a local so that the partition before the image and the one
        // after it come as a pair. It is the same test addGroupToGraphBuilder uses to choose
        // between a camera and a local transform.
        const int cameraType = getPrecompCameraType(own.getRenderState());
        if (cameraType == 0)
            builder.partitionWorld();
        // The contents get a copy of the state. The caller goes on to build this group's siblings
        // with its own, and the transform set here must not reach them.
        QVRenderGraphState copy(state);
        copy.transform = builder.getCurrentLocalToWorld();
        QVElement::buildRenderGraph(own, builder, copy);
        if (cameraType == 0)
            builder.partitionWorld();
        return;
    }
    const QVRenderState& rs = params.getRenderState();
    // Only a 3D group with its layer order switched on, and not flattened in this render, is set
    // apart from the objects before and behind it. The flag is kept so that the closing partition
    // matches the opening one.
    const bool partitions =
        type == kDimension3D && getIsLayerOrderChannel().getValueAsInt(kCMTimeZero) != 0 && !isFlattened(rs);
    if (partitions)
        builder.partitionWorld();
    QVRenderGraphState copy(state);
    copy.transform = builder.getCurrentLocalToWorld();
    makeRenderGraphOfElements(params, builder, copy, false);
    if (partitions)
        builder.partitionWorld();
}

// Makes the group's node, places it, and leaves it the builder's current group, so what is added
// next lands inside it. makeRenderGraphOfElements closes the node when its members are in;
// setupGraphBuilder leaves it open on return.
void QVGroup::addGroupToGraphBuilder(VxGraphBuilder& builder, const QVRenderParams& params, bool force, bool nested)
{
    const QVRenderState rs = params.getRenderState();
    const int type = getDimensionType();
    KWPtr<VxGroup> group(new VxGroup());
    group->elementID[0] = getInstanceID();
    group->setLayerOrder(isLayerOrder());
    group->setIs360(type == kDimension360);
    double sx = 1, sy = 1, sz = 1;
    getScale(&sx, &sy, &sz, rs, false);
    // The sign of the product tells whether the picture is mirrored: (−1, 1) is, while (−1, −1) is
    // only a half turn and gives false. The z scale plays no part.
    group->flipped = sx * sy < 0;
    if (!getParent() && type != kDimension3D)
        group->doesReflect = false;

    // There are three placements: a nested precomposed group, a 3D group in the scene, and
    // everything else, which is flat. The group being flattened in this render is kept out of the
    // first, as are calls made with nested false.
    const bool precomposed = force || isPrecomposed(kCMTimeZero);
    if (precomposed && nested && rs.flattenGroup != this) {
        // With a camera of its own, or when forced, the group's node stays at the identity and the
        // camera does the placing. With camera type 0 it is the reverse: no camera is set and the
        // node takes the group's local transform.
        if (getPrecompCameraType(rs) != 0 || force) {
            group->transform.setIdentity();
            group->setCamera(getProjectionCamera(rs, force));
        } else {
            QVRenderState local(rs);
            local.localTransformOnly = 1;
            RenderGraphMatrix m;
            if (!holdsOwnSpaceNode(*this, local))
                getTransformMatrix(&m, local);
            group->transform = m;
        }
    } else if (type == kDimension3D && !isFlattened(rs)) {
        setVantrixTransform(*group, params);
    } else {
        group->setCamera(getProjectionCamera(rs, false));
        // The local copy asks for this group's transform alone, without its parents' and without
        // the flatten transform. The nodes above the group in the graph already carry theirs, so a
        // full transform would count them twice.
        QVRenderState local(rs);
        local.localTransformOnly = 1;
        local.applyFlattenTransform = false;
        RenderGraphMatrix m;
        if (!holdsOwnSpaceNode(*this, local))
            getTransformMatrix(&m, local);
        // The lock goes on the left: the group's own transform acts first and the result is then
        // carried by the camera, so the members keep their place in the frame as the camera moves.
        if (shouldLockToCamera(rs.fullViewRender) && params.getCamera())
            m = renderGraphCameraLock(*params.getCamera()) * m;
        group->transform = m;
    }
    builder.addGroupAndMakeCurrent(group);
}

// Opens the group's node, settles the state, lights and params its members get, builds the active
// members in list order and closes the node. The settings go into copies, so the caller's state
// and params are unchanged afterwards.
void QVGroup::makeRenderGraphOfElements(const QVRenderParams& params, VxGraphBuilder& builder,
                                        QVRenderGraphState& state, bool force)
{
    const QVRenderState rs = params.getRenderState();
    const CMTime time = params.getTime();
    const int type = getDimensionType();
    addGroupToGraphBuilder(builder, params, force, true);

    QVRenderGraphState copy(state);
    modifyGraphState(params, &copy);
    // These three must come after modifyGraphState, whose values they replace for a flattened
    // group.
    if (isFlattened()) {
        copy.reflectionEnabled = false;
        copy.castsReflection = true;
        copy.showsDirectly = true;
    }
    copy.depthClip = !shouldLockToCamera(rs.fullViewRender);

    // Which lights the members see.
    bool lightsChosen = false;
    // The group this render flattens takes its lights here even if it does not partition the
    // world. The flag keeps the next case from gathering them again or emptying them.
    if (rs.flattenGroup == this && type == kDimension3D && renderGraphReachesLightingWorld(*this)) {
        copy.shadowLights = gatherWorldLights(rs);
        lightsChosen = true;
    }
    // A group that does not partition the world skips this and passes on the lights it was given.
    // One that does either gathers lights of its own or starts with an empty set, so lights from
    // outside do not reach in.
    if (!lightsChosen && partitionsWorld()) {
        if (type == kDimension3D && renderGraphReachesLightingWorld(*this)) {
            QVRenderParams own(params);
            const bool precomposed = force || isPrecomposed(kCMTimeZero);
            // A precomposed group's members are drawn in the group's own space, so the lights have
            // to be gathered in that space too.
            if (precomposed)
                own.getRenderState().ownSpaceNode = this;
            copy.shadowLights = gatherWorldLights(own.getRenderState());
            // Only a group drawn straight into the scene adds its shadow casters to the request.
            // The image of a precomposed group gets its set from makeProjectedImageSource.
            if (!precomposed && params.getSharedInfo())
                params.getSharedInfo()->lights.add(buildShadowLights(copy));
        } else {
            copy.shadowLights = VxLightSet();
        }
    }
    builder.setLights(copy.shadowLights);

    addGeodeEffectsToState(copy, time);

    QVRenderParams members(params);
    if (isPrecomposed(kCMTimeZero) && isFlattened(rs)) {
        // A new camera is filled from the request's one and then centred, unturned and given
        // square pixels. Changing the request's camera itself would move everything else drawn
        // with it.
        KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
        if (params.getCamera())
            camera->copy(*params.getCamera());
        camera->setTranslation(KWVector3<double>(0, 0, 0));
        camera->setRotation(KWQuat<double>());
        camera->setPixelAspectRatio(1.0);
        members.setCamera(KWPtr<VxCamera>(camera));
    }
    if (type == kDimension360) {
        members.setShowLighting(false);
        members.setShowShadows(false);
    }
    // Read again now that the group's node is current, so that the members' transform includes the
    // group's own.
    copy.transform = builder.getCurrentLocalToWorld();

    // Partitions go around members with an isolating blend mode, without doubling between two of
    // them. For normal, isolating, isolating, normal they fall before the second, after the second
    // and after the third. An inactive isolating member still places its partitions, since only
    // its build is skipped.
    bool previousIsolating = false;
    for (QVSceneNode* member : descendantList()) {
        auto* element = dynamic_cast<QVElement*>(member);
        if (!element)
            continue;
        const bool isolating = renderGraphIsolating(element->getBlendMode(time));
        if (isolating && !previousIsolating)
            builder.partitionWorld();
        if (element->isActiveAtTime(time, false, true, true))
            element->buildRenderGraph(members, builder, copy);
        if (isolating)
            builder.partitionWorld();
        previousIsolating = isolating;
    }
    // The members' params share the request's shared information, so the
    // shadow lights they gathered are already the request's.
    builder.endInsertingIntoGroup();
}

// With nested false the precomposed placement is passed over, so the group gets its 3D or flat
// transform here even when it is precomposed.
void QVGroup::setupGraphBuilder(VxGraphBuilder& builder, const QVRenderParams& params)
{
    QVElement::setupGraphBuilder(builder, params);
    addGroupToGraphBuilder(builder, params, false, false);
}

// --- Images ----------------------------------------------------------------------------------------

KWPtr<VxImageSource> QVGroup::makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                    bool force)
{
    const int type = getDimensionType();
    // A 360 group's image is always forced.
    KWPtr<VxImageSource> image = makeProjectedImageSource(params, state, force || type == kDimension360);
    if (!image || type != kDimension2D || getFixedResolutionChannel().getValueAsInt(kCMTimeZero) == 0)
        return image;
    int w = static_cast<int>(getFixedWidthChannel().getValueAsInt(params.getTime()));
    int h = static_cast<int>(getFixedHeightChannel().getValueAsInt(params.getTime()));
    // Odd sizes are raised to the next even number so that half of them is whole and the box is
    // centred: 1921 becomes 1922 and the box starts at −961.
    w += w % 2;
    h += h % 2;
    KWPtr<VxFixedSize> fixed(new VxFixedSize(-w / 2, -h / 2, w, h));
    fixed->setInput(image.get());
    return KWPtr<VxImageSource>(fixed);
}

KWPtr<VxImageSource> QVGroup::makeProjectedImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                       bool force)
{
    KWPtr<VxImageSource> result = QVElement::makeProjectedImageSource(params, state, force);
    const int type = getDimensionType();
    if (type != kDimension2D && type != kDimension3D)
        return result;
    // Only a renderer can take a light set. A null image or another kind of source goes back as
    // the element made it.
    auto* renderer = dynamic_cast<VxRenderer*>(result.get());
    if (!renderer)
        return result;
    QVRenderGraphState copy(state);
    // A partitioning group does not use the lights of the state it was given but gathers them
    // anew, with only its local transform applied.
    if (partitionsWorld()) {
        QVRenderState local(params.getRenderState());
        local.localTransformOnly = 1;
        copy.shadowLights = gatherWorldLights(local);
    }
    renderer->setLightSet(buildShadowLights(copy));
    return result;
}

KWPtr<VxImageSource> QVGroup::addPostEffects(const QVRenderParams& params, const KWPtr<VxImageSource>& source)
{
    if (!source || getDimensionType() != kDimension360)
        return source;
    int width = 0, height = 0;
    renderGraphSceneSize(*this, &width, &height);
    const bool wrap = shouldWrapTexture();
    const QVRenderState& rs = params.getRenderState();
    if (rs.fullViewRender) {
        // The active camera comes before the params' camera. With neither, the rotation stays the
        // identity and the source is returned as it is, which also spares the image a needless
        // resampling.
        const KWPtr<VxCamera>& camera = params.getActiveCamera() ? params.getActiveCamera() : params.getCamera();
        KWMatrix33Tmpl<float> rotation;
        if (camera)
            rotation = renderGraphViewRotation(*camera, false, true, true);
        if (renderGraphNearIdentity(rotation, 0.00001f))
            return source;
        return KWPtr<VxImageSource>(new VxEquirectReorient(source, width, height, rotation, wrap));
    }
    const KWPtr<VxCamera>& camera = params.getCamera();
    double angle = 90.0;
    KWMatrix33Tmpl<float> rotation;
    if (camera) {
        angle = camera->getAngleOfView();
        // The signs differ from those of the full view: x and y are negated here, y and z there.
        // Swapping them would turn the view the wrong way.
        rotation = renderGraphViewRotation(*camera, true, true, false);
    }
    // The distance has to fit the width actually drawn, which is the request's when the render
    // covers the node's bounds and the scene's otherwise. The angle goes in as radians, 90 degrees
    // as about 1.5708.
    const int planeWidth = rs.useNodeBounds ? params.getWidth() : width;
    const float distance = VxEquirectProject::computeDistanceToImagePlane(
        static_cast<float>(planeWidth), static_cast<float>(angle * std::numbers::pi / 180.0));
    return KWPtr<VxImageSource>(new VxEquirectProject(source, width, height, distance, rotation, wrap));
}

// --- Transform and lighting ------------------------------------------------------------------------

void QVGroup::setVantrixTransform(VxSceneObject& object, const QVRenderParams& params)
{
    // The cached render's object is placed here too, so it lands where the group's own node would
    // in a 3D scene.
    QVRenderState local(params.getRenderState());
    local.localTransformOnly = 1;
    local.applyFlattenTransform = false;
    RenderGraphMatrix m;
    if (!holdsOwnSpaceNode(*this, local))
        getTransformMatrix(&m, local);
    // A group that should lock to the camera but renders without a camera
    // stays where its own transform puts it.
    if (shouldLockToCamera(params.getRenderState().fullViewRender) && params.getCamera())
        m = renderGraphCameraLock(*params.getCamera()) * m;
    object.setTransform(m);
}

void QVGroup::buildLighting(VxGeode& geode, const VxLightSet& lights, const QVRenderParams& params)
{
    // The group's image takes light from outside only if it partitions the world, may be lit from
    // there, and either light or shadow applies. If one of these fails it is drawn unlit.
    const bool shadowed = hasExternalShadow() && params.getShadows();
    const bool lit = hasExternalLight() && isLit(params);
    if (partitionsWorld() && isValidToLightOutside() && (lit || shadowed))
        QVElement::buildLighting(geode, lights, params);
    else
        geode.setLit(false);
}

VxLightSet QVGroup::buildShadowLights(const QVRenderGraphState& state)
{
    VxLightSet shadows;
    for (const VxLight& light : state.shadowLights.lights) {
        // Both tests must hold: a light of another kind is left out even when it is marked as
        // casting shadows.
        if ((light.type == VxLight::kDirectional || light.type == VxLight::kPoint || light.type == VxLight::kSpot) &&
            light.castsShadows)
            shadows.add(light);
    }
    return shadows;
}

bool QVGroup::doesTransformFromLocalToScreenSpace(const QVRenderParams& params)
{
    // This mirrors addGroupToGraphBuilder: a precomposed group of camera type 0 is placed by its
    // transform, and a 360 group outside the full view has been projected to a flat picture.
    const QVRenderState& rs = params.getRenderState();
    if (getPrecompCameraType(rs) == 0 && isPrecomposed(kCMTimeZero))
        return true;
    return getDimensionType() == kDimension360 && !rs.fullViewRender;
}

// --- Members ---------------------------------------------------------------------------------------

long QVGroup::eval(const QVRenderParams& params) { return evalFromTop(descendantList(), params); }

long QVGroup::evalFromTop(const QVSceneNodeList& nodes, const QVRenderParams& params)
{
    // The last member lies on top and is asked first. A result of 1 ends the walk; otherwise the
    // answer is that of the lowest active member, or 0 when none is active.
    long result = 0;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        auto* element = dynamic_cast<QVElement*>(*it);
        if (!element || !element->isActiveAtTime(params.getTime(), true, true, true))
            continue;
        result = element->eval(params);
        if (result == 1)
            return 1;
    }
    return result;
}

void QVGroup::reloadResources(RSContext* context)
{
    const QVSceneNodeList& members = descendantList();
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (auto* element = dynamic_cast<QVElement*>(*it))
            element->reloadResources(context);
    }
}

// --- Effects for the members and for the group's image ----------------------------------------------

bool QVGroup::shouldBeAppliedToChildrenAtTime(QVEffect* effect, const CMTime& time)
{
    if (!effect || getDimensionType() != kDimension3D)
        return false;
    // Groups saved with a version below 4 are judged by the plain element's blend mode instead of
    // the group's own reading of it.
    const int blend = getVersionChannel().getValueAsDouble(kCMTimeZero) < 4.0 ? QVElement::getBlendMode(kCMTimeZero)
                                                                       : getBlendMode(kCMTimeZero);
    return blend == kPassThroughBlendMode && effect->canBeAppliedToChildren(time);
}

QVEffectList QVGroup::getEffectListForChildren(const CMTime& time)
{
    // The walk goes from the last effect to the first. Inactive effects are passed over, but the
    // first active one that cannot go to the members ends it: with only the second of three unfit,
    // the members get the third alone.
    QVEffectList result;
    const QVEffectList& effects = getEffects();
    for (auto it = effects.rbegin(); it != effects.rend(); ++it) {
        QVEffect* effect = *it;
        if (!effect || !effect->isActiveAtTime(time, false, true, true))
            continue;
        if (!shouldBeAppliedToChildrenAtTime(effect, time))
            break;
        result.push_back(effect);
    }
    return result;
}

bool QVGroup::appliesEffectToChildren(const CMTime& time)
{
    // Each effect is asked by itself, without its place in the list or whether it is active. The
    // answer can therefore be true while the members' list is empty.
    for (QVEffect* effect : getEffects()) {
        if (shouldBeAppliedToChildrenAtTime(effect, time))
            return true;
    }
    return false;
}

QVEffectList QVGroup::getEffectListForGeodeAtTime(const CMTime& time)
{
    QVEffectList result;
    const QVEffectList& effects = getEffects();
    // Skips the run at the end of the list that goes to the members and keeps the rest for the
    // group's image, last effect first. Unlike the members' list, it does not leave out inactive
    // effects.
    auto it = effects.rbegin();
    while (it != effects.rend() && shouldBeAppliedToChildrenAtTime(*it, time))
        ++it;
    for (; it != effects.rend(); ++it)
        result.push_back(*it);
    return result;
}

QVEffectList QVGroup::getEffectListForGeode()
{
    // The element walks this list from its last effect to its first.
    const QVEffectList met = getEffectListForGeodeAtTime(kCMTimeZero);
    return QVEffectList(met.rbegin(), met.rend());
}

void QVGroup::addGeodeEffectsToState(QVRenderGraphState& state, const CMTime& time)
{
    const QVEffectList effects = getEffectListForChildren(time);
    // Appended behind what the groups further out have put there, so the outer groups' effects
    // come first.
    state.filterSources.insert(state.filterSources.end(), effects.begin(), effects.end());
}

// --- Drawing ---------------------------------------------------------------------------------------

void QVGroup::drawGeometry(bool filled, const QVRenderState& state, const KWMatrix44Tmpl<double>&)
{
    KWBox<double> box;
    getLocalVolume(box, state);
    Rasterine::GL gl;
    gl.pushMatrix();
    gl.translated((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, (box.minZ + box.maxZ) / 2);
    // The drawing calls take half sizes around the origin moved to the box's centre: x from −50 to
    // 150 gives a centre of 50 and a half size of 100. The absolute value keeps a box with swapped
    // corners from being drawn inside out.
    const double x = std::fabs(box.maxX - box.minX) / 2;
    const double y = std::fabs(box.maxY - box.minY) / 2;
    const double z = std::fabs(box.maxZ - box.minZ) / 2;
    if (filled)
        vxDrawFilledBox(x, y, z);
    else
        vxDrawOutlineBox(x, y, z);
    gl.popMatrix();
}

// --- The cached render ------------------------------------------------------------------------------

void QVGroup::buildCachedRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state)
{
    KWPtr<QVVxCachingImageSource> caching(new QVVxCachingImageSource(params, this));
    KWPtr<VxImageSource> rendered;
    // A clean cache gets no source, so nothing is rendered and the caching image is used as it
    // stands.
    if (isCachedRenderDirty()) {
        rendered = makeRender(params, state, false);
        caching->setSource(rendered);
    }
    KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(caching)));
    geode->elementID[0] = getInstanceID();
    setGeodeProperties(params, state, *geode);
    KWPtr<VxSceneObject> object(geode);
    if (isPrecomposed(kCMTimeZero)) {
        // A clean cache rendered nothing this time: its shadow is cast by
        // the cached image.
        if (isDropShadowEnabled())
            object = makeDropShadow(rendered ? rendered : KWPtr<VxImageSource>(caching), geode, params, builder, state);
        // makeDropShadow may give nothing back; the plain image is then added without a shadow.
        if (!object)
            object = KWPtr<VxSceneObject>(geode);
        // Transform and opacity go on the outermost object, so a shadow moves and fades together
        // with the image it belongs to.
        setVantrixTransform(*object, params);
        object->opacity = getOpacity(params.getTime());
        setGeodeProperties(params, state, *geode);
    }
    builder.add2d(object);
}
