#pragma once

#include <nimbrel/nodes/NBXForm.h>

/// The resampler of the viewer: input 0 through a map, magnified pixels
/// drawn as sharp squares (nearest sampling) and shrunk pixels averaged;
/// with the anisotropic switch, shrinking averages along the footprint
/// (anisotropy 8) instead of the pre-filter.
class NB_EXPORT HFatPixel : public NBXForm {
public:
    HFatPixel(const NBTransform& transform, bool anisotropic);
    bool IsAnisotropic() const { return _anisotropic; }
    const char* GetClassName() const override { return "HFatPixel"; }

private:
    bool _anisotropic;
};
