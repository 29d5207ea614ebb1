#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVCurve.h>

/// Curve of the angle channels: −1.7976931348623157e308 to 1.7976931348623157e308 radians, step 0.00017453292519943296 (0.01 degree).
class PL_EXPORT QVCurveAngle : public QVCurve {
public:
    explicit QVCurveAngle(double defaultValue = 0);
    QVCurveAngle(const QVCurveAngle& other, bool workingCopy);
    ~QVCurveAngle() override;
    QVCurve* clone(bool workingCopy) const override;
    QVCurve* cloneInto(void* room, std::size_t bytes, bool workingCopy) const override;

    /// The state shared by every curve of the class (made on first use).
    static QVSplineState* classSplineState();
};
