#include <Talvex/UI/QVTimelineViewImage.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineRowImage.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWImageAttributes.h>
#include <nimbrel/core/NBRef.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>

#include <cmath>
#include <cstring>

/// The view's side of its render jobs. The jobs hold it by reference count;
/// the view detaches it when it goes, so an answer that comes back later is
/// released and nothing else. The render-queue messages only hand the
/// completion to the main thread, where `view` is read.
class QVTimelineImageClient : public QVRenderClient {
public:
    explicit QVTimelineImageClient(QVTimelineViewImage* view) : _view(view) {}
    void detach() { _view = nullptr; }
    QVTimelineViewImage* view() const { return _view; }

    void renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result) override
    {
        if (!result || !*result || !(*result)->userData)
            return;
        auto* completion = static_cast<QVTimelineImageCompletion*>((*result)->userData);
        (*result)->userData = nullptr;
        completion->setImage((*result)->image);
        handToMainThread(completion);
    }
    void renderNodeCancelled(const CMTime*, void* userData) override
    {
        auto* completion = static_cast<QVTimelineImageCompletion*>(userData);
        if (!completion)
            return;
        completion->setImage(nullptr);
        handToMainThread(completion);
    }

    /// Performs `imageReady` on the main thread, without waiting.
    static void handToMainThread(QVTimelineImageCompletion* completion)
    {
        std::shared_ptr<QVTimelineImageCompletion> held(completion);
        auto ready = [held] {
            if (QVTimelineViewImage* view = held->timelineView() ? held->timelineView()->view() : nullptr)
                view->imageReady(*held);
        };
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->post(ready);
        else
            ready();
    }

private:
    QVTimelineViewImage* _view;
};

namespace {

double imageViewRound(double v) { return std::floor(v + 0.5 + 1e-7); }

/// The render's bitmap as an 8-bit sRGB interface image.
ui::Image timelinePictureOf(const std::shared_ptr<KWBitmap>& bitmap)
{
    if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0)
        return ui::Image();
    KWBitmap eight(bitmap->getWidth(), bitmap->getHeight(), KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    copyWithColorSpaceConversion(*bitmap, eight);
    ui::Image image(eight.getWidth(), eight.getHeight());
    const std::size_t rowBytes = static_cast<std::size_t>(eight.getWidth()) * 4;
    for (int y = 0; y < eight.getHeight(); ++y)
        std::memcpy(image.row(y), eight.getRowAddress(y), rowBytes);
    return image;
}

} // namespace

// ---- QVTimelineImageCompletion -----------------------------------------------------------------

QVTimelineImageCompletion::QVTimelineImageCompletion() = default;
QVTimelineImageCompletion::~QVTimelineImageCompletion() = default;

// ---- QVTimelineViewImage -----------------------------------------------------------------------

QVTimelineViewImage::QVTimelineViewImage(const ui::Rect& frame)
    : QVTimelineViewMulti(frame), _client(new QVTimelineImageClient(this))
{
    startSweepTimer();
}

QVTimelineViewImage::~QVTimelineViewImage()
{
    stopTimers();
    _client->detach();
    clearImages();
}

void QVTimelineViewImage::startSweepTimer()
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    _sweepTimer = rt::RunLoopTimer::create(kSweepInterval, true, [this](rt::RunLoopTimer&) { sweepImages(); });
    loop->addTimer(_sweepTimer, rt::kCommonModes);
}

void QVTimelineViewImage::stopTimers()
{
    if (_sweepTimer) {
        _sweepTimer->invalidate();
        _sweepTimer.reset();
    }
}

bool QVTimelineViewImage::isPlayingBack() const
{
    QVObjCDocument* document = windowDocument();
    return document && document->isPlayBack();
}

KWHash128 QVTimelineViewImage::staticHashOf(QVElement* element) const
{
    KWHashWriteStream stream;
    QVObjectList visited;
    return element->getStaticHash(stream, visited);
}

