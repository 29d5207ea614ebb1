#include <paramlink/QVCurvePercent.h>

#include <paramlink/QVSplineState.h>

#include "detail/QVCurveCloneInto.h"

QVCurvePercent::QVCurvePercent(double defaultValue) : QVCurve(0, 1, 0.0001, defaultValue)
{
    setSplineState(classSplineState());
}

QVCurvePercent::QVCurvePercent(const QVCurvePercent& other, bool workingCopy) : QVCurve(other, workingCopy) {}

QVCurvePercent::~QVCurvePercent() = default;

QVCurve* QVCurvePercent::clone(bool workingCopy) const { return new QVCurvePercent(*this, workingCopy); }

QVCurve* QVCurvePercent::cloneInto(void* room, std::size_t bytes, bool workingCopy) const
{
    return qv_detail::cloneCurveInto(*this, room, bytes, workingCopy);
}

QVSplineState* QVCurvePercent::classSplineState()
{
    // Made once, on first use, and never freed: curves of static lifetime
    // may still refer to it while the process ends.
    static QVSplineState* const state = new QVSplineState("QVCurvePercent");
    return state;
}
