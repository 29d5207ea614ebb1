/*
 * Draws a scroll bar along a text box, or a miniature of the text when the layout method is 3, and
 * turns mouse presses and drags on it into scrolling. Each draw() first runs updateGeometry(),
 * which reads the layer, passes plain values to computeGeometry() and copies the resulting quads
 * into members that the drawing helpers read. In a selection pass draw() fills one named area per
 * part instead, and the mouse handlers compare _activePart with those same part values. A drag
 * relies on the free space that the last updateGeometry() stored.
 */
#include <Letterloom/UI/TXScrollBarsOverlay.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/Application/QVLocking.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVTalvexAssetBundle.h>

#include <cmtime/CMTime.h>
#include <handlewick/HKMultiResTexture.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <ui/Event.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The bar has no arrow buttons.
constexpr double kArrowButtonHeight = 0.0;

/// The six slices of the textured form, loaded once for the process from
/// the application's images: the trough's top, middle and bottom, the
/// bar's top, middle and bottom.
struct ScrollBarSlices {
    // Any of these can be null: loadedSliceSizes() and slice() test each pointer before using it,
    // so one absent image leaves the other five in use.
    std::shared_ptr<HKMultiResTexture> _scrollBarContTop, _scrollBarContMiddle, _scrollBarContBottom;
    std::shared_ptr<HKMultiResTexture> _scrollBarTop, _scrollBarMiddle, _scrollBarBottom;
};

// The images are loaded on the first call and kept until the process ends. The function-local
// static makes the loading run once even if two threads arrive together.
const ScrollBarSlices& scrollBarSlices()
{
    static const ScrollBarSlices slices = [] {
        const HKBundle* bundle = QVTalvexAssetBundle::shared();
        ScrollBarSlices s;
        s._scrollBarContTop = HKMakeTextureFromAssetName("M_OSC_Text_ScrollbarGutter-Top", bundle);
        s._scrollBarContMiddle = HKMakeTextureFromAssetName("M_OSC_Text_ScrollbarGutter-Middle", bundle);
        s._scrollBarContBottom = HKMakeTextureFromAssetName("M_OSC_Text_ScrollbarGutter-Bottom", bundle);
        s._scrollBarTop = HKMakeTextureFromAssetName("M_OSC_Text_Scrollbar-Top", bundle);
        s._scrollBarMiddle = HKMakeTextureFromAssetName("M_OSC_Text_Scrollbar-Middle", bundle);
        s._scrollBarBottom = HKMakeTextureFromAssetName("M_OSC_Text_Scrollbar-Bottom", bundle);
        return s;
    }();
    return slices;
}

using Quad = TXScrollBarsOverlay::Quad;

// Corner order matters to all users of a Quad. The container and the bar run top left, top right,
// bottom right, bottom left, with y pointing up, so corners 0 and 3 are the left side and 0 and 1
// the top side.
Quad quad(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3)
{
    return Quad{KWVector2<double>(x0, y0), KWVector2<double>(x1, y1), KWVector2<double>(x2, y2),
                KWVector2<double>(x3, y3)};
}

} // namespace

TXScrollBarsOverlay::TXScrollBarsOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                         QVChannelBase* channel)
    : TXParagraphOverlay(host, view, object, channel)
{
}

TXScrollBarsOverlay::~TXScrollBarsOverlay() = default;

// Reads the pixel sizes that set the bar's thickness, its shortest length and its end pieces. A
// slice without a texture keeps the value SliceSizes starts with, so the geometry can be computed
// without that image.
TXScrollBarsOverlay::SliceSizes TXScrollBarsOverlay::loadedSliceSizes()
{
    const ScrollBarSlices& t = scrollBarSlices();
    SliceSizes s;
    if (t._scrollBarContMiddle)
        s.containerMiddleWidth = t._scrollBarContMiddle->width();
    if (t._scrollBarMiddle)
        s.barMiddleWidth = t._scrollBarMiddle->width();
    if (t._scrollBarTop)
        s.barTopHeight = t._scrollBarTop->height();
    if (t._scrollBarBottom)
        s.barBottomHeight = t._scrollBarBottom->height();
    if (t._scrollBarContTop)
        s.containerTopHeight = t._scrollBarContTop->height();
    if (t._scrollBarContBottom)
        s.containerBottomHeight = t._scrollBarContBottom->height();
    return s;
}

// Detaches the overlay channel, then switches scrolling on if the layer is a TXTextInput. The
// layout is invalidated after the switch so that it is worked out again with scrolling enabled.
void TXScrollBarsOverlay::setText(TXTextLayout* layer)
{
    setOverlayChan(nullptr);
    if (auto* input = dynamic_cast<TXTextInput*>(layer)) {
        input->enableScroll(true);
        input->invalidateLayout();
    }
}

bool TXScrollBarsOverlay::getOverlayIsOn()
{
    TXTextLayout* layer = getTextLayout();
    return layer && layer->getShowScrollBars();
}

