/*
 * Draws a ruler with numbers, marks and tab stops along a paragraph box and edits the stops by
 * mouse and context menu. draw() works out the box, direction and scale, stores them in members
 * the drawing helpers read, and projects every point to view space itself. In the picking pass the
 * same shapes carry part numbers, and the mouse and menu code decodes the resulting _activePart
 * into the strip or a tab index. A press only records what was hit; the insertion, move or
 * deletion happens at mouseUp, inside one undo step. Positions run from the left edge, or downward
 * from the top for vertical text.
 */
#include <Letterloom/UI/TXRulersOverlay.h>

#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVTalvexAssetBundle.h>

#include <handlewick/HKMultiResTexture.h>
#include <handlewick/HKPoof.h>
#include <handlewick/HKTextTexture.h>
#include <paramlink/QVChannelDouble.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSDrawableTexture.h>
#include <runtime/MainLoop.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Responder.h>
#include <ui/TextStyle.h>
#include <ui/View.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {


constexpr double kTiny = 1e-7;

struct Projected {
    double x, y, z;
};

// Maps a point of the object's z = 0 plane to view space, which is why the third column of M is
// absent. A point on the camera plane gives NaN in all three values; callers write their tests so
// that NaN falls on the harmless side.
Projected project(const KWMatrix44Tmpl<double>& M, double x, double y)
{
    const double X = M[0][0] * x + M[0][1] * y + M[0][3];
    const double Y = M[1][0] * x + M[1][1] * y + M[1][3];
    const double Z = M[2][0] * x + M[2][1] * y + M[2][3];
    const double W = M[3][0] * x + M[3][1] * y + M[3][3];
    if (std::fabs(W) <= kTiny)
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                std::numeric_limits<double>::quiet_NaN()};
    return {X / W, Y / W, Z / W};
}

/// The ruler's reference point: the end of its base line nearer the camera.
KWVector2<double> referencePoint(const KWMatrix44Tmpl<double>& M, const KWRect<double>& b, bool vertical)
{
    const KWVector2<double> a = vertical ? KWVector2<double>(b.x + b.width, b.y + b.height)
                                         : KWVector2<double>(b.x, b.y + b.height);
    const KWVector2<double> c = vertical ? KWVector2<double>(b.x + b.width, b.y)
                                         : KWVector2<double>(b.x + b.width, b.y + b.height);
    // At equal depth, as for a layer facing the view, or when an end projects to NaN, the
    // comparison is false and the second end is taken: the right one, or the bottom one for
    // vertical text.
    return project(M, a.x, a.y).z < project(M, c.x, c.y).z ? a : c;
}

// Length on screen of the object-space step (dx, dy) taken from r. It is NaN when either end has
// no projection, and incrementFor and subdivisionsFor both allow for that.
double projectedSpan(const KWMatrix44Tmpl<double>& M, const KWVector2<double>& r, double dx, double dy)
{
    const Projected p = project(M, r.x, r.y), q = project(M, r.x + dx, r.y + dy);
    return std::hypot(q.x - p.x, q.y - p.y);
}

/// The four tab-stop images by type index (left, center, right, decimal),
/// loaded once for the process from the application's images.
const std::array<std::shared_ptr<HKMultiResTexture>, 4>& tabImages()
{
    // Indexed by getTypeAsIndex(), so the slots must keep that order. An image that fails to load
    // leaves a null entry, and drawTab then draws a plain quad in its place.
    static const std::array<std::shared_ptr<HKMultiResTexture>, 4> images = [] {
        const HKBundle* bundle = QVTalvexAssetBundle::shared();
        std::array<std::shared_ptr<HKMultiResTexture>, 4> t;
        t[0] = HKMakeTextureFromAssetName("M_OSC_Text_Ruler_TabLeft", bundle);
        t[2] = HKMakeTextureFromAssetName("M_OSC_Text_Ruler_TabRight", bundle);
        t[1] = HKMakeTextureFromAssetName("M_OSC_Text_Ruler_TabCenter", bundle);
        t[3] = HKMakeTextureFromAssetName("M_OSC_Text_Ruler_TabDecimal", bundle);
        return t;
    }();
    return images;
}

/// Forwards the context menu's commands to the ruler that made the menu.
class RulerMenuTarget final : public ui::Responder {
public:
    explicit RulerMenuTarget(TXRulersOverlay& ruler) : _ruler(ruler) {}
    // rfind with start 0 can match only at the very beginning, so this tests for the prefix
    // "menu". Commands of the context menu must keep that prefix to be accepted here.
    bool respondsToCommand(const std::string& name) const override { return name.rfind("menu", 0) == 0; }
    bool perform(const std::string& name, void*) override { return _ruler.performCommand(name); }

private:
    // A plain reference: the target must not outlive the ruler. menuForEvent hands it to the
    // ruler's own retainObject for that reason.
    TXRulersOverlay& _ruler;
};

} // namespace

TXRulersOverlay::TXRulersOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                 QVChannelBase* channel)
    : TXParagraphOverlay(host, view, object, channel)
{
    _textAttribs.font.size = 13.0;
    _textAttribs.color = ui::Color::white(0);
}

TXRulersOverlay::~TXRulersOverlay()
{
    // The drag timer's callback captures this, and the roving tip was started with this as its
    // owner, so both are ended before the ruler goes.
    stopDragTimer();
    QVHUDRovingTip::endTip(this);
}

// Uses the call only as a signal to restart the fade. The next draw compares getOverlayIsOn() with
// the switch set here and fades in or out accordingly.
void TXRulersOverlay::setText(TXTextLayout*) { setOverlayChan(nullptr); }

bool TXRulersOverlay::getOverlayIsOn()
{
    TXTextLayout* layer = getTextLayout();
    return layer && layer->getShowRulers();
}

// --- Geometry -------------------------------------------------------------------------------------

