// What a plug-in instance does around each render: its API objects prepared
// and reset, the render request, image stamping, output nodes, time
// conversions, the point conventions and the engine calls passed on to the
// nodes its image parameters name.

#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>

#include <Talvex/Channels/QVChanElementOrFootageRef.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxBitmap.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxTexture.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVExtendaImageConverter.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxRenderParameters.h>

#include <cmtime/CMTime.h>
#include <extenda/FxPlugIn.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <paramlink/QVChannelBool.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/Context.h>
#include <rasterine/RSTexture.h>
#include <kernwell/KWPixelFormat.h>
#include <reelbase/RBHostVideo.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBPlexaEffect.h>
#include <reelbase/RBSVContext.h>
#include <runtime/Log.h>

#include <cmath>
#include <numbers>

namespace {

using Matrix = KWMatrix44Tmpl<double>;
using Role = QVExtendaAPIManager::Role;

double secondsOf(const CMTime& t) { return CMTimeGetSeconds(t); }

// The result is greater than zero in seconds, which MediaTimeToFrames relies on when it divides by
// it. An invalid or indefinite CMTime converts to NaN, fails the comparison and so takes the 1/30
// s fallback, as does a missing scene.
CMTime frameDurationOf(const QVScene* scene)
{
    if (scene) {
        const CMTime d = scene->getFrameDuration();
        if (secondsOf(d) > 0.0)
            return d;
    }
    return CMTimeMake(1, 30);
}

/// The storage of a host bitmap over a plug-in bitmap's memory: it keeps
/// the plug-in image, and so its memory, alive as long as the bitmap. The
/// memory stays its owner's to free (the image's own, or the render's that
/// made it).
class LocalMemoryDeleter : public KWBitmap::Storage {
public:
    // The shared pointer is the only thing that ties the bitmap to the pixels. Drop it, and a host
    // bitmap still held by a render graph could read memory whose image has gone.
    explicit LocalMemoryDeleter(std::shared_ptr<FxBitmap> bitmap) : _bitmap(std::move(bitmap)) {}
    void* getData() override { return _bitmap->data; }
    std::size_t getSize() const override
    {
        // Counts whole rows with their padding, not width times pixel size. Both factors are
        // widened before the multiplication, so a large image does not overflow an int.
        return std::size_t(_bitmap->rowBytes) * std::size_t(_bitmap->info().height);
    }

private:
    std::shared_ptr<FxBitmap> _bitmap;
};

/// The plug-in bitmap's pixels as a host bitmap: its own memory for 8-bit
/// and float pixels, a copy for half floats.
std::shared_ptr<KWBitmap> hostBitmapOf(const std::shared_ptr<FxBitmap>& image)
{
    const FxImageInfo& info = image->info();
    // An image without data or with an empty side gives null, which the output-node methods turn
    // into an empty node reference.
    if (!image->data || info.width < 1 || info.height < 1)
        return nullptr;
    // The bitmap built below knows two layouts, 8-bit and float ARGB. Any other depth has to go
    // through the converter, since its bytes can't be wrapped as they stand.
    if (info.depth != 8 && info.depth != 32)
        return QVExtendaImageConverter::createKWBitmapFromFxBitmap(*image);
    // The wrapping shares the plug-in's rows, so the row stride and the premultiplied flag must be
    // the image's own. A KWException from the constructor ends here as null, the same answer as
    // for an empty image.
    try {
        return std::make_shared<KWBitmap>(info.width, info.height,
                                          info.depth == 32 ? KWPixelFormat::kARGBFloat : KWPixelFormat::kARGB8,
                                          KWColorSpaceHandle(), std::make_unique<LocalMemoryDeleter>(image),
                                          std::size_t(image->rowBytes), info.premultiplied);
    } catch (const KWException&) {
        return nullptr;
    }
}

/// The rectangle of an image w × h whose centre lies at t: x0 = floor(tx) −
/// ⌊w / 2⌋ to x0 + w, likewise in y.
KWRect<int> centred(int w, int h, double tx, double ty)
{
    // Worked through the formula above: w = 5 and tx = 10.7 give x0 = 10 - 2 = 8 and a right edge
    // of 13. With tx = -0.5 the floor is -1, so the span is -3 to 2; the floor, not truncation,
    // keeps the placement even across zero.
    return QVExtenda_OutputNodeRect(w, h, tx, ty);
}

/// What a render found on its thread before it prepared the API objects:
/// a render nested in another on the same thread (an image parameter's
/// layer with a plug-in of its own) gives the outer one its state back.
struct SavedRenderState {
    QVExtenda3DAPI::ThreadData threeD;
    QVFxPixelTransformsHandler::QVFxPixelTransformsAPIData transforms;
    const QVProcessControl* control = nullptr;
};

// One stack for each thread, shared by all the plug-in instances that render on it.
// prepareHandlersForRendering pushes one entry and cleanupHandlersAfterRendering pops one, so the
// calls must be paired on the same thread and nested renders must finish in reverse order.
std::vector<SavedRenderState>& savedStates()
{
    thread_local std::vector<SavedRenderState> states;
    return states;
}

} // namespace