// Returns a shift 9 units long in view space, along one side of the box. For a vertical bar with
// corner 0 at (10, 10) and corner 1 at (40, 50), the side is (30, 40), its length 50, and the
// shift (5.4, 7.2).
KWVector2<double> TXScrollBarsOverlay::nudgeFor(const Quad& pbView, bool horizontal)
{
    // Out of the box's right edge (from its left edge towards it) for a
    // vertical bar, out of its bottom edge (from its top edge towards it)
    // for a horizontal one, as the view shows the box: whichever way the
    // layer is turned, and to the other side when the view mirrors it.
    const KWVector2<double> d = horizontal ? KWVector2<double>(pbView[3].x - pbView[0].x, pbView[3].y - pbView[0].y)
                                           : KWVector2<double>(pbView[1].x - pbView[0].x, pbView[1].y - pbView[0].y);
    const double n = std::sqrt(d.x * d.x + d.y * d.y);
    // Written as a negated comparison so that a NaN length is caught too. A box collapsed to a
    // point in the view gets no shift instead of a division by almost zero.
    if (!(n >= 1e-7) || !std::isfinite(n))
        return {0.0, 0.0};
    return {9.0 * d.x / n, 9.0 * d.y / n};
}

bool TXScrollBarsOverlay::enablePreview()
{
    TXTextLayout* layer = getTextLayout();
    return layer && layer->getLayoutMethod() == 3;
}

// Finds the one scale at which the whole text fits the preview. The two output references are
// written only when the result is true; on false they keep what the caller had in them.
bool TXScrollBarsOverlay::barScale(double available, double H, double s, double boxAcross, double tallestLine,
                                   double& vertScale, double& horScale)
{
    if (!(H > 0.0))
        return false;
    // A box of no width has no preview; a flipped one is taken by its size.
    const double across = std::fabs(boxAcross);
    if (!(across >= 1e-7))
        return false;
    // The text must fit the box's length less 3 * s, and is never enlarged by this term. With
    // available 203, s 1 and H 400 this gives 200 / 400 = 0.5.
    vertScale = std::min(1.0, (available - 3.0 * s) / H);
    horScale = 47.0 * s / across;
    // Both directions take the smaller scale, so the miniature keeps the text's proportions. The
    // rest of the class relies on the two values being equal.
    const double scale = std::min(vertScale, horScale);
    vertScale = horScale = scale;
    // Caps the tallest line at 5 units in the miniature. At scale 0.5 a line of height 20 would
    // take 10, so the scale drops to 5 / 20 = 0.25.
    if (tallestLine > 0.0 && scale * tallestLine > 5.0)
        vertScale = horScale = 5.0 / tallestLine;
    return true;
}

