#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

struct QVCurveNodeParam;
class QVBehavior;

/// The service a single-channel curve node asks of its behaviour: compute the
/// channel's value from the incoming one. A secondary base, so that
/// behaviours derived from other bases (align-to, retime) offer it too.
///
/// solveNode, getNeededRange, getNeededTime and scbIsEvalCyclic run on the
/// threads that evaluate channels: they read the behaviour's parameters and
/// must not change its structure.
class QV_EXPORT QVSingleChanBehaviorIF {
public:
    virtual ~QVSingleChanBehaviorIF();

    /// The value of channel `index` at time t for the incoming `value`.
    virtual double solveNode(unsigned index, const CMTime& t, double evalArg, double value) = 0;
    /// Fills param.output from param.input.
    virtual void solveNode(unsigned index, QVCurveNodeParam& param) = 0;
    /// In place: input at exactly the requested output times, into the output
    /// buffer.
    virtual void getNeededRange(unsigned index, QVCurveNodeParam* param);
    /// The same time.
    virtual CMTime getNeededTime(const CMTime& t);
    /// True.
    virtual bool isPointToPoint();
    /// False.
    virtual bool isRemappingTime();
    /// False here; behaviours answer their cached cycle test.
    virtual bool scbIsEvalCyclic();
    virtual QVBehavior* getBehavior() = 0;

    /// The in-place request of the default getNeededRange.
    static void setInPlaceRange(QVCurveNodeParam* param);
};
