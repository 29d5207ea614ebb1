#include <Talvex/Viewer/QVCompassOverlay.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/QVCameraOptionsOverlay.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGridOverlay.h>

#include <Vantrix/VxCamera.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/MainLoop.h>
#include <ui/Event.h>
#include <ui/Menu.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace {

constexpr double kCompassoverlayDegrees = 57.29577951308232;

std::int64_t compassoverlayNowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct compassoverlayVec3 {
    double x = 0, y = 0, z = 0;
};

/// p compassoverlayRotated by z about Z, y about Y, x about X in that order of the
/// modelview (Rz·Ry·Rx·p), angles in degrees.
compassoverlayVec3 compassoverlayRotated(compassoverlayVec3 p, float xDeg, float yDeg, float zDeg)
{
    const double ax = xDeg / kCompassoverlayDegrees, ay = yDeg / kCompassoverlayDegrees, az = zDeg / kCompassoverlayDegrees;
    compassoverlayVec3 a{p.x, p.y * std::cos(ax) - p.z * std::sin(ax), p.y * std::sin(ax) + p.z * std::cos(ax)};
    compassoverlayVec3 b{a.x * std::cos(ay) + a.z * std::sin(ay), a.y, -a.x * std::sin(ay) + a.z * std::cos(ay)};
    return {b.x * std::cos(az) - b.y * std::sin(az), b.x * std::sin(az) + b.y * std::cos(az), b.z};
}

/// The axis direction of each arrow part (2..8; 5 is the cube).
compassoverlayVec3 compassoverlayDirectionOfPart(int part)
{
    switch (part) {
    case 2: return {1, 0, 0};
    case 3: return {0, 1, 0};
    case 4: return {0, 0, 1};
    case 6: return {-1, 0, 0};
    case 7: return {0, -1, 0};
    case 8: return {0, 0, -1};
    default: return {};
    }
}

std::array<float, 3> compassoverlayColorOfPart(int part)
{
    switch (part) {
    case 2: return {0.86f, 0.24f, 0.24f};
    case 3: return {0.35f, 0.78f, 0.3f};
    case 4: return {0.3f, 0.5f, 0.95f};
    default: return {0.58f, 0.6f, 0.66f};
    }
}

} // namespace

void CompassTimerHelper::animate()
{
    if (_pOverlay)
        _pOverlay->animate();
}

void CompassTimerHelper::animateNeutralCamera()
{
    if (_pOverlay)
        _pOverlay->animateNeutralCamera();
}

QVCompassOverlay::QVCompassOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                   QVChannelBase* channel)
    : QVOverlay(host, view, object, channel), _timerHelper(std::make_unique<CompassTimerHelper>(this)),
      _clock(compassoverlayNowMicroseconds)
{
    _drawInFilmSpace = false;
    _lastTimeRenderTextureCalled = _clock();
}

QVCompassOverlay::~QVCompassOverlay()
{
    _timerHelper->cancel();
    stopTimer();
}

QVGLViewer* QVCompassOverlay::viewer() const { return QVOverlaySupport::viewerOf(_viewDelegate); }

void QVCompassOverlay::setDisplayOffsetX(double x, double y)
{
    _xOffset = static_cast<int>(x);
    _yOffset = static_cast<int>(y);
}

void QVCompassOverlay::setupDrawingBuffer(float s)
{
    if (s == _lastBackingScale)
        return;
    _lastBackingScale = s;
    _textureSize = static_cast<int>(512 * s);
    if (_textureSize >= 1024) {
        _lineWidth = 6 * s;
        _lineWidth2 = 5 * s;
    } else if (_textureSize >= 512) {
        _lineWidth = 4 * s;
        _lineWidth2 = 4 * s;
    } else {
        _lineWidth = 2 * s;
        _lineWidth2 = 2 * s;
    }
}

int QVCompassOverlay::hiddenPartForCameraType(std::uint32_t cameraType)
{
    switch (cameraType) {
    case 2: return 6;
    case 3: return 2;
    case 4: return 3;
    case 5: return 7;
    case 6: return 4;
    case 7: return 8;
    default: return 0;
    }
}

