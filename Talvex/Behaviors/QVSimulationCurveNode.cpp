#include <Talvex/Behaviors/QVSimulationCurveNode.h>

#include <algorithm>

QVSimulationCurveNode::QVSimulationCurveNode() = default;

QVSimulationCurveNode::~QVSimulationCurveNode() = default;

QVCurveNode* QVSimulationCurveNode::cloneNode() const { return new QVSimulationCurveNode(*this); }

void QVSimulationCurveNode::getVisibleAffectingBehaviors(QVBehaviorPtrList& list) const
{
    for (QVBehavior* behavior : _behaviors)
        if (behavior && !behavior->isHidden())
            list.push_back(behavior);
}

void QVSimulationCurveNode::getAllAffectingBehaviors(QVBehaviorPtrList& list) const
{
    list.insert(list.end(), _behaviors.begin(), _behaviors.end());
}

bool QVSimulationCurveNode::anyAffectingBehaviors() const { return !_behaviors.empty(); }

void QVSimulationCurveNode::addAffectingBehavior(QVBehavior* behavior)
{
    if (behavior && std::find(_behaviors.begin(), _behaviors.end(), behavior) == _behaviors.end())
        _behaviors.push_back(behavior);
}

void QVSimulationCurveNode::removeAffectingBehavior(QVBehavior* behavior)
{
    _behaviors.erase(std::remove(_behaviors.begin(), _behaviors.end(), behavior), _behaviors.end());
}
