#include <paramlink/QVCurveEnum.h>

#include <paramlink/QVSplineState.h>

#include "detail/QVCurveCloneInto.h"

QVCurveEnum::QVCurveEnum(double defaultValue) : QVCurve(0, 4294967295.0, 1, defaultValue)
{
    setSplineState(classSplineState());
    clearInternalMembers();
    setCurveKeyframable(false);
}

QVCurveEnum::QVCurveEnum(const QVCurveEnum& other, bool workingCopy) : QVCurve(other, workingCopy) {}

QVCurveEnum::~QVCurveEnum() = default;

QVCurve* QVCurveEnum::clone(bool workingCopy) const { return new QVCurveEnum(*this, workingCopy); }

QVCurve* QVCurveEnum::cloneInto(void* room, std::size_t bytes, bool workingCopy) const
{
    return qv_detail::cloneCurveInto(*this, room, bytes, workingCopy);
}

QVSplineState* QVCurveEnum::classSplineState()
{
    // Made once, on first use, and never freed: curves of static lifetime
    // may still refer to it while the process ends.
    static QVSplineState* const state = new QVSplineState("QVCurveEnum");
    return state;
}
