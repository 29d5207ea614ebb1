/*
 * Plays the object at a keyframable speed with eased ends, using a SetSpeedFunctor that stays
 * allocated for the object's life. The functor is tied to the speed channel, while the ease
 * settings, frame duration and position are copied into it before each use. Since that loading
 * changes shared state, getOutputValues and withMapping both take the lock first, then rebuild,
 * then evaluate. The channels must therefore exist before the functor is made, in new objects and
 * copies alike.
 */
#include "QVSetSpeedRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <mutex>

namespace {

// A single bit that the first constructor sets on the speed channel and on none of the ease
// channels.
constexpr std::uint64_t kSpeedFlag = 0x10000;

} // namespace

QVSetSpeedRetimeBehavior::QVSetSpeedRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : BHMappedRetimeBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    // Each channel is given the root folder as its parent, and this class deletes none of them.
    // The IDs are what bindChannels uses to find them in a copy.
    _speed = new QVChannelDouble(50.0, QVLocalizedString("Set Speed Retime Speed"), root, kSpeedID, 0);
    _easeInTime = new QVChannelDouble(20.0, QVLocalizedString("Set Speed Retime Ease In Time"), root, kEaseInTimeID, 0);
    _easeInCurve =
        new QVChannelDouble(50.0, QVLocalizedString("Set Speed Retime Ease In Curve"), root, kEaseInCurveID, 0);
    _easeOutTime =
        new QVChannelDouble(20.0, QVLocalizedString("Set Speed Retime Ease Out Time"), root, kEaseOutTimeID, 0);
    _easeOutCurve =
        new QVChannelDouble(50.0, QVLocalizedString("Set Speed Retime Ease Out Curve"), root, kEaseOutCurveID, 0);
    _lock = std::make_unique<KWMutex>();
    // Needs _speed to be set already, since the functor takes the channel pointer.
    _functor = std::make_unique<Chronalg::SetSpeedFunctor>(_speed);
    _speed->setKeyframable(true);
    for (QVChannelDouble* c : {_easeInTime, _easeInCurve, _easeOutTime, _easeOutCurve})
        c->setKeyframable(false);
    // None of the five settings has a row in the HUD: every channel is made
    // offered there, so the offer is taken back.
    for (QVChannelDouble* c : {_speed, _easeInTime, _easeInCurve, _easeOutTime, _easeOutCurve}) {
        c->resetFlag(kQVChannelFlagInHUD, false);
        c->saveStateAsDefault();
    }
    // The loop above has already saved a default for this channel, so it is saved again to take in
    // the flag.
    _speed->setFlag(kSpeedFlag);
    _speed->saveStateAsDefault();
    _speed->setInterpolation(1);
    setUpChannels();
}

QVSetSpeedRetimeBehavior::QVSetSpeedRetimeBehavior(const QVSetSpeedRetimeBehavior& source, std::uint32_t copyFlags)
    : BHMappedRetimeBehavior(source, copyFlags)
{
    // Has to come first: the functor below would otherwise be built on a null speed channel.
    bindChannels();
    _lock = std::make_unique<KWMutex>();
    _functor = std::make_unique<Chronalg::SetSpeedFunctor>(_speed);
}

QVSetSpeedRetimeBehavior::~QVSetSpeedRetimeBehavior()
{
    // The functor goes before the lock that guards it, and both go before the base class
    // destructors run.
    _functor.reset();
    _lock.reset();
}

void QVSetSpeedRetimeBehavior::setUpChannels()
{
    // The slider ends at 700, but the value itself has no such limit, so higher speeds can still
    // be entered.
    _speed->setMin(0);
    _speed->setMax(BHRetime::kUnbounded);
    _speed->setSliderMin(0);
    _speed->setSliderMax(700);
    for (QVChannelDouble* c : {_easeInTime, _easeOutTime}) {
        c->setMin(0);
        c->setMax(BHRetime::kUnbounded);
        c->setSliderMin(0);
        c->setSliderMax(100);
    }
    // Curves are percentages, and the limits of 0 and 100 become 0.0 and 1.0 when
    // rebuildSpeedCache divides by 100.
    for (QVChannelDouble* c : {_easeInCurve, _easeOutCurve}) {
        c->setMin(0);
        c->setMax(100);
        c->setSliderMin(0);
        c->setSliderMax(100);
    }
}

void QVSetSpeedRetimeBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _speed = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kSpeedID));
    _easeInTime = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEaseInTimeID));
    _easeInCurve = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEaseInCurveID));
    _easeOutTime = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEaseOutTimeID));
    _easeOutCurve = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEaseOutCurveID));
}

QVSetSpeedRetimeBehavior& QVSetSpeedRetimeBehavior::operator=(const QVBehavior& other)
{
    // The functor is left alone here; the next rebuild picks up the newly assigned settings.
    QVRetimingBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVSetSpeedRetimeBehavior&>(other);
    _speed->assign(source._speed);
    _easeInTime->assign(source._easeInTime);
    _easeInCurve->assign(source._easeInCurve);
    _easeOutTime->assign(source._easeOutTime);
    _easeOutCurve->assign(source._easeOutCurve);
    return *this;
}

CMTime QVSetSpeedRetimeBehavior::getEaseInTimeValue() const
{
    // The channel counts frames, so the same setting gives a different time when the frame
    // duration changes: 20 frames of 1/25 s are 0.8 s.
    return Chronalg::framesToTime(BHRetime::atZero(_easeInTime), getFrameDuration());
}

CMTime QVSetSpeedRetimeBehavior::getEaseOutTimeValue() const
{
    return Chronalg::framesToTime(BHRetime::atZero(_easeOutTime), getFrameDuration());
}

double QVSetSpeedRetimeBehavior::getEaseInCurveValue() const { return BHRetime::atZero(_easeInCurve); }

double QVSetSpeedRetimeBehavior::getEaseOutCurveValue() const { return BHRetime::atZero(_easeOutCurve); }

void QVSetSpeedRetimeBehavior::rebuildSpeedCache()
{
    const KWTimeRange extent = getTimeExtent();
    const QVSceneNode* node = getSceneNode();
    // With no scene node, or a root of another type, the offset falls back to zero and the
    // extent's start is used as it is.
    const auto* root = node ? dynamic_cast<const QVChannelObjectRootBase*>(node->getRootChannel()) : nullptr;
    const CMTime offset = root ? root->getTimeOffset() : kCMTimeZero;
    _functor->setFrameDuration(getFrameDuration());
    _functor->setEaseInTime(getEaseInTimeValue());
    // The functor takes a fraction, so the initial setting of 50 is passed as 0.5.
    _functor->setEaseInCurve(getEaseInCurveValue() / 100.0);
    _functor->setEaseOutTime(getEaseOutTimeValue());
    _functor->setEaseOutCurve(getEaseOutCurveValue() / 100.0);
    _functor->setDuration(extent.duration);
    // Moves the start into the object's local time: an extent starting at 5 s with an offset of 2
    // s begins at 3 s.
    _functor->setBegin(KW_CMTimeSaferSubtract(extent.start, offset));
    // Comes last so that it works from the complete set of new values.
    _functor->rebuild();
}

void QVSetSpeedRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in,
                                               Chronalg::IntervalSet<double>& out)
{
    // Held across both the rebuild and the evaluation; releasing it in between would let another
    // thread reload the functor. The guard also unlocks if either step throws.
    std::lock_guard<KWMutex> hold(*_lock);
    rebuildSpeedCache();
    _functor->getOutputValues(in, out);
}
