#pragma once

// The colour-gamut questions of a plug-in: the working colour space's
// RGB / Y'CbCr matrices and whether it works in a wide gamut.

#include <Talvex/Effects/FxFilter/QVExtendaAPIObject.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorGamut.h>

class QVExtendaSharedBase;

class QV_EXPORT QVExtendaColorGamutHandler : public QVExtendaAPIObject, public FxColorGamutAPI {
public:
    explicit QVExtendaColorGamutHandler(QVExtendaSharedBase* plugin = nullptr) : _sharedBase(plugin) {}
    void* interfaceForProtocol(const char* name) override { return qvExtendaInterface<FxColorGamutAPI>(this, name); }
    /// Any version of the one protocol.
    bool conformsToProtocol(const char* name, unsigned) const override { return qvExtendaSpeaks<FxColorGamutAPI>(name); }

    /// The gamut the plug-in works in at `t`: 0 in a scene whose render
    /// model is of type 1 (and without a scene), else the scene's working
    /// gamut.
    static KWWorkingGamutValue getColorGamutForPlugIn(const QVExtendaSharedBase* plugin, const CMTime& t);

    FxMatrix44 colorMatrixFromDesiredRGBToYCbCrAtTime(FxTime time) override;
    FxMatrix44 colorMatrixFromYCbCrToDesiredRGBAtTime(FxTime time) override;
    /// 1 when the gamut at time zero is not 0.
    std::uint32_t colorPrimaries() override;

    /// Rows (m0, m1, m2, 0), (m3, m4, m5, 0), (m6, m7, m8, 0), (0, 0, 0, 1).
    static FxMatrix44 kwFloat33MatrixToFxMatrix44(const float* m);

private:
    KWWorkingGamutValue gamutAt(FxTime time) const;
    QVExtendaSharedBase* _sharedBase;
};
