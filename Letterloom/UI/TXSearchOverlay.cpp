/*
 * Marks the hits of a text search on the edited layer: a plain box on matched glyphs, and a
 * swelling, fading shape on those inside the layer's selection. A selection notification resets
 * one animation state shared by all overlays and starts its timer; ticks advance the frame and ask
 * the owner's viewer to redraw. draw() turns the frame into a margin and an opacity, carries glyph
 * boxes to view space itself and emits them as quads. It needs a registered, active
 * TXSearchDelegate and works under the layer's group mutex.
 */
#include <Letterloom/UI/TXSearchOverlay.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/Application/QVLocking.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVColorConversion.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <cmtime/CMTime.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>

#include <cmath>
#include <mutex>
#include <numbers>

namespace {

// Borrowed, not owned: setCurrent() only stores the pointer and draw() calls through it, so a
// registrant has to replace or clear it before its delegate goes away.
TXSearchDelegate* gDelegate = nullptr;

// State of the one pulse. A non-null timer is what counts as animating; owner is a borrowed
// pointer to the overlay whose viewer gets the redraws, cleared by that overlay's destructor.
struct Animation {
    std::shared_ptr<rt::RunLoopTimer> timer;
    int frame = 0;
    float alpha = 1.0f;
    TXSearchOverlay* owner = nullptr;
};

Animation& animation()
{
    static Animation a;
    return a;
}

constexpr double kPi = std::numbers::pi;

} // namespace

TXSearchDelegate::~TXSearchDelegate() = default;
TXSearchDelegate* TXSearchDelegate::current() { return gDelegate; }
void TXSearchDelegate::setCurrent(TXSearchDelegate* delegate) { gDelegate = delegate; }

TXSearchOverlay::TXSearchOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                 QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    // Each overlay listens, and the one notified last becomes the owner. The callback captures
    // this, which is why the destructor has to remove the observer.
    _observer = rt::NotificationCenter::defaultCenter().addObserver(
        kSelectionChangedNotification, nullptr, [this](const rt::Notification&) {
            animation().owner = this;
            selectionDidChange();
        });
}

TXSearchOverlay::~TXSearchOverlay()
{
    stopAnimating();
    if (animation().owner == this)
        animation().owner = nullptr;
    rt::NotificationCenter::defaultCenter().removeObserver(_observer);
}

// Asks the object delegate rather than _text, so the answer follows
// setNewObjectDelegateForSceneNode(); null without a delegate or when its object is not a text
// layout.
TXTextLayout* TXSearchOverlay::getTextLayout()
{
    return _objDelegate ? dynamic_cast<TXTextLayout*>(_objDelegate->getObjectManipulator()) : nullptr;
}

void TXSearchOverlay::setNewObjectDelegateForSceneNode(QVSceneNode* node)
{
    if (node)
        _objDelegate =
            retainObject(std::make_unique<QVOSCObjectDelegate>(node->getRootChannel(), _delegate, _viewDelegate));
}

void TXSearchOverlay::selectionDidChange()
{
    Animation& a = animation();
    a.frame = 0;
    a.alpha = 1.0f;
    // A selection made in mid-pulse only rewinds frame and opacity: the timer already running
    // carries on, so two timers never advance the same frame counter.
    if (a.timer)
        return;
    a.timer = rt::RunLoopTimer::create(0.02, true, [](rt::RunLoopTimer&) { animate(); });
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->addTimer(a.timer, rt::kDefaultMode);
}

void TXSearchOverlay::animate()
{
    Animation& a = animation();
    // Forty ticks take the frame from 0 to 40 and the 41st ends the pulse, about 0.82 s after the
    // start. Opacity 0 is left behind with frame 0, and alphaForFrame(0, 0) hands that 0 back, so
    // later draws do not bring the pulse back.
    if (a.frame > 39) {
        if (a.timer)
            a.timer->invalidate();
        a.timer.reset();
        a.frame = 0;
        a.alpha = 0.0f;
    } else {
        ++a.frame;
    }
    // Also reached on the ending tick, so that the faded-out state gets drawn.
    if (a.owner)
        if (auto* v = dynamic_cast<QVGLViewer*>(a.owner->_delegate))
            v->postRedisplay(false);
}

// Leaves alpha as it stands, unlike the natural end in animate(), so a later draw keeps the last
// opacity.
void TXSearchOverlay::stopAnimating()
{
    Animation& a = animation();
    if (a.timer)
        a.timer->invalidate();
    a.timer.reset();
    a.frame = 0;
}

