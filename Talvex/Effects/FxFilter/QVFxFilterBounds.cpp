// A plug-in filter's rectangles for one render, the set-up of the renderer's
// agent before the plug-in is called, and the kind of node the filter sits
// on.

#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVParticlePaintIF.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageSource.h>
#include <cmtime/CMTime.h>
#include <kernwell/KWException.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The generators a filter may sit on, by factory.
constexpr KWUUID kFxOwnerImageGeneratorBase(0x3DB03AA4u, 0x205E11D8u, 0xB7BE000Au, 0x95AF90F2u);
// isGenerator compares these IDs with the class ID of the node's factory, so a generator whose
// factory uses an ID missing from this group is not counted as one.
constexpr KWUUID kFxOwnerPlugInGenerator(0x615C4BF6u, 0x406511D8u, 0x8802000Au, 0x95AF90F2u);
constexpr KWUUID kFxOwnerSystemFilterGenerator(0x036C5BAFu, 0x38D311D9u, 0x979D000Au, 0x95AF90F2u);

/// The rectangle of `in` through `m`; false when it cannot be mapped.
bool fxMapRect(const KWMatrix44Tmpl<double>& m, const KWRect<double>& in, KWRect<double>& out)
{
    return m.transformRect(in, out);
}

KWRect<double> fxAsDouble(const KWRect<int>& r) { return KWRect<double>(r.x, r.y, r.width, r.height); }

const KWMatrix44Tmpl<double>& fxPixelTransformOf(const VxAgent& agent)
{
    // An agent without a pixel transform counts as identity, which spares callers a null check.
    // The result refers to the agent's own matrix or to the shared identity, so code that wants to
    // change it must copy it first, as rescaleInput does.
    return agent.pixelTransform ? *agent.pixelTransform : *VxAgent::getIdentity();
}

bool fxSameRect(const KWRect<double>& a, const KWRect<double>& b)
{
    // The comparison is exact, without a tolerance, because it only has to tell whether
    // getBoundsWithInput touched the input rectangle. A NaN in either rectangle makes them differ,
    // and the caller then maps the input again.
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

} // namespace

// --- Bounds of one render ----------------------------------------------------------------------

QVFxFilter::FilterBounds QVFxFilter::getBoundingRectangles(VxAgent& agent, const QVRenderParams& params,
                                                           const CMTime& t)
{
    FilterBounds bounds;
    // Without dependence on pixels, one rectangle serves as input and output in both spaces, and
    // the pixel transform is not applied to it.
    if (isPixelIndependent(t)) {
        const KWRect<int> cover = QVExtenda_PixelCover(getAgentImageSpaceBounds(agent, params));
        bounds.inputPixels = bounds.outputPixels = cover;
        bounds.inputImage = bounds.outputImage = fxAsDouble(cover);
        return bounds;
    }
    try {
        bounds.inputImage = agent.getBoundary();
    } catch (const KWException&) {
        // No pull yet: the boundary the agent's source reports.
        KWRect<double> boundary(0.0, 0.0, -1.0, -1.0);
        // Without a source the boundary keeps its size of -1 by -1, the mark used here for no
        // rectangle. On the ordinary path below, the image rectangle is later raised to 1 by 1.
        if (agent.source)
            agent.source->getBoundary(agent, &boundary);
        bounds.inputImage = boundary;
    }
    // A filter drawing in screen space takes its output from the scene's frame and not from its
    // input. It leaves before the minimum size is applied, so inputImage stays as it was pulled.
    if (QVExtendaSharedBase::doesTransformFromLocalToScreenSpace(t)) {
        getSceneDimensionsBounds(agent, bounds, params);
        return bounds;
    }
    getInputPixelBoundsFromImageBounds(agent, bounds.inputImage, bounds);
    // The minimum of 1 comes after the input pixels are worked out and before the output is. An
    // input of width 0 therefore gives its pixels from the true rectangle, while the output is
    // computed from one at least 1 wide.
    bounds.inputImage.width = std::max(bounds.inputImage.width, 1.0);
    bounds.inputImage.height = std::max(bounds.inputImage.height, 1.0);
    getOutputPixelBoundsFromImageBounds(fxPixelTransformOf(agent), params.getRenderState(), bounds);
    return bounds;
}