double TXRulersOverlay::incrementFor(const KWMatrix44Tmpl<double>& M, const KWRect<double>& b, bool vertical,
                                     double textWidth)
{
    // Distance between numbers, doubled from 100 until its span on screen exceeds 6 plus 0.7 of
    // the widest number. With a text width of 32 the limit is 28.4; if 100 units cover 10 pixels,
    // the spans tried are 10, 20 and 40, and the result is 400. Six doublings cap it at 6400. It
    // stays a multiple of 100, which numberTexture relies on.
    const double m = 0.7 * textWidth;
    const KWVector2<double> r = referencePoint(M, b, vertical);
    double inc = 100.0;
    for (int k = 0; k < 6; ++k) {
        const double span = vertical ? projectedSpan(M, r, 0.0, -inc) : projectedSpan(M, r, inc, 0.0);
        // A span that is not a number (a point on the camera plane) keeps 100.
        if (!(span <= 6.0 + m))
            break;
        inc *= 2.0;
    }
    return inc;
}

int TXRulersOverlay::subdivisionsFor(const KWMatrix44Tmpl<double>& M, const KWRect<double>& b, bool vertical,
                                     double increment, double backingScale)
{
    const KWVector2<double> r = referencePoint(M, b, vertical);
    const double span = vertical ? projectedSpan(M, r, 0.0, increment) : projectedSpan(M, r, increment, 0.0);
    // Ten parts need a span above 25 / 0.7, about 35.7 pixels at a backing scale of 1 and 71.4 at
    // 2. A NaN span fails the comparison and gives five.
    return 0.7 * span > 25.0 * backingScale ? 10 : 5;
}

void TXRulersOverlay::markPositions(double length, double increment, int subdivisions, double from, double to,
                                    std::vector<double>& major, std::vector<double>& minor)
{
    // Cleared before the checks, so bad input leaves both lists empty instead of keeping the marks
    // of an earlier call.
    major.clear();
    minor.clear();
    if (!(increment > 0.0) || !std::isfinite(length) || !std::isfinite(increment))
        return;
    from = std::max(from, 0.0);
    to = std::min(to, length);
    // Written as a negation so that a NaN limit ends here too, as does a range lying wholly off
    // the ruler.
    if (!(from <= to))
        return;
    // Minor marks fall on whole units. An increment smaller than the number of parts floors to 0,
    // and then there are none.
    const double step = subdivisions >= 2 ? std::floor(increment / subdivisions) : 0.0;
    // Only the increments that reach into [from, to].
    const double first = std::max(0.0, std::floor(from / increment) - 1.0);
    // Starting near from keeps the work to the visible piece of a long ruler. For length 950,
    // increment 400, 10 parts and the full range, the major marks are 400 and 800 and the minor
    // ones come every 40 up to 920, since 960 is past the end. Position 0 is left out of major;
    // its number is added by drawRulerNumbersAndMarks.
    for (double k = first; k * increment <= to; k += 1.0) {
        const double w = k * increment;
        if (k > 0 && w >= from)
            major.push_back(w);
        if (step > 0.0)
            for (int j = 1; j < subdivisions; ++j) {
                const double p = w + j * step;
                if (!(p < length))
                    break;
                if (p >= from && p <= to)
                    minor.push_back(p);
            }
    }
}

double TXRulersOverlay::rulerPosition(double ox, double oy, const KWRect<double>& b) const
{
    auto* layer = const_cast<TXRulersOverlay*>(this)->getTextLayout();
    const bool vertical = layer && layer->isVerticalLayout();
    // Object y grows upward while vertical text runs downward, so the position is measured down
    // from the top edge. The const_cast is there only because getTextLayout() is not const.
    return vertical ? (b.y + b.height) - oy : ox - b.x;
}

RSDrawableTexture* TXRulersOverlay::numberTexture(std::uint32_t value, double backingScale)
{
    // The images are rasterised for one backing scale, so a change of scale makes the whole cache
    // stale.
    if (backingScale != _lastBackingScale) {
        _lastBackingScale = backingScale;
        _numberTextures.clear();
    }
    for (auto it = _numberTextures.begin(); it != _numberTextures.end(); ++it)
        if (it->value == value) {
            // Moves the hit to the front, which keeps the list ordered by last use. splice relinks
            // the node without moving the texture, so the pointer stays good; it is owned by the
            // list and lasts until the entry is evicted or the cache is cleared.
            _numberTextures.splice(_numberTextures.begin(), _numberTextures, it);
            return _numberTextures.front().texture.get();
        }
    // Only multiples of 100 may be asked for: the division drops the rest, so 250 would come back
    // as the image of 200.
    return createNumberTexture(value / 100);
}

RSDrawableTexture* TXRulersOverlay::createNumberTexture(unsigned i)
{
    const std::uint32_t value = static_cast<std::uint32_t>(i) * 100u;
    std::unique_ptr<RSDrawableTexture> texture =
        HKMakeTextureFromString(std::to_string(value), _textAttribs, _lastBackingScale > 0.0 ? _lastBackingScale : 1.0);
    if (!texture)
        return nullptr;
    _numberTextures.push_front(NumberTexture{value, std::move(texture)});
    // Evicts from the back, the number used longest ago. The new entry is at the front, so it is
    // the last that could go.
    while (_numberTextures.size() > kMaxNumberTextures)
        _numberTextures.pop_back();
    return _numberTextures.front().texture.get();
}

KWVector2<double> TXRulersOverlay::_getMaxTextSize()
{
    // Measured once per backing scale; without a back-end that paints text
    // the digits are taken as 8 pixels wide and 16 high.
    const double bs = backingScale();
    if (_maxTextSizeScale != bs) {
        _maxTextSizeScale = bs;
        // The fallback is stored first and replaced only by a measured image that has a width, so
        // the increment never rests on a zero text width.
        _maxTextSize = {4 * 8.0, 16.0};
        char text[16];
        std::snprintf(text, sizeof text, "%d", 9999);
        if (std::unique_ptr<RSDrawableTexture> t = HKMakeTextureFromString(text, _textAttribs, bs); t && t->usedWidth() > 0)
            _maxTextSize = {static_cast<double>(t->usedWidth()), static_cast<double>(t->usedHeight())};
    }
    return _maxTextSize;
}

double TXRulersOverlay::_getIncrementsForTransform(const KWMatrix44Tmpl<double>& M)
{
    // Reads _drawBounds and _drawVertical, as the next two helpers do. draw() has to set them
    // first, or the measurement would be of the box drawn before.
    return incrementFor(M, _drawBounds, _drawVertical, _getMaxTextSize().x);
}