int TXSearchOverlay::animationFrame() { return animation().frame; }
float TXSearchOverlay::highlightAlpha() { return animation().alpha; }
bool TXSearchOverlay::animating() { return animation().timer != nullptr; }

// The sine peaks at frame 5 (5 · 12.56 / 40 = 1.57, margin 12) and is down to about 7.1 at frame
// 8; from frame 9, where t reaches 0.225, the margin holds at 8.4. The highlight thus overshoots
// before it settles.
double TXSearchOverlay::marginForFrame(int n)
{
    const double t = n / 40.0;
    const double k = t < 0.225 ? std::sin(n * 12.56 / 40.0) : 0.7;
    return 12.0 * k;
}

// Frame 28 still gives 1, frame 34 (t = 0.85) gives 0.5 and frame 40 about 0. Before the fade the
// incoming alpha passes through, so the 1 set by a new selection lasts until frame 28.
float TXSearchOverlay::alphaForFrame(int n, float alpha)
{
    const double t = n / 40.0;
    return t >= 0.7 ? static_cast<float>(1.0 - (t - 0.7) / 0.3) : alpha;
}

// The pieces share edges but do not overlap, so no seam is blended twice. A glyph without caps
// yields 3 quads, one with a single cap 14 (a strip and two fans of 5 more), one with both 25.
void TXSearchOverlay::highlightQuads(double x, double y, double w, double h, double e, bool vertical, bool startCap,
                                     bool endCap, std::vector<Quad2>& out)
{
    const double r = x + w, t = y + h;
    auto q = [&](double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
        out.push_back(Quad2{Point2{x0, y0}, Point2{x1, y1}, Point2{x2, y2}, Point2{x3, y3}});
    };
    // A quarter circle of radius e round (cx, cy), counter-clockwise from start in steps of 18
    // degrees. The centre is repeated as the fourth corner so that a triangle fits a list of
    // quads.
    auto fan = [&](double cx, double cy, double start) {
        for (int i = 0; i < 5; ++i) {
            const double a0 = start + i * (kPi / 2) / 5, a1 = start + (i + 1) * (kPi / 2) / 5;
            q(cx, cy, cx + e * std::cos(a0), cy + e * std::sin(a0), cx + e * std::cos(a1), cy + e * std::sin(a1), cx,
              cy);
        }
    };
    if (!vertical) {
        q(x, t, r, t, r, t + e, x, t + e);
        q(x, y - e, r, y - e, r, y, x, y);
    } else {
        q(x - e, t, x, t, x, y, x - e, y);
        q(r, t, r + e, t, r + e, y, r, y);
    }
    // The start cap closes the left side of horizontal text or the top of vertical text, the end
    // cap the right side or the bottom. A one-glyph match gets both, and with them all four
    // rounded corners.
    if (startCap) {
        if (!vertical)
            q(x - e, y, x, y, x, t, x - e, t);
        else
            q(x, t + e, r, t + e, r, t, x, t);
        fan(x, t, kPi / 2);
        if (!vertical)
            fan(x, y, kPi);
        else
            fan(r, t, 0.0);
    }
    if (endCap) {
        if (!vertical)
            q(r, y, r + e, y, r + e, t, r, t);
        else
            q(x, y - e, r, y - e, r, y, x, y);
        if (!vertical)
            fan(r, t, 0.0);
        else
            fan(x, y, kPi);
        fan(r, y, 3 * kPi / 2);
    }
    // Has to stay last: draw() takes quads.back() as the plain box.
    q(x, y, r, y, r, t, x, t);
}

