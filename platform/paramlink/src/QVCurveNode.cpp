/*
 * Implements a curve node that passes everything through: values, times and ranges come out as
 * they went in. The range form of solveNode calls the single-value form for each sample.
 */
#include <paramlink/QVCurveNode.h>

#include <cmtime/CMTimeHelpers.h>

QVCurveNode::~QVCurveNode() = default;

double QVCurveNode::solveNode(const CMTime& t, double evalArg, double incoming) { return incoming; }

void QVCurveNode::solveNode(QVCurveNodeParam& param)
{
    if (!param.output)
        return;
    // Without an input array the output is worked on in place, which is fine because each value is
    // read before its own slot is written.
    const double* input = param.input ? param.input : param.output;
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(t, param.evalArg, input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

double QVCurveNode::getUForValue(double value) { return 0; }

void QVCurveNode::getNeededRange(QVCurveNodeParam* param)
{
    if (!param)
        return;
    param->inputStart = param->outputStart;
    param->inputStep = param->outputStep;
    param->inputCount = param->outputCount;
    param->input = param->output;
    param->inputOnOutputTimes = true;
}

CMTime QVCurveNode::getNeededTime(const CMTime& t) { return t; }

QVCurveNode* QVCurveNode::cloneNode() const { return nullptr; }

int QVCurveNode::compare(const QVCurveNode* other) const { return other == this ? 0 : 1; }
