/*
 * Supplies the defaults for behaviours that compute a channel's value point by point: same time,
 * same range, no cycle.
 */
#include <Talvex/Behaviors/QVSingleChanBehaviorIF.h>

#include <paramlink/QVCurveNodeParam.h>

QVSingleChanBehaviorIF::~QVSingleChanBehaviorIF() = default;

void QVSingleChanBehaviorIF::setInPlaceRange(QVCurveNodeParam* param)
{
    if (!param)
        return;
    param->inputStart = param->outputStart;
    param->inputStep = param->outputStep;
    param->inputCount = param->outputCount;
    // Input and output become one buffer, so the solver must read a sample before writing it; the
    // output side keeps ownership.
    param->input = param->output;
    param->ownsInput = false;
    param->inputOnOutputTimes = false;
}

void QVSingleChanBehaviorIF::getNeededRange(unsigned, QVCurveNodeParam* param) { setInPlaceRange(param); }

CMTime QVSingleChanBehaviorIF::getNeededTime(const CMTime& t) { return t; }

bool QVSingleChanBehaviorIF::isPointToPoint() { return true; }

bool QVSingleChanBehaviorIF::isRemappingTime() { return false; }

bool QVSingleChanBehaviorIF::scbIsEvalCyclic() { return false; }