// --- Around a render -----------------------------------------------------------------------------

void QVExtendaSharedBase::setup3DAPI(const VxAgent* agent)
{
    // Without the API object or an agent nothing is written, and the thread's 3D data keeps what
    // it held before.
    auto* api = getAPIObject<QVExtenda3DAPI>(static_cast<int>(Role::threeD));
    if (!api || !agent)
        return;
    // The camera is optional. Without one the camera and film matrices stay identity, the focal
    // length stays 0 and the plug-in is told that it is not in 3D.
    const VxCamera* camera = agent->renderParameters ? agent->renderParameters->camera : nullptr;
    const Matrix identity;
    Matrix cameraMatrix = identity;
    Matrix worldToFilm = identity;
    double focalLength = 0.0;
    if (camera) {
        // Both matrices are read in one try block, so a failure in the second also discards the
        // first. The plug-in gets either a matching pair or two identities, not a mixture.
        try {
            cameraMatrix = camera->localToWorldMatrix();
            worldToFilm = camera->worldToFilmMatrix();
        } catch (const KWException&) {
            // A degenerate camera gives the plug-in identities.
            cameraMatrix = worldToFilm = identity;
        }
        // The angle of view is in degrees and is halved before the tangent. At 90 degrees the
        // tangent of 45 is 1, so the result is 36 / 2 = 18; a narrower angle gives a larger value.
        focalLength = 36.0 / (2.0 * std::tan(camera->getAngleOfView() * std::numbers::pi / 180.0 * 0.5));
    }
    const Matrix imageToWorld = agent->getImageToWorldTransform();
    const Matrix objectToWorld = agent->getObjectToWorldTransform();
    const Matrix eyeToWorld = agent->getEyeToWorldTransform();
    api->_setCameraMatrix(&cameraMatrix);
    api->_setWorldToFilmMatrix(&worldToFilm);
    api->_setLayerMatrix(&imageToWorld);
    api->_setWorldToLayerMatrix(&objectToWorld);
    api->_setIs3D(camera != nullptr);
    api->_setFocalLength(focalLength);
    api->_setWorldToObjectMatrix(&objectToWorld);
    api->_setWorldToEyeMatrix(&eyeToWorld);
}

// Each call needs one cleanupHandlersAfterRendering on the same thread, also when the render
// fails. Otherwise the saved-state stack stays one entry too deep and a later cleanup pops the
// wrong state.
void QVExtendaSharedBase::prepareHandlersForRendering(VxAgent* agent, const KWPtr<VxImageSource>& input,
                                                      const QVRenderParams& params, const Matrix* pre,
                                                      const Matrix* post)
{
    // This has to come first. The steps below overwrite the 3D data, the transforms and the
    // process control, and an enclosing render on this thread still needs the values it had set.
    savedStates().push_back(SavedRenderState{QVExtenda3DAPI::threadData(), QVFxPixelTransformsHandler::threadData(),
                                             QVExtendaProgressAPI::sharedProgressAPI().processControl()});
    setup3DAPI(agent);
    if (QVExtendaRenderContextManager* manager = _handler->contextManager())
        manager->setThreadInfo(input, agent, &params);
    if (auto* lighting = getAPIObject<QVFxLightingAPIHandler>(static_cast<int>(Role::lighting)))
        lighting->beginLightAccess(params.getRenderState());
    QVExtendaProgressAPI& progress = QVExtendaProgressAPI::sharedProgressAPI();
    progress.setProcessControl(params.getProcessControl());
    if (_apiManager)
        _apiManager->registerAPI<FxProgressAPI>(&progress, 1);
    if (auto* transforms = getAPIObject<QVFxPixelTransformsHandler>(static_cast<int>(Role::pixelTransforms))) {
        transforms->setAgent(agent);
        // A null pre or post transform leaves the handler's present one alone instead of resetting
        // it. That is why the cleanup puts identities back: a following separate render that
        // passes null then starts from identity.
        if (pre)
            transforms->setPreTransform(pre);
        if (post)
            transforms->setPostTransform(post);
    }
}

// Works in two stages: it first takes down what the finished render set, then, if another render
// encloses it, puts that render's state back. The second stage must come last, or the reset would
// wipe out the restored values.
void QVExtendaSharedBase::cleanupHandlersAfterRendering()
{
    if (_apiManager)
        _apiManager->unregisterAPI<FxProgressAPI>();
    QVExtendaProgressAPI::sharedProgressAPI().setProcessControl(nullptr);
    if (auto* lighting = getAPIObject<QVFxLightingAPIHandler>(static_cast<int>(Role::lighting)))
        lighting->endLightAccess();
    if (auto* transforms = getAPIObject<QVFxPixelTransformsHandler>(static_cast<int>(Role::pixelTransforms))) {
        const Matrix identity;
        transforms->setAgent(nullptr);
        transforms->setPreTransform(&identity);
        transforms->setPostTransform(&identity);
    }
    // Inside another render on this thread, that render's state comes back.
    std::vector<SavedRenderState>& saved = savedStates();
    // With no entry there is nothing to restore, so a call without a matching prepare still resets
    // the handlers and ends here.
    if (saved.empty())
        return;
    // The entry is copied before the pop, because the pop destroys the element that a reference
    // would point to.
    const SavedRenderState state = saved.back();
    saved.pop_back();
    // The stack is now empty and the saved transforms had no agent, so this was the outermost
    // render and the reset above stands. An agent in the saved state means that something was
    // already being rendered, and its state is put back even though the stack is empty.
    if (saved.empty() && !state.transforms.agent)
        return;
    QVExtenda3DAPI::threadData() = state.threeD;
    QVFxPixelTransformsHandler::threadData() = state.transforms;
    QVExtendaProgressAPI::sharedProgressAPI().setProcessControl(state.control);
}

