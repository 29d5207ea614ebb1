// The host render interface: frames as bitmaps, textures and graph nodes,
// the preparation of their render parameters and the choice of renderer.

#include <Talvex/RenderEngine/Host/QVXRecentScenes.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>
#include <Talvex/RenderEngine/Host/QVXHostScopes.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVPlaybackEngine.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVTextureImage.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWException.h>
#include <kernwell/KWGetColorInColorSpace.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWInfo.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBChannelDuplicate.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/RSContext.h>
#include <rasterine/RSTexture.h>
#include <rasterine/TexturePool.h>
#include <reelbase/RBSVContext.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

/// Resident memory above which a preparation gives GPU memory back.
constexpr std::uint64_t kMemoryReliefBytes = 3221225472ull;

/// The calling thread's renderer slot; the renderer is not owned.
thread_local NBRenderer* tThreadRenderer = nullptr;

/// Reloads the GPU resources of every open scene, or of one when it is
/// still open, holding the scene list's iteration lock.
void reloadOpenScenes(QVScene* only)
{
    // The list's iteration mutex is held for the whole walk, so the list must not be locked again
    // from inside reloadResources. `only` is just compared by address and never dereferenced, so a
    // pointer to a scene that has since left the list matches nothing and does no harm.
    QVSceneList* scenes = QVSceneList::instance();
    KWLockGuard<KWMutex> guard(scenes->getIterationMutex());
    for (QVScene* scene : *scenes)
        if (!only || scene == only)
            scene->reloadResources(RSGetPerThreadContext());
}

/// A bitmap record sharing ownership of bitmap.
_QVXBitmap* bitmapRecord(const std::shared_ptr<KWBitmap>& bitmap)
{
    // The record is zeroed C memory that QVXFreeBitmap gives back with std::free, so it must not
    // come from new.
    auto* record = static_cast<_QVXBitmap*>(std::calloc(1, sizeof(_QVXBitmap)));
    if (!record)
        throw std::bad_alloc();
    const KWImageAttributes attributes = bitmap->getAttributes();
    record->width = bitmap->getWidth();
    record->height = bitmap->getHeight();
    record->bitsPerChannel = attributes.bitsPerChannel;
    record->channels = attributes.channels;
    record->bytesPerRow = static_cast<std::int32_t>(bitmap->getBytesPerRow());
    // This is a borrowed pointer into the bitmap's own storage. It stays valid because the holder
    // on the next line keeps a share of the bitmap until QVXFreeBitmap deletes it.
    record->pixels = bitmap->getData();
    record->holder = new std::shared_ptr<KWBitmap>(bitmap);
    return record;
}

/// The frame a failed bitmap render hands out: opaque red (204, 0, 0 in
/// linear Rec. 709) in the scene's working space, of the scene's size.
std::shared_ptr<KWBitmap> redFrame(const QVScene& scene)
{
    const QVSceneSettings& settings = scene.getSettings();
    const KWColorSpaceHandle space = scene.getWorkingColorSpace();
    // Negative scene sizes are clamped to 0, which gives an empty bitmap that the fill loops below
    // skip.
    auto bitmap = std::make_shared<KWBitmap>(std::max(0, settings.width), std::max(0, settings.height),
                                             KWPixelFormat::kARGB8, space);
    unsigned char red = 204, green = 0, blue = 0;
    KWGetColorInColorSpace<unsigned char, unsigned char>(KWColorSpaceCache::linearRec709(), 204, 0, 0, space, &red,
                                                         &green, &blue);
    for (int y = 0; y < bitmap->getHeight(); ++y) {
        // Each row is addressed through the bitmap rather than by running on from the last one, so
        // padding at the end of a row does no harm.
        unsigned char* pixel = bitmap->getRowAddress(y);
        for (int x = 0; x < bitmap->getWidth(); ++x, pixel += 4) {
            // The bytes follow the kARGB8 format chosen above: alpha first, then the converted
            // colour.
            pixel[0] = 255;
            pixel[1] = red;
            pixel[2] = green;
            pixel[3] = blue;
        }
    }
    return bitmap;
}

