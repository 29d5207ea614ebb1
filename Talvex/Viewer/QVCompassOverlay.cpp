/*
 * Draws a small 3D compass with its title in a corner of the viewer and turns pointer and key
 * events on it into camera changes. hitCheck records the part under the pointer in _activePart,
 * and drawing, title and mouseDown all work from that value. Each draw first takes the backing
 * scale and offset from the viewer, then either submits pick geometry or starts due animations and
 * paints, through an offscreen texture when one is available. One repeating timer advances the
 * frame counters, from which arrowGeometry and orientation derive sizes and angles. Drawing and
 * hit testing repeat the same layout numbers, so a change to one needs the matching change in the
 * other.
 */
#include <Talvex/Viewer/QVCompassOverlay.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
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
#include <handlewick/HKTextTexture.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSDrawableTexture.h>
#include <rasterine/TextureHandle.h>
#include <runtime/MainLoop.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/TextStyle.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

// Degrees per radian: divide by it to get radians, multiply by it to get degrees.
constexpr double kCompassoverlayDegrees = 57.29577951308232;
constexpr unsigned kCompassoverlayScissorBox = 0x0C10; // GL_SCISSOR_BOX

// The constructor installs this as _clock, through which renderTexture reads the time in
// microseconds.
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
    // The X turn is applied to the point first, then Y, then Z. setCameraTransformation builds the
    // same product, so the arrow tips hitCheck computes fall on the drawn arrows. For example, (1,
    // 0, 0) with y = 90 and the other angles 0 becomes (0, 0, -1).
    const double ax = xDeg / kCompassoverlayDegrees, ay = yDeg / kCompassoverlayDegrees, az = zDeg / kCompassoverlayDegrees;
    compassoverlayVec3 a{p.x, p.y * std::cos(ax) - p.z * std::sin(ax), p.y * std::sin(ax) + p.z * std::cos(ax)};
    compassoverlayVec3 b{a.x * std::cos(ay) + a.z * std::sin(ay), a.y, -a.x * std::sin(ay) + a.z * std::cos(ay)};
    return {b.x * std::cos(az) - b.y * std::sin(az), b.x * std::sin(az) + b.y * std::cos(az), b.z};
}

/// The axis direction of each arrow part (2..8; 5 is the cube).
compassoverlayVec3 compassoverlayDirectionOfPart(int part)
{
    // Opposite directions are four numbers apart: 2 and 6 on x, 3 and 7 on y, 4 and 8 on z. Any
    // other part yields the zero vector.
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

/// Characters of a UTF-8 text (its code points).
std::size_t compassoverlayCharacters(const std::string& text)
{
    // Bytes of the form 10xxxxxx continue a code point and are skipped, so a letter stored in two
    // bytes counts once. drawTitleWithText estimates the title's width from this count.
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace

void CompassTimerHelper::animate()
{
    // The timer's callback reaches the overlay through this pointer, and a tick that finds it null
    // does nothing.
    if (_pOverlay)
        _pOverlay->animate();
}

void CompassTimerHelper::animateNeutralCamera()
{
    if (_pOverlay)
        _pOverlay->animateNeutralCamera();
}

// The timer is given the helper and not the overlay itself, which lets the destructor cut the
// connection before the overlay's members go. The clock is read once here, so the half-second test
// in renderTexture counts from construction until the first draw.
QVCompassOverlay::QVCompassOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                   QVChannelBase* channel)
    : QVOverlay(host, view, object, channel), _timerHelper(std::make_unique<CompassTimerHelper>(this)),
      _cameraNameTexture(std::make_unique<RSDrawableTexture>(320, 30)), _clock(compassoverlayNowMicroseconds)
{
    _drawInFilmSpace = false;
    _lastTimeRenderTextureCalled = _clock();
}


QVGLViewer* QVCompassOverlay::viewer() const { return QVOverlaySupport::viewerOf(_viewDelegate); }

void QVCompassOverlay::setDisplayOffsetX(double x, double y)
{
    // Sets both offsets in spite of the name, dropping fractions toward zero. They are pixels from
    // the view's lower left corner.
    _xOffset = static_cast<int>(x);
    _yOffset = static_cast<int>(y);
}

void QVCompassOverlay::setupDrawingBuffer(float s)
{
    // Runs on every draw but recomputes only when the scale differs from the last one.
    // _textureSize is what prepareBuffers compares to decide on a reallocation.
    if (s == _lastBackingScale)
        return;
    _lastBackingScale = s;
    _textureSize = static_cast<int>(512 * s);
    // The widths are for the large offscreen texture, which is shrunk to a quarter per side on its
    // way to the view. At scale 1 the texture is 512 and both widths are 4; at scale 2 it is 1024
    // and they are 12 and 10, so about 1 and 3 pixels remain on screen.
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

// Names the one arrow left out for a camera type. Both drawCompass and hitCheck ask here, so an
// arrow that is not drawn cannot be hit either. The result 0 means that nothing is hidden, as no
// arrow has that number.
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

// Returns null for parts without a title, which are 0, 1 and anything above 8. offsetAdjust may be
// null; otherwise it is written in every case, with 0 when there is no adjustment.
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

// Gives the angles, in degrees, that show the world's axes as the camera sees them. All three are
// 0 when there is no viewer, no camera, or a matrix that cannot be decomposed.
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
    // The inverse of a product of axis turns is the same turns negated and taken in reverse order.
    // The decomposition describes local to world, so the signs are flipped here, and the users of
    // these angles apply them in the XYZ sense.
    x = static_cast<float>(-params.rotationX * kCompassoverlayDegrees);
    y = static_cast<float>(-params.rotationY * kCompassoverlayDegrees);
    z = static_cast<float>(-params.rotationZ * kCompassoverlayDegrees);
}

// Outside a turn this is simply the neutral pose or the camera's rotation. During a turn it
// interpolates between the two with _cameraNeutralAnimRatio, where 0 is the camera and 1 is
// neutral. arrowGeometry writes that ratio, so drawCompass calls it first.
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
    // Blending goes through quaternions because interpolating the three Euler angles one by one
    // would not follow a single even turn. The camera is read anew on each call, so the turn stays
    // right if the camera moves meanwhile.
    a.setEulerAngles(cx / kCompassoverlayDegrees, cy / kCompassoverlayDegrees, cz / kCompassoverlayDegrees, kRotationOrderXYZ);
    b.setEulerAngles(0.7804955, -0.6177820, -0.5207644, kRotationOrderXYZ);
    double dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative stand for the same rotation. A negative dot product means the
    // blend would take the long way round, so one end is negated.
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
        // Spherical interpolation: both weights are divided by sin(theta), which goes to zero as
        // the ends meet, hence the linear branch above. The min keeps a dot product rounded to
        // just over 1 inside the domain of acos.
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

// Gathers the values the picture depends on, for renderTexture to compare with the previous draw.
// In the neutral pose it stores the fixed angles, so camera motion alone does not force a new
// render.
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

// Decides whether the texture must be rendered again and also records this draw as the one to
// compare with next. It must therefore run once per painted draw, even when its answer is not
// needed.
bool QVCompassOverlay::renderTexture()
{
    CompassSceneDescriptor d;
    setCurrentSceneDescriptor(d);
    const std::int64_t now = _clock();
    const CompassSceneDescriptor& l = _lastSceneDescriptor;
    auto differs = [](float a, float b) { return std::fabs(a - b) > 1e-6f; };
    // The time is updated on every call, so the half-second test fires after a pause between
    // draws, not during steady redrawing. The previous draw's animation flags count as well: the
    // first draw after an animation ends still differs from the last frame and has to be rendered.
    const bool again = now - _lastTimeRenderTextureCalled > 500000 || differs(d._compassSize, l._compassSize) ||
                       differs(d._lineWidth, l._lineWidth) || differs(d._xRot, l._xRot) ||
                       differs(d._yRot, l._yRot) || differs(d._zRot, l._zRot) || d._activePart != l._activePart ||
                       !d._cameraAnimDone || !d._cameraNeutralAnimDone || !l._cameraAnimDone ||
                       !l._cameraNeutralAnimDone;
    _lastSceneDescriptor = d;
    _lastTimeRenderTextureCalled = now;
    return again;
}

// Derives the arrows' distance d from the centre, their size p and the growth ratio r from the
// frame counters, and stores the ratios that orientation uses. Running backwards counts down from
// 1: at tick 3 the ratio is (10 - 3) / 10 = 0.7.
void QVCompassOverlay::arrowGeometry(float& d, float& p, float& r)
{
    r = static_cast<float>(_cameraAnimFW ? _cameraAnimFrameCounter : 10 - _cameraAnimFrameCounter) / 10.0f;
    _cameraAnimRatio = r;
    // While the neutral animation is not running, the turn takes over the ratio of the growing
    // animation.
    if (!_cameraNeutralAnimDone)
        _cameraNeutralAnimRatio = static_cast<float>(_cameraNeutralPosition ? _cameraNeutralAnimFrameCounter
                                                                            : 10 - _cameraNeutralAnimFrameCounter) /
                                  10.0f;
    else
        _cameraNeutralAnimRatio = r;
    // The ends of the animated range equal the two still states, so nothing jumps when an
    // animation starts or stops: r = 0 gives 0.725 and 0.19, r = 1 gives 0.625 and 0.25. Halfway,
    // at tick 5, d is 0.675 and p is 0.22.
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

// Starts the repeating tick on the main loop, 0.02 s apart; neutral selects which of the two
// counters it advances. Both animations share _timer, so callers check that it is empty first.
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

// Compares the hover state with that of the previous draw and starts growing or shrinking when it
// changed. While the viewer is playing nothing starts, and the compass takes its hovered or
// resting size in one step, because arrowGeometry then goes by hovered() alone.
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
        // If the growing animation was started just above, _timer is set and this one does not
        // start.
        if (_cameraNeutralPositionAnim && _cameraNeutralAnimDone && !_timer) {
            _cameraNeutralAnimDone = false;
            startTimer(true);
        }
    }
    // Recorded even while playing, so a hover change that happened then is not animated
    // afterwards.
    _lastActivePart = _activePart;
}

