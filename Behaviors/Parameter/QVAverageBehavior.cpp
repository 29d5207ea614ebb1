/*
 * Smooths a channel by replacing each value with the plain mean of the input samples around it.
 * The work takes two calls that must agree: getNeededRange asks the chain for input one window
 * wider on both sides, sampled once a frame, and solveNode then averages that buffer. Both go
 * through inPlace and windowFrames, so a change to either method moves the request and the reading
 * of it together. When nothing can be widened, the input is handed on as it came.
 */
#include "QVAverageBehavior.h"

#include "BHParameterSupport.h"

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurveNodeParam.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

QVAverageBehavior::QVAverageBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
    // The window is not keyframable because a whole batch is solved with one width, read at time
    // zero. The slider stops at 20 frames, while the channel itself accepts up to 100.
    _window = new QVChannelDouble(10.0, QVLocalizedString("Average Behavior Window Size"), getRootChannel(), kWindowID,
                                  0);
    _window->setMin(0);
    _window->setMax(100);
    _window->setSliderMin(0);
    _window->setSliderMax(20);
    _window->setKeyframable(false, false);
}

QVAverageBehavior::QVAverageBehavior(const QVAverageBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
    // The base copy has already cloned the root folder, so the window is looked up there by its
    // ID; making a new channel would leave two with the same ID.
    _window = dynamic_cast<QVChannelDouble*>(getRootChannel()->getChildWithID(kWindowID));
}

QVAverageBehavior::~QVAverageBehavior() = default;

QVAverageBehavior& QVAverageBehavior::operator=(const QVBehavior& other)
{
    QVSingleChannelBehavior::operator=(other);
    _window->assign(dynamic_cast<const QVAverageBehavior&>(other)._window);
    return *this;
}

bool QVAverageBehavior::isPointToPoint() { return false; }

double QVAverageBehavior::windowFrames() const
{
    if (!isEnabledAndUseBehaviors())
        return 0;
    return bhparam::limited(_window->getValueAsDouble(kCMTimeZero), 0, kMaxWindow);
}

bool QVAverageBehavior::inPlace() const
{
    // A zero or negative frame duration counts as in place because both passes divide by the
    // frame's length in seconds.
    return !isEnabledAndUseBehaviors() || CMTimeCompare(getFrameDuration(), kCMTimeZero) <= 0;
}

void QVAverageBehavior::getNeededRange(unsigned, QVCurveNodeParam* param)
{
    // The in-place setup comes first and stands when the next test returns; otherwise the fields
    // below override it.
    setInPlaceRange(param);
    if (inPlace())
        return;
    const CMTime frame = getFrameDuration();
    const double w = windowFrames();
    // The input reaches half a window before the first output time and half after the last. With a
    // window of 10 frames and one output sample, run is 0 and total is 20 frames, so about 21
    // samples are asked for; the extra one closes the interval.
    const CMTime half = CMTimeMultiplyByFloat64(frame, w);
    const CMTime run = CMTimeMultiplyByFloat64(param->outputStep, double(param->outputCount) - 1);
    const CMTime total = KW_CMTimeSaferAdd(KW_CMTimeSaferAdd(half, half), run);
    param->inputStart = KW_CMTimeSaferSubtract(param->outputStart, half);
    param->inputStep = frame;
    param->inputCount = std::uint32_t(std::ceil(CMTimeGetSeconds(total) / CMTimeGetSeconds(frame))) + 1;
    param->input = new double[param->inputCount];
    // The buffer allocated above is marked as belonging to the param, since this behaviour keeps
    // no pointer to it.
    param->ownsInput = true;
    param->inputOnOutputTimes = false;
}

void QVAverageBehavior::solveNode(unsigned, QVCurveNodeParam& param)
{
    const std::uint32_t count = param.outputCount;
    if (count == 0)
        return;
    // Served in place (or asked directly without a wider range): the input
    // of the same index passes through.
    const bool widened = param.input != param.output && param.inputCount > 0 &&
                         CMTimeCompare(param.inputStep, kCMTimeZero) > 0;
    if (inPlace() || !widened) {
        if (param.input != param.output)
            for (std::uint32_t i = 0; i < count; ++i)
                param.output[i] = param.input[std::min(i, param.inputCount ? param.inputCount - 1 : 0)];
        return;
    }
    // Output and input times are taken to scene time, the time in which the extent and the
    // activity test are expressed.
    const KWTimeRange extent = getTimeExtent();
    const CMTime frame = getFrameDuration();
    CMTime t = bhparam::globalTime(*this, param.outputStart);
    const CMTime inStart = bhparam::globalTime(*this, param.inputStart);
    const double inStep = CMTimeGetSeconds(param.inputStep);
    const double w = windowFrames();
    // The window in whole input samples on each side, any fraction dropped: 2.5 frames gives n =
    // 2, hence five samples of weight 1/5.
    const auto n = std::int64_t(w * CMTimeGetSeconds(frame) / inStep);
    const double weight = 1.0 / double(2 * n + 1);
    const std::int64_t last = std::int64_t(param.inputCount) - 1;
    // The first input sample at or after the start of the extent. Rounding up keeps samples from
    // before the extent out of the mean.
    std::int64_t firstIndex = std::int64_t(std::ceil(bhparam::secondsBetween(extent.start, inStart) / inStep));
    if (firstIndex < 0)
        firstIndex = 0;
    const CMTime lastFrame = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), frame);
    // The small addend keeps a position that division left a hair under a whole number from being
    // floored to the sample before.
    const double lastPos = bhparam::secondsBetween(lastFrame, inStart) / inStep + 0.0000001;
    // An endless extent gives a position that is not finite and has no integer form, so the end of
    // the buffer serves as the limit instead.
    const std::int64_t lastIndex = std::isfinite(lastPos) ? std::int64_t(std::floor(lastPos)) : last;
    const std::int64_t maxIndex = std::min(lastIndex, last);
    const double* in = param.input;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Adding one half before the floor picks the nearest input sample, as the output step need
        // not be one frame.
        const double pos = bhparam::secondsBetween(t, inStart) / inStep + 0.5 + 0.0000001;
        const std::int64_t centre = std::int64_t(std::floor(pos));
        if (bhparam::isActive(*this, t)) {
            double sum = 0;
            for (std::int64_t j = centre - n; j <= centre + n; ++j) {
                // Indices past the ends repeat the edge sample and the weights still add up to 1.
                // With firstIndex 5, centre 6 and n = 2, the samples read are 5, 5, 6, 7 and 8.
                std::int64_t k = std::min(j, maxIndex);
                if (k < firstIndex)
                    k = firstIndex;
                // Never outside the input, whatever the extent says.
                k = std::clamp<std::int64_t>(k, 0, last);
                sum += weight * in[k];
            }
            param.output[i] = sum;
        } else {
            // Outside the activity the nearest sample passes unsmoothed; input and output indices
            // differ here, so i cannot be used.
            param.output[i] = in[std::clamp<std::int64_t>(centre, 0, last)];
        }
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}
