// The host render interface: preroll, playback rate and the scheduling of
// media frames. These calls hand the host's playback requests to the
// scene's media nodes and render nothing themselves.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>
#include <Talvex/RenderEngine/Host/QVXHostScopes.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <reelbase/RBPrerollSync.h>
#include <reelbase/RBSVContext.h>
#include <reelbase/RBScheduleToken.h>

#include <cstdint>
#include <vector>

namespace {

/// The steps every playback request shares, under the render-engine lock:
/// parameters prepared (processor render, no memory check), the field mode
/// set, the handle's abort function as the process control, then step.
/// 0, 7 (no scene or an unknown colour space), 9 (an exception).
template <class Step>
int runPlaybackRequest(void* docRef, CMTime time, QVXRenderQuality quality, QVXFieldRenderingMode fieldMode,
                       float scaleX, float scaleY, QVXRenderDepth depth, int outputSpace, int workingSpace,
                       Step&& step)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    // Both IDs are checked before the lock is taken and before colorSpaceForID looks them up, so a
    // bad ID is reported as an invalid argument and not as a failed render.
    if (!qvx::hasScene(doc) || !qvx::isColorSpaceID(outputSpace) || !qvx::isColorSpaceID(workingSpace))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene& scene = *doc->document->getScene();
        QVRenderParams params;
        // This call only learns whether fields are rendered at all; the exact mode follows right
        // after, once params has been prepared.
        QVX_prepareForRender(doc, time, quality, fieldMode != 0, scaleX, scaleY, depth,
                             qvx::colorSpaceForID(outputSpace, scene), qvx::colorSpaceForID(workingSpace, scene), 0,
                             true, 0, params);
        params.setFieldRenderingMode(static_cast<std::uint32_t>(fieldMode));
        // The hashes are cleared after the last change to the parameters and before step uses
        // them, so none computed from earlier values is carried along.
        params.clearHashes();
        // Must be a named local: it lives until the end of the block, and so through step. It is
        // destroyed before the lock, which was declared earlier, is released.
        qvx::HostProcessControl control(*doc, params);
        step(scene, params);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_RENDER_FAILED;
    }
}

} // namespace

// The sync object is passed on to the scene as given; nothing here tests it for null or takes
// ownership.
int QVXPrerollBegin(void* doc, CMTime time, double rate, RBPrerollSync* sync, QVXRenderQuality quality,
                    QVXFieldRenderingMode fieldMode, float scaleX, float scaleY, QVXRenderDepth depth,
                    int outputSpace, int workingSpace)
{
    return runPlaybackRequest(doc, time, quality, fieldMode, scaleX, scaleY, depth, outputSpace, workingSpace,
                              [&](QVScene& scene, const QVRenderParams& params) {
                                  scene.prerollBegin(params, rate, sync);
                              });
}

int QVXPrerollEnd(void* doc, QVXRenderQuality quality, QVXFieldRenderingMode fieldMode, float scaleX, float scaleY,
                  QVXRenderDepth depth, int outputSpace, int workingSpace)
{
    // The host gives no time when it ends a preroll, so the parameters are prepared for time zero.
    // The other settings still have to be supplied, as the shared steps need them.
    return runPlaybackRequest(doc, kCMTimeZero, quality, fieldMode, scaleX, scaleY, depth, outputSpace, workingSpace,
                              [](QVScene& scene, const QVRenderParams& params) { scene.prerollEnd(params); });
}

int QVXSetRate(void* doc, double rate, QVXRenderQuality quality, QVXFieldRenderingMode fieldMode, float scaleX,
               float scaleY, QVXRenderDepth depth, int outputSpace, int workingSpace)
{
    // A rate belongs to no frame either, so time zero stands in here as well. The rate itself
    // travels beside params and is not stored in them.
    return runPlaybackRequest(doc, kCMTimeZero, quality, fieldMode, scaleX, scaleY, depth, outputSpace, workingSpace,
                              [&](QVScene& scene, const QVRenderParams& params) { scene.setRate(params, rate); });
}

// Unlike the other requests, this one takes its colour spaces from the host's context and has a
// transform, a location hint and a token list to handle, so it runs the shared steps itself.
int QVXScheduleFrame(void* docRef, CMTime time, QVXRenderQuality quality, QVXFieldRenderingMode fieldMode,
                     float scaleX, float scaleY, const KWMatrix44Tmpl<double>& hostTransform, QVXRenderDepth depth,
                     RBSVContext* context, std::vector<RBScheduleToken*>* tokens)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene& scene = *doc->document->getScene();
        QVRenderParams params;
        // The host's transform goes in before preparation, so that QVX_prepareForRender already
        // works on parameters that hold it.
        params.setPixelTransform(hostTransform);
        // The host's processor, or the graphics processor its hint names.
        const int hint = qvx::contextLocationHint(context);
        // A hint of -1 means that the context names no graphics processor, and the request is
        // prepared with 0; any other hint, 0 included, selects 1 and is passed along as the
        // processor to use.
        QVX_prepareForRender(doc, time, quality, fieldMode != 0, scaleX, scaleY, depth,
                             qvx::contextOutputSpace(context, scene), qvx::contextSpace(context, scene),
                             hint != -1 ? 1 : 0, true, hint, params);
        params.setFieldRenderingMode(static_cast<std::uint32_t>(fieldMode));
        params.clearHashes();
        qvx::HostProcessControl control(*doc, params);
        // The time is read back from the prepared parameters and not taken from the argument, so
        // the request and params agree on it.
        const CMTime at = params.getTime();
        // One request with a single time in its list: each call schedules one frame. The tokens go
        // into the host's vector, which this function neither clears nor tests.
        const QVTokenRequestList requests{{at, {at}}};
        scene.scheduleTokens(params, requests, tokens);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_RENDER_FAILED;
    }
}
