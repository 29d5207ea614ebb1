#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// The tone map of the built-in OpenEXR plug-in: high-dynamic-range footage
/// brought into the range older projects showed it in. Parameter 0 is
/// (exposure, defog, knee low, knee high), the plug-in's parameters 1 to 4
/// (the footage's OpenEXR channels; defaults 0, 0, 0, 5).
///
/// The curve, on each unpremultiplied colour component c (alpha a passes
/// through; a pixel of alpha 0 or less becomes transparent black):
///   1. defog:    c = max(c − defog, 0)
///   2. exposure: c = c · 2^exposure
///   3. knee:     with lo = 2^(knee low) and hi = 2^(knee high), when hi > lo
///                and c > lo: c = lo + (hi − lo) · (1 − e^(−(c − lo) / (hi − lo)))
///                (slope 1 at lo, levelling off towards hi)
///   4. display gamma: c = c^(1 / 2.2)
/// then premultiplied by a again. curve() is the same arithmetic in double
/// precision, for checks.
class QV_EXPORT NbcEXRToneMap : public NBGeneratedNode {
public:
    static constexpr double kDisplayGamma = 2.2;

    NbcEXRToneMap();
    ~NbcEXRToneMap() override;
    const char* GetClassName() const override { return "NbcEXRToneMap"; }
    const char* GetGLSLText() const override;

    /// Steps 1 to 4 for one unpremultiplied component.
    static double curve(double c, double exposure, double defog, double kneeLow, double kneeHigh);

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
