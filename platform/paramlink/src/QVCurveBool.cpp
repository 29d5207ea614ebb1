#include <paramlink/QVCurveBool.h>

#include <paramlink/QVSplineState.h>

#include <cmath>

// The default goes through the threshold before the limits, so that −0.5
// means true rather than being clamped to 0.
QVCurveBool::QVCurveBool(double defaultValue) : QVCurve(0, 1, 1, toBoolean(defaultValue))
{
    setSplineState(classSplineState());
    clearInternalMembers();
    setBooleanEvaluation();
}

QVCurveBool::QVCurveBool(const QVCurveBool& other, bool workingCopy) : QVCurve(other, workingCopy) {}

QVCurveBool::~QVCurveBool() = default;

QVCurve* QVCurveBool::clone(bool workingCopy) const { return new QVCurveBool(*this, workingCopy); }

QVSplineState* QVCurveBool::classSplineState()
{
    // Made once, on first use, and never freed: curves of static lifetime
    // may still refer to it while the process ends.
    static QVSplineState* const state = new QVSplineState("QVCurveBool");
    return state;
}

bool QVCurveBool::isCurveBoolean() const { return true; }

double QVCurveBool::toBoolean(double value)
{
    return (std::isnan(value) || value >= 1e-7 || value <= -1e-7) ? 1.0 : 0.0;
}
