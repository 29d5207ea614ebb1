/*
 * Draws the histogram of the picture a channel's effect sits on, with lines at the black and white
 * input levels. Drawing an out-of-date histogram allocates an image and queues a scaled-down GPU
 * render of the node; the answer returns through a detachable client, is passed to the main
 * thread, counted into 256 bins and painted as bars. The out-of-date flag ties this together:
 * update sets it, the next draw acts on it and a finished count clears it. A heap-allocated
 * callback travels with each job as its user data, and whichever path ends the job must delete it
 * exactly once.
 */
#include <Talvex/UI/QVHistogramView.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVDetachableRenderClient.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/KWImageForResource.h>

#include <paramlink/QVChannelHistogram.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <nimbrel/core/NBRef.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>
#include <ui/Painter.h>
#include <ui/Path.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

/// The view's side of its render jobs: an answer arriving after the view
/// went finds it detached and only lets its callback go.
class QVHistogramClient : public QVDetachableRenderClient<QVHistogramView> {
public:
    using QVDetachableRenderClient::QVDetachableRenderClient;

    // The result's user data is the callback updateImage allocated. With the view gone nobody else
    // would free it, so it is deleted here; a null result carries none.
    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result) override
    {
        withOwner([&](QVHistogramView* view) {
            if (view)
                view->renderNodeFinished(node, result);
            else if (result && *result)
                delete static_cast<QVHistogramCallback*>((*result)->userData);
        });
    }
    // Cancellation hands over the user data directly, since there is no result to read it from.
    // Ownership is the same as for a finished job.
    void renderNodeCancelled(const CMTime* time, void* userData) override
    {
        withOwner([&](QVHistogramView* view) {
            if (view)
                view->renderNodeCancelled(time, userData);
            else
                delete static_cast<QVHistogramCallback*>(userData);
        });
    }

    /// Runs `work` on the main thread (at once without a main loop).
    static void onMainThread(std::function<void()> work)
    {
        // Without a main loop the work runs on the calling thread before this returns, so callers
        // must not touch the callback afterwards.
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->post(std::move(work));
        else
            work();
    }
};

namespace {

// Adds the bitmap's samples to `bins`, one count per sample. `scale` maps a sample to the 0 to 255
// range; rows are read as four interleaved samples per pixel, so the caller must have checked the
// layout and the sample type.
template <class Sample, class Scale>
void countRows(const KWBitmap& bitmap, int colorChannel, QVHistogramView::Bins& bins, Scale scale)
{
    // Order 5 is red, green, blue, alpha; every other order alpha first.
    const bool rgba = bitmap.getChannelOrder() == KWPixelFormat::kRGBA8 ||
                      bitmap.getChannelOrder() == KWPixelFormat::kRGBA16 ||
                      bitmap.getChannelOrder() == KWPixelFormat::kRGBAFloat;
    const int red = rgba ? 0 : 1;
    const int alpha = rgba ? 3 : 0;
    // Stays -1 for colour channel 0 and unknown values, which count red, green and blue together
    // and leave alpha out.
    int only = -1;
    switch (colorChannel) {
    case 1: only = red; break;
    case 2: only = red + 1; break;
    case 3: only = red + 2; break;
    case 4: only = alpha; break;
    default: break;
    }
    // Each colour (and every other pixel of one channel) counts into a
    // table of its own, merged at the end: a run of equal samples then does
    // not wait on its own previous count.
    std::array<QVHistogramView::Bins, 3> tables{};
    // Rounds to the nearest bin: 127.5 goes to bin 128, and 254.6 to bin 255. The first test is
    // written negated so that not-a-number, which fails every comparison, is rejected before the
    // cast.
    const auto add = [&scale](QVHistogramView::Bins& table, Sample sample) {
        const double v = scale(sample);
        if (!(v >= -0.5) || v >= 255.5 - 0.0000001)
            return; // outside the bins (floats below 0 or above 1, not-a-number)
        // v + 0.5 + 1e-7 is positive here, so truncation is the floor.
        ++table[std::min<std::uint32_t>(255, static_cast<std::uint32_t>(v + 0.5 + 0.0000001))];
    };
    const int width = bitmap.getWidth();
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        const auto* row = reinterpret_cast<const Sample*>(bitmap.getRowAddress(y));
        if (only >= 0) {
            // Even pixels go to table 0 and odd ones to table 1; table 2 stays zero and adds
            // nothing to the merge.
            for (int x = 0; x < width; ++x)
                add(tables[x & 1], row[4 * x + only]);
        } else {
            for (int x = 0; x < width; ++x) {
                const Sample* p = row + 4 * x;
                add(tables[0], p[red]);
                add(tables[1], p[red + 1]);
                add(tables[2], p[red + 2]);
            }
        }
    }
    // Adds to what `bins` already holds, so a caller wanting a fresh count passes zeroed bins.
    for (const QVHistogramView::Bins& table : tables)
        for (std::size_t b = 0; b < bins.size(); ++b)
            bins[b] += table[b];
}

} // namespace

