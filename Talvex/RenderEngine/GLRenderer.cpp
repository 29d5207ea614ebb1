/*
 * Turns a scene or a single render node into a picture in two stages: an image graph is built,
 * then drawn into a bitmap or a texture. For a scene the build descends from motion blur through
 * fields to one moment in time, where the object world is made and handed to the Vantrix renderer;
 * a lone node makes a world of its own and joins at that last step. The stages share the render
 * params, into which the build writes the ROI the drawing uses, and an abort code. A process-wide
 * count tracks scenes short of memory.
 */
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/CompositorObject/QVSceneTreeLock.h>

#include <Talvex/Application/QVProfiler.h>
#include <Talvex/CompositorObject/QVBlendRecord.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVMediaRenderReport.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/Render360GroupAsEquirectSentry.h>
#include <Talvex/RenderEngine/Nodes/NbcCombineFields.h>
#include <Talvex/RenderEngine/Nodes/NbcCombineFullHeightFields.h>
#include <Talvex/RenderEngine/QVAddGamutClip.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVOutputColorSpaceSentry.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRAMCacheKey.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVShaderManager.h>
#include <Talvex/RenderEngine/QVShaderProgram.h>
#include <Talvex/RenderEngine/QVTextureImage.h>

#include <Contourkit/QVShapeEdgeTexture.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxAnimCamera.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxEdgeTexture.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/VxSimpleCamera.h>
#include <Vantrix/VxSolidSource.h>

#include <footloom/FLClipFinalizer.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWDiagnostics.h>
#include <kernwell/KWException.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWRect.h>

#include <nimbrel/core/NBAbortTest.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>

#include <pictora/RSNimbrel.h>

#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSContext.h>
#include <rasterine/RSInfo.h>
#include <rasterine/RSTexture.h>
#include <rasterine/RSTextureCache.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/TexturePool.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <vector>

namespace {

using Matrix = KWMatrix44Tmpl<double>;

/// Scenes whose needs-desperation flag is set.
std::atomic<std::uint32_t> g_desperationCount{0};

/// The request's outside abort test, else the one this thread renders under:
/// what the image-graph renderers ask between their tiles and pages.
int (*abortTestOf(const QVRenderParams& params))()
{
    // Without a control, or when it has no handler, the test of the thread's current scope is
    // used, so a render started inside another one can still be stopped with it.
    const QVProcessControl* control = params.getProcessControl();
    int (*test)() = control ? control->getProgressHandler() : nullptr;
    return test ? test : NBAbortTestScope::current();
}

bool isAborted(const QVRenderParams& params)
{
    const QVProcessControl* control = params.getProcessControl();
    return control && control->isAborted();
}

void setAbort(std::int64_t* abort, std::int64_t code)
{
    // The out-value is optional throughout; with a null pointer the code is dropped.
    if (abort)
        *abort = code;
}

/// Starts an out-value that holds no code yet at success; a code set by an
/// earlier part of the same build (a field, a sample) is kept.
void startAbort(std::int64_t* abort)
{
    if (abort && *abort != GLRenderer::kAborted && *abort != GLRenderer::kFailed)
        *abort = GLRenderer::kSucceeded;
}

/// The calling thread's own graphics context, or null where none can be
/// made (a machine without GL still renders on the processor).
Rasterine::Context* threadContext()
{
    // A failure to make a context becomes null here, so callers test a pointer and need no handler
    // of their own.
    try {
        return Rasterine::getPerThreadContext();
    } catch (const KWException&) {
        return nullptr;
    }
}

void selectVirtualScreen(const QVRenderParams& params)
{
    if (Rasterine::Context* context = threadContext())
        RSContext::setVirtualScreen(context, params.getVirtualScreen());
}

/// Makes the thread's own context current for a scope, when there is one.
class ThreadContextScope {
public:
    ThreadContextScope()
    {
        if (Rasterine::Context* context = threadContext()) {
            // When the context cannot be made current the scope stays empty and the render goes on
            // without it.
            try {
                _sentry.emplace(context);
            } catch (const KWException&) {
            }
        }
    }

private:
    std::optional<Rasterine::CurrentContextSentry> _sentry;
};

/// The renderer's intermediate format for the state's pixel format (the
/// format unchanged when the pixel format has no graph format).
int intermediateFormatOf(const QVRenderParams& params)
{
    return static_cast<int>(RSNimbrel::makeFormat(params.state._renderFormat));
}

class OptionalIntermediateFormatSentry {
public:
    OptionalIntermediateFormatSentry(NBRenderer* renderer, int format)
    {
        // Without a renderer, or with format 0, no sentry is made and the renderer keeps the
        // intermediate format it has.
        if (renderer && format != 0)
            _sentry.emplace(renderer, format);
    }

private:
    std::optional<RSNimbrel::IntermediateFormatSentry> _sentry;
};

KWRect<int> emptyFrameROI(const QVRenderParams& params)
{
    // Rounds to the nearest pixel; the 1e-7 keeps a product that falls a hair short of a half from
    // rounding down. A height of 1081 at resolution 0.5 gives 540.5 and so 541 rows.
    const KWVector2<double>& r = params.getResolution();
    return KWRect<int>(0, 0, static_cast<int>(std::floor(params.getWidth() * r.x + 0.5 + 1e-7)),
                       static_cast<int>(std::floor(params.getHeight() * r.y + 0.5 + 1e-7)));
}

/// The frame number of a time at the scene's frame duration.
double frameOfTime(const CMTime& time, const CMTime& frameDuration)
{
    // A frame duration of zero would divide by zero below, so every time then counts as frame 0.
    if (frameDuration.value == 0)
        return 0.0;
    // With a common timescale the values divide directly, without a detour through seconds: 3003
    // over a duration of 1001 is frame 3.
    if (time.timescale == frameDuration.timescale)
        return static_cast<double>(time.value) / static_cast<double>(frameDuration.value);
    return CMTimeGetSeconds(time) / CMTimeGetSeconds(frameDuration);
}

/// Puts the params' time back and forgets the hashes on every way out of a
/// motion-blur build.
class TimeRestorer {
public:
    explicit TimeRestorer(QVRenderParams& params) : _params(params), _time(params.state.time) {}
    ~TimeRestorer()
    {
        _params.state.time = _time;
        _params.clearHashes();
    }
    // Not copyable, since a copy would put the time back a second time when it went out of scope.
    TimeRestorer(const TimeRestorer&) = delete;
    TimeRestorer& operator=(const TimeRestorer&) = delete;

private:
    QVRenderParams& _params;
    CMTime _time;
};

const QVSceneSettings& defaultSettings()
{
    // Made on first use and then shared, for builds that have no scene to take settings from.
    static const QVSceneSettings settings;
    return settings;
}

bool projectivePartsAgree(const Matrix& a, const Matrix& b)
{
    // Row and column 2 are skipped because depth plays no part in mapping one flat picture onto
    // another. The tolerance of 1e-7 absorbs rounding left by the matrix products.
    static constexpr int kIndex[3] = {0, 1, 3};
    for (int r : kIndex)
        for (int c : kIndex)
            if (std::fabs(a[r][c] - b[r][c]) > 1e-7)
                return false;
    return true;
}

/// The inverse of the plane-to-plane part (rows and columns 0, 1 and 3) of
/// m, placed in an identity matrix; false when that part is singular.
bool invertProjectivePart(const Matrix& m, Matrix& out)
{
    Matrix inverse;
    if (!inverse.planarInverseZ(m, 0.0))
        return false;
    // Gives the z axis a plain pass-through, so the result can be multiplied with other 4x4
    // matrices. The out-parameter is written only on success.
    inverse(2, 2) = 1.0;
    out = inverse;
    return true;
}

NBRef<NBNode> emptyNode()
{
    return NBMakeRef<NBNode>();
}

/// Fades every object of the group outside the scene node with the
/// identifier by the factor: a group of another node is searched, the
/// node's own groups are kept whole. An object shared between builds is
/// never written: it is left out when the factor is 0 and kept otherwise.
void fadeObjectsOutside(VxGroup& group, std::uint32_t nodeID, double factor)
{
    // Runs backwards, so that removing child i leaves the indices still to be visited unchanged.
    for (int i = group.numChildren() - 1; i >= 0; --i) {
        const KWPtr<VxSceneObject>& child = group.child(i);
        if (!child || child->elementID[0] == nodeID)
            continue;
        if (child->sharedBetweenBuilds) {
            if (factor <= 0)
                group.removeChild(i);
            continue;
        }
        // A group of another node is searched and not faded as a whole, because the wanted node
        // may sit inside it; fading the group itself would fade that node too.
        if (auto* inner = dynamic_cast<VxGroup*>(child.get()))
            fadeObjectsOutside(*inner, nodeID, factor);
        else
            child->opacity *= factor;
    }
}

/// The node a viewer camera looks through, when it is a node camera.
std::optional<std::uint32_t> viewedNode(const VxCamera* camera)
{
    // The cast also answers null for a null camera, so a missing camera simply views no node.
    if (const auto* nodeCamera = dynamic_cast<const QVNodeCamera*>(camera))
        return nodeCamera->getNodeID();
    return std::nullopt;
}

/// A view that looks through a scene node shows that node alone; a
/// transition between two views cross-fades from the first one's node
/// alone to the second one's.
void isolateViewedNodes(VxGroup& world, const VxCamera* camera)
{
    if (const auto* transition = dynamic_cast<const VxAnimCamera*>(camera)) {
        // The two fades multiply. At t = 0.25 everything outside the second node is scaled by 0.75
        // and everything outside the first by 0.25, so the first node shows at 0.75, the second at
        // 0.25 and other objects at 0.1875. Before the start (t < 0) the factors are 1 and 0,
        // which leaves the first node alone; from t = 1 on they are 0 and 1, which leaves the
        // second.
        const double t = transition->getTime();
        if (const auto to = viewedNode(transition->toCamera().get()))
            fadeObjectsOutside(world, *to, t < 0 ? 1.0 : 1.0 - std::min(1.0, t));
        if (const auto from = viewedNode(transition->fromCamera().get()))
            fadeObjectsOutside(world, *from, t < 0 ? 0.0 : std::min(1.0, t));
        return;
    }
    if (const auto node = viewedNode(camera))
        fadeObjectsOutside(world, *node, 0.0);
}

} // namespace

