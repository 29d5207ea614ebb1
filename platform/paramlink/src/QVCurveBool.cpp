#include <paramlink/QVCurveBool.h>

#include <paramlink/QVSplineState.h>

#include "detail/QVCurveCloneInto.h"

#include <cmath>

namespace {

// A default within the limits is kept as given; one outside them (or NaN)
// goes through the threshold before the limits, so that −0.5 means true
// rather than being clamped to 0.
double builtDefault(double value)
{
    return (value >= 0 && value <= 1) ? value : QVCurveBool::toBoolean(value);
}

}  // namespace

QVCurveBool::QVCurveBool(double defaultValue) : QVCurve(0, 1, 1, builtDefault(defaultValue))
{
    setSplineState(classSplineState());
    clearInternalMembers();
    setBooleanEvaluation();
}

QVCurveBool::QVCurveBool(const QVCurveBool& other, bool workingCopy) : QVCurve(other, workingCopy) {}

QVCurveBool::~QVCurveBool() = default;

QVCurve* QVCurveBool::clone(bool workingCopy) const { return new QVCurveBool(*this, workingCopy); }

QVCurve* QVCurveBool::cloneInto(void* room, std::size_t bytes, bool workingCopy) const
{
    return qv_detail::cloneCurveInto(*this, room, bytes, workingCopy);
}

QVSplineState* QVCurveBool::classSplineState()
{
    // Made once, on first use, and never freed: curves of static lifetime
    // may still refer to it while the process ends.
    static QVSplineState* const state = new QVSplineState("QVCurveBool");
    return state;
}

bool QVCurveBool::isCurveBoolean() const { return true; }

double QVCurveBool::getValue(const CMTime& t, double defaultValue) const
{
    // The caller's default goes through the rule before the limits, as the
    // curve's own does.
    return toBoolean(QVCurve::getValue(t, toBoolean(defaultValue)));
}

double QVCurveBool::getValue(const CMTime& t, const void*) const { return toBoolean(getValue(t)); }

double QVCurveBool::toBoolean(double value)
{
    return (std::isnan(value) || value >= 1e-7 || value <= -1e-7) ? 1.0 : 0.0;
}
