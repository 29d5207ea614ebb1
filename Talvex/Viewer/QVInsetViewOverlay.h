#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/Viewer/QVOverlay.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class HKMultiResMultiPartTexture;
class RSDrawableTexture;

class KWImage;
class QVGLViewer;
class QVInsetViewRenderClient;
class QVNBBuilderJob;
class QVNBRenderNode;
class QVScene;

/// A picture-in-picture preview in the bottom-right corner of a 3D view:
/// the scene through the camera being edited, else the scene's active
/// camera, else (the view already looking through the active camera) a
/// perspective overview of every object. Rendered by the render engine on
/// its own whenever the document changes (never while the main canvas
/// plays); at most one preview is rendered at a time: a change while one
/// renders marks the preview stale and one more render follows.
class QV_EXPORT QVInsetViewOverlay : public QVOverlay {
public:
    QVInsetViewOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVInsetViewOverlay() override;

    int getDrawingOrder() override { return 300; }
    bool is3DOSC() override { return true; }
    std::string getCursorWithEvent(const ui::Event&) override { return {}; }
    void updateTip() override {}
    void willBeRemoved() override;

    /// The preview size for a view size (truncated), and its fit scale.
    struct Size {
        double width = 0, height = 0;
    };
    /// The pure rule: the view size times the inset-size preference (0.05
    /// to 1), each at least 64 s; fitted to the scene's frame for a scene
    /// camera (scale k; a scene without width or height keeps the unfitted
    /// size and scale 1).
    static Size previewSize(Size view, double backingScale, double insetSize, bool fitToScene, double sceneWidth,
                            double sceneHeight, float* scale);
    Size getPreviewSizeForViewSize(Size view, QVScene* scene, float* scale);

    /// The camera the preview shows: T the edited camera (0 none), A the
    /// scene's active camera, V the camera looked through (the active one
    /// for type 0, an object's identifier for 10000 and above, else 0).
    enum class Choice { keepLastImage, sceneCamera, overview, sceneFrame };
    struct Target {
        Choice choice = Choice::sceneFrame;
        std::uint32_t camera = 0;
    };
    static Target chooseTarget(std::uint32_t edited, std::uint32_t active, std::uint32_t looking);
    /// V of a camera type.
    static std::uint32_t lookingCamera(std::uint32_t cameraType, std::uint32_t active);

    void draw() override;
    /// Asks for a preview render (or marks the one rendering stale).
    void renderFrame();
    void notify(std::uint32_t flags);

    /// Render results (render threads) and cancellations.
    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result);
    void renderNodeCancelled(const CMTime* time, void* userData);
    /// Back on the main thread after a result or a cancellation.
    void renderReported();

    /// Where jobs go (tests keep them); the render queue by default.
    using EnqueueFunction = std::function<int(QVNBBuilderJob& job)>;
    void setEnqueueFunction(EnqueueFunction f) { _enqueue = std::move(f); }
    bool renderInFlight() const { return _inFlight; }
    bool previewStale() const { return _stale; }
    int rendersRequested() const { return _requested; }
    const std::string& cameraLabel() const { return _cameraName; }
    bool isSceneCamera() const { return _isSceneCamera; }
    Target lastTarget() const { return _lastTarget; }
    bool hasImage() const;
    /// The rectangle of the last draw (view pixels).
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
    };
    Rect lastRect() const { return _lastRect; }

private:
    QVGLViewer* viewer() const;

    std::shared_ptr<KWImage> _image;
    mutable std::mutex _imageLock;
    std::string _cameraName;
    bool _isSceneCamera = false;
    QVInsetViewRenderClient* _clientImpl = nullptr;
    KWPtr<QVRenderClient> _client;
    EnqueueFunction _enqueue;
    bool _inFlight = false;
    bool _stale = false;
    int _requested = 0;
    Target _lastTarget;
    Rect _lastRect;
    /// The label of the camera the preview shows, remade when the label or
    /// the backing scale changes.
    std::unique_ptr<RSDrawableTexture> _cameraNameTexture;
    std::string _labelDrawn;
    double _labelScale = 0;
    /// The frame round the preview, in nine parts ("M_Canvas_InsetViewBorder").
    std::shared_ptr<HKMultiResMultiPartTexture> _border;

public:
    const HKMultiResMultiPartTexture* border() const { return _border.get(); }
};