const char* const GLRenderer::kUseROIParameter = "GLRenderer::useROIParameter";

GLRenderer::GLRenderer(int width, int height) : _width(width), _height(height)
{
    // The mask edge anti-aliasing program compiles lazily in each context
    // that uses it; here it is only made known once.
    QVShaderManager* shaders = QVShaderManager::getInstance();
    if (!shaders->getShader(QVShaderProgram::kBilinearMaskEdgeAA))
        shaders->addShader(QVShaderProgram::kBilinearMaskEdgeAA, QVShaderProgram::makeBilinearMaskEdgeAA());
}

GLRenderer::~GLRenderer() = default;

// ---- Rendering a scene --------------------------------------------------------------------------

std::int64_t GLRenderer::render(QVScene* scene, QVRenderParams& params)
{
    // Stands for the whole call, so image-graph work done further down on this thread finds the
    // same abort test without being handed it.
    const NBAbortTestScope abortScope(abortTestOf(params));
    selectVirtualScreen(params);
    // Read once, so that clearing the pool and the choice of path below agree even if another
    // thread changes the count meanwhile.
    const bool desperate = inDesperationMode();
    if (desperate)
        Rasterine::clearTexturePool();

    const KWVector2<double>& resolution = params.getResolution();
    // Fields are rendered only at full resolution: scaled rows would no longer line up with the
    // output's interlaced lines. A half-size preview therefore gets mode 0 and one progressive
    // picture.
    const bool fullSize = resolution.x == 1.0 && resolution.y == 1.0;
    params.setFieldRenderingMode(fullSize && params.getRenderFields() && scene
                                     ? static_cast<std::uint32_t>(scene->getSettings().fieldRenderingMode)
                                     : 0u);
    // The field mode has just been changed, and hashes made from the params before that no longer
    // describe them.
    params.clearHashes();

    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(params.getRenderingTechnology());
    if (!renderer) {
        std::fputs("GLRenderer::render: error: no image-graph renderer\n", stderr);
        return kFailed;
    }
    std::int64_t abort = kSucceeded;
    {
        // Lives in this inner block so that it ends, together with the nodes, before the renderer
        // is released below.
        OptionalIntermediateFormatSentry formatSentry(renderer.get(), intermediateFormatOf(params));
        const bool withoutManager = !scene || !scene->getRenderManager();
        NBRef<NBNode> node;
        // Without a render manager, or when memory is short, the graph is built and drawn in one
        // go under a single context scope. Otherwise the context is made current only for drawing,
        // and the build sets its own up where it needs it.
        if (withoutManager || desperate) {
            ThreadContextScope context;
            node = getFrameNode(scene, params, renderer.get(), &abort);
            if (!isAborted(params)) {
                if (!node) {
                    node = emptyNode();
                    // With no graph there is no ROI from a build either, so the whole frame at the
                    // requested resolution becomes the region and the caller gets an empty picture
                    // of the right size.
                    params.setROI(emptyFrameROI(params));
                }
                std::shared_ptr<KWImage> image = renderImageFromNode(node, params, renderer.get());
                params.setRenderedImage(image);
                // An aborted picture may be incomplete and must not enter the cache, where a later
                // request would take it for the finished frame. The rendered image has to be set
                // on the params first, because cacheBitmap reads it from there.
                if (image && dynamic_cast<KWBitmap*>(image.get()) && !isAborted(params))
                    cacheBitmap(scene, params);
            }
        } else {
            node = getFrameNode(scene, params, renderer.get(), &abort);
            if (!node) {
                node = emptyNode();
                params.setROI(emptyFrameROI(params));
            }
            ThreadContextScope context;
            std::shared_ptr<KWImage> image = renderImageFromNode(node, params, renderer.get());
            params.setRenderedImage(image);
            // On this path the rendering technology can also switch the caching of final pictures
            // off.
            if (image && dynamic_cast<KWBitmap*>(image.get()) &&
                !params.getRenderingTechnology().getDisableFinalOPCache() && !isAborted(params))
                cacheBitmap(scene, params);
        }
    }
    RSNimbrel::Instance().releaseRenderer(renderer);
    Rasterine::idleTexturePool();
    // A render given up while it drew may have drawn part of its picture.
    if (isAborted(params))
        return kAborted;
    return abort;
}

