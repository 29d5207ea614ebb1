#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVCurve.h>

/// Curve of the int channels: 0 to 4294967295, step 1.
class PL_EXPORT QVCurveInt : public QVCurve {
public:
    explicit QVCurveInt(double defaultValue = 0);
    QVCurveInt(const QVCurveInt& other, bool workingCopy);
    ~QVCurveInt() override;
    QVCurve* clone(bool workingCopy) const override;
    QVCurve* cloneInto(void* room, std::size_t bytes, bool workingCopy) const override;

    /// The state shared by every curve of the class (made on first use).
    static QVSplineState* classSplineState();
};
