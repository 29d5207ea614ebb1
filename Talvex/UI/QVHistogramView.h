#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWRect.h>
#include <ui/Color.h>
#include <ui/Image.h>
#include <ui/View.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class KWBitmap;
class QVChannelHistogram;
class QVHistogramClient;
class QVHistogramView;
class QVNBBuilderJob;
class QVNBRenderNode;
struct CMTime;
struct QVRenderResult;

/// Supplies a histogram view with the histogram channel it shows and the
/// colour channel chosen for it (1 red, 2 green, 3 blue, 4 alpha; any
/// other value counts red, green and blue together).
class QV_EXPORT QVHistogramManager {
public:
    virtual ~QVHistogramManager();
    virtual QVChannelHistogram* histogramChannel() = 0;
    virtual int histogramColorChannel() = 0;
};

/// One histogram render on its way from the render thread to the main
/// thread: the size asked for and, once rendered, the bitmap.
class QV_EXPORT QVHistogramCallback {
public:
    QVHistogramCallback();
    ~QVHistogramCallback();
    QVHistogramCallback(const QVHistogramCallback&) = delete;
    QVHistogramCallback& operator=(const QVHistogramCallback&) = delete;

    /// Keeps a copy of the shared pointer.
    void setBitmap(const std::shared_ptr<KWBitmap>& bitmap);
    KWBitmap* bitmap() const { return _bitmap ? _bitmap->get() : nullptr; }
    void setSize(const ui::Size& size) { _size = size; }
    ui::Size size() const { return _size; }
    void setWidth(int width) { _width = width; }
    int width() const { return _width; }
    void setHeight(int height) { _height = height; }
    int height() const { return _height; }

private:
    std::unique_ptr<std::shared_ptr<KWBitmap>> _bitmap;
    ui::Size _size;
    int _width = 0;
    int _height = 0;
};

/// The tonal histogram behind the levels controls of a filter: it renders
/// the object the filter is applied to (at most 4096 pixels on the long
/// side, 8 bits), counts the samples of the chosen colour channel into 256
/// bins and draws them as bars, with the black-in and white-in points
/// marked. The render thread only fills the render's callback; counting
/// and drawing run on the main thread.
class QV_EXPORT QVHistogramView : public ui::View {
public:
    using Bins = std::array<std::uint32_t, 256>;
    using EnqueueFunction = std::function<int(QVNBBuilderJob&)>;

    /// The longest side a histogram render may have.
    static constexpr double kMaxRenderSide = 4096.0;
    static constexpr ui::Color kBarColor = ui::Color::bytes(25, 29, 38);
    static constexpr ui::Color kBarBackgroundColor = ui::Color::bytes(181, 187, 200);
    /// The black-in and white-in lines: yellow at half alpha.
    static constexpr ui::Color kInOutColor = ui::Color::rgb(1, 1, 0, 0.5);

    explicit QVHistogramView(const ui::Rect& frame = ui::Rect());
    ~QVHistogramView() override;

    bool isOpaque() const override { return false; }
    void setHistogramManager(std::shared_ptr<QVHistogramManager> manager) { _histogramManager = std::move(manager); }
    QVChannelHistogram* histogramChannel() const;

    /// Marks the image out of date when forced or when the filter's input
    /// changed, then asks for display.
    void update(bool force);
    void setHistogramOutOfDate(bool outOfDate) { _histogramOutOfDate = outOfDate; }
    bool isHistogramOutOfDate() const { return _histogramOutOfDate; }
    const ui::Image& histogramImage() const { return _histogramImage; }
    /// The bins the bars were last drawn from.
    const Bins& lastBins() const { return _bins; }

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void drawHistogram(ui::Painter& painter, const ui::Rect& rect);
    /// Starts a render for an area of the size unless the image is current.
    void updateImage(const ui::Size& size);
    /// A new, empty image 256 pixels wide and as high as the area.
    void allocateImage(const ui::Size& size);
    /// Counts the bitmap and draws the bars into the image.
    void computeHistogramImage(const KWBitmap* bitmap, const ui::Size& size);

    // ---- render client ----
    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result);
    void renderNodeCancelled(const CMTime* time, void* userData);
    /// The main thread's halves: each releases the callback.
    void renderCompletion(QVHistogramCallback* callback);
    void renderCancel(QVHistogramCallback* callback);

    // ---- the computation's steps ----
    /// The render of a node with these bounds: the size in pixels and the
    /// scale that keeps the long side within 4096 (a scaled side below 1
    /// becomes 1).
    struct RenderSize {
        KWRect<double> bounds;
        double scale = 1.0;
    };
    static RenderSize renderSizeFor(const KWRect<double>& bounds);
    /// Adds the samples of the colour channel (channel 0 and any value but
    /// 1-4 count red, green and blue) to the bins. Bytes as they are,
    /// 16-bit words ÷ 257, floats × 255; a sample outside 0-255 is dropped.
    static void countSamples(const KWBitmap& bitmap, int colorChannel, Bins& bins);
    /// The bars of the bins in the image (of any height): each rises from
    /// the bottom row in proportion to the largest bin; an image of bins
    /// that are all empty shows the background only.
    static void drawBars(const Bins& bins, ui::Image& image);

    /// Sends this view's jobs elsewhere (tests); empty: the render queue.
    void setEnqueueFunction(EnqueueFunction enqueue) { _enqueue = std::move(enqueue); }

private:
    ui::Image _histogramImage;
    bool _histogramOutOfDate = true;
    Bins _bins{};
    std::unique_ptr<KWHash128> _imageHash;
    std::shared_ptr<QVHistogramManager> _histogramManager;
    KWPtr<QVHistogramClient> _client;
    EnqueueFunction _enqueue;
};