// One tick of the growing or shrinking animation. Ten ticks of 0.02 s make it last about 0.2 s;
// the counter then returns to 0, where the next run expects it.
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

// The same ten ticks for the turn to or from the neutral pose, kept on its own counter and done
// flag.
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

namespace {

/// A column-major 4 × 4 matrix, as GL keeps them.
struct compassoverlayMat {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // With column vectors, a * b applies b to the point first. Element (row, c) is stored at m[c *
    // 4 + row], the layout that glLoadMatrixd takes.
    compassoverlayMat operator*(const compassoverlayMat& b) const
    {
        compassoverlayMat r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                double v = 0;
                for (int k = 0; k < 4; ++k)
                    v += m[static_cast<std::size_t>(k * 4 + row)] * b.m[static_cast<std::size_t>(c * 4 + k)];
                r.m[static_cast<std::size_t>(c * 4 + row)] = v;
            }
        return r;
    }
    // Divides by w, so perspective matrices work as well; a w of 0 leaves the coordinates
    // undivided.
    compassoverlayVec3 point(const compassoverlayVec3& p) const
    {
        const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        const double k = w != 0 ? 1 / w : 1;
        return {(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) * k, (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) * k,
                (m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]) * k};
    }
    /// A normal carried as GL carries it (by the inverse transpose of the
    /// upper 3 × 3), normalised.
    compassoverlayVec3 normal(const compassoverlayVec3& n) const
    {
        // The cofactors equal the inverse transpose times the determinant, and normalising removes
        // that factor without any division by the determinant. The inverse transpose matters here
        // because drawCompass scales x and y but not z, which would tilt normals carried by the
        // plain matrix.
        const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
        // Rows of the inverse transpose are the cofactors.
        const compassoverlayVec3 r{(e * i - f * h) * n.x + (f * g - d * i) * n.y + (d * h - e * g) * n.z,
                                   (c * h - b * i) * n.x + (a * i - c * g) * n.y + (b * g - a * h) * n.z,
                                   (b * f - c * e) * n.x + (c * d - a * f) * n.y + (a * e - b * d) * n.z};
        const double len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        // A zero normal comes back as it is, so no division by zero takes place.
        return len > 0 ? compassoverlayVec3{r.x / len, r.y / len, r.z / len} : r;
    }
    static compassoverlayMat translation(double x, double y, double z)
    {
        compassoverlayMat r;
        r.m[12] = x;
        r.m[13] = y;
        r.m[14] = z;
        return r;
    }
    static compassoverlayMat scaling(double x, double y, double z)
    {
        compassoverlayMat r;
        r.m[0] = x;
        r.m[5] = y;
        r.m[10] = z;
        return r;
    }
    /// A turn by degrees about a unit axis, as glRotate makes it.
    static compassoverlayMat rotation(double degrees, double x, double y, double z)
    {
        const double a = degrees / kCompassoverlayDegrees, c = std::cos(a), s = std::sin(a), t = 1 - c;
        compassoverlayMat r;
        r.m = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0, t * x * y - s * z, t * y * y + c,
               t * y * z + s * x, 0,                 t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0,
               0,                 0,                 0,                 1};
        return r;
    }
    static compassoverlayMat frustum(double l, double r, double b, double t, double n, double f)
    {
        compassoverlayMat p;
        p.m = {2 * n / (r - l), 0, 0, 0, 0, 2 * n / (t - b), 0, 0, (r + l) / (r - l), (t + b) / (t - b),
               -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
        return p;
    }
};