const char* QVCompassOverlay::titleKeyOfPart(int part, float* offsetAdjust)
{
    float adjust = 0;
    const char* key = nullptr;
    switch (part) {
    case 2: key = "Right Camera Name"; break;
    case 3: key = "Top Camera Name"; adjust = -1; break;
    case 4: key = "Front Camera Name"; break;
    case 5: key = "Perspective Camera Name"; break;
    case 6: key = "Left Camera Name"; break;
    case 7: key = "Bottom Camera Name"; adjust = -1; break;
    case 8: key = "Back Camera Name"; adjust = -1; break;
    default: break;
    }
    if (offsetAdjust)
        *offsetAdjust = adjust;
    return key;
}

void QVCompassOverlay::getCameraRotation(float& x, float& y, float& z) const
{
    x = y = z = 0;
    const QVGLViewer* v = viewer();
    const KWPtr<VxCamera> camera = v ? v->QVGLViewerBase::getCamera() : KWPtr<VxCamera>();
    if (!camera)
        return;
    KWMatrix44Parameters<double> params;
    params.rotationOrder = kRotationOrderZYX;
    const bool ok = camera->localToWorldMatrix().getTransformation(params);
    _kwCheckGetTransformation(ok, __FILE__, __LINE__);
    if (!ok)
        return;
    x = static_cast<float>(-params.rotationX * kCompassoverlayDegrees);
    y = static_cast<float>(-params.rotationY * kCompassoverlayDegrees);
    z = static_cast<float>(-params.rotationZ * kCompassoverlayDegrees);
}

void QVCompassOverlay::orientation(float& x, float& y, float& z)
{
    const bool turning = _cameraNeutralPositionAnim && !(_cameraAnimDone && _cameraNeutralAnimDone);
    if (!turning) {
        if (_cameraNeutralPosition) {
            x = kNeutralX;
            y = kNeutralY;
            z = kNeutralZ;
        } else {
            getCameraRotation(x, y, z);
        }
        return;
    }
    float cx, cy, cz;
    getCameraRotation(cx, cy, cz);
    KWQuat<double> a, b;
    a.setEulerAngles(cx / kCompassoverlayDegrees, cy / kCompassoverlayDegrees, cz / kCompassoverlayDegrees, kRotationOrderXYZ);
    b.setEulerAngles(0.7804955, -0.6177820, -0.5207644, kRotationOrderXYZ);
    double dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (dot < 0) { // the shorter way
        b = KWQuat<double>(-b.w, -b.x, -b.y, -b.z);
        dot = -dot;
    }
    const double t = _cameraNeutralAnimRatio;
    double ka, kb;
    if (dot > 0.9999) { // too close for the sine: linear
        ka = 1 - t;
        kb = t;
    } else {
        const double theta = std::acos(std::min(1.0, dot));
        ka = std::sin((1 - t) * theta) / std::sin(theta);
        kb = std::sin(t * theta) / std::sin(theta);
    }
    KWQuat<double> q(ka * a.w + kb * b.w, ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z);
    double ex = 0, ey = 0, ez = 0;
    q.getEulerAngles(&ex, &ey, &ez, kRotationOrderXYZ);
    x = static_cast<float>(ex * kCompassoverlayDegrees);
    y = static_cast<float>(ey * kCompassoverlayDegrees);
    z = static_cast<float>(ez * kCompassoverlayDegrees);
}

void QVCompassOverlay::setCurrentSceneDescriptor(CompassSceneDescriptor& d)
{
    d._compassSize = static_cast<float>(_compassSize);
    d._lineWidth = _lineWidth;
    d._activePart = _activePart;
    if (_cameraNeutralPosition) {
        d._xRot = kNeutralX;
        d._yRot = kNeutralY;
        d._zRot = kNeutralZ;
    } else {
        getCameraRotation(d._xRot, d._yRot, d._zRot);
    }
    d._cameraAnimDone = _cameraAnimDone;
    d._cameraNeutralAnimDone = _cameraNeutralAnimDone;
}

