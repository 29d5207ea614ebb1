/*
 * Both forms of evaluation, the single value and the whole request, go to the owning write-on
 * behaviour along with this node's channel; the node adds no state of its own.
 */
#include <Talvex/Behaviors/QVWriteOnCurveNode.h>

#include <Talvex/Behaviors/QVWriteOnBehavior.h>

QVWriteOnCurveNode::QVWriteOnCurveNode(QVBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel)
{
}

QVWriteOnCurveNode::~QVWriteOnCurveNode() = default;

double QVWriteOnCurveNode::solveNode(const CMTime& t, double evalArg, double input)
{
    auto* behavior = dynamic_cast<QVWriteOnBehavior*>(getBehavior());
    // An owner of another class leaves the incoming value unchanged.
    return behavior ? behavior->solveWriteOnNode(getChannel(), t, evalArg, input) : input;
}

void QVWriteOnCurveNode::solveNode(QVCurveNodeParam& param)
{
    auto* behavior = dynamic_cast<QVWriteOnBehavior*>(getBehavior());
    if (behavior) {
        behavior->solveWriteOnNode(getChannel(), param);
    } else {
        // Without a write-on owner, the base class handles the request.
        QVBehaviorCurveNode::solveNode(param);
    }
}

QVCurveNode* QVWriteOnCurveNode::cloneNode() const { return new QVWriteOnCurveNode(getBehavior(), getChannel()); }
