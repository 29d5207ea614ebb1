/*
 * Steps one current time along three tick spacings and tells whether it lies on the coarser two. A
 * caller places it with one of the set operations, moves it with one of the next operations, and
 * asks isBigFrame() or isTextFrame() how to draw the tick.
 */
#include <Talvex/UI/QVFrameIterator.h>

#include <cmtime/CMTimeHelpers.h>

namespace {

/// `time` rounded down to a whole multiple of `step`; zero for a time that is
/// no number or a result below zero.
CMTime floorToStep(const CMTime& time, const CMTime& step)
{
    if (!CMTIME_IS_NUMERIC(time))
        return kCMTimeZero;
    const CMTime floored = KW_CMTimeFloorToSampleDuration(time, step);
    if (!CMTIME_IS_NUMERIC(floored) || CMTimeCompare(floored, kCMTimeZero) < 0)
        return kCMTimeZero;
    return floored;
}

bool isMultipleOf(const CMTime& time, const CMTime& step)
{
    // A zero step has no multiples, so a step left at zero marks no tick. An unplaced iterator,
    // whose current time is invalid, answers false as well.
    if (!CMTIME_IS_NUMERIC(time) || !CMTIME_IS_NUMERIC(step) || CMTimeCompare(step, kCMTimeZero) == 0)
        return false;
    return CMTimeCompare(KW_CMTimeFloorToSampleDuration(time, step), time) == 0;
}

} // namespace

QVFrameIterator::QVFrameIterator(const CMTime& minorStep, const CMTime& majorStep, const CMTime& labelStep)
    : step(minorStep), bigStep(majorStep), textStep(labelStep)
{
}

void QVFrameIterator::setFrame(const CMTime& time) { current = time; }

void QVFrameIterator::setFrameModStep(const CMTime& time) { current = floorToStep(time, step); }

void QVFrameIterator::setFrameModBigStep(const CMTime& time) { current = floorToStep(time, bigStep); }

void QVFrameIterator::setFrameModTextStep(const CMTime& time) { current = floorToStep(time, textStep); }

CMTime QVFrameIterator::nextFrame()
{
    // The sum is not rounded, so the walk stays on multiples of the step only if it began on one:
    // from 7/30 a step of 5/30 leads to 12/30.
    current = KW_CMTimeSaferAdd(current, step);
    return current;
}

CMTime QVFrameIterator::nextBigFrame()
{
    current = KW_CMTimeSaferAdd(current, bigStep);
    return current;
}

CMTime QVFrameIterator::nextTextFrame()
{
    current = KW_CMTimeSaferAdd(current, textStep);
    return current;
}

bool QVFrameIterator::isBigFrame() const { return isMultipleOf(current, bigStep); }

bool QVFrameIterator::isTextFrame() const { return isMultipleOf(current, textStep); }