bool QVCompassOverlay::renderTexture()
{
    CompassSceneDescriptor d;
    setCurrentSceneDescriptor(d);
    const std::int64_t now = _clock();
    const CompassSceneDescriptor& l = _lastSceneDescriptor;
    auto differs = [](float a, float b) { return std::fabs(a - b) > 1e-6f; };
    const bool again = now - _lastTimeRenderTextureCalled > 500000 || differs(d._compassSize, l._compassSize) ||
                       differs(d._lineWidth, l._lineWidth) || differs(d._xRot, l._xRot) ||
                       differs(d._yRot, l._yRot) || differs(d._zRot, l._zRot) || d._activePart != l._activePart ||
                       !d._cameraAnimDone || !d._cameraNeutralAnimDone || !l._cameraAnimDone ||
                       !l._cameraNeutralAnimDone;
    _lastSceneDescriptor = d;
    _lastTimeRenderTextureCalled = now;
    return again;
}

void QVCompassOverlay::arrowGeometry(float& d, float& p, float& r)
{
    r = static_cast<float>(_cameraAnimFW ? _cameraAnimFrameCounter : 10 - _cameraAnimFrameCounter) / 10.0f;
    _cameraAnimRatio = r;
    if (!_cameraNeutralAnimDone)
        _cameraNeutralAnimRatio = static_cast<float>(_cameraNeutralPosition ? _cameraNeutralAnimFrameCounter
                                                                            : 10 - _cameraNeutralAnimFrameCounter) /
                                  10.0f;
    else
        _cameraNeutralAnimRatio = r;
    if (!_cameraAnimDone) {
        d = 0.725f - 0.1f * r;
        p = 0.19f + 0.06f * r;
    } else if (hovered()) {
        r = 1;
        d = 0.625f;
        p = 0.25f;
    } else {
        d = 0.725f;
        p = 0.19f;
    }
}

void QVCompassOverlay::startTimer(bool neutral)
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    CompassTimerHelper* helper = _timerHelper.get();
    _timer = rt::RunLoopTimer::create(0.02, true, [helper, neutral](rt::RunLoopTimer&) {
        if (neutral)
            helper->animateNeutralCamera();
        else
            helper->animate();
    });
    loop->addTimer(_timer, rt::kCommonModes);
}

void QVCompassOverlay::stopTimer()
{
    if (_timer)
        _timer->invalidate();
    _timer.reset();
}

void QVCompassOverlay::startAnimationsForDraw()
{
    QVGLViewer* v = viewer();
    if (!(v && v->isPlaying())) {
        const bool now = hovered(), before = _lastActivePart >= 1 && _lastActivePart <= 8;
        if (_cameraAnimDone && !_timer && now != before) {
            _cameraAnimFW = now;
            _cameraAnimDone = false;
            startTimer(false);
        }
        if (_cameraNeutralPositionAnim && _cameraNeutralAnimDone && !_timer) {
            _cameraNeutralAnimDone = false;
            startTimer(true);
        }
    }
    _lastActivePart = _activePart;
}

void QVCompassOverlay::animate()
{
    ++_cameraAnimFrameCounter;
    if (QVGLViewer* shown = viewer())
        shown->postRedisplay();
    if (_cameraAnimFrameCounter >= 10) {
        stopTimer();
        _cameraAnimFrameCounter = 0;
        _cameraAnimDone = true;
        _cameraNeutralPositionAnim = false;
    }
}

void QVCompassOverlay::animateNeutralCamera()
{
    ++_cameraNeutralAnimFrameCounter;
    if (QVGLViewer* shown = viewer())
        shown->postRedisplay();
    if (_cameraNeutralAnimFrameCounter >= 10) {
        stopTimer();
        _cameraNeutralAnimFrameCounter = 0;
        _cameraNeutralAnimDone = true;
        _cameraNeutralPositionAnim = false;
    }
}