void TXSearchOverlay::draw()
{
    TXTextLayout* layer = getTextLayout();
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    TXSearchDelegate* search = TXSearchDelegate::current();
    if (!layer || !delegate || !search || !search->active())
        return;
    KWMatrix44Tmpl<double> worldToView, localToWorld;
    if (_viewDelegate)
        _viewDelegate->getWorldToView(worldToView);
    delegate->getLocalToWorldWithFourCornerTransform(localToWorld, true);
    QVRenderState fallback(kCMTimeZero);
    QVRenderState* state = _delegate && _delegate->renderState() ? _delegate->renderState() : &fallback;
    QVRenderState local(*state);
    // Set on a copy, so the host's render state keeps its own setting.
    local.setLocalOnly(true);
    QVRenderParams params(local);

    std::lock_guard<QVLockingGroupMutex> lock(layer->getGroupMutex());
    const std::vector<RBTextSearchResult> results = search->results();
    const std::uint32_t A = layer->getSelectionStart(), B = layer->getSelectionEnd();
    const double e = marginForFrame(animation().frame);
    animation().alpha = alphaForFrame(animation().frame, animation().alpha);
    const bool vertical = layer->isVerticalLayout();
    // The caps: a right-to-left run starts at its leftmost glyph.
    std::uint32_t startCap = A, endCap = B > 0 ? B - 1 : 0;
    {
        auto F = layer->getTextObjectForCharIndex(A);
        auto L = B > 0 ? layer->getTextObjectForCharIndex(B - 1) : nullptr;
        if (F && L && F->basePosition.x > L->basePosition.x)
            std::swap(startCap, endCap);
    }
    // Caps must land on a glyph that the loop below draws, and it skips continuing glyphs. With
    // characters 3 to 5 selected and glyph 5 composed onto 4, the end cap steps back from 5 to 4.
    // An offset without a glyph comes back unchanged.
    auto capOf = [&](std::uint32_t offset) {
        // A glyph that continues a composed character yields its base's.
        for (std::uint32_t o = offset;;) {
            auto glyph = layer->getTextObjectForCharIndex(o);
            if (!glyph)
                return offset;
            if (glyph->composedCharacter.location >= static_cast<std::int64_t>(glyph->charIndex) || o == 0)
                return glyph->charIndex;
            --o;
        }
    };
    startCap = capOf(startCap);
    endCap = capOf(endCap);

    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    // The vertices are handed over already in view space, so the modelview matrix must not
    // transform them again.
    gl.loadIdentity();
    const KWMatrix44Tmpl<double> objToView = worldToView * localToWorld;
    for (const RBTextSearchResult& result : results) {
        if (result.lockingID != layer->getObjectID())
            continue;
        std::vector<std::pair<Quad2, KWMatrix44Tmpl<double>>> plain, current;
        const auto& glyphs = layer->getTextObjects();
        for (std::int64_t f = result.first; f <= result.last; ++f) {
            auto glyph = layer->getTextObjectForCharIndex(static_cast<std::uint32_t>(f));
            if (!glyph)
                break;
            if (glyph->composedCharacter.location < static_cast<std::int64_t>(glyph->charIndex))
                continue;
            const KWRect<double> box = glyph->getUnscaledTypographicBounds(state->getTime());
            KWMatrix44Tmpl<double> m, corner;
            glyph->getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);
            if (glyph->getFourCornerMatrixForAttribute(&corner, *state, 4))
                m = m * corner;
            // Read from the right: the four-corner matrix, if there is one, acts on the box first,
            // then the glyph's transform, then the layer's way to the view.
            const KWMatrix44Tmpl<double> M = objToView * m;
            const std::uint32_t id = glyph->charIndex;
            std::vector<Quad2> quads;
            // The selection is half-open: with A = 3 and B = 7, glyphs 3 to 6 are the current
            // match and 7 is a plain hit again.
            if (id < A || id >= B) {
                highlightQuads(box.x, box.y, box.width, box.height, 0.0, vertical, false, false, quads);
                plain.emplace_back(quads.back(), M);
            } else {
                highlightQuads(box.x, box.y, box.width, box.height, e, vertical, id == startCap, id == endCap, quads);
                for (const Quad2& q : quads)
                    current.emplace_back(q, M);
            }
        }
        (void)glyphs;
        auto drawQuads = [&](const auto& list) {
            gl.begin(Rasterine::GLenums::kQuads);
            for (const auto& [q, M] : list)
                for (const Point2& p : q) {
                    // M can be projective because of the four-corner transforms, hence the
                    // division by W; without it the boxes of a warped layer would miss their
                    // glyphs.
                    const double X = M[0][0] * p.x + M[0][1] * p.y + M[0][3];
                    const double Y = M[1][0] * p.x + M[1][1] * p.y + M[1][3];
                    const double W = M[3][0] * p.x + M[3][1] * p.y + M[3][3];
                    if (std::fabs(W) > 1e-12)
                        gl.vertex2d(X / W, Y / W);
                }
            gl.end();
        };
        // The highlight blends over the text; the saved group leaves the
        // canvas's blending (off) to whatever draws next.
        gl.pushAttrib(Rasterine::GLenums::kColorBufferBit);
        gl.enable(Rasterine::GLenums::kBlend);
        gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
        const ui::Color found = ContextSpecificAdditions::qvTXSearchOverlayColor();
        SetGLColorFromNSColor(found);
        drawQuads(plain);
        // The pulse scales the colour's opacity by up to 1.3; at frame 34, with alpha 0.5, the
        // factor is 0.65.
        SetGLColorFromNSColor(MultiplyByExternalAlpha(found, animation().alpha * 1.3));
        drawQuads(current);
        gl.popAttrib();
    }
    gl.popMatrix();
}