struct compassoverlayRGBA {
    float r = 0, g = 0, b = 0, a = 1;
    // Scales the colour but keeps the alpha, so dimming a material does not change how it blends.
    compassoverlayRGBA times(float k) const { return {r * k, g * k, b * k, a}; }
};

compassoverlayRGBA compassoverlayColor(const ui::Color& c)
{
    return {static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
            static_cast<float>(c.alpha)};
}

/// The compass's three lights, set while the modelview is the identity, so
/// their positions are in eye space: ambient 0.35, diffuse 0.7, no specular
/// on the compass's material.
constexpr std::array<compassoverlayVec3, 3> kCompassoverlayLights{{{3, 3, 3}, {0, -3, 1}, {-2, 0, 0}}};

/// Fixed-function lighting of one vertex (eye space): the light model's
/// ambient 0.2 and each light's ambient and diffuse terms on the material
/// (ambient = diffuse), no attenuation, clamped.
compassoverlayRGBA compassoverlayLit(const compassoverlayRGBA& material, const compassoverlayVec3& p,
                                     const compassoverlayVec3& n)
{
    // The ambient share alone is 0.2 + 3 * 0.35 = 1.25, so a channel of 0.8 or more is at full
    // brightness without any diffuse light. This is why drawCompass dims its colours first: 0.55
    // gives 0.6875 in shadow, which leaves room for shading.
    double k = 0.2 + 3 * 0.35;
    for (const compassoverlayVec3& l : kCompassoverlayLights) {
        compassoverlayVec3 d{l.x - p.x, l.y - p.y, l.z - p.z};
        const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A vertex exactly at a light has no direction to it and gets no diffuse term from that
        // light.
        if (len <= 0)
            continue;
        k += 0.7 * std::max(0.0, (n.x * d.x + n.y * d.y + n.z * d.z) / len);
    }
    auto clamp = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    return {clamp(material.r * k), clamp(material.g * k), clamp(material.b * k), material.a};
}

/// Draws the compass's solids and lines: vertices carried by a modelview
/// kept here, lit here in the render pass (the GL table has no fixed-function
/// lighting calls), emitted to GL in eye space (render pass, under the
/// compass's frustum) or in view pixels (selection pass).
class CompassPainter {
public:
    // The base matrix is the starting modelview. It is the identity for the render pass and a
    // mapping to view pixels for the selection pass.
    CompassPainter(Rasterine::GL& gl, bool selecting, const compassoverlayMat& base)
        : _gl(gl), _selecting(selecting), _mv(base)
    {
    }
    bool selecting() const { return _selecting; }
    // Handed out by reference: callers assign a whole new matrix for each part, and there is no
    // stack to push or pop.
    compassoverlayMat& modelview() { return _mv; }
    void setMaterial(const compassoverlayRGBA& c) { _material = c; }

    /// One lit polygon with a normal of the object's space; `corners` gives
    /// each corner's own material (the glow's fading sides), else the
    /// current one.
    void face(const std::vector<compassoverlayVec3>& points, compassoverlayVec3 normal,
              const std::vector<compassoverlayRGBA>* corners = nullptr)
    {
        // Points and normal are transformed here, which is why GL's own modelview must be the
        // identity when painting. The selection pass sends positions alone, since colours play no
        // part in picking.
        const compassoverlayVec3 n = _mv.normal(normal);
        _gl.begin(Rasterine::GLenums::kPolygon);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const compassoverlayVec3 p = _mv.point(points[i]);
            if (!_selecting) {
                const compassoverlayRGBA c = compassoverlayLit(corners ? (*corners)[i] : _material, p, n);
                _gl.color4f(c.r, c.g, c.b, c.a);
            }
            _gl.vertex3d(p.x, p.y, p.z);
        }
        _gl.end();
    }
    // Lines are not lit and take the current GL colour and width, so both must be set before the
    // call.
    void lines(unsigned mode, const std::vector<compassoverlayVec3>& points)
    {
        _gl.begin(mode);
        for (const compassoverlayVec3& q : points) {
            const compassoverlayVec3 p = _mv.point(q);
            _gl.vertex3d(p.x, p.y, p.z);
        }
        _gl.end();
    }
    Rasterine::GL& gl() { return _gl; }

private:
    Rasterine::GL& _gl;
    bool _selecting;
    compassoverlayMat _mv;
    compassoverlayRGBA _material;
};