void QVFxFilter::getInputPixelBoundsFromImageBounds(VxAgent& agent, const KWRect<double>& image,
                                                    FilterBounds& bounds)
{
    // The caller passes bounds.inputImage as the image, so both parameters can name the same
    // rectangle. The image must be read before inputImage is written, which happens only in
    // fromDODXFormToSource, the last step taken here.
    bounds.inputPixels = QVExtenda_PixelCover(image);
    try {
        KWRect<double> mapped;
        if (fxMapRect(fxPixelTransformOf(agent), fxAsDouble(bounds.inputPixels), mapped)) {
            bounds.inputPixels = QVExtenda_PixelCover(mapped);
            return;
        }
        bool infinite = false;
        const KWRect<int> domain = agent.getDOD(&infinite);
        // An infinite domain has no usable size, so the image rectangle stands in, unmapped. The
        // casts drop fractions toward zero: an x of 10.7 becomes 10 and -3.6 becomes -3.
        bounds.inputPixels =
            infinite ? KWRect<int>(int(image.x), int(image.y), int(image.width), int(image.height)) : domain;
    } catch (const KWException&) {
        fromDODXFormToSource(agent, bounds);
    }
}

void QVFxFilter::fromDODXFormToSource(VxAgent& agent, FilterBounds& bounds)
{
    // Works backwards from the usual direction: the agent's domain gives the pixels, and the
    // inverse pixel transform gives the image rectangle. This getDOD is outside the try block, so
    // an exception from it reaches the caller.
    bounds.inputPixels = agent.getDOD();
    try {
        KWRect<double> back;
        if (fxMapRect(agent.getInversePixelTransform(), fxAsDouble(bounds.inputPixels), back))
            bounds.inputImage = back;
    } catch (const KWException&) {
        // A pixel transform without inverse leaves the image rectangle.
    }
}

bool QVFxFilter::getOutputPixelBoundsFromImageBounds(const KWMatrix44Tmpl<double>& pixel, const QVRenderState& state,
                                                     FilterBounds& bounds)
{
    const KWRect<double> inputBefore = bounds.inputImage;
    // getBoundsWithInput covers the input in image space; the input pixels
    // worked out in pixel space stand unless the input itself moved.
    const KWRect<int> inputPixelsBefore = bounds.inputPixels;
    // The call may rewrite every rectangle in bounds, hence the copies taken before it. It also
    // receives the largest texture size as a limit.
    getBoundsWithInput(state, bounds, maxTextureSize());
    if (fxSameRect(inputBefore, bounds.inputImage)) {
        bounds.inputPixels = inputPixelsBefore;
    } else {
        KWRect<double> mapped;
        if (!fxMapRect(pixel, bounds.inputImage, mapped))
            return false;
        bounds.inputPixels = QVExtenda_PixelCover(mapped);
    }
    KWRect<double> output;
    if (!fxMapRect(pixel, bounds.outputImage, output))
        return false;
    // The tolerance is the float 1e-6 widened to double, slightly below the double of that name.
    // The input rectangles are covered with the function's default instead.
    bounds.outputPixels = QVExtenda_PixelCover(output, double(1e-6f));
    return true;
}

void QVFxFilter::getSceneDimensionsBounds(VxAgent& agent, FilterBounds& bounds, const QVRenderParams& params)
{
    bounds.inputPixels = agent.getDOD();
    int width = 0;
    int height = 0;
    getSceneDimensions(&width, &height);
    const KWVector2<double>& resolution = params.getResolution();
    // The frame starts at 0, 0 and is scaled by the render's resolution, with fractions dropped:
    // 1920 by 1081 at 0.5 gives 960 by 540. Without a scene both dimensions are 0 and so is the
    // output.
    bounds.outputPixels = KWRect<int>(0, 0, int(width * resolution.x), int(height * resolution.y));
    try {
        KWRect<double> image;
        if (fxMapRect(agent.getInversePixelTransform(), fxAsDouble(bounds.outputPixels), image))
            bounds.outputImage = image;
    } catch (const KWException&) {
        // Without an inverse the output image rectangle stays empty.
    }
}

KWRect<double> QVFxFilter::getAgentImageSpaceBounds(VxAgent& agent, const QVRenderParams& params)
{
    const KWRect<int> roi = getAgentROI(agent);
    bool infinite = false;
    const KWRect<int> domain = agent.getDOD(&infinite);
    // A region of interest with a real size only replaces an infinite domain; a finite domain wins
    // over it. When both are unusable, the search goes on to the element's bounds and then to the
    // scene's frame.
    if (roi.width > 0 && roi.height > 0)
        return fxAsDouble(infinite ? roi : domain);
    if (!infinite)
        return fxAsDouble(domain);
    if (auto* element = dynamic_cast<QVElement*>(const_cast<QVSceneNode*>(getSceneNodeConst()))) {
        KWRect<double> rect(0.0, 0.0, -1.0, -1.0);
        element->getBounds(&rect, params.getRenderState());
        if (rect.width >= 0.0 && rect.height >= 0.0)
            return rect;
    }
    if (getOwnerScene()) {
        int width = 0;
        int height = 0;
        getSceneDimensions(&width, &height);
        // Image space has its origin in the middle of the frame, so a 1920 by 1080 scene gives a
        // rectangle from -960, -540.
        if (width >= 0 && height >= 0)
            return KWRect<double>(-width / 2.0, -height / 2.0, width, height);
    }
    return KWRect<double>(0.0, 0.0, -1.0, -1.0);
}