NBRef<NBNode> GLRenderer::getFrameNode(QVScene* scene, QVRenderParams& params, NBRenderer* renderer,
                                       std::int64_t* abort)
{
    selectVirtualScreen(params);
    // What the frame's media could not show is reported under its time.
    const QVMediaRenderReport::FrameScope mediaReport(params.getTime());
    // The three finalizers stand until the graph is complete and are destroyed in reverse order on
    // every way out, an exception included. They must stay in this function, around the whole
    // build with all its samples and fields.
    FLClipFinalizer clipFinalizer(renderer);
    VxEdgeTextureFinalizer edgeTextureFinalizer(renderer);
    QVShapeEdgeTextureFinalizer shapeEdgeTextureFinalizer(renderer);
    // Resets the code outright, as this is where a build begins. The steps below use startAbort
    // instead, so a failure in one sample or field is not wiped out by the next.
    setAbort(abort, kSucceeded);
    if (params.getMotionBlur())
        return getFrameNodeWithMotionBlur(scene, params, renderer, abort);
    return getFrameNodeIncludingFields(scene, params, renderer, abort);
}

NBRef<NBNode> GLRenderer::getFrameNodeWithMotionBlur(QVScene* scene, QVRenderParams& params, NBRenderer* renderer,
                                                     std::int64_t* abort)
{
    startAbort(abort);
    // A count below one (a damaged file) renders the frame once. A single
    // sample is built before the output colour space is switched, so it
    // comes out in the requested space like any unblurred frame.
    const int samples = std::max(1, params.getMotionBlurSamples());
    if (samples == 1)
        return getFrameNodeIncludingFields(scene, params, renderer, abort);

    // The samples are built in the working colour space and averaged there; the requested output
    // space is applied once, to the finished average. The sentry puts that space back on the
    // params when the function returns.
    QVOutputColorSpaceSentry colorSentry(params, params.getWorkingColorSpace());
    TimeRestorer timeRestorer(params);

    double shutter = params.getMotionBlurDuration();
    // With fields each picture covers half a frame, so the shutter, counted in frames, is halved
    // as well.
    if (params.getFieldRenderingMode() != 0)
        shutter *= 0.5;
    const CMTime frameDuration = scene ? scene->getFrameDuration() : defaultSettings().getFrameDuration();
    const float f0 = static_cast<float>(frameOfTime(params.state.time, frameDuration));
    // The samples start at the frame's own time and stop one step short of the shutter's end. A
    // duration of 0.5 with 4 samples gives a step of 0.125 and the frames f0, f0 + 0.125, f0 +
    // 0.25 and f0 + 0.375.
    const float step = (1.0f / static_cast<float>(samples)) * static_cast<float>(shutter);

    std::vector<QVBlendRecord> records;
    records.reserve(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const float frame = f0 + static_cast<float>(i) * step;
        params.state.time = scene ? scene->getTimeForFrame(frame) : defaultSettings().getTimeForFrame(frame);
        // The time has changed, so hashes of the previous sample must go or this one could be
        // taken for it.
        params.clearHashes();
        QVBlendRecord record;
        record.node = getFrameNodeIncludingFields(scene, params, renderer, abort);
        record.weight = 1.0f;
        // Asked after every sample, so a long blur stops at the next sample and not at the end.
        if (isAborted(params)) {
            setAbort(abort, kAborted);
            return {};
        }
        // An empty sample still counts with its full share; leaving it out would make the weights
        // add up to less than one.
        if (!record.node)
            record.node = emptyNode();
        records.push_back(record);
    }
    // Equal weights that add up to one: the average of the samples.
    for (QVBlendRecord& record : records)
        record.weight = 1.0f / static_cast<float>(samples);
    NBRef<NBNode> blended = makeBalancedBlendTree(records);
    // While the sentry stands, the params' output space is the working space, which is the blend's
    // source space here. If no output space was requested before, the target is the working space
    // too.
    const KWColorSpaceHandle& saved = colorSentry.getPrevColorSpace();
    const KWColorSpaceHandle target = saved ? saved : params.getWorkingColorSpace();
    return VxNimbrel::createColorConformNode(blended, params.getOutputColorSpace(), true, target, true);
}

