#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVOverlay.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QVCompassOverlay;
class QVGLViewer;

class RSDrawableTexture;

namespace rt {
class RunLoopTimer;
}

namespace Rasterine {
class GL;
}

/// What the compass texture was last rendered from.
struct CompassSceneDescriptor {
    float _compassSize = 0;
    float _lineWidth = 0;
    int _activePart = 0;
    float _xRot = 0, _yRot = 0, _zRot = 0;
    bool _cameraAnimDone = false;
    bool _cameraNeutralAnimDone = false;
};

/// The animation timer's target: forwards ticks to the compass until the
/// compass cancels it, so the timer never keeps the compass alive.
class QV_EXPORT CompassTimerHelper {
public:
    explicit CompassTimerHelper(QVCompassOverlay* overlay) : _pOverlay(overlay) {}
    void animate();
    void animateNeutralCamera();
    void cancel() { _pOverlay = nullptr; }

private:
    QVCompassOverlay* _pOverlay = nullptr;
};

/// A small 3D compass in the bottom-left corner of a 3D view: the world's
/// axes as seen through the current camera (X red, the right view; Y green,
/// the top view; Z blue, the front view). Hovered it grows into a cube and
/// six arrows; clicking an arrow picks the matching orthographic view, the
/// cube the perspective (with Command the active) camera; Option turns it to
/// a neutral orientation. Parts: 1 background, 2 +X, 3 +Y, 4 +Z, 5 cube,
/// 6 −X, 7 −Y, 8 −Z.
class QV_EXPORT QVCompassOverlay : public QVOverlay {
public:
    QVCompassOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVCompassOverlay() override;

    int getDrawingOrder() override { return 300; }
    bool is3DOSC() override { return true; }
    bool postRedisplayOnActivePartChange() override { return true; }
    bool isActivePartClosestObjectPicked() override { return true; }
    bool needsRightMouseEvents() override { return true; }
    void updateTip() override {}
    void mouseDragged(const ui::Event&) override {}
    void mouseUp(const ui::Event&) override {}
    void rightMouseDragged(const ui::Event&) override {}
    void rightMouseUp(const ui::Event&) override {}

    void draw() override;
    std::int32_t hitCheck(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;
    bool oscFlagsChanged(const ui::Event& e) override;
    std::string getCursorWithEvent(const ui::Event& e) override;
    void setDisplayOffsetX(double x, double y) override;
    void clearGLContext() override;

    /// Follows the backing scale: texture side 512 s and the outline widths.
    void setupDrawingBuffer(float backingScale);
    /// Whether the texture must be rendered again (and records what it is
    /// rendered from).
    bool renderTexture();
    void setCurrentSceneDescriptor(CompassSceneDescriptor& d);
    /// The camera's rotation angles, negated, in degrees (0 without camera).
    void getCameraRotation(float& x, float& y, float& z) const;
    /// The angles the compass is drawn at (neutral, camera, or the slerp
    /// between them while a neutral turn runs).
    void orientation(float& x, float& y, float& z);
    /// One tick of the grow/shrink and of the neutral animation.
    void animate();
    void animateNeutralCamera();
    /// Starts the animations a render-mode draw starts (hover changes,
    /// neutral turns); none while the viewer plays.
    void startAnimationsForDraw();

    /// The part whose arrow points at the viewer (hidden while hovered), by
    /// camera type; 0 for none.
    static int hiddenPartForCameraType(std::uint32_t cameraType);
    /// The view a part picks ("Right Camera Name" …) and its title offset.
    static const char* titleKeyOfPart(int part, float* offsetAdjust = nullptr);
    /// Arrow distance d and pyramid size p now (and the ratio r).
    void arrowGeometry(float& d, float& p, float& r);
    bool hovered() const { return _activePart >= 1 && _activePart <= 8; }

    // Tests and the benchmark look at these.
    int textureSize() const { return _textureSize; }
    float lineWidth() const { return _lineWidth; }
    float lineWidth2() const { return _lineWidth2; }
    int animFrameCounter() const { return _cameraAnimFrameCounter; }
    bool animDone() const { return _cameraAnimDone; }
    bool animGrowing() const { return _cameraAnimFW; }
    bool neutralPosition() const { return _cameraNeutralPosition; }
    bool neutralPositionAnim() const { return _cameraNeutralPositionAnim; }
    bool neutralAnimDone() const { return _cameraNeutralAnimDone; }
    bool timerRuns() const { return _timer != nullptr; }
    int renders() const { return _renders; }
    int directDraws() const { return _directDraws; }
    /// Draws straight into the view instead of through the offscreen
    /// texture, as when no offscreen buffer can be made (tests compare the
    /// two).
    void setDirectDrawing(bool direct) { _directDrawing = direct; }
    /// The hovered part's title, its texture and place; nothing for parts
    /// without one.
    void drawTitleWithText(const std::string& text, float offsetAdjust);
    /// Microseconds since the epoch; tests set a fake clock.
    void setClock(std::function<std::int64_t()> clock) { _clock = std::move(clock); }
    /// The neutral orientation, degrees.
    static constexpr float kNeutralX = 44.7191f, kNeutralY = -35.3963f, kNeutralZ = -29.8376f;

private:
    struct Buffers;
    /// Makes (or keeps) the offscreen target for the texture size in the
    /// current context; whether it is complete.
    bool prepareBuffers(Rasterine::GL& gl);
    QVGLViewer* viewer() const;
    void startTimer(bool neutral);
    void stopTimer();
    void drawCompass(bool selecting);
    void drawTitle();

    double _compassSize = 0;
    float _lineWidth = 0;
    float _lineWidth2 = 0;
    std::shared_ptr<rt::RunLoopTimer> _timer;
    int _lastActivePart = 0;
    int _cameraAnimFrameCounter = 0;
    bool _cameraAnimDone = true;
    bool _cameraAnimFW = true;
    float _cameraAnimRatio = 1;
    std::unique_ptr<CompassTimerHelper> _timerHelper;
    int _cameraNeutralAnimFrameCounter = 0;
    bool _cameraNeutralAnimDone = true;
    float _cameraNeutralAnimRatio = 1;
    bool _cameraNeutralPosition = false;
    bool _cameraNeutralPositionAnim = false;
    CompassSceneDescriptor _lastSceneDescriptor;
    std::int64_t _lastTimeRenderTextureCalled = 0;
    int _textureSize = 0;
    int _xOffset = 0;
    int _yOffset = 0;
    float _lastBackingScale = 0;
    std::unique_ptr<RSDrawableTexture> _cameraNameTexture;
    std::string _titleDrawn;
    float _titleScale = 0;
    std::unique_ptr<Buffers> _buffers;
    bool _textureFilled = false;
    bool _directDrawing = false;
    std::function<std::int64_t()> _clock;
    int _renders = 0;
    int _directDraws = 0;
    /// The compass's tool tip in the viewer, registered again when its
    /// square moves (0: none); the square it was registered for.
    std::uint64_t _toolTip = 0;
    double _toolTipKey[4] = {0, 0, 0, 0};

public:
    std::uint64_t toolTipTag() const { return _toolTip; }
};
