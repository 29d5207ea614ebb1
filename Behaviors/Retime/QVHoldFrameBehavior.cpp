/*
 * Maps the behaviour's span onto one held frame, chosen by the offset setting. The mapping is made
 * afresh from the current settings for each request, so there is no stored functor and no lock.
 * getNeededTime and getOutputValues work on the span clipped to the object's extent, while
 * solveNode for sample runs and getNeededRange go through withMapping, which takes the unclipped
 * offset and end frames.
 */
#include "QVHoldFrameBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

QVHoldFrameBehavior::QVHoldFrameBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : BHMappedRetimeBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _holdOffset = BHRetime::makeDouble(root, "Hold Frame Offset", kHoldOffsetID, 0, -BHRetime::kUnbounded,
                                       BHRetime::kUnbounded, -100, 100);
}

QVHoldFrameBehavior::QVHoldFrameBehavior(const QVHoldFrameBehavior& source, std::uint32_t copyFlags)
    : BHMappedRetimeBehavior(source, copyFlags)
{
    bindChannels();
}

QVHoldFrameBehavior::~QVHoldFrameBehavior() = default;

void QVHoldFrameBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _holdOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kHoldOffsetID));
}

QVHoldFrameBehavior& QVHoldFrameBehavior::operator=(const QVBehavior& other)
{
    QVRetimingBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVHoldFrameBehavior&>(other);
    _holdOffset->assign(source._holdOffset);
    return *this;
}

bool QVHoldFrameBehavior::defaultDropAtSpecifiedTime() { return true; }

// This overload works on a single value and has no frame to choose, so the hold happens only in
// the mapping operations.
double QVHoldFrameBehavior::solveNode(unsigned, const CMTime&, double, double value) { return value; }

// The part of the behaviour that overlaps the object, in frames; false
// when it spans one frame or less.
bool QVHoldFrameBehavior::clippedFrames(double& o, double& e) const
{
    const QVSceneNode* node = getSceneNode();
    const auto* root = node ? dynamic_cast<const QVChannelObjectRootBase*>(node->getRootChannel()) : nullptr;
    KWTimeRange range = getTimeExtent();
    if (root)
        range = range.getIntersectionWith(root->getTimeExtent(), getFrameDuration());
    o = getOffsetFrames(range);
    e = getEndFrames(range);
    return e > o;
}

CMTime QVHoldFrameBehavior::getNeededTime(const CMTime& t)
{
    if (!isRetimeEnabled())
        return t;
    double o = 0, e = 0;
    if (!clippedFrames(o, e))
        return t;
    const double holdOffset = getOffsetValue();
    return BHRetime::neededTime(*this, t, Chronalg::HoldFunctor(o, e, holdOffset));
}

void QVHoldFrameBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out)
{
    double o = 0, e = 0;
    if (!clippedFrames(o, e)) {
        // With nothing to hold, the intervals pass through unchanged, matching getNeededTime,
        // which answers the asked time for such a span.
        out = in;
        return;
    }
    Chronalg::getHoldOutputValues(in, o, e, getOffsetValue(), out);
}

double QVHoldFrameBehavior::getOffsetValue() const { return BHRetime::atZero(_holdOffset); }