NBRef<NBNode> GLRenderer::getFrameNodeIncludingFields(QVScene* scene, QVRenderParams& params, NBRenderer* renderer,
                                                      std::int64_t* abort)
{
    // One timing for the whole frame, both fields of an interlaced one
    // included.
    const QVProfilerSection timed("QVScene::render");
    startAbort(abort);
    const std::uint32_t mode = params.getFieldRenderingMode();
    if (mode == 0)
        return getFrameNodeForSingleTime(scene, params, renderer, 1.0, 0.0, abort);

    if (mode == 1 || mode == 2) {
        // The second field is shown half a frame after the first, so the scene is built twice at
        // two times.
        CMTime half = scene ? scene->getFrameDuration() : defaultSettings().getFrameDuration();
        half.value /= 2;
        QVRenderParams copy(params);
        // The scale and offsets place the two fields' rows in a half-height picture. They take
        // effect only when the technology uses half-height fields; with full-height fields both
        // builds cover all rows and the combiner picks the lines.
        NBRef<NBNode> first = getFrameNodeForSingleTime(scene, copy, renderer, 0.5, -0.25, abort);
        if (isAborted(params)) {
            setAbort(abort, kAborted);
            return {};
        }
        // Counted from the params' own time, not from the copy's, and followed by clearing the
        // hashes so the second field is not mistaken for the first.
        copy.state.time = CMTimeAdd(params.state.time, half);
        copy.clearHashes();
        NBRef<NBNode> second = getFrameNodeForSingleTime(scene, copy, renderer, 0.5, -0.75, abort);
        if (isAborted(params)) {
            setAbort(abort, kAborted);
            return {};
        }
        // The combiner needs both inputs; an empty node stands in for a field that has no picture.
        if (!first)
            first = emptyNode();
        if (!second)
            second = emptyNode();
        NBRef<NBNode> combiner;
        if (params.getRenderingTechnology().getUseHalfHeightFields())
            combiner = NBMakeRef<NbcCombineFields>();
        else
            combiner = NBMakeRef<NbcCombineFullHeightFields>();
        // Which input a field belongs on depends on the mode and on whether the height is even,
        // since an odd height shifts the line order when rows are counted from the other edge.
        // Mode 1 at height 1080 puts the first field on input 0, at 1081 on input 1; mode 2 gives
        // the reverse.
        const bool evenHeight = params.getHeight() % 2 == 0;
        const bool firstOnZero = (mode == 1) == evenHeight;
        combiner->SetInput(firstOnZero ? 0 : 1, first);
        combiner->SetInput(firstOnZero ? 1 : 0, second);
        // The copy carries the region the build settled on; drawing reads it from the caller's
        // params.
        params.setROI(copy.getROI());
        return combiner;
    }

    if (mode == 3 || mode == 4) {
        const Matrix P = params.getPixelTransform();
        // A negative determinant means the pixel transform mirrors the picture. The shift c then
        // changes sign, so that the same field is still the one picked: mode 3 gives 0.5 normally
        // and -0.5 when mirrored.
        const bool negative = P[0][0] * P[1][1] - P[0][1] * P[1][0] < 0.0;
        const double c = (mode == 3 ? 0.5 : -0.5) * (negative ? -1.0 : 1.0);
        Matrix M;
        // Renders the picture at twice the height and shifted by half a row; the inverse of M,
        // applied at the end, brings it back to the frame's own rows.
        M[1][1] = 2.0;
        M[1][3] = c;
        QVRenderParams copy(params);
        copy.setPixelTransform(M * P);
        if (params.hasROI()) {
            const KWRect<int> roi = params.getROI();
            // Works on the centres of the first and last pixels, not on the edges, and then grows
            // outwards to whole pixels. For the ROI (0, 0, 1920, 1080) and c = 0.5, y = 0.5
            // becomes 1.5 and h = 1079 becomes 2158, which gives y0 = 1 and a height of 2159; x
            // and the width stay 0 and 1920.
            const double x = roi.x + 0.5, y = roi.y + 0.5, w = roi.width - 1.0, h = roi.height - 1.0;
            // M scales and moves y only.
            const double x1 = x, w1 = w;
            const double y1 = 2.0 * y + c, h1 = 2.0 * h;
            const int x0 = static_cast<int>(std::floor(x1 - 0.5 + 1e-7));
            const int y0 = static_cast<int>(std::floor(y1 - 0.5 + 1e-7));
            const int width = static_cast<int>(std::ceil(w1 + 1.0 + x1 - 0.5)) - x0;
            const int height = static_cast<int>(std::ceil(h1 + 1.0 + y1 - 0.5)) - y0;
            copy.setROI(KWRect<int>(x0, y0, width, height));
        }
        NBRef<NBNode> node = getFrameNodeForSingleTime(scene, copy, renderer, 1.0, 0.0, abort);
        if (isAborted(params)) {
            setAbort(abort, kAborted);
            return {};
        }
        if (!node)
            return {};
        // Undoes M on the finished node. The enlarged ROI stays with the copy, so the params keep
        // the region the caller asked for.
        Matrix inverse;
        inverse.invert(M, 0.0);
        return VxNimbrel::createTransformNode(inverse, node, false, false, KWVector2<float>(1.0f, 1.0f), false);
    }
    // A mode outside 0 to 4 yields no node; render then shows an empty frame.
    return {};
}

