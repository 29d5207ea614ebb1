// The element's part in building the renderer's scene: its chain of image
// sources (own pixels, effects, crop, masks, four-corner distortion, post
// effects) and the geode that shows it, and its precomposition into a
// renderer of its own.

#include <Talvex/CompositorObject/QVElement.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVCrop.h>
#include <Talvex/RenderEngine/QVElementRender.h>
#include <Talvex/RenderEngine/QVMaskComp.h>
#include <Talvex/RenderEngine/QVVxFilter.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageProjection.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxImageTransform.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxRenderingTechnology.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>

#include <cmath>

namespace {

// Opacities and scales this close to zero count as zero.
bool nearZero(double v) { return v > -1e-7 && v < 1e-7; }

bool channelHidden(const QVChannelBase& channel) { return channel.testFlag(kQVChannelFlagHidden); }

} // namespace

// --- Transform ---------------------------------------------------------------------------------------

void QVElement::setVantrixTransform(VxSceneObject& object, const QVRenderParams& params)
{
    // Only the element's own step is taken, because the object is placed inside its parent's
    // object in the scene.
    QVRenderState state = params.getRenderState();
    state.setLocalOnly(true);
    KWMatrix44Tmpl<double> matrix;
    getTransformMatrix(&matrix, state);
    double sx = 1.0, sy = 1.0, sz = 1.0;
    getScale(&sx, &sy, &sz, state, false);
    if (isOwner360()) {
        // Inside a 360 group the element only keeps its size: the group
        // places it on the sphere.
        matrix.setIdentity();
        matrix(0, 0) = sx;
        matrix(1, 1) = sy;
    }
    object.setTransform(matrix);
    // One negative axis mirrors the image, while two amount to a half turn: scales -1 and 1 give
    // true, -1 and -1 give false.
    object.flipped = sx * sy < 0.0;
}

// --- The image-source chain --------------------------------------------------------------------------

KWPtr<VxImageSource> QVElement::cropImageSourceIfNecessary(const KWPtr<VxImageSource>& source,
                                                           const QVRenderParams& params,
                                                           const QVRenderGraphState& state)
{
    // Hands the source back untouched unless cropping is asked for and the graph state allows it.
    // An element that must be cropped but has no crop of its own keeps zero margins, so it is cut
    // to its bounds with effects.
    const bool cropped = isCropped();
    if (!(alwaysCrop(params) || cropped) || !state.cropSources)
        return source;
    const QVRenderState& renderState = params.getRenderState();
    double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
    if (cropped)
        getCrop(renderState, &left, &right, &bottom, &top);
    KWRect<double> rect(0.0, 0.0, -1.0, -1.0);
    getImageBoundsWithEffects(&rect, renderState);
    // The origin moves by the left and bottom margins and the size shrinks by both margins of each
    // axis. Bounds of 100 by 50 at (0, 0) with left 10, right 20, bottom 5 and top 5 become 70 by
    // 40 at (10, 5).
    rect.x += left;
    rect.y += bottom;
    rect.width -= left + right;
    rect.height -= bottom + top;
    auto* crop = new QVCrop();
    KWPtr<VxImageSource> result(crop);
    crop->setCropRect(rect);
    crop->setInput(source.get());
    return result;
}

KWPtr<VxImageSource> QVElement::makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                      bool flag)
{
    return KWPtr<VxImageSource>(new QVElementRender(this, getImageSource(), params));
}