int TXRulersOverlay::_getNumSubmarksForIncrement(double increment, const KWMatrix44Tmpl<double>& M)
{
    return subdivisionsFor(M, _drawBounds, _drawVertical, increment, backingScale());
}

KWVector2<double> TXRulersOverlay::_getReferencePointForScreenSpaceMeasurement(const KWMatrix44Tmpl<double>& M)
{
    return referencePoint(M, _drawBounds, _drawVertical);
}

void TXRulersOverlay::_setupTexturesForIncrements(const std::vector<double>& shown, double rulerLength)
{
    const double bs = backingScale();
    if (bs != _lastBackingScale) {
        _lastBackingScale = bs;
        _numberTextures.clear();
    }
    for (double v : shown)
        if (v >= 0.0 && v <= rulerLength && v < 4294967295.0)
            numberTexture(static_cast<std::uint32_t>(v), bs);
}

void TXRulersOverlay::_setCorners(KWVector2<double>* c, double v, const KWVector2<double>& size)
{
    const KWRect<double>& b = _drawBounds;
    const double sf = _scaleFactor, bs = backingScale();
    // Pixels to object units: _scaleFactor includes the backing scale, so it is divided out again.
    // With both at 1, the top edge at 100, the left edge at 0, v = 200 and a 24 × 16 image, the
    // quad spans x 203 to 227 and y 104 to 120, hanging from the strip's outer edge 3 units past
    // its mark.
    const double sw = size.x * sf / bs, sh = size.y * sf / bs;
    if (_drawVertical) {
        // Vertical text has the number turned a quarter: it reads downward from its mark, with the
        // top of the digits toward the strip's outer edge. Corner order stays start-low, end-low,
        // end-high, start-high, as _drawTexture expects.
        const double R = b.x + b.width + 20 * sf, Y0 = b.y + b.height - v - 3 * sf;
        c[0] = {R - sh, Y0};
        c[1] = {R - sh, Y0 - sw};
        c[2] = {R, Y0 - sw};
        c[3] = {R, Y0};
    } else {
        const double T = b.y + b.height + 20 * sf, X0 = b.x + v + 3 * sf;
        c[0] = {X0, T - sh};
        c[1] = {X0 + sw, T - sh};
        c[2] = {X0 + sw, T};
        c[3] = {X0, T};
    }
}

KWVector2<double> TXRulersOverlay::_clipPercentageForCorners(const KWVector2<double>* c, const KWVector2<double>& edge)
{
    // A quad wholly past the edge keeps nothing (0), not a mirrored piece.
    const auto fraction = [](double e, double from, double to) {
        // An image without extent along this axis counts as wholly visible, which also avoids the
        // division by zero.
        if (!(to != from))
            return 1.0;
        return std::clamp((e - from) / (to - from), 0.0, 1.0);
    };
    // The fraction of the number that lies before the edge. A quad from x = 390 to 414 with the
    // edge at 400 keeps 10 / 24, about 0.42. The corners must still be in object space, where the
    // box edge is parallel to an axis.
    const double cx = edge.x >= c[1].x ? 1.0 : fraction(edge.x, c[0].x, c[1].x);
    const double cy = c[1].y >= edge.y ? 1.0 : fraction(edge.y, c[0].y, c[1].y);
    return {cx, cy};
}

void TXRulersOverlay::_drawTexture(RSDrawableTexture& texture, const KWVector2<double>* at,
                                   const KWVector2<double>& clipAt, Rasterine::GL& gl)
{
    // The far side cut back by the fractions: along the number's run, so a
    // turned ruler's number is cut square as well.
    const double f = std::clamp(clipAt.x * clipAt.y, 0.0, 1.0);
    // Nothing is left to show, or the fraction is not a number.
    if (!(f > 0.0))
        return;
    const KWVector2<double> c1(at[0].x + (at[1].x - at[0].x) * f, at[0].y + (at[1].y - at[0].y) * f);
    const KWVector2<double> c2(at[3].x + (at[2].x - at[3].x) * f, at[3].y + (at[2].y - at[3].y) * f);
    // The texture is cut by the same fraction as the quad, so the digits are cropped rather than
    // squeezed: 0.5 of a 24-pixel image draws its first 12 columns.
    const double tw = texture.usedWidth(), th = texture.usedHeight(), t = tw * f;
    const double corners[4][2] = {{at[0].x, at[0].y}, {c1.x, c1.y}, {c2.x, c2.y}, {at[3].x, at[3].y}};
    const double coords[4][2] = {{0.0, th}, {t, th}, {t, 0.0}, {0.0, 0.0}};
    // The strip's colour (white at 0.8 of the overlay's opacity) tints the
    // image; premultiplied, as the image is.
    const float a = 0.8f * _globalAlpha;
    gl.color4f(a, a, a, a);
    texture.drawQuad(corners, coords);
}

void TXRulersOverlay::_computeMarkTop(KWVector2<double>& markTop, KWVector2<double>& markBottom, double p,
                                      double length, const KWMatrix44Tmpl<double>& M)
{
    const KWRect<double>& b = _drawBounds;
    const KWVector2<double> base = _drawVertical ? KWVector2<double>(b.x + b.width, b.y + b.height - p)
                                                 : KWVector2<double>(b.x + p, b.y + b.height);
    const KWVector2<double> top = _drawVertical ? KWVector2<double>(base.x + length, base.y)
                                                : KWVector2<double>(base.x, base.y + length);
    const Projected a = project(M, base.x, base.y), c = project(M, top.x, top.y);
    // At scale 1 a line one pixel wide is crisp when centred on a pixel, hence the half. Otherwise
    // the line sits on whole coordinates; at scale 2 it is two pixels wide and fills one on each
    // side.
    const double off = backingScale() == 1.0 ? 0.5 : 0.0;
    markBottom = _roundVector({a.x, a.y}, off);
    markTop = _roundVector({c.x, c.y}, off);
}

