/*
 * Feeds simulated values into a channel's curve evaluation, one time at a time or for a whole
 * range. Both solveNode forms ask the simulator whether it simulates at the time in question and
 * fall back to the incoming value if not. getNeededRange sets up the range form so that input and
 * output share one buffer. The simulator is borrowed: copies and clones point to the same one, and
 * nothing here deletes it.
 */
#include <Talvex/Behaviors/QVSimulationCurveNode.h>

#include <Talvex/Behaviors/QVObjectSimulator.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>

#include <cmtime/CMTimeHelpers.h>

QVSimulationCurveNode::QVSimulationCurveNode(QVObjectSimulator* simulator, std::uint32_t property)
    : _simulator(simulator), _property(property)
{
}

QVSimulationCurveNode::QVSimulationCurveNode(const QVSimulationCurveNode& other) = default;

QVSimulationCurveNode::~QVSimulationCurveNode() = default;

double QVSimulationCurveNode::solveNode(const CMTime& t, double, double incoming)
{
    if (!CMTIME_IS_VALID(t) || !_simulator || !_simulator->simulatesAt(t))
        return incoming;
    return _simulator->getStateElement(t, _property);
}

void QVSimulationCurveNode::solveNode(QVCurveNodeParam& param)
{
    // This test also covers a null simulator, which the loop below relies on. When input and
    // output are the same buffer the values are already in place and no copy is needed.
    if (isPassThrough()) {
        if (param.input != param.output && param.input && param.output)
            for (std::uint32_t i = 0; i < param.outputCount; ++i)
                param.output[i] = param.input[i];
        return;
    }
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        // A time too far from the start passes its input through.
        if (_simulator->simulatesAt(t))
            param.output[i] = _simulator->getStateElement(t, _property);
        else if (param.input)
            param.output[i] = param.input[i];
        // The time advances for every sample, simulated or not, so that output i stays at
        // outputStart plus i steps.
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

double QVSimulationCurveNode::getUForValue(double) { return 0.0; }

void QVSimulationCurveNode::getNeededRange(QVCurveNodeParam* param)
{
    // Input times equal output times one to one, so sample i can be overwritten by its own result.
    // ownsInput is false because the buffer belongs to the output side.
    param->inputStart = param->outputStart;
    param->inputStep = param->outputStep;
    param->inputCount = param->outputCount;
    param->inputOnOutputTimes = false;
    param->input = param->output;
    param->ownsInput = false;
}

QVCurveNode* QVSimulationCurveNode::cloneNode() const { return new QVSimulationCurveNode(*this); }

int QVSimulationCurveNode::compare(const QVCurveNode*) const { return 0; }

bool QVSimulationCurveNode::isPassThrough() const
{
    return !_simulator || !_simulator->hasAnythingToSimulate() || _simulator->isDisabledDueToInfiniteRecursion();
}

void QVSimulationCurveNode::getVisibleAffectingBehaviors(QVBehaviorPtrList& list) const
{
    if (!_simulator)
        return;
    QVSimulationBehaviorList found;
    _simulator->getAllVisibleBehaviors(found, _property);
    list.insert(list.end(), found.begin(), found.end());
}

void QVSimulationCurveNode::getAllAffectingBehaviors(QVBehaviorPtrList& list) const
{
    if (!_simulator)
        return;
    // Unlike the visible list, this one is not narrowed to the node's property. Both append to
    // list and keep what it already holds.
    QVSimulationBehaviorList found;
    _simulator->getBehaviors(found, true, true);
    list.insert(list.end(), found.begin(), found.end());
}

bool QVSimulationCurveNode::anyAffectingBehaviors() const
{
    return _simulator && _simulator->anythingToSimulate(_property);
}