// Each stage takes the current head as its input and becomes the new head, so the order of the
// calls is the order in which the pixels are processed. A null result means there is nothing to
// draw, and both buildRenderGraph and makeImageSource stop on it.
KWPtr<VxImageSource> QVElement::makeRender(const QVRenderParams& params, QVRenderGraphState& state, bool flag)
{
    prepareForRender(params);
    KWPtr<VxImageSource> head = makeRenderTemporalSource(params, state, flag);
    if (!head)
        return head;

    if (hasEnabledEffects()) {
        head = buildFilterRenderGraph(params, state, head);
        if (!head)
            return head;
    }

    // Follows the effects because the crop rectangle is measured from the bounds that include
    // them.
    head = cropImageSourceIfNecessary(head, params, state);
    if (!head)
        return head;

    const QVRenderState& renderState = params.getRenderState();
    if (hasEnabledMasks())
        head = addMaskCompositor(params, head);

    // The distortion is left out when the element is itself the local origin, since its pixels are
    // then wanted in its own undistorted space.
    if (isFourCornerPinned() && renderState.getLocalOriginNode() != this && renderState.includeFourCornerInBounds) {
        KWMatrix44Tmpl<double> corner;
        // Corners that yield no matrix drop the element altogether rather than showing it
        // undistorted.
        if (!computeFourCornerMatrix(&corner, renderState))
            return KWPtr<VxImageSource>();
        auto* transform = new VxImageTransform();
        KWPtr<VxImageSource> wrapped(transform);
        transform->setMatrix(corner);
        transform->setInput(head.get());
        head = wrapped;
    }

    return addPostEffects(params, head);
}

// Wraps the source in a compositor only if at least one mask is active at the render time. The
// compositor then receives the list from getMasks without a time test here, along with the render
// params.
KWPtr<VxImageSource> QVElement::addMaskCompositor(const QVRenderParams& params, const KWPtr<VxImageSource>& source)
{
    const CMTime& time = params.getTime();
    bool active = false;
    for (const QVSceneNode* mask : maskList())
        if (mask && mask->isActiveAtTime(time, false, true, true)) {
            active = true;
            break;
        }
    // Inside a 360 group the masks are passed over and the source goes on unmasked.
    if (!active || isOwner360())
        return source;
    auto* compositor = new QVMaskComp();
    KWPtr<VxImageSource> result(compositor);
    compositor->setRenderParams(params);
    std::vector<QVSceneNode*> masks;
    getMasks(masks);
    // The second argument is true while the image is still in object space, and false once an
    // active effect has moved it to film space.
    compositor->setMasks(masks, imageSpace(params) == VxImageSource::kImageSpaceObject);
    compositor->setInput(source.get());
    compositor->setMaskedElement(this);
    return result;
}

// Adds nothing here, so the chain ends with the distortion or whatever stage came before it.
KWPtr<VxImageSource> QVElement::addPostEffects(const QVRenderParams&, const KWPtr<VxImageSource>& source)
{
    return source;
}

// Gives the same chain as makeRender as a bare image, without a geode, and corrects it for the
// difference between the element's pixel shape and that of the render.
KWPtr<VxImageSource> QVElement::makeImageSource(const QVRenderParams& params, QVRenderGraphState& state, bool flag)
{
    KWPtr<VxImageSource> chain = makeRender(params, state, flag);
    if (!chain)
        return chain;
    auto* transform = new VxImageTransform();
    KWPtr<VxImageSource> result(transform);
    transform->setInput(chain.get());
    // A ratio of 0 (an element not yet placed in a scene, or a render
    // state without one) counts as square rather than flattening the image.
    const double own = getPixelAspectRatio();
    const double render = params.getRenderState().getPixelAspectRatio();
    const double ratio = (own > 0.0 ? own : 1.0) / (render > 0.0 ? render : 1.0);
    // Scaling the whole first row stretches x and its offset and leaves y alone. An own ratio of 2
    // in a render of ratio 1 doubles the width; equal ratios leave the matrix as it was.
    if (ratio != 1.0)
        for (int c = 0; c < 4; ++c)
            transform->matrix(0, c) *= ratio;
    return result;
}