/// An encoding-application frame as the export writes it: colour only
/// (unpremultiplied) unless the export keeps premultiplied alpha with an
/// alpha colour mode.
std::shared_ptr<KWBitmap> exportConverted(const std::shared_ptr<KWBitmap>& bitmap, const QVScene& scene)
{
    QVExportSettings exportSettings;
    scene.getExportSettings(exportSettings);
    // Here the caller gets its own bitmap back, not a copy. With premultiplied alpha and colour
    // mode 2 the frame passes through; with premultiplied alpha and colour mode 1, or without
    // premultiplied alpha in whatever mode, it is copied below.
    if (exportSettings.getPremultiplyAlpha() && exportSettings.getColorMode() >= 2)
        return bitmap;
    // Size, channel order and colour space are taken from the source, so the export's premultiply
    // setting is the one attribute the copy does not inherit.
    auto converted = std::make_shared<KWBitmap>(bitmap->getWidth(), bitmap->getHeight(), bitmap->getChannelOrder(),
                                                bitmap->getColorSpace(), exportSettings.getPremultiplyAlpha());
    copyWithColorSpaceConversion(*bitmap, *converted);
    return converted;
}

} // namespace

// ---- preparation ----

void QVX_prepareForRender(void* docRef, CMTime time, QVXRenderQuality quality, bool fields, float scaleX,
                          float scaleY, QVXRenderDepth depth, const KWColorSpaceHandle& outputSpace,
                          const KWColorSpaceHandle& workingSpace, QVXRenderType type, bool skipMemoryCheck,
                          int virtualScreen, QVRenderParams& params)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    // A missing scene is thrown, not returned. The frame calls test hasScene before they get here
    // and turn exceptions from the preparation into result codes.
    if (!qvx::hasScene(doc))
        throw KWIllegalArgumentException("the document has no scene");
    QVDocument& document = *doc->document;
    QVScene* scene = document.getScene();
    // The frame calls already hold this lock when they come here, so EngineLock has to allow
    // nested locking by the same thread.
    qvx::EngineLock lock;

    QVCacheManager::setConservative(true);
    // The limit is 3 × 1024³ bytes, and a process exactly at it is left alone. Relief reloads the
    // resources of every open scene, not just this document's, which makes it expensive; the graph
    // and input calls skip it through skipMemoryCheck.
    if (!skipMemoryCheck && KWInfo::getMemoryInfo()[KWInfo::kProcessResident] > kMemoryReliefBytes) {
        QVCacheManager::Instance()->clearTextureCache();
        reloadOpenScenes(nullptr);
        Rasterine::clearTexturePool();
    }
    // push may answer with a scene that dropped out of the recent ones. It is reloaded only if the
    // scene list still contains it, so a scene closed in the meantime is never touched.
    if (QVScene* evicted = QVXRecentScenes::shared().push(scene))
        reloadOpenScenes(evicted);

    qvx::ThreadContextScope context;
    // The scene renderer is made on the first preparation of a handle and kept for later ones,
    // with the scene's size at that moment. Callers dereference doc->sceneRenderer without a test,
    // so they must run this preparation first.
    if (!doc->sceneRenderer) {
        const QVSceneSettings& settings = scene->getSettings();
        doc->sceneRenderer = new GLRenderer(settings.width, settings.height);
    }

    // The preference is copied, so choosing processor or graphics rendering for this request
    // leaves the user's setting unchanged.
    VxRenderingTechnology technology = QVPreferenceManager::Instance()->getRenderingTechnology();
    technology.setIsCPU(type == 0);
    // A document rendered for the encoding application takes its quality
    // from its export settings whatever the host asks.
    const bool encoding = document.isEncodraDoc();
    QVFillExportRenderParams(document, time, encoding ? -1 : quality, fields, scaleX, scaleY, depth, outputSpace,
                             workingSpace,
                             type == 0 ? KWImageAttributes::kImageTypeBitmap : KWImageAttributes::kImageTypeTexture,
                             technology, virtualScreen, params, encoding);
}

// ---- renderer choice and graph ----