FxRenderInfo QVExtendaSharedBase::CalculateRenderInfo(const FxTime& time, const KWVector2<double>& scale, int depth,
                                                      int fieldType) const
{
    FxRenderInfo info;
    // In rational mode an FxTime points to a CMTime held elsewhere, as getSampleDuration shows.
    // The caller must therefore keep that CMTime alive for as long as the returned info is used.
    info.time = time;
    info.qualityLevel = 0;
    // The level stays 0 when there is no scene to ask. With a scene it is 1, or 2 when the export
    // settings ask for high-quality resampling.
    if (const QVScene* scene = _handler->scene()) {
        QVExportSettings settings;
        scene->getExportSettings(settings);
        info.qualityLevel = settings.getUseHighQualityResampling() ? 2 : 1;
    }
    // Passes fields 1 and 2 through and turns every other value into 0.
    info.field = fieldType == 2 ? 2 : fieldType == 1 ? 1 : 0;
    info.scaleX = scale.x;
    info.scaleY = scale.y;
    info.sharedContext = Rasterine::currentContext();
    info.depth = std::int32_t(QVExtenda_FxDepthFromDepth(depth));
    return info;
}

// Answers in seconds-based time whichever kind of time the plug-in uses. Without a timing API the
// duration is zero, so a caller must test it before dividing, as FieldFromFieldOrder does.
CMTime QVExtendaSharedBase::getSampleDuration() const
{
    CMTime duration = kCMTimeZero;
    auto* timing = getAPIObject<QVExtendaTimingAPI>(static_cast<int>(Role::timing));
    if (!timing)
        return duration;
    FxTime answer{};
    if (_handler->usesRationalTime()) {
        // In rational mode the API writes its answer through this pointer, straight into the local
        // that is returned.
        answer.time = &duration;
        timing->sampleDuration(&answer);
        return duration;
    }
    timing->sampleDuration(&answer);
    // Here the answer is a number of frames, so it is scaled by the scene's frame duration. The
    // effect is left null because a length needs no shift between timelines.
    return FramesToMediaTime(answer.frame, _handler->scene(), nullptr);
}

int QVExtendaSharedBase::FieldFromFieldOrder(std::int64_t fieldOrder, const FxTime& time,
                                             const QVRenderParams* params) const
{
    // For a hosted effect with an input context the context's own field wins, before the field
    // order is looked at.
    if (params && params->getPlexaEffect())
        if (const RBSVContext* context = params->getRBInputContext())
            return context->temporalField;
    // Orders other than 1 and 2 mean there is no field to choose, so the answer is 0.
    if (fieldOrder != 1 && fieldOrder != 2)
        return 0;
    if (!_handler->usesRationalTime())
        return QVExtenda_FieldFromFieldOrder(fieldOrder, time.frame);
    const double sample = secondsOf(getSampleDuration());
    // Without a time or a usable sample duration the sample can't be numbered, so the first field
    // of the given order is returned, the same as for sample 0. The negated comparison also
    // catches a NaN duration.
    if (!time.time || !(sample > 0.0))
        return fieldOrder == 1 ? 1 : 2;
    // Numbers the sample and lets the fields alternate with it. With a sample of 0.02 s, t = 0.05
    // s is sample 2, even, so order 1 gives field 1 and order 2 gives field 2. At t = 0.07 s the
    // sample is 3, odd, and the two answers swap. The floor keeps the alternation regular for
    // negative times.
    const auto n = static_cast<std::int64_t>(std::floor(secondsOf(*time.time) / sample));
    const bool even = n % 2 == 0;
    if (fieldOrder == 1)
        return even ? 1 : 2;
    return even ? 2 : 1;
}

// Accepts either the footage itself or an image element that uses it. Other nodes, and null, give
// null, which getFieldModeFromFootage takes to mean that the mode stays as it is.
QVFootage* QVExtendaSharedBase::footageFromSceneNode(QVSceneNode* node)
{
    if (auto* footage = dynamic_cast<QVFootage*>(node))
        return footage;
    if (auto* element = dynamic_cast<QVImageElement*>(node))
        return element->getFootage();
    return nullptr;
}

void QVExtendaSharedBase::getFieldModeFromFootage(std::int64_t& mode, const QVFootage* footage)
{
    if (footage)
        mode = footage->getFieldDominance(kCMTimeZero);
}