KWPtr<VxImageSource> QVElement::buildFilterRenderGraph(const QVRenderParams& params, const QVRenderGraphState&,
                                                       const KWPtr<VxImageSource>& source)
{
    // The last effect of the list reads the pixels first.
    const CMTime& time = params.getTime();
    const QVEffectList effects = getEffectListForGeode();
    // For a list A, B, C the source feeds C, C feeds B, and A is returned as the head. With no
    // active effect the source itself comes back.
    KWPtr<VxImageSource> head = source;
    for (auto it = effects.rbegin(); it != effects.rend(); ++it) {
        QVEffect* effect = *it;
        if (!effect || !effect->isActiveAtTime(time, false, true, true))
            continue;
        KWPtr<QVVxFilter> filter = effect->createNewVantrixNode(params);
        // An effect that makes no filter is stepped over; head is unchanged, so the next effect
        // connects to the one before it.
        if (!filter)
            continue;
        filter->setInput(head.get());
        head = KWPtr<VxImageSource>(filter);
    }
    return head;
}

bool QVElement::doesTransformFromLocalToScreenSpace(const QVRenderParams& params)
{
    return doesAppliedEffectTransormFromLocalToScreenSpace(params);
}

// Inactive effects do not count, so the answer can change with the render time.
bool QVElement::doesAppliedEffectTransormFromLocalToScreenSpace(const QVRenderParams& params)
{
    const CMTime& time = params.getTime();
    const QVEffectList effects = getEffectListForGeode();
    for (auto it = effects.rbegin(); it != effects.rend(); ++it) {
        QVEffect* effect = *it;
        if (effect && effect->isActiveAtTime(time, false, true, true) && effect->doesTransformFromLocalToScreenSpace())
            return true;
    }
    return false;
}

// One transforming effect puts the whole image in film space. buildRenderGraph and
// addMaskCompositor both ask here, which keeps the source and its masks in the same space.
VxImageSource::ImageSpace QVElement::imageSpace(const QVRenderParams& params)
{
    return doesTransformFromLocalToScreenSpace(params) ? VxImageSource::kImageSpaceFilm
                                                       : VxImageSource::kImageSpaceObject;
}

// --- Adding the element --------------------------------------------------------------------------------

void QVElement::buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state)
{
    // The cheapest tests first, so that an invisible element costs no image
    // source at all.
    const CMTime& time = params.getTime();
    const double opacity = getOpacity(time);
    if (nearZero(opacity))
        return;
    const QVRenderState& renderState = params.getRenderState();
    // A node found in the set is left out of the scene; without a set no node is excluded this
    // way.
    if (renderState.nodeSet && renderState.nodeSet->count(static_cast<QVSceneNode*>(this)) != 0)
        return;
    // Frozen footage replaces the whole path below: no image source, geode or composite order is
    // made here.
    if (hasValidFreezeFootage()) {
        buildFreezeRenderGraph(params, builder);
        return;
    }
    double sx = 1.0, sy = 1.0, sz = 1.0;
    getScale(&sx, &sy, &sz, renderState, false);
    // A flat element vanishes when its x or y scale is zero. One with depth must have a zero z
    // scale too: scales 0, 1, 1 hide a flattened element but still let a solid one show its side.
    if ((nearZero(sx) || nearZero(sy)) && (isFlattened() || nearZero(sz)))
        return;

    const bool depthClip = shouldDepthClip();
    KWPtr<VxImageSource> source = makeRender(params, state, false);
    if (!source)
        return;

    // The element's reflection settings go into a copy, because the caller's state is also used
    // for other elements and must not pick them up. The image source above was built with the
    // unchanged state.
    QVRenderGraphState changed(state);
    modifyGraphState(params, &changed);
    // Both the inherited state and the element must agree before depth clipping is on.
    changed.depthClip = changed.depthClip && depthClip;

    KWPtr<VxGeode> geode(new VxGeode(source));
    geode->elementID[0] = getInstanceID();
    geode->contentHash = contentHashForShadows(params);
    if (isOwner360())
        geode->allowCrop = false;
    source->setImageSpace(imageSpace(params));
    geode->setBlendMode(getBlendMode(time), getBlendOptions(params));
    geode->setPreserveOpacity(getPreserveTransparency(time));
    // Taken before the shadow so that a shadow never moves the element.
    geode->compositeOrder = builder.getAndIncrementCompositeOrder();

    KWPtr<VxSceneObject> object(geode);
    if (isDropShadowEnabled()) {
        // A null result means no shadow was made, and the geode is then added by itself.
        object = makeDropShadow(source, geode, params, builder, changed);
        if (!object)
            object = geode;
    }
    // Transform and opacity go on the outer object, so that a shadow moves and fades together with
    // the element. The geode's properties are set on the geode itself, whether or not it is
    // wrapped.
    setVantrixTransform(*object, params);
    object->opacity = opacity;
    setGeodeProperties(params, changed, *geode);
    builder.add2d(object);
}

