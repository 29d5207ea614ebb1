/*
 * Turns the output of a finished render node into an image and answers the clients that asked for
 * it. The queue's report arrives in finished or canceled; finished reads the image, works out the
 * render rate, then either keeps the image for a combined job or sends it. The paths that answer
 * share one atomic flag, taken through claimAnswer, so a cancellation and a result that race for
 * the same request can't both go out. The process control is shared too: canceled aborts it, and
 * the sending paths check it before they hand over a result.
 */
#include <Talvex/RenderEngine/QVNBRenderNode.h>

#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVTextureImage.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWImage.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGLTexture.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/RSTexture.h>
#include <rasterine/TextureHandle.h>

#include <chrono>

namespace rendernode_detail {

/// The pixels of a rendered graph bitmap, kept alive by the bitmap that
/// shows them (no copy).
class NBBitmapStorage final : public KWBitmap::Storage {
public:
    explicit NBBitmapStorage(NBRef<NBBitmap> bitmap) : _bitmap(std::move(bitmap)) {}
    void* getData() override { return _bitmap->GetData(); }
    std::size_t getSize() const override
    {
        return _bitmap->GetRowBytes() * static_cast<std::size_t>(_bitmap->GetRect().Height());
    }

private:
    NBRef<NBBitmap> _bitmap;
};

// Decides which bitmaps may enter the image cache. A bitmap in another channel order is still
// returned by readImage, it just isn't stored.
bool cachedOrder(KWPixelFormat::ChannelOrder order)
{
    switch (order) {
    case KWPixelFormat::kARGB8:
    case KWPixelFormat::kBGRA8:
    case KWPixelFormat::kRGBA16:
    case KWPixelFormat::kRGBAHalf:
    case KWPixelFormat::kRGBAFloat:
        return true;
    default:
        return false;
    }
}

} // namespace rendernode_detail


QVNBRenderNode::QVNBRenderNode(const QVRenderParams& params, const CMTime& time, const KWHash128& cacheKey,
                               bool isPlaybackFrame, bool addToImageCache, std::uint64_t startTime,
                               KWPtr<QVRenderClient> client, KWPtr<QVRenderClient> secondClient)
    : _params(params), _time(time), _cacheKey(cacheKey), _client(std::move(client)),
      _secondClient(std::move(secondClient)), _isPlaybackFrame(isPlaybackFrame), _addToImageCache(addToImageCache),
      _startTime(startTime)
{
    // The params are the node's own copy and are pointed at the node's own control, so aborting
    // the node reaches whatever renders with these params. The pointer is good only while the node
    // lives.
    _params.setProcessControl(&_processControl);
}

QVNBRenderNode::~QVNBRenderNode()
{
    // The kept image is released on whichever thread destroys the node; only the clients are
    // passed on to the main thread.
    _deferredImage.reset();
    QVReleaseRenderClientOnMainThread(_client);
    QVReleaseRenderClientOnMainThread(_secondClient);
}

std::uint64_t QVNBRenderNode::hostTicks()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

double QVNBRenderNode::secondsSince(std::uint64_t ticks)
{
    const std::uint64_t now = hostTicks();
    // The comparison guards the unsigned subtraction: a start later than now gives 0 instead of
    // wrapping to a huge span. A difference of 2,500,000 ticks gives 0.0025 seconds.
    return now > ticks ? static_cast<double>(now - ticks) * 1e-9 : 0.0;
}

void QVNBRenderNode::sendResultToRenderClient(QVRenderClient* client, const std::shared_ptr<KWImage>& image,
                                              const CMTime& time, const QVRenderParams& params, const KWHash128& key,
                                              void* userData, bool isPlaybackFrame, double renderRate)
{
    if (!client)
        return;
    auto result = std::make_shared<QVRenderResult>();
    result->image = image;
    result->time = time;
    result->renderBounds = params.getRenderBounds();
    result->roi = params.getROI();
    result->renderGate = params.getRenderGate();
    result->contentRect = params.getContentRect();
    result->pixelAspectRatio = params.state.pixelAspectRatio;
    result->pixelTransform = params.getPixelTransform();
    result->cacheKey = key;
    result->userData = userData;
    result->processControl = params.getProcessControl();
    result->isPlaybackFrame = isPlaybackFrame;
    result->renderRate = renderRate;
    // The argument is the address of a local shared pointer, which ends with this call. A client
    // that wants the result for longer has to take its own shared pointer from it.
    client->renderNodeFinished(nullptr, &result);
}

