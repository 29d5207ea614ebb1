/*
 * Mixes an added channel's value into a target's incoming value while the behaviour is active.
 * Both solveNode() forms first shift their time by the target's offset, then use that scene time
 * for the activity test and the added value. Subclasses change the result through combine(), which
 * here returns the incoming value.
 */
#include "QVGenericCurveNode.h"

#include "QVGenericBehavior.h"

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVCurveNodeParam.h>

QVGenericCurveNode::QVGenericCurveNode(QVBehavior* behavior, QVChannel* target, QVChannel* added)
    : QVBehaviorCurveNode(behavior, target), _generic(dynamic_cast<QVGenericBehavior*>(behavior)), _added(added)
{
}

// The copy points to the same behaviour and channels; none are cloned.
QVGenericCurveNode::QVGenericCurveNode(const QVGenericCurveNode& other)
    : QVBehaviorCurveNode(other.getBehavior(), other.getChannel()), _generic(other._generic), _added(other._added)
{
}

QVGenericCurveNode::~QVGenericCurveNode() = default;

double QVGenericCurveNode::combine(double incoming, double) const { return incoming; }

bool QVGenericCurveNode::isActiveAt(const CMTime& sceneTime) const
{
    // The null checks also guard the callers, which dereference _added only after this returns
    // true.
    return _generic && _added && _generic->isActiveAtTime(sceneTime, false, true, true);
}

double QVGenericCurveNode::solveNode(const CMTime& t, double, double incoming)
{
    QVChannel* target = getChannel();
    const CMTime g = target ? KW_CMTimeSaferAdd(t, target->getTimeOffset()) : t;
    if (!isActiveAt(g))
        return incoming;
    return combine(incoming, _added->getValueAsDouble(g));
}

void QVGenericCurveNode::solveNode(QVCurveNodeParam& param)
{
    QVChannel* target = getChannel();
    const CMTime g0 = target ? KW_CMTimeSaferAdd(param.outputStart, target->getTimeOffset()) : param.outputStart;
    // One step past the last sample: start 10, step 1 and count 4 sample 10 to 13, but end is 14.
    // If 14 is inactive, each sample is tested separately.
    const CMTime end = KW_CMTimeSaferAdd(g0, CMTimeMultiply(param.outputStep, static_cast<std::int32_t>(param.outputCount)));
    // Both ends active: the behaviour's extent covers the whole run.
    const bool whole = isActiveAt(g0) && isActiveAt(end);
    CMTime g = g0;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        // Read before the write below, since output may share the input's buffer.
        const double incoming = param.input[i];
        param.output[i] = (whole || isActiveAt(g)) ? combine(incoming, _added->getValueAsDouble(g)) : incoming;
        g = KW_CMTimeSaferAdd(g, param.outputStep);
    }
}

void QVGenericCurveNode::getNeededRange(QVCurveNodeParam* param) { QVBehaviorCurveNode::getNeededRange(param); }

QVCurveNode* QVGenericCurveNode::cloneNode() const { return new QVGenericCurveNode(*this); }

int QVGenericCurveNode::compare(const QVCurveNode*) const { return 0; }