KWHash128 QVElement::contentHashForShadows(const QVRenderParams& params)
{
    // The element's state at the time, with the settings of the render: a
    // shadow map it casts is kept while this and its place are unchanged.
    KWHashWriteStream stream;
    ObjectList visited;
    QVRenderParams copy = params;
    stream.setHash(getHashForStateRN(stream, copy, visited));
    // The same element state looks different at another quality, so these settings are part of the
    // hash; without them a change of quality would keep the old hash.
    stream.writeValue(params.getRenderQuality());
    stream.writeValue(params.getDoHighQualityResampling());
    stream.writeValue(params.getDoShapeAntialiasing());
    return stream.getHash();
}

void QVElement::makeRenderGraphOfElements(const QVRenderParams& params, VxGraphBuilder& builder,
                                          QVRenderGraphState& state, bool)
{
    // A plain element stands for itself. makeProjectedImageSource calls this method to fill its
    // group, which is how the element's own geode ends up inside the precomposed renderer.
    buildRenderGraph(params, builder, state);
}

// Adds nothing to the scene, and buildRenderGraph returns straight after it.
void QVElement::buildFreezeRenderGraph(const QVRenderParams&, VxGraphBuilder&) {}

// --- Geode properties ------------------------------------------------------------------------------------

void QVElement::setGeodeProperties(const QVRenderParams& params, const QVRenderGraphState& state, VxGeode& geode)
{
    geode.setSmoothEdges(params.getDoHighQualityResampling());

    // Only flattened elements reflect; for others the reflectivity is forced to 0 even if the
    // state has reflection on. Falloff and blur are written only when in use, so otherwise the
    // geode keeps the values it was made with.
    if (state.reflectionEnabled && isFlattened()) {
        geode.setReflectivity(state.reflectivity);
        geode.reflectionBlendMode = state.reflectionBlendMode;
        if (state.falloffEnabled) {
            geode.setReflectionBeginLimit(state.falloffBegin);
            geode.setReflectionEndLimit(state.falloffEnd);
            geode.setReflectionFalloffExponent(state.falloffExponent);
        }
        if (state.reflectionBlur > 0.0)
            geode.setReflectionBlur(state.reflectionBlur);
    } else {
        geode.setReflectivity(0.0);
    }
    // These two flags can be cleared here but not switched back on.
    geode.doesReflect = geode.doesReflect && state.castsReflection;
    geode.visibleOutsideReflection = geode.visibleOutsideReflection && state.showsDirectly;
    geode.depthClip = state.depthClip;

    if (!state.filterSources.empty())
        appendPassedDownEffects(params, state, geode);

    if (const KWPtr<VxCamera>& camera = params.getCamera()) {
        const bool depthOfField = params.getShowDepthOfField() && camera->isOkay() && camera->getAperture() > 0.0;
        // The bounds are costly enough to be worked out only for depth of field or shadows. This
        // has to come before buildLighting, which reads them from the geode through
        // setShadowBounds. Without a camera they are left as they are.
        if (depthOfField || canBeAffectedByShadows(state.shadowLights, params)) {
            QVRenderState boundsState = params.getRenderState();
            boundsState.setIgnorePixelAspect(true);
            KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
            getImageBoundsWithEffects(&bounds, boundsState);
            geode.shadowBounds = bounds;
        }
    }

    buildLighting(geode, state.shadowLights, params);
    setGeodeProperties3D(params, state, geode);
}