QVHistogramManager::~QVHistogramManager() = default;

// ---- QVHistogramCallback ---------------------------------------------------------------------

QVHistogramCallback::QVHistogramCallback() = default;
QVHistogramCallback::~QVHistogramCallback() = default;

// The holder is made on the first call and reused afterwards. The shared pointer in it keeps the
// rendered pixels alive until the callback is deleted.
void QVHistogramCallback::setBitmap(const std::shared_ptr<KWBitmap>& bitmap)
{
    if (!_bitmap)
        _bitmap = std::make_unique<std::shared_ptr<KWBitmap>>();
    *_bitmap = bitmap;
}

// ---- QVHistogramView ------------------------------------------------------------------------

QVHistogramView::QVHistogramView(const ui::Rect& frame)
    : ui::View(frame), _imageHash(std::make_unique<KWHash128>()), _client(new QVHistogramClient(this))
{
}

// Queued jobs and posted work hold their own references to the client, so it can outlive the view.
// Detaching makes them find no owner instead of a dangling pointer.
QVHistogramView::~QVHistogramView() { _client->detach(); }

// A non-null result also means `_histogramManager` is set; draw and computeHistogramImage rely on
// this when they use the manager without testing it.
QVChannelHistogram* QVHistogramView::histogramChannel() const
{
    return _histogramManager ? _histogramManager->histogramChannel() : nullptr;
}

// Marks the histogram for a new count when forced, or when the hash of the effect's input differs
// from the last one seen. It redraws in either case, because the level lines can move while the
// picture stays the same.
void QVHistogramView::update(bool force)
{
    if (force) {
        _histogramOutOfDate = true;
    } else if (QVChannelHistogram* channel = histogramChannel()) {
        auto* filter = dynamic_cast<QVEffect*>(channel->getObjectManipulator());
        QVImageNode* input = filter ? filter->getInput() : nullptr;
        if (input) {
            KWHashWriteStream stream;
            QVObjectList visited;
            KWHash128 hash;
            // An effect as input is hashed as it is. A scene node is hashed without its effects,
            // so changing the levels of an effect on that node does not by itself cause a new
            // count.
            if (auto* inputFilter = dynamic_cast<QVEffect*>(input))
                hash = inputFilter->getStaticHash(stream, visited);
            else if (auto* node = dynamic_cast<QVSceneNode*>(input))
                hash = node->getStaticHashWithoutEffects(stream, visited);
            if (hash != *_imageHash) {
                _histogramOutOfDate = true;
                *_imageHash = hash;
            }
        }
    }
    setNeedsDisplay();
}

void QVHistogramView::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    drawHistogram(painter, b);
    QVChannelHistogram* channel = histogramChannel();
    if (!channel)
        return;
    // The drawing area is inset 2 points on each side, and the extra half point centres the
    // one-point line on a pixel. In a view 260 wide, w is 256 and a black level of 0.25 gives 64,
    // drawn at 66.5, covering 66 to 67.
    const double w = b.width() - 4;
    const double h = b.height() - 4;
    const int c = _histogramManager->histogramColorChannel();
    const double xBlack = channel->getBlackInValue(c, kCMTimeZero) * w;
    const double xWhite = channel->getWhiteInValue(c, kCMTimeZero) * w;
    painter.setStrokeColor(kInOutColor);
    painter.setLineWidth(1);
    for (const double x : {xBlack, xWhite}) {
        ui::Path line;
        line.moveTo({x + 2.5, 2});
        line.lineTo({x + 2.5, h + 2});
        painter.stroke(line);
    }
}