void QVX_setDepthFromOutputFormat(int outputFormat, QVRenderParams& params)
{
    // The three known output formats set both bit depth and channel order: 26, for instance, gives
    // k16Bit and kRGBAHalf. With other values the technology keeps the bit depth it had and the
    // format falls back to kARGB8.
    VxRenderingTechnology technology = params.getRenderingTechnology();
    KWPixelFormat::ChannelOrder format = KWPixelFormat::kARGB8;
    switch (outputFormat) {
    case 23:
        technology.setBitDepth(KWBitDepth::k8Bit);
        format = KWPixelFormat::kRGBA8;
        break;
    case 26:
        technology.setBitDepth(KWBitDepth::k16Bit);
        format = KWPixelFormat::kRGBAHalf;
        break;
    case 27:
        technology.setBitDepth(KWBitDepth::k32Bit);
        format = KWPixelFormat::kRGBAFloat;
        break;
    default:
        break;
    }
    // The format is written to the technology, the render state and the image attributes, and the
    // depth is then derived from it. These must agree, so a new format needs its case above and
    // nothing more here. The hashes are cleared because the parameters they were made from have
    // changed.
    params.setRenderingTechnology(technology);
    params.state._renderFormat = format;
    KWImageAttributes attributes = params.getImageAttr();
    attributes.channelOrder = format;
    params.setImageAttr(attributes);
    params.clearHashes();
    params.setDepth(KWPixelFormat(format).getBitsPerChannel());
}

// The slot is thread-local: a renderer set here is seen by calls on the same thread only. Since it
// is not owned, the caller must keep it alive while it is set and pass null before destroying it.
// QVXGetRenderGraph and QVXGetFrameAsCGImageWithInput fall back to it when they are given no
// renderer.
void QVXSetThreadRenderer(NBRenderer* renderer)
{
    tThreadRenderer = renderer;
}

NBRenderer* QVXGetThreadRenderer()
{
    return tThreadRenderer;
}

// Builds the node graph of one frame for the renderer that will run it. params is taken by value,
// so the context, technology and depth set here stay inside this call and the caller's parameters
// keep theirs. The result is an empty node, not a null reference, when there is no renderer or
// scene or when the build is aborted.
NBRef<NBNode> QVXGetRenderGraph(QVScene* scene, QVRenderParams params, RBSVContext* context,
                                GLRenderer& sceneRenderer, bool applyExportColorMode, NBRenderer* renderer)
{
    params.setRBInputContext(context);

    // The renderer: given, the thread's, a processor renderer for a
    // processor request, else the GL renderer in place of the host core's.
    VxRenderingTechnology technology = params.getRenderingTechnology();
    // Owns a renderer acquired here until the function returns; a given renderer or the thread's
    // stays borrowed through `chosen`.
    NBRef<NBRenderer> held;
    NBRenderer* chosen = renderer ? renderer : tThreadRenderer;
    if (!chosen) {
        held = RSNimbrel::Instance().acquireRenderer(technology.getIsCPU());
        chosen = held.get();
    }
    // A graphics request cannot run on a renderer that is not a GL one, so it becomes a processor
    // request with bitmap images. Both the technology and the image type have to change, or they
    // would contradict each other. A null renderer also passes this test, and the next check ends
    // the call.
    if (!technology.getIsCPU() && dynamic_cast<NBGLRenderer*>(chosen) == nullptr) {
        technology.setIsCPU(true);
        params.setRenderingTechnology(technology);
        KWImageAttributes attributes = params.getImageAttr();
        attributes.imageType = KWImageAttributes::kImageTypeBitmap;
        params.setImageAttr(attributes);
    }
    if (!chosen || !scene)
        return NBMakeRef<NBNode>();

    // The depth follows the output format of the renderer actually chosen, so this has to come
    // after the choice and the null check, and before the graph is built from params.
    QVX_setDepthFromOutputFormat(chosen->GetProperty(kNBPropertyOutputFormat), params);

    std::int64_t abortFlag = 0;
    NBRef<NBNode> node = sceneRenderer.getFrameNode(scene, params, chosen, &abortFlag);
    if (applyExportColorMode) {
        QVExportSettings exportSettings;
        scene->getExportSettings(exportSettings);
        // Colour mode 1 puts a channel-duplicate node on top of the frame, which becomes its input
        // 0.
        if (exportSettings.getColorMode() == 1) {
            NBRef<NBNode> duplicate = NBMakeRef<NBChannelDuplicate>();
            duplicate->SetInput(0, node);
            node = duplicate;
        }
    }
    // An abort reported during the build discards the whole graph, including a duplicate node
    // added above, so a partial graph is never handed out.
    if (abortFlag != 0)
        node = NBMakeRef<NBNode>();
    return node;
}

