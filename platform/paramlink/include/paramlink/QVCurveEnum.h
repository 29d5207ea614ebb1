#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVCurve.h>

/// Curve of enumeration and seed channels: 0 to 4294967295, step 1, new keys
/// constant, no spline mode, not keyframable.
class PL_EXPORT QVCurveEnum : public QVCurve {
public:
    explicit QVCurveEnum(double defaultValue = 0);
    QVCurveEnum(const QVCurveEnum& other, bool workingCopy);
    ~QVCurveEnum() override;
    QVCurve* clone(bool workingCopy) const override;
    QVCurve* cloneInto(void* room, std::size_t bytes, bool workingCopy) const override;

    /// The state shared by every curve of the class (made on first use).
    static QVSplineState* classSplineState();
};
