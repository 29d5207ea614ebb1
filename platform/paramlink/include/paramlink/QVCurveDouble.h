#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVCurve.h>

/// Curve of the double channels: −1.7976931348623157e308 to 1.7976931348623157e308, step 0.01.
class PL_EXPORT QVCurveDouble : public QVCurve {
public:
    explicit QVCurveDouble(double defaultValue = 0);
    QVCurveDouble(const QVCurveDouble& other, bool workingCopy);
    ~QVCurveDouble() override;
    QVCurve* clone(bool workingCopy) const override;
    QVCurve* cloneInto(void* room, std::size_t bytes, bool workingCopy) const override;

    /// The state shared by every curve of the class (made on first use).
    static QVSplineState* classSplineState();
};