void QVHistogramView::drawHistogram(ui::Painter& painter, const ui::Rect& rect)
{
    static const ui::Image border = KWImageForResource("M_Inspector_Gradient-Border");
    painter.drawImage(border, rect);
    const ui::Rect area(rect.minX() + 2, rect.minY() + 2, rect.width() - 4, rect.height() - 4);
    // Too small a view leaves no room inside the border, so no render is requested.
    if (!(area.width() > 0 && area.height() > 0))
        return;
    updateImage(ui::Size{area.width(), area.height()});
    if (!_histogramImage.isNull())
        painter.drawImage(_histogramImage, area, ui::Rect(), 1.0);
}

// One column per bin, whatever the view's width; drawHistogram fits the image to the area. The
// height is truncated, so an area less than one point high gives a null image. Earlier bars are
// discarded.
void QVHistogramView::allocateImage(const ui::Size& size)
{
    const int height = static_cast<int>(size.height);
    _histogramImage = height > 0 ? ui::Image(256, height) : ui::Image();
}

// Shrinks bounds whose longer side exceeds the limit, keeping their proportions; position and size
// are scaled alike. Bounds four times the limit wide and 2 high get scale 0.25 and a height of
// 0.5, raised to 1 because truncation to whole pixels would otherwise give 0.
QVHistogramView::RenderSize QVHistogramView::renderSizeFor(const KWRect<double>& bounds)
{
    RenderSize size;
    size.bounds = bounds;
    const double m = std::max(bounds.width, bounds.height);
    if (m > kMaxRenderSide) {
        size.scale = kMaxRenderSide / m;
        size.bounds = KWRect<double>(bounds.x * size.scale, bounds.y * size.scale, bounds.width * size.scale,
                                     bounds.height * size.scale);
        size.bounds.width = std::max(1.0, size.bounds.width);
        size.bounds.height = std::max(1.0, size.bounds.height);
    }
    return size;
}