// Works out every quad from the inputs alone, in the layer's own coordinates with y pointing up,
// and touches no member. A vertical bar lies to the right of the box, a horizontal one below it.
TXScrollBarsOverlay::Geometry TXScrollBarsOverlay::computeGeometry(const Inputs& in)
{
    Geometry g;
    const KWRect<double>& b = in.bounds;
    const double x = b.x, y = b.y, w = b.width, h = b.height, r = x + w, t = y + h;
    const double s = in.scaleFactor, k = in.capHeight, P = in.position;
    const double kContainerGap = in.slices.containerGap();
    const double kScrollBarContainerWidth = in.slices.containerWidth();
    const double kMinimumScrollBarHeight = in.slices.minimumBarHeight();
    g.horizontal = isHorizontal(in.layoutMethod, in.verticalText);
    g.preview = in.layoutMethod == 3;
    const double L = g.horizontal ? std::fabs(w) : std::fabs(h);
    g.available = L;
    // Later steps divide by L, so an empty or non-finite box, or a scale that is not positive,
    // returns here with only the orientation, the preview flag and the length filled in.
    if (!(L > 0.0) || !std::isfinite(L) || !(s > 0.0))
        return g;
    const double H = in.scrollableHeight;
    // The track is the box's length for the plain bar, but the scaled length of the text for the
    // preview. With H 800 and vertScale 0.2 the preview's track is 160, whatever the height of the
    // box.
    const double T = g.preview ? in.vertScale * H : L;
    // The visible share of the text. A box of 200 over a text of 800 gives 0.25, which leaves 150
    // of a 200 track free. Text that fits gives exactly 1, and a text height of 0 takes that
    // branch too, so it is never a divisor.
    const double p = L >= H ? 1.0 : L / H;
    const double F = (1.0 - p) * T;
    g.track = T;
    g.percent = p;
    g.freeSpace = F;
    // The preview is 50 * s across: the 47 * s that barScale() allows for the text plus 1.5 * s on
    // either side.
    const double c = g.preview ? 50.0 * s : kScrollBarContainerWidth * s;
    g.container = g.horizontal ? quad(x, y, r, y, r, y - c, x, y - c) : quad(r, t, r + c, t, r + c, y, r, y);
    if (!g.horizontal)
        g.scrollable = quad(r, t - 1.5 * s, r + c, t - 1.5 * s, r + c, t - T, r, t - T);
    else if (in.layoutMethod == 3)
        g.scrollable = quad(r + 1.5 * s, y, r - T + 1.5 * s, y, r - T + 1.5 * s, y - c, r + 1.5 * s, y - c);
    else
        g.scrollable = quad(x + 1.5 * s, y, x + T + 1.5 * s, y, x + T + 1.5 * s, y - c, x + 1.5 * s, y - c);
    // J is the share of the track that the shortest bar and its end margins use up. The preview
    // has neither a margin nor a shortest length, so nothing is held back there.
    const double J = g.preview ? 0.0 : (4 * k * s + kMinimumScrollBarHeight * s) / L;
    const double length = g.preview ? p * T : std::max(p * L - 4 * k * s, kMinimumScrollBarHeight * s);
    // The smaller term keeps a bar of minimum length inside the track. Take L 200, H 4000, s and k
    // 1 and a minimum of 20: the bar is 20 long instead of 6, and travel is min(176, 190) = 176.
    // At position 1 it starts at 178 and ends at 198, leaving the same margin of 2 as at the
    // start.
    const double travel = std::min(T * (1.0 - J), F);
    double o = 0.0;
    // A vertical bar measures its offset down from the top. A horizontal one has position 0 at its
    // right end: the preview measures from the right edge, while the plain bar measures from the
    // left and therefore uses 1 - P.
    if (!g.horizontal)
        o = P * travel + (g.preview ? 0.0 : 2 * k * s);
    else if (g.preview)
        o = P * travel;
    else
        o = 2 * k * s + (1.0 - P) * travel;
    g.barLength = length;
    g.offset = o;
    const double gs = kContainerGap * s;
    if (!g.horizontal && !g.preview)
        g.bar = quad(r + gs, t - o, r + c - gs, t - o, r + c - gs, t - o - length, r + gs, t - o - length);
    else if (!g.horizontal)
        g.bar = quad(r, t - o, r + c, t - o, r + c, t - o - length, r, t - o - length);
    else if (!g.preview)
        g.bar = quad(x + o, y - gs, x + o + length, y - gs, x + o + length, y - c + gs, x + o, y - c + gs);
    else
        g.bar = quad(r - o - length, y, r - o, y, r - o, y - c, r - o - length, y - c);
    // The clickable bar is the drawn one, except for the plain horizontal bar, which is lengthened
    // by the end margin of 2 * k * s on both sides. The areas before and after it in draw() start
    // from these corners, so they shrink to match.
    g.clickBar = g.bar;
    if (g.horizontal && !g.preview) {
        g.clickBar[0].x -= 2 * k * s;
        g.clickBar[3].x -= 2 * k * s;
        g.clickBar[1].x += 2 * k * s;
        g.clickBar[2].x += 2 * k * s;
    }
    // The preview's window frame: sides of the inset width, the inside as
    // wide as the scaled text.
    const double e = (in.verticalText ? h : w) * in.horScale - 47.0 * s;
    // Text narrower than the preview makes the frame's sides thicker. With s 1 and scaled text 27
    // wide, e is -20 and the inset 11.5, so the inside is 50 - 23 = 27. Text at least 47 wide
    // keeps the plain inset of 1.5.
    g.insetDistance = 1.5 * s - 0.5 * std::min(0.0, e);
    const double d = g.insetDistance;
    // The gap is the bar's quad with its two long sides pulled in by the inset; the short sides
    // stay where they are, so the frame is open in the direction of travel.
    if (g.preview) {
        g.scrollBarGap = g.bar;
        if (!g.horizontal) {
            g.scrollBarGap[0].x += d, g.scrollBarGap[3].x += d;
            g.scrollBarGap[1].x -= d, g.scrollBarGap[2].x -= d;
        } else {
            g.scrollBarGap[0].y -= d, g.scrollBarGap[1].y -= d;
            g.scrollBarGap[2].y += d, g.scrollBarGap[3].y += d;
        }
    }
    // What is left of the container below the scaled text, from the end of the track to the bottom
    // of the box. Only a vertical bar fills it in.
    if (!g.horizontal)
        g.nonScrollable = quad(r + c - 1.5 * s, t - T, r + 1.5 * s, t - T, r + 1.5 * s, y, r + c - 1.5 * s, y);
    // End pieces, from the stand-in slices' heights.
    const double ebt = in.slices.barTopHeight * s / 0.7, ebb = in.slices.barBottomHeight * s / 0.7;
    const double ect = in.slices.containerTopHeight * s / 0.7, ecb = in.slices.containerBottomHeight * s / 0.7;
    const Quad& B = g.bar;
    const Quad& C = g.container;
    // Each end piece is cut from one end of its parent quad. In a vertical layout the bar's bottom
    // piece starts at its right corner and the container's at its left, a difference drawSlices()
    // has to be told about through barOrder.
    if (!g.horizontal) {
        g.barCapTop = quad(B[0].x, B[0].y, B[1].x, B[1].y, B[1].x, B[1].y - ebt, B[0].x, B[0].y - ebt);
        g.barCapBot = quad(B[2].x, B[2].y, B[3].x, B[3].y, B[3].x, B[3].y + ebb, B[2].x, B[2].y + ebb);
        g.contCapTop = quad(r, C[0].y, r + c, C[1].y, r + c, C[1].y - ect, r, C[0].y - ect);
        g.contCapBot = quad(r, C[3].y, r + c, C[2].y, r + c, C[2].y + ecb, r, C[3].y + ecb);
        g.topButtonBG = g.botButtonBG = quad(r, y, r + c, y, r + c, y, r, y);
    } else {
        g.barCapTop = quad(B[0].x, B[0].y, B[0].x + ebt, B[0].y, B[3].x + ebt, B[3].y, B[3].x, B[3].y);
        g.barCapBot = quad(B[1].x, B[1].y, B[1].x - ebb, B[1].y, B[2].x - ebb, B[2].y, B[2].x, B[2].y);
        g.contCapTop = quad(C[0].x, C[0].y, C[0].x + ect, C[0].y, C[3].x + ect, C[3].y, C[3].x, C[3].y);
        g.contCapBot = quad(C[1].x, C[1].y, C[1].x - ecb, C[1].y, C[2].x - ecb, C[2].y, C[2].x, C[2].y);
        g.topButtonBG = g.botButtonBG = quad(r, y, r, y, r, y - c, r, y - c);
    }
    // Nothing is drawn when the whole text is visible, or when the box is too short for the end
    // margins and, for the plain bar, its shortest length as well.
    g.drawn = p < 1.0 && (g.preview ? L > 4 * k * s : L > (4 * k + kMinimumScrollBarHeight) * s);
    return g;
}