KWVector2<double> TXRulersOverlay::_roundVector(const KWVector2<double>& v, double offset)
{
    // The small addition makes a value that arithmetic left just under a half round up like the
    // half itself: 12.49999995 becomes 13, so neighbouring marks do not settle on different
    // pixels.
    return {std::floor(v.x + 0.5 + kTiny) + offset, std::floor(v.y + 0.5 + kTiny) + offset};
}

double TXRulersOverlay::backingScale() const
{
    // Falls back to 1 when no positive scale is reported, since callers divide by the result.
    return HKGetBackingScaleFactor() > 0 ? HKGetBackingScaleFactor() : 1.0;
}

void TXRulersOverlay::transformCorners(KWVector2<double>* corners, const KWMatrix44Tmpl<double>& M)
{
    // Works in place, so each array may go through this once per draw; a second pass would project
    // view coordinates as if they were object ones.
    for (int i = 0; i < 4; ++i) {
        const Projected p = project(M, corners[i].x, corners[i].y);
        corners[i] = {p.x, p.y};
    }
}

// --- Helpers --------------------------------------------------------------------------------------

bool TXRulersOverlay::bounds(KWRect<double>& r, bool& vertical)
{
    TXTextLayout* layer = getTextLayout();
    if (!layer)
        return false;
    layer->getParagraphBounds(r);
    vertical = layer->isVerticalLayout();
    return true;
}

bool TXRulersOverlay::objToView(KWMatrix44Tmpl<double>& m)
{
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    if (!_viewDelegate || !delegate)
        return false;
    KWMatrix44Tmpl<double> worldToView, localToWorld;
    _viewDelegate->getWorldToView(worldToView);
    delegate->getLocalToWorldWithFourCornerTransform(localToWorld, true);
    // The layer's own transform applies first, then the view's, matching project(), which
    // multiplies the matrix by a column vector.
    m = worldToView * localToWorld;
    return true;
}

bool TXRulersOverlay::objectPoint(const ui::Event& e, double& ox, double& oy, double& fx, double& fy)
{
    fx = fy = 0.0;
    if (_delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        fx = film.x;
        fy = film.y;
    }
    // The projection overwrites the film point with the object point. Without an object delegate
    // of that type, ox and oy stay equal to the film coordinates.
    double x = fx, y = fy, z = 0.0;
    if (auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate))
        delegate->projectPointToObject(&x, &y, &z);
    ox = x;
    oy = y;
    return true;
}

void TXRulersOverlay::addToUndo()
{
    if (TXTextLayout* layer = getTextLayout())
        layer->addToUndo(QVLocalizedString(KWString("Text Layout Tab Stop Heading")), 0);
}

void TXRulersOverlay::endUndo()
{
    if (TXTextLayout* layer = getTextLayout())
        layer->endUndo();
}

void TXRulersOverlay::postSelectionChange()
{
    if (_delegate)
        _delegate->postNotification(0x200008);
}

void TXRulersOverlay::startDragTimer()
{
    // mouseDragged calls this at every event, so a running timer is kept instead of adding
    // another.
    if (_dragTimer)
        return;
    _dragTimer = rt::RunLoopTimer::create(0.025, true, [this](rt::RunLoopTimer&) {
        if (auto* v = dynamic_cast<QVGLViewer*>(_delegate))
            v->postRedisplay(false);
    });
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->addTimer(_dragTimer, rt::kDefaultMode);
}

void TXRulersOverlay::stopDragTimer()
{
    // The main loop was handed the timer as well, so it is invalidated before this pointer is
    // dropped.
    if (_dragTimer)
        _dragTimer->invalidate();
    _dragTimer.reset();
}

// --- Drawing --------------------------------------------------------------------------------------

