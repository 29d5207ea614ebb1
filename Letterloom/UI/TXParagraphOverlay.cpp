/*
 * Moves an overlay's opacity toward 0 or 1 and measures how many object units make up a view unit.
 * setAlphaOfElements, called at each draw, compares the wanted switch with the one being faded
 * toward, starts a repeating timer and adds or takes away opacity. The timer only asks the viewer
 * to redraw, and that redraw makes the next step, until the fade settles and the timer is stopped.
 */
#include <Letterloom/UI/TXParagraphOverlay.h>

#include <Letterloom/TXTextLayout.h>

#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <runtime/MainLoop.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <cmath>

namespace {

TXParagraphOverlay::Clock& fadeClock()
{
    static TXParagraphOverlay::Clock c;
    return c;
}

double now()
{
    if (fadeClock())
        return fadeClock()();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

constexpr double kFadeSeconds = 0.75;
constexpr double kFadeTimerInterval = 0.0375;

} // namespace

void TXParagraphOverlay::setClock(Clock c) { fadeClock() = std::move(c); }

double TXParagraphOverlay::getSecondsSince(double since) { return now() - since; }

TXParagraphOverlay::TXParagraphOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                       QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
}

// The timer's callback captures this, so it has to be invalidated before the object goes.
TXParagraphOverlay::~TXParagraphOverlay() { stopAlphaTimer(); }

void TXParagraphOverlay::setOverlayChan(QVChannelBase*)
{
    _overlayIsOn = true;
    _fadeState = start;
}

void TXParagraphOverlay::setText(TXTextLayout*) {}

void TXParagraphOverlay::setNewObjectDelegateForSceneNode(QVSceneNode* node)
{
    if (!node)
        return;
    _objDelegate = retainObject(std::make_unique<QVOSCObjectDelegate>(node->getRootChannel(), _delegate, _viewDelegate));
}

TXTextLayout* TXParagraphOverlay::getTextLayout()
{
    return _objDelegate ? dynamic_cast<TXTextLayout*>(_objDelegate->getObjectManipulator()) : nullptr;
}

bool TXParagraphOverlay::getOverlayIsOn() { return true; }

void TXParagraphOverlay::setAlphaOfElements()
{
    if (_fadeState == settled && _overlayIsOn == getOverlayIsOn())
        return;
    TXTextLayout* layer = getTextLayout();
    if (!layer || !layer->isFinishedInitializing())
        return;
    // A settled fade goes back to start to get a new _switchTime; one still running is turned
    // round below from the opacity it has reached, so nothing jumps.
    if (getOverlayIsOn() != _overlayIsOn) {
        _overlayIsOn = !_overlayIsOn;
        if (_fadeState == settled)
            _fadeState = start;
    }
    double alpha = _globalAlpha;
    if (_overlayIsOn) {
        if (_fadeState == start || _fadeState == fadingOut) {
            startAlphaTimer();
            _fadeState = fadingIn;
            _switchTime = now();
        }
        // The whole time since the switch is added to the stored opacity at each step, so the
        // steps grow: draws 0.0375 s apart add 0.05, 0.10, 0.15 and so on, and the sixth passes 1
        // (1.05).
        alpha += std::max(0.0, getSecondsSince(_switchTime)) / kFadeSeconds;
    } else {
        if (_fadeState == start || _fadeState == fadingIn) {
            startAlphaTimer();
            _fadeState = fadingOut;
            _switchTime = now();
        }
        alpha -= std::max(0.0, getSecondsSince(_switchTime)) / kFadeSeconds;
    }
    _globalAlpha = static_cast<float>(alpha);
    // Exactly 0 or 1 does not settle the fade; the next step goes past the limit and is clamped
    // here.
    if (_globalAlpha < 0.0f || _globalAlpha > 1.0f) {
        _fadeState = settled;
        _globalAlpha = _globalAlpha < 0.0f ? 0.0f : 1.0f;
        stopAlphaTimer();
    }
}

void TXParagraphOverlay::startAlphaTimer()
{
    if (_fadeTimer)
        return;
    _fadeTimer = rt::RunLoopTimer::create(kFadeTimerInterval, true, [this](rt::RunLoopTimer&) {
        if (auto* v = dynamic_cast<QVGLViewer*>(_delegate))
            v->postRedisplay(false);
    });
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->addTimer(_fadeTimer, rt::kDefaultMode);
}

void TXParagraphOverlay::stopAlphaTimer()
{
    if (_fadeTimer)
        _fadeTimer->invalidate();
    _fadeTimer.reset();
}

double TXParagraphOverlay::calcScaleFactorForPoint(const KWVector3<double>& p, const KWMatrix44Tmpl<double>& M)
{
    const double X = M[0][0] * p.x + M[0][1] * p.y + M[0][2] * p.z + M[0][3];
    const double Y = M[1][0] * p.x + M[1][1] * p.y + M[1][2] * p.z + M[1][3];
    const double W = M[3][0] * p.x + M[3][1] * p.y + M[3][2] * p.z + M[3][3];
    // A point on the camera plane has no finite factor.
    if (std::fabs(W) <= 1e-7)
        return 0.0;
    const double W2 = W * W;
    double sum = 0.0;
    for (int j = 0; j < 3; ++j) {
        // The derivatives of X / W and Y / W along object axis j, by the quotient rule. For a
        // plain scale of 2 with W = 1 the squares sum to 8, giving 1 / sqrt(8), about 0.354.
        const double dx = (M[0][j] * W - X * M[3][j]) / W2;
        const double dy = (M[1][j] * W - Y * M[3][j]) / W2;
        sum += dx * dx + dy * dy;
    }
    // A degenerate transform (a layer scaled to 0) has none either.
    if (!(sum > 0.0) || !std::isfinite(sum))
        return 0.0;
    return 1.0 / std::sqrt(sum);
}