// Fills vertScale and horScale for the preview. It reads _paragraphBounds and _scaleFactor, so
// updateGeometry() must have set both before calling it.
bool TXScrollBarsOverlay::setBarScale(QVRenderState& state)
{
    auto* layer = dynamic_cast<TXTextInput*>(getTextLayout());
    if (!layer)
        return false;
    const KWRect<double>& b = _paragraphBounds;
    const bool vertical = layer->isVerticalLayout();
    double tallest = 0.0;
    // The tallest line over all paragraphs feeds the 5 unit cap in barScale(). With no lines it
    // stays 0, which switches the cap off.
    for (const auto& paragraph : layer->getParagraphStyles())
        for (const TXLineMetrics& line : paragraph->getLineMetrics())
            tallest = std::max(tallest, line.ascender - line.descender);
    const double across = vertical ? b.height : b.width;
    const double available = (layer->getLayoutMethod() == 4 || vertical) ? std::fabs(b.width) : std::fabs(b.height);
    return barScale(available, layer->getScrollableHeight(state), _scaleFactor, across, tallest, vertScale, horScale);
}

// Refreshes all the members that drawing and dragging use, and returns whether there is a bar to
// draw. The steps depend on each other: bounds first, then the scale factor measured from them,
// then the preview scale, then the quads.
bool TXScrollBarsOverlay::updateGeometry()
{
    auto* layer = dynamic_cast<TXTextInput*>(getTextLayout());
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    if (!layer || !delegate)
        return false;
    QVRenderState fallback(kCMTimeZero);
    // Without a render state from the delegate, a local one at time zero stands in. It must be
    // declared in this scope because the pointer may refer to it until the end of the function.
    QVRenderState* state = _delegate && _delegate->renderState() ? _delegate->renderState() : &fallback;
    KWMatrix44Tmpl<double> worldToView, localToWorld;
    if (_viewDelegate)
        _viewDelegate->getWorldToView(worldToView);
    delegate->getLocalToWorldWithFourCornerTransform(localToWorld, true);
    _scrollBarPosition = layer->getScrollPosition();
    layer->getParagraphBounds(_paragraphBounds);
    Inputs in;
    in.bounds = _paragraphBounds;
    in.layoutMethod = layer->getLayoutMethod();
    in.verticalText = layer->isVerticalLayout();
    const bool horizontal = isHorizontal(in.layoutMethod, in.verticalText);
    const KWRect<double>& b = _paragraphBounds;
    // Measured on the edge the bar belongs to, since under perspective the scale differs from
    // point to point. Sizes multiplied by this factor are in layer units.
    _scaleFactor = calcScaleFactorForPoint(horizontal ? KWVector3<double>(b.width * 0.5, b.y, 0.0)
                                                      : KWVector3<double>(b.x + b.width, b.height * 0.5, 0.0),
                                           worldToView * localToWorld);
    // A scale that is zero, negative or NaN clears the geometry, so no quads from an earlier call
    // remain in _geometry.
    if (!(_scaleFactor > 0.0)) {
        _geometry = Geometry();
        return false;
    }
    in.scaleFactor = _scaleFactor;
    QVRenderState copy(*state);
    in.scrollableHeight = layer->getScrollableHeight(copy);
    in.position = _scrollBarPosition;
    // Reset because setBarScale() runs only for layout method 3 and writes nothing when it fails;
    // a value from an earlier preview must not carry over.
    vertScale = 1.0;
    if (in.layoutMethod == 3 && !setBarScale(copy)) {
        _geometry = Geometry();
        return false;
    }
    in.vertScale = vertScale;
    in.horScale = horScale;
    _kScaledArrowButtonHeight = _scaleFactor * kArrowButtonHeight;
    _kDoubleScaledArrowButtonHeight = 2.0 * _kScaledArrowButtonHeight;
    _kScaledButtonScrollContainerGap = 0.0;
    // Used as k in computeGeometry(), where the end margins are 2 * k * s. A backing scale that is
    // not positive counts as 1.
    in.capHeight = HKGetBackingScaleFactor() > 0 ? HKGetBackingScaleFactor() : 1.0;
    in.slices = loadedSliceSizes();
    _geometry = computeGeometry(in);
    {
        const KWMatrix44Tmpl<double> M = worldToView * localToWorld;
        // Takes a layer point with z 0 through the full matrix, including the divide by W that a
        // four-corner distortion needs. When W is almost 0 the divide is skipped to avoid infinite
        // coordinates.
        const auto toView = [&](double px, double py) {
            const double X = M[0][0] * px + M[0][1] * py + M[0][3];
            const double Y = M[1][0] * px + M[1][1] * py + M[1][3];
            const double W = M[3][0] * px + M[3][1] * py + M[3][3];
            return std::fabs(W) < 1e-12 ? KWVector2<double>(X, Y) : KWVector2<double>(X / W, Y / W);
        };
        const double r = b.x + b.width, t = b.y + b.height;
        _pbcorners = Quad{toView(b.x, t), toView(r, t), toView(r, b.y), toView(b.x, b.y)};
        // Set after computeGeometry() because that call replaces the whole _geometry and knows
        // nothing of the view.
        _geometry.nudge = nudgeFor(_pbcorners, horizontal);
    }
    const Geometry& g = _geometry;
    _corners = g.container;
    _barCorners = g.bar;
    _clickBarCorners = g.clickBar;
    _scrollableCorners = g.scrollable;
    _nonScrollableCorners = g.nonScrollable;
    _barCapTopCorners = g.barCapTop;
    _barCapBotCorners = g.barCapBot;
    _contCapTopCorners = g.contCapTop;
    _contCapBotCorners = g.contCapBot;
    _topButtonBGCorners = g.topButtonBG;
    _botButtonBGCorners = g.botButtonBG;
    _scrollBarGap = g.scrollBarGap;
    _insetDistance = g.insetDistance;
    // The draw code reads the container and the bar through these two copies, so they have to
    // follow _corners and _barCorners on each update.
    _scrollSpace = _corners;
    _scrollBar = _barCorners;
    _scrollBarPercent = _geometry.percent;
    _scrollBarFreeSpace = _geometry.freeSpace;
    return _geometry.drawn;
}