void QVExtendaSharedBase::finalizeImage(FxImage* image, QVSceneNode* source, const KWRect<int>& bounds,
                                        const VxAgent* agent, const QVRenderParams& params, const FxTime& time,
                                        const KWColorSpaceHandle& space, std::uint64_t colorInfo) const
{
    if (!image)
        return;
    std::int64_t order = std::int64_t(params.getFieldRenderingMode());
    // The source's footage overrides the render's field mode whenever there is footage.
    // setupRenderParamsForRetrievingImage differs: it asks the footage only when the render's mode
    // is 0.
    getFieldModeFromFootage(order, footageFromSceneNode(source));
    image->setFieldOrder(order);
    image->setField(FieldFromFieldOrder(order, time, &params));
    image->setColorInfo(colorInfo);
    image->setColorSpaceID(space ? space.getColorSpaceID() : 0);
    image->setBoundsRect(double(bounds.x), double(bounds.y), double(bounds.width), double(bounds.height));
    // An agent without a pixel transform, or no agent at all, counts as identity, so the image is
    // stamped with a valid matrix in each case.
    const Matrix& pixel = agent && agent->pixelTransform ? *agent->pixelTransform : *VxAgent::getIdentity();
    image->setPixelTransform(FxMatrixFromKWMatrix(pixel));
}

// Changes the params in place to request one image from the given node. It must be followed by
// cleanupRenderParams, which frees the process control allocated here and drops the renderer.
void QVExtendaSharedBase::setupRenderParamsForRetrievingImage(QVRenderParams* params, const FxRenderInfo* info,
                                                              QVSceneNode* node, const CMTime& time,
                                                              GLRenderer* renderer)
{
    if (!params)
        return;
    std::int64_t order = std::int64_t(params->getFieldRenderingMode());
    if (order == 0)
        getFieldModeFromFootage(order, footageFromSceneNode(node));
    // The setter takes a raw pointer and the previous control is not freed here, so params that
    // arrive with a control of their own lose their pointer to it. cleanupRenderParams later
    // deletes this new one.
    params->setProcessControl(new QVProcessControl);
    params->setTime(time);
    params->setFieldRenderingMode(std::uint32_t(order));
    params->setRenderFields(order != 0);
    params->clearHashes();
    params->setImageType(2);
    // One depth code drives both the depth and the channel order below, so the two can't disagree.
    // Without a render info the request is for 32-bit float.
    const unsigned long code =
        info ? static_cast<unsigned long>(info->depth) : static_cast<unsigned long>(kFxDepth_FLOAT32);
    params->setDepth(QVExtenda_DepthFromFxDepth(code));
    params->setNumChannels(4);
    params->setImagePixelFormat(KWPixelFormat::ChannelOrder(QVExtenda_ChannelOrderFromFxDepth(code)));
    params->setImageContext(Rasterine::currentContext());
    params->setImageRequest(false);
    params->setSceneRenderer(renderer);
    // The bounds are asked for with these same params, so the time, field mode and depth have to
    // be set before this call.
    const KWRect<double> bounds = QVExtendaParameterHandler::getBoundsFromSceneNode(node, *params);
    params->setRenderBounds(bounds);
    // Empty bounds leave the previous width and height in place. Otherwise the fraction is cut
    // off: a width of 100.7 becomes 100.
    if (bounds.width > 0.0 && bounds.height > 0.0) {
        params->setWidth(int(bounds.width));
        params->setHeight(int(bounds.height));
    }
}

// Deletes whichever process control the params hold, so it may only be given params that went
// through setupRenderParamsForRetrievingImage. A control borrowed from a running render would be
// destroyed here. The pointer is cleared afterwards, so a second call does no harm.
void QVExtendaSharedBase::cleanupRenderParams(QVRenderParams* params)
{
    if (!params)
        return;
    delete params->getProcessControl();
    params->setProcessControl(nullptr);
    params->setSceneRenderer(nullptr);
}

void QVExtendaSharedBase::getAgentBoundary(VxAgent* agent, KWRect<int>& out) const
{
    QVExtenda_GetAgentBoundary(agent, out);
}

KWRect<int> QVExtendaSharedBase::agentBoundaryPixels(const KWRect<double>& r) { return QVExtenda_PixelCover(r); }

void QVExtendaSharedBase::adjustImageMatrix(Matrix* m) const
{
    if (!m)
        return;
    const double ratio = QVExtendaParameterHandler::getPixelAspectRatioFromSceneNode(getPlugInSceneNode());
    // Leaves the matrix alone for a ratio that is zero, negative or NaN, and for square pixels,
    // where the scale would be 1.
    if (!(ratio > 0.0) || 1.0 / ratio == 1.0)
        return;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            (*m)(r, c) *= 1.0 / ratio;
}

// --- Colour primaries ----------------------------------------------------------------------------

std::uint32_t QVExtendaSharedBase::FxColorPrimariesFromKWColorGamutValue(int gamut)
{
    // Gamuts 1 and 2 share the value 1; any other gamut, unknown ones included, falls back to 0.
    return gamut == 1 || gamut == 2 ? 1 : 0;
}

int QVExtendaSharedBase::getColorGamutForPlugIn(const CMTime& t) const
{
    return int(QVExtendaColorGamutHandler::getColorGamutForPlugIn(this, t));
}

