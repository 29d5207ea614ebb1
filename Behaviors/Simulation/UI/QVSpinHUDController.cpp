/*
 * Shows and edits the spin of the selected behaviours on a dial: a flat arrow on the rim gives the
 * angle, a ring in space at the centre gives the axis. The controller picks the spin behaviours
 * from the selection and builds the view on them. A press on the rim starts a speed drag, one
 * inside it an axis drag; both write through setRadAngle() or setAxisNormal(). Value and axis live
 * in the behaviours and are read back for each drawing. The view keeps the ring's frame _tan,
 * _bin, _nor, which must stay square and of unit length.
 */
#include <Behaviors/Simulation/UI/QVSpinHUDController.h>

#include <Behaviors/Simulation/QVSpinBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVColorConversion.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVVelocityView.h>

#include <handlewick/HKMultiResStringTexture.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Event.h>
#include <ui/TextStyle.h>
#include <ui/Window.h>

#include <widgetry/WGFont.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace {

constexpr double kSpinPi = std::numbers::pi;
// Shared by the comparisons of angles in radians, axis components and lengths: smaller differences
// count as none.
constexpr double kSpinSame = 1e-7;

bool spinWithin(double value, double tolerance) { return -tolerance <= value && value <= tolerance; }

/// Divides by the length unless the length lies within ±1e-7.
void spinNormalize(KWVector3<double>& v)
{
    const double length = v.length();
    if (!spinWithin(length, kSpinSame))
        v /= length;
}

// Opposite axes count as different although they lie on one line, because the direction carries
// the sense of the spin.
bool spinSameAxis(const KWVector3<double>& a, const KWVector3<double>& b)
{
    return std::fabs(a.x - b.x) < kSpinSame && std::fabs(a.y - b.y) < kSpinSame && std::fabs(a.z - b.z) < kSpinSame;
}

// The texts of the dial: the interface kit's label font at its label size,
// light text over a dark shadow, dimmed as the HUD's disabled text.
ui::Font spinLabelFont() { return WGFont::systemFontOfSize(10); }
ui::Color spinTextShadowColor() { return ui::Color::rgb(0, 0, 0, 0.8); }
ui::Color spinDisabledTextColor() { return ui::Color::rgb(0.55, 0.55, 0.55, 1); }

ui::Color spinOpaque(ui::Color c)
{
    c.alpha = 1;
    return c;
}

/// The loop count's text: the format's one unsigned conversion filled in
/// (a format without one falls back to the bare number).
std::string spinLoopText(unsigned loops)
{
    std::string format = QVLocalizedUTF8("Spin HUD Loop Format");
    const std::size_t at = format.find("%u");
    if (at == std::string::npos)
        return std::to_string(loops);
    format.replace(at, 2, std::to_string(loops));
    return format;
}