// ---- frames ----

int QVXGetFrame(QVXDocumentRef* doc, QVXRenderQuality quality, int fields, QVXRenderDepth depth, int outputSpace,
                int workingSpace, float scaleX, float scaleY, CMTime time, QVXRenderType type, _QVXBitmap** outBitmap,
                _QVXTexture** outTexture)
{
    if (!qvx::hasScene(doc) || !qvx::isColorSpaceID(outputSpace) || !qvx::isColorSpaceID(workingSpace))
        return QVX_INVALID_ARGUMENT;
    // Only the output that matches the type is required; the two wrappers below pass null for the
    // other.
    if ((type == 0 && !outBitmap) || (type != 0 && !outTexture))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    QVScene* scene = doc->document->getScene();
    try {
        QVRenderParams params;
        // The space identifiers were checked above, and 0 picks the scene's working space. Types
        // other than 0 all count as texture requests, memory relief is allowed and virtual screen
        // 0 is used.
        QVX_prepareForRender(doc, time, quality, fields != 0, scaleX, scaleY, depth,
                             qvx::colorSpaceForID(outputSpace, *scene), qvx::colorSpaceForID(workingSpace, *scene),
                             type == 0 ? 0 : 1, false, 0, params);
        std::int64_t code = GLRenderer::kAborted + 1;
        {
            // The inner block ends the process control right after the render. Its destructor
            // takes its pointer back out of params, which lives on and is read below.
            qvx::HostProcessControl control(*doc, params);
            code = doc->sceneRenderer->render(scene, params);
        }
        // Every code but kSucceeded leaves the image null, so an aborted render takes the same
        // failure paths below as a failed one.
        const std::shared_ptr<KWImage> image = code == GLRenderer::kSucceeded ? params.getRenderedImage() : nullptr;
        if (type != 0) {
            // A texture is handed out only if the image is a QVTextureImage around an
            // RSTextureRect. Otherwise the call fails and *outTexture is not written: textures
            // have no counterpart to the red frame.
            const auto* textureImage = dynamic_cast<const QVTextureImage*>(image.get());
            const auto texture = textureImage ? std::dynamic_pointer_cast<RSTextureRect>(textureImage->getTexture())
                                              : nullptr;
            if (!texture)
                return QVX_RENDER_FAILED;
            auto* record = static_cast<_QVXTexture*>(std::calloc(1, sizeof(_QVXTexture)));
            if (!record)
                return QVX_RENDER_FAILED;
            record->width = texture->getWidth();
            record->height = texture->getHeight();
            record->textureName = texture->getID();
            // The holder shares the image, not just the texture, so the texture name in the record
            // stays usable until QVXFreeTexture.
            record->holder = new std::shared_ptr<KWImage>(image);
            *outTexture = record;
            return QVX_SUCCESS;
        }
        std::shared_ptr<KWBitmap> bitmap = image ? image->toBitmap() : nullptr;
        // A failed bitmap render still gives the host a record, the red frame, together with the
        // error code. The host must release it with QVXFreeBitmap as it would a good frame.
        if (!bitmap) {
            *outBitmap = bitmapRecord(redFrame(*scene));
            return QVX_RENDER_FAILED;
        }
        if (doc->document->isEncodraDoc())
            bitmap = exportConverted(bitmap, *scene);
        *outBitmap = bitmapRecord(bitmap);
        return QVX_SUCCESS;
    } catch (...) {
        // Exceptions end here as a result code. Making the red frame can itself throw, for example
        // when memory is short, hence the inner try; *outBitmap then keeps the value the caller
        // put there.
        if (type == 0) {
            try {
                *outBitmap = bitmapRecord(redFrame(*scene));
            } catch (...) {
            }
        }
        return QVX_RENDER_FAILED;
    }
}