std::uint32_t QVExtendaSharedBase::FxColorPrimariesForPlugIn(const CMTime& t) const
{
    return FxColorPrimariesFromKWColorGamutValue(getColorGamutForPlugIn(t));
}

void QVExtendaSharedBase::SetImageColorPrimaries(FxImage* image, const CMTime& t) const
{
    if (image)
        image->setFxColorPrimaries(FxColorPrimariesForPlugIn(t));
}

// --- Time ----------------------------------------------------------------------------------------

namespace {

// The timeline objects a hosted effect's times convert through: the object
// its stack is applied to, the container that sets its time and the video
// properties of the grid its frames lie on.
struct HostedTimeline {
    RBAnchoredObject* anchored = nullptr;
    RBAnchoredObject* container = nullptr;
    const RBVideoProperties* properties = nullptr;
};

HostedTimeline hostedTimelineOf(const RBPlexaEffect& effect)
{
    HostedTimeline timeline;
    timeline.anchored = effect.effectStackAnchoredObject();
    timeline.container = QVExtenda_GetAnchoredObjectContainerForTimeConversion(timeline.anchored);
    // The container's frame grid is preferred, because the times are converted into the container
    // before they are counted in frames. The object's own grid serves only when there is no
    // container, and with neither the properties stay null.
    if (timeline.container)
        timeline.properties = timeline.container->videoProps();
    else if (timeline.anchored)
        timeline.properties = timeline.anchored->videoProps();
    return timeline;
}

} // namespace

// For a hosted effect the time goes from effect to component, then to the container, and is
// counted in frames there. Otherwise it is divided by the scene's frame duration. That division
// does not round: at 1/30 s a frame, 2 s is frame 60 and 0.05 s is frame 1.5.
double QVExtendaSharedBase::MediaTimeToFrames(const CMTime& t, const QVScene* scene, RBPlexaEffect* effect)
{
    if (effect) {
        CMTime component = effect->componentTimeFromPlexaTime(t);
        const HostedTimeline timeline = hostedTimelineOf(*effect);
        if (timeline.container)
            component = timeline.anchored ? timeline.anchored->localToContainerTime(component, timeline.container)
                                          : kCMTimeZero;
        return MediaTimeToExtendaTime(timeline.properties, component);
    }
    return secondsOf(t) / secondsOf(frameDurationOf(scene));
}

// Undoes MediaTimeToFrames by taking its steps in reverse: frames to container time, container to
// local, component to effect. A change to one method needs the matching change in the other, or
// times drift on a round trip.
CMTime QVExtendaSharedBase::FramesToMediaTime(double frames, const QVScene* scene, RBPlexaEffect* effect)
{
    if (effect) {
        const HostedTimeline timeline = hostedTimelineOf(*effect);
        CMTime t = ExtendaTimeToMediaTime(timeline.properties, frames);
        if (timeline.container)
            t = timeline.anchored ? timeline.anchored->containerToLocalTime(t, timeline.container) : kCMTimeZero;
        return effect->unclampedPlexaTimeFromComponentTime(t);
    }
    const CMTime d = frameDurationOf(scene);
    // The float multiplication keeps fractions of a frame: 1.5 frames of 1/30 s give 0.05 s.
    return CMTimeMultiplyByFloat64(d, frames);
}

// Finds where the effect's object starts within its container, transitions included. The unit
// follows the plug-in: seconds in rational mode, frames otherwise. Every case without a usable
// start gives 0, that is, no offset.
double QVExtendaSharedBase::getPlexaEffectTimeOffset() const
{
    RBPlexaEffect* effect = getPlexaEffect();
    if (!effect || !effect->effectStackAnchoredObject())
        return 0.0;
    const HostedTimeline timeline = hostedTimelineOf(*effect);
    if (!timeline.container)
        return 0.0; // an empty range
    const KWTimeRange range = timeline.container->effectiveRangeOfObjectIncludingTransitions(timeline.anchored);
    // Only plain valid times: no infinity, indefinite or rounded time.
    if (range.start.flags != kCMTimeFlags_Valid || range.duration.flags != kCMTimeFlags_Valid)
        return 0.0;
    if (_handler && _handler->usesRationalTime())
        return CMTimeGetSeconds(range.start);
    const RBVideoProperties* properties = timeline.container->videoProps();
    if (!properties) {
        rt::Log::write(rt::LogLevel::Warning, "getPlexaEffectTimeOffset: Bogus video props!");
        return 0.0;
    }
    return MediaTimeToExtendaTime(properties, range.start);
}

// --- Point conventions ---------------------------------------------------------------------------

namespace {

void setHidden(QVChannelBase* channel, bool on)
{
    // A null channel or one of another type fails the cast and is skipped, so the callers need not
    // check that the plug-in has the parameter. The value is written at time zero as 1 or 0.
    if (auto* flag = dynamic_cast<QVChannel*>(channel))
        flag->setValue(kCMTimeZero, on ? 1.0 : 0.0);
}

} // namespace