/// A quadrilateral given by its corners, clipped to the side of the line
/// through the origin along `ray` that `keepCounterClockwise` names.
std::vector<ui::Point> spinClip(const std::vector<ui::Point>& polygon, ui::Point ray, bool keepCounterClockwise)
{
    // The cross product is positive when p lies counter-clockwise of the ray. Negating it for the
    // other side lets the loop keep whatever has a side of 0 or more.
    auto side = [&](ui::Point p) {
        const double c = ray.x * p.y - ray.y * p.x;
        return keepCounterClockwise ? c : -c;
    };
    std::vector<ui::Point> out;
    // Walks the edges once: a corner on the kept side is copied, and an edge that changes sides
    // adds its crossing point. A polygon wholly on the far side comes out empty.
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const ui::Point a = polygon[i];
        const ui::Point b = polygon[(i + 1) % polygon.size()];
        const double sa = side(a), sb = side(b);
        if (sa >= 0)
            out.push_back(a);
        if ((sa >= 0) != (sb >= 0)) {
            // With sa = 3 and sb = -1, t is 0.75, three quarters of the way from a to b. The two
            // lie on different sides here, so the divisor is not zero.
            const double t = sa / (sa - sb);
            out.push_back(ui::Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

/// The unit vector at an angle from the top in degrees, counter-clockwise.
ui::Point spinDirection(double degrees)
{
    // 0 gives (0, 1), the top, and 90 gives (-1, 0), the left. pointerAngle() uses the same zero
    // and sense.
    const double a = degrees * kSpinPi / 180;
    return ui::Point{-std::sin(a), std::cos(a)};
}

/// Degrees from `from` to `to` the short way, in (−180, 180].
double spinAngleBetween(double from, double to)
{
    // fmod keeps the sign of the difference and stays within a turn, so one correction is enough.
    // From 170 to -170 the remainder is -340, which becomes 20.
    double d = std::fmod(to - from, 360.0);
    if (d > 180)
        d -= 360;
    else if (d <= -180)
        d += 360;
    return d;
}

} // namespace

// --- The dial's arithmetic -----------------------------------------------------------

double QVSpinHUDView::normalize(double angle)
{
    // The result lies between 0 and 2π with both ends possible, as exactly 2π is left alone.
    while (angle > 2 * kSpinPi)
        angle -= 2 * kSpinPi;
    while (angle < 0)
        angle += 2 * kSpinPi;
    return angle;
}

// Swapping the usual arguments puts zero at the top and makes angles grow counter-clockwise: a
// pointer straight to the left, (-1, 0), gives π/2. The result can be negative, so the mouse
// methods normalize it.
double QVSpinHUDView::pointerAngle(double dx, double dy) { return std::atan2(-dx, dy); }

double QVSpinHUDView::pressTurn(double pressedNormalized, double value)
{
    // A value of 370° normalizes to 10°. A press at 350° gives 340°, folded to -20°; added to the
    // full value that makes 350°, the nearest angle under the pointer.
    double r = pressedNormalized - normalize(value);
    if (r > kSpinPi)
        r -= 2 * kSpinPi;
    else if (r < -kSpinPi)
        r += 2 * kSpinPi;
    return r;
}

double QVSpinHUDView::dragTurn(double previousNormalized, double nowNormalized)
{
    // Passing the top makes the normalized angle jump by almost a turn: from 350° to 5° the
    // difference is -345°, corrected to 15°. Only jumps beyond 270° are taken for such a passage.
    // As the result is added to the value, a drag can wind on past 360°.
    double delta = nowNormalized - previousNormalized;
    if (delta > 3 * kSpinPi / 2)
        delta -= 2 * kSpinPi;
    if (delta < -3 * kSpinPi / 2)
        delta += 2 * kSpinPi;
    return delta;
}

bool QVSpinHUDView::trackballPoint(double dx, double dy, KWVector3<double>& out)
{
    // Lifts the point onto a sphere round the dial's centre that fills the inner disc, on the half
    // facing the viewer. A negative h means the pointer has left the disc and there is no such
    // point; out then stays unset.
    const double h = kInnerRingSquared - dx * dx - dy * dy;
    if (h < 0)
        return false;
    out = KWVector3<double>(dx, dy, std::sqrt(h));
    return true;
}

KWVector3<double> QVSpinHUDView::rotate(const KWVector3<double>& v, double w, const KWVector3<double>& s)
{
    // Rotates v by the quaternion (w, s). A quarter turn about Z has w = 0.7071 and s = (0, 0,
    // 0.7071): for v = (1, 0, 0) the first two terms vanish and the third gives (0, 1, 0).
    // Dividing by the squared length makes up for a quaternion that is not quite of unit length.
    const KWVector3<double> turned = v * (2 * w * w - 1) + s * (2 * s.dot(v)) + s.cross(v) * (2 * w);
    return turned / (w * w + s.length2());
}

// The cast drops the fraction and the sign is ignored: 725 and -725 degrees both count 2 loops.
unsigned QVSpinHUDView::loopCount(double degrees) { return static_cast<unsigned>(std::fabs(degrees) / 360); }

QVSpinHUDView::Arc QVSpinHUDView::arcFor(double degrees)
{
    Arc arc;
    arc.degrees = degrees;
    const double magnitude = std::fabs(degrees);
    // Written as a negated comparison so that NaN also returns the empty arc. Up to one degree the
    // view draws a cross instead.
    if (!(magnitude > 1))
        return arc;
    arc.drawsArc = true;
    // The arrow's length along the rim in points; a quarter turn at radius 86 is about 135.
    arc.length = 2 * kSpinPi * kDialRadius * magnitude / 360;
    // The head is 20 points long but may take at most half the arrow. At 10 degrees the arrow is
    // 15 points long, so the scale is about 0.375 and the head 7.5 points.
    arc.scale = arc.length / 2 < 20 ? (arc.length / 2) / 20 : 1;
    // The angle the head covers on the rim, about 13 degrees at full size.
    const double alpha = std::atan2(20 * arc.scale, kDialRadius);
    arc.headAngle = alpha * 180 / kSpinPi;
    arc.halfWidth = 5 * arc.scale;
    arc.clockwise = degrees < 0;
    arc.bandFrom = 0;
    // The band stops where the head begins, short of the value by the head's angle, whichever way
    // it turns.
    arc.bandTo = arc.clockwise ? degrees + arc.headAngle : degrees - arc.headAngle;
    // Past the cap the number of strokes stops growing, however many turns the value holds.
    arc.strokesLength = std::min(arc.length, kFullTurnLength);
    arc.strokeCount = static_cast<int>(std::floor(arc.strokesLength + 0.5 + 1e-7));
    // Beyond a full turn the strokes no longer start at the value's own angle. The offset turns
    // them so that they run back from the base of the head: at 450 degrees it is 90 less the
    // head's angle.
    if (magnitude > 360 + arc.headAngle)
        arc.offset = std::fmod(degrees, 360.0) + (arc.clockwise ? arc.headAngle : -arc.headAngle);
    return arc;
}

// The place along the whole arrow, 1 at the value and 0 at the start. Strokes are a point apart
// and count backwards from the tip; the drawing uses this number for the colour as well.
double QVSpinHUDView::Arc::strokeLocation(int i) const { return (strokesLength - i) / length; }

// At 90 degrees stroke 0 stands at 90 and the later ones step back towards 0.
double QVSpinHUDView::Arc::strokeAngle(int i) const { return degrees * strokeLocation(i) + offset; }

std::array<ui::Point, 3> QVSpinHUDView::Arc::head(ui::Point center) const
{
    const double alpha = headAngle * kSpinPi / 180;
    const bool negative = degrees < 0;
    // The chord of an arc leaves the tangent by half the arc's angle, so this tilt keeps the
    // head's base near the rim.
    const double tilt = negative ? alpha / 2 : -alpha / 2;
    // The corners are laid out with the tip at the origin and the base at x = -1. The sign of s
    // puts the base behind the tip: for a positive value it lands to the right of the top, and the
    // turn is counter-clockwise.
    const double s = negative ? 20 * scale : -20 * scale;
    const double turn = degrees * kSpinPi / 180;
    const ui::Point corners[3] = {{0, 0}, {-1, 0.6}, {-1, -0.6}};
    std::array<ui::Point, 3> out;
    for (int i = 0; i < 3; ++i) {
        const ui::Point p = corners[i];
        // Tilted, scaled, moved up onto the dial, turned to the value, moved
        // to the centre.
        double x = p.x * std::cos(tilt) - p.y * std::sin(tilt);
        double y = p.x * std::sin(tilt) + p.y * std::cos(tilt);
        x *= s;
        y = y * s + kDialRadius;
        out[std::size_t(i)] =
            ui::Point{center.x + x * std::cos(turn) - y * std::sin(turn), center.y + x * std::sin(turn) + y * std::cos(turn)};
    }
    return out;
}

// --- The view -------------------------------------------------------------------------

QVSpinHUDView::QVSpinHUDView(const ui::Rect& frame, const std::vector<QVSpinBehavior*>& behaviors,
                             QVSpinHUDController* controller)
    : ui::GLView(frame), _pBehaviors(behaviors)
{
    // A missing controller or scene is allowed; rendering, capture and notification are then
    // skipped.
    _pScene = controller ? controller->scene() : nullptr;
    _pDocument = _pScene ? _pScene->getDocument() : nullptr;
    _center = ui::Point{std::floor(frame.width() / 2), 112};
    _stringY = frame.height() - 22;
}

QVSpinHUDView::~QVSpinHUDView() = default;

QVScene* QVSpinHUDView::scene() const { return _pScene; }

ui::Point QVSpinHUDView::pointOf(const ui::Event& e) const { return convertFromWindow(e.locationInWindow); }

// Both setters call this before they change a behaviour.
void QVSpinHUDView::abortRenders()
{
    if (QVRenderManager* renders = _pScene ? _pScene->getRenderManager() : nullptr)
        renders->abort(false);
}

void QVSpinHUDView::postNotification(std::uint32_t flags)
{
    if (_pDocument)
        _pDocument->postNotification(flags);
}

double QVSpinHUDView::radAngle() const
{
    double candidate = 0;
    bool first = true;
    // The dial can show one value only: if the behaviours differ, it shows 0. An empty selection
    // gives 0 too.
    for (QVSpinBehavior* b : _pBehaviors) {
        KWVector3<double> axis(0, 0, 1);
        double value = 0;
        b->getHUDAngularVelocity(axis, value);
        // These behaviours hold a rate, so the angle shown is the rate times _timeInterval; the
        // setters divide by it again.
        if (b->isRateIncrement())
            value *= _timeInterval;
        if (first) {
            candidate = value;
            first = false;
        } else if (std::fabs(value - candidate) >= kSpinSame) {
            return 0;
        }
    }
    return candidate;
}

KWVector3<double> QVSpinHUDView::axisNormal() const
{
    // Falls back to +Z when the behaviours disagree or there are none, so callers get an axis in
    // both cases.
    KWVector3<double> candidate(0, 0, 1);
    bool first = true;
    for (QVSpinBehavior* b : _pBehaviors) {
        KWVector3<double> axis(0, 0, 1);
        double value = 0;
        b->getHUDAngularVelocity(axis, value);
        if (first) {
            candidate = axis;
            first = false;
        } else if (!spinSameAxis(axis, candidate)) {
            return KWVector3<double>(0, 0, 1);
        }
    }
    return candidate;
}

void QVSpinHUDView::setRadAngle(double value)
{
    abortRenders();
    // Read before the loop starts to change the behaviours. If their axes differ, all of them
    // receive +Z along with the new value.
    const KWVector3<double> n = axisNormal();
    for (QVSpinBehavior* b : _pBehaviors) {
        b->dirty();
        b->setHUDAngularVelocity(n, b->isRateIncrement() ? value / _timeInterval : value);
    }
    postNotification(4);
}

void QVSpinHUDView::setAxisNormal(KWVector3<double>& normal)
{
    abortRenders();
    // The parameter is a reference: the mouse methods pass _nor, which thus becomes a unit vector
    // as well.
    spinNormalize(normal);
    for (QVSpinBehavior* b : _pBehaviors) {
        b->dirty();
        const double value = radAngle();
        b->setHUDAngularVelocity(normal, b->isRateIncrement() ? value / _timeInterval : value);
    }
    postNotification(4);
}

// The old normal comes by value because callers may pass _nor itself, which the first statement
// overwrites.
void QVSpinHUDView::snapFrame(KWVector3<double> before)
{
    _nor = QVVelocityView::snap3D(_nor);
    spinNormalize(_nor);
    // The axis of the turn from the old normal to the snapped one, which lies square to both.
    KWVector3<double> tangent = before.cross(_nor);
    // A normal the snap left where it was (or turned right round) gives no
    // plane to turn in: the ring keeps its tangent and binormal, rebuilt
    // square to the normal, instead of collapsing to a point.
    if (spinWithin(tangent.length(), kSpinSame)) {
        // In a square frame binormal × normal is the tangent again.
        tangent = _bin.cross(_nor);
        if (spinWithin(tangent.length(), kSpinSame))
            tangent = _nor.cross(std::fabs(_nor.x) < 0.9 ? KWVector3<double>(1, 0, 0) : KWVector3<double>(0, 1, 0));
    }
    spinNormalize(tangent);
    _tan = tangent;
    // This order keeps the frame right-handed, with tangent × binormal = normal.
    _bin = _nor.cross(_tan);
    spinNormalize(_bin);
}

void QVSpinHUDView::mouseDown(const ui::Event& e)
{
    const ui::Point p = pointOf(e);
    const double dx = p.x - _center.x, dy = p.y - _center.y;
    const double q = dx * dx + dy * dy;
    // Squared distances are compared, so no root is needed. The ring owns its inner edge; a press
    // outside it goes to the base class.
    if (kInnerRingSquared <= q && q <= kOuterRingSquared) {
        _isSettingSpeed = true;
        // Opens the capture that mouseUp() closes, so the whole drag, jump included, falls into
        // one.
        if (_pScene)
            _pScene->startCaptureModifiedChannels(QVLocalizedString(KWString("Spin HUD Change")));
        _prevNormalizedAngle = normalize(pointerAngle(dx, dy));
        const double h = radAngle();
        const double r = pressTurn(_prevNormalizedAngle, h);
        // Further than 15 degrees away the value jumps the short way to the
        // press, keeping its whole turns; nearer, the drag moves it.
        if (std::fabs(r) > kSpinPi / 12)
            setRadAngle(h + r);
        setNeedsDisplay();
        return;
    }
    if (q < kInnerRingSquared) {
        _onlySetXOrY = (e.modifierFlags & ui::kShiftKeyMask) != 0;
        _isSettingDirection = true;
        _startPoint = p;
        if (_onlySetXOrY) {
            // With Shift the axis snaps at the press already, before the starting frame is stored.
            snapFrame(_nor);
            setAxisNormal(_nor);
            setNeedsDisplay();
        }
        // The drag turns this stored frame by the whole way from the press, not the last frame by
        // the last step. Errors do not build up, and snapping cannot swallow a slow drag.
        _startNormal = _nor;
        _startTangent = _tan;
        _startBiNormal = _bin;
        return;
    }
    ui::GLView::mouseDown(e);
}

void QVSpinHUDView::mouseDragged(const ui::Event& e)
{
    const ui::Point p = pointOf(e);
    if (_isSettingSpeed) {
        const double n = normalize(pointerAngle(p.x - _center.x, p.y - _center.y));
        // Only the change since the last event is added, so the angle at which the rim was gripped
        // does not matter.
        const double delta = dragTurn(_prevNormalizedAngle, n);
        _prevNormalizedAngle = n;
        setRadAngle(radAngle() + delta);
        setNeedsDisplay();
        return;
    }
    if (_isSettingDirection) {
        KWVector3<double> from, to;
        // Outside the inner disc the axis holds still; the drag goes on when the pointer returns.
        if (!trackballPoint(_startPoint.x - _center.x, _startPoint.y - _center.y, from) ||
            !trackballPoint(p.x - _center.x, p.y - _center.y, to))
            return;
        KWVector3<double> u;
        double phi = 0;
        KWCalcAxisAngle(from, to, u, phi);
        const double length = u.length();
        // Equal points may yield no axis; dividing by 1 then leaves u as it is instead of
        // producing NaN.
        u /= spinWithin(length, kSpinSame) ? 1.0 : length;
        // Half the angle, as the quaternion form that rotate() takes requires.
        const double w = std::cos(phi / 2);
        const KWVector3<double> s = u * std::sin(phi / 2);
        // All three vectors get the same turn, which keeps them square to each other.
        _nor = rotate(_startNormal, w, s);
        _tan = rotate(_startTangent, w, s);
        _bin = rotate(_startBiNormal, w, s);
        if (_onlySetXOrY)
            snapFrame(_nor);
        setAxisNormal(_nor);
        setNeedsDisplay();
        return;
    }
    ui::GLView::mouseDragged(e);
}

void QVSpinHUDView::mouseUp(const ui::Event& e)
{
    if (_isSettingSpeed) {
        _isSettingSpeed = false;
        // Closes the capture begun in mouseDown().
        if (_pScene)
            _pScene->endCaptureModifiedChannels();
        // The setters post 4 at each step of a drag; 8 marks the end of a speed drag.
        postNotification(8);
        setNeedsDisplay();
        return;
    }
    if (_isSettingDirection) {
        _isSettingDirection = false;
        _onlySetXOrY = false;
        setNeedsDisplay();
        return;
    }
    ui::GLView::mouseUp(e);
}

// --- Drawing --------------------------------------------------------------------------

void QVSpinHUDView::prepareGL()
{
    Rasterine::GL gl;
    setSwapInterval(1);
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    // Colour material for front and back, ambient and diffuse, and both
    // faces filled are the context's own defaults.
    gl.clearColor(0, 0, 0, 0);
    gl.hint(Rasterine::GLenums::kPolygonSmoothHint, Rasterine::GLenums::kNicest);
    gl.disable(Rasterine::GLenums::kPolygonSmooth);
    gl.depthMask(1);
    gl.enable(Rasterine::GLenums::kDepthTest);
    // Of two surfaces at equal depth the later one drawn wins.
    gl.depthFunc(Rasterine::GLenums::kLequal);
}

void QVSpinHUDView::clearGLContext()
{
    // The textures are dropped with the context; texture() builds them anew at the next drawing.
    for (auto* slot : {&_line1Shadow, &_line1, &_line2Shadow, &_line2, &_loopShadow, &_loop})
        slot->reset();
}

void QVSpinHUDView::drawGL()
{
    Rasterine::GL gl;
    gl.viewport(0, 0, pixelWidth(), pixelHeight());
    // The dial is transparent over its panel. A GL view shows its drawing
    // opaquely in a window (as its own surface), so in one it starts from
    // the panel's background as the window shows it, over black.
    if (const ui::Window* w = window()) {
        const ui::Color& bg = w->backgroundColor();
        gl.clearColor(static_cast<float>(bg.red * bg.alpha), static_cast<float>(bg.green * bg.alpha),
                      static_cast<float>(bg.blue * bg.alpha), 1);
    } else {
        gl.clearColor(0, 0, 0, 0);
    }
    gl.clear(Rasterine::GLenums::kColorBufferBit | Rasterine::GLenums::kDepthBufferBit);
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.loadIdentity();
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.loadIdentity();
    // The order matters: the grid, then the arrow and texts over it, then the ring, which is the
    // part that relies on the depth buffer.
    draw2DBackground();
    draw2DArrow();
    draw3D();
    gl.flush();
}

void QVSpinHUDView::draw2DBackground()
{
    // The velocity dial's grid fills the bounds it is given: drawn through
    // a viewport on the 172-point square round the centre.
    Rasterine::GL gl;
    const ui::Rect b = bounds();
    const double sx = b.width() > 0 ? pixelWidth() / b.width() : 1;
    const double sy = b.height() > 0 ? pixelHeight() / b.height() : 1;
    const ui::Rect square(_center.x - kDialRadius, _center.y - kDialRadius, 2 * kDialRadius, 2 * kDialRadius);
    // Viewports are in pixels and the square is in points: at two pixels a point the 172 points
    // become 344.
    gl.viewport(static_cast<int>(std::lround(square.minX() * sx)), static_cast<int>(std::lround(square.minY() * sy)),
                static_cast<int>(std::lround(square.width() * sx)), static_cast<int>(std::lround(square.height() * sy)));
    QVVelocityView::drawRadialGridInBounds(square, kDialRadius);
    // Back to the whole view, which the later drawing counts on.
    gl.viewport(0, 0, pixelWidth(), pixelHeight());
}

HKMultiResStringTexture& QVSpinHUDView::texture(std::unique_ptr<HKMultiResStringTexture>& slot,
                                                const std::string& text, const ui::Color& color)
{
    // The colour takes effect only when the slot is first filled, so a slot must be asked for with
    // the same colour each time. The text may change from call to call.
    if (!slot) {
        ui::TextAttributes attrs;
        attrs.font = spinLabelFont();
        attrs.color = color;
        slot = std::make_unique<HKMultiResStringTexture>(attrs, text);
    }
    slot->setString(text);
    return *slot;
}

void QVSpinHUDView::drawText(HKMultiResStringTexture* shadow, HKMultiResStringTexture* text, double x, double y)
{
    // The label textures keep a point of room round the text; drawn in
    // backing pixels.
    const ui::Rect b = bounds();
    const double s = b.width() > 0 ? pixelWidth() / b.width() : 1;
    // The shadow lands one point to the right of the text and one below it, and is drawn first so
    // that the text covers it.
    shadow->draw((x - 1) * s, (y - 1) * s);
    text->draw((x - 2) * s, y * s);
}

void QVSpinHUDView::draw2DArrow()
{
    Rasterine::GL gl;
    const ui::Rect b = bounds();
    const double W = b.width(), H = b.height();
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    // One unit is one point, with the origin at the lower left as in the mouse coordinates.
    gl.ortho(0, W, 0, H, -1, 1);
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    // The flat drawing lies under the ring: it writes no depth.
    gl.depthMask(0);

    const double deg = radAngle() * 180 / kSpinPi;
    const Arc arc = arcFor(deg);
    const ui::Color dark = spinOpaque(ContextSpecificAdditions::qvHUDGradientDarkColor());
    const ui::Color light = spinOpaque(ContextSpecificAdditions::qvHUDGradientLightColor());
    if (arc.drawsArc) {
        // The band's strokes, clipped to the band: a band of a turn or more
        // covers the whole ring; a shorter one ends at its two rays.
        const double span = std::fabs(arc.bandTo - arc.bandFrom);
        const bool wholeRing = span >= 360;
        const double from = std::min(arc.bandFrom, arc.bandTo), to = std::max(arc.bandFrom, arc.bandTo);
        const double inner = kDialRadius - arc.halfWidth, outer = kDialRadius + arc.halfWidth;
        gl.begin(Rasterine::GLenums::kTriangles);
        for (int i = 0; i < arc.strokeCount; ++i) {
            const double angle = arc.strokeAngle(i);
            const ui::Point r = spinDirection(angle);
            // The unit vector across the ray. Each stroke reaches one point to either side of its
            // middle, and as strokes are a point apart they overlap without gaps.
            const ui::Point across{r.y, -r.x};
            std::vector<ui::Point> quad = {{r.x * inner - across.x, r.y * inner - across.y},
                                           {r.x * inner + across.x, r.y * inner + across.y},
                                           {r.x * outer + across.x, r.y * outer + across.y},
                                           {r.x * outer - across.x, r.y * outer - across.y}};
            if (!wholeRing) {
                // Only strokes within 5 degrees of an end are clipped. The clip line runs through
                // the centre and on to the opposite side, where it would cut strokes that belong
                // to the band.
                const double nearFrom = spinAngleBetween(from, angle);
                const double nearTo = spinAngleBetween(to, angle);
                const bool closeToFrom = std::fabs(nearFrom) < 5, closeToTo = std::fabs(nearTo) < 5;
                if (closeToFrom)
                    quad = spinClip(quad, spinDirection(from), true);
                // In a long band the two ends lie close together. For a band from 0 to 358, the
                // stroke at 1 is near both ends, and cutting it at the second as well would remove
                // it entirely.
                if (closeToTo && (!closeToFrom || span <= 180))
                    quad = spinClip(quad, spinDirection(to), false);
                if (!closeToFrom && !closeToTo) {
                    // The stroke's distance from the start, brought into 0 to 360. Strokes beyond
                    // the band's span lie under the head or in the gap and are skipped.
                    const double into = std::fmod(std::fmod(angle - from, 360.0) + 360.0, 360.0);
                    if (into > span)
                        continue;
                }
            }
            // Clipping may have left nothing to fill.
            if (quad.size() < 3)
                continue;
            const double c = std::clamp(arc.strokeLocation(i), 0.0, 1.0);
            // Blends from dark at the start of the arrow to light at its tip.
            gl.color4d(dark.red + (light.red - dark.red) * c, dark.green + (light.green - dark.green) * c,
                       dark.blue + (light.blue - dark.blue) * c, 1);
            // A fan from the first corner; it works because a clipped quadrilateral is still
            // convex.
            for (std::size_t k = 1; k + 1 < quad.size(); ++k)
                for (const ui::Point& v : {quad[0], quad[k], quad[k + 1]})
                    gl.vertex2d(_center.x + v.x, _center.y + v.y);
        }
        gl.end();

        SetGLColorFromNSColor(light);
        gl.begin(Rasterine::GLenums::kTriangles);
        for (const ui::Point& v : arc.head(_center))
            gl.vertex2d(v.x, v.y);
        gl.end();
    } else {
        // The cross for a value near zero: two lines of 14 points that meet on the rim at the top,
        // 86 points above the centre.
        SetGLColorFromNSColor(light);
        gl.begin(Rasterine::GLenums::kLines);
        gl.vertex2d(_center.x - 7, _center.y + 86);
        gl.vertex2d(_center.x + 7, _center.y + 86);
        gl.vertex2d(_center.x, _center.y + 79);
        gl.vertex2d(_center.x, _center.y + 93);
        gl.end();
    }
    // The modelview stack is current here and is popped first; the projection follows.
    gl.popMatrix();
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.popMatrix();

    // The texts, in backing pixels.
    gl.pushMatrix();
    gl.loadIdentity();
    gl.ortho(0, pixelWidth(), 0, pixelHeight(), -1, 1);
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    const std::string line1 = QVLocalizedUTF8("Spin HUD Instructions 1");
    HKMultiResStringTexture& shadow1 = texture(_line1Shadow, line1, spinTextShadowColor());
    HKMultiResStringTexture& text1 = texture(_line1, line1, spinDisabledTextColor());
    // Takes off the texture's margin of one point on each side, so that the visible text is
    // centred.
    const double width1 = std::max(0.0, shadow1.width() - 2);
    drawText(&shadow1, &text1, std::floor((W - width1) * 0.5 + 0.5 + 1e-7), _stringY);
    const std::string line2 = QVLocalizedUTF8("Spin HUD Instructions 2");
    HKMultiResStringTexture& shadow2 = texture(_line2Shadow, line2, spinTextShadowColor());
    HKMultiResStringTexture& text2 = texture(_line2, line2, spinDisabledTextColor());
    const double width2 = std::max(0.0, shadow2.width() - 2);
    const double height2 = std::max(0.0, shadow2.height() - 2);
    // The second line's distance follows from its own height: with a texture 16 points high,
    // height2 is 14 and the line sits 11 points below the first.
    drawText(&shadow2, &text2, std::floor((W - width2) * 0.5 + 0.5 + 1e-7), _stringY + 1 - (height2 - 2));
    if (std::fabs(deg) > 360) {
        const std::string loops = spinLoopText(loopCount(deg));
        drawText(&texture(_loopShadow, loops, spinTextShadowColor()), &texture(_loop, loops, spinDisabledTextColor()),
                 _center.x + kDialRadius, _center.y - kDialRadius);
    }
    gl.popMatrix();
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.popMatrix();
    gl.matrixMode(Rasterine::GLenums::kModelview);
    // Must be on again before the ring, and for the next frame too, because clearing the depth
    // buffer obeys this mask.
    gl.depthMask(1);
}

void QVSpinHUDView::draw3D()
{
    Rasterine::GL gl;
    const KWVector3<double> a = axisNormal();
    // For unit vectors the dot product is 1 only when they coincide. After a drag in this view the
    // frame matches already and is kept.
    if (std::fabs(a.dot(_nor) - 1) >= kSpinSame) {
        // The behaviours' axis moved elsewhere (the inspector): the frame
        // turns round it, keeping binormal = normal × tangent so that the
        // ring's arrows still point the way of the spin. An axis turned
        // right round gives no tangent of its own: the old one still lies
        // square to it.
        KWVector3<double> tangent = a.cross(_nor);
        if (spinWithin(tangent.length(), kSpinSame))
            tangent = _tan;
        spinNormalize(tangent);
        _bin = a.cross(tangent);
        // Rebuilt from the other two, so the three are square even if the old tangent was slightly
        // off.
        _tan = _bin.cross(a);
        _nor = a;
    }
    const float W = static_cast<float>(bounds().width()), H = static_cast<float>(bounds().height());
    gl.enable(Rasterine::GLenums::kLighting);
    gl.enable(Rasterine::GLenums::kLight0);
    gl.enable(Rasterine::GLenums::kColorMaterial);
    gl.enable(Rasterine::GLenums::kMultisample);
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    // The origin lies in the middle of the view and the depth reaches W/2 either way. The
    // arrowheads reach about 60 points from the ring's centre, so a much narrower view would cut
    // them as they turn.
    gl.ortho(-W / 2, W / 2, -H / 2, H / 2, -W / 2, W / 2);
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    // Moves the origin from the middle of the view to the dial's centre.
    gl.translated(0, _center.y - H / 2, 0);
    // OpenGL reads this column by column: the ring's own X, Y and Z become tangent, binormal and
    // normal, so a ring built flat in XY stands square to the axis.
    const double frame[16] = {_tan.x, _tan.y, _tan.z, 0, _bin.x, _bin.y, _bin.z, 0,
                              _nor.x, _nor.y, _nor.z, 0, 0,      0,      0,      1};
    gl.multMatrixd(frame);

    if (_isSettingDirection) {
        SetGLColorFromNSColor(ContextSpecificAdditions::qvVelocity3DSphereColor());
        QVVelocityView::drawSphereSilhouette(71, 16, 16);
    }

    // The ring: two halves of 7π/8 that begin at 0 and π and run
    // clockwise, each leaving a gap of π/8 counter-clockwise of its
    // beginning; each half 14 segments of π/16, each a strip round the
    // tube in 17 steps of π/8.
    SetGLColorFromNSColor(ContextSpecificAdditions::qvSpinHUD3DArrowColor());
    constexpr double kRing = 43, kTube = 8.6;
    for (double end : {0.0, kSpinPi}) {
        for (int segment = 0; segment < 14; ++segment) {
            const double a0 = end - 7 * kSpinPi / 8 + segment * kSpinPi / 16;
            const double a1 = a0 + kSpinPi / 16;
            gl.begin(Rasterine::GLenums::kQuadStrip);
            // Step 16 repeats step 0 and closes the tube.
            for (int step = 0; step <= 16; ++step) {
                const double b = step * kSpinPi / 8;
                for (double ang : {a1, a0}) {
                    // The tube's outward direction, already of unit length. It serves as the
                    // normal, and scaled by kTube it leads from the ring's middle line to the
                    // surface, 34.4 to 51.6 points from the centre.
                    const double nx = std::cos(b) * std::cos(ang), ny = std::cos(b) * std::sin(ang), nz = std::sin(b);
                    gl.normal3d(nx, ny, nz);
                    gl.vertex3d((kRing + kTube * std::cos(b)) * std::cos(ang), (kRing + kTube * std::cos(b)) * std::sin(ang),
                                kTube * nz);
                }
            }
            gl.end();
        }
    }

    // The arrowheads fill the gaps: at the halves' beginnings pointing
    // counter-clockwise for a value of 0 or more, at their ends pointing
    // clockwise for a negative one.
    const bool forward = radAngle() >= 0;
    for (double end : {0.0, kSpinPi}) {
        const double at = forward ? end : end - 7 * kSpinPi / 8;
        gl.pushMatrix();
        gl.translated(kRing * std::cos(at), kRing * std::sin(at), 0);
        // The cone's axis (+z) along the ring's tangent there.
        gl.rotated(at * 180 / kSpinPi, 0, 0, 1);
        // At angle 0 the turn by -90 about X takes +Z to +Y, the counter-clockwise tangent; 90
        // gives the opposite.
        gl.rotated(forward ? -90 : 90, 1, 0, 0);
        // The length of 17.2 just covers the gap, which measures 43 · π/8, about 16.9 points.
        QVVelocityView::drawCylinder(17.2, 0, 17.2, 16, 8);
        gl.popMatrix();
    }

    gl.popMatrix();
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.popMatrix();
    gl.matrixMode(Rasterine::GLenums::kModelview);
    // Lighting must be off before the next frame, whose grid, arrow and texts are drawn flat in
    // the same context.
    gl.disable(Rasterine::GLenums::kLighting);
    gl.disable(Rasterine::GLenums::kLight0);
    gl.disable(Rasterine::GLenums::kColorMaterial);
    gl.disable(Rasterine::GLenums::kMultisample);
}

// --- The controller -------------------------------------------------------------------

QVSpinHUDController::QVSpinHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVHUDController(objects)
{
    // Objects of other kinds in the selection are passed over. The list holds plain pointers and
    // does not own the behaviours.
    for (QVObjectManipulator* object : objects)
        if (auto* spin = dynamic_cast<QVSpinBehavior*>(object))
            _pBehaviors.push_back(spin);
}

QVSpinHUDController::~QVSpinHUDController() = default;

std::shared_ptr<ui::View> QVSpinHUDController::loadView()
{
    const double h = QVHUDManager::horizontalMargin();
    const double t = QVHUDManager::topMargin();
    const double b = QVHUDManager::bottomMargin();
    // Until this has run _pSpinView is null, which notify() allows for.
    _pSpinView = std::make_shared<QVSpinHUDView>(ui::Rect(0, 0, 300 - 2 * h - 4, 285 - t - b - 4), _pBehaviors, this);
    encloseInCenteringView();
    return _pSpinView;
}

void QVSpinHUDController::notify(std::uint32_t flags)
{
    QVHUDController::notify(flags);
    // Lets through the bits 1, 2, 4, 8 and 32, among them the 4 and 8 that the view posts for its
    // own changes.
    if (!(flags & 0x2f))
        return;
    const double value = _pSpinView ? _pSpinView->radAngle() : 0;
    const KWVector3<double> axis = _pSpinView ? _pSpinView->axisNormal() : KWVector3<double>(0, 0, 0);
    // Redraws only if the shown value or, below, the axis has moved since the last time, so
    // unrelated changes cost no drawing.
    if (std::fabs(value - _prevRadAngle) >= kSpinSame) {
        if (_pSpinView)
            _pSpinView->setNeedsDisplay();
        _prevRadAngle = value;
    }
    if (!spinSameAxis(axis, _prevAxis)) {
        if (_pSpinView)
            _pSpinView->setNeedsDisplay();
        _prevAxis = axis;
    }
}