// Only requests the count; the bars appear when renderCompletion runs. The flag stays set until
// then, so after an early return, a refusal or a cancellation the next draw tries again.
void QVHistogramView::updateImage(const ui::Size& size)
{
    // A histogram that is up to date is not counted again; otherwise the image is made for the view's size.
    if (!_histogramImage.isNull() && !_histogramOutOfDate)
        return;
    allocateImage(size);
    // Must be set before the job is queued: if the answer is handled at once, renderCompletion
    // clears the flag and a later assignment would undo that.
    _histogramOutOfDate = true;
    if (_histogramImage.isNull())
        return;

    // The histogram counts the picture of the node its effect sits on, at the scene's current time.
    QVChannelHistogram* channel = histogramChannel();
    auto* filter = channel ? dynamic_cast<QVEffect*>(channel->getObjectManipulator()) : nullptr;
    QVSceneNode* sceneNode = filter ? filter->getSceneNode() : nullptr;
    auto* node = dynamic_cast<QVRenderNode*>(sceneNode);
    // Covers each broken link at once: no channel, no effect behind it, no scene node, or one that
    // is not a render node.
    if (!node)
        return;
    QVScene* scene = sceneNode->getScene();
    const CMTime t = scene ? scene->getCurrentTime() : kCMTimeZero;

    // A node without bounds has nothing to count; large bounds are rendered scaled down.
    QVRenderState state;
    state.time = t;
    // Starts out negative so that a node which leaves the bounds untouched is treated as having
    // none.
    KWRect<double> bounds(0, 0, -1, -1);
    node->getBounds(&bounds, state);
    if (bounds.width < 0 || bounds.height < 0)
        return;
    const RenderSize render = renderSizeFor(bounds);

    // The render is an 8-bit RGBA bitmap of that size.
    KWImageAttributes attributes;
    attributes.imageType = KWImageAttributes::kImageTypeBitmap;
    attributes.width = static_cast<int>(render.bounds.width);
    attributes.height = static_cast<int>(render.bounds.height);
    attributes.bitsPerChannel = 8;
    attributes.channels = 4;
    attributes.channelOrder = KWPixelFormat::kRGBA8;

    // Checked before the callback is allocated, so this return has nothing to free.
    QVRenderManager* manager = scene ? scene->getRenderManager() : nullptr;
    if (!manager)
        return;

    // The callback counts the rendered pixels into the histogram.
    auto* callback = new QVHistogramCallback();
    callback->setWidth(attributes.width);
    callback->setHeight(attributes.height);

    // The render at the current time, in Rec. 709 out of the node's working space.
    QVRenderParams params;
    params.setTime(t);
    params.clearHashes();
    KWMatrix44Tmpl<double> scale;
    // The offsets below are taken from bounds that are already scaled, so they apply after the
    // scaling. For a node 400 wide centred on the origin at scale 0.5, the left edge is -200,
    // bounds.x is -100, and -200 * 0.5 + 100 puts that edge at pixel 0.
    if (render.scale != 1.0) {
        scale(0, 0) = render.scale;
        scale(1, 1) = render.scale;
    }
    // The image frames the node's (scaled) bounds: their corner is the
    // image's first pixel. Left at the origin, a node centred on it would
    // show only the quarter right of and above its centre, and the rest of
    // the image would count as black.
    scale(0, 3) = -render.bounds.x;
    scale(1, 3) = -render.bounds.y;
    params.setPixelTransform(scale);
    params.setResolution(KWVector2<double>(render.scale, render.scale));
    params.setImageAttr(attributes);
    params.state._isPreview = false;
    params.setOutputColorSpace(KWColorSpaceCache::rec709());
    params.setWorkingColorSpace(node->getWorkingColorSpace());
    params.setBlendingGamma(static_cast<float>(node->getBlendingGamma()));

    // The job goes to the GPU queue; a refused job takes its callback with it.
    NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, node, t, NBRenderJob::kPrimaryGPU,
                                                 manager->getJobTag(), KWPtr<QVRenderClient>(_client)));
    job->SetPriority(0);
    // Attached before queueing, because the job may finish before the enqueue call returns. From
    // an accepted enqueue on, the callback belongs to the finish or cancel path and must not be
    // touched here.
    job->userData = callback;
    // `_enqueue`, when set, takes the place of the render queue; it must likewise return 0 for an
    // accepted job.
    const int refused = _enqueue ? _enqueue(*job) : RSNBRenderQueue::EnqueueRenderJob(job.get());
    if (refused != 0) {
        // Cleared first so that the job, still referenced here, does not keep a pointer to the
        // deleted callback.
        job->userData = nullptr;
        delete callback;
    }
}

// Takes over the callback from the result and passes it to the main thread, where the image and
// the flag are used. A result without user data is ignored.
void QVHistogramView::renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result)
{
    if (!result || !*result || !(*result)->userData)
        return;
    auto* callback = static_cast<QVHistogramCallback*>((*result)->userData);
    auto bitmap = std::dynamic_pointer_cast<KWBitmap>((*result)->image);
    if (!bitmap) {
        // Not a bitmap: nothing to count.
        delete callback;
        return;
    }
    callback->setBitmap(bitmap);
    callback->setSize(ui::Size{static_cast<double>(callback->width()), static_cast<double>(callback->height())});
    // The posted work holds the client, not the view, and asks for the owner again when it runs,
    // since the view may go in between.
    KWPtr<QVHistogramClient> client = _client;
    QVHistogramClient::onMainThread([client, callback] {
        if (QVHistogramView* view = client->owner())
            view->renderCompletion(callback);
        else
            delete callback;
    });
}