void QVElement::setGeodeProperties3D(const QVRenderParams& params, const QVRenderGraphState&, VxGeode& geode)
{
    // An element either writes depth or, inside a root level 3D group, is blurred as a whole by
    // depth of field. The two flags cannot both be true, since one needs depth and the other its
    // absence.
    const bool depth = producesDepth();
    geode.writesDepth = params.getRenderingTechnology().getShowDepth() && depth;
    geode.blurWithDepthOfField = isDescendantOfRootLevel3DGroup() && !depth;
    geode.uniformDepthBlur = false;
}

void QVElement::modifyGraphState(const QVRenderParams& params, QVRenderGraphState* state)
{
    // The channels are read at the element's local time, not at the time of the render.
    const CMTime t = globalToLocalTime(params.getTime());
    // A disabled or hidden reflection folder leaves the state open, so an element further down can
    // still supply the settings.
    if (!state->reflectionEnabled && _reflectionFolder.isEnabled(false, true) && !channelHidden(_reflectionFolder)) {
        // The outermost reflecting element decides for everything below it.
        state->reflectionEnabled = true;
        state->reflectivity = _reflectivity.getValueAsDouble(t);
        state->reflectionBlendMode = _reflectionBlendMode.getValueAsInt(t);
        state->reflectionBlur = _reflectionBlur.getValueAsDouble(t);
        state->falloffEnabled = _reflectionFalloffFolder.isEnabled(true, true);
        state->falloffBegin = _reflectionBeginFalloff.getValueAsDouble(t);
        state->falloffEnd = _reflectionEndFalloff.getValueAsDouble(t);
        state->falloffExponent = _reflectionFalloffExponent.getValueAsDouble(t);
    }
    // 0 casts reflections and shows, 1 shows only, 2 casts only; a hidden
    // setting counts as 1.
    const std::int64_t casts = channelHidden(_castsReflection) ? 1 : _castsReflection.getValueAsInt(t);
    // Each flag is combined with the inherited one, so a child cannot undo what an ancestor
    // switched off. A value of 2 keeps casting and clears direct showing; a value outside 0 to 2
    // clears both.
    state->castsReflection = state->castsReflection && (casts == 0 || casts == 2);
    state->showsDirectly = state->showsDirectly && (casts == 0 || casts == 1);
}

void QVElement::appendPassedDownEffects(const QVRenderParams& params, const QVRenderGraphState& state, VxGeode& geode)
{
    // The projection goes in first because the filters after it are set to work in film space. The
    // effects are appended from the front of the list, where buildFilterRenderGraph walks from the
    // back.
    geode.filters().append(new VxImageProjection());
    const CMTime& time = params.getTime();
    for (QVEffect* effect : state.filterSources) {
        if (!effect || !effect->isActiveAtTime(time, false, true, true))
            continue;
        KWPtr<QVVxFilter> filter = effect->createNewVantrixNode(params);
        if (!filter)
            continue;
        filter->setFilmSpace(true);
        geode.filters().append(filter.get());
    }
}

// --- Precomposition ------------------------------------------------------------------------------------

