/*
 * Turns a local frame into the media frame to show by loading the channel settings, the
 * behaviour's extent and the node's time offset into one Chronalg::StutterFunctor and then calling
 * it. The channels hold the state that is copied and assigned; the functor is derived from them
 * and loaded again at the start of an operation, so a changed setting needs no notification. One
 * functor serves all requests of a behaviour, so its users take the lock, rebuild and then
 * evaluate, in that order.
 */
#include "QVStutterRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelSeed.h>

#include <cmath>
#include <limits>
#include <mutex>

QVStutterRetimeBehavior::QVStutterRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : BHMappedRetimeBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _amount = BHRetime::makeDouble(root, "Stutter Retime Stutter Amount", kStutterAmountID, 10, 0, 100, 0, 100);
    _range = BHRetime::makeDouble(root, "Stutter Retime Duration Range", kDurationRangeID, 3, 1, BHRetime::kUnbounded,
                                  1, 100);
    _seed = BHRetime::makeSeed(root, "Stutter Retime Random Seed", kRandomSeedID, root->getID());
    _lock = std::make_unique<KWMutex>();
    _functor = std::make_unique<Chronalg::StutterFunctor>();
}

QVStutterRetimeBehavior::QVStutterRetimeBehavior(const QVStutterRetimeBehavior& source, std::uint32_t copyFlags)
    : BHMappedRetimeBehavior(source, copyFlags)
{
    // The base copy brings the channels; the members still have to be pointed at this object's own
    // children.
    bindChannels();
    _lock = std::make_unique<KWMutex>();
    _functor = std::make_unique<Chronalg::StutterFunctor>();
}

QVStutterRetimeBehavior::~QVStutterRetimeBehavior()
{
    _functor.reset();
    _lock.reset();
}

void QVStutterRetimeBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _amount = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kStutterAmountID));
    _range = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kDurationRangeID));
    _seed = dynamic_cast<QVChannelSeed*>(root->getChildWithID(kRandomSeedID));
}

QVStutterRetimeBehavior& QVStutterRetimeBehavior::operator=(const QVBehavior& other)
{
    QVRetimingBehavior::operator=(other);
    // The base part is already assigned here, so a behaviour of another class throws std::bad_cast
    // after that part has changed.
    const auto& source = dynamic_cast<const QVStutterRetimeBehavior&>(other);
    _amount->assign(source._amount);
    _range->assign(source._range);
    _seed->assign(source._seed);
    return *this;
}

double QVStutterRetimeBehavior::getStutterAmountValue() const { return BHRetime::atZero(_amount); }
double QVStutterRetimeBehavior::getDurationRangeValue() const { return BHRetime::atZero(_range); }
// The seed spans the whole unsigned range: its bits are kept, so a seed
// above the largest signed number still reaches the functor as it is.
std::int32_t QVStutterRetimeBehavior::getRandomSeedValue() const
{
    return static_cast<std::int32_t>(_seed->getValueAsUint(kCMTimeZero));
}

void QVStutterRetimeBehavior::rebuildStutterEffect()
{
    const CMTime fd = getFrameDuration();
    const KWTimeRange extent = getTimeExtent();
    const QVSceneNode* node = getSceneNode();
    const auto* root = node ? dynamic_cast<const QVChannelObjectRootBase*>(node->getRootChannel()) : nullptr;
    // The extent start is made relative to the node: a start at frame 40 with a node offset of 30
    // frames gives a functor offset of 10. Without a node or root the offset is zero.
    const CMTime offset = root ? root->getTimeOffset() : kCMTimeZero;
    _functor->setDuration(Chronalg::timeToFrames(extent.duration, fd));
    _functor->setStutterAmount(getStutterAmountValue());
    _functor->setDurationRange(getDurationRangeValue());
    // Undoes the signed cast of the getter: a seed of 4294967295 comes back as -1 and is
    // 4294967295 again here.
    _functor->setRandomSeed(static_cast<std::uint32_t>(getRandomSeedValue()));
    _functor->setOffset(Chronalg::timeToFrames(KW_CMTimeSaferSubtract(extent.start, offset), fd));
    _functor->rebuild();
}

void QVStutterRetimeBehavior::rebuild() { rebuildStutterEffect(); }

double QVStutterRetimeBehavior::stutter(double l) { return (*_functor)(l); }

void QVStutterRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in,
                                              Chronalg::IntervalSet<double>& out)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Held over the rebuild and the whole loop, so another request cannot reload the functor
    // between two intervals.
    std::lock_guard<KWMutex> hold(*_lock);
    rebuild();
    // Each interval's image runs from the frame shown at its start to just
    // above the frame shown just inside its end.
    for (const auto& iv : in.getIntervals()) {
        const double lo = (*_functor)(iv.begin);
        // An interval's end is exclusive, so [10, 20) is probed at 10 and just below 20. If both
        // probes show frame 10, the inserted interval runs from 10 to the next double above it and
        // is not empty.
        const double hi = (*_functor)(std::nextafter(iv.end, -kInf));
        out.insert({lo, std::nextafter(hi, kInf)});
    }
}