/// A truncated square pyramid along +z (base half side 0.5 size at z = 0,
/// top half side 0.25 size at 0.75 size), lit, with its outline just
/// outside the solid; with glow the sides fade from the view colour at the
/// top to nothing at the base, and there is no base or top.
void drawFlatPyramid(CompassPainter& painter, float size, float lineWidth, bool glow, float alpha,
                                   const compassoverlayRGBA& viewColor, const compassoverlayRGBA& outline)
{
    Rasterine::GL& gl = painter.gl();
    const double b = 0.5 * size, t = 0.25 * size, z = 0.75 * size;
    const compassoverlayVec3 base[4] = {{-b, -b, 0}, {b, -b, 0}, {b, b, 0}, {-b, b, 0}};
    const compassoverlayVec3 top[4] = {{-t, -t, z}, {t, -t, z}, {t, t, z}, {-t, t, z}};
    if (!painter.selecting()) {
        // The blend function adds the source colour in full. Glow corners of (0, 0, 0, 0) thus
        // leave the background untouched, and the other end adds the view colour while keeping 90%
        // of what is behind it.
        gl.enable(Rasterine::GLenums::kBlend);
        gl.blendFunc(Rasterine::GLenums::kOne, Rasterine::GLenums::kOneMinusSrcAlpha);
    }
    if (!glow) {
        // The base's corners are listed backwards so that the polygon winds counterclockwise when
        // seen from below, in keeping with its normal (0, 0, -1).
        painter.face({base[3], base[2], base[1], base[0]}, {0, 0, -1});
        painter.face({top[0], top[1], top[2], top[3]}, {0, 0, 1});
    }
    const compassoverlayRGBA clear{0, 0, 0, 0};
    const compassoverlayRGBA fade{viewColor.r, viewColor.g, viewColor.b, 0.1f};
    const std::vector<compassoverlayRGBA> glowCorners{clear, clear, fade, fade};
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        // Normal: the cross product of the face's edges, normalised unless tiny.
        const compassoverlayVec3 e1{base[j].x - base[i].x, base[j].y - base[i].y, base[j].z - base[i].z};
        const compassoverlayVec3 e2{top[i].x - base[i].x, top[i].y - base[i].y, top[i].z - base[i].z};
        compassoverlayVec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (len >= 1e-5)
            n = {n.x / len, n.y / len, n.z / len};
        painter.face({base[i], base[j], top[j], top[i]}, n, glow ? &glowCorners : nullptr);
    }
    // The outline would add nothing to pick, and the selection pass leaves blend state and colours
    // alone.
    if (painter.selecting())
        return;
    gl.color4f(outline.r, outline.g, outline.b, alpha);
    gl.lineWidth(lineWidth);
    gl.enable(Rasterine::GLenums::kLineSmooth);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    // The outline is moved out by 0.001 so that it does not lie in the same depth as the faces and
    // flicker through them.
    const double e = 0.001;
    painter.lines(Rasterine::GLenums::kLineLoop, {{-b - e, -b - e, -e}, {b + e, -b - e, -e}, {b + e, b + e, -e}, {-b - e, b + e, -e}});
    painter.lines(Rasterine::GLenums::kLineLoop, {{-t - e, -t - e, z + e}, {t + e, -t - e, z + e}, {t + e, t + e, z + e}, {-t - e, t + e, z + e}});
    for (int i = 0; i < 4; ++i) {
        const double sx = base[i].x < 0 ? -e : e, sy = base[i].y < 0 ? -e : e;
        painter.lines(Rasterine::GLenums::kLines,
                      {{base[i].x + sx, base[i].y + sy, base[i].z}, {top[i].x + sx, top[i].y + sy, top[i].z}});
    }
    gl.disable(Rasterine::GLenums::kLineSmooth);
}

/// The compass's orientation applied to the modelview: z about Z, then y
/// about Y, then x about X (degrees).
void setCameraTransformation(CompassPainter& painter, float ax, float ay, float az)
{
    // Each matrix is multiplied on the right, so the X turn reaches the points first. The order
    // must stay that of compassoverlayRotated, or hits would miss the drawn arrows.
    painter.modelview() = painter.modelview() * compassoverlayMat::rotation(az, 0, 0, 1) *
                          compassoverlayMat::rotation(ay, 0, 1, 0) * compassoverlayMat::rotation(ax, 1, 0, 0);
}

/// Each arrow's turn from +z: positive arrows 2, 3, 4 and negative 6, 7, 8.
compassoverlayMat compassoverlayArrowTurn(int part)
{
    // Part 4 already points along +z and takes the identity from the default case, as does any
    // unknown part.
    switch (part) {
    case 2: return compassoverlayMat::rotation(90, 0, 1, 0);
    case 3: return compassoverlayMat::rotation(-90, 1, 0, 0);
    case 6: return compassoverlayMat::rotation(-90, 0, 1, 0);
    case 7: return compassoverlayMat::rotation(90, 1, 0, 0);
    case 8: return compassoverlayMat::rotation(180, 0, 1, 0);
    default: return {};
    }
}