void TXRulersOverlay::draw()
{
    TXTextLayout* layer = getTextLayout();
    if (!layer)
        return;
    const double bs = backingScale();
    // Has to come before the opacity test: a new overlay starts at 0, and this call is what starts
    // its fade. While the opacity is 0 nothing is drawn in the picking pass either, so a hidden
    // ruler offers no part to hit.
    setAlphaOfElements();
    if (_globalAlpha <= 0.0f)
        return;
    KWMatrix44Tmpl<double> M;
    KWRect<double> b;
    bool vertical = false;
    if (!objToView(M) || !bounds(b, vertical))
        return;
    const double sf = calcScaleFactorForPoint(KWVector3<double>(b.width * 0.5, b.y + b.height, 0.0), M) * bs;
    // No finite factor: nothing to draw.
    if (!(sf > 0.0) || !std::isfinite(sf))
        return;
    // Kept for the helpers below, which take the box, the direction and the scale from these
    // members. Lengths written as a number times sf keep their size on screen as the view zooms.
    _scaleFactor = sf;
    _drawBounds = b;
    _drawVertical = vertical;
    const double t = 20.0 * sf;
    // Top left, top right, bottom right, bottom left. offsetFromBox picks its edges by these
    // indices.
    pbcorners[0] = {b.x, b.y + b.height};
    pbcorners[1] = {b.x + b.width, b.y + b.height};
    pbcorners[2] = {b.x + b.width, b.y};
    pbcorners[3] = {b.x, b.y};
    if (vertical) {
        rulerCorners[0] = {b.x + b.width, b.y + b.height};
        rulerCorners[1] = {b.x + b.width + t, b.y + b.height};
        rulerCorners[2] = {b.x + b.width + t, b.y};
        rulerCorners[3] = {b.x + b.width, b.y};
    } else {
        rulerCorners[0] = {b.x, b.y + b.height + t};
        rulerCorners[1] = {b.x + b.width, b.y + b.height + t};
        rulerCorners[2] = {b.x + b.width, b.y + b.height};
        rulerCorners[3] = {b.x, b.y + b.height};
    }
    // Done before the offset is worked out, because offsetFromBox needs the box as it appears in
    // the view.
    transformCorners(pbcorners, M);
    const bool selecting = HKIsSelecting();
    Rasterine::GL gl;
    // From here to the end there must be no early return: the attributes and the matrix pushed
    // here are popped only at the bottom.
    gl.pushAttrib(Rasterine::GLenums::kHintBit | Rasterine::GLenums::kColorBufferBit |
                  Rasterine::GLenums::kPolygonBit | Rasterine::GLenums::kLineBit |
                  Rasterine::GLenums::kEnableBit | Rasterine::GLenums::kCurrentBit);
    // Smoothed edges for the strip, its numbers and its marks.
    gl.enable(Rasterine::GLenums::kPolygonSmooth);
    gl.hint(Rasterine::GLenums::kPolygonSmoothHint, Rasterine::GLenums::kNicest);
    gl.enable(Rasterine::GLenums::kLineSmooth);
    gl.hint(Rasterine::GLenums::kLineSmoothHint, Rasterine::GLenums::kNicest);
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    // The points are projected by M in this code, so the modelview must not transform them again;
    // it carries only the offset set below.
    gl.loadIdentity();
    // The ruler stands 8 view units off the box, on the side away from it.
    const KWVector2<double> off = offsetFromBox(pbcorners, vertical) * (8.0 * bs);
    gl.translated(off.x, off.y, 0.0);
    transformCorners(rulerCorners, M);
    if (selecting) {
        // The strip answers with kRulerPart in the picking pass; tabs drawn after it load names of
        // their own.
        loadName(static_cast<unsigned>(kRulerPart));
        drawRulerBackground(gl);
    } else {
        // The strip, then its outline over it, then the numbers and marks.
        gl.color4f(1.0f, 1.0f, 1.0f, 0.8f * _globalAlpha);
        gl.disable(Rasterine::GLenums::kBlend);
        drawRulerBackground(gl);
        gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
        gl.enable(Rasterine::GLenums::kBlend);
        gl.begin(Rasterine::GLenums::kLineLoop);
        for (const KWVector2<double>& c : rulerCorners)
            gl.vertex2d(c.x, c.y);
        gl.end();
        drawRulerNumbersAndMarks(gl, M);
    }
    // The tab stops of the current paragraph.
    if (!layer->getParagraphStyles().empty()) {
        // Fetched anew at each draw, since an edit may have changed the layer's stops. The index
        // in this list is the one used in part numbers and in calls to the layer.
        _tabStops = layer->getTabs();
        for (std::size_t i = 0; i < _tabStops.size(); ++i) {
            // The stop being dragged is left out here, in the picking pass too, so the hit check
            // finds what lies under it.
            if (_dragged && static_cast<int>(i) == _selectedTabStop)
                continue;
            const double p = _tabStops[i]->getPosition();
            // A stop past the far end of the box is not drawn but stays in the layer: with a width
            // of 400, one at 450 is skipped. The others keep their indices, so their parts still
            // match.
            if (vertical ? b.y > b.y + b.height - p : p + b.x > b.x + b.width)
                continue;
            if (selecting)
                loadName(static_cast<unsigned>(_dragged ? kRulerPart : kTabPart + static_cast<std::int32_t>(i)));
            drawTab(gl, _tabStops[i]->getTypeAsIndex(),
                    vertical ? KWVector2<double>(b.x + b.width, b.y + b.height - p)
                             : KWVector2<double>(b.x + p, b.y + b.height),
                    false, M);
        }
        if (!selecting && _dragged && _selectedTabStop >= 0 && _selectedTabStop < static_cast<int>(_tabStops.size())) {
            const TXTabStop* tab = _tabStops[static_cast<std::size_t>(_selectedTabStop)];
            // mouseDown set the start along the ruler to this position p, so p plus the delta is
            // the pointer's own object coordinate: p = 200 and a pointer at 260 give a delta of 60
            // and a mark at 260.
            const double p = tab->getPosition();
            if (_deleteTab)
                drawTab(gl, tab->getTypeAsIndex(), _movedTabStopPosition, true, M);
            else
                drawTab(gl, tab->getTypeAsIndex(),
                        vertical ? KWVector2<double>(b.x + b.width, p + _deltaY)
                                 : KWVector2<double>(p + _deltaX, b.y + b.height),
                        false, M);
        }
    }
    // Resets the name so that anything drawn afterwards does not answer as the last tab.
    if (selecting)
        loadName(0);
    gl.popMatrix();
    gl.popAttrib();
}

KWVector2<double> TXRulersOverlay::offsetFromBox(const KWVector2<double>* pb, bool vertical)
{
    // Along the strip's own thickness, away from the box: from the box's
    // left edge towards its right one for vertical text, from its bottom
    // edge towards its top otherwise. Taken from the box as the view shows
    // it, this holds for a layer turned any way and for a mirroring view.
    const KWVector2<double> d = vertical ? KWVector2<double>(pb[1].x - pb[0].x, pb[1].y - pb[0].y)
                                         : KWVector2<double>(pb[0].x - pb[3].x, pb[0].y - pb[3].y);
    const double n = std::sqrt(d.x * d.x + d.y * d.y);
    // A box collapsed to a line, or corners without a projection, have no direction; the ruler
    // then stands directly at the box. For a box whose left edge runs from (10, 10) to (10, 110)
    // in the view, horizontal text gives (0, 1).
    if (!(n >= kTiny) || !std::isfinite(n))
        return {0.0, 0.0};
    return {d.x / n, d.y / n};
}

void TXRulersOverlay::drawRulerBackground(Rasterine::GL& gl)
{
    gl.begin(Rasterine::GLenums::kQuads);
    for (const KWVector2<double>& c : rulerCorners)
        gl.vertex2d(c.x, c.y);
    gl.end();
}