void TXScrollBarsOverlay::draw()
{
    if (!getTextLayout())
        return;
    setAlphaOfElements();
    // This also ends a selection pass, so a fully transparent bar offers no parts to pick.
    if (_globalAlpha <= 0.0f)
        return;
    // The geometry is rebuilt on each draw, which keeps it in step with scrolling, layout and view
    // changes made since the last one.
    if (!updateGeometry())
        return;
    // updateGeometry() has already returned false if this cast fails, so the pointer is used below
    // without a test.
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    KWMatrix44Tmpl<double> worldToView, localToWorld;
    if (_viewDelegate)
        _viewDelegate->getWorldToView(worldToView);
    delegate->getLocalToWorldWithFourCornerTransform(localToWorld, true);
    const KWMatrix44Tmpl<double> M = worldToView * localToWorld;
    const Geometry& g = _geometry;
    const bool selecting = HKIsSelecting();
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    // Moved 9 view units away from the text.
    gl.translated(g.nudge.x, g.nudge.y, 0.0);
    double m[16];
    // The matrix is stored by rows with the translation in the last column, while GL reads columns
    // first, so the copy swaps the indices. M[0][3] lands in m[12].
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m[c * 4 + r] = M[r][c];
    gl.multMatrixd(m);
    auto fill = [&](const Quad& q) {
        gl.begin(Rasterine::GLenums::kQuads);
        for (const KWVector2<double>& p : q)
            gl.vertex2d(p.x, p.y);
        gl.end();
    };
    const Quad& space = _scrollSpace;
    const Quad& bar = _clickBarCorners;
    // The two trough areas run from the container's ends to the clickable bar, so together the
    // three areas cover the container's length without overlapping. Before is above or left of the
    // bar, after is below or right.
    if (selecting) {
        if (!g.horizontal) {
            loadName(static_cast<unsigned>(kBeforePart));
            fill(Quad{space[0], space[1], bar[1], bar[0]});
            loadName(static_cast<unsigned>(kAfterPart));
            fill(Quad{bar[3], bar[2], space[2], space[3]});
        } else {
            loadName(static_cast<unsigned>(kBeforePart));
            fill(Quad{space[0], space[3], bar[3], bar[0]});
            loadName(static_cast<unsigned>(kAfterPart));
            fill(Quad{bar[1], bar[2], space[2], space[1]});
        }
        loadName(static_cast<unsigned>(kBarPart));
        fill(bar);
        // The arrow buttons' areas (of no extent while the buttons are 0 high).
        loadName(static_cast<unsigned>(kFirstArrowPart));
        fill(_topButtonBGCorners);
        loadName(static_cast<unsigned>(kSecondArrowPart));
        fill(_botButtonBGCorners);
        // Puts the name back to 0 so that anything drawn next is not taken for the second arrow
        // part.
        loadName(0);
    } else {
        gl.enable(Rasterine::GLenums::kBlend);
        gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
        drawContainer(gl, true, false, g.horizontal);
        drawScrollBar(gl, false, g.horizontal);
        // The second bar pass covers the container's outline where the two meet. The text lines
        // come last because the bar's inside is filled opaquely and would hide them.
        if (g.preview) {
            drawContainer(gl, true, true, g.horizontal);
            drawScrollBar(gl, false, g.horizontal);
            QVRenderState fallback(kCMTimeZero);
            QVRenderState* state = _delegate && _delegate->renderState() ? _delegate->renderState() : &fallback;
            drawPreview(gl, *state, worldToView);
        }
        // Blending is on only for the visible pass and is switched off again for whatever draws
        // next.
        gl.disable(Rasterine::GLenums::kBlend);
    }
    gl.popMatrix();
}

// The first flag is ignored. The dark pit is laid down only for the filled preview, before the
// background, which may paint the unused end over it.
void TXScrollBarsOverlay::drawContainer(Rasterine::GL& gl, bool, bool asOutline, bool asTicker)
{
    if (_geometry.preview && !asOutline)
        drawContainerPit(gl, false, asTicker);
    drawContainerBG(gl, asOutline, asTicker);
}