std::shared_ptr<const QVTimelinePicture> QVTimelineViewImage::imageFor(QVElement* element, const CMTime& time,
                                                                       ui::View* view)
{
    if (!element)
        return nullptr;
    const std::uint32_t id = element->getObjectID();
    // No new picture is asked for while objects move, during playback, or while this element's last one is being
    // made.
    const bool busy = _moving != 0 || isPlayingBack() || _processing.count(id) != 0;
    // Pictures are kept by the element and its own time, so they stay valid when the element moves in time.
    QVChannelObjectRootBase* root = element->getRootChannel();
    const QVTimelineImageTag key{id, KW_CMTimeSaferSubtract(time, root ? root->getTimeOffset() : kCMTimeZero)};
    // The picture at that time, or else the element's next one.
    auto L = _images.lower_bound(key);
    // The decision table.
    std::shared_ptr<const QVTimelinePicture> R;
    bool S = false;
    bool F = true;
    auto entry = L;
    auto insertNew = [&] {
        QVTimelineImage fresh;
        entry = _images.emplace_hint(L, key, fresh);
    };
    if (L != _images.end() && L->first == key) {
        QVTimelineImage& e = L->second;
        R = e.image;
        e.used = true;
        if (!e.stale)
            F = false;
        else if (!busy && !e.pending)
            S = staticHashOf(element) != e.hash;
    } else if (L != _images.end() && L->first.elementID == id && L->second.image) {
        R = L->second.image;
        L->second.used = true;
        if (!busy) {
            S = true;
            insertNew();
        }
    } else if (!busy) {
        S = true;
        insertNew();
    }

    // A fresher neighbour stands in: forward first, then backward.
    if (F) {
        bool found = false;
        if (entry != _images.end())
            for (auto it = std::next(entry); it != _images.end() && it->first.elementID == id; ++it)
                if (it->second.image && !it->second.stale) {
                    R = it->second.image;
                    it->second.used = true;
                    found = true;
                    break;
                }
        if (!found && !R)
            for (auto it = entry; it != _images.begin();) {
                --it;
                if (it->first.elementID != id)
                    break;
                if (it->second.image && !it->second.stale) {
                    R = it->second.image;
                    it->second.used = true;
                    break;
                }
            }
    }

    // A new picture is asked for when one is due; if it cannot be, nothing shows.
    if (S) {
        if (!submitRenderFor(element, time, view))
            return nullptr;
        entry->second.pending = true;
        entry->second.used = true;
        _processing.insert(id);
    }
    return R;
}

std::optional<QVTimelineViewImage::RenderSize> QVTimelineViewImage::thumbnailRenderSize(double w, double h, double S)
{
    // Zero is refused like negative: ceil(0) would make the scale infinite.
    if (!(w > 0 && h > 0) || !(S > 0) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    RenderSize size;
    if (w > h) {
        size.scale = S / std::ceil(w);
        size.width = static_cast<int>(imageViewRound(S));
        size.height = static_cast<int>(imageViewRound(h * size.scale));
    } else {
        size.scale = S / std::ceil(h);
        size.width = static_cast<int>(imageViewRound(w * size.scale));
        size.height = static_cast<int>(imageViewRound(S));
    }
    size.width = std::max(1, size.width);
    size.height = std::max(1, size.height);
    return size;
}

bool QVTimelineViewImage::submitRenderFor(QVElement* element, const CMTime& time, ui::View* view)
{
    QVScene* scene = currentScene();
    QVRenderManager* manager = scene ? scene->getRenderManager() : nullptr;
    if (!element || !manager)
        return false;
    // The element's own bounds at that time.
    QVRenderState state;
    state.time = time;
    state._isPreview = true;
    state.setUseNodeBounds(true);
    KWRect<double> bounds(0, 0, -1, -1);
    element->getBounds(&bounds, state);
    // The picture fits the timeline's picture size; an element without a size has none.
    const double S = layerCoordinator() ? layerCoordinator()->imageSize() : 56.0;
    const std::optional<RenderSize> size = thumbnailRenderSize(bounds.width, bounds.height, S);
    if (!size)
        return false;
    // The render is a half-float RGBA bitmap of that size.
    KWImageAttributes attributes;
    attributes.imageType = KWImageAttributes::kImageTypeBitmap;
    attributes.width = size->width;
    attributes.height = size->height;
    attributes.bitsPerChannel = 16;
    attributes.channels = 4;
    attributes.channelOrder = KWPixelFormat::kRGBAHalf;
    // The completion files the picture under the element and its own time, with its static hash.
    auto* completion = new QVTimelineImageCompletion();
    completion->setTimelineView(_client);
    completion->setElementID(element->getObjectID());
    QVChannelObjectRootBase* root = element->getRootChannel();
    completion->setNodeRelativeTime(KW_CMTimeSaferSubtract(time, root ? root->getTimeOffset() : kCMTimeZero));
    completion->setPixelAspectRatio(element->getPixelAspectRatioRN());
    completion->setImageHash(staticHashOf(element));
    // A preview-quality render in sRGB, rows top first, without the 3D grid.
    QVRenderParams params;
    params.setWorkingColorSpace(element->getWorkingColorSpace());
    (void)view;
    params.setOutputColorSpace(KWColorSpaceCache::sRGB());
    params.setBlendingGamma(static_cast<float>(element->getBlendingGamma()));
    params.state.time = time;
    params.state._isPreview = true;
    // The picture is framed by the object's own bounds, not the scene's frame.
    params.state.setUseNodeBounds(true);
    params.clearHashes();
    params.setResolution(KWVector2<double>(size->scale, size->scale));
    params.setImageAttr(attributes);
    params.setDisplay3DGrid(false);
    params.setFlipVertically(true);
    params.setGamutClipColorSpace(KWGetGamutColorSpace(scene->getSanitizedViewGamut()));
    NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, element, time, QVNBBuilderJob::kDontCare,
                                                 manager->getJobTag(), KWPtr<QVRenderClient>(_client)));
    job->SetPriority(0);
    job->userData = completion;
    const int refused = _enqueue ? _enqueue(*job) : RSNBRenderQueue::EnqueueRenderJob(job.get());
    if (refused != 0) {
        // The job never runs, so nothing answers for it.
        job->userData = nullptr;
        delete completion;
        return false;
    }
    return true;
}

