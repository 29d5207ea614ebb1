#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVCurve.h>

/// Curve of Boolean channels: 0 to 1, step 1, new keys constant, no spline
/// mode, keyframable. Its value is 1 when the underlying value is at least
/// 1e-7 or at most −1e-7 (or NaN), else 0 — wherever it is evaluated
/// (getValue, a snapshot, a channel's chain).
class PL_EXPORT QVCurveBool : public QVCurve {
public:
    explicit QVCurveBool(double defaultValue = 0);
    QVCurveBool(const QVCurveBool& other, bool workingCopy);
    ~QVCurveBool() override;
    QVCurve* clone(bool workingCopy) const override;
    bool isCurveBoolean() const override;

    /// The threshold rule: 1 for |value| ≥ 1e-7 or NaN, else 0.
    static double toBoolean(double value);

    /// The state shared by every curve of the class (made on first use).
    static QVSplineState* classSplineState();
};