/// The GL state a compass draw changes, restored when the draw ends.
class StateGL {
public:
    // Captures the state on construction, so the object has to exist before the draw's first state
    // change.
    explicit StateGL(Rasterine::GL& gl) : _gl(gl)
    {
        gl.getIntegerv(Rasterine::GLenums::kViewport, _viewport.data());
        gl.getIntegerv(Rasterine::GLenums::kMatrixMode, &_matrixMode);
        gl.getDoublev(Rasterine::GLenums::kProjectionMatrix, _projection.data());
        gl.getDoublev(Rasterine::GLenums::kModelviewMatrix, _modelview.data());
        gl.getIntegerv(Rasterine::GLenums::kFramebufferBinding, &_framebuffer);
        gl.getFloatv(Rasterine::GLenums::kLineWidth, &_lineWidth);
        gl.getIntegerv(Rasterine::GLenums::kBlendSrcRGB, &_blendSrc);
        gl.getIntegerv(Rasterine::GLenums::kBlendDstRGB, &_blendDst);
        _depth = gl.isEnabled(Rasterine::GLenums::kDepthTest);
        _blend = gl.isEnabled(Rasterine::GLenums::kBlend);
        _lighting = gl.isEnabled(Rasterine::GLenums::kLighting);
        _smooth = gl.isEnabled(Rasterine::GLenums::kLineSmooth);
        _scissor = gl.isEnabled(Rasterine::GLenums::kScissorTest);
        gl.getIntegerv(kCompassoverlayScissorBox, _scissorBox.data());
    }
    virtual ~StateGL()
    {
        _gl.bindFramebuffer(Rasterine::GLenums::kFramebuffer, static_cast<unsigned>(_framebuffer));
        restoreViewportAndMatrices();
        // The saved matrix mode comes back after the matrices, because loading them switches the
        // mode and leaves it on modelview.
        _gl.matrixMode(static_cast<unsigned>(_matrixMode));
        // glLineWidth rejects widths of zero and below, so such a stored value is replaced by 1.
        _gl.lineWidth(_lineWidth > 0 ? _lineWidth : 1);
        _gl.blendFunc(static_cast<unsigned>(_blendSrc), static_cast<unsigned>(_blendDst));
        set(Rasterine::GLenums::kDepthTest, _depth);
        set(Rasterine::GLenums::kBlend, _blend);
        set(Rasterine::GLenums::kLighting, _lighting);
        set(Rasterine::GLenums::kLineSmooth, _smooth);
        _gl.scissor(_scissorBox[0], _scissorBox[1], _scissorBox[2], _scissorBox[3]);
        set(Rasterine::GLenums::kScissorTest, _scissor);
    }
    // A copy would restore the state a second time, possibly over later changes.
    StateGL(const StateGL&) = delete;
    StateGL& operator=(const StateGL&) = delete;
    // Also called in the middle of a draw, to return from the compass's own viewport and
    // projection to the view's before the texture and the title go in.
    void restoreViewportAndMatrices()
    {
        _gl.viewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
        _gl.matrixMode(Rasterine::GLenums::kProjection);
        _gl.loadMatrixd(_projection.data());
        _gl.matrixMode(Rasterine::GLenums::kModelview);
        _gl.loadMatrixd(_modelview.data());
    }
    unsigned framebuffer() const { return static_cast<unsigned>(_framebuffer); }
    const std::array<int, 4>& viewport() const { return _viewport; }
    // Called right after each depth clear, so the clear's narrow box does not cut off what is
    // drawn next.
    void restoreScissor()
    {
        _gl.scissor(_scissorBox[0], _scissorBox[1], _scissorBox[2], _scissorBox[3]);
        set(Rasterine::GLenums::kScissorTest, _scissor);
    }

private:
    void set(unsigned cap, unsigned char on)
    {
        if (on)
            _gl.enable(cap);
        else
            _gl.disable(cap);
    }
    Rasterine::GL& _gl;
    std::array<int, 4> _viewport{};
    int _matrixMode = Rasterine::GLenums::kModelview;
    std::array<double, 16> _projection{};
    std::array<double, 16> _modelview{};
    int _framebuffer = 0;
    float _lineWidth = 1;
    int _blendSrc = Rasterine::GLenums::kOne;
    int _blendDst = Rasterine::GLenums::kZero;
    std::array<int, 4> _scissorBox{};
    unsigned char _depth = 0, _blend = 0, _lighting = 0, _smooth = 0, _scissor = 0;
};

/// A textured quad over (x0, y0)–(x1, y1) of the current space.
void compassoverlayTexturedQuad(Rasterine::GL& gl, double x0, double y0, double x1, double y1)
{
    gl.begin(Rasterine::GLenums::kQuads);
    gl.texCoord2f(0, 0);
    gl.vertex2d(x0, y0);
    gl.texCoord2f(1, 0);
    gl.vertex2d(x1, y0);
    gl.texCoord2f(1, 1);
    gl.vertex2d(x1, y1);
    gl.texCoord2f(0, 1);
    gl.vertex2d(x0, y1);
    gl.end();
}

} // namespace

/// The offscreen target of the compass: its colour texture and depth
/// buffer at the texture size, and the half-size level the texture is
/// reduced into (a 2 × 2 box, as the first mipmap level is made), which is
/// drawn into the view with linear filtering: four texels to a pixel.
struct QVCompassOverlay::Buffers {
    // The context and size the objects were made for. prepareBuffers compares both and makes
    // everything anew when one differs.
    Rasterine::Context* context = nullptr;
    int size = 0;
    std::unique_ptr<Rasterine::Framebuffer> framebuffer;
    Rasterine::TextureHandle texture;
    Rasterine::RenderbufferHandle depth;
    std::unique_ptr<Rasterine::Framebuffer> halfFramebuffer;
    Rasterine::TextureHandle half;
    // Kept with the buffers, so an incomplete framebuffer is not built again on every draw; draw
    // paints directly in the meantime.
    bool complete = false;
};

QVCompassOverlay::~QVCompassOverlay()
{
    // The helper is cancelled before the timer stops, so no tick can reach the overlay while it is
    // being taken down.
    _timerHelper->cancel();
    stopTimer();
    if (QVGLViewer* v = _toolTip ? viewer() : nullptr)
        v->removeToolTip(_toolTip);
}

// Drops the GL objects and marks the texture empty. The next painted draw builds them again
// through prepareBuffers.
void QVCompassOverlay::clearGLContext()
{
    _buffers.reset();
    _textureFilled = false;
}

// Returns whether the offscreen path can be used. There is none without a context or with a
// texture too small to be halved.
bool QVCompassOverlay::prepareBuffers(Rasterine::GL& gl)
{
    if (!gl.context() || _textureSize < 2)
        return false;
    if (!_buffers)
        _buffers = std::make_unique<Buffers>();
    Buffers& b = *_buffers;
    if (b.context == gl.context() && b.size == _textureSize && b.framebuffer)
        return b.complete;
    // (Re)allocated when the size or the context changes; the texture keeps
    // what was rendered into it from one draw to the next.
    b = Buffers();
    b.context = gl.context();
    b.size = _textureSize;
    const int half = std::max(1, _textureSize / 2);
    b.texture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(Rasterine::GLenums::kTexture2D, _textureSize, _textureSize, Rasterine::GLenums::kRGBA8));
    b.depth = Rasterine::RenderbufferHandle::create(gl, Rasterine::GLenums::kDepthComponent24, _textureSize, _textureSize);
    b.framebuffer = std::make_unique<Rasterine::Framebuffer>(gl);
    b.framebuffer->attachTexture(gl, Rasterine::GLenums::kColorAttachment0, b.texture);
    b.framebuffer->attachRenderbuffer(gl, Rasterine::GLenums::kDepthAttachment, b.depth);
    b.complete = b.framebuffer->isComplete(gl);
    b.half = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(Rasterine::GLenums::kTexture2D, half, half, Rasterine::GLenums::kRGBA8));
    b.halfFramebuffer = std::make_unique<Rasterine::Framebuffer>(gl);
    b.halfFramebuffer->attachTexture(gl, Rasterine::GLenums::kColorAttachment0, b.half);
    b.complete = b.complete && b.halfFramebuffer->isComplete(gl);
    // A new texture holds nothing yet: render into it at the next chance.
    _lastSceneDescriptor = CompassSceneDescriptor();
    // The texture is new, so draw must render into it even if renderTexture finds nothing changed.
    _textureFilled = false;
    return b.complete;
}