void QVNBRenderNode::sendCancellation(QVRenderClient* first, QVRenderClient* second, const CMTime& time,
                                      void* userData)
{
    if (first)
        first->renderNodeCancelled(&time, userData);
    if (second)
        second->renderNodeCancelled(&time, userData);
}

std::shared_ptr<KWImage> QVNBRenderNode::readImage()
{
    const KWColorSpaceHandle& space = _params.getOutputColorSpace();
    if (_params.getImageType() == KWImageAttributes::kImageTypeBitmap) {
        NBBitmap* rendered = GetNBBitmap();
        const KWPixelFormat::ChannelOrder order = _params.getImagePixelFormat();
        // The bitmap shows the rendered memory without converting it, so the rendered format must
        // already match the channel order the params ask for. A mismatch gives a null image.
        if (!rendered || RSNimbrel::makeFormat(order) != rendered->GetFormat())
            return nullptr;
        std::shared_ptr<KWBitmap> bitmap;
        try {
            const NBRect r = rendered->GetRect();
            bitmap = std::make_shared<KWBitmap>(r.Width(), r.Height(), order, space,
                                                std::make_unique<rendernode_detail::NBBitmapStorage>(NBRef<NBBitmap>(rendered)),
                                                rendered->GetRowBytes(), true);
        } catch (const std::exception&) {
            return nullptr;
        }
        if (_addToImageCache && rendernode_detail::cachedOrder(order))
            (void)QVCacheManager::Instance()->addImage(bitmap, _cacheKey, kImageCacheCost, _params.state.time);
        return bitmap;
    }
    NBGLTexture* texture = GetTexture();
    if (!texture)
        return nullptr;
    auto* context = static_cast<Rasterine::Context*>(texture->context);
    Rasterine::TextureHandle handle = Rasterine::TextureHandle::find(texture->name, context);
    // A handle already known for this texture name and context is reused. Otherwise the texture is
    // described and wrapped, and the new handle must take ownership before the image may rely on
    // it.
    if (handle.isNull()) {
        Rasterine::TextureDescription desc(texture->target, texture->rect.Width(), texture->rect.Height(),
                                           static_cast<int>(texture->internalFormat), context);
        handle = Rasterine::TextureHandle::wrap(texture->name, desc);
        if (handle.takeOwnershipOfTexture() != 0)
            return nullptr;
    }
    // The graph's texture object gives up ownership here; if it kept it, the GL texture could be
    // deleted while the returned image still shows it.
    texture->owned = false;
    return std::make_shared<QVTextureImage>(RSTexture::make(handle), space, true);
}

void QVNBRenderNode::finished()
{
    std::shared_ptr<KWImage> image = readImage();
    // Taken after readImage, so the rate includes the time spent reading back. A frame that took
    // 0.04 seconds gives 25; the lower limit keeps the division finite when no time was measured.
    _renderRate = 1.0 / std::max(secondsSince(_startTime), 1e-9);
    // This branch leaves the answer unclaimed, so a cancellation that comes in before
    // sendDeferredResultToClient can still take it.
    if (_params.getFlag4()) {
        // The combined canvas-and-headset job sends it once both are done.
        _deferredImage = std::move(image);
        return;
    }
    // By this point the image has been read, and perhaps cached, even if a cancellation has
    // already answered; the claim only decides whether anything is sent.
    if (!claimAnswer())
        return;
    if (isAborted()) {
        sendCancellation(_client.get(), _secondClient.get(), _time, userData);
        return;
    }
    sendResultToRenderClient(_client.get(), image, _time, _params, _cacheKey, userData, _isPlaybackFrame,
                             _renderRate);
    if (_secondClient && _params.getIsCurrentDocument())
        sendResultToRenderClient(_secondClient.get(), image, _time, _params, _cacheKey, userData, _isPlaybackFrame,
                                 _renderRate);
}

void QVNBRenderNode::canceled()
{
    // The abort comes before the claim and doesn't depend on it, so the control is set even when
    // the answer has already gone out.
    _processControl.abort();
    if (claimAnswer())
        sendCancellation(_client.get(), _secondClient.get(), _time, userData);
}

void QVNBRenderNode::sendDeferredResultToClient()
{
    if (!claimAnswer())
        return;
    if (isAborted()) {
        sendCancellation(_client.get(), nullptr, _time, userData);
        return;
    }
    // The node goes on holding the image after it is sent, until the destructor drops it.
    sendResultToRenderClient(_client.get(), _deferredImage, _time, _params, _cacheKey, userData, _isPlaybackFrame,
                             _renderRate);
}
