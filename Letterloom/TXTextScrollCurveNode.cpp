#include <Letterloom/TXTextScrollCurveNode.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextScrollBehavior.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformMath.h>
#include <Talvex/RenderEngine/Host/QVQFChannelTimeConverter.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurveNodeParam.h>

#include <algorithm>
#include <cmath>

namespace {

double seconds(const CMTime& t) { return CMTimeGetSeconds(t); }

// Clears the re-entry flag on every way out.
struct TsReentry {
    explicit TsReentry(bool& flag) : _flag(flag) { _flag = true; }
    ~TsReentry() { _flag = false; }
    bool& _flag;
};

// The frame timing of a scroll at local time tl: the frame duration and the
// host's time ratio (from the host's sequence when one converts on this
// thread), the frame the time falls in, its exact frame position and whether
// it falls on a half frame. False when the frame duration is zero.
struct ScrollFrameTiming {
    CMTime fd;
    double s = 1.0;
    double fps = 0.0;
    double fdSeconds = 0.0;
    double frameNo = 0.0;
    double exact = 0.0;
    bool half = false;
};

bool scrollFrameTiming(QVScene& sceneRef, const CMTime& tl, bool legacy, ScrollFrameTiming& timing)
{
    QVScene* scene = &sceneRef;
    CMTime fd = scene->getFrameDuration();
    double s = 1.0;
    bool converting = false;
    const QVQFTimeConverterData* conversion = QVQFChannelTimeConverter::GetCurrentConversion();
    if (conversion && conversion->active && CMTIME_IS_VALID(conversion->frameDuration) &&
        conversion->frameDuration.value != 0) {
        fd = conversion->frameDuration;
        s = CMTIME_IS_VALID(conversion->timeRatio) ? seconds(conversion->timeRatio) : 1.0;
        converting = true;
    }
    if (fd.value == 0)
        return false;
    const double fps = static_cast<double>(fd.timescale) / static_cast<double>(fd.value);
    const double fdSeconds = seconds(fd);

    double frameNo = 0, exact = 0;
    bool half = false;
    if (!legacy) {
        const double a = seconds(tl) * s;
        frameNo = std::floor(a * fps + 1e-7);
        exact = a * fps;
        half = std::fabs(frameNo - (exact - 0.5)) < 0.1;
    } else {
        const double plain = seconds(tl) * fps;
        frameNo = std::floor(plain + 1e-7);
        exact = plain;
        half = std::fabs(frameNo - (exact - 0.5)) < 0.1;
        if (converting) {
            const double scaled = seconds(tl) * s * fps;
            const double scaledFrame = std::floor(scaled + 1e-7);
            if (std::fabs(scaledFrame - (scaled - 0.5)) < 0.1) {
                frameNo = exact = (seconds(tl) * s - fdSeconds / 2) / s * fps;
                half = true;
            } else {
                half = false;
            }
        }
    }
    timing.fd = fd;
    timing.s = s;
    timing.fps = fps;
    timing.fdSeconds = fdSeconds;
    timing.frameNo = frameNo;
    timing.exact = exact;
    timing.half = half;
    return true;
}

// Where a scroll that starts off screen starts (p, moved by the element's
// placed bounds) and how far its content reaches (ext): the corners of the
// content box x, y, w, bh through the element's transform at its initial
// position along the scroll.
void scrollStartOffScreen(QVElement& element, bool textLayer, unsigned direction, const CMTime& tl,
                          QVRenderState& state, double par, double h, double x, double y, double w, double bh,
                          double frame, bool reverse, double& p, double& ext)
{
    QVChannelPosition3D& position = element.getPositionChannel();
    QVTransformComponents c;
    if (direction != 0) {
        c.position.x = position.getX().getValueAsDouble(tl);
        c.position.y = position.getY().getInitialValue();
    } else {
        c.position.x = position.getX().getInitialValue();
        c.position.y = position.getY().getValueAsDouble(tl);
    }
    c.position.z = position.getZ().getValueAsDouble(tl);
    element.getScale(&c.scale.x, &c.scale.y, &c.scale.z, state, false);
    if (!textLayer)
        c.scale.x /= par;
    element.getRotation(&c.rotation, tl);
    element.getPivot(&c.anchor, tl);
    element.getShear(&c.shear.x, &c.shear.y, tl);
    c.position.x *= h, c.position.y *= h, c.position.z *= h;
    c.anchor.x *= h, c.anchor.y *= h, c.anchor.z *= h;
    auto* parent = dynamic_cast<QVTransformNode*>(element.getParent());
    double parentAspect = parent ? parent->getPixelAspectRatio() : 1.0;
    if (parentAspect == 0)
        parentAspect = 1;
    double own = element.getPixelAspectRatio();
    if (own == 0)
        own = parentAspect;
    KWMatrix44Tmpl<double> m = qvLocalTransformMatrix(c, parentAspect, own);
    if (parent) {
        KWMatrix44Tmpl<double> pm;
        parent->getTransformMatrix(&pm, state);
        m.leftMult(pm);
    }
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    const double corners[4][2] = {{x, y}, {x, y + bh}, {x + w, y}, {x + w, y + bh}};
    for (int i = 0; i < 4; ++i) {
        const double cx = corners[i][0], cy = corners[i][1];
        const double wh = m(3, 0) * cx + m(3, 1) * cy + m(3, 3);
        const double px = (m(0, 0) * cx + m(0, 1) * cy + m(0, 3)) / wh;
        const double py = (m(1, 0) * cx + m(1, 1) * cy + m(1, 3)) / wh;
        if (i == 0 || px < minX)
            minX = px;
        if (i == 0 || px > maxX)
            maxX = px;
        if (i == 0 || py < minY)
            minY = py;
        if (i == 0 || py > maxY)
            maxY = py;
    }
    if (direction == 1) {
        p -= 0.5 * frame + maxY;
        ext = std::fabs(maxY - minY);
    } else {
        if (reverse)
            p = p - minX - 0.5 * frame - std::fabs(maxX - minX);
        else
            p = p + 0.5 * frame - minX;
        ext = std::fabs(maxX - minX);
    }
}

// How far a scroll has travelled after elapsed frames: at its fixed rate,
// or the distance over its frames in steps (whole, and even for interlace
// adjustment 2, when k asks), times the automatic rate; the behaviour keeps
// the rate and step it used.
double scrollTravel(TXTextScrollBehavior& behavior, int speed, const CMTime& time, double h, double fps,
                    double elapsed, double frame, double ext, double frames, int k, bool legacy)
{
    TXTextScrollBehavior* b = &behavior;
    double o = 0;
    if (speed == TXTextScrollBehavior::kFixedRate) {
        // The rate is in pixels per second; the travel counts frames, in
        // host-scaled pixels like the other modes.
        const double rate = b->getFixedScrollRate(time) * h / fps;
        b->setLastScrollRate(rate);
        o = elapsed * rate;
    } else {
        const double distance =
            speed == TXTextScrollBehavior::kStartAndEnd ? b->getEndPosition() - b->getStartPosition() : frame + ext;
        double step = distance / frames;
        if (k != 0) {
            auto whole = static_cast<long long>(std::ceil(step));
            if (k == 2 && (whole % 2) != 0)
                whole += 1;
            step = static_cast<double>(whole);
        }
        b->setLastScrollStep(step);
        const double autoRate = b->getAutoScrollRate(time);
        o = elapsed * step;
        if (speed == TXTextScrollBehavior::kAutomatic)
            o *= autoRate;
        if (!legacy)
            b->setLastScrollRate(step * autoRate);
    }
    return o;
}

} // namespace

