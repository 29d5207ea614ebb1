/*
 * Renders a node off the main thread to fit the well, then draws the picture centred over the
 * frame and background. `display` allocates a completion and hands it to a job as raw user data;
 * from then on, whichever path ends the job (finished, cancelled or refused) has to free it once.
 * Answers pass through the client to `renderNodeFinished`, which posts to the main loop, where
 * `imagePreviewRenderReady` converts and sizes the bitmap and `callRenderDelegate` stores it. The
 * picture and its size are shared between threads under `_lock`, while `_renderNode` decides
 * whether a late result is still wanted.
 */
#include <Talvex/UI/QVImagePreview.h>

#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVDetachableRenderClient.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/KWImageForResource.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <nimbrel/core/NBRef.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>
#include <ui/Color.h>
#include <ui/Painter.h>
#include <ui/Path.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

/// The well's side of its render jobs: the jobs hold it by reference count,
/// so an answer arriving after the well went finds it detached.
class QVImagePreviewClient : public QVDetachableRenderClient<QVImagePreview> {
public:
    using QVDetachableRenderClient::QVDetachableRenderClient;

    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result) override
    {
        withOwner([&](QVImagePreview* preview) {
            // The owner is null once the well has detached. The completion still has to be freed
            // then, and it can only be reached through a non-null result.
            if (preview)
                preview->renderNodeFinished(node, result);
            else if (result && *result)
                dropCompletion((*result)->userData);
        });
    }
    void renderNodeCancelled(const CMTime* time, void* userData) override
    {
        withOwner([&](QVImagePreview* preview) {
            if (preview)
                preview->renderNodeCancelled(time, userData);
            else
                dropCompletion(userData);
        });
    }

    /// A completion lets its well go on the main thread: the last reference
    /// to a view must not end on a render thread.
    static void dropCompletion(void* userData)
    {
        // The untyped pointer is the completion `display` stored in the job, so nothing else may
        // be put into the user data of a job that uses this client.
        auto* completion = static_cast<QVImagePreviewCompletion*>(userData);
        if (!completion)
            return;
        rt::MainLoop* loop = rt::MainLoop::main();
        if (!loop || rt::MainLoop::isMainThread()) {
            delete completion;
            return;
        }
        std::shared_ptr<QVImagePreviewCompletion> held(completion);
        loop->post([held]() mutable { held.reset(); });
    }
};

namespace {

/// The render's bitmap as an interface image: 8-bit straight alpha in sRGB.
ui::Image interfaceImage(const std::shared_ptr<KWBitmap>& bitmap)
{
    // A null picture stands for "nothing to show": `setImage` gives it a zero size and `draw`
    // stops before painting it.
    if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0)
        return ui::Image();
    KWBitmap eight(bitmap->getWidth(), bitmap->getHeight(), KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    copyWithColorSpaceConversion(*bitmap, eight);
    ui::Image image(eight.getWidth(), eight.getHeight());
    // Four bytes a pixel, so a row 186 pixels wide copies 744 bytes. Going row by row lets the two
    // buffers pad their rows differently.
    const std::size_t rowBytes = static_cast<std::size_t>(eight.getWidth()) * 4;
    for (int y = 0; y < eight.getHeight(); ++y)
        std::memcpy(image.row(y), eight.getRowAddress(y), rowBytes);
    return image;
}

/// The well's background behind the picture.
constexpr ui::Color kPreviewBackground = ui::Color::rgb(0, 0, 0);

/// A pixel aspect the render cannot use (zero, negative, not finite)
/// counts as square.
double usableAspect(double aspect) { return std::isfinite(aspect) && aspect > 0 ? aspect : 1.0; }

// Both frames are loaded on the first call and kept until the program ends, so the returned
// reference stays valid and `draw` can bind to it without a copy.
const ui::Image& standardFrame(bool selected)
{
    static const ui::Image plain = KWImageForResource("M_Inspector_ImageWell_RG");
    static const ui::Image chosen = KWImageForResource("M_Inspector_ImageWell_RG_Selected");
    return selected ? chosen : plain;
}

} // namespace

QVImagePreviewRenderDelegate::~QVImagePreviewRenderDelegate() = default;

// ---- QVImagePreviewCompletion ----------------------------------------------------------------

QVImagePreviewCompletion::QVImagePreviewCompletion() = default;
QVImagePreviewCompletion::~QVImagePreviewCompletion() = default;

void QVImagePreviewCompletion::setImagePreview(std::shared_ptr<QVImagePreview> preview)
{
    _imagePreview = std::move(preview);
}

