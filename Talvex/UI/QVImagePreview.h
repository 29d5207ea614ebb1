#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWMutex.h>
#include <kernwell/KWPtr.h>
#include <widgetry/WGImageView.h>

#include <cstddef>
#include <functional>
#include <memory>

class KWImage;
class QVImagePreview;
class QVImagePreviewClient;
class QVNBBuilderJob;
class QVNBRenderNode;
class QVPreviewPlayButtonView;
class QVRenderManager;
class QVRenderNode;
struct CMTime;
struct QVRenderResult;

/// Told when a well has put a newly rendered picture in place.
class QV_EXPORT QVImagePreviewRenderDelegate {
public:
    virtual ~QVImagePreviewRenderDelegate();
    virtual void renderComplete(QVImagePreview* preview) = 0;
};

/// One render of a well on its way from the render thread to the main
/// thread: the well that asked (kept alive while the render runs), the
/// pixel aspect of the rendered node and, once rendered, the image.
class QV_EXPORT QVImagePreviewCompletion {
public:
    QVImagePreviewCompletion();
    ~QVImagePreviewCompletion();
    QVImagePreviewCompletion(const QVImagePreviewCompletion&) = delete;
    QVImagePreviewCompletion& operator=(const QVImagePreviewCompletion&) = delete;

    const std::shared_ptr<QVImagePreview>& imagePreview() const { return _imagePreview; }
    /// Holds the new well and lets the old one go.
    void setImagePreview(std::shared_ptr<QVImagePreview> preview);
    /// 1 until set.
    double pixelAspect() const { return _pixelAspect; }
    void setPixelAspect(double aspect) { _pixelAspect = aspect; }
    /// A copy of the shared pointer.
    std::shared_ptr<KWImage> image() const { return _image; }
    void setImage(std::shared_ptr<KWImage> image);
    /// The node the render was asked for: a result for a node the well no
    /// longer shows is dropped.
    QVRenderNode* renderNode() const { return _renderNode; }
    void setRenderNode(QVRenderNode* node) { _renderNode = node; }

private:
    std::shared_ptr<QVImagePreview> _imagePreview;
    double _pixelAspect = 1.0;
    std::shared_ptr<KWImage> _image;
    QVRenderNode* _renderNode = nullptr;
};

/// The image well of the inspector and of the panels that show a picture of
/// one object: it renders a render node (a scene node or a whole scene) at
/// one time to fit the well, on the render queue, without blocking the
/// interface, and shows the picture once it is back.
///
/// The render thread only fills the render's completion and posts it to the
/// main loop; `display`, drawing and `imagePreviewRenderReady` run on the
/// main thread. `image` and `setImage` hold the well's lock and may be
/// called from any thread. Wells made with std::make_shared are kept alive
/// by their renders in flight; a well destroyed with renders in flight
/// drops their results.
class QV_EXPORT QVImagePreview : public WGImageView, public std::enable_shared_from_this<QVImagePreview> {
public:
    enum class FrameStyle { none, photo, grayBezel, groove, button };
    enum class Scaling { proportionallyDown, axesIndependently, none, proportionallyUpOrDown };
    /// Where the jobs go: 0 when accepted (the render queue by default).
    using EnqueueFunction = std::function<int(QVNBBuilderJob&)>;

    /// Frame style none, background drawn, not selected.
    explicit QVImagePreview(const ui::Rect& frame = ui::Rect());
    ~QVImagePreview() override;

    // ---- picture (any thread) ----
    ui::Image image() const;
    /// The picture's size in points (the image's own size unless set).
    ui::Size imageSize() const;
    void setImage(const ui::Image& image);
    /// The picture drawn at `size` points.
    void setImage(const ui::Image& image, const ui::Size& size);