int QVXGetFrameAsBitmap(QVXDocumentRef* doc, QVXRenderQuality quality, int fields, QVXRenderDepth depth,
                        int outputSpace, int workingSpace, float scaleX, float scaleY, CMTime time, _QVXBitmap** out)
{
    return QVXGetFrame(doc, quality, fields, depth, outputSpace, workingSpace, scaleX, scaleY, time, 0, out,
                       nullptr);
}

int QVXGetFrameAsTexture(QVXDocumentRef* doc, QVXRenderQuality quality, int fields, QVXRenderDepth depth,
                         int outputSpace, int workingSpace, float scaleX, float scaleY, CMTime time,
                         _QVXTexture** out)
{
    return QVXGetFrame(doc, quality, fields, depth, outputSpace, workingSpace, scaleX, scaleY, time, 1, nullptr,
                       out);
}

namespace {

/// The release of a frame's pixels: drops the holder's share of the bitmap
/// and frees the holder; no holder, nothing.
void freeImage(void* holder)
{
    delete static_cast<std::shared_ptr<KWBitmap>*>(holder);
}

} // namespace

// Takes records made by bitmapRecord only. The holder is deleted as a share of a KWBitmap, while a
// texture's holder is a share of a KWImage, so the two release calls are not interchangeable. The
// pixels go away here unless someone else still shares the bitmap.
void QVXFreeBitmap(_QVXBitmap* record)
{
    if (!record)
        return;
    freeImage(record->holder);
    std::free(record);
}

void QVXFreeTexture(_QVXTexture* record)
{
    if (!record)
        return;
    {
        // The texture belongs to the shared context.
        qvx::ThreadContextScope context;
        // This may drop the last share of the image and with it the texture, so it has to happen
        // while the context scope is open.
        delete static_cast<std::shared_ptr<KWImage>*>(record->holder);
    }
    std::free(record);
}

// ---- graph nodes ----

namespace {

/// Steps shared by the graph-node calls: the lock is held; params prepared
/// with the host's transform and spaces.
void prepareGraphRequest(QVXDocumentRef* doc, CMTime time, QVXRenderQuality quality, QVXFieldRenderingMode fieldMode,
                         float scaleX, float scaleY, const KWMatrix44Tmpl<double>& hostTransform,
                         QVXRenderDepth depth, RBSVContext* context, QVRenderParams& params)
{
    QVScene& scene = *doc->document->getScene();
    params.setPixelTransform(hostTransform);
    // The host's processor (hint -1) or the graphics processor its hint
    // names, with the output in the space the host wants the effect's
    // output in.
    const int hint = qvx::contextLocationHint(context);
    // The hint serves as both type and screen: -1, also the value without a context, asks for a
    // processor render, 0 for a texture on virtual screen 0 and 2 for one on screen 2.
    QVX_prepareForRender(doc, time, quality, fieldMode != 0, scaleX, scaleY, depth,
                         qvx::contextOutputSpace(context, scene), qvx::contextSpace(context, scene),
                         hint != -1 ? 1 : 0, true, hint, params);
}

} // namespace

