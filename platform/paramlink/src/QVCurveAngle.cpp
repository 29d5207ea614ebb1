#include <paramlink/QVCurveAngle.h>

#include <paramlink/QVSplineState.h>

#include "detail/QVCurveCloneInto.h"

QVCurveAngle::QVCurveAngle(double defaultValue) : QVCurve(-1.7976931348623157e308, 1.7976931348623157e308, 0.00017453292519943296, defaultValue)
{
    setSplineState(classSplineState());
}

QVCurveAngle::QVCurveAngle(const QVCurveAngle& other, bool workingCopy) : QVCurve(other, workingCopy) {}

QVCurveAngle::~QVCurveAngle() = default;

QVCurve* QVCurveAngle::clone(bool workingCopy) const { return new QVCurveAngle(*this, workingCopy); }

QVCurve* QVCurveAngle::cloneInto(void* room, std::size_t bytes, bool workingCopy) const
{
    return qv_detail::cloneCurveInto(*this, room, bytes, workingCopy);
}

QVSplineState* QVCurveAngle::classSplineState()
{
    // Made once, on first use, and never freed: curves of static lifetime
    // may still refer to it while the process ends.
    static QVSplineState* const state = new QVSplineState("QVCurveAngle");
    return state;
}
