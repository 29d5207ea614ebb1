/*
 * Gives a curve node its neutral form: a single value comes back as it arrived, and a batch is
 * solved with one buffer as both input and output.
 */
#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

#include <algorithm>

QVBehaviorCurveNode::QVBehaviorCurveNode(QVBehavior* behavior, QVChannel* channel)
    : _behavior(behavior), _channel(channel)
{
}

QVBehaviorCurveNode::~QVBehaviorCurveNode() = default;

double QVBehaviorCurveNode::solveNode(const CMTime&, double, double incoming) { return incoming; }

void QVBehaviorCurveNode::solveNode(QVCurveNodeParam& param)
{
    // After this class's getNeededRange both pointers name the same buffer, so nothing is copied;
    // the copy serves a request that carries a separate input.
    if (param.input && param.output && param.input != param.output)
        std::copy_n(param.input, param.outputCount, param.output);
}

double QVBehaviorCurveNode::getUForValue(double) { return 0.0; }

void QVBehaviorCurveNode::getNeededRange(QVCurveNodeParam* param)
{
    if (!param)
        return;
    param->inputStart = param->outputStart;
    param->inputStep = param->outputStep;
    param->inputCount = param->outputCount;
    param->input = param->output;
    param->ownsInput = false;
    param->inputOnOutputTimes = false;
}

QVCurveNode* QVBehaviorCurveNode::cloneNode() const { return new QVBehaviorCurveNode(_behavior, _channel); }

int QVBehaviorCurveNode::compare(const QVCurveNode*) const { return 1; }