void QVImagePreviewCompletion::setImage(std::shared_ptr<KWImage> image) { _image = std::move(image); }

// ---- QVImagePreview -------------------------------------------------------------------------

QVImagePreview::QVImagePreview(const ui::Rect& frame)
    : WGImageView(frame), _client(new QVImagePreviewClient(this))
{
}

// Jobs in flight keep the client, not the well, through their pointer. Detaching makes their
// answers find no owner instead of a destroyed well.
QVImagePreview::~QVImagePreview() { _client->detach(); }

void QVImagePreview::frameDidChange(const ui::Rect& old)
{
    // The base class goes first, so that the handler already finds the new frame in effect. A mere
    // move, say from (0, 0, 100, 80) to (10, 0, 100, 80), does not call the handler, as the
    // picture still fits.
    WGImageView::frameDidChange(old);
    if (_sizeChanged && (old.width() != frame().width() || old.height() != frame().height()))
        _sizeChanged();
}

ui::Image QVImagePreview::image() const
{
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    return _picture;
}

ui::Size QVImagePreview::imageSize() const
{
    // Two separate calls to `image` and `imageSize` may straddle a `setImage` from another thread;
    // code that needs a matching pair reads both fields under one lock, as `draw` does.
    KWLockGuard<KWRecursiveMutex> guard(_lock);
    return _pictureSize;
}

void QVImagePreview::setImage(const ui::Image& image) { setImage(image, image.size()); }

void QVImagePreview::setImage(const ui::Image& image, const ui::Size& size)
{
    {
        // Picture and size change under one lock, so a reader holding it cannot pair a new picture
        // with an old size. The block ends before the redraw is requested, so the lock is not held
        // during that call.
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        _picture = image;
        _pictureSize = image.isNull() ? ui::Size() : size;
    }
    if (rt::MainLoop::isMainThread()) {
        setNeedsDisplay();
        return;
    }
    // Another thread: the redraw is asked for on the main thread, while the
    // well is still there.
    rt::MainLoop* loop = rt::MainLoop::main();
    // Only a well owned by a shared pointer can be tracked this way; for one that is not, the weak
    // pointer is expired and a call from another thread stores the picture without asking for a
    // redraw.
    std::weak_ptr<QVImagePreview> weak = weak_from_this();
    if (loop && !weak.expired())
        loop->post([weak] {
            if (std::shared_ptr<QVImagePreview> self = weak.lock())
                self->setNeedsDisplay();
        });
}

void QVImagePreview::setImageFrameStyle(FrameStyle style)
{
    // The style also changes the inset and with it the size `display` renders at. The picture in
    // place is only redrawn here; it takes a new `display` to fit it to the new frame.
    _frameStyle = style;
    setNeedsDisplay();
}

void QVImagePreview::setShouldDrawBackground(bool on)
{
    _shouldDrawBackground = on;
    setNeedsDisplay();
}

void QVImagePreview::setSelected(bool on)
{
    _selected = on;
    setNeedsDisplay();
}

void QVImagePreview::setCustomFrameImage(const std::string& name)
{
    _customFrameImage = name.empty() ? ui::Image() : KWImageForResource(name);
    setNeedsDisplay();
}

double QVImagePreview::getInset() const
{
    // `display` takes this inset off the render size and `draw` takes it off the background, so a
    // changed value affects both.
    switch (_frameStyle) {
    case FrameStyle::none: return 0.0;
    case FrameStyle::grayBezel: return 7.0;
    default: return 2.0;
    }
}

QVRenderManager* QVImagePreview::renderManagerForNode(QVRenderNode* node)
{
    if (!node)
        return nullptr;
    if (auto* sceneNode = dynamic_cast<QVSceneNode*>(node)) {
        QVScene* scene = sceneNode->getScene();
        return scene ? scene->getRenderManager() : nullptr;
    }
    if (auto* scene = dynamic_cast<QVScene*>(node))
        return scene->getRenderManager();
    return nullptr;
}

void QVImagePreview::display(QVRenderNode* node)
{
    CMTime time = kCMTimeZero;
    // A null node fails the cast and passes through with time zero, so the other overload clears
    // the well.
    if (auto* sceneNode = dynamic_cast<QVSceneNode*>(node))
        if (QVScene* scene = sceneNode->getScene())
            time = scene->getCurrentTime();
    display(node, &time);
}

