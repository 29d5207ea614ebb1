#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVCurveNodeParam.h>

#include <cmtime/CMTime.h>

/// One step of a channel's curve-processing chain: behaviours and
/// simulations change a channel's value only through nodes.
///
/// A node is owned by the chain it is in. Nodes are evaluated on any thread,
/// possibly several at once: solveNode must not change shared state without
/// its own synchronisation. A node deleted from a chain while a reader is
/// evaluating it is destroyed by that reader, on its thread (QVCurveChain).
///
/// Virtual operations keep this order: destructor, solveNode (time, evalArg,
/// incoming), solveNode (batch), getUForValue, getNeededRange, getNeededTime,
/// cloneNode, compare, isPointToPoint, isRemappingTime, isPassThrough, then
/// the defaulted setters and getters.
class PL_EXPORT QVCurveNode {
public:
    QVCurveNode() = default;
    QVCurveNode(const QVCurveNode&) = default;
    virtual ~QVCurveNode();

    /// The value this node gives at time t for the incoming value; the base
    /// passes the incoming value through.
    virtual double solveNode(const CMTime& t, double evalArg, double incoming);
    /// Batch form: fills param.output from param.input; the base sets output
    /// sample i to solveNode(t_i, param.evalArg, input sample i), t_0 the
    /// output start and t_i+1 = t_i + the output step (saturating addition).
    virtual void solveNode(QVCurveNodeParam& param);
    virtual double getUForValue(double value);
    /// Fills the input part of `param` (see QVCurveNodeParam); the base asks
    /// for the output times, in place, leaving inputOnOutputTimes set.
    virtual void getNeededRange(QVCurveNodeParam* param);
    /// The input time this node needs for output time t (the given time).
    virtual CMTime getNeededTime(const CMTime& t);
    /// A copy of this node (null from the base).
    virtual QVCurveNode* cloneNode() const;
    /// 0 when equal; the base compares identity (0 for the same node, else
    /// 1).
    virtual int compare(const QVCurveNode* other) const;
    virtual bool isPointToPoint() const { return true; }
    virtual bool isRemappingTime() const { return false; }
    virtual bool isPassThrough() const { return false; }

    virtual void setValue(double value) {}
    virtual void setDefaultValue(double value) {}
    virtual void setInitialValue(double value) {}
    virtual void reset() {}
    virtual double getDefaultValue() const { return 0; }
    virtual double getInitialValue() const { return 0; }
    virtual CMTime getCurrentRange() const { return kCMTimeZero; }
    virtual CMTime getMaxValueU() const { return kCMTimeZero; }
    virtual CMTime getMinValueU() const { return kCMTimeZero; }
};