NBRef<NBNode> GLRenderer::getFrameNodeForSingleTime(QVScene* scene, QVRenderParams& params, NBRenderer* renderer,
                                                    double scaleY, double offsetY, std::int64_t* abort)
{
    startAbort(abort);
    // The build changes the pixel aspect, the hashes and the ROI, so it works on a copy; only the
    // ROI and the pixel transform are handed back at the end.
    QVRenderParams copy(params);
    selectVirtualScreen(copy);
    ThreadContextScope context;

    // The world is built at a pixel aspect ratio of one.
    const double pixelAspect = copy.state.pixelAspectRatio;
    // The hashes are cleared here and again when the real ratio returns, so nothing hashed under
    // one ratio is reused under the other.
    copy.state.pixelAspectRatio = 1.0;
    copy.clearHashes();
    KWPtr<VxGroup> world;
    // Building walks the trees of nodes the main thread edits.
    std::optional<QVSceneTreeRead> treeRead(std::in_place);
    // A group to flatten takes precedence over the scene: only that group's content is built, into
    // a fresh world.
    if (QVGroup* flatten = copy.state.flattenGroup) {
        world = KWPtr<VxGroup>(new VxGroup());
        VxAASettings aa;
        copy.getVxAASettings(&aa);
        VxGraphBuilder builder(world, aa);
        QVRenderGraphState graphState;
        graphState.graphBuilder = &builder;
        {
            // A 360 group flattened here renders its equirectangular image.
            Render360GroupAsEquirectSentry equirect(flatten, copy);
            flatten->buildRenderGraph(copy, builder, graphState);
        }
        world = builder.worldRoot();
    } else if (scene) {
        world = scene->buildSceneRenderGraph(&copy);
    }
    treeRead.reset();
    // Runs after the lock is released, because it changes only the built world and not the
    // document's trees.
    if (world)
        isolateViewedNodes(*world, copy.getCamera().get());
    copy.state.pixelAspectRatio = pixelAspect;
    copy.clearHashes();

    const QVSceneSettings& settings = scene ? scene->getSettings() : defaultSettings();
    KWColorSpaceHandle outColorSpace;
    NBRef<NBNode> node;
    if (world)
        node = getSceneNbNodeFromVxWorld(scene, settings, copy, world, renderer, scaleY, offsetY, &outColorSpace,
                                         abort);
    if (isAborted(copy)) {
        setAbort(abort, kAborted);
        return {};
    }
    // Without a world, or after a failure, the frame is empty but still a valid node. The abort
    // code is what tells a failed frame from an empty one.
    if (!node)
        node = emptyNode();
    else if (copy.getGamutClipColorSpace())
        node = QVAddGamutClip(node, copy.getOutputColorSpace(), copy.getGamutClipColorSpace());

    // Drawing and the field combiner take their region from the caller's params, so what the build
    // made of it has to be copied back.
    params.setROI(copy.getROI());
    params.setPixelTransform(copy.getPixelTransform());
    return node;
}

NBRef<NBNode> GLRenderer::getSceneNbNodeFromVxWorld(QVScene* scene, const QVSceneSettings& settings,
                                                    QVRenderParams& params, const KWPtr<VxGroup>& world,
                                                    NBRenderer* renderer, double scaleY, double offsetY,
                                                    KWColorSpaceHandle* outColorSpace, std::int64_t* abort)
{
    startAbort(abort);
    const KWPtr<VxCamera>& camera = params.getCamera();
    // A missing camera is a caller's mistake and is thrown outside the try block below, so it
    // leaves this function as an exception and not as an abort code. An invalid camera, by
    // contrast, can come from a document and is reported as a failed frame.
    if (!camera)
        throw KWNullPointerException();
    if (!camera->isOkay()) {
        KWDiagnostics::write("frame " + QVNBBuilderJob::frameName(params.getTime(), settings.getFrameDuration()) +
                                 ": not rendered: the camera is invalid (a position, angle or lens value "
                                 "that is not a number)",
                             "GLRenderer::renderSingleFrame: error: invalid camera");
        setAbort(abort, kFailed);
        return {};
    }

    NBRef<NBNode> node;
    try {
        Matrix P = params.getPixelTransform();
        const double cameraAspect = camera->getPixelAspectRatio();
        // Scales the column of x, that is, x before the rest of the transform applies.
        if (cameraAspect != 1.0)
            for (int r = 0; r < 4; ++r)
                P[r][0] *= cameraAspect;
        const bool haveROI = params.hasROI();
        KWRect<int> roi = params.getROI();
        const VxRenderingTechnology& technology = params.getRenderingTechnology();
        // Squeezes the region and the picture into a field's rows in the same way, y * scaleY +
        // offsetY, so the two stay aligned. Rows 0 to 1080 with 0.5 and -0.25 span -0.25 to
        // 539.75, which grows outwards to y0 = -1 and a height of 541.
        if (technology.getUseHalfHeightFields()) {
            const int x0 = static_cast<int>(std::floor(roi.x + 1e-7));
            const int width = static_cast<int>(std::ceil(static_cast<double>(roi.x) + roi.width)) - x0;
            const int y0 = static_cast<int>(std::floor(roi.y * scaleY + offsetY + 1e-7));
            const int height = static_cast<int>(std::ceil((roi.y + roi.height) * scaleY + offsetY)) - y0;
            roi = KWRect<int>(x0, y0, width, height);
            // Here the row of y is scaled, that is, y after the transform. The offset must be
            // added after the scaling, since it counts in rows of the field picture.
            if (scaleY != 1.0)
                for (int c = 0; c < 4; ++c)
                    P[1][c] *= scaleY;
            if (offsetY != 0.0)
                P[1][3] += offsetY;
        }

        // Set only when it changes: a camera that several renders share (a
        // scene's transition camera) is then only read by all but the first.
        const bool applyDOF = params.getShowDepthOfField() && camera->getAperture() > 0.0;
        if (camera->getApplyDOF() != applyDOF)
            camera->setApplyDOF(applyDOF);

        KWPtr<VxRenderer> vx(new VxRenderer());
        vx->setScene(KWPtr<VxSceneObject>(world));
        vx->setCamera(camera);
        vx->setLightSet(params.getSharedInfo()->lights);
        const KWColorSpaceHandle& working = params.getWorkingColorSpace();
        // Mode 0 sets no background. Mode 1 sets a solid one, its colour converted to the working
        // space, and higher modes also ask for blending with it.
        if (params.getBackgroundMode() > 0) {
            float r = 0, g = 0, b = 0, a = 0;
            params.getBackgroundColor().getRGBA(working, r, g, b, a);
            vx->setBackground(KWPtr<VxImageSource>(new VxSolidSource(KWWorkingColorVector(r, g, b, a))));
            vx->setBlendBackground(params.getBackgroundMode() > 1);
        }
        vx->sliverify = params.getDisplaySlivers();

        VxRenderParameters vp(working, params.getBlendingGamma());
        vp.pixelFormat = static_cast<std::int32_t>(params.getImagePixelFormat());
        vp.do3DIntersectionAntialiasing = params.getDo3DIntersectionAntialiasing();
        vp.reflections = params.getShowReflection();
        vp.setRenderingTechnology(technology);
        vp.camera = camera.get();
        vp.reflectionBudget = settings.reflectionRecursionLimit;
        vp.highQualityResampling = params.getDoHighQualityResampling();
        vp.rasterizeEdges = technology.getRasterizeEdges();
        vp.sharpScaling = params.getSharpScaling();
        vp.setNimbrelRenderer(renderer);
        vp.fullViewRender = params.state.fullViewRender;
        // Without a process control the parameters keep the abort test they were made with.
        if (const QVProcessControl* control = params.getProcessControl())
            vp.abortTest = control->getProgressHandler();

        std::set<KWHash128> hashes;
        // The estimate is taken before any graph is made, so a scene that needs too much memory is
        // built sparingly from the start. A lone render node comes here without a scene and takes
        // no part in the bookkeeping.
        const std::uint64_t estimate = vx->estimateRenderMemory(hashes);
        if (scene && checkRenderMemory(scene, estimate))
            vp.desperationMode = true;

        VxAgent agent(vp, &P, true);
        // The region is passed on only when the params had one; otherwise the agent is left to
        // find it.
        if (haveROI)
            agent.setInputROI(roi);
        const KWColorSpaceHandle requested = params.getOutputColorSpace();
        agent.setRequestedColorSpace(requested);
        if (outColorSpace)
            *outColorSpace = requested;
        node = agent.getNimbrel(vx.get());
        // The agent may return a partly built graph when it is stopped, so the node is dropped and
        // callers see no picture.
        if (isAborted(params)) {
            setAbort(abort, kAborted);
            node.reset();
        }
    } catch (const KWRenderAbortedException&) {
        setAbort(abort, kAborted);
        node.reset();
    } catch (const KWException& e) {
        e.report();
        setAbort(abort, kFailed);
        node.reset();
    } catch (const std::bad_alloc&) {
        setAbort(abort, kFailed);
        node.reset();
    }
    // Reached after the handled failures as well, so the params have a content rectangle for those
    // too.
    params.setContentRect(params.getRenderGate());
    return node;
}

