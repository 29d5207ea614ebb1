#include <paramlink/QVCurveEnum.h>

#include <paramlink/QVSplineState.h>

QVCurveEnum::QVCurveEnum(double defaultValue) : QVCurve(0, 4294967295.0, 1, defaultValue)
{
    setSplineState(classSplineState());
    clearInternalMembers();
    setCurveKeyframable(false);
}

QVCurveEnum::QVCurveEnum(const QVCurveEnum& other, bool workingCopy) : QVCurve(other, workingCopy) {}

QVCurveEnum::~QVCurveEnum() = default;

QVCurve* QVCurveEnum::clone(bool workingCopy) const { return new QVCurveEnum(*this, workingCopy); }

QVSplineState* QVCurveEnum::classSplineState()
{
    // Made once, on first use, and never freed: curves of static lifetime
    // may still refer to it while the process ends.
    static QVSplineState* const state = new QVSplineState("QVCurveEnum");
    return state;
}
