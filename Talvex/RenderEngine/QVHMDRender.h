#pragma once

#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/TalvexExport.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWHMDRender.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWQuat.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRef.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QVRenderParams;
class QVScene;
class QVViewPainterViewer;
class QVViewerState;
class RSTexture;

/// The headset output of a 360-degree project: each headset frame projects
/// the viewer's last equirectangular frame to both eyes' views at the
/// headset's orientation and hands the two images to the headset machinery
/// (`KWHMDRender`). One shared instance per process.
///
/// The headset's frame thread calls `getFrame` (and the viewer's headset
/// render `customizeRenderParams`); everything else runs on the main
/// thread. The scene and the reset request are exchanged atomically, the
/// equirectangular frame under a lock. The rendered images rotate through
/// three pairs, so the pair handed over is not overwritten by the next two
/// frames. Our headsets hand back bitmaps where a platform would hand back
/// surfaces.
class QV_EXPORT QVHMDRender : public KWHMDRender, public QVRenderClient {
public:
    /// The shared instance, made on first use.
    static QVHMDRender* instance();
    /// The shared instance, or null when none was made.
    static QVHMDRender* sharedInstance();
    /// Ends the shared instance (its headset threads stopped).
    static void releaseInstance();
    /// Whether frames go to a headset.
    static bool isRenderingToHMD();
    /// Sends the scene to the headset: NO without a shared instance; with
    /// the headset up only the scene changes; otherwise the output is
    /// switched on first.
    static bool enableHMDWithScene(QVScene* scene);
    static void resetSceneOfInstance();
    /// The modal alert of a failed check (failure numbers 1 to 6).
    static void displayFailedCheckAlert(int failure);

    QVHMDRender();
    ~QVHMDRender() override;

    void setViewer(QVViewPainterViewer* viewer) { _viewer = viewer; }
    /// The viewer the headset follows (the canvas's active view).
    QVViewPainterViewer* getViewer() const { return _viewer; }
    void setViewerState(const QVViewerState* state) { _viewState = state; }
    std::optional<std::int32_t> canvasVirtualScreen() const override { return _canvasVirtualScreen; }
    void setCanvasVirtualScreen(int screen) { _canvasVirtualScreen = screen; }
    std::optional<std::int32_t> currentVirtualScreen() const override { return _hmdVirtualScreen; }
    std::optional<KWColorSpaceHandle> getHMDColorSpaceGamma() const override
    {
        return KWHMDRender::getHMDColorSpaceGamma();
    }
    void setScene(QVScene* scene) { _scene.store(scene); }
    void resetScene() { _scene.store(nullptr); }

    void initialize();
    bool isInitialized() const { return _initialized; }
    bool initializedForHMDSession() const { return _initializedForHMDSession; }
    void setInitializedForHMDSession(bool on) { _initializedForHMDSession = on; }
    void shutdownHMD() override;
    void postInit(bool) {}

    /// The next frame takes the head's sideways turn as forward.
    void resetHMDRotation() { _resetHMDRotation.store(true); }
    KWQuat<double> getDefaultRotation() const;
    KWQuat<double> getCurrentRotation() const { return currentRotation(); }

    /// Sets the headset's virtual screen to the first screen the machinery
    /// reports on the headset's GPU device; without a match it is kept.
    /// Called when the headset comes up.
    void findHMDVirtualScreen() override;
    /// Switches the output on (after the checks) or off. The rendering
    /// flag is left set only when the headset threads started.
    bool setRenderingToHMD(bool on);
    /// A headset render's parameters: the headset's size with the frame's
    /// centre at its centre, and the viewer window's colour space.
    void customizeRenderParams(QVRenderParams& params) const;
    /// Renders both eyes; the pair of images, or null until a pair exists.
    const void* getFrame(const KWHMDFrameMatrices& matrices, void* statistics) override;

    /// The equirectangular frame rendered for the headset.
    void setEquirectTexture(std::shared_ptr<RSTexture> texture);
    std::shared_ptr<RSTexture> equirectTexture() const;
    /// The images of entry 0 … 5 (three pairs, left then right).
    NBRef<NBBitmap> renderedTexture(int index) const { return _renderedTexes[static_cast<std::size_t>(index)]; }
    int renderOffset() const { return _renderOffset; }

    // Render client: the viewer's headset frame arrives here.
    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result) override;
    void renderNodeCancelled(const CMTime* time, void* userData) override;

private:
    QVViewPainterViewer* _viewer = nullptr;
    const QVViewerState* _viewState = nullptr;
    int _canvasVirtualScreen = 0;
    VxRenderingTechnology _renderingTech;
    KWQuat<double> _defaultRotation;
    std::atomic<bool> _resetHMDRotation{false};
    std::atomic<QVScene*> _scene{nullptr};
    mutable std::mutex _equirectLock;
    std::shared_ptr<RSTexture> _equirectForHMD;
    mutable std::mutex _rotationLock;
    std::array<NBRef<NBBitmap>, 6> _renderedTexes;
    int _renderOffset = 0;
    std::array<NBRef<NBBitmap>, 2> _renderedIOSurfaces;
    bool _initialized = false;
    bool _initializedForHMDSession = false;
    // What the last frame with a scene found, for frames without one.
    KWColorGamutValue _viewGamut{};
    KWColorSpaceHandle _workingSpace;
};