void QVCompassOverlay::drawCompass(bool selecting)
{
    Rasterine::GL gl;
    float d, p, r;
    arrowGeometry(d, p, r);
    if (!hovered() && _cameraNeutralPosition) {
        _cameraNeutralPosition = false;
        _cameraNeutralPositionAnim = true;
    }
    float ax, ay, az;
    orientation(ax, ay, az);
    const float s = _lastBackingScale > 0 ? _lastBackingScale : 1.0f;
    const double M = std::trunc(128 * s) * 0.5;
    const double cx = _xOffset + 0.8 * M, cy = _yOffset + 0.8 * M, unit = M * (0.75 + _compassSize / 100.0);
    const QVGLViewer* v = viewer();
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    const int hidden = hovered() && !_cameraNeutralPosition ? hiddenPartForCameraType(state ? state->getCameraType() : 0) : 0;
    const bool full = hovered() || !_cameraAnimDone;
    if (selecting) {
        loadName(1);
        gl.begin(Rasterine::GLenums::kQuads);
        gl.vertex2d(cx - unit, cy - unit);
        gl.vertex2d(cx + unit, cy - unit);
        gl.vertex2d(cx + unit, cy + unit);
        gl.vertex2d(cx - unit, cy + unit);
        gl.end();
    }
    // Back to front: arrows further away first.
    std::array<int, 7> parts{2, 3, 4, 6, 7, 8, 5};
    std::sort(parts.begin(), parts.end(), [&](int a, int b) {
        return compassoverlayRotated(compassoverlayDirectionOfPart(a), ax, ay, az).z < compassoverlayRotated(compassoverlayDirectionOfPart(b), ax, ay, az).z;
    });
    for (int part : parts) {
        if (part == hidden || (!full && part >= 5))
            continue;
        const auto c = compassoverlayColorOfPart(part);
        const float k = part == _activePart ? 0.7f / 0.55f : 1.0f;
        if (!selecting)
            gl.color4f(std::min(1.0f, c[0] * k), std::min(1.0f, c[1] * k), std::min(1.0f, c[2] * k), 1);
        else
            loadName(static_cast<unsigned>(part));
        if (part == 5) {
            const double h = r * 0.25 * unit;
            gl.begin(Rasterine::GLenums::kQuads);
            gl.vertex2d(cx - h, cy - h);
            gl.vertex2d(cx + h, cy - h);
            gl.vertex2d(cx + h, cy + h);
            gl.vertex2d(cx - h, cy + h);
            gl.end();
            continue;
        }
        const compassoverlayVec3 tip = compassoverlayRotated(compassoverlayDirectionOfPart(part), ax, ay, az);
        const double tx = cx + tip.x * d * unit, ty = cy + tip.y * d * unit;
        if (!selecting && !full && part <= 4) {
            gl.lineWidth(_lineWidth / 2);
            gl.begin(Rasterine::GLenums::kLines);
            gl.vertex2d(cx, cy);
            gl.vertex2d(tx, ty);
            gl.end();
        }
        // The pyramid seen from the front: a square of side p.
        const double half = p * 0.5 * unit;
        gl.begin(Rasterine::GLenums::kQuads);
        gl.vertex2d(tx - half, ty - half);
        gl.vertex2d(tx + half, ty - half);
        gl.vertex2d(tx + half, ty + half);
        gl.vertex2d(tx - half, ty + half);
        gl.end();
    }
    loadName(0);
}

void QVCompassOverlay::drawTitle()
{
    // The hovered part's view name; its texture is made by the label layer.
    (void)titleKeyOfPart(_activePart);
}

void QVCompassOverlay::draw()
{
    QVGLViewer* v = viewer();
    const float s = v && v->backingScaleFactor() > 0 ? static_cast<float>(v->backingScaleFactor()) : 1.0f;
    setupDrawingBuffer(s);
    if (v) {
        const KWRect<double> b = v->availableBounds();
        setDisplayOffsetX(static_cast<int>(b.x), static_cast<int>(b.y));
    } else {
        setDisplayOffsetX(0, 0);
    }
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    if (!state || !(state->getOverlayOptions() & 0x8000) || !_delegate || !_delegate->has3DObjects())
        return;
    const bool selecting = HKIsSelecting();
    if (selecting) {
        drawCompass(true);
        return;
    }
    startAnimationsForDraw();
    if (renderTexture())
        ++_renders;
    Rasterine::GL gl;
    gl.pushAttrib(Rasterine::GLenums::kColorBufferBit);
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    drawCompass(false);
    drawTitle();
    gl.popAttrib();
}