// Passes the callback to the main thread like a finished job, so that renderCancel or the fallback
// deletes it there.
void QVHistogramView::renderNodeCancelled(const CMTime*, void* userData)
{
    auto* callback = static_cast<QVHistogramCallback*>(userData);
    if (!callback)
        return;
    KWPtr<QVHistogramClient> client = _client;
    QVHistogramClient::onMainThread([client, callback] {
        if (QVHistogramView* view = client->owner())
            view->renderCancel(callback);
        else
            delete callback;
    });
}

void QVHistogramView::renderCompletion(QVHistogramCallback* callback)
{
    // Takes ownership, so the callback and its hold on the bitmap end with this function.
    std::unique_ptr<QVHistogramCallback> held(callback);
    if (!held)
        return;
    computeHistogramImage(held->bitmap(), held->size());
    // Cleared before the redraw is requested, so that draw shows the new bars instead of queueing
    // another render.
    _histogramOutOfDate = false;
    setNeedsDisplay();
}

// Leaves the out-of-date flag set and asks for no redraw; the next draw requests the render again.
void QVHistogramView::renderCancel(QVHistogramCallback* callback) { delete callback; }

// Brings each sample type to the 0 to 255 range. A 16-bit sample is divided by 257, so 65535 gives
// 255 and 32768 gives about 127.502, which lands in bin 128. An unsupported layout leaves the bins
// unchanged.
void QVHistogramView::countSamples(const KWBitmap& bitmap, int colorChannel, Bins& bins)
{
    const KWPixelFormat::ChannelOrder order = bitmap.getChannelOrder();
    // Four samples a pixel; half floats have no sample type here.
    if (KWPixelFormat::numChannels(order) != 4 ||
        (KWPixelFormat::isFloat(order) && KWPixelFormat::bitsPerChannel(order) == 16))
        return;
    switch (KWPixelFormat::bitsPerChannel(order)) {
    case 8: countRows<std::uint8_t>(bitmap, colorChannel, bins, [](std::uint8_t s) { return double(s); }); break;
    case 16:
        countRows<std::uint16_t>(bitmap, colorChannel, bins, [](std::uint16_t s) { return s / 257.0; });
        break;
    case 32:
        countRows<float>(bitmap, colorChannel, bins, [](float s) { return double(s * 255.0f); });
        break;
    default: break;
    }
}

// Scales the bars to the fullest bin, growing from the last row. With 100 rows and a maximum of
// 200, a count of 50 gives v = 25 and colours rows 76 to 99. With all bins empty, v is 0 and only
// background is painted, avoiding a division by zero.
void QVHistogramView::drawBars(const Bins& bins, ui::Image& image)
{
    const std::int64_t h = image.pixelHeight();
    const std::uint32_t m = *std::max_element(bins.begin(), bins.end());
    const int columns = std::min(256, image.pixelWidth());
    for (std::int64_t r = 0; r < h; ++r)
        for (int j = 0; j < columns; ++j) {
            // 64-bit: a large render counted three times overflows 32 bits.
            const std::int64_t v = m == 0 ? 0 : static_cast<std::int64_t>(bins[j]) * h / m;
            const ui::Color c = v > h - r ? kBarColor : kBarBackgroundColor;
            image.setPixel(j, static_cast<int>(r), static_cast<std::uint8_t>(std::lround(c.red * 255)),
                           static_cast<std::uint8_t>(std::lround(c.green * 255)),
                           static_cast<std::uint8_t>(std::lround(c.blue * 255)), 255);
        }
}

// Reads the colour channel now, not when the render was queued, so a change made meanwhile is
// respected: the bitmap holds all four channels. A null bitmap paints an empty histogram.
void QVHistogramView::computeHistogramImage(const KWBitmap* bitmap, const ui::Size&)
{
    QVChannelHistogram* channel = histogramChannel();
    if (!channel || _histogramImage.isNull())
        return;
    Bins bins{};
    if (bitmap)
        countSamples(*bitmap, _histogramManager->histogramColorChannel(), bins);
    drawBars(bins, _histogramImage);
    _bins = bins;
}
