/*
 * Turns four settings and the behaviour's time extent into a functor that maps local frames to the
 * frames shown. The functor is kept between calls, but withMapping and getOutputValues each take
 * the lock, reload it from the current settings and only then evaluate it, so a changed channel
 * needs no extra step here. Copying and assignment leave the functor behind for the same reason.
 */
#include "QVFlashFrameRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelSeed.h>

#include <mutex>

QVFlashFrameRetimeBehavior::QVFlashFrameRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : BHMappedRetimeBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _randomFrames = BHRetime::makeDouble(root, "Flash Frame Retime Random Frames", kRandomFramesID, 10, 0, 100, 0, 100);
    _frameRange = BHRetime::makeDouble(root, "Flash Frame Retime Frame Range", kFrameRangeID, 10, 1,
                                       BHRetime::kUnbounded, 0, 100);
    _duration =
        BHRetime::makeDouble(root, "Flash Frame Retime Duration", kDurationID, 1, 1, BHRetime::kUnbounded, 0, 100);
    _seed = BHRetime::makeSeed(root, "Flash Frame Retime Random Seed", kRandomSeedID, root->getID());
    _lock = std::make_unique<KWMutex>();
    _functor = std::make_unique<Chronalg::FlashFrameFunctor>();
}

QVFlashFrameRetimeBehavior::QVFlashFrameRetimeBehavior(const QVFlashFrameRetimeBehavior& source,
                                                       std::uint32_t copyFlags)
    : BHMappedRetimeBehavior(source, copyFlags)
{
    // The channels are looked up by ID under this object's own root; taking over the source's
    // pointers would tie the copy to another object's settings.
    bindChannels();
    _lock = std::make_unique<KWMutex>();
    _functor = std::make_unique<Chronalg::FlashFrameFunctor>();
}

QVFlashFrameRetimeBehavior::~QVFlashFrameRetimeBehavior()
{
    _functor.reset();
    _lock.reset();
}

void QVFlashFrameRetimeBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _randomFrames = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kRandomFramesID));
    _frameRange = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kFrameRangeID));
    _duration = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kDurationID));
    _seed = dynamic_cast<QVChannelSeed*>(root->getChildWithID(kRandomSeedID));
}

QVFlashFrameRetimeBehavior& QVFlashFrameRetimeBehavior::operator=(const QVBehavior& other)
{
    QVRetimingBehavior::operator=(other);
    // The other behaviour must be of this class too: a reference cast throws std::bad_cast on a
    // mismatch.
    const auto& source = dynamic_cast<const QVFlashFrameRetimeBehavior&>(other);
    _randomFrames->assign(source._randomFrames);
    _frameRange->assign(source._frameRange);
    _duration->assign(source._duration);
    _seed->assign(source._seed);
    return *this;
}

double QVFlashFrameRetimeBehavior::getRandomFramesValue() const { return BHRetime::atZero(_randomFrames); }
double QVFlashFrameRetimeBehavior::getFrameRangeValue() const { return BHRetime::atZero(_frameRange); }
double QVFlashFrameRetimeBehavior::getDurationValue() const { return BHRetime::atZero(_duration); }
// The seed spans the whole unsigned range: its bits are kept, so a seed
// above the largest signed number still reaches the functor as it is.
std::int32_t QVFlashFrameRetimeBehavior::getRandomSeedValue() const
{
    return static_cast<std::int32_t>(_seed->getValueAsUint(kCMTimeZero));
}

void QVFlashFrameRetimeBehavior::rebuildFlashEffect()
{
    const double durationFrames = Chronalg::timeToFrames(getTimeExtent().duration, getFrameDuration());
    const double flashDuration = getDurationValue();
    _functor->setDuration(durationFrames);
    _functor->setRandomFrames(getRandomFramesValue());
    _functor->setFrameRange(getFrameRangeValue());
    // A sequence is at most as long as the behaviour itself: a duration setting of 10 gives 10 on
    // a span of 40 frames, but 6 on a span of 6.
    _functor->setSequenceDuration(durationFrames < flashDuration ? durationFrames : flashDuration);
    // Undoes the signed return type: a seed of 4294967295 arrives as -1 and becomes 4294967295
    // again.
    _functor->setRandomSeed(static_cast<std::uint32_t>(getRandomSeedValue()));
    _functor->setBegin(getOffsetFrames());
    _functor->rebuild();
}

// Takes no lock, because both callers already hold it when they get here.
void QVFlashFrameRetimeBehavior::rebuild() { rebuildFlashEffect(); }

void QVFlashFrameRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in,
                                                 Chronalg::IntervalSet<double>& out)
{
    // Held across the rebuild and the evaluation, so that another thread cannot reload the shared
    // functor between the two.
    std::lock_guard<KWMutex> hold(*_lock);
    rebuild();
    _functor->getOutputValues(in, out);
}