// Builds the frame's graph with the host's own nodes as inputs. The order matters: the preparation
// fills params, then inputs and sizes are laid over it, and the graph is built last from the
// result.
int QVXGetFrameAsNimbrelNodeWithInputs(void* docRef, CMTime time, const std::map<unsigned, NBRef<NBNode>>& inputs,
                                       const std::map<unsigned, unsigned>& inputIDs,
                                       const std::map<unsigned, KWRect<double>>& inputRects,
                                       const std::map<unsigned, KWMatrix44Tmpl<double>>& inputTransforms,
                                       QVXRenderQuality quality, QVXFieldRenderingMode fieldMode, float scaleX,
                                       float scaleY, float hostPixelAspectRatio, signed char cropToFrame,
                                       const KWMatrix44Tmpl<double>& hostTransform, QVXRenderDepth depth,
                                       RBSVContext* context, NBRenderer* renderer, NBRef<NBNode>& out)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene* scene = doc->document->getScene();
        QVRenderParams params;
        prepareGraphRequest(doc, time, quality, fieldMode, scaleX, scaleY, hostTransform, depth, context, params);
        params.setPlaybackEngine(QVPlaybackEngine(kQVPlaybackEngineTypeHost));
        params.setFieldRenderingMode(static_cast<std::uint32_t>(fieldMode));
        params.clearHashes();

        // The host inputs: only the keys the host gave.
        QVRenderParams::HostInputNodeMap nodes;
        // The map holds plain pointers, so the references in `inputs` must outlive the graph
        // build.
        for (const auto& [index, node] : inputs)
            nodes[index] = node.get();
        params.setHostInputNodes(&nodes);
        for (const auto& [index, rect] : inputRects)
            params.getHostInputs()[static_cast<int>(index)] = rect;
        // The two maps are inverses: index to id and id to index. If two indexes share an id, the
        // higher index wins in the second map, because inputs are visited in ascending order: 0→7
        // and 1→7 leave 7→1.
        for (const auto& [index, id] : inputIDs) {
            params.getHostMapB()[index] = id;
            params.getHostMapC()[id] = index;
        }
        for (const auto& [index, transform] : inputTransforms)
            params.setRBInputPixelTransform(index, transform);

        params.setHostPixelAspectRatio(hostPixelAspectRatio);
        const KWRect<int> roi = params.getROI();
        // Converts a size of the prepared region by the ratio of pixel aspect to scale. With
        // aspect 1 and scale 0.5, a width of 1920 becomes 1920 × 2 = 3840; scale -0.5 gives the
        // same, since the sign is dropped. Fractions are cut off, and scale 0 gives 0 instead of
        // dividing by it.
        const auto scaled = [hostPixelAspectRatio](int size, float scale) {
            return scale == 0.0f ? 0 : static_cast<int>(size * std::fabs(hostPixelAspectRatio / scale));
        };
        params.setROI(KWRect<int>(0, 0, scaled(roi.width, scaleX), scaled(roi.height, scaleY)));

        qvx::HostProcessControl control(*doc, params, renderer);
        const QVSceneSettings& settings = scene->getSettings();
        // The bounds are the full scene size, independent of the scaled region set above;
        // cropToFrame decides whether the output is cut to them.
        params.setRenderBounds(KWRect<double>(0, 0, settings.width, settings.height));
        params.clearHashes();
        params.setCropToRenderBounds(cropToFrame != 0);

        out = QVXGetRenderGraph(scene, params, context, *doc->sceneRenderer, false, renderer);
        // params points at the local `nodes`, which is destroyed before params because it was
        // declared later, so the pointer is taken back first.
        params.setHostInputNodes(nullptr);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_RENDER_FAILED;
    }
}

// The variant without host inputs: the prepared region is kept as it is. The renderer argument is
// ignored, so the thread's renderer or an acquired one is used, and the export's colour mode is
// applied for encoding-application documents only.
int QVXGetFrameAsNimbrelNode(void* docRef, CMTime time, QVXRenderQuality quality, QVXFieldRenderingMode fieldMode,
                             float scaleX, float scaleY, const KWMatrix44Tmpl<double>& hostTransform,
                             QVXRenderDepth depth, RBSVContext* context, NBRenderer*, NBRef<NBNode>& out)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVRenderParams params;
        prepareGraphRequest(doc, time, quality, fieldMode, scaleX, scaleY, hostTransform, depth, context, params);
        params.setFieldRenderingMode(static_cast<std::uint32_t>(fieldMode));
        params.clearHashes();
        qvx::HostProcessControl control(*doc, params);
        out = QVXGetRenderGraph(doc->document->getScene(), params, context, *doc->sceneRenderer,
                                doc->document->isEncodraDoc(), nullptr);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_RENDER_FAILED;
    }
}