void QVExtendaSharedBase::updateFlipChannel()
{
    QVChannelBase* flip = _handler->channelWithID(QVExtendaParameterHandler::kFlipID);
    if (!flip)
        return;
    const bool absolute = _handler->channelWithID(QVExtendaParameterHandler::kAbsolutePointsID) != nullptr;
    // On only for documents of version 4 or lower whose plug-in has no absolute-points parameter.
    // When that parameter exists, it carries the old convention instead and the flip is off.
    setHidden(flip, _documentVersion <= 4 && !absolute);
}

void QVExtendaSharedBase::updateInputPointsChannel()
{
    // The exact opposite of the test in updateAbsolutePointsChannel: version 5 turns this one on
    // and version 4 turns the other on. The two limits must move together, or a document could get
    // both or neither.
    setHidden(_handler->channelWithID(QVExtendaParameterHandler::kInputPointsID), _documentVersion >= 5);
}

void QVExtendaSharedBase::updateAbsolutePointsChannel()
{
    setHidden(_handler->channelWithID(QVExtendaParameterHandler::kAbsolutePointsID), _documentVersion < 5);
}

// --- Output images -------------------------------------------------------------------------------

void QVExtendaSharedBase::getBestRenderingBehavior(const VxAgent* agent, bool* gpu, bool* cpu,
                                                   const CMTime& t) const
{
    // Narrows the choice only when both ways are still open. If a caller has already ruled one
    // out, or the plug-in supports Nimbrel rendering at this time, the flags stay as they are.
    // Past this line exactly one of them ends up true.
    if (!gpu || !cpu || !*gpu || !*cpu || doesSupportNimbrelRendering(t))
        return;
    const bool onGL =
        agent && dynamic_cast<NBGLRenderer*>(agent->getNimbrelRenderer()) && Rasterine::currentContext();
    *gpu = onGL;
    *cpu = !onGL;
}

NBRef<NBNode> QVExtendaSharedBase::getRenderedOutput(const VxAgent& agent, const KWRect<int>& rect, bool texture,
                                                     bool rendered, const std::shared_ptr<FxBitmap>& image,
                                                     std::shared_ptr<QVExtendaFxTexture>* tex, bool exactRect) const
{
    // An agent without a renderer fails the cast as well and takes the CPU path.
    if (dynamic_cast<NBGLRenderer*>(agent.getNimbrelRenderer()))
        return getGPURenderedOutput(agent, rect, texture, rendered, image, tex, exactRect);
    return getCPURenderedOutput(agent, rect, texture, rendered, image, tex, exactRect);
}

NBRef<NBNode> QVExtendaSharedBase::getGPURenderedOutput(const VxAgent& agent, const KWRect<int>& rect, bool texture,
                                                        bool rendered, const std::shared_ptr<FxBitmap>& image,
                                                        std::shared_ptr<QVExtendaFxTexture>* tex,
                                                        bool exactRect) const
{
    KWRect<int> out = rect;
    // With exactRect the node fills the given rectangle. Otherwise the size comes from the
    // texture, then from the bitmap, and from the rectangle only when there is neither.
    if (!exactRect) {
        // The image's size centred on the transformed origin.
        int w = rect.width;
        int h = rect.height;
        if (texture && tex && *tex)
            w = (*tex)->info().width, h = (*tex)->info().height;
        else if (image)
            w = image->info().width, h = image->info().height;
        const Matrix& m = agent.pixelTransform ? *agent.pixelTransform : *VxAgent::getIdentity();
        // The translation is divided by the matrix's bottom-right element to undo a homogeneous
        // scale: a translation of 20 with an element of 2 places the centre at 10. A zero element
        // is replaced by 1 to avoid dividing by zero.
        const double s = m(3, 3) != 0.0 ? m(3, 3) : 1.0;
        out = centred(w, h, m(0, 3) / s, m(1, 3) / s);
    }
    const KWVector2<int> origin(out.x, out.y);
    // Drawing the failure picture into a texture needs a current context. If there is none, or no
    // texture or node can be made, control falls through to the bitmap version below, so a failed
    // render can still show its picture.
    if (!rendered && Rasterine::currentContext()) {
        // The failed-render picture fills a texture of the rectangle: the
        // plug-in's own when it drew into one, else a new one in the
        // agent's channel order.
        std::shared_ptr<RSTexture> target;
        // The plug-in's texture is reused only when its handle matches the output rectangle in
        // both sides, since the picture has to fill exactly that rectangle.
        if (texture && tex && *tex && !(*tex)->handle().isNull() && (*tex)->handle().getWidth() == out.width &&
            (*tex)->handle().getHeight() == out.height)
            target = RSTexture::make((*tex)->handle());
        else
            target = QVExtenda_CreateTexture(KWRect<int>(0, 0, out.width, out.height),
                                             agent.renderParameters ? int(agent.renderParameters->pixelFormat)
                                                                    : int(KWPixelFormat::kRGBAFloat),
                                             agent.getActualColorSpace());
        if (target) {
            QVExtenda_GenerateFailedRenderTexture(this, target, agent.getActualColorSpace());
            // Its rows are the picture's from the top, uploaded first row
            // first: the texture's first row is the picture's top row, which
            // the graph shows at the top of the rectangle as it is.
            if (NBRef<NBNode> node =
                    RSNimbrel::createTextureNode(target->getHandle(), agent.getNimbrelRenderer(), origin, false))
                return node;
        }
    }
    std::shared_ptr<KWBitmap> bitmap;
    if (!rendered) {
        // The failed-render picture fills the rectangle.
        bitmap = QVExtenda_GenerateFailedRenderBitmap(this, out.width, out.height, 32, agent.getActualColorSpace());
    } else if (texture) {
        // The host reads its textures back itself.
        if (tex && *tex)
            bitmap = QVExtendaImageConverter::createKWBitmapFromFxTexture(**tex);
    } else if (image) {
        bitmap = hostBitmapOf(image);
    }
    if (!bitmap)
        return {};
    // The failed-render picture's rows run top first; the graph's run up.
    return RSNimbrel::createBitmapNode(bitmap, origin, !rendered);
}

