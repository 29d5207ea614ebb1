/*
 * Connects a channel's evaluation to a behaviour: each question goes to the behaviour interface,
 * along with the stored index where the call takes one. Both solveNode forms ask for the cycle
 * answer first, so a cyclic behaviour is never called for a value.
 */
#include <Talvex/Behaviors/QVSingleChanCurveNode.h>

#include <Talvex/Behaviors/QVSingleChanBehaviorIF.h>

#include <paramlink/QVChannel.h>

QVSingleChanCurveNode::QVSingleChanCurveNode(QVSingleChanBehaviorIF* behaviorIF, QVChannel* channel)
    : QVSingleChanCurveNode(behaviorIF, channel, channel ? channel->getID() : 0u)
{
}

// The interface may be null here, but evaluation dereferences it without a test, so it must be set
// and outlive the node.
QVSingleChanCurveNode::QVSingleChanCurveNode(QVSingleChanBehaviorIF* behaviorIF, QVChannel* channel, unsigned index)
    : QVBehaviorCurveNode(behaviorIF ? behaviorIF->getBehavior() : nullptr, channel), _interface(behaviorIF),
      _index(index)
{
}

QVSingleChanCurveNode::~QVSingleChanCurveNode() = default;

double QVSingleChanCurveNode::solveNode(const CMTime& t, double evalArg, double incoming)
{
    if (_interface->scbIsEvalCyclic())
        return incoming;
    return _interface->solveNode(_index, t, evalArg, incoming);
}

void QVSingleChanCurveNode::solveNode(QVCurveNodeParam& param)
{
    // In place: the output buffer already holds the incoming values.
    if (_interface->scbIsEvalCyclic())
        return;
    _interface->solveNode(_index, param);
}

void QVSingleChanCurveNode::getNeededRange(QVCurveNodeParam* param) { _interface->getNeededRange(_index, param); }

CMTime QVSingleChanCurveNode::getNeededTime(const CMTime& t) { return _interface->getNeededTime(t); }

QVCurveNode* QVSingleChanCurveNode::cloneNode() const
{
    // The index is passed on explicitly, since it may differ from the channel's identifier that
    // the shorter constructor would take.
    return new QVSingleChanCurveNode(_interface, getChannel(), _index);
}

int QVSingleChanCurveNode::compare(const QVCurveNode*) const { return 1; }

bool QVSingleChanCurveNode::isPointToPoint() const { return _interface->isPointToPoint(); }

bool QVSingleChanCurveNode::isRemappingTime() const { return _interface->isRemappingTime(); }
