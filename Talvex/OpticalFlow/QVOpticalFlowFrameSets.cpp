/*
 * Works out which source frames an analysis job must render. Each element's time window is
 * followed through its retiming to positions in the clip, which become runs of source frames; the
 * job takes the union over its elements, turns it into fields, removes those the cache file holds
 * and turns the rest back into frames. All intervals are half-open, and positions count from 1
 * while source frames count from 0.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowFrameSets.h>

#include <Talvex/OpticalFlow/QVOpticalFlowJobImpl.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVRetimingBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <chronalg/ChannelOutputValuesUtil.h>
#include <chronalg/Chronalg.h>
#include <cmtime/CMTimeHelpers.h>

#include <algorithm>
#include <cmath>
#include <limits>

using UIntSet = Chronalg::IntervalSet<std::uint32_t>;
using FloatSet = Chronalg::IntervalSet<double>;

std::uint64_t QVOpticalFlow::count(const UIntSet& set)
{
    std::uint64_t n = 0;
    for (const UIntSet::Interval& interval : set.getIntervals())
        n += interval.end - interval.begin;
    return n;
}

void QVOpticalFlow::Private::frameSetToVectorFieldSet(const UIntSet& frames, UIntSet& fields)
{
    fields.clear();
    // A run loses its last frame, which has no successor in the run: frames [10, 15) need fields
    // [10, 14).
    for (const UIntSet::Interval& interval : frames.getIntervals())
        fields.insert(UIntSet::Interval{interval.begin, interval.end - 1});
}

void QVOpticalFlow::Private::vectorFieldSetToFrameSet(const UIntSet& fields, UIntSet& frames)
{
    frames.clear();
    // This is not an exact inverse: fields 3 and 5 give frames 3 to 6, which also contain both
    // frames of field 4.
    for (const UIntSet::Interval& interval : fields.getIntervals())
        frames.insert(UIntSet::Interval{interval.begin, interval.end + 1});
}

namespace {

/// Source frames of the element's clip for scene frame positions (counted
/// from 1, as the retime frame shows them): runs of a single frame are
/// left out, having no neighbour to pair with.
void convertFloatSetToFrameSet(QVImageElement* element, const FloatSet& positions, UIntSet& frames)
{
    frames.clear();
    QVFootage* footage = element->getFootage();
    QVScene* scene = element->getScene();
    if (!footage || !scene)
        return;
    const std::uint64_t m = footage->getFrames();
    const CMTime footageFrame = footage->getFrameDuration();
    if (m == 0 || !CMTIME_IS_NUMERIC(footageFrame) || CMTimeCompare(footageFrame, kCMTimeZero) <= 0)
        return;
    // Capped one below the 32-bit maximum so that the exclusive end, last + 1, still fits the
    // set's type.
    const double last = double(std::min<std::uint64_t>(m - 1, std::numeric_limits<std::uint32_t>::max() - 1));
    UIntSet merged;
    for (const FloatSet::Interval& interval : positions.getIntervals()) {
        const double s = Chronalg::timeToFrames(scene->getTimeForFrame(interval.begin - 1.0), footageFrame);
        // The interval's end is exclusive, so the last position taken is the largest double below
        // it.
        const double below = std::nextafter(interval.end, -std::numeric_limits<double>::infinity());
        const double e = Chronalg::timeToFrames(scene->getTimeForFrame(below - 1.0), footageFrame);
        // A position that is not finite cannot be converted to a frame number, so its interval is
        // left out.
        if (!std::isfinite(s) || !std::isfinite(e))
            continue;
        // Rounds outwards, because a position between two frames needs both: s = 1.5 and e = 3.2
        // give frames [1, 5).
        const double first = std::clamp(std::floor(s), 0.0, last);
        const double end = std::clamp(std::ceil(e), 0.0, last) + 1.0;
        if (first < end)
            merged.insert(UIntSet::Interval{std::uint32_t(first), std::uint32_t(end)});
    }
    // Run lengths are tested after merging, so a single frame from one interval survives when it
    // lies in a longer run from another.
    for (const UIntSet::Interval& interval : merged.getIntervals())
        if (interval.end - interval.begin > 1)
            frames.insert(interval);
}

} // namespace

void QVOpticalFlow::Private::getFrameSetForAnalysis(QVImageElement* element, UIntSet& frames)
{
    frames.clear();
    if (!element)
        return;
    auto* root = dynamic_cast<QVChannelObjectRoot*>(element->getRootChannel());
    QVScene* scene = element->getScene();
    if (!root || !scene)
        return;
    const CMTime D = scene->getFrameDuration();
    if (!CMTIME_IS_NUMERIC(D) || CMTimeCompare(D, kCMTimeZero) <= 0)
        return;
    // The whole clip in the positions the retime frame gives, which count
    // media frames from 1: [1, n + 1) (from 0 the clip's last frame, and
    // with it its last field, would never be analysed).
    const double n = std::floor(Chronalg::timeToFrames(element->getNaturalDuration(), D) + 1e-7);
    // The 1e-7 above lets a duration that converts to 99.99999999 frames count as 100 instead of
    // 99.
    FloatSet full;
    if (n > 0)
        full.insert(FloatSet::Interval{1.0, n + 1.0});

    QVChannel* retimeFrame = QVRetimingUtil::GetRetimeFrameChannel(root);
    QVBehaviorPtrList behaviors;
    if (retimeFrame)
        QVBehavior::GetBehaviorsAffectingChannel(retimeFrame, behaviors, true);
    // One behaviour of another kind is enough to take the whole clip, since the path below follows
    // only retime behaviours and the curve.
    for (QVBehavior* behavior : behaviors)
        if (!dynamic_cast<QVRetimingBehavior*>(behavior)) {
            convertFloatSetToFrameSet(element, full, frames);
            return;
        }

    // The element's window in the scene, in its own local frames.
    const KWTimeRange extent = root->getTimeExtent();
    const KWTimeRange& range = scene->getTimeRange();
    const CMTime offset = root->getTimeOffset();
    // With an extent of 2 s to 10 s, a scene range of 0 s to 8 s and an offset of 2 s, the local
    // window is 0 s to 6 s.
    const CMTime lo = KW_CMTimeSaferSubtract(CMTimeMaximum(extent.start, range.start), offset);
    const CMTime hi = KW_CMTimeSaferSubtract(CMTimeMinimum(extent.getEnd(), range.getEnd()), offset);
    FloatSet window;
    window.insert(FloatSet::Interval{Chronalg::timeToFrames(lo, D), Chronalg::timeToFrames(hi, D)});

    // Through the enabled retime behaviours, the last first.
    FloatSet current;
    QVRetimingUtil::GetShownSourceFrames(root, window, current);

    // The frame positions the retime-frame curve takes over them.
    FloatSet shown;
    Chronalg::ChannelOutputValuesUtil::getOutputValues(retimeFrame, current, D, shown);
    // Positions outside the clip must go before the conversion, which would clamp them onto its
    // first or last frame instead of dropping them.
    FloatSet::doIntersection(shown.getIntervals(), full.getIntervals(), shown.getIntervals());
    convertFloatSetToFrameSet(element, shown, frames);
}

void QVOpticalFlow::Private::buildFrameSetForJob(JobImpl& job)
{
    UIntSet frames;
    for (QVImageElement* element : job.elements) {
        UIntSet own;
        getFrameSetForAnalysis(element, own);
        UIntSet::doUnion(frames.getIntervals(), own.getIntervals(), frames.getIntervals());
    }
    frameSetToVectorFieldSet(frames, job.neededFieldSet);
    // A copy, so that neededFieldSet keeps the fields already in the file; if the file cannot be
    // asked, every needed field counts as missing.
    UIntSet missing = job.neededFieldSet;
    if (job.cacheFile.isOpen()) {
        UIntSet present;
        if (job.cacheFile.getVectorFieldSet(present) == 0)
            UIntSet::doDifference(missing.getIntervals(), present.getIntervals(), missing.getIntervals());
    }
    // With fields 0 to 9 needed and 0 to 6 present, frames 7 to 10 are rendered: field 7 starts at
    // frame 7, even if that frame served field 6 before.
    vectorFieldSetToFrameSet(missing, job.frameSet);
}