NBRef<NBNode> QVExtendaSharedBase::getCPURenderedOutput(const VxAgent& agent, const KWRect<int>& rect, bool texture,
                                                        bool rendered, const std::shared_ptr<FxBitmap>& image,
                                                        std::shared_ptr<QVExtendaFxTexture>* tex,
                                                        bool exactRect) const
{
    // This size is used only for the failure picture. A finished image is placed by the size of
    // its own bitmap further down.
    int w = rect.width;
    int h = rect.height;
    if (texture && tex && *tex)
        w = (*tex)->info().width, h = (*tex)->info().height;
    else if (image)
        w = image->info().width, h = image->info().height;
    std::shared_ptr<KWBitmap> bitmap;
    if (!rendered) {
        const KWColorSpaceHandle space = agent.getActualColorSpace();
        bitmap = QVExtenda_GenerateFailedRenderBitmap(this, w, h, 32, space);
    } else if (texture) {
        if (tex && *tex)
            bitmap = QVExtendaImageConverter::createKWBitmapFromFxTexture(**tex);
    } else if (image) {
        bitmap = QVExtendaImageConverter::createKWBitmapFromFxBitmap(*image);
    }
    if (!bitmap)
        return {};
    // At the rectangle, as on the GPU; else centred on the origin, an odd
    // size keeping every column and row.
    const KWRect<int> out = exactRect ? rect : centred(bitmap->getWidth(), bitmap->getHeight(), 0.0, 0.0);
    // The failed-render picture's rows run top first; the graph's run up.
    return RSNimbrel::createBitmapNode(bitmap, KWVector2<int>(out.x, out.y), !rendered);
}

// --- Engine calls passed on ----------------------------------------------------------------------

std::vector<std::uint32_t> QVExtendaSharedBase::imageParameterIDs() const
{
    std::vector<std::uint32_t> ids;
    // The channel's type decides what counts as an image parameter. The handler's order is kept,
    // and it is the order in which the engine calls below reach the nodes.
    for (std::uint32_t id : _handler->parameterIDs())
        if (dynamic_cast<QVChanElementOrFootageRef*>(_handler->channelWithID(id)))
            ids.push_back(id);
    return ids;
}

QVSceneNode* QVExtendaSharedBase::imageParameterNode(std::uint32_t parmId) const
{
    auto* channel = dynamic_cast<QVChanElementOrFootageRef*>(_handler->channelWithID(parmId));
    QVScene* scene = _handler->scene();
    if (!channel || !scene)
        return nullptr;
    // The reference is read at time zero, whatever time is being rendered. An ID of 0 means that
    // nothing is chosen and gives null, as does a missing scene or a parameter of another type.
    const std::uint32_t id = channel->getValueAsUint(kCMTimeZero);
    return id ? scene->getNode(id) : nullptr;
}

bool QVExtendaSharedBase::isPlugInActiveAtTime(const CMTime&) const { return true; }

void QVExtendaSharedBase::getTimesToSchedule(const QVTokenRequestList& times, std::uint32_t parmId,
                                             QVTokenRequestList& out) const
{
    // Applies only to a plug-in in a separate process that is running or can be restarted. In the
    // other cases the output list is left untouched.
    if (!isXPCBasedPlugin() || !restartPluginXPCIfNecessary())
        return;
    FxPlugIn* plugin = getPlugInObject();
    if (!plugin)
        return;
    for (const QVTokenRequest& pair : times) {
        // Each incoming request gets an entry with the same key, even if no times are added to it,
        // so the output keeps the pairing and order of the input.
        out.emplace_back(pair.first, std::vector<CMTime>());
        for (const CMTime& t : pair.second) {
            if (!isPlugInActiveAtTime(t))
                continue;
            CMTime storage = t;
            FxTime x{};
            if (_handler->usesRationalTime())
                x.time = &storage;
            else
                x.frame = _handler->mediaTimeToFrame(t);
            const std::uint32_t n = plugin->numberOfFramesToScheduleAtRenderTime(x, parmId);
            // The count comes from the plug-in and sizes the two vectors below, so zero and
            // anything above 100000 are turned away before memory is reserved.
            if (n == 0 || n > 100000)
                continue;
            // Every rational frame needs a CMTime of its own. If all of them kept the pointer
            // copied from x, the plug-in's answers would overwrite one another. All start at the
            // render time t, and the vector must outlive the conversion loop below.
            std::vector<CMTime> storages(n, t);
            std::vector<FxTime> frames(n, x);
            if (_handler->usesRationalTime())
                for (std::uint32_t i = 0; i < n; ++i)
                    frames[i].time = &storages[i];
            if (!plugin->schedule(n, frames.data(), parmId, x))
                continue;
            for (const FxTime& frame : frames)
                out.back().second.push_back(_handler->fxTimeToMediaTime(frame));
        }
    }
}