namespace {

void quadOf(Rasterine::GL& gl, unsigned mode, std::initializer_list<KWVector2<double>> points)
{
    gl.begin(mode);
    for (const KWVector2<double>& p : points)
        gl.vertex2d(p.x, p.y);
    gl.end();
}

/// One slice over a quad, corner i taking the image point uv[i] given as
/// fractions of the image's width and height.
void slice(const std::shared_ptr<HKMultiResTexture>& texture, const std::array<KWVector2<double>, 4>& corners,
           const double (&uv)[4][2], float grey, float alpha)
{
    if (!texture)
        return;
    // drawQuad() is given image positions in texels, so the fractions are multiplied by the
    // image's own size: 0.5 of a 24 wide image becomes 12.
    double c[4][2], t[4][2];
    for (int i = 0; i < 4; ++i) {
        c[i][0] = corners[static_cast<std::size_t>(i)].x;
        c[i][1] = corners[static_cast<std::size_t>(i)].y;
        t[i][0] = uv[i][0] * texture->width();
        t[i][1] = uv[i][1] * texture->height();
    }
    texture->drawQuad(c, t, grey, grey, grey, alpha);
}

/// The three slices over a bar or a trough: the top image over its top end
/// piece, the middle between the pieces, the bottom image over its bottom
/// piece, turned for a horizontal bar. barOrder: the bar's bottom piece
/// numbers its corners from right to left.
void drawSlices(const std::shared_ptr<HKMultiResTexture>& top, const std::shared_ptr<HKMultiResTexture>& middle,
                const std::shared_ptr<HKMultiResTexture>& bottom, const std::array<KWVector2<double>, 4>& capTop,
                const std::array<KWVector2<double>, 4>& capBot, bool horizontal, bool barOrder, float grey,
                float alpha)
{
    using Q = std::array<KWVector2<double>, 4>;
    if (!horizontal) {
        // Top: corner 0 (W, H), 1 (0, H), 2 (0, 0), 3 (W, 0).
        const double topUV[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
        slice(top, capTop, topUV, grey, alpha);
        // The middle piece spans from the inner edge of the top piece to the inner edge of the
        // bottom one. Its left and right corners must be taken from different indices for the bar,
        // or the quad would cross itself.
        const Q mid = barOrder ? Q{capTop[3], capBot[2], capBot[3], capTop[2]}
                               : Q{capTop[3], capBot[3], capBot[2], capTop[2]};
        const double midUV[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        slice(middle, mid, midUV, grey, alpha);
        const double botUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        slice(bottom, capBot, botUV, grey, alpha);
    } else {
        const double topUV[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
        slice(top, capTop, topUV, grey, alpha);
        // No barOrder case is needed here: in a horizontal layout corners 1 and 2 are the inner
        // edge of both end pieces, for the bar and the trough alike.
        const Q mid{capTop[1], capBot[1], capBot[2], capTop[2]};
        const double midUV[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        slice(middle, mid, midUV, grey, alpha);
        const double botUV[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        slice(bottom, capBot, botUV, grey, alpha);
    }
}

} // namespace

// The preview is drawn in plain colours and the ordinary bar with images. Asked for an outline,
// the ordinary bar draws nothing.
void TXScrollBarsOverlay::drawContainerBG(Rasterine::GL& gl, bool asOutline, bool asTicker)
{
    const float a = _globalAlpha;
    const Quad& space = _scrollSpace;
    if (_geometry.preview) {
        if (asOutline) {
            gl.color4f(0.4f, 0.4f, 0.4f, a);
            quadOf(gl, Rasterine::GLenums::kLineLoop, {space[0], space[1], space[2], space[3]});
        } else if (!asTicker && (_nonScrollableCorners[1].y - _nonScrollableCorners[2].y) * _scaleFactor > 1.0) {
            // The part of the container past the end of the text.
            const Quad& n = _nonScrollableCorners;
            gl.color4f(0.14f, 0.14f, 0.14f, 1.0f);
            quadOf(gl, Rasterine::GLenums::kQuads, {n[0], n[1], n[2], n[3]});
        }
        return;
    }
    if (asOutline)
        return;
    // The trough in its three slices, in white.
    const ScrollBarSlices& t = scrollBarSlices();
    drawSlices(t._scrollBarContTop, t._scrollBarContMiddle, t._scrollBarContBottom, _contCapTopCorners,
               _contCapBotCorners, asTicker, false, 1.0f, 1.0f);
}

void TXScrollBarsOverlay::drawContainerPit(Rasterine::GL& gl, bool asOutline, bool)
{
    // Inset from the container's sides, its top at the container's.
    const double s = _scaleFactor;
    const Quad& c = _scrollableCorners;
    gl.color4f(0.0f, 0.0f, 0.0f, 0.387f * _globalAlpha);
    quadOf(gl, asOutline ? Rasterine::GLenums::kLineLoop : Rasterine::GLenums::kQuads,
           {{c[0].x + 1.5 * s, c[0].y + 1.5 * s},
            {c[1].x - 1.5 * s, c[1].y + 1.5 * s},
            {c[2].x - 1.5 * s, c[2].y},
            {c[3].x + 1.5 * s, c[3].y}});
}

// The bar is brighter, 0.938 against 0.68, while it is the active part. The plain form is done
// after the slices; the preview goes on to draw a window frame.
void TXScrollBarsOverlay::drawScrollBar(Rasterine::GL& gl, bool asOutline, bool asTicker)
{
    const float a = _globalAlpha;
    const float grey = _activePart == kBarPart ? 0.938f : 0.68f;
    if (!_geometry.preview) {
        const ScrollBarSlices& t = scrollBarSlices();
        drawSlices(t._scrollBarTop, t._scrollBarMiddle, t._scrollBarBottom, _barCapTopCorners, _barCapBotCorners,
                   asTicker, true, grey, a);
        return;
    }
    // The window frame: its outline, its two long sides, its inside.
    const Quad& b = _scrollBar;
    const Quad& g = _scrollBarGap;
    gl.color4f(grey, grey, grey, a);
    quadOf(gl, Rasterine::GLenums::kLineLoop, {b[0], b[1], b[2], b[3]});
    const unsigned mode = asOutline ? Rasterine::GLenums::kLineLoop : Rasterine::GLenums::kQuads;
    // The long sides are the left and right strips for a vertical bar and the top and bottom
    // strips for a horizontal one, each lying between the bar's edge and the gap's.
    if (!asTicker) {
        quadOf(gl, mode, {b[0], g[0], g[3], b[3]});
        quadOf(gl, mode, {g[2], b[2], b[1], g[1]});
    } else {
        quadOf(gl, mode, {b[0], g[0], g[1], b[1]});
        quadOf(gl, mode, {b[2], g[2], g[3], b[3]});
    }
    // The inside has a fixed alpha of 1, so it hides the pit beneath it even while the rest fades
    // with _globalAlpha.
    gl.color4f(0.238f, 0.238f, 0.238f, 1.0f);
    quadOf(gl, Rasterine::GLenums::kQuads, {g[0], g[3], g[2], g[1]});
}

// Returns one segment per laid out line, as x0, y0, x1, y1 in layer coordinates. It needs
// _paragraphBounds, _scaleFactor and both scales from an earlier updateGeometry().
std::vector<std::array<double, 4>> TXScrollBarsOverlay::greekedLines(QVRenderState& state)
{
    std::vector<std::array<double, 4>> lines;
    auto* layer = dynamic_cast<TXTextInput*>(getTextLayout());
    // With arrow buttons of height 0 the right-hand side is 0, so this asks only for a positive
    // text height.
    if (!layer || !(layer->getScrollableHeight(state) > _kDoubleScaledArrowButtonHeight))
        return lines;
    double ax = 0.0, ay = 0.0;
    layer->getAlignmentOffset(ax, ay, state);
    const double top = layer->getTopMarginChannel().getValueAsDouble(kCMTimeZero);
    const double bottom = layer->getBottomMarginChannel().getValueAsDouble(kCMTimeZero);
    const KWRect<double>& pb = _paragraphBounds;
    const double r = pb.x + pb.width, s = _scaleFactor;
    const bool vertical = layer->isVerticalLayout();
    const double e = (vertical ? pb.height * vertScale : pb.width * horScale) - 47.0 * s;
    // Because barScale() makes both scales equal, this yields the same inset computeGeometry()
    // used for the frame, so the lines start at the frame's inner edge.
    _insetDistance = 1.5 * s - 0.5 * std::min(0.0, e);
    const double d = _insetDistance;
    // Held until the function returns, so the paragraphs and glyphs are walked under the text's
    // group lock.
    std::lock_guard<QVLockingGroupMutex> lock(layer->getGroupMutex());
    // The glyph of a line's last character; a line that ends in its
    // paragraph's line break (which lays out no glyph) takes the last
    // character before it that has one.
    const auto lastGlyph = [&](std::uint64_t from, std::uint64_t brk) {
        std::shared_ptr<TXTextObject> g;
        // With from 10 and brk 15 this tries characters 14 down to 10. Testing c > from before
        // using c - 1 keeps the unsigned index from wrapping at 0.
        for (std::uint64_t c = brk; c > from && !g; --c)
            g = layer->getTextObjectWithCharOffset(c - 1);
        return g;
    };
    std::uint64_t offset = 0;
    const std::size_t paragraphs = layer->getParagraphStyles().size();
    for (std::size_t n = 0; n < paragraphs; ++n) {
        TXParagraphStyle* paragraph = layer->getParagraphStyleContainingOffset(offset);
        if (!paragraph || paragraph->getLength() == 0)
            break;
        std::uint64_t start = paragraph->getStart();
        while (start < paragraph->getEnd()) {
            const std::uint64_t brk = paragraph->getNextLineBreakAfterOffset(static_cast<std::uint32_t>(start));
            // A break that does not move forward would repeat the same line forever, so the
            // paragraph is left here.
            if (brk <= start)
                break;
            const std::shared_ptr<TXTextObject> first = layer->getTextObjectWithCharOffset(start);
            const std::shared_ptr<TXTextObject> last = first ? lastGlyph(start, brk) : nullptr;
            // A line with no glyph at all adds no segment, but the walk still continues from its
            // end.
            if (first && last) {
                // The glyphs' places on their lines before the text is
                // scrolled: the miniature shows the whole text and stays put,
                // the bar's window moves over it.
                const KWVector3<double>& f = first->linePosition;
                const KWVector3<double>& l = last->linePosition;
                const bool one = first == last;
                if (!vertical) {
                    // Scales about the top margin, which stays fixed: with top 100 and scale 0.25,
                    // a line at 60 lands at 100 - 10 = 90.
                    const double y = top + vertScale * (f.y + ay - top);
                    // A line with a single glyph would have both ends at the same place, so it is
                    // given half that glyph's width to remain visible.
                    const double endX = one ? f.x + first->getImageBounds(state).width * 0.5 : l.x;
                    lines.push_back({r + d + horScale * (f.x - ax), y, r + d + horScale * (endX - ax), y});
                } else {
                    // Vertical text runs in columns, so x is the same at both ends and y carries
                    // the length. A single glyph gets half its height, downwards.
                    const double x = r + horScale * (f.x - first->getImageBounds(state).width);
                    const double endY = one ? f.y - first->getImageBounds(state).height * 0.5 : l.y;
                    lines.push_back(
                        {x, bottom - d + vertScale * (f.y - top), x, bottom - d + vertScale * (endY - top)});
                }
            }
            start = brk;
        }
        offset = paragraph->getEnd();
    }
    return lines;
}

void TXScrollBarsOverlay::drawPreview(Rasterine::GL& gl, QVRenderState& state, const KWMatrix44Tmpl<double>&)
{
    const std::vector<std::array<double, 4>> lines = greekedLines(state);
    if (lines.empty())
        return;
    gl.color4f(0.52f, 0.52f, 0.52f, 1.0f);
    gl.begin(Rasterine::GLenums::kLines);
    for (const std::array<double, 4>& l : lines) {
        gl.vertex2d(l[0], l[1]);
        gl.vertex2d(l[2], l[3]);
    }
    gl.end();
}

// Converts the event to film coordinates and then, in place, to the layer's coordinates, the space
// the bar's quads are in. Without a delegate the point starts as (0, 0). The result is true in all
// cases and the callers here ignore it.
bool TXScrollBarsOverlay::objectPoint(const ui::Event& e, double& x, double& y)
{
    x = y = 0.0;
    double z = 0.0;
    if (_delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        x = film.x;
        y = film.y;
    }
    if (auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate))
        delegate->projectPointToObject(&x, &y, &z);
    return true;
}

// A press on an arrow part scrolls a page at once and returns; any other press records the point
// and position that a drag will be measured from.
void TXScrollBarsOverlay::mouseDown(const ui::Event& e)
{
    auto* layer = dynamic_cast<TXTextInput*>(getTextLayout());
    if (!layer)
        return;
    double ox = 0, oy = 0;
    objectPoint(e, ox, oy);
    const bool vertical = layer->isVerticalLayout();
    QVRenderState fallback(kCMTimeZero);
    QVRenderState* state = _delegate && _delegate->renderState() ? _delegate->renderState() : &fallback;
    if (_activePart == kFirstArrowPart || _activePart == kSecondArrowPart) {
        // The direction swaps with the writing direction. In horizontal text the first arrow pages
        // up and the second down; in vertical text, which starts at the right, the first one pages
        // down.
        const bool down = (_activePart == kFirstArrowPart) == vertical;
        if (down)
            layer->scrollPageDown(*state);
        else
            layer->scrollPageUp(*state);
        if (_delegate)
            _delegate->notifyChangeDone();
        layer->dirty();
    }
    _startX = ox;
    _startY = oy;
    _startScrollBarPosition = layer->getScrollPosition();
    _scrollBarPosition = _startScrollBarPosition;
}

void TXScrollBarsOverlay::mouseDragged(const ui::Event& e)
{
    // Set before the part is tested, so moving the pointer after pressing the trough also cancels
    // the page scroll in mouseUp().
    _dragged = true;
    auto* layer = dynamic_cast<TXTextInput*>(getTextLayout());
    if (!layer || _activePart != kBarPart)
        return;
    _draggingScrollBar = true;
    double ox = 0, oy = 0;
    objectPoint(e, ox, oy);
    _deltaX = ox - _startX;
    _deltaY = oy - _startY;
    const bool horizontal = isHorizontal(layer->getLayoutMethod(), layer->isVerticalLayout());
    const double delta = horizontal ? _deltaX : _deltaY;
    // Measured from the press, not from the last event, so rounding does not add up over a drag.
    // With 150 units free and a start of 0.2, moving 30 down gives a delta of -30 and a position
    // of 0.4. The minus also suits a horizontal bar, whose position 0 is at the right. With no
    // free space the start position is kept.
    const double position =
        _scrollBarFreeSpace > 0.0 ? _startScrollBarPosition - delta / _scrollBarFreeSpace : _startScrollBarPosition;
    {
        std::lock_guard<QVLockingGroupMutex> lock(layer->getGroupMutex());
        // The position that setScrollPosition() returns is the one stored, not the one asked for.
        // The lock ends with this block, so the delegate is notified without it held.
        _scrollBarPosition = layer->setScrollPosition(position, true);
        layer->dirty();
    }
    if (_delegate)
        _delegate->notifyChangeDone();
}

void TXScrollBarsOverlay::mouseUp(const ui::Event&)
{
    auto* layer = dynamic_cast<TXTextInput*>(getTextLayout());
    if (!layer)
        return;
    // A click in the trough scrolls on release, and only if no drag came in between.
    if (!_dragged && (_activePart == kBeforePart || _activePart == kAfterPart)) {
        QVRenderState fallback(kCMTimeZero);
        QVRenderState* state = _delegate && _delegate->renderState() ? _delegate->renderState() : &fallback;
        const bool vertical = layer->isVerticalLayout();
        // In horizontal text the part before the bar pages up; in vertical text the same part lies
        // towards the end of the text, so it pages down.
        const bool up = (_activePart == kBeforePart) != vertical;
        if (up)
            layer->scrollPageUp(*state);
        else
            layer->scrollPageDown(*state);
        layer->dirty();
    }
    if (_delegate)
        _delegate->notifyChangeDone();
    // Both flags are cleared here for the next press, since mouseDown() does not reset them. The
    // early return above, taken when the layer is no TXTextInput, leaves them as they were.
    _dragged = false;
    _draggingScrollBar = false;
}

// The choice depends on _activePart alone; the event is not looked at.
std::string TXScrollBarsOverlay::getCursorWithEvent(const ui::Event&)
{
    switch (_activePart) {
    case kBeforePart:
    case kAfterPart:
    case kBarPart:
    case kFirstArrowPart:
    case kSecondArrowPart: return "Arrow";
    default: return std::string();
    }
}