// ---- Rendering one render node ---------------------------------------------------------------------

NBRef<NBNode> GLRenderer::getFrameNode(QVRenderNode* renderNode, QVRenderParams& params, NBRenderer* renderer,
                                       std::int64_t* abort)
{
    selectVirtualScreen(params);
    // What the frame's media could not show is reported under its time.
    const QVMediaRenderReport::FrameScope mediaReport(params.getTime());
    FLClipFinalizer clipFinalizer(renderer);
    VxEdgeTextureFinalizer edgeTextureFinalizer(renderer);
    QVShapeEdgeTextureFinalizer shapeEdgeTextureFinalizer(renderer);
    setAbort(abort, kSucceeded);

    KWRect<double> rect;
    const KWRect<double> bounds = params.getRenderBounds();
    // The region to render comes from one of three places: explicit bounds, if they are not
    // negative and the ROI parameter is set; else the node's own bounds, if the state asks for
    // them; else a frame centred on the origin, for 1920 by 1080 from (-960, -540).
    if (bounds.width >= 0 && bounds.height >= 0 && params.getSharedInfo() && params.getParameter(kUseROIParameter)) {
        rect = bounds;
    } else if (params.state.useNodeBounds) {
        // Starts with a negative size, so a node that sets no bounds fails the size check below.
        rect = KWRect<double>(0, 0, -1, -1);
        renderNode->getBounds(&rect, params.state);
    } else {
        const double w = params.getWidth(), h = params.getHeight();
        rect = KWRect<double>(-w / 2, -h / 2, w, h);
    }
    const KWVector2<double>& res = params.getResolution();
    // Less than one pixel after rounding cannot be rendered. At resolution 1 a width of 0.4 rounds
    // to 0 and fails, while 0.5 rounds to 1 and passes.
    if (std::floor(res.x * rect.width + 0.5 + 1e-7) < 1 || std::floor(res.y * rect.height + 0.5 + 1e-7) < 1) {
        setAbort(abort, kFailed);
        return {};
    }

    auto* imageNode = dynamic_cast<QVImageNode*>(renderNode);
    // Footage rendered into an 8-bit bitmap takes its own image graph.
    if (auto* footage = dynamic_cast<QVFootage*>(renderNode);
        footage && params.getImageType() == KWImageAttributes::kImageTypeBitmap &&
        params.getImagePixelFormat() == KWPixelFormat::kARGB8) {
        QVRenderParams copy(params);
        KWColorSpaceHandle colorSpace = copy.getOutputColorSpace();
        // Receives the transform the footage graph already applies, which is compared with the
        // wanted one below.
        Matrix N;
        NBRef<NBNode> node = footage->getNimbrelGraph(copy, renderer, colorSpace, N);
        if (!node)
            return emptyNode();
        // An explicit pixel transform maps the footage as it is shown onto
        // the bitmap: the frame's object units already have the shape of its
        // pixels. Without one the bitmap's first pixel is the corner of the
        // footage's bounds.
        Matrix P;
        if (params.hasPixelTransform()) {
            P = params.getPixelTransform();
        } else {
            // Moves the corner of the bounds to the origin before the pixel transform: with rect.x
            // = -960 the left edge lands at 0.
            Matrix corner;
            corner[0][3] = -rect.x;
            corner[1][3] = -rect.y;
            P = params.getPixelTransform() * corner;
        }
        // When the footage already lies where it is wanted the node is used as it is, which saves
        // a second resampling.
        if (projectivePartsAgree(N, P))
            return node;
        Matrix inverse;
        if (!invertProjectivePart(N, inverse)) {
            setAbort(abort, kFailed);
            return {};
        }
        // Read from right to left: the inverse takes the footage's placement back, then P puts it
        // where it is wanted.
        return VxNimbrel::createTransformNode(P * inverse, node, params.getDoHighQualityResampling(), false,
                                              KWVector2<float>(1.0f, 1.0f), false);
    }
    if (!imageNode) {
        setAbort(abort, kFailed);
        return {};
    }

    QVRenderParams copy(params);
    copy.setSceneRenderer(this);
    // The gate keeps the exact size, while the bounds are rounded up so that a partly covered last
    // pixel is still rendered.
    copy.setRenderGate(KWRect<double>(0, 0, rect.width, rect.height));
    copy.setRenderBounds(KWRect<double>(0, 0, std::ceil(rect.width), std::ceil(rect.height)));
    copy.clearHashes();
    QVObjectManipulator* object = imageNode->getObjectManipulator();
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    // A camera given by the caller is kept. Otherwise one is made whose filmback has the size of
    // the region and which is aimed at its centre: for the region (100, 50, 200, 100) that is
    // (200, 100).
    if (!copy.getCamera()) {
        KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
        camera->setCameraModel(static_cast<VxCameraModel>(1));
        camera->setAngleOfView(7.0);
        camera->setFilmback(KWVector2<double>(rect.width, rect.height));
        if (scene)
            camera->setPixelAspectRatio(scene->getSettings().pixelAspectRatio);
        camera->setTranslation(KWVector3<double>(rect.x + rect.width / 2, rect.y + rect.height / 2, 0));
        copy.setCamera(KWPtr<VxCamera>(camera));
    }
    const QVSceneSettings& settings = scene ? scene->getSettings() : defaultSettings();

    KWPtr<VxGroup> world(new VxGroup());
    VxAASettings aa;
    copy.getVxAASettings(&aa);
    VxGraphBuilder builder(world, aa);
    QVRenderGraphState graphState;
    graphState.graphBuilder = &builder;
    {
        // The lock covers only the walk over the document; the world built from it belongs to this
        // call.
        const QVSceneTreeRead treeRead;
        Render360GroupAsEquirectSentry equirect(imageNode, copy);
        imageNode->buildRenderGraph(copy, builder, graphState);
    }
    KWPtr<VxSceneObject> last = builder.getLastChildInCurrentGroup();
    // If the builder's current group is empty, the first child of the world is taken as the node's
    // object.
    if (!last && builder.worldRoot() && builder.worldRoot()->numChildren() > 0)
        last = builder.worldRoot()->child(0);
    if (last) {
        // The object is framed by its own bounds: its own placement goes, and
        // what its graph adds under that placement (a solid's Size scale)
        // stays.
        KWMatrix44Tmpl<double> own;
        bool known = false;
        // The element writes its placement into a scratch group, from which it can be read without
        // touching the world.
        if (auto* element = dynamic_cast<QVElement*>(imageNode)) {
            VxGroup probe;
            element->setVantrixTransform(probe, copy);
            own = probe.transform;
            known = true;
        }
        KWMatrix44Tmpl<double> inverse;
        // If the object's transform is the placement P followed by a Size scale S, P * S,
        // multiplying by the inverse of P from the left leaves S. If it equals P, or P is unknown
        // or cannot be inverted, the object gets the identity.
        if (known && last->transform != own && inverse.invert(own, 1e-12))
            last->transform = inverse * last->transform;
        else
            last->transform.setIdentity();
    }

    NBRef<NBNode> node = getSceneNbNodeFromVxWorld(nullptr, settings, copy, builder.worldRoot(), renderer, 1.0, 0.0,
                                                   nullptr, abort);
    // A failed build also ends in an empty node, so callers must look at the abort code and not at
    // the node to learn whether it worked.
    if (!node)
        node = emptyNode();
    else if (copy.getGamutClipColorSpace())
        node = QVAddGamutClip(node, copy.getOutputColorSpace(), copy.getGamutClipColorSpace());
    params.setROI(copy.getROI());
    // A pixel transform set by the caller stays as it was; otherwise the one the build used is
    // handed back.
    if (!params.hasPixelTransform())
        params.setPixelTransform(copy.getPixelTransform());
    return node;
}