    // ---- appearance ----
    FrameStyle imageFrameStyle() const { return _frameStyle; }
    void setImageFrameStyle(FrameStyle style);
    Scaling imageScaling() const { return _scaling; }
    void setImageScaling(Scaling scaling) { _scaling = scaling; }
    bool shouldDrawBackground() const { return _shouldDrawBackground; }
    void setShouldDrawBackground(bool on);
    bool isSelected() const { return _selected; }
    void setSelected(bool on);
    /// The named image of the core bundle drawn instead of the standard
    /// well frame (empty: the standard frame).
    void setCustomFrameImage(const std::string& name);
    const ui::Image& customFrameImage() const { return _customFrameImage; }
    /// 7 for the grey bezel, 2 for the other frame styles, 0 for none.
    double getInset() const;

    // ---- rendering ----
    /// A scene node's scene's render manager, a scene's own, else null.
    virtual QVRenderManager* renderManagerForNode(QVRenderNode* node);
    /// At the scene's current time for a scene node in a scene, else at 0.
    void display(QVRenderNode* node);
    /// Starts a render of the node at the time; null clears the well.
    void display(QVRenderNode* node, const CMTime* time);
    QVRenderNode* renderNode() const { return _renderNode; }
    /// Called after the well's size changed (its owner renders it anew).
    void setSizeChangedHandler(std::function<void()> handler) { _sizeChanged = std::move(handler); }
    void frameDidChange(const ui::Rect& old) override;
    void setRenderDelegate(QVImagePreviewRenderDelegate* delegate) { _renderDelegate = delegate; }
    QVImagePreviewRenderDelegate* renderDelegate() const { return _renderDelegate; }
    /// Puts a finished picture in place, unless the well was cleared
    /// meanwhile, and tells the render delegate.
    void callRenderDelegate(const ui::Image& picture, const ui::Size& size);
    /// The main thread's half of a finished render (wells that show part of
    /// the picture answer differently).
    virtual void imagePreviewRenderReady(QVImagePreviewCompletion& completion);
    /// The completion's rendered bitmap as an interface image (8-bit
    /// straight alpha in sRGB); null without one.
    static ui::Image renderedPicture(const QVImagePreviewCompletion& completion);

    // ---- render client (render-queue threads) ----
    /// Takes the completion from the result's user data, stores the image
    /// in it and posts it to the main loop.
    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result);
    /// Lets the completion go (on the main loop); the picture stays.
    void renderNodeCancelled(const CMTime* time, void* userData);

    // ---- play button ----
    QVPreviewPlayButtonView* playButtonView() const { return _playButtonView; }
    /// The play button laid over the well (not retained): clicks on the
    /// well go to it.
    template <class PlayButton>
    void setPlayButtonView(PlayButton* view)
    {
        attachPlayButtonView(view, view);
    }
    void setPlayButtonView(std::nullptr_t) { attachPlayButtonView(nullptr, nullptr); }
    void mouseDown(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

    /// Sends this well's jobs elsewhere (tests hold them and answer them in
    /// an order of their own); an empty function restores the render queue.
    void setEnqueueFunction(EnqueueFunction enqueue) { _enqueue = std::move(enqueue); }

private:
    void attachPlayButtonView(QVPreviewPlayButtonView* view, ui::Responder* events);

    QVRenderNode* _renderNode = nullptr;
    mutable KWRecursiveMutex _lock;
    ui::Image _picture;
    ui::Size _pictureSize;
    QVImagePreviewRenderDelegate* _renderDelegate = nullptr;
    bool _shouldDrawBackground = true;
    bool _selected = false;
    ui::Image _customFrameImage;
    QVPreviewPlayButtonView* _playButtonView = nullptr;
    ui::Responder* _playButtonEvents = nullptr;
    FrameStyle _frameStyle = FrameStyle::none;
    Scaling _scaling = Scaling::proportionallyDown;
    KWPtr<QVImagePreviewClient> _client;
    EnqueueFunction _enqueue;
    std::function<void()> _sizeChanged;
};