// Renders the frame over a single host node, input 0, and returns pixels instead of a graph.
// Unlike the graph calls it does not read the location hint of the context: it always prepares a
// texture request on virtual screen 0.
int QVXGetFrameAsCGImageWithInput(void* docRef, CMTime time, NBRef<NBNode>& input, KWRect<double> inputRect,
                                  KWMatrix44Tmpl<double> inputPixelTransform, QVXRenderQuality quality,
                                  QVXFieldRenderingMode fieldMode, float scaleX, float scaleY,
                                  float hostPixelAspectRatio, signed char, const KWMatrix44Tmpl<double>& hostTransform,
                                  QVXRenderDepth depth, RBSVContext* context, NBRenderer* renderer, _QVXBitmap** out)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc) || !out)
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene* scene = doc->document->getScene();
        QVRenderParams params;
        params.setPixelTransform(hostTransform);
        const KWColorSpaceHandle device = KWColorSpaceCache::sRGB();
        QVX_prepareForRender(doc, time, quality, fieldMode != 0, scaleX, scaleY, depth, device, device, 1, true, 0,
                             params);

        QVRenderParams::HostInputNodeMap nodes{{0u, input.get()}};
        params.setHostInputNodes(&nodes);
        params.getHostInputs()[0] = inputRect;
        params.setRBInputPixelTransform(0, inputPixelTransform);

        params.setHostPixelAspectRatio(hostPixelAspectRatio);
        const KWRect<int> roi = params.getROI();
        const auto scaled = [hostPixelAspectRatio](int size, float scale) {
            return scale == 0.0f ? 0 : static_cast<int>(size * std::fabs(hostPixelAspectRatio / scale));
        };
        params.setROI(KWRect<int>(0, 0, scaled(roi.width, scaleX), scaled(roi.height, scaleY)));

        qvx::HostProcessControl control(*doc, params);
        const QVSceneSettings& settings = scene->getSettings();
        params.setRenderBounds(KWRect<double>(0, 0, settings.width, settings.height));
        params.clearHashes();
        params.setCropToRenderBounds(true);
        // The preparation was given sRGB as working space. The scene's own space and blending
        // gamma replace it afterwards, and the bitmap below is rendered in that space.
        params.setWorkingColorSpace(scene->getWorkingColorSpace());
        params.setBlendingGamma(static_cast<float>(scene->getBlendingGamma()));

        NBRef<NBRenderer> held;
        // The renderer is settled here rather than left to QVXGetRenderGraph because the same one
        // must build the graph and then render it. `held` keeps an acquired renderer alive through
        // both steps.
        NBRenderer* target = renderer ? renderer : tThreadRenderer;
        if (!target) {
            held = RSNimbrel::Instance().acquireRenderer(params.getRenderingTechnology().getIsCPU());
            target = held.get();
        }
        NBRef<NBNode> node = QVXGetRenderGraph(scene, params, context, *doc->sceneRenderer, false, target);
        std::shared_ptr<KWBitmap> bitmap;
        if (target && node)
            bitmap = RSNimbrel::renderNodeToBitmap(target, node.get(), params.getROI(), params.state._renderFormat,
                                                   params.getWorkingColorSpace(),
                                                   params.getRenderingTechnology());
        params.setHostInputNodes(nullptr);
        // No red frame is made here: without a bitmap the call answers QVX_NOT_DONE and leaves
        // *out alone.
        if (!bitmap)
            return QVX_NOT_DONE;
        *out = bitmapRecord(bitmap);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_RENDER_FAILED;
    }
}

int QVXGetFieldRenderingModeForReelbase(unsigned sceneFieldMode)
{
    // Scene modes 1 and 2 become 3 and 4; all others become 0. The graph calls test the mode
    // against 0 to switch field rendering on, so an unknown scene mode renders without fields.
    return sceneFieldMode == 1 ? 3 : sceneFieldMode == 2 ? 4 : 0;
}
