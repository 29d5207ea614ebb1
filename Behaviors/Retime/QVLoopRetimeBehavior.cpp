/*
 * Repeats the opening frames of a behaviour's span by passing frame intervals to Chronalg's loop
 * mapping. The one setting, the loop length, lives in a channel under the root folder: a new
 * object creates it there, and a copy finds it again by ID. Span and length are read afresh on
 * every call, so there is no cached state to invalidate.
 */
#include "QVLoopRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

QVLoopRetimeBehavior::QVLoopRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : BHMappedRetimeBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _duration =
        BHRetime::makeDouble(root, "Loop Retime Loop Duration", kLoopDurationID, 30, 1, BHRetime::kUnbounded, 1, 100);
}

QVLoopRetimeBehavior::QVLoopRetimeBehavior(const QVLoopRetimeBehavior& source, std::uint32_t copyFlags)
    : BHMappedRetimeBehavior(source, copyFlags)
{
    bindChannels();
}

QVLoopRetimeBehavior::~QVLoopRetimeBehavior() = default;

void QVLoopRetimeBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    // The cast gives null when the child is absent or is not a double channel; operator= needs a
    // non-null pointer.
    _duration = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kLoopDurationID));
}

QVLoopRetimeBehavior& QVLoopRetimeBehavior::operator=(const QVBehavior& other)
{
    // The qualified name bypasses virtual dispatch, which would lead back into this override.
    QVRetimingBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVLoopRetimeBehavior&>(other);
    _duration->assign(source._duration);
    return *this;
}

void QVLoopRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out)
{
    // withMapping feeds the same three values to LoopFunctor; change both together or the two
    // paths disagree.
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double loopDuration = getLoopDurationValue();
    Chronalg::getLoopOutputValues(in, o, e, loopDuration, out);
}

double QVLoopRetimeBehavior::getLoopDurationValue() const { return BHRetime::atZero(_duration); }