KWPtr<VxImageSource> QVElement::makeProjectedImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                         bool separate)
{
    // Renders the element's content through a renderer that serves as an image source. The content
    // goes into a new group, in a builder of its own or in one carried on from the graph state,
    // and the finished renderer then gets its camera and, if separate, its boundary.
    const QVRenderState& renderState = params.getRenderState();
    KWPtr<VxGroup> group(new VxGroup());
    group->elementID[0] = getInstanceID();
    group->setLayerOrder(true);

    // Any one of the three is enough: a precomposition camera type, a request in the state, or one
    // from the caller. The group is then the root of a fresh builder instead of being added to an
    // existing one.
    const bool ownRenderer = getPrecompCameraType(renderState) != 0 || state.separateRenderer || separate;
    std::unique_ptr<VxGraphBuilder> builder;
    if (ownRenderer) {
        VxAASettings settings;
        params.getVxAASettings(&settings);
        builder = std::make_unique<VxGraphBuilder>(group, settings);
    } else {
        // A copy of the state's builder is used, so that making the new group current is done on
        // the copy; without a builder in the state a new one is set up.
        builder = state.graphBuilder ? std::make_unique<VxGraphBuilder>(*state.graphBuilder) : makeGraphBuilder(params);
        builder->addGroupAndMakeCurrent(group);
    }

    // The content is built with its own state. Effects passed down from above are cleared, so they
    // are not also applied to each element inside, and the request for a separate renderer ends at
    // this level. The builder pointer is borrowed and valid only until this method returns.
    QVRenderGraphState inner(state);
    inner.graphBuilder = builder.get();
    inner.filterSources.clear();
    inner.separateRenderer = false;
    makeRenderGraphOfElements(params, *builder, inner, separate);

    const KWPtr<VxRendererBase> rendered = builder->render();
    // A render result of another type, or none at all, leads to a null image source.
    KWPtr<VxRenderer> renderer(dynamic_cast<VxRenderer*>(rendered.get()));
    if (!renderer)
        return KWPtr<VxImageSource>();

    KWPtr<VxCamera> camera;
    if (isPrecomposed(kCMTimeZero)) {
        camera = getPrecompCamera(params, separate);
    } else {
        auto* simple = new VxSimpleCamera();
        camera = KWPtr<VxCamera>(simple);
        // Only the filmback is taken over from the render's camera; its other settings do not
        // reach this one.
        if (const KWPtr<VxCamera>& paramsCamera = params.getCamera())
            simple->setFilmback(paramsCamera->getFilmback());
        renderer->setCamera(camera);
    }
    // getPrecompCamera may find no camera, and the render's own is then the fallback.
    if (!camera)
        camera = params.getCamera();

    if (ownRenderer) {
        renderer->setCamera(camera);
        QVRenderState local = renderState;
        // With the element as the local origin, the boundary is measured in its own space and its
        // placement in the scene does not shift it.
        local.setLocalOriginNode(this);
        KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
        getOriginalBounds(bounds, local);
        renderer->setBoundary(bounds);
    }
    return KWPtr<VxImageSource>(renderer);
}

// The camera type decides first. Type 1 gives a frame camera, type 2 one with the element's
// filmback, and any other non-zero type none. Type 0 without the flag goes on to the render's
// camera and then to the scene's active one.
KWPtr<VxCamera> QVElement::getPrecompCamera(const QVRenderParams& params, bool flag)
{
    const QVRenderState& renderState = params.getRenderState();
    int type = getPrecompCameraType(renderState);
    if (flag || type != 0) {
        // The flag demands a camera of its own even where the type is 0, and type 2 stands in for
        // it.
        if (type == 0)
            type = 2;
        if (type == 1) {
            auto* camera = new VxSimpleCamera();
            KWPtr<VxCamera> result(camera);
            camera->setCameraModel(kCameraModelFrame);
            camera->setAngleOfView(0.0);
            return result;
        }
        if (type == 2) {
            auto* camera = new VxSimpleCamera();
            KWPtr<VxCamera> result(camera);
            camera->setFilmback(getFilmback(renderState));
            return result;
        }
        return KWPtr<VxCamera>();
    }
    if (params.getCamera())
        return params.getCamera();
    if (QVScene* scene = getScene()) {
        const std::uint32_t id = scene->getActiveCamera(params.getTime());
        // An id that does not lead to a camera node ends in a null camera, which
        // makeProjectedImageSource handles.
        if (auto* node = dynamic_cast<QVCamera*>(scene->getNode(id)))
            return KWPtr<VxCamera>(node->cameraAtTime(params.getTime()));
    }
    return KWPtr<VxCamera>();
}

std::unique_ptr<VxGraphBuilder> QVElement::makeGraphBuilder(const QVRenderParams& params)
{
    VxAASettings settings;
    params.getVxAASettings(&settings);
    auto builder = std::make_unique<VxGraphBuilder>(KWPtr<VxGroup>(new VxGroup()), settings);
    // The set-up runs before the builder is handed out, so the groups above can prepare it before
    // the first object is added.
    setupGraphBuilder(*builder, params);
    return builder;
}