void QVCompassOverlay::drawCompass(bool selecting)
{
    Rasterine::GL gl;
    const float s = _lastBackingScale > 0 ? _lastBackingScale : 1.0f;
    // Side and half side of the compass's square in pixels: 128 and 64 at scale 1.
    const double V = std::trunc(128 * s), M = V * 0.5;
    compassoverlayMat base;
    if (selecting) {
        // The pick geometry lies over the drawn compass, in view pixels.
        base = compassoverlayMat::translation(M, M, 0) * compassoverlayMat::scaling(M, M, M) *
               compassoverlayMat::translation(_xOffset / M - 0.2, _yOffset / M - 0.2, 0);
    } else {
        // The eye looks from 4.9 away, where the frustum's half width is 4.9 * 0.1 / 0.5 = 0.98,
        // so one compass unit is about half the square, as in the selection mapping. The leftmost
        // shift acts after the perspective division and moves the centre by 0.2 half sides.
        // Keeping the 4.9 in the projection leaves the eye-space positions, and so the lighting,
        // centred on the origin.
        const compassoverlayMat projection = compassoverlayMat::translation(-0.2, -0.2, 0) *
                                             compassoverlayMat::frustum(-0.1, 0.1, -0.1, 0.1, 0.5, 100000) *
                                             compassoverlayMat::translation(0, 0, -4.9);
        gl.matrixMode(Rasterine::GLenums::kProjection);
        gl.loadMatrixd(projection.m.data());
    }
    gl.matrixMode(Rasterine::GLenums::kModelview);
    // CompassPainter emits points that are already transformed and coloured, so GL must add
    // neither a modelview nor its own lighting.
    gl.loadIdentity();
    gl.disable(Rasterine::GLenums::kLighting);
    CompassPainter painter(gl, selecting, base);
    // Widens x and y only. A _compassSize of 25 gives a factor of 1; hitCheck uses the same
    // expression for its unit.
    painter.modelview() = painter.modelview() * compassoverlayMat::scaling(0.75 + _compassSize / 100.0, 0.75 + _compassSize / 100.0, 1);
    if (selecting) {
        // Name 1 covers the whole square at the back, so a pick that meets no part still finds the
        // compass. hitCheck uses 1 in the same sense.
        loadName(1);
        painter.face({{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}, {0, 0, 1});
    }
    float d, p, r;
    arrowGeometry(d, p, r);
    // The neutral pose ends as soon as the pointer is off the compass, even with the option key
    // still down. The flag makes the next draw start the turn back.
    if (!hovered() && _cameraNeutralPosition) {
        _cameraNeutralPosition = false;
        _cameraNeutralPositionAnim = true;
    }
    float ax, ay, az;
    orientation(ax, ay, az);
    setCameraTransformation(painter, ax, ay, az);
    // Each part starts again from this orientation, so one arrow's turn does not carry over to the
    // next.
    const compassoverlayMat turned = painter.modelview();

    const compassoverlayRGBA right = compassoverlayColor(ContextSpecificAdditions::qvCompassOverlayRightViewColor());
    const compassoverlayRGBA top = compassoverlayColor(ContextSpecificAdditions::qvCompassOverlayTopViewColor());
    const compassoverlayRGBA front = compassoverlayColor(ContextSpecificAdditions::qvCompassOverlayFrontViewColor());
    const compassoverlayRGBA view = compassoverlayColor(ContextSpecificAdditions::qvCompassOverlayViewColor());
    const compassoverlayRGBA active = compassoverlayColor(ContextSpecificAdditions::qvCompassOverlayActiveCameraColor());
    const compassoverlayRGBA outline = compassoverlayColor(ContextSpecificAdditions::qvCompassOverlayOutlineColor());
    const bool animating = !_cameraAnimDone;
    const bool resting = !hovered() && !animating;

    if (!selecting && resting) {
        gl.lineWidth(_lineWidth);
        const std::pair<compassoverlayRGBA, compassoverlayVec3> axes[] = {
            {right, {d, 0, 0}}, {top, {0, d, 0}}, {front, {0, 0, d}}};
        for (const auto& [c, tip] : axes) {
            gl.color4f(c.r, c.g, c.b, 1);
            painter.lines(Rasterine::GLenums::kLines, {{0, 0, 0}, tip});
        }
    }
    const QVGLViewer* v = viewer();
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    const int hidden =
        hovered() && !_cameraNeutralPosition ? hiddenPartForCameraType(state ? state->getCameraType() : 0) : 0;
    // Places one arrow: turned from +z to its axis, then moved out by d. The name is loaded before
    // the geometry it belongs to, and a hidden arrow emits neither.
    auto arrow = [&](int part, const compassoverlayRGBA& material, float lineWidth) {
        if (part == hidden)
            return;
        painter.modelview() = turned * compassoverlayArrowTurn(part) * compassoverlayMat::translation(0, 0, d);
        if (selecting)
            loadName(static_cast<unsigned>(part));
        painter.setMaterial(material);
        drawFlatPyramid(painter, p, lineWidth, false, 1, view, outline);
    };
    const std::pair<int, compassoverlayRGBA> positives[] = {{2, right}, {3, top}, {4, front}};
    for (const auto& [part, c] : positives)
        arrow(part, c.times(part == _activePart ? 0.7f : 0.55f), _lineWidth2);
    // At rest the picture consists of the three axis lines and the positive arrows. The selection
    // pass goes on, so the cube and the negative arrows are submitted for picking as well.
    if (!selecting && resting) {
        loadName(0);
        return;
    }
    // The cube.
    const compassoverlayRGBA greyOf5 = _activePart == 5 ? active.times(0.55f) : view;
    painter.modelview() = turned;
    if (selecting)
        loadName(5);
    // This colour serves the negative arrows below too, so pointing at the cube highlights them
    // with it.
    painter.setMaterial(greyOf5);
    // The cube grows with r, up to a half side of 0.25. hitCheck assumes that full size.
    const double h = r * 0.25;
    if (!selecting) {
        gl.enable(Rasterine::GLenums::kBlend);
        gl.blendFunc(Rasterine::GLenums::kOne, Rasterine::GLenums::kOneMinusSrcAlpha);
    }
    painter.face({{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}, {0, 0, 1});
    painter.face({{-h, h, -h}, {h, h, -h}, {h, -h, -h}, {-h, -h, -h}}, {0, 0, -1});
    painter.face({{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}}, {1, 0, 0});
    painter.face({{-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}}, {-1, 0, 0});
    painter.face({{-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}}, {0, 1, 0});
    painter.face({{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, {0, -1, 0});
    if (!selecting) {
        gl.color4f(outline.r, outline.g, outline.b, outline.a);
        gl.lineWidth(_lineWidth);
        gl.enable(Rasterine::GLenums::kLineSmooth);
        gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
        const double o = h + 0.001;
        for (double z : {o, -o})
            painter.lines(Rasterine::GLenums::kLineLoop, {{-o, -o, z}, {o, -o, z}, {o, o, z}, {-o, o, z}});
        painter.lines(Rasterine::GLenums::kLines, {{-o, -o, o}, {-o, -o, -o}, {o, -o, o}, {o, -o, -o},
                                                   {o, o, o}, {o, o, -o}, {-o, o, o}, {-o, o, -o}});
        gl.disable(Rasterine::GLenums::kLineSmooth);
    }
    for (int part : {6, 7, 8})
        arrow(part, greyOf5, _lineWidth);
    // The glow fills the gap between cube and active arrow: it starts on the cube's face at 0.25
    // and, being 0.75 * 0.5 = 0.375 long, ends at 0.625, where the grown arrow begins. Its ends
    // have half sides 0.25 and 0.125, the same as the cube and the arrow's base. It is blended, so
    // it comes after the solids.
    if (!selecting && !animating && _activePart >= 2 && _activePart <= 8 && _activePart != 5 && _activePart != hidden) {
        painter.modelview() = turned * compassoverlayArrowTurn(_activePart) * compassoverlayMat::translation(0, 0, 0.25);
        drawFlatPyramid(painter, 0.5f, _lineWidth, true, 0.3f, view, outline);
    }
    // Resets the name, so that geometry submitted later is not picked as the last arrow.
    loadName(0);
}

// Shows the name of the part under the pointer. Parts without a key, such as the empty area of the
// compass, have no title.
void QVCompassOverlay::drawTitle()
{
    float adjust = 0;
    const char* key = titleKeyOfPart(_activePart, &adjust);
    if (!key)
        return;
    drawTitleWithText(QVLocalizedUTF8(key), adjust);
}

void QVCompassOverlay::drawTitleWithText(const std::string& text, float offsetAdjust)
{
    const float s = _lastBackingScale > 0 ? _lastBackingScale : 1.0f;
    const double M = std::trunc(128 * s) * 0.5;
    const int f = 11; // the small control size's system font
    // The text is drawn into the texture again only when the text or the scale has changed;
    // otherwise the texture is reused.
    if (text != _titleDrawn || s != _titleScale) {
        ui::TextAttributes attrs;
        attrs.font.size = f;
        attrs.color = ContextSpecificAdditions::qvCompassOverlayTextColor();
        attrs.shadowColor = ContextSpecificAdditions::qvCompassOverlayTextShadowColor();
        attrs.shadowOffset = ui::Size{0, -1};
        HKDrawStringIntoTexture(*_cameraNameTexture, text, attrs, s);
        _titleDrawn = text;
        _titleScale = s;
    }
    const double length = static_cast<double>(compassoverlayCharacters(text));
    // Centres the title by estimate, taking half the font size as a character's width; M - 13 * s
    // is close to the compass's centre. At scale 1, five characters start at 64 - 13 - 11 * 0.25 *
    // 5 = 37.25, cut to 37. An adjustment of -1 counts one character more and starts at 34.
    const double x = std::trunc(M - 13 * s - s * f * 0.5 * (length - offsetAdjust) * 0.5);
    const double y = std::trunc(1.6 * M);
    Rasterine::GL gl;
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kOne, Rasterine::GLenums::kOneMinusSrcAlpha);
    _cameraNameTexture->drawAtOrigin(_xOffset + x, _yOffset + y);
}

// The scale and the offset are refreshed before any early return, as hitCheck computes with both.
// The selection pass leaves before the animations and the texture are touched, so picking does not
// start a timer.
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
    const int V = static_cast<int>(128 * s);
    const ui::Rect b = v->bounds();
    // The tip is replaced only when its offset, size or the view's height has changed, not on each
    // draw.
    if (_toolTipKey[0] != _xOffset || _toolTipKey[1] != _yOffset || _toolTipKey[2] != V ||
        _toolTipKey[3] != b.height() || !_toolTip) {
        // One tip over the compass's square, in the view's points (y down
        // from its top, so the tip moves when the view's height changes).
        if (_toolTip)
            v->removeToolTip(_toolTip);
        // Offsets and V are pixels, the tip's rectangle is in points. At a scale of 2 with V =
        // 256, no offset and a height of 600, the tip is 128 points square and starts at y = 600 -
        // 128 = 472.
        const double points = v->backingScale() > 0 ? v->backingScale() : 1.0;
        _toolTip = v->addToolTipRect(ui::Rect(b.minX() + _xOffset / points, b.minY() + b.height() - (_yOffset + V) / points,
                                              V / points, V / points),
                                     QVLocalizedUTF8("Compass Tooltip"));
        _toolTipKey[0] = _xOffset;
        _toolTipKey[1] = _yOffset;
        _toolTipKey[2] = V;
        _toolTipKey[3] = b.height();
    }
    Rasterine::GL gl;
    StateGL saved(gl);
    gl.enable(Rasterine::GLenums::kDepthTest);
    // The depth buffer is cleared under the compass only (its square and
    // the title above it): clearing the whole view on every redraw costs a
    // software renderer as much as the rest of the overlays.
    const std::array<int, 4> vp = saved.viewport();
    // glClear is limited by the scissor box and not by the viewport, so the box is what confines
    // the clear.
    gl.enable(Rasterine::GLenums::kScissorTest);
    gl.scissor(vp[0] + _xOffset, vp[1] + _yOffset, V, 2 * V);
    gl.clear(Rasterine::GLenums::kDepthBufferBit);
    saved.restoreScissor();
    if (HKIsSelecting()) {
        drawCompass(true);
        return;
    }
    startAnimationsForDraw();
    _lastActivePart = _activePart;
    if (!_directDrawing && prepareBuffers(gl)) {
        Buffers& b = *_buffers;
        // renderTexture is on the left so that it runs on every draw and records this one; the
        // other way round it would be skipped while the texture is empty.
        if (renderTexture() || !_textureFilled) {
            ++_renders;
            b.framebuffer->bind(gl);
            gl.viewport(0, 0, _textureSize, _textureSize);
            gl.enable(Rasterine::GLenums::kDepthTest);
            // The background is fully transparent, so only the compass itself covers the view when
            // the texture is blended in.
            gl.clearColor(0, 0, 0, 0);
            gl.clear(Rasterine::GLenums::kColorBufferBit | Rasterine::GLenums::kDepthBufferBit);
            drawCompass(false);
            // The reduction: each texel of the half level the mean of four.
            gl.disable(Rasterine::GLenums::kDepthTest);
            gl.disable(Rasterine::GLenums::kBlend);
            b.halfFramebuffer->bind(gl);
            gl.viewport(0, 0, b.half.getWidth(), b.half.getHeight());
            gl.matrixMode(Rasterine::GLenums::kProjection);
            gl.loadIdentity();
            gl.ortho(0, 1, 0, 1, -1, 1);
            gl.matrixMode(Rasterine::GLenums::kModelview);
            gl.loadIdentity();
            gl.activeTexture(Rasterine::GLenums::kTexture0);
            gl.enable(Rasterine::GLenums::kTexture2D);
            gl.bindTexture(Rasterine::GLenums::kTexture2D, b.texture.getName());
            gl.color4f(1, 1, 1, 1);
            compassoverlayTexturedQuad(gl, 0, 0, 1, 1);
            gl.bindTexture(Rasterine::GLenums::kTexture2D, 0);
            gl.disable(Rasterine::GLenums::kTexture2D);
            _textureFilled = true;
        }
        // The caller's framebuffer may be another than 0, so the one saved at the start is bound
        // again. Viewport and matrices follow, since the quad below is placed in view pixels.
        gl.bindFramebuffer(Rasterine::GLenums::kFramebuffer, saved.framebuffer());
        saved.restoreViewportAndMatrices();
        gl.disable(Rasterine::GLenums::kDepthTest);
        gl.activeTexture(Rasterine::GLenums::kTexture0);
        gl.enable(Rasterine::GLenums::kTexture2D);
        gl.bindTexture(Rasterine::GLenums::kTexture2D, b.half.getName());
        gl.enable(Rasterine::GLenums::kBlend);
        gl.blendFunc(Rasterine::GLenums::kOne, Rasterine::GLenums::kOneMinusSrcAlpha);
        gl.color4f(1, 1, 1, 1);
        gl.pushMatrix();
        gl.translated(_xOffset, _yOffset, 0);
        compassoverlayTexturedQuad(gl, 0, 0, V, V);
        gl.popMatrix();
        gl.bindTexture(Rasterine::GLenums::kTexture2D, 0);
        gl.disable(Rasterine::GLenums::kTexture2D);
    } else {
        // No offscreen buffer: straight into the view, with 2-pixel lines.
        ++_directDraws;
        // Called for its record of this draw; the answer does not matter, as the compass is
        // painted anyway. It runs before the line widths are replaced, so the record holds the
        // regular ones.
        renderTexture();
        const float w = _lineWidth, w2 = _lineWidth2;
        _lineWidth = _lineWidth2 = 2;
        gl.viewport(_xOffset, _yOffset, V, V);
        drawCompass(false);
        _lineWidth = w;
        _lineWidth2 = w2;
        saved.restoreViewportAndMatrices();
    }
    // Clears the depth under the compass again, so that what is drawn there later is not hidden
    // behind it.
    gl.enable(Rasterine::GLenums::kScissorTest);
    gl.scissor(vp[0] + _xOffset, vp[1] + _yOffset, V, 2 * V);
    gl.clear(Rasterine::GLenums::kDepthBufferBit);
    saved.restoreScissor();
    gl.disable(Rasterine::GLenums::kDepthTest);
    drawTitle();
    loadName(0);
}

// Sets and returns _activePart: 0 outside the compass or when it is not shown, 1 inside its square
// but on no part, 5 on the cube and 2 to 8 on the arrows.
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
    // The centre lies 0.2 half sides below and left of the square's middle, as in drawCompass.
    // With scale 1, no offset and a _compassSize of 25, it is at 51.2 and the unit is 64 pixels.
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
        // 0.625 and 0.125 are the grown arrow's distance and half of its base, so with a unit of
        // 64 each arrow is a box of 8 pixels either way, 40 from the centre. Perspective is left
        // out of this test.
        const double tx = cx + tip.x * 0.625 * unit, ty = cy + tip.y * 0.625 * unit, half = 0.125 * unit;
        // Where boxes overlap, the arrow with the larger z wins, which is the one nearer to the
        // eye.
        if (std::fabs(x - tx) <= half && std::fabs(y - ty) <= half && tip.z > bestZ) {
            best = part;
            bestZ = tip.z;
        }
    }
    // The cube is tried after the arrows, so an arrow that passes in front of the middle takes the
    // hit.
    if (best == 1 && std::fabs(x - cx) <= 0.25 * unit && std::fabs(y - cy) <= 0.25 * unit)
        best = 5;
    return _activePart = best;
}

// Acts on the part that the last hitCheck stored, not on the event's position. Parts 0 and 1 do
// nothing. After a camera change the hit is tested again, since another arrow, or none, may now
// lie under the pointer.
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

// Option pressed over the compass asks for the neutral pose, and releasing it asks for the way
// back wherever the pointer is. This only sets the flags and requests a redraw;
// startAnimationsForDraw starts the turn. Each event is reported as not handled.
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
    // Covers the case where option was already down when the pointer came over the compass, as no
    // key change arrives then. The last condition keeps repeated cursor queries from restarting
    // the turn.
    if ((e.modifierFlags & ui::kOptionKeyMask) && hovered() && !_cameraNeutralPosition) {
        _cameraNeutralPosition = true;
        _cameraNeutralPositionAnim = true;
        if (QVGLViewer* shown = viewer())
            shown->postRedisplay();
    }
    return {};
}

QV_REGISTER_CANVAS_CLASS(QVCompassOverlay);