void TXRulersOverlay::drawRulerNumbersAndMarks(Rasterine::GL& gl, const KWMatrix44Tmpl<double>& M)
{
    const KWRect<double>& b = _drawBounds;
    const bool vertical = _drawVertical;
    const double bs = backingScale(), sf = _scaleFactor;
    const double L = vertical ? b.height : b.width;
    // Marks in the view only.
    const double inc = _getIncrementsForTransform(M);
    const int n = _getNumSubmarksForIncrement(inc, M);
    double from = 0.0, to = L;
    if (ui::View* view = _viewDelegate ? _viewDelegate->getView() : nullptr) {
        // The view's extent along the ruler, as positions on it.
        const double w = view->frame().size.width * bs, h = view->frame().size.height * bs;
        // o and e are where positions 0 and 1 of the ruler appear in the view, so e − o is the
        // screen step of one unit at the ruler's start.
        const Projected o = project(M, vertical ? b.x + b.width : b.x, b.y + b.height);
        const Projected e = project(M, vertical ? b.x + b.width : b.x + 1.0, vertical ? b.y + b.height - 1.0 : b.y + b.height);
        const double ux = e.x - o.x, uy = e.y - o.y, u2 = ux * ux + uy * uy;
        // Without a usable direction the range stays the whole ruler, 0 to L.
        if (u2 > 0.0 && std::isfinite(u2)) {
            double lo = std::numeric_limits<double>::max(), hi = -lo;
            for (auto [cx, cy] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
                // Drops each view corner onto the ruler's line and reads off its position. With
                // o.x = 100, a step of (2, 0) and a view 800 wide, the corners give −50 and 350.
                // The widest range is kept, then widened by one increment at both ends so that a
                // number starting just outside still shows.
                const double s = ((cx - o.x) * ux + (cy - o.y) * uy) / u2;
                lo = std::min(lo, s);
                hi = std::max(hi, s);
            }
            from = lo - inc;
            to = hi + inc;
        }
    }
    std::vector<double> major, minor;
    markPositions(L, inc, n, from, to, major, minor);
    // The numbers, at 0 and the major marks shown, over the strip drawn once
    // more (its colour tints them); one running past the far margin is cut
    // there.
    std::vector<double> shown;
    // markPositions leaves 0 out of the major marks, so its number is added here when the start of
    // the ruler is in range.
    if (from <= 0.0)
        shown.push_back(0.0);
    for (double v : major)
        if (v <= L && v >= from)
            shown.push_back(v);
    _setupTexturesForIncrements(shown, L);
    gl.color4f(1.0f, 1.0f, 1.0f, 0.8f * _globalAlpha);
    drawRulerBackground(gl);
    // Only the direction along the ruler limits the numbers. The other coordinate is set far out,
    // so its fraction is 1 and the product in _drawTexture is the one that counts.
    const KWVector2<double> edge = vertical ? KWVector2<double>(2147483647.0, b.y)
                                            : KWVector2<double>(b.x + b.width, -2147483648.0);
    for (double v : shown) {
        RSDrawableTexture* texture = numberTexture(static_cast<std::uint32_t>(v), bs);
        if (!texture || texture->usedWidth() == 0)
            continue;
        KWVector2<double> c[4];
        // The order matters: the corners are set in object units, the cut is measured in those
        // units, and only then are they projected.
        _setCorners(c, v, {static_cast<double>(texture->usedWidth()), static_cast<double>(texture->usedHeight())});
        const KWVector2<double> clip = _clipPercentageForCorners(c, edge);
        transformCorners(c, M);
        _drawTexture(*texture, c, clip, gl);
    }
    // The marks.
    gl.color4f(0.0f, 0.0f, 0.0f, 0.87f * _globalAlpha);
    gl.lineWidth(static_cast<float>(bs));
    gl.begin(Rasterine::GLenums::kLines);
    KWVector2<double> top, bottom;
    for (double p : major) {
        // Major marks are 16.9 * sf long and minor ones 5.2 * sf, both inside the strip's 20 * sf.
        _computeMarkTop(top, bottom, p, 13 * 1.3 * sf, M);
        gl.vertex2d(bottom.x, bottom.y);
        gl.vertex2d(top.x, top.y);
    }
    for (double p : minor) {
        _computeMarkTop(top, bottom, p, 4 * 1.3 * sf, M);
        gl.vertex2d(bottom.x, bottom.y);
        gl.vertex2d(top.x, top.y);
    }
    gl.end();
}

void TXRulersOverlay::drawTab(Rasterine::GL& gl, int type, const KWVector2<double>& pos, bool deleted,
                              const KWMatrix44Tmpl<double>& M)
{
    // A type from a file outside the four is drawn as a left tab.
    if (type < 0 || type > 3)
        type = 0;
    const double bs = backingScale();
    const double px = pos.x, py = pos.y;
    // The image's size in pixels at the backing scale (12 × 10 points
    // should it be missing).
    const std::shared_ptr<HKMultiResTexture>& image = tabImages()[static_cast<std::size_t>(type)];
    const double w = (image ? image->width() : 12.0) * bs, h = (image ? image->height() : 10.0) * bs;
    // A live stop is laid out in object units and projected later, so it needs _scaleFactor. A
    // deleted one is laid out directly in view pixels: 24 pixels of image width become about 17.
    const double s = deleted ? 0.714 : _scaleFactor * 0.714 * 2.0 / bs;
    // The mark stands with its left edge (left tab), its right edge (right
    // tab) or its middle on the stop, at the size it is drawn.
    const double half = (image ? image->getHalfWidth() : 6.0) * bs;
    // Center and decimal tabs share the middle. With s * w = 12 and the stop at 100, a left tab
    // covers 100 to 112, a right tab 88 to 100 and the other two 94 to 106.
    const double d = type == 0 ? 0.0 : type == 2 ? -(s * w) : -(s * half);
    KWVector2<double> c[4];
    if (_drawVertical) {
        c[0] = {px, py - d};
        c[1] = {px, py - d - s * w};
        c[2] = {px + s * h, py - d - s * w};
        c[3] = {px + s * h, py - d};
    } else {
        c[0] = {px + d, py};
        c[1] = {px + d + s * w, py};
        c[2] = {px + d + s * w, py + s * h};
        c[3] = {px + d, py + s * h};
    }
    if (!deleted)
        transformCorners(c, M);
    // A deleted tab follows the pointer: its point is the view's own.
    if (deleted) {
        // Drops the ruler's 8-unit offset for this mark, which would otherwise shift it away from
        // the pointer. The matching pop is at the end of the method.
        gl.matrixMode(Rasterine::GLenums::kModelview);
        gl.pushMatrix();
        gl.loadIdentity();
    }
    const bool selecting = HKIsSelecting();
    if (image && !selecting) {
        // The image upright on the base line (turned with the ruler of
        // vertical text), in opaque white: not faded with the ruler.
        const double corners[4][2] = {{c[0].x, c[0].y}, {c[1].x, c[1].y}, {c[2].x, c[2].y}, {c[3].x, c[3].y}};
        const double iw = image->width(), ih = image->height();
        // Image row 0 lies on the base line here, the opposite way up from the number textures in
        // _drawTexture.
        const double coords[4][2] = {{0.0, 0.0}, {iw, 0.0}, {iw, ih}, {0.0, ih}};
        image->drawQuad(corners, coords, 1.0f, 1.0f, 1.0f, 1.0f);
    } else {
        // The picking pass (or no image): the mark's quad.
        if (!selecting)
            gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
        gl.begin(Rasterine::GLenums::kQuads);
        for (const KWVector2<double>& k : c)
            gl.vertex2d(k.x, k.y);
        gl.end();
    }
    if (deleted)
        gl.popMatrix();
}