void QVImagePreview::display(QVRenderNode* node, const CMTime* time)
{
    // The well shows this node from now on; without one it is empty.
    _renderNode = node;
    if (!node) {
        setImage(ui::Image());
        return;
    }
    const CMTime t = time ? *time : kCMTimeZero;

    // The target in backing pixels, less the frame on each side.
    const double scale = backingScale();
    // The frame is taken off both sides: a grey bezel well 100 points wide at scale 2 asks for 200
    // - 14 = 186 pixels.
    const int inset = static_cast<int>(getInset());
    const ui::Rect b = bounds();
    const int width = static_cast<int>(b.width() * scale) - 2 * inset;
    const int height = static_cast<int>(b.height() * scale) - 2 * inset;

    // The render is a half-float RGBA bitmap.
    KWImageAttributes attributes;
    attributes.imageType = KWImageAttributes::kImageTypeBitmap;
    attributes.bitsPerChannel = 16;
    attributes.channels = 4;
    attributes.channelOrder = KWPixelFormat::kRGBAHalf;

    // Looked up before the completion exists, so the early return has nothing to free. The old
    // picture stays, though results for the previous node are already unwanted.
    QVRenderManager* manager = renderManagerForNode(node);
    if (!manager)
        return;

    // The completion puts the picture into this well with the node's pixel aspect.
    auto* completion = new QVImagePreviewCompletion();
    // Null for a well not owned by a shared pointer; such a well is not kept alive by its render,
    // and the detached client then handles the answer.
    completion->setImagePreview(weak_from_this().lock());
    completion->setPixelAspect(node->getPixelAspectRatioRN());
    // Kept for comparison with `_renderNode` only; the pointer is not followed when the result
    // comes back, so it need not keep the node alive.
    completion->setRenderNode(node);

    // A preview-quality render in sRGB, rows top first, without the 3D grid.
    QVRenderParams params;
    params.setWorkingColorSpace(node->getWorkingColorSpace());
    params.setBlendingGamma(static_cast<float>(node->getBlendingGamma()));
    params.setOutputColorSpace(KWColorSpaceCache::sRGB());
    params.setTime(t);
    params.clearHashes();
    params.setImageAttr(attributes);
    params.state._isPreview = true;
    params.setDisplay3DGrid(false);
    params.setFlipVertically(true);
    params.setRenderQuality(2);
    params.setTextRenderQuality(2);
    params.setDoHighQualityResampling(false);
    params.setDoShapeAntialiasing(true);
    params.setDo3DIntersectionAntialiasing(false);
    if (auto* sceneNode = dynamic_cast<QVSceneNode*>(node))
        if (QVScene* scene = sceneNode->getScene())
            params.setGamutClipColorSpace(KWGetGamutColorSpace(scene->getSanitizedViewGamut()));

    // A well too small to hold a picture inside its frame shows none,
    // as a node without bounds does.
    if (width < 1 || height < 1 || !params.layoutElementAtSize(node, KWVector2<int>(width, height))) {
        // No job holds the completion yet, so it is freed here. A grey bezel well 12 points wide
        // at scale 1 ends up here with a width of 12 - 14 = -2, before any layout is tried.
        delete completion;
        setImage(ui::Image());
        return;
    }

    NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, node, t, QVNBBuilderJob::kDontCare, manager->getJobTag(),
                                                 KWPtr<QVRenderClient>(_client)));
    job->SetPriority(0);
    // Set before the job is enqueued, because another thread may answer before the call returns.
    // Once the job is accepted, the completion belongs to the answer and must not be touched here.
    job->userData = completion;
    const int refused = _enqueue ? _enqueue(*job) : RSNBRenderQueue::EnqueueRenderJob(job.get());
    if (refused != 0) {
        // The job never runs, so nothing answers for it.
        job->userData = nullptr;
        delete completion;
    }
}

void QVImagePreview::renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result)
{
    if (!result || !*result || !(*result)->userData)
        return;
    // Takes ownership of the raw pointer, so the result's user data must not be freed anywhere
    // else after this.
    std::shared_ptr<QVImagePreviewCompletion> completion(
        static_cast<QVImagePreviewCompletion*>((*result)->userData));
    completion->setImage((*result)->image);
    // The task captures the client rather than `this` and asks for the owner again when it runs,
    // since a well that is not kept alive by its completion may go in between.
    KWPtr<QVImagePreviewClient> client = _client;
    auto ready = [client, completion] {
        if (QVImagePreview* preview = client->owner())
            preview->imagePreviewRenderReady(*completion);
    };
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->post(ready);
    else
        ready();
}