namespace {

bool schedules(FxPlugIn* plugin) { return plugin && (plugin->capabilities() & kFxCapability_Scheduling); }

// Asks the node of every image parameter for the times the plug-in needs of
// it (nothing unless the plug-in schedules); the last non-zero answer wins.
template <class Ask>
std::int64_t askImageParameterNodes(QVExtendaSharedBase& base, const QVTokenRequestList& times, Ask ask)
{
    std::int64_t answer = 0;
    // Plug-ins without the scheduling capability stop here, before any node is looked up. The
    // media, preroll, rate and prune calls further down make no such test.
    if (!schedules(base.getPlugInObject()))
        return answer;
    for (std::uint32_t id : base.imageParameterIDs()) {
        QVSceneNode* node = base.imageParameterNode(id);
        if (!node)
            continue;
        QVTokenRequestList needed;
        // The list is new for each parameter, because the plug-in can need different times of each
        // image. The node is asked even if the list comes back empty.
        base.getTimesToSchedule(times, id, needed);
        if (const std::int64_t result = ask(*node, needed))
            answer = result;
    }
    return answer;
}

} // namespace

std::int64_t QVExtendaSharedBase::scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& times,
                                                 FLFrameRequest& request, QVScheduleTokenList* tokens)
{
    return askImageParameterNodes(*this, times, [&](QVSceneNode& node, const QVTokenRequestList& needed) {
        return node.scheduleTokens(params, needed, request, tokens);
    });
}

std::int64_t QVExtendaSharedBase::hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& times,
                                                      FLFrameRequest& request)
{
    return askImageParameterNodes(*this, times, [&](QVSceneNode& node, const QVTokenRequestList& needed) {
        return node.hintTokensWillImage(params, needed, request);
    });
}

std::int64_t QVExtendaSharedBase::getTokensImage(const QVRenderParams& params, const QVTokenRequestList& times,
                                                 FLFrameRequest& request)
{
    return askImageParameterNodes(*this, times, [&](QVSceneNode& node, const QVTokenRequestList& needed) {
        return node.getTokensImage(params, needed, request);
    });
}

// Stops at the first node that answers non-zero and returns that answer; nodes after it are not
// called and those before it stay open. A node named by two parameters is called twice.
std::int64_t QVExtendaSharedBase::openMedia()
{
    for (std::uint32_t id : imageParameterIDs())
        if (QVSceneNode* node = imageParameterNode(id))
            if (const std::int64_t result = node->openMedia())
                return result;
    return 0;
}

// The same early stop as in openMedia, so after a non-zero answer the nodes earlier in the
// parameter order have begun their preroll and the later ones have not.
std::int64_t QVExtendaSharedBase::prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                                               RBPrerollSync* sync)
{
    for (std::uint32_t id : imageParameterIDs())
        if (QVSceneNode* node = imageParameterNode(id))
            if (const std::int64_t result = node->prerollBegin(params, request, rate, sync))
                return result;
    return 0;
}

std::int64_t QVExtendaSharedBase::prerollEnd(const QVRenderParams& params, FLFrameRequest& request)
{
    for (std::uint32_t id : imageParameterIDs())
        if (QVSceneNode* node = imageParameterNode(id))
            if (const std::int64_t result = node->prerollEnd(params, request))
                return result;
    return 0;
}

// A result of 0 means that every chosen node took the new rate, or that no image parameter names
// one.
std::int64_t QVExtendaSharedBase::setRate(const QVRenderParams& params, FLFrameRequest& request, double rate)
{
    for (std::uint32_t id : imageParameterIDs())
        if (QVSceneNode* node = imageParameterNode(id))
            if (const std::int64_t result = node->setRate(params, request, rate))
                return result;
    return 0;
}

// The prune calls have no result to stop on, so each chosen node is reached, and parameters
// without a node are skipped.
void QVExtendaSharedBase::pruneTokensAtTime(const CMTime& t, const char* reason)
{
    for (std::uint32_t id : imageParameterIDs())
        if (QVSceneNode* node = imageParameterNode(id))
            node->pruneTokensAtTime(t, reason);
}

void QVExtendaSharedBase::pruneTokensExceptAtTime(const CMTime& t, const char* reason)
{
    for (std::uint32_t id : imageParameterIDs())
        if (QVSceneNode* node = imageParameterNode(id))
            node->pruneTokensExceptAtTime(t, reason);
}

void QVExtendaSharedBase::pruneAllTokens(const char* reason)
{
    for (std::uint32_t id : imageParameterIDs())
        if (QVSceneNode* node = imageParameterNode(id))
            node->pruneAllTokens(reason);
}