// --- Mouse ----------------------------------------------------------------------------------------

void TXRulersOverlay::mouseDown(const ui::Event& e)
{
    TXTextLayout* layer = getTextLayout();
    KWRect<double> b;
    bool vertical = false;
    if (!layer || !bounds(b, vertical))
        return;
    double ox = 0, oy = 0;
    objectPoint(e, ox, oy, _startFilmX, _startFilmY);
    _startX = ox;
    _startY = oy;
    _deltaX = _deltaY = _deltaFilmX = _deltaFilmY = 0.0;
    const std::int32_t part = _activePart;
    if (part == kRulerPart) {
        // Only arms the insertion. mouseUp carries it out if no drag event came in between.
        _insertTab = true;
        _insertPos = vertical ? (b.y + b.height) - oy : ox - b.x;
    } else if (part & kTabPart) {
        // A tab's part is kTabPart plus its index, so clearing the flag leaves the index. It is
        // checked against a freshly fetched list below, and -1 stands for no stop.
        _selectedTabStop = part & ~kTabPart;
        _tabStops = layer->getTabs();
        if (_selectedTabStop < static_cast<int>(_tabStops.size())) {
            const double p = _tabStops[static_cast<std::size_t>(_selectedTabStop)]->getPositionChannel().getValueAsDouble(
                kCMTimeZero);
            (vertical ? _startY : _startX) = p;
            // The second click of a double click changes the type as its own undo step; the
            // release after it changes nothing unless the pointer was dragged.
            if (e.clickCount == 2) {
                addToUndo();
                if (_delegate)
                    _delegate->willSetChannel(channel());
                layer->cycleTabType(static_cast<unsigned>(_selectedTabStop));
                if (_delegate)
                    _delegate->didSetChannel(channel());
                endUndo();
            }
        } else {
            _selectedTabStop = -1;
        }
    }
    postSelectionChange();
}

void TXRulersOverlay::mouseDragged(const ui::Event& e)
{
    TXTextLayout* layer = getTextLayout();
    KWRect<double> b;
    bool vertical = false;
    if (!layer || !bounds(b, vertical))
        return;
    startDragTimer();
    if (_insertTab) {
        // Any drag after pressing the bare strip cancels the insertion, with no threshold: mouseUp
        // inserts only while _dragged is false.
        _dragged = true;
        return;
    }
    double ox = 0, oy = 0, fx = 0, fy = 0;
    objectPoint(e, ox, oy, fx, fy);
    _deltaFilmX = fx - _startFilmX;
    _deltaFilmY = fy - _startFilmY;
    // Small movements of the hand do not count as a drag. Once the threshold is passed _dragged
    // stays set until mouseUp, so the tip is started once, even if the pointer returns to where it
    // began.
    if (std::fabs(_deltaFilmX) + std::fabs(_deltaFilmY) > kDragThreshold && !_dragged) {
        QVHUDRovingTip::startTip(305, this);
        _dragged = true;
    }
    if (_delegate) {
        const KWVector2<float> v = _delegate->viewCoords2DForEvent(&e);
        _movedTabStopPosition = {v.x, v.y};
    }
    _deltaX = ox - _startX;
    _deltaY = oy - _startY;
    if (QVHUDRovingTip::isTipUp() && !_deleteTab && _selectedTabStop >= 0) {
        const double q = vertical ? (b.y + b.height) - oy : ox - b.x;
        const double extent = vertical ? b.height : b.width;
        // Shows the position and its share of the box: 150 in a width of 600 gives 25 percent. An
        // empty box shows 0 instead of dividing by zero.
        QVHUDRovingTip::updateTip(dragTipText(q, extent != 0.0 ? 100.0 * q / extent : 0.0));
    }
    // Renews _activePart for the pointer's present place; the test below depends on it.
    hitCheck(e);
    // Needed besides the part: a tab near the end can stick out past the strip and answers as the
    // ruler during a drag.
    const bool outside = vertical ? (oy < b.y || oy > b.y + b.height) : (ox < b.x || ox > b.x + b.width);
    auto* viewer = dynamic_cast<QVGLViewer*>(_delegate);
    if (_dragged && _selectedTabStop >= 0 && (_activePart != kRulerPart || outside)) {
        _deleteTab = true;
        if (QVHUDRovingTip::isTipUp())
            QVHUDRovingTip::hideTip();
        if (viewer)
            viewer->setCursor(kDisappearingItemCursor);
    } else {
        // Bringing the stop back over the ruler takes the deletion back; nothing has been changed
        // in the layer yet.
        _deleteTab = false;
        if (viewer)
            viewer->setCursor(_tabCursor);
    }
    if (_delegate)
        _delegate->notifyChangeDone();
}