std::int64_t GLRenderer::render(QVRenderNode* node, QVRenderParams& params)
{
    return renderSingleDocumentObjectWithNimbrel(node, params);
}

std::int64_t GLRenderer::renderSingleDocumentObjectWithNimbrel(QVRenderNode* node, QVRenderParams& params)
{
    const NBAbortTestScope abortScope(abortTestOf(params));
    selectVirtualScreen(params);
    // Scenes go through their own path, which handles fields, caching and memory shortage. The
    // checks below are for all other nodes.
    if (auto* scene = dynamic_cast<QVScene*>(node))
        return render(scene, params);

    ThreadContextScope context;
    QVRenderParams copy(params);
    // The image context and the depth are set on the copy because drawing needs them; the depth
    // decides the largest texture that renderImageFromNode allows.
    copy.setImageContext(threadContext());
    copy.setDepth(KWPixelFormat(copy.getImagePixelFormat()).getBitsPerChannel());
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(copy.getRenderingTechnology());
    if (!renderer)
        return kFailed;
    std::int64_t abort = kSucceeded;
    {
        OptionalIntermediateFormatSentry formatSentry(renderer.get(), intermediateFormatOf(copy));
        NBRef<NBNode> frame = getFrameNode(node, copy, renderer.get(), &abort);
        // The picture goes to the caller's params, not to the copy. Without a frame the params
        // keep the image they had.
        if (frame)
            params.setRenderedImage(renderImageFromNode(frame, copy, renderer.get()));
    }
    RSNimbrel::Instance().releaseRenderer(renderer);
    if (isAborted(params))
        return kAborted;
    return abort;
}

// ---- Images ------------------------------------------------------------------------------------------

std::shared_ptr<KWImage> GLRenderer::renderImageFromNode(const NBRef<NBNode>& input, QVRenderParams& params,
                                                         NBRenderer* renderer)
{
    if (!input || !renderer)
        return {};
    // The region must already be final: it sets the size of the picture, and the vertical flip
    // turns the rows within it.
    const KWRect<int> region = params.getROI();
    NBRef<NBNode> node = input;
    if (params.getFlipVertically()) {
        NBRef<NBNode> flip = RSNimbrel::createVerticalFlipNode(region);
        flip->SetInput(0, node);
        node = flip;
    }
    const VxRenderingTechnology& technology = params.getRenderingTechnology();
    const int largest = std::max(region.width, region.height);
    const int maxTexture = RSInfo::getMaxTextureSize(params.getVirtualScreen(), params.getDepth());
    const bool textureRequested = params.getImageType() == KWImageAttributes::kImageTypeTexture;
    // Without a GL context the maximum texture size is 0: bitmaps then.
    const bool fitsTexture = largest <= maxTexture;
    // A texture results only when one was requested and the longer side fits. A request 20000
    // pixels wide against a limit of 16384 comes back as a bitmap, so callers must look at the
    // kind of image they receive.
    const bool toBitmap = technology.getIsCPU() || !fitsTexture || !textureRequested;
    if (!toBitmap || (technology.getIsCPU() && textureRequested && fitsTexture)) {
        // A texture: rendered by the GL renderer into one, or by the
        // processor and handed over in a rectangle texture of the calling
        // thread's context; then made the format and kind the params ask for.
        if (!technology.getIsCPU() && !dynamic_cast<NBGLRenderer*>(renderer))
            return {};
        const Rasterine::TextureHandle rendered =
            RSNimbrel::renderNodeToTexture(renderer, node.get(), region, params.state._renderFormat, technology);
        if (rendered.isNull())
            return {};
        const Rasterine::TextureHandle texture = convertTextureFormat(rendered, params);
        if (texture.isNull())
            return {};
        return std::make_shared<QVTextureImage>(RSTextureRect::make(texture), params.getOutputColorSpace(), true);
    }
    return RSNimbrel::renderNodeToBitmap(renderer, node.get(), region, params.getImagePixelFormat(),
                                         params.getOutputColorSpace(), technology);
}

