#include <paramlink/QVCurveDouble.h>

#include <paramlink/QVSplineState.h>

#include "detail/QVCurveCloneInto.h"

QVCurveDouble::QVCurveDouble(double defaultValue) : QVCurve(-1.7976931348623157e308, 1.7976931348623157e308, 0.01, defaultValue)
{
    setSplineState(classSplineState());
}

QVCurveDouble::QVCurveDouble(const QVCurveDouble& other, bool workingCopy) : QVCurve(other, workingCopy) {}

QVCurveDouble::~QVCurveDouble() = default;

QVCurve* QVCurveDouble::clone(bool workingCopy) const { return new QVCurveDouble(*this, workingCopy); }

QVCurve* QVCurveDouble::cloneInto(void* room, std::size_t bytes, bool workingCopy) const
{
    return qv_detail::cloneCurveInto(*this, room, bytes, workingCopy);
}

QVSplineState* QVCurveDouble::classSplineState()
{
    // Made once, on first use, and never freed: curves of static lifetime
    // may still refer to it while the process ends.
    static QVSplineState* const state = new QVSplineState("QVCurveDouble");
    return state;
}