void QVTimelineViewImage::updatePreviews()
{
    for (auto& [key, entry] : _images)
        entry.stale = true;
}

void QVTimelineViewImage::verticalZoomChanged() { updatePreviews(); }

std::shared_ptr<QVTimelineRow> QVTimelineViewImage::allocRow(unsigned row)
{
    QVChannelObjectRoot* root = rootAtRow(static_cast<int>(row));
    QVObjectManipulator* object = root ? root->getManipulator() : nullptr;
    if (dynamic_cast<QVElement*>(object) && !dynamic_cast<QVEffect*>(object) && !dynamic_cast<QVBehavior*>(object))
        return std::make_shared<QVTimelineRowImage>(this, static_cast<int>(row));
    return std::make_shared<QVTimelineRow>(this, static_cast<int>(row));
}

void QVTimelineViewImage::clearImages() { _images.clear(); }

void QVTimelineViewImage::sweepImages()
{
    for (auto it = _images.begin(); it != _images.end();) {
        if (it->second.used || it->second.pending) {
            it->second.used = false;
            ++it;
        } else {
            it = _images.erase(it);
        }
    }
}

void QVTimelineViewImage::imageReady(QVTimelineImageCompletion& completion)
{
    // The timeline was removed from its module.
    if (!layerCoordinator())
        return;
    const std::uint32_t id = completion.elementID();
    // A completion whose entry was swept meanwhile changes nothing but
    // the in-flight set.
    auto it = _images.find(QVTimelineImageTag{id, completion.nodeRelativeTime()});
    if (it != _images.end()) {
        QVTimelineImage& entry = it->second;
        // The new picture replaces the old and notes the element's state it shows.
        if (auto bitmap = std::dynamic_pointer_cast<KWBitmap>(completion.image())) {
            auto picture = std::make_shared<QVTimelinePicture>();
            picture->image = timelinePictureOf(bitmap);
            if (!picture->image.isNull()) {
                picture->size = ui::Size{completion.pixelAspectRatio() * picture->image.pixelWidth(),
                                         static_cast<double>(picture->image.pixelHeight())};
                entry.image = std::move(picture);
                entry.stale = false;
                entry.hash = completion.imageHash();
            }
        }
        // The entry no longer waits.
        entry.pending = false;
    }
    invalidateViewRectCache();
    _processing.erase(id);
    // Every visible picture row redraws the element's bars.
    const QVTimelineRowRange rows = rowsInRect(bounds());
    for (int r = rows.location; r < rows.location + rows.length; ++r)
        if (auto* row = dynamic_cast<QVTimelineRowImage*>(getRow(static_cast<unsigned>(r))))
            row->imageReady(id);
    if (_imageReadyHook)
        _imageReadyHook(id);
}