KWRect<int> QVFxFilter::getAgentROI(const VxAgent& agent)
{
    // The size of -1 by -1 fails the test for a positive size in getAgentImageSpaceBounds, which
    // is how a missing region is recognised there.
    return agent.haveROI() ? agent.getROI() : KWRect<int>(0, 0, -1, -1);
}

bool QVFxFilter::shouldDrawOSCBounds()
{
    double suppress = 0.0;
    return staticProperty("SuppressBoundsDrawing", &suppress) && suppress != 0.0;
}

// --- Agent set-up --------------------------------------------------------------------------------

bool QVFxFilter::shouldAgentUseSourcePixelSpace(const VxAgent& agent) const
{
    double useSource = 0.0;
    // The plug-in's static property decides whenever it is present, even when it says 0. Otherwise
    // the agent does: support of 3 with an image space other than 2 gives true, support of 4 gives
    // false.
    if (staticProperty("UseSourcePixelSpace", &useSource))
        return useSource != 0.0;
    return !(agent.pixelTransformSupport > 3 || agent.imageSpace == 2);
}

bool QVFxFilter::initialRescaleInput(VxAgent& agent)
{
    const QVSceneNode* node = getSceneNodeConst();
    // Returning true here means there was nothing to undo, and the agent is left unchanged. False
    // is kept for an emitter whose scale cannot be read or is not finite.
    if (!QVExtenda_IsEmitter(node) || QVExtenda_EmitterThatNeedsResampling(node))
        return true;
    double sx = 0.0;
    double sy = 0.0;
    if (!QVExtenda_GetScale(agent, &sx, &sy) || !std::isfinite(sx) || !std::isfinite(sy))
        return false;
    const double tiny = std::numeric_limits<double>::epsilon();
    // The inverse takes the agent's scale out of its transform: a scale of 2 by 4 becomes factors
    // of 0.5 and 0.25. The lower limit keeps a zero scale from dividing by zero; a negative scale
    // is raised to it as well.
    rescaleInput(agent, KWVector2<double>(1.0 / std::max(sx, tiny), 1.0 / std::max(sy, tiny)));
    return true;
}

void QVFxFilter::rescaleInput(VxAgent& agent, const KWVector2<double>& scale)
{
    KWMatrix44Tmpl<double> m = fxPixelTransformOf(agent);
    // Multiplying whole rows applies the scale after the existing transform, so the translation in
    // column 3 is scaled too: 10 at a factor of 0.5 becomes 5.
    if (scale.x != 1.0)
        for (int c = 0; c < 4; ++c)
            m(0, c) *= scale.x;
    if (scale.y != 1.0)
        for (int c = 0; c < 4; ++c)
            m(1, c) *= scale.y;
    agent.setPixelTransform(m);
}

bool QVFxFilter::rescaleInput(VxAgent& agent, const CMTime& t, VxImageSource* input, const QVRenderParams& params,
                              const KWRect<double>& rect)
{
    (void)input;
    (void)params;
    if (isPixelIndependent(t))
        return false;
    return QVExtenda_setPixelTransformToRestrictInputSize(
        agent, rect, QVExtenda_InputWillBeScaledBasedOnChannel(getSceneNodeConst()), nullptr);
}

KWVector2<double> QVFxFilter::getRenderScale(const VxAgent& agent, const QVRenderParams& params) const
{
    // These kinds of node take their scale from the agent's transform, the others from the
    // render's resolution. A result of 0, 0 tells the caller that the agent's scale could not be
    // read.
    if (isAnyKindOfText() || isShape() || isEmitter() || isGroup()) {
        double x = 0.0;
        double y = 0.0;
        if (!QVExtenda_GetScale(agent, &x, &y))
            return KWVector2<double>(0.0, 0.0);
        return KWVector2<double>(x, y);
    }
    return params.getResolution();
}

KWVector2<double> QVFxFilter::getCenterOffset(const VxAgent& agent, const KWRect<double>& rect, const CMTime& t) const
{
    // The offset moves the rectangle's middle to the origin: x 10 and width 100 give -60, and a
    // scale of 2 makes it -120. If the scale cannot be read, the unscaled offset is returned.
    KWVector2<double> offset(-(rect.x + rect.width * 0.5), -(rect.y + rect.height * 0.5));
    double x = 0.0;
    double y = 0.0;
    if (needsScaledCentering(t) && QVExtenda_GetScale(agent, &x, &y)) {
        offset.x *= x;
        offset.y *= y;
    }
    return offset;
}