void QVElement::setupGraphBuilder(VxGraphBuilder& builder, const QVRenderParams& params)
{
    // Passes the request up the parents; it ends where a parent is missing or is not an element.
    if (auto* owner = dynamic_cast<QVElement*>(getParent()))
        owner->setupGraphBuilder(builder, params);
}

// --- What forces a group to rasterize or precompose ---------------------------------------------------

bool QVElement::isChannelNondefault(const QVChannelBase& channel)
{
    if (channel.isFolder()) {
        const auto& folder = static_cast<const QVChannelFolder&>(channel);
        // A folder with an enable check box is judged by that box alone: once enabled it counts as
        // changed, even if the channels in it hold their defaults.
        if ((folder.getFoldFlags() & kQVFoldFlagEnableCheckBox) != 0)
            return !folder.testFlag(kQVChannelFlagDisabled);
        for (const QVChannelBase* child : folder.getChildren()) {
            // Hidden channels and the roots of other objects do not count towards this folder.
            if (!child || child->testFlag(kQVChannelFlagObjectRoot) || channelHidden(*child))
                continue;
            if (isChannelNondefault(*child))
                return true;
        }
        return false;
    }
    const auto* value = dynamic_cast<const QVChannel*>(&channel);
    if (!value)
        return false;
    // More than one keypoint counts as a change whatever the values are, since the test at the end
    // looks at time zero only.
    if (value->getCurve() && value->getCurve()->hasMoreThanOneKeypoint())
        return true;
    QVBehaviorPtrList behaviors;
    QVBehavior::GetBehaviorsAffectingChannel(value, behaviors, false);
    if (behaviors.size() >= 2)
        return true;
    // A rig behaviour alone that makes no animation of its own leaves only
    // the value to decide.
    if (behaviors.size() == 1) {
        const auto* rig = dynamic_cast<const QVRigBehavior*>(&*behaviors.front());
        if (!rig || rig->doesCreateAnimation())
            return true;
    }
    // Reached only without animation, so one sample is enough. With a default of 1, a value of
    // 1.00000001 still counts as default and 1.001 does not.
    return std::fabs(value->getValueAsDouble(kCMTimeZero) - value->getDefaultValue()) >= 1e-7;
}

bool QVElement::IsChannelForcingRasterize(const QVChannelBase& channel)
{
    // The flag is tested first, which spares the search through curves and behaviours for channels
    // that cannot force anything.
    return channel.testFlag(kQVChannelFlagForceRasterize) && isChannelNondefault(channel);
}

// Searches a channel tree for a visible, changed channel that forces rasterizing, leaving out the
// excluded one. When a folder is passed in, its own flag is not looked at, only what it contains.
bool QVElement::checkForForcedPrecompose(const QVChannelBase& channel, const QVChannelBase* excluded) const
{
    if (channel.isFolder()) {
        for (const QVChannelBase* child : static_cast<const QVChannelFolder&>(channel).getChildren()) {
            if (!child || child->testFlag(kQVChannelFlagObjectRoot) || channelHidden(*child))
                continue;
            // A flagged child is decided here as a whole and not searched further by this method;
            // isChannelNondefault looks inside if it is a folder. Only unflagged children are
            // descended into, so excluding an unflagged folder does not hide the flagged channels
            // in it.
            if (child->testFlag(kQVChannelFlagForceRasterize)) {
                if (child != excluded && isChannelNondefault(*child))
                    return true;
            } else if (checkForForcedPrecompose(*child, excluded)) {
                return true;
            }
        }
        return false;
    }
    // Hidden children were already skipped by the loop above, so the hidden test matters for a
    // single channel passed in directly.
    return &channel != excluded && channel.testFlag(kQVChannelFlagForceRasterize) && isChannelNondefault(channel) &&
           !channelHidden(channel);
}
