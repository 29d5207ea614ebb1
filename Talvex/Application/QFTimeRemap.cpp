/*
 * Converts between clip time and template time section by section: intro and outro are shifted at
 * their own speed, and the middle is stretched linearly or, in loop mode, repeated. The two
 * conversions mirror each other around the same boundaries, so a change to one needs its
 * counterpart in the other. Outside loop mode, shouldShowIntro and shouldShowOutro decide which
 * sections take part. Loop mode ignores the outro and keeps the number of finished repeats in the
 * epoch of the template time.
 */
#include <Talvex/Application/QFTimeRemap.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelBool.h>

namespace {

CMTime add(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferAdd(a, b); }
CMTime sub(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferSubtract(a, b); }
bool isZero(const CMTime& t) { return CMTimeCompare(t, kCMTimeZero) == 0; }
bool isPositive(const CMTime& t) { return CMTimeCompare(t, kCMTimeZero) > 0; }
const CMTime kUnitRatio = CMTimeMake(1, 1);

} // namespace

// Until durations are set, every section is empty and each component time maps to template time 0
// with ratio 1.
QFTimeRemap::QFTimeRemap()
    : _introDuration(CMTimeMake(0, 30)), _outroDuration(CMTimeMake(0, 30)), _scaleableDuration(CMTimeMake(0, 30))
{
}

void QFTimeRemap::setBuildEnableChannels(const QVChannelBool* introEnable, const QVChannelBool* outroEnable)
{
    _introEnable = introEnable;
    _outroEnable = outroEnable;
}

// An optional intro without a channel counts as off, and a mandatory one ignores its channel.
// Reading at time zero gives one answer for the whole clip, even if the channel is animated.
bool QFTimeRemap::isIntroActive() const
{
    return !_introOptional || (_introEnable && _introEnable->getValueAsInt(kCMTimeZero) != 0);
}

bool QFTimeRemap::isOutroActive() const
{
    return !_outroOptional || (_outroEnable && _outroEnable->getValueAsInt(kCMTimeZero) != 0);
}

bool QFTimeRemap::shouldShowIntro() const { return isIntroActive() && !isZero(_introDuration); }

bool QFTimeRemap::shouldShowOutro() const { return isOutroActive() && !isZero(_outroDuration); }

CMTimeRange QFTimeRemap::getValidPlexaRange() const
{
    const CMTime& I = _introDuration;
    const CMTime& S = _scaleableDuration;
    const CMTime& O = _outroDuration;
    if (_loop)
        return CMTimeRangeMake(CMTimeMake(0, 30), add(I, S));
    const bool outro = shouldShowOutro();
    if (shouldShowIntro())
        return CMTimeRangeMake(CMTimeMake(0, 30), outro ? add(add(I, S), O) : add(I, S));
    // A hidden intro is skipped without renumbering template time: with I = 2 s, S = 4 s and O = 1
    // s the range runs from 2 s to 7 s, instead of 0 s to 7 s.
    return CMTimeRangeMake(I, outro ? add(S, O) : S);
}

CMTime QFTimeRemap::plexaTimeFromComponentTime(const CMTime& time, const CMTimeRange& clip, CMTime* ratio) const
{
    const CMTime& I = _introDuration;
    const CMTime& S = _scaleableDuration;
    const CMTime& O = _outroDuration;
    const CMTime& D = clip.duration;
    const CMTime rel = sub(time, clip.start);
    CMTime speed = kUnitRatio;
    CMTime result;

    // The middle, `length` of component time from `offset` into it.
    const auto scaled = [&](const CMTime& offset, const CMTime& length) {
        // Keeps both divisions below away from zero; `speed` stays at 1 on this path.
        if (isZero(S) || !isPositive(length))
            return I;
        speed = length / S;
        // With I = 2 s, S = 4 s, O = 1 s and an 11 s clip, the middle fills 8 s, so the ratio is
        // 2; 6 s into the clip is offset 4 s and gives 2 + 4 * 4 / 8 = 4 s.
        return add(I, S * offset / length);
    };

    if (_loop) {
        const bool intro = shouldShowIntro();
        if (intro && rel < I) {
            result = rel;
        } else {
            const CMTime d = sub(rel, I);
            if (d < S || isZero(S)) {
                // Nothing to repeat when the middle is empty: its start.
                result = isZero(S) ? I : rel;
                result.epoch = 0;
            } else {
                const CMTime q = d / S;
                const CMTime whole = KW_CMTimeFloorToSampleDuration(q, CMTimeMake(1, 1));
                // With I = 2 s and S = 4 s, 11 s into the clip gives d = 9 s and q = 2.25: the
                // fraction 0.25 lands on template time 3 s.
                result = add(I, sub(q, whole) * S);
                // The whole part of q, 2 in that example, lets the way back tell one repeat from
                // another. A q that is not numeric may have no usable timescale to divide by.
                result.epoch = CMTIME_IS_NUMERIC(q) ? q.value / q.timescale : 0;
            }
        }
    } else {
        const bool intro = shouldShowIntro();
        const bool outro = shouldShowOutro();
        const CMTime outroStart = sub(D, O);
        const CMTime afterMiddle = add(I, S);
        // The intro is tested first, so it wins where a short clip makes the two overlap, and the
        // outro is then entered partway through.
        if (intro && outro) {
            if (rel < I)
                result = rel;
            else if (rel >= outroStart)
                result = add(afterMiddle, sub(rel, outroStart));
            else
                result = scaled(sub(rel, I), sub(outroStart, I));
        } else if (intro) {
            result = rel < I ? rel : scaled(sub(rel, I), sub(D, I));
        } else if (outro) {
            result = rel < outroStart ? scaled(rel, outroStart) : add(afterMiddle, sub(rel, outroStart));
        } else {
            result = scaled(rel, D);
        }
    }
    if (ratio)
        *ratio = speed;
    return result;
}

CMTime QFTimeRemap::componentTimeFromPlexaTime(const CMTime& time, const CMTimeRange& clip) const
{
    const CMTime& I = _introDuration;
    const CMTime& S = _scaleableDuration;
    const CMTime& O = _outroDuration;
    const CMTime& D = clip.duration;
    const CMTime& m = time;
    CMTime x;

    // Back from the middle, whose component length is `length` and which
    // starts at `start` of the clip.
    const auto unscaled = [&](const CMTime& start, const CMTime& length) {
        if (isZero(S) || !isPositive(length))
            return start;
        return add(start, length * sub(m, I) / S);
    };

    if (_loop) {
        x = m;
        x.epoch = 0;
        // Puts the finished repeats back: template time 3 s with epoch 2 and S = 4 s becomes 3 + 2
        // * 4 = 11 s into the clip.
        if (m.epoch != 0)
            x = add(x, CMTimeMake(m.epoch * S.value, S.timescale));
    } else {
        const bool intro = shouldShowIntro();
        const bool outro = shouldShowOutro();
        const CMTime outroStart = sub(D, O);
        const CMTime afterMiddle = add(I, S);
        if (intro && outro) {
            if (m < I)
                x = m;
            else if (m <= afterMiddle)
                x = unscaled(I, sub(outroStart, I));
            else
                x = add(outroStart, sub(m, afterMiddle));
        } else if (intro) {
            x = m < I ? m : unscaled(I, sub(D, I));
        } else if (outro) {
            x = m >= afterMiddle ? add(outroStart, sub(m, afterMiddle)) : unscaled(kCMTimeZero, outroStart);
        } else {
            x = unscaled(kCMTimeZero, D);
        }
    }
    return add(clip.start, x);
}
