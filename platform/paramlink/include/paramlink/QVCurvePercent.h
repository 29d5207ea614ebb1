#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVCurve.h>

/// Curve of the percent channels: 0 to 1, step 0.0001.
class PL_EXPORT QVCurvePercent : public QVCurve {
public:
    explicit QVCurvePercent(double defaultValue = 0);
    QVCurvePercent(const QVCurvePercent& other, bool workingCopy);
    ~QVCurvePercent() override;
    QVCurve* clone(bool workingCopy) const override;
    QVCurve* cloneInto(void* room, std::size_t bytes, bool workingCopy) const override;

    /// The state shared by every curve of the class (made on first use).
    static QVSplineState* classSplineState();
};
