#pragma once

#include <Talvex/UI/QVTimelineViewMulti.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWPtr.h>
#include <ui/Image.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

class KWImage;
class QVElement;
class QVNBBuilderJob;
class QVTimelineImageClient;

/// The key of a timeline picture: the object and the picture's time
/// relative to the object (the scene time less the time offset of the
/// object's root channel). Ordered by object, then by time, so all the
/// pictures of one object lie together in time order.
struct QV_EXPORT QVTimelineImageTag {
    std::uint32_t elementID = 0;
    CMTime time = kCMTimeZero;
    bool operator<(const QVTimelineImageTag& other) const
    {
        if (elementID != other.elementID)
            return elementID < other.elementID;
        return CMTimeCompare(time, other.time) < 0;
    }
    bool operator==(const QVTimelineImageTag& other) const
    {
        return elementID == other.elementID && CMTimeCompare(time, other.time) == 0;
    }
};

/// A rendered picture with the size it is shown at (the pixel aspect ratio
/// applied to its width).
struct QV_EXPORT QVTimelinePicture {
    ui::Image image;
    ui::Size size;
};

/// One entry of the thumbnail cache.
struct QV_EXPORT QVTimelineImage {
    /// The object's time-independent hash when the shown picture was asked for.
    KWHash128 hash;
    /// The picture; null until the first render arrives.
    std::shared_ptr<const QVTimelinePicture> image;
    /// The picture may be out of date.
    bool stale = true;
    /// A render for this entry is on its way.
    bool pending = false;
    /// Looked up since the last sweep.
    bool used = true;
};

/// One thumbnail render, from the view to the render queue and back. The
/// record holds the view's render client, so an answer that comes back
/// after the view went finds it detached and is only released.
class QV_EXPORT QVTimelineImageCompletion {
public:
    QVTimelineImageCompletion();
    ~QVTimelineImageCompletion();

    const KWPtr<QVTimelineImageClient>& timelineView() const { return _timelineView; }
    void setTimelineView(const KWPtr<QVTimelineImageClient>& client) { _timelineView = client; }
    std::uint32_t elementID() const { return _elementID; }
    void setElementID(std::uint32_t id) { _elementID = id; }
    const std::shared_ptr<KWImage>& image() const { return _image; }
    void setImage(const std::shared_ptr<KWImage>& image) { _image = image; }
    const KWHash128& imageHash() const { return _imageHash; }
    void setImageHash(const KWHash128& hash) { _imageHash = hash; }
    const CMTime& nodeRelativeTime() const { return _nodeRelativeTime; }
    void setNodeRelativeTime(const CMTime& time) { _nodeRelativeTime = time; }
    double pixelAspectRatio() const { return _pixelAspectRatio; }
    void setPixelAspectRatio(double ratio) { _pixelAspectRatio = ratio; }

private:
    KWPtr<QVTimelineImageClient> _timelineView;
    std::uint32_t _elementID = 0;
    std::shared_ptr<KWImage> _image;
    KWHash128 _imageHash;
    CMTime _nodeRelativeTime = kCMTimeZero;
    double _pixelAspectRatio = 1.0;
};

/// The image timeline: the multi-track view whose bars of visual objects
/// show small pictures of them, one at the start of a bar or a filmstrip
/// along it, as the layer list's thumbnail setting says.
///
/// The pictures are rendered in the background, one render job per picture
/// at most one per object at a time, and kept in a cache keyed by object
/// and time. Drawing never waits: a lookup answers the nearest picture the
/// cache has and asks for the missing one; a finished render redraws the
/// bars of its object. Entries not looked up during a whole sweep period
/// (300 seconds) are dropped.
///
/// Renders finish on render-queue threads; the cache, the in-flight set
/// and the flags change only on the main thread.
class QV_EXPORT QVTimelineViewImage : public QVTimelineViewMulti {
public:
    static constexpr double kSweepInterval = 300.0;
    using Cache = std::map<QVTimelineImageTag, QVTimelineImage>;
    using EnqueueFunction = std::function<int(QVNBBuilderJob&)>;

    explicit QVTimelineViewImage(const ui::Rect& frame = ui::Rect());
    ~QVTimelineViewImage() override;

    /// The picture to show for the object at a scene time, or null; asks for
    /// a render when the cache has no fresh one (see the source's table).
    std::shared_ptr<const QVTimelinePicture> imageFor(QVElement* element, const CMTime& time, ui::View* view);
    /// Builds and enqueues one render; false when nothing was submitted.
    virtual bool submitRenderFor(QVElement* element, const CMTime& time, ui::View* view);
    /// Both mark every entry stale.
    void updatePreviews() override;
    void verticalZoomChanged() override;
    std::shared_ptr<QVTimelineRow> allocRow(unsigned row) override;
    /// Drops every picture and entry.
    void clearImages();
    /// The ageing: entries used or pending survive with `used` cleared; the
    /// others leave the cache.
    void sweepImages();
    void stopTimers() override;
    bool sweepTimerRunning() const { return static_cast<bool>(_sweepTimer); }
    /// A finished or cancelled render, on the main thread.
    void imageReady(QVTimelineImageCompletion& completion);

    const Cache& images() const { return _images; }
    const std::set<std::uint32_t>& processing() const { return _processing; }

    /// The size a picture is rendered at for bounds w × h and a longest side
    /// S: the width, the height and the render resolution. Bounds of zero or
    /// negative width or height give nothing.
    struct RenderSize {
        int width = 0;
        int height = 0;
        double scale = 0;
    };
    static std::optional<RenderSize> thumbnailRenderSize(double w, double h, double S);

    /// Stands in for the render queue (tests); unset, jobs go to the queue.
    void setEnqueueFunction(EnqueueFunction enqueue) { _enqueue = std::move(enqueue); }
    /// Called after every render that came back was taken (with its object).
    void setImageReadyHook(std::function<void(std::uint32_t)> hook) { _imageReadyHook = std::move(hook); }
    /// The render client the jobs report to.
    const KWPtr<QVTimelineImageClient>& renderClient() const { return _client; }

protected:
    /// Whether the document plays back (no renders are asked for then).
    virtual bool isPlayingBack() const;
    /// The object's time-independent hash now.
    virtual KWHash128 staticHashOf(QVElement* element) const;

private:
    void startSweepTimer();

    Cache _images;
    std::set<std::uint32_t> _processing;
    std::shared_ptr<rt::RunLoopTimer> _sweepTimer;
    KWPtr<QVTimelineImageClient> _client;
    EnqueueFunction _enqueue;
    std::function<void(std::uint32_t)> _imageReadyHook;
};