void QVImagePreview::renderNodeCancelled(const CMTime*, void* userData)
{
    QVImagePreviewClient::dropCompletion(userData);
}

void QVImagePreview::imagePreviewRenderReady(QVImagePreviewCompletion& completion)
{
    // A well that shows another node by now has no use for this picture.
    if (completion.renderNode() != _renderNode)
        return;
    const std::shared_ptr<KWImage> rendered = completion.image();
    // An image that is not a bitmap casts to null and gives a null picture, which empties the
    // well; the delegate is told all the same.
    const ui::Image picture = interfaceImage(std::dynamic_pointer_cast<KWBitmap>(rendered));
    const double w = picture.pixelWidth();
    const double h = picture.pixelHeight();
    const double a = usableAspect(completion.pixelAspect());
    // Non-square pixels shrink one side and never stretch the other: 200 x 100 pixels become 200 x
    // 50 at aspect 2 and 100 x 100 at aspect 0.5.
    ui::Size size = a > 1 ? ui::Size{w, h / a} : ui::Size{w * a, h};
    // The render was sized in backing pixels, while the well draws in points.
    const double scale = backingScale();
    size.width /= scale;
    size.height /= scale;
    callRenderDelegate(picture, size);
}

ui::Image QVImagePreview::renderedPicture(const QVImagePreviewCompletion& completion)
{
    return interfaceImage(std::dynamic_pointer_cast<KWBitmap>(completion.image()));
}

void QVImagePreview::callRenderDelegate(const ui::Image& picture, const ui::Size& size)
{
    if (!_renderNode)
        return;
    // Every finished render sets alignment and scaling again, replacing what a caller chose
    // before. The delegate comes last, so it can already read the new picture.
    setImageAlignment(Alignment::centre);
    setImageScaling(Scaling::proportionallyDown);
    setImage(picture, size);
    if (_renderDelegate)
        _renderDelegate->renderComplete(this);
}

void QVImagePreview::attachPlayButtonView(QVPreviewPlayButtonView* view, ui::Responder* events)
{
    // Both pointers name the same object, once as the view and once as the receiver of events.
    // Neither is owned, so they must be reset before the button goes.
    _playButtonView = view;
    _playButtonEvents = events;
}

void QVImagePreview::mouseDown(const ui::Event& e)
{
    if (_playButtonEvents)
        _playButtonEvents->mouseDown(e);
}

void QVImagePreview::mouseUp(const ui::Event& e)
{
    if (_playButtonEvents)
        _playButtonEvents->mouseUp(e);
}

void QVImagePreview::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    const double inset = getInset();

    // The frame.
    const ui::Image& frame = _customFrameImage.isNull() ? standardFrame(_selected) : _customFrameImage;
    if (!frame.isNull())
        painter.drawImage(frame, b);

    // The background inside the frame (the grey bezel has its own).
    if (_frameStyle != FrameStyle::grayBezel && _shouldDrawBackground) {
        const ui::Rect inside(b.minX() + inset, b.minY() + inset, b.width() - 2 * inset, b.height() - 2 * inset);
        // A well narrower or lower than two insets gives a negative side: 3 points less 2 x 2 is
        // -1, and nothing is filled.
        if (inside.width() > 0 && inside.height() > 0) {
            painter.setFillColor(kPreviewBackground);
            painter.fillRect(inside);
        }
    }

    // The picture, centred at its own size (scaled down to fit when it
    // is larger than the well).
    ui::Image picture;
    ui::Size size;
    {
        // Copies are taken together and the lock is released before painting, so a `setImage` on
        // another thread does not wait for the drawing.
        KWLockGuard<KWRecursiveMutex> guard(_lock);
        picture = _picture;
        size = _pictureSize;
    }
    // Written as a negated test so that a size that is not a number is turned away too.
    if (picture.isNull() || !(size.width > 0 && size.height > 0))
        return;
    if (_scaling == Scaling::proportionallyDown && (size.width > b.width() || size.height > b.height())) {
        // The smaller ratio keeps the proportions: 400 x 200 in a 100 x 100 well gives min(0.25,
        // 0.5), so the picture is drawn at 100 x 50 with 25 points above and below.
        const double fit = std::min(b.width() / size.width, b.height() / size.height);
        size.width *= fit;
        size.height *= fit;
    }
    const ui::Rect to(b.minX() + (b.width() - size.width) * 0.5, b.minY() + (b.height() - size.height) * 0.5,
                      size.width, size.height);
    painter.drawImage(picture, to, ui::Rect(), 1.0);
}