void TXRulersOverlay::mouseUp(const ui::Event& e)
{
    TXTextLayout* layer = getTextLayout();
    KWRect<double> b;
    bool vertical = false;
    if (!layer || !bounds(b, vertical))
        return;
    stopDragTimer();
    // Wraps a change in one undo step and in the channel notices, opened and closed in mirrored
    // order. All three edits below go through it.
    auto bracket = [&](auto change) {
        addToUndo();
        if (_delegate)
            _delegate->willSetChannel(channel());
        change();
        if (_delegate)
            _delegate->didSetChannel(channel());
        endUndo();
    };
    // At most one edit per release: a click on the strip inserts, a stop dropped off the ruler is
    // deleted, and a dragged one is moved. A plain click on a tab matches none.
    if (_insertTab && !_dragged) {
        bracket([&] { layer->insertTab(_insertPos); });
    } else if (_deleteTab && _selectedTabStop >= 0) {
        bracket([&] { layer->deleteTab(static_cast<unsigned>(_selectedTabStop)); });
        if (_delegate && _viewDelegate) {
            const KWVector2<float> v = _delegate->viewCoords2DForEvent(&e);
            HKPoofAtViewLocation(v.x, v.y, _viewDelegate->getView(), true);
        }
        if (auto* viewer = dynamic_cast<QVGLViewer*>(_delegate))
            viewer->setCursor("Arrow");
    } else if (_dragged && _selectedTabStop >= 0) {
        double ox = 0, oy = 0, fx = 0, fy = 0;
        objectPoint(e, ox, oy, fx, fy);
        // The final position comes from the release event itself, not from the last drag event.
        const double p = vertical ? (b.y + b.height) - oy : ox - b.x;
        bracket([&] { layer->setTabToPos(static_cast<unsigned>(_selectedTabStop), p); });
    }
    // Cleared before the notifications below, so whatever they set off finds no drag in progress.
    _selectedTabStop = -1;
    _dragged = _deleteTab = _insertTab = false;
    if (QVHUDRovingTip::isTipUp())
        QVHUDRovingTip::endTip();
    postSelectionChange();
    if (_delegate)
        _delegate->notifyChangeDone();
}

std::string TXRulersOverlay::getCursorWithEvent(const ui::Event&)
{
    if (_activePart == 0)
        return std::string();
    return _activePart == kRulerPart ? "Arrow" : _tabCursor;
}

// --- Context menu ---------------------------------------------------------------------------------

std::shared_ptr<ui::Menu> TXRulersOverlay::menuForEvent(const ui::Event& e)
{
    TXTextLayout* layer = getTextLayout();
    KWRect<double> b;
    bool vertical = false;
    if (!layer || !bounds(b, vertical))
        return nullptr;
    // A context click need not follow a mouseDown here, so the part under the pointer is looked up
    // for this event.
    hitCheck(e);
    auto menu = std::make_shared<ui::Menu>();
    auto* target = retainObject(std::make_unique<RulerMenuTarget>(*this));
    // The command string travels through RulerMenuTarget to performCommand, which compares it
    // letter by letter; a name changed here has to be changed there as well.
    auto add = [&](const char* key, const char* command) {
        menu->addItem(QVLocalizedString(KWString(key)).toUTF8(), command).setTarget(target);
    };
    if (_activePart & kTabPart) {
        // Stays set after the menu is returned, because the chosen command carries no index and
        // performCommand reads it from here.
        _selectedTabStop = _activePart & ~kTabPart;
        add("Text Ruler Left Tab", "menuChangeSelectedToLeft:");
        add("Text Ruler Center Tab", "menuChangeSelectedToCenter:");
        add("Text Ruler Right Tab", "menuChangeSelectedToRight:");
        add("Text Ruler Decimal Tab", "menuChangeSelectedToDecimal:");
        menu->addItem(ui::MenuItem::separator());
        add("Text Ruler Delete Tab", "menuDeleteSelectedTab:");
        return menu;
    }
    if (_activePart == kRulerPart) {
        double ox = 0, oy = 0, fx = 0, fy = 0;
        objectPoint(e, ox, oy, fx, fy);
        // The insertion point is fixed when the menu opens; by the time a command is chosen the
        // pointer has moved to the menu item.
        _clickX = vertical ? (b.y + b.height) - oy : ox - b.x;
        add("Text Ruler Create Left Tab", "menuCreateLeftTab:");
        add("Text Ruler Create Center Tab", "menuCreateCenterTab:");
        add("Text Ruler Create Right Tab", "menuCreateRightTab:");
        add("Text Ruler Create Decimal Tab", "menuCreateDecimalTab:");
        return menu;
    }
    return nullptr;
}

bool TXRulersOverlay::performCommand(const std::string& command)
{
    TXTextLayout* layer = getTextLayout();
    if (!layer)
        return false;
    static const std::pair<const char*, TXTabType> kRetype[] = {{"menuChangeSelectedToLeft:", kTXTabLeft},
                                                                {"menuChangeSelectedToCenter:", kTXTabCenter},
                                                                {"menuChangeSelectedToRight:", kTXTabRight},
                                                                {"menuChangeSelectedToDecimal:", kTXTabDecimal}};
    static const std::pair<const char*, TXTabType> kCreate[] = {{"menuCreateLeftTab:", kTXTabLeft},
                                                                {"menuCreateCenterTab:", kTXTabCenter},
                                                                {"menuCreateRightTab:", kTXTabRight},
                                                                {"menuCreateDecimalTab:", kTXTabDecimal}};
    bool known = false;
    for (const auto& [name, type] : kRetype)
        if (command == name && _selectedTabStop >= 0) {
            addToUndo();
            layer->setTabToType(static_cast<unsigned>(_selectedTabStop), type);
            known = true;
        }
    for (const auto& [name, type] : kCreate)
        if (command == name) {
            addToUndo();
            layer->insertTab(_clickX, type);
            known = true;
        }
    if (command == "menuDeleteSelectedTab:" && _selectedTabStop >= 0) {
        addToUndo();
        layer->deleteTab(static_cast<unsigned>(_selectedTabStop));
        known = true;
    }
    if (!known)
        return false;
    postSelectionChange();
    if (auto* objects = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate))
        objects->didSelectContextMenuItem();
    return true;
}

std::string TXRulersOverlay::dragTipText(double position, double percent)
{
    // The format is our own string table's: two doubles.
    std::string format = QVLocalizedString(KWString("Text Ruler Drag Tab HUD Tip")).toUTF8();
    // A lookup that gives back the key itself has no entry in the table. The built-in format then
    // turns 150 and 25 into "150.0 (25%)".
    if (format.empty() || format == "Text Ruler Drag Tab HUD Tip")
        format = "%.1f (%.0f%%)";
    char text[128];
    // A longer result is cut to 127 characters and still terminated.
    std::snprintf(text, sizeof text, format.c_str(), position, percent);
    return text;
}