namespace {

/// The GL internal format of a texture holding pixels of the channel order.
int textureFormatOf(KWPixelFormat::ChannelOrder order)
{
    // Half float is asked about first, so those orders get the 16-bit float format whatever
    // isFloat answers for them. Orders that match none of the tests fall back to 8 bits per
    // channel.
    if (KWPixelFormat::isHalfFloat(order))
        return Rasterine::GLenums::kRGBA16F;
    if (KWPixelFormat::isFloat(order))
        return Rasterine::GLenums::kRGBA32F;
    if (KWPixelFormat::bitsPerChannel(order) == 16)
        return Rasterine::GLenums::kRGBA16;
    return Rasterine::GLenums::kRGBA8;
}

} // namespace

Rasterine::TextureHandle GLRenderer::convertTextureFormat(const Rasterine::TextureHandle& texture,
                                                          QVRenderParams& params)
{
    if (texture.isNull())
        return texture;
    const KWPixelFormat::ChannelOrder order = params.getImageType() == KWImageAttributes::kImageTypeTexture
                                                  ? params.state._renderFormat
                                                  : params.getImagePixelFormat();
    const int format = textureFormatOf(order);
    // A texture that already has the right kind and format is handed back itself, without a copy;
    // the caller then shares it.
    if (texture.getTarget() == Rasterine::GLenums::kTextureRectangle && texture.getInternalFormat() == format)
        return texture;
    // A rectangle texture of the same size in that format, the source copied
    // into it through a pair of framebuffers.
    const int w = texture.getWidth();
    const int h = texture.getHeight();
    // The copy needs a current context and at least one pixel; a null handle tells the caller that
    // there is no picture.
    if (w < 1 || h < 1 || !Rasterine::currentContext())
        return {};
    Rasterine::GL gl;
    const Rasterine::TextureHandle target = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(Rasterine::GLenums::kTextureRectangle, w, h, format));
    if (target.isNull())
        return {};
    Rasterine::Framebuffer from(gl);
    from.attachTexture(gl, Rasterine::GLenums::kColorAttachment0, texture);
    Rasterine::Framebuffer to(gl);
    to.attachTexture(gl, Rasterine::GLenums::kColorAttachment0, target);
    // Unbinds before giving up, so that later drawing in this context does not land in an
    // incomplete framebuffer.
    if (!from.isComplete(gl) || !to.isComplete(gl)) {
        Rasterine::Framebuffer::unbind(gl);
        return {};
    }
    Rasterine::Framebuffer::blit(gl, from, to, w, h);
    // Other contexts of the share group read it next.
    gl.flush();
    return target;
}

void GLRenderer::cacheBitmap(QVScene* scene, QVRenderParams& params)
{
    // The cast gives null for a texture image and for no image, and neither is cached.
    auto bitmap = std::dynamic_pointer_cast<KWBitmap>(params.getRenderedImage());
    if (!bitmap)
        return;
    // Only these five channel orders are cached; a bitmap in another order is still returned to
    // the caller but rendered again next time.
    switch (bitmap->getChannelOrder()) {
    case KWPixelFormat::kARGB8:
    case KWPixelFormat::kBGRA8:
    case KWPixelFormat::kRGBA16:
    case KWPixelFormat::kRGBAHalf:
    case KWPixelFormat::kRGBAFloat:
        QVCacheManager::Instance()->addImage(bitmap, QVGetRAMCacheKey(params, scene), 200.0, params.state.time);
        break;
    default:
        break;
    }
}

bool GLRenderer::canRenderThisSize(int width, int height, int bitsPerChannel) const
{
    Rasterine::Context* context = Rasterine::currentContext();
    const int largest = RSInfo::getMaxTextureSize(RSContext::getVirtualScreen(context), bitsPerChannel);
    // Each side is checked by itself, not the area: with a limit of 16384 a square of that size
    // passes, while 16385 by 1 does not.
    return largest >= width && largest >= height;
}

// ---- Desperation mode ---------------------------------------------------------------------------------

bool GLRenderer::inDesperationMode()
{
    return g_desperationCount.load() != 0;
}

std::uint32_t GLRenderer::getDesperationCount()
{
    return g_desperationCount.load();
}

void GLRenderer::enterDesperationMode(QVScene* scene)
{
    // The call returns the flag's former value, so a scene already marked is not counted twice.
    if (!scene || scene->setNeedsDesperationMode(true))
        return;
    // Only the step from 0 to 1 does the costly clean-up; further scenes just raise the count.
    if (g_desperationCount.fetch_add(1) != 0)
        return;
    // The first desperate scene: drop what the graphics library keeps and
    // let every open scene make its resources again.
    Rasterine::clearTexturePool();
    RSTextureCache::instance().clear();
    QVSceneList* list = QVSceneList::instance();
    // The lock is held for the whole walk, so the list cannot change under the iterator. Without
    // GL the scenes are handed a null context.
    std::lock_guard<KWMutex> lock(list->getIterationMutex());
    Rasterine::Context* context = threadContext();
    for (QVScene* open : *list)
        open->reloadResources(context);
}

void GLRenderer::leaveDesperationMode(QVScene* scene)
{
    // The count drops only if the flag was really set, which keeps it equal to the number of
    // marked scenes. Nothing is reloaded on the way out.
    if (scene && scene->setNeedsDesperationMode(false))
        g_desperationCount.fetch_sub(1);
}

bool GLRenderer::checkRenderMemory(QVScene* scene, std::uint64_t estimatedBytes)
{
    // An estimate exactly at the limit is still normal. The mode follows the latest estimate, so a
    // scene leaves it as soon as it needs less. A scene render has picked its path before this
    // runs, so the new state shapes this build's parameters at once but that choice only from the
    // next render on.
    const bool desperate = estimatedBytes > kDesperationMemoryLimit;
    if (desperate)
        enterDesperationMode(scene);
    else
        leaveDesperationMode(scene);
    return desperate;
}
