#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVCurve.h>

/// Curve of Boolean channels: 0 to 1, step 1, new keys constant, no spline
/// mode, keyframable. Its value is 1 when the underlying value is at least
/// 1e-7 or at most −1e-7 (or NaN), else 0 — wherever it is evaluated
/// (getValue in all three forms, a snapshot, a channel's chain).
///
/// The default value is kept as given when it lies within [0, 1] (a curve
/// built from 0.5 reports getDefaultValue 0.5 and evaluates to 1); a default
/// outside [0, 1], or NaN, goes through the rule first, so that −0.5 means
/// true instead of being clamped to 0. Key values and defaults set later
/// are stored as 0 or 1.
class PL_EXPORT QVCurveBool : public QVCurve {
public:
    explicit QVCurveBool(double defaultValue = 0);
    QVCurveBool(const QVCurveBool& other, bool workingCopy);
    ~QVCurveBool() override;
    QVCurve* clone(bool workingCopy) const override;
    QVCurve* cloneInto(void* room, std::size_t bytes, bool workingCopy) const override;
    bool isCurveBoolean() const override;

    using QVCurve::getValue;
    /// The rule applied to QVCurve::getValue(t, defaultValue): without
    /// enabled keys the given default decides (0.5 and −0.5 answer 1,
    /// 0.00000005 answers 0).
    double getValue(const CMTime& t, double defaultValue) const override;
    /// The rule applied to the curve's value at t; the context is not used.
    double getValue(const CMTime& t, const void* context) const override;

    /// The threshold rule: 1 for |value| ≥ 1e-7 or NaN, else 0.
    static double toBoolean(double value);

    /// The state shared by every curve of the class (made on first use).
    static QVSplineState* classSplineState();
};