bool QVFxFilter::needsScaledCentering(const CMTime& t) const
{
    return isRegular2DGroup() || isFlattened3DGroup() || isShape() || (isEmitter() && !isLocal3DEmitter(t));
}

bool QVFxFilter::doCenter(const VxAgent& agent, const CMTime& t) const
{
    (void)t;
    return QVExtenda_IsSpecialLayer(getSceneNodeConst()) && agent.pixelTransformSupport < 3;
}

// --- The kind of node the filter sits on ----------------------------------------------------------

bool QVFxFilter::isText() const
{
    const QVSceneNode* node = getSceneNodeConst();
    // Clones are excluded here, so isText and isClonedText do not hold for the same node;
    // isAnyKindOfText joins them.
    return QVExtenda_IsTextLayer(node) && !QVExtenda_IsCloneTextSceneNode(node);
}

bool QVFxFilter::isClonedText() const { return QVExtenda_IsCloneTextSceneNode(getSceneNodeConst()); }
bool QVFxFilter::isAnyKindOfText() const { return isText() || isClonedText(); }
bool QVFxFilter::isShape() const { return QVExtenda_IsShape(getSceneNodeConst()); }
bool QVFxFilter::isEmitter() const { return QVExtenda_IsEmitter(getSceneNodeConst()); }
bool QVFxFilter::isReplicator() const { return QVExtenda_IsReplicator(getSceneNodeConst()); }

bool QVFxFilter::isGenerator() const
{
    const QVSceneNode* node = getSceneNodeConst();
    const QVFactory* factory = node ? node->getFactory() : nullptr;
    if (!factory)
        return false;
    const KWUUID& id = factory->getClassID();
    return id == kFxOwnerPlugInGenerator || id == kFxOwnerSystemFilterGenerator || id == kFxOwnerImageGeneratorBase;
}

bool QVFxFilter::isGroup() const { return getGroup() != nullptr; }
QVGroup* QVFxFilter::getGroup() { return dynamic_cast<QVGroup*>(getSceneNode()); }
const QVGroup* QVFxFilter::getGroup() const { return dynamic_cast<const QVGroup*>(getSceneNodeConst()); }
const QVElement* QVFxFilter::getElement() const { return dynamic_cast<const QVElement*>(getSceneNodeConst()); }

bool QVFxFilter::is3DGroup() const
{
    const QVGroup* group = getGroup();
    return group && group->getDimensionType() == QVGroup::kDimension3D;
}

bool QVFxFilter::is2DGroup() const
{
    const QVGroup* group = getGroup();
    return group && group->getDimensionType() == QVGroup::kDimension2D;
}

bool QVFxFilter::isFlattened3DGroup() const
{
    const QVGroup* group = getGroup();
    return group && group->isFlattened() && group->getDimensionType() == QVGroup::kDimension3D;
}

bool QVFxFilter::isFixedResolutionGroup() const
{
    auto* group = const_cast<QVGroup*>(getGroup());
    // The channel is read at time zero whatever time is being rendered, so keyframes on it do not
    // change the answer during playback.
    return group && group->getFixedResolutionChannel().getValueAsInt(kCMTimeZero) != 0;
}

// Decided by exclusion and not through is2DGroup: an unflattened 3D group without fixed resolution
// passes as well.
bool QVFxFilter::isRegular2DGroup() const { return isGroup() && !isFlattened3DGroup() && !isFixedResolutionGroup(); }

bool QVFxFilter::isFlattened() const
{
    const QVElement* element = getElement();
    return element && element->isFlattened();
}

bool QVFxFilter::isLocal3DEmitter(const CMTime& t) const
{
    const QVSceneNode* node = getSceneNodeConst();
    if (!isEmitter() || !node->is3D())
        return false;
    const auto* particles = dynamic_cast<const QVParticlePaintIF*>(node);
    // A 3D emitter counts as local only in particle render mode 1, and the mode is read at the
    // given time, so the answer can change over time.
    return particles && particles->particleRenderMode(t) == 1;
}

int QVFxFilter::getSceneBitDepth() const
{
    const QVSceneNode* node = getSceneNodeConst();
    const QVScene* scene = node ? node->getScene() : nullptr;
    // A depth of 0 means that the filter has no node or its node has no scene.
    return scene ? scene->getSettings().getBitDepth() : 0;
}

void QVFxFilter::getSceneDimensions(int* width, int* height) const
{
    const QVSceneNode* node = getSceneNodeConst();
    const QVScene* scene = node ? node->getScene() : nullptr;
    // Either pointer may be null when the caller wants one dimension only. Without a scene the
    // dimensions are 0, not negative.
    if (width)
        *width = scene ? int(scene->getSettings().width) : 0;
    if (height)
        *height = scene ? int(scene->getSettings().height) : 0;
}
