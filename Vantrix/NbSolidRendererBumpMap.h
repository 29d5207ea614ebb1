#pragma once

#include <Vantrix/NbcSolidRendererBumpMap.h>

/// The height-map normal node as the solid renderer builds it: its region
/// is the rectangle one pixel larger on every side, computed directly.
class VX_EXPORT NbSolidRendererBumpMap : public NbcSolidRendererBumpMap {
public:
    NbSolidRendererBumpMap();
    ~NbSolidRendererBumpMap() override;
    const char* GetClassName() const override { return "NbSolidRendererBumpMap"; }
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