std::int32_t QVCompassOverlay::hitCheck(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    if (!state || !(state->getOverlayOptions() & 0x8000) || !_delegate || !_delegate->has3DObjects())
        return _activePart = 0;
    double x = 0, y = 0;
    pointerInViewPixels(e, x, y);
    const float s = _lastBackingScale > 0 ? _lastBackingScale : 1.0f;
    const double M = std::trunc(128 * s) * 0.5;
    const double cx = _xOffset + 0.8 * M, cy = _yOffset + 0.8 * M, unit = M * (0.75 + _compassSize / 100.0);
    if (std::fabs(x - cx) > unit || std::fabs(y - cy) > unit)
        return _activePart = 0;
    // The closest part under the pointer, as seen in the grown compass.
    float ax, ay, az;
    orientation(ax, ay, az);
    const int hidden = !_cameraNeutralPosition ? hiddenPartForCameraType(state->getCameraType()) : 0;
    std::int32_t best = 1;
    double bestZ = -1e9;
    for (int part : {2, 3, 4, 6, 7, 8}) {
        if (part == hidden)
            continue;
        const compassoverlayVec3 tip = compassoverlayRotated(compassoverlayDirectionOfPart(part), ax, ay, az);
        const double tx = cx + tip.x * 0.625 * unit, ty = cy + tip.y * 0.625 * unit, half = 0.125 * unit;
        if (std::fabs(x - tx) <= half && std::fabs(y - ty) <= half && tip.z > bestZ) {
            best = part;
            bestZ = tip.z;
        }
    }
    if (best == 1 && std::fabs(x - cx) <= 0.25 * unit && std::fabs(y - cy) <= 0.25 * unit)
        best = 5;
    return _activePart = best;
}

void QVCompassOverlay::mouseDown(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    if (!v || v->hmdIsMirroring() || (state && state->getCameraType() == 9))
        return;
    switch (_activePart) {
    case 2: v->rightCamera(); break;
    case 3: v->topCamera(); break;
    case 4: v->frontCamera(); break;
    case 5:
        if (e.modifierFlags & ui::kCommandKeyMask)
            v->activeCamera();
        else
            v->perspectiveCamera();
        break;
    case 6: v->leftCamera(); break;
    case 7: v->bottomCamera(); break;
    case 8: v->backCamera(); break;
    default: return;
    }
    // The compass has turned under the pointer.
    hitCheck(e);
}

void QVCompassOverlay::rightMouseDown(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    if (!v)
        return;
    v->presentMenu(QVCameraOptionsOverlay::newCameraPickerMenuForViewer(v), e);
}

bool QVCompassOverlay::oscFlagsChanged(const ui::Event& e)
{
    const bool option = e.modifierFlags & ui::kOptionKeyMask;
    if (option && hovered() && !_cameraNeutralPosition) {
        _cameraNeutralPosition = true;
        _cameraNeutralPositionAnim = true;
        if (QVGLViewer* shown = viewer())
            shown->postRedisplay();
    } else if (!option && _cameraNeutralPosition) {
        _cameraNeutralPosition = false;
        _cameraNeutralPositionAnim = true;
        if (QVGLViewer* shown = viewer())
            shown->postRedisplay();
    }
    return false;
}

std::string QVCompassOverlay::getCursorWithEvent(const ui::Event& e)
{
    if ((e.modifierFlags & ui::kOptionKeyMask) && hovered() && !_cameraNeutralPosition) {
        _cameraNeutralPosition = true;
        _cameraNeutralPositionAnim = true;
        if (QVGLViewer* shown = viewer())
            shown->postRedisplay();
    }
    return {};
}

QV_REGISTER_CANVAS_CLASS(QVCompassOverlay);