TXTextScrollCurveNode::TXTextScrollCurveNode(TXTextScrollBehavior* behavior, QVChannel* channel, unsigned direction)
    : QVBehaviorCurveNode(behavior, channel), _scroll(behavior), _direction(direction)
{
}

TXTextScrollCurveNode::TXTextScrollCurveNode(const TXTextScrollCurveNode& other)
    : QVBehaviorCurveNode(other._scroll, other.getChannel()), _scroll(other._scroll), _direction(other._direction)
{
}

TXTextScrollCurveNode::~TXTextScrollCurveNode() = default;

double TXTextScrollCurveNode::solveNode(const CMTime& t, double, double incoming)
{
    if (!_scroll || !_scroll->isEnabledAndUseBehaviors())
        return incoming;
    return incoming + getOffset(t);
}

void TXTextScrollCurveNode::solveNode(QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(t, 0.0, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

QVCurveNode* TXTextScrollCurveNode::cloneNode() const { return new TXTextScrollCurveNode(*this); }

int TXTextScrollCurveNode::compare(const QVCurveNode*) const { return 0; }

void TXTextScrollCurveNode::getNeededRange(QVCurveNodeParam* param) { QVBehaviorCurveNode::getNeededRange(param); }

double TXTextScrollCurveNode::getOffset(const CMTime& t)
{
    if (!_scroll)
        return 0.0;
    // A text layer is locked before the node: layout holds the layer's lock
    // while it evaluates the pan and ticker positions, so the other order
    // could deadlock against a render thread.
    TXTextLayout* layer = _scroll->getTextLayout();
    std::unique_lock<QVLockingGroupMutex> layerLock;
    if (layer)
        layerLock = std::unique_lock<QVLockingGroupMutex>(layer->getGroupMutex());
    // The mutex comes first under both rule sets: the re-entry flag must be
    // read under it, or another thread's computation would zero this one.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return offsetRules(t, _scroll->usesLegacyRules());
}

double TXTextScrollCurveNode::getOffsetPreInception(const CMTime& t)
{
    if (!_scroll)
        return 0.0;
    TXTextLayout* layer = _scroll->getTextLayout();
    std::unique_lock<QVLockingGroupMutex> layerLock;
    if (layer)
        layerLock = std::unique_lock<QVLockingGroupMutex>(layer->getGroupMutex());
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return offsetRules(t, true);
}

double TXTextScrollCurveNode::offsetRules(const CMTime& time, bool legacy)
{
    TXTextScrollBehavior* b = _scroll;
    if (b->isBaking() && !b->canBake())
        return 0.0;
    TXTextLayout* L = b->getTextLayout();
    QVElement* E = b->getElement();
    if (!L && !E)
        return 0.0;
    if (_reentered)
        return 0.0;
    TsReentry reentry(_reentered);
    if (!E)
        return 0.0;
    QVScene* scene = E->getScene();
    if (!scene)
        return 0.0;

    // Local time: the behaviour's parent time of the channel's time.
    const std::vector<QVChannelBase*> affected = b->getAffectedChannels();
    const CMTime tl = affected.empty() ? time : KW_CMTimeSaferAdd(time, affected.front()->getTimeOffset());

    ScrollFrameTiming timing;
    if (!scrollFrameTiming(*scene, tl, legacy, timing))
        return 0.0;
    const CMTime fd = timing.fd;
    const double s = timing.s, fps = timing.fps;
    const double frameNo = timing.frameNo, exact = timing.exact;
    const bool half = timing.half;

    double par = scene->getPixelAspectRatio();
    if (auto* parent = dynamic_cast<QVTransformNode*>(E->getParent()))
        par = parent->getPixelAspectRatio();
    if (par == 0)
        par = 1;

    const KWTimeRange extent = b->getTimeExtent();
    const double scale = legacy ? 1.0 : s;
    const double startFrames = seconds(extent.start) * scale * fps;
    if (!b->isEnabled(false, true))
        return 0.0;
    if (startFrames > frameNo)
        return 0.0;
    if (static_cast<int>(_direction) != b->getScrollDirection())
        return 0.0;

    bool reverse = false;
    if (L) {
        if (L->getEnableScroll())
            return 0.0;
        const auto& paragraphs = L->getParagraphStyles();
        reverse = (!paragraphs.empty() && paragraphs.front()->isRightToLeft()) || L->isVerticalLayout();
    }

    const double durSeconds = seconds(extent.duration) * scale;
    const double endOffset = b->getEndOffsetChan()->getValueAsDouble(kCMTimeZero);
    // Frames of travel from the times' own ticks, so that whole durations
    // give whole numbers (the step is rounded up next).
    const double durFrames =
        static_cast<double>(static_cast<long double>(extent.duration.value) * fd.timescale /
                            (static_cast<long double>(extent.duration.timescale) * fd.value));
    const double frames = durFrames * scale - endOffset * scale - 1;
    if (frames <= 0)
        return 0.0;

    double h = 1.0;
    if (theApp && theApp->hosted && scene->getSettings().height != 0)
        h = static_cast<double>(scene->getSettings().getHostAppProjectHeight()) /
            static_cast<double>(static_cast<float>(scene->getSettings().height));

    QVRenderState state(tl);
    KWRect<double> bounds = b->getContentBounds(state);
    const double x = bounds.x * h, y = bounds.y * h, w = bounds.width * h, bh = bounds.height * h;

    double frame = _direction == 1 ? scene->getSettings().height
                                   : scene->getSettings().width * (L ? par : 1.0);
    frame *= h;
    const int k = b->getInterlaceAdjust();

    const double current = half && k != 0 ? frameNo : exact;
    const double elapsed = std::min(durSeconds * fps, current - startFrames);

    const int speed = b->getSpeedControl();
    double p = 0;
    if (speed == TXTextScrollBehavior::kStartAndEnd)
        p = b->getScrollDirection() == TXTextScrollBehavior::kVertical ? b->getStartPosition() : -b->getStartPosition();
    double ext = _direction == 0 ? w : bh;

    if (speed != TXTextScrollBehavior::kStartAndEnd && b->getStartOffScreen())
        scrollStartOffScreen(*E, L != nullptr, _direction, tl, state, par, h, x, y, w, bh, frame, reverse, p, ext);

    double o = scrollTravel(*b, speed, time, h, fps, elapsed, frame, ext, frames, k, legacy);
    if (_direction == 0 && !reverse)
        o = -o;
    return (p + o) / h;
}
